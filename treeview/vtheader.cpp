// The header's settings, its stream record, and the tree's side of the header: its
// strip, the width of what it shows and the header events.
#include "treeview/vtheader.h"

#include <algorithm>

#include "platform/graphics/gdi.h"
#include "platform/graphics/imglist.h"
#include "platform/windows/window.h"
#include "treeview/vasttrees.h"
#include "treeview/vtdragimage.h"

namespace treeview {

using namespace platform;

// Keeps the header's settings, writes them to a stream record and reads them back, and gives the
// tree the header strip's place and width and its header events. Each setter returns early when
// the value is unchanged. Otherwise it stores the value and repaints the frame through Invalidate,
// or tells the owner through HeaderChanged or InvalidateTree. While hsLoading is set, auto-sizing
// and sorting wait. LoadFromStream sets hsLoading and clears the options, so the setters it calls
// during the read neither repaint nor notify. When loading ends, DoColumnResize reports a resize
// for NoColumn.
TVTHeader::TVTHeader(TBaseVastTree* owner) : owner_(owner) {
    columns_ = std::make_unique<TVastTreeColumns>(this);
    font_ = std::make_unique<TFont>();
    // Any change to the font repaints the whole strip; Invalidate ignores the column it is given.
    font_->OnChange = [this](TObject*) { Invalidate(NoColumn); };
    // A column's picture is darkened once and shown fairly transparent, without fading.
    dragImage_ = std::make_unique<TVTDragImage>(owner);
    dragImage_->SetPrepareBias(-50);
    dragImage_->SetShowBias(0);
    dragImage_->SetImageAlpha(140);
}

TVTHeader::~TVTHeader() {
    dragImage_.reset();
    font_.reset();
    // The column collection was built with a pointer to this header, so it is cleared while the
    // header still exists.
    columns_->Clear();
    columns_.reset();
}

void TVTHeader::SetHeight(int value) {
    // Negative heights become 0. The owner hears of a height change only while the header is
    // visible, because a hidden strip takes no room.
    value = std::max(0, value);
    if (value == height_) return;
    height_ = value;
    if (owner_ && (options_ & hoVisible)) owner_->HeaderChanged();
}

void TVTHeader::SetOptions(TVTHeaderOptions value) {
    if (value == options_) return;
    // Only the bits this call turns on: auto-sizing runs only when hoAutoResize is newly set, not
    // every time options change while it is on.
    TVTHeaderOptions toBeSet = value & ~options_;
    // HeaderChanged runs only when hoVisible flips, since only then does the strip appear or
    // vanish. The tree is repainted for any change.
    bool visibilityChanged = (value ^ options_) & hoVisible;
    options_ = value;
    if ((toBeSet & hoAutoResize) && !(states_ & hsLoading)) columns_->AdjustAutoSize(InvalidColumn);
    if (owner_ && visibilityChanged) owner_->HeaderChanged();
    if (owner_) owner_->InvalidateTree();
}

void TVTHeader::SetImages(TCustomImageList* value) {
    if (value == images_) return;
    if (images_ && owner_) images_->RemoveFreeNotification(owner_);
    images_ = value;
    if (images_ && owner_) images_->FreeNotification(owner_);
    Invalidate(NoColumn);
}

void TVTHeader::SetStyle(TVTHeaderStyle value) {
    if (value == style_) return;
    style_ = value;
    Invalidate(NoColumn);
}

void TVTHeader::SetBackground(TColor value) {
    if (value == background_) return;
    background_ = value;
    Invalidate(NoColumn);
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex value) {
    if (value == autoSizeIndex_) return;
    autoSizeIndex_ = value;
    // A new auto-size column is applied at once when auto-resizing is on, but not during a load.
    if ((options_ & hoAutoResize) && !(states_ & hsLoading)) columns_->AdjustAutoSize(InvalidColumn);
}

void TVTHeader::SetMainColumn(TColumnIndex value) {
    // Clamped to the columns there are: with 3 columns, 7 becomes 2 and -5 becomes 0; with no
    // columns, any value becomes NoColumn.
    value = columns_->Count() == 0 ? NoColumn : std::clamp(value, 0, columns_->Count() - 1);
    if (value == mainColumn_) return;
    mainColumn_ = value;
    if (!owner_) return;
    // The tree hears of the new main column only outside loading and design. Without
    // toExtendedFocus, the focused column follows the main column.
    if (!(states_ & hsLoading) && !owner_->IsLoadingOrDesigning()) {
        owner_->MainColumnChanged();
        if (!(owner_->TreeOptions()->SelectionOptions() & toExtendedFocus)) owner_->focusedColumn_ = mainColumn_;
    }
    owner_->InvalidateTree();
}

void TVTHeader::SetSortColumn(TColumnIndex value) {
    // Any negative index is stored as NoColumn, so -5 and -1 compare equal to the current NoColumn
    // and change nothing.
    if (value < 0) value = NoColumn;
    if (value == sortColumn_) return;
    sortColumn_ = value;
    Invalidate(NoColumn);
    AutoSortTree();
}

void TVTHeader::SetSortDirection(TSortDirection value) {
    if (value == sortDirection_) return;
    sortDirection_ = value;
    Invalidate(NoColumn);
    AutoSortTree();
}

void TVTHeader::AutoSortTree() {
    // No sorting during a load, in design, or inside an update (UpdateCount above 0). Sorting
    // happens only with toAutoSort.
    if (!owner_ || (states_ & hsLoading) || owner_->IsLoadingOrDesigning() || owner_->UpdateCount() > 0) return;
    if (owner_->TreeOptions()->AutoOptions() & toAutoSort) owner_->SortTree(sortColumn_, sortDirection_, true);
}

TShiftState TVTHeader::GetShiftState() const {
    TShiftState shift = 0;
    // GetKeyState is negative when the key's high bit is set, meaning the key is down now. This
    // reads the keyboard, not the message's flags.
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    return shift;
}

void TVTHeader::Invalidate(TColumnIndex column, bool) {
    // Nothing is repainted while the header is hidden or the tree has no window handle.
    if (!(options_ & hoVisible) || !owner_ || !owner_->HandleAllocated()) return;
    // The strip is part of the window's frame.
    (void)column;
    // RDW_FRAME sends the frame a non-client repaint, where the strip is drawn; child windows are
    // left alone.
    RedrawWindow(owner_->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
}

void TVTHeader::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TVTHeader*>(source);
    // Sources that are not headers go to the base class's Assign.
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    SetAutoSizeIndex(other->autoSizeIndex_);
    SetBackground(other->background_);
    // The columns are copied before the main column so that SetMainColumn clamps against the
    // copied count. The options come after the columns so that a newly set hoAutoResize sizes the
    // copied columns.
    columns_->Assign(other->columns_.get());
    font_->Assign(other->font_.get());
    SetHeight(other->height_);
    // GetMainColumn yields NoColumn when the source has no columns.
    SetMainColumn(other->GetMainColumn());
    SetOptions(other->options_);
    SetParentFont(other->parentFont_);
    SetSortColumn(other->sortColumn_);
    SetSortDirection(other->sortDirection_);
    SetStyle(other->style_);
}

void TVTHeader::LoadFromStream(TStream* stream) {
    states_ |= hsLoading;
    TVTHeaderOptions kept = options_;
    // With the options cleared, hoVisible is off, so SetHeight and Invalidate neither notify nor
    // repaint while the record is read.
    options_ = 0;
    auto finish = [&] {
        // If the options are still zero at the end, as when reading stopped before they were set,
        // the options held before the load come back.
        options_ = options_ ? options_ : kept;
        states_ &= THeaderStates(~hsLoading);
        if (owner_) owner_->DoColumnResize(NoColumn);
    };
    // The guard runs finish when it leaves scope, so the loading state ends and the options return
    // on the EReadError path too.
    TScopeExit finished(finish);
    int version = ReadInt(stream);
    // A negative first integer is the version mark, and the version follows it.
    if (version < 0)
        version = ReadInt(stream);
    else {
        // A record without a mark starts directly with the columns: the four bytes already read
        // are stepped back and the version is -1.
        stream->Seek(-4, soCurrent);
        version = -1;
    }
    columns_->LoadFromStream(stream, version);
    SetAutoSizeIndex(ReadInt(stream));
    SetBackground(TColor(ReadInt(stream)));
    SetHeight(ReadInt(stream));
    std::int32_t options = ReadInt(stream);
    // The old options are restored first so that SetOptions compares the stored value against what
    // was set before the load, not against zero.
    options_ = kept;
    // Only the low 16 bits fit TVTHeaderOptions.
    SetOptions(TVTHeaderOptions(options & 0xFFFF));
    std::int32_t style = ReadInt(stream);
    // A style outside hsThickButtons..hsXPStyle falls back to hsThickButtons.
    SetStyle(style >= hsThickButtons && style <= hsXPStyle ? TVTHeaderStyle(style) : hsThickButtons);
    font_->SetColor(TColor(ReadInt(stream)));
    font_->SetHeight(ReadInt(stream));
    std::int32_t nameLength = ReadInt(stream);
    // The name's length is checked against what the record has left.
    if (nameLength < 0 || nameLength > stream->Size() - stream->Position()) throw EReadError("Stream read error");
    std::string name(std::size_t(nameLength), '\0');
    // The name's bytes are read exactly as stored, with no terminator.
    stream->ReadBuffer(name.data(), nameLength);
    font_->SetName(name);
    std::int32_t pitch = ReadInt(stream);
    // An out-of-range pitch becomes fpDefault.
    font_->SetPitch(pitch >= fpDefault && pitch <= fpFixed ? TFontPitch(pitch) : fpDefault);
    std::int32_t styleBits = ReadInt(stream);
    TFontStyles fontStyle;
    // Bits 0..3 map to the first four font styles; higher bits are ignored.
    for (int bit = 0; bit < 4; ++bit)
        if (styleBits & (1 << bit)) fontStyle.Include(TFontStyle(bit));
    font_->SetStyle(fontStyle);
    // Only versioned records carry the main column, sort column and direction. Any direction value
    // other than sdDescending reads as ascending.
    if (version > 0) {
        SetMainColumn(ReadInt(stream));
        SetSortColumn(ReadInt(stream));
        SetSortDirection(ReadInt(stream) == sdDescending ? sdDescending : sdAscending);
    }
}

void TVTHeader::SaveToStream(TStream* stream) const {
    // The mark -1 and version 4 make LoadFromStream take its versioned branch and read the last
    // three integers.
    WriteInt(stream, -1);
    WriteInt(stream, 4);
    columns_->SaveToStream(stream);
    // These values are written in the order LoadFromStream reads them.
    for (std::int32_t value : {autoSizeIndex_, std::int32_t(background_), height_, std::int32_t(options_),
                               std::int32_t(style_), std::int32_t(font_->Color()), font_->Height()})
        WriteInt(stream, value);
    const std::string& name = font_->Name();
    WriteInt(stream, std::int32_t(name.size()));
    stream->WriteBuffer(name.data(), std::int64_t(name.size()));
    WriteInt(stream, std::int32_t(font_->Pitch()));
    std::int32_t styleBits = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (font_->Style().Contains(TFontStyle(bit))) styleBits |= 1 << bit;
    WriteInt(stream, styleBits);
    WriteInt(stream, mainColumn_);
    WriteInt(stream, sortColumn_);
    WriteInt(stream, std::int32_t(sortDirection_));
}

// ---- the tree's side ----

TColumnIndex TBaseVastTree::MainColumn() const { return header_ ? header_->GetMainColumn() : NoColumn; }

TRect TBaseVastTree::HeaderRect() const {
    // A missing or hidden header gives an empty rectangle.
    if (!header_ || !(header_->Options() & hoVisible)) return TRect{0, 0, 0, 0};
    // The strip sits right above the client area, inside the border, and spans the whole
    // width inside it: over a vertical scroll bar too, where the header's background
    // shows right of the last column.
    int left = 0, top = header_->Height(), right = ClientWidth();
    if (HandleAllocated()) {
        POINT origin{0, 0};
        ::platform::ClientToScreen(WindowHandle(), &origin);
        RECT frame{};
        GetWindowRect(WindowHandle(), &frame);
        // The client origin's offset inside the window rectangle is where the client area starts
        // in window coordinates; the strip ends there.
        left = origin.x - frame.left;
        top = origin.y - frame.top;
        // The outer edge is as wide on the right as on the left; the bevels may differ.
        const TRect insets = FrameInsets();
        // For example, with a window 300 wide, left 2 and both insets 1, right is 300 - 1 - 1 =
        // 298, unless the client width reaches further.
        right = std::max(left + ClientWidth(), int(frame.right - frame.left) - (left - insets.left) - insets.right);
    }
    // In window coordinates, the strip is Height() tall and ends where the client area begins.
    return TRect{left, top - header_->Height(), right, top};
}

int TBaseVastTree::ComputeRTLOffset(bool withoutBar) const {
    TScrollStyle bars = scrollBarOptions_->ScrollBars();
    // A vertical bar counts only when the content is taller than the client area and the scroll
    // bar style allows one.
    bool barShown = ClientHeight() < RangeHeight() && (bars == ssVertical || bars == ssBoth);
    int bar = barShown ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    int result = bar;
    int headerWidth = ClientWidth() + bar;
    // When the content is narrower than the header, the offset is the empty room. For example,
    // with client 400, bar 17 and range 300: 317 <= 417 gives 117, or 100 with withoutBar.
    if (RangeWidth() + bar <= headerWidth) result = headerWidth - RangeWidth();
    if (barShown && withoutBar) result -= bar;
    return result;
}

void TBaseVastTree::DoColumnResize(TColumnIndex column) {
    if (OnColumnResize) OnColumnResize(header_.get(), column);
}

void TBaseVastTree::DoHeaderClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x, int y) {
    if (OnHeaderClick) OnHeaderClick(header_.get(), column, button, shift, x, y);
}

bool TBaseVastTree::DoCanSplitterResizeColumn(TPoint p, TColumnIndex column) {
    // Resizing is allowed unless a handler clears allow.
    bool allow = true;
    if (OnCanSplitterResizeColumn) OnCanSplitterResizeColumn(header_.get(), p, column, allow);
    return allow;
}

}  // namespace treeview
