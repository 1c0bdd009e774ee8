// Columns: the column's setters and stream record, the position array, hit tests and
// walks in display order, auto-size and animated resize.
#include "treeview/vtcolumns.h"

#include <algorithm>
#include <cmath>

#include "platform/core/clock.h"
#include "treeview/vasttrees.h"
#include "treeview/vtheader.h"
#include "treeview/vtinternal.h"

namespace treeview {

using namespace platform;

namespace {

// A count or length read from a stream: refused when negative or when its bytes cannot
// be there.
std::int32_t ReadLength(TStream* stream, std::int64_t unitSize) {
    // The length is a signed 32-bit count, so negative values are refused, and the product with
    // unitSize is taken in 64 bits so it cannot overflow. For example, a length of 10 with
    // unitSize 2 needs at least 20 unread bytes, or EReadError is thrown.
    std::int32_t length = ReadInt(stream);
    if (length < 0 || std::int64_t(length) * unitSize > stream->Size() - stream->Position())
        throw EReadError("Stream read error");
    return length;
}

// UTF-8 text to UTF-16 units; malformed bytes become U+FFFD.
std::u16string ToUtf16(const std::string& text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size();) {
        auto c = std::uint8_t(text[i]);
        std::uint32_t code = 0xFFFD;
        // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3 and 11110xxx gives 4. A stray continuation byte (10xxxxxx) or a byte from 0xF8
        // up gives 0. For example, 0xC3 >> 5 is 6, so it starts a 2-byte sequence.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A bad lead byte or a sequence cut off by the end of the text gives one U+FFFD, and only
        // one byte is consumed, so the next byte is tried as a new lead.
        if (length == 0 || i + length > text.size()) {
            ++i;
        } else {
            // The mask keeps only the payload bits of the lead byte: 0x7F >> 2 = 0x1F keeps five
            // bits for length 2, 0x0F keeps four for length 3 and 0x07 keeps three for length 4.
            code = length == 1 ? c : c & (0x7F >> length);
            bool valid = true;
            for (std::size_t k = 1; k < length; ++k) {
                auto next = std::uint8_t(text[i + k]);
                if ((next & 0xC0) != 0x80) valid = false;
                // Each continuation byte adds six bits. For example, C3 A9 gives (0x03 << 6) |
                // 0x29 = 0xE9.
                code = code << 6 | (next & 0x3F);
            }
            // The smallest code point each length may carry; anything below it is an overlong
            // form. For example, C0 80 decodes to 0, which is below 0x80, so it is rejected.
            static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            // On rejection only the lead byte is consumed, so the continuation bytes that follow
            // each fail the lead test on a later pass and become a U+FFFD of their own.
            if (!valid || code < minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
                code = 0xFFFD;
                ++i;
            } else {
                i += length;
            }
        }
        // A code point above the BMP is split into a surrogate pair. For example, U+1F600 -
        // 0x10000 = 0xF600, which gives a high unit of 0xD800 + 0x3D = 0xD83D and a low unit of
        // 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            result += char16_t(0xD800 + (code >> 10));
            result += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            result += char16_t(code);
        }
    }
    return result;
}

// UTF-16 units to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::u16string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        // A high surrogate directly followed by a low one is combined, and ++i consumes the low
        // unit. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        // Past this point code is never a surrogate, so the byte count follows from its range
        // alone: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four.
        if (code < 0x80) {
            result += char(code);
        } else if (code < 0x800) {
            result += char(0xC0 | code >> 6);
            result += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            result += char(0xE0 | code >> 12);
            result += char(0x80 | (code >> 6 & 0x3F));
            result += char(0x80 | (code & 0x3F));
        } else {
            // The four-byte form is only reached through a valid surrogate pair, so code lies
            // within 0x10000..0x10FFFF here.
            result += char(0xF0 | code >> 18);
            result += char(0x80 | (code >> 12 & 0x3F));
            result += char(0x80 | (code >> 6 & 0x3F));
            result += char(0x80 | (code & 0x3F));
        }
    }
    return result;
}

// A text record is an int32 count of UTF-16 units followed by the units as little-endian byte
// pairs. The count is checked against the remaining bytes before the buffer is allocated, and
// unpaired surrogates come back as U+FFFD.
std::string ReadText(TStream* stream) {
    std::int32_t units = ReadLength(stream, 2);
    std::u16string text(std::size_t(units), u'\0');
    for (char16_t& unit : text) {
        unsigned char bytes[2];
        stream->ReadBuffer(bytes, 2);
        // Little-endian order: the first byte is the low half of the unit.
        unit = char16_t(bytes[0] | bytes[1] << 8);
    }
    return ToUtf8(text);
}

// This mirrors ReadText, and the count written is in UTF-16 units, not bytes. For example, "é"
// becomes one unit 0x00E9, so it is written as count 1 followed by the bytes E9 00.
void WriteText(TStream* stream, const std::string& text) {
    std::u16string units = ToUtf16(text);
    WriteInt(stream, std::int32_t(units.size()));
    for (char16_t unit : units) {
        unsigned char bytes[2] = {std::uint8_t(unit), std::uint8_t(unit >> 8)};
        stream->WriteBuffer(bytes, 2);
    }
}

}  // namespace

// The round trip through UTF-16 turns every malformed sequence into U+FFFD and returns well-formed
// UTF-8 with the same code points.
std::string ValidUtf8(const std::string& text) { return ToUtf8(ToUtf16(text)); }

// ---- the column ----

TVastTreeColumn::TVastTreeColumn(TCollection* collection) : TCollectionItem(collection, Deferred{}) {
    // With no collection the constructor stops here, before any position, bidi or colour state is
    // set up.
    if (!collection) return;
    Join(collection);
    // After Join the new column is the last item, so it takes the last slot. For example, the
    // third column gets position 2, and InitializePositionArray then appends its index to the
    // array.
    position_ = TColumnPosition(Owner()->Count() - 1);
    Owner()->InitializePositionArray();
    // These take on the tree's bidi mode and colour only if the matching parent options are set on
    // the column.
    ParentBiDiModeChanged();
    ParentColorChanged();
}

TVastTreeColumn::~TVastTreeColumn() {
    if (TVastTreeColumns* owner = Owner()) {
        // The index is read before Leave, while the column is still counted in the collection.
        // During Clear the repairs are skipped, because Clear resets the tracked indices and
        // empties the array itself.
        TColumnIndex index = Index();
        // The repairs read the other columns, so they run while this one is still whole.
        if (!owner->clearing_) owner->ColumnGoing(index);
        Leave();
    }
}

TVastTreeColumns* TVastTreeColumn::Owner() const { return static_cast<TVastTreeColumns*>(Collection()); }

TBaseVastTree* TVastTreeColumn::Tree() const { return Owner() ? Owner()->Tree() : nullptr; }

bool TVastTreeColumn::TreeLoading() const {
    TBaseVastTree* tree = Tree();
    return tree && (tree->ComponentState() & csLoading);
}

void TVastTreeColumn::SetWidth(int value) {
    // The upper bound is max(min, max), so std::clamp always gets lo <= hi even if maxWidth_ is
    // below minWidth_. For example, min 10 and max 0 give the range [10, 10].
    value = std::clamp(value, minWidth_, std::max(minWidth_, maxWidth_));
    if (value == width_) return;
    // The previous width is kept even for the auto-size column, and RestoreLastWidth animates back
    // to it.
    lastWidth_ = width_;
    TVastTreeColumns* owner = Owner();
    TVTHeader* header = owner ? owner->Header() : nullptr;
    // The auto-size column is not written here. Its width comes from AdjustAutoSize below, out of
    // whatever client width the other columns leave.
    bool autoSizeColumn = header && (header->Options() & hoAutoResize) && Index() == header->AutoSizeIndex();
    if (!autoSizeColumn) {
        width_ = value;
        if (owner) owner->UpdatePositions();
    }
    // While the tree is loading or the collection is inside an update block, neither auto-size nor
    // the resize event runs.
    if (owner && !TreeLoading() && owner->UpdateCount() == 0) {
        if (header && (header->Options() & hoAutoResize)) owner->AdjustAutoSize(Index());
        if (TBaseVastTree* tree = Tree()) tree->DoColumnResize(Index());
    }
}

void TVastTreeColumn::SetMinWidth(int value) {
    // The minimum is kept within [0, maxWidth_], and the SetWidth call below clamps the current
    // width again. For example, raising the minimum to 50 while the width is 30 makes the width
    // 50.
    if (value < 0) value = 0;
    if (value > maxWidth_) value = maxWidth_;
    if (value == minWidth_) return;
    minWidth_ = value;
    SetWidth(width_);
}

void TVastTreeColumn::SetMaxWidth(int value) {
    // The maximum never drops below the minimum, and the current width is then clamped into the
    // new range.
    if (value < minWidth_) value = minWidth_;
    if (value == maxWidth_) return;
    maxWidth_ = value;
    SetWidth(width_);
}

void TVastTreeColumn::SetMargin(int value) {
    // A negative margin is reset to 4, not to 0.
    if (value < 0) value = 4;
    if (value == margin_) return;
    margin_ = value;
    Changed(false);
}

void TVastTreeColumn::SetSpacing(int value) {
    if (value == spacing_) return;
    spacing_ = value;
    Changed(false);
}

void TVastTreeColumn::SetText(const std::string& value) {
    if (value == text_) return;
    text_ = value;
    Changed(false);
}

void TVastTreeColumn::SetStyle(TVastTreeColumnStyle value) {
    if (value == style_) return;
    style_ = value;
    Changed(false);
}

void TVastTreeColumn::SetImageIndex(int value) {
    if (value == imageIndex_) return;
    imageIndex_ = value;
    Changed(false);
}

void TVastTreeColumn::SetLayout(TVTHeaderColumnLayout value) {
    if (value == layout_) return;
    layout_ = value;
    Changed(false);
}

void TVastTreeColumn::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Changed(false);
    if (TBaseVastTree* tree = Tree()) tree->InvalidateTree();
}

void TVastTreeColumn::SetBiDiMode(TBiDiMode value) {
    if (value == biDiMode_) return;
    biDiMode_ = value;
    // An explicit bidi mode stops the column following the tree: coParentBidiMode is cleared, so
    // ParentBiDiModeChanged will not overwrite this value.
    options_ &= TVTColumnOptions(~coParentBidiMode);
    Changed(false);
    if (TBaseVastTree* tree = Tree()) tree->InvalidateTree();
}

void TVastTreeColumn::SetColor(TColor value) {
    if (value == color_) return;
    color_ = value;
    // In the same way, an explicit colour clears coParentColor, so ParentColorChanged leaves this
    // value alone.
    options_ &= TVTColumnOptions(~coParentColor);
    Changed(false);
    if (TBaseVastTree* tree = Tree()) tree->InvalidateTree();
}

void TVastTreeColumn::SetOptions(TVTColumnOptions value) {
    if (value == options_) return;
    // These hold the bits that turn on and the bits that turn off. For example, going from 0b0101
    // to 0b0110 gives toBeSet 0b0010 and toBeCleared 0b0001.
    TVTColumnOptions toBeSet = value & ~options_, toBeCleared = options_ & ~value;
    options_ = value;
    // Turning a parent option on copies the tree's current value into the column straight away.
    if (toBeSet & coParentBidiMode) ParentBiDiModeChanged();
    if (toBeSet & coParentColor) ParentColorChanged();
    if (toBeSet & coAutoSpring) springRest_ = 0;
    Changed(false);
    TBaseVastTree* tree = Tree();
    if (!tree || TreeLoading()) return;
    bool visibleChanged = (toBeSet | toBeCleared) & coVisible;
    // The tree repaints only if visibility changed or parent colour was just turned on, and only
    // outside an update block with a window handle. A visibility change also alters the scroll
    // range, so the scroll bars are updated too.
    if ((visibleChanged || (toBeSet & coParentColor)) && tree->UpdateCount() == 0 && tree->HandleAllocated()) {
        tree->InvalidateTree();
        if (visibleChanged) tree->UpdateScrollBars(false);
    }
}

void TVastTreeColumn::SetPosition(TColumnPosition value) {
    TVastTreeColumns* owner = Owner();
    // While loading, the position is stored as given, with no range check or array update.
    if (TreeLoading() || !owner) {
        position_ = value;  // fixed once loading is over
        return;
    }
    // A position past the end is moved to the last slot.
    if (value >= TColumnPosition(owner->Count())) value = TColumnPosition(owner->Count() - 1);
    if (value == position_) return;
    // The array is grown or shrunk to Count before AdjustPosition edits it.
    owner->InitializePositionArray();
    if (TBaseVastTree* tree = Tree()) tree->CancelEditNode();
    // AdjustPosition only rewrites the position array. The column's own position_ and left_ are
    // written by UpdatePositions.
    owner->AdjustPosition(this, value);
    Changed(false);
    if (owner->UpdateCount() == 0) {
        if (TBaseVastTree* tree = Tree(); tree && tree->HandleAllocated()) {
            owner->InvalidateColumn(Index());
            tree->InvalidateTree();
        }
    }
    // A column takes over the fixed state of the neighbour it was put beside.
    TColumnIndex neighbour;
    // A fixed column looks at its left neighbour and any other column at its right one. For
    // example, a column moved to position 0 takes coFixed from the column now at position 1. A
    // lookup past either end fails the range check below, and the options stay as they are.
    if ((options_ & coFixed) && position_ > 0)
        neighbour = owner->ColumnFromPosition(position_ - 1);
    else
        neighbour = owner->ColumnFromPosition(position_ + 1);
    if (neighbour >= 0 && neighbour < owner->Count()) {
        bool fixed = owner->Items(neighbour)->Options() & coFixed;
        SetOptions(fixed ? TVTColumnOptions(options_ | coFixed) : TVTColumnOptions(options_ & ~coFixed));
    }
}

int TVastTreeColumn::GetLeft() const {
    TBaseVastTree* tree = Tree();
    // A visible fixed column does not scroll. Any other column is shifted by the horizontal scroll
    // position, so left_ 200 with a scroll of 50 gives 150.
    if ((options_ & coVisible) && (options_ & coFixed)) return left_;
    return left_ - (tree ? tree->HorzScrollPos() : 0);
}

void TVastTreeColumn::GetAbsoluteBounds(int& left, int& right) const {
    // These bounds are unscrolled, unlike GetLeft, and are measured from the start of the column
    // row.
    left = left_;
    right = left_ + width_;
}

TRect TVastTreeColumn::GetRect() const {
    TBaseVastTree* tree = Tree();
    // Top and bottom come from the header rectangle, and left and right are offset from its left
    // edge.
    TRect r = tree ? tree->HeaderRect() : TRect{};
    int base = r.left;
    r.left = base + left_;
    r.right = base + left_ + width_;
    return r;
}

void TVastTreeColumn::RestoreLastWidth() {
    if (TVastTreeColumns* owner = Owner()) owner->AnimatedResize(Index(), lastWidth_);
}

void TVastTreeColumn::ParentBiDiModeChanged() {
    TBaseVastTree* tree = Tree();
    // The tree's value is copied only if the column follows its parent and the value actually
    // differs, so no needless Changed call is made.
    if (!tree || !(options_ & coParentBidiMode) || tree->BiDiMode() == biDiMode_) return;
    biDiMode_ = tree->BiDiMode();
    Changed(false);
}

void TVastTreeColumn::ParentColorChanged() {
    TBaseVastTree* tree = Tree();
    if (!tree || !(options_ & coParentColor) || tree->Color() == color_) return;
    color_ = tree->Color();
    Changed(false);
}

std::string TVastTreeColumn::GetDisplayName() const {
    std::string latin1;
    for (char16_t unit : ToUtf16(text_)) {
        // Any unit above 0xFF (outside Latin-1) makes the name fall back to "Column N", with N the
        // collection index. Otherwise each unit becomes one byte, so "ß" comes back as the single
        // Latin-1 byte 0xDF, not as UTF-8.
        if (unit > 0xFF) return "Column " + std::to_string(Index());
        latin1 += char(unit);
    }
    return latin1;
}

void TVastTreeColumn::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TVastTreeColumn*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // Options are cleared while the fields are copied, so no setter acts on the old option bits.
    // They are restored before SetOptions, so its set/cleared difference is taken against the
    // column's real previous options.
    TVTColumnOptions kept = options_;
    options_ = 0;
    SetBiDiMode(other->biDiMode_);
    SetImageIndex(other->imageIndex_);
    SetLayout(other->layout_);
    SetMargin(other->margin_);
    SetMaxWidth(other->maxWidth_);
    SetMinWidth(other->minWidth_);
    SetPosition(other->position_);
    SetSpacing(other->spacing_);
    SetStyle(other->style_);
    SetText(other->text_);
    // The hint and tag are copied directly, without a change notification.
    hint_ = other->hint_;
    SetWidth(other->width_);
    SetAlignment(other->alignment_);
    SetColor(other->color_);
    tag_ = other->tag_;
    options_ = kept;
    SetOptions(other->options_);
    Changed(false);
}

bool TVastTreeColumn::Equals(const TVastTreeColumn* other) const {
    // typeid demands the same dynamic type, and then every persisted field is compared. The left_
    // and lastWidth_ fields are not part of the test.
    return other && typeid(*other) == typeid(*this) && biDiMode_ == other->biDiMode_ &&
           imageIndex_ == other->imageIndex_ && layout_ == other->layout_ && margin_ == other->margin_ &&
           maxWidth_ == other->maxWidth_ && minWidth_ == other->minWidth_ && position_ == other->position_ &&
           spacing_ == other->spacing_ && style_ == other->style_ && text_ == other->text_ && hint_ == other->hint_ &&
           width_ == other->width_ && alignment_ == other->alignment_ && color_ == other->color_ &&
           tag_ == other->tag_ && options_ == other->options_;
}

void TVastTreeColumn::LoadFromStream(TStream* stream, int version) {
    SetText(ReadText(stream));
    hint_ = ReadText(stream);
    SetWidth(ReadInt(stream));
    SetMinWidth(ReadInt(stream));
    SetMaxWidth(ReadInt(stream));
    std::int32_t style = ReadInt(stream);
    // Any style value other than vsOwnerDraw loads as vsText.
    SetStyle(style == vsOwnerDraw ? vsOwnerDraw : vsText);
    SetImageIndex(ReadInt(stream));
    std::int32_t layout = ReadInt(stream);
    // Layout, bidi and alignment values outside their enum range fall back to the first value, so
    // a damaged record still gives a usable column.
    SetLayout(layout >= blGlyphLeft && layout <= blGlyphBottom ? TVTHeaderColumnLayout(layout) : blGlyphLeft);
    SetMargin(ReadInt(stream));
    SetSpacing(ReadInt(stream));
    std::int32_t bidi = ReadInt(stream);
    SetBiDiMode(bidi >= bdLeftToRight && bidi <= bdRightToLeftReadingOnly ? TBiDiMode(bidi) : bdLeftToRight);
    auto options = std::uint32_t(ReadInt(stream));
    // Version 3 and later keep 16 option bits, and version 2 keeps 8. Older records keep bits 0-3,
    // move bits 4-6 up one place to 5-7, and leave bit 4 clear. For example, 0x1F becomes 0x0F |
    // 0x20 = 0x2F.
    if (version >= 3)
        options &= 0xFFFF;
    else if (version == 2)
        options &= 0xFF;
    else
        options = ((options & 0x0F) | (options & 0x70) << 1) & 0xFF;
    SetOptions(TVTColumnOptions(options));
    // Version 0 records end after the options, version 1 adds tag and alignment, and version 2 and
    // later add the colour.
    if (version > 0) {
        tag_ = ReadInt(stream);
        std::int32_t alignment = ReadInt(stream);
        SetAlignment(alignment >= taLeftJustify && alignment <= taCenter ? TAlignment(alignment) : taLeftJustify);
        if (version > 1) SetColor(TColor(ReadInt(stream)));
    }
}

void TVastTreeColumn::SaveToStream(TStream* stream) const {
    WriteText(stream, text_);
    WriteText(stream, hint_);
    // The thirteen values are written in the order LoadFromStream reads them, always in the newest
    // layout, so tag, alignment and colour are included.
    for (std::int32_t value : {width_, minWidth_, maxWidth_, std::int32_t(style_), imageIndex_, std::int32_t(layout_),
                               margin_, spacing_, std::int32_t(biDiMode_), std::int32_t(options_), tag_,
                               std::int32_t(alignment_), std::int32_t(color_)})
        WriteInt(stream, value);
}

// ---- the collection ----

TVastTreeColumns::TVastTreeColumns(TVTHeader* header)
    : TCollection([](TCollection* collection) { return new TVastTreeColumn(collection); }), header_(header) {
    // The collection owns this bitmap and deletes it in its destructor.
    headerBitmap_ = new TBitmap();
    headerBitmap_->SetPixelFormat(pf32bit);
}

TVastTreeColumns::~TVastTreeColumns() {
    // The columns are removed first, while the bitmap and the header still exist.
    Clear();
    delete headerBitmap_;
}

TBaseVastTree* TVastTreeColumns::Tree() const { return header_ ? header_->Treeview() : nullptr; }

void TVastTreeColumns::Clear() {
    // With clearing_ set, each column's destructor skips ColumnGoing. TScopeExit resets the flag
    // even if TCollection::Clear throws.
    clearing_ = true;
    hoverIndex_ = downIndex_ = trackIndex_ = clickIndex_ = NoColumn;
    // While the header is loading, its auto-size, main and sort indices are left as they are.
    if (header_ && !(header_->States() & hsLoading)) {
        header_->autoSizeIndex_ = -1;
        header_->mainColumn_ = -1;
        header_->sortColumn_ = -1;
    }
    TScopeExit cleared([this] { clearing_ = false; });
    TCollection::Clear();
    // The array is emptied after the items are gone, and the next InitializePositionArray rebuilds
    // it in creation order.
    positionToIndex_.clear();
}

void TVastTreeColumns::ColumnGoing(TColumnIndex index) {
    // The leaving index is removed from the display order and every higher index moves down by
    // one. For example, removing column 0 from [2, 0, 1] gives [2, 1] and then [1, 0].
    auto found = std::find(positionToIndex_.begin(), positionToIndex_.end(), index);
    if (found != positionToIndex_.end()) positionToIndex_.erase(found);
    for (std::int32_t& entry : positionToIndex_)
        if (entry > index) --entry;
    auto renumber = [index](TColumnIndex& column) {
        if (column == index)
            column = NoColumn;
        else if (column > index)
            --column;
    };
    // A tracked index equal to the leaving column becomes NoColumn, and a higher one moves down by
    // one.
    for (TColumnIndex* column : {&hoverIndex_, &downIndex_, &trackIndex_, &clickIndex_}) renumber(*column);
    if (header_) {
        renumber(header_->autoSizeIndex_);
        renumber(header_->sortColumn_);
        // If the main column leaves, column 0 takes over when another column remains. Count still
        // includes the leaving column here, hence > 1.
        if (header_->mainColumn_ == index)
            header_->mainColumn_ = Count() > 1 ? 0 : NoColumn;
        else if (header_->mainColumn_ > index)
            --header_->mainColumn_;
    }
}

void TVastTreeColumns::Update(TCollectionItem* item) {
    // A null item means the whole collection changed. While the tree loads, positions are not
    // computed here, and FixPositions takes over once needPositionsFix_ is set.
    InitializePositionArray();
    TBaseVastTree* tree = Tree();
    bool loading = tree && (tree->ComponentState() & csLoading);
    if (loading)
        needPositionsFix_ = true;
    else
        UpdatePositions();
    // There is always a main column once any column exists.
    if (Count() > 0 && header_ && header_->mainColumn_ < 0) header_->mainColumn_ = 0;
    if (!tree || loading || (header_ && (header_->States() & hsLoading))) return;
    if (header_ && (header_->Options() & hoAutoResize)) AdjustAutoSize(InvalidColumn);
    // A change to one item repaints only that header column. A change to the whole collection
    // refreshes the scroll bars, the header and the tree.
    if (item) {
        InvalidateColumn(item->Index());
    } else if (tree->HandleAllocated()) {
        tree->UpdateScrollBars(false);
        if (header_) header_->Invalidate(NoColumn);
        tree->InvalidateTree();
    }
}

void TVastTreeColumns::InvalidateColumn(TColumnIndex column) {
    if (header_) header_->Invalidate(column);
}

void TVastTreeColumns::InitializePositionArray() {
    auto count = std::size_t(Count());
    // Growing appends the new indices in creation order. Shrinking cuts the last slots, then
    // lowers every entry that is out of range until none is. For example, 3 to 2 turns [2, 0, 1]
    // into [2, 0] and then [1, 0].
    if (positionToIndex_.size() == count) return;
    std::size_t old = positionToIndex_.size();
    positionToIndex_.resize(count);
    if (count > old) {
        for (std::size_t i = old; i < count; ++i) positionToIndex_[i] = std::int32_t(i);
    } else {
        for (bool changed = true; changed;) {
            changed = false;
            for (std::int32_t& entry : positionToIndex_)
                if (entry >= std::int32_t(count)) {
                    --entry;
                    changed = true;
                }
        }
    }
}

void TVastTreeColumns::AdjustPosition(TVastTreeColumn* column, TColumnPosition position) {
    TColumnPosition old = column->position_;
    // Both the old and the new position must lie inside the array, or nothing changes.
    if (old >= positionToIndex_.size() || position >= positionToIndex_.size()) return;
    // Moving right shifts the entries between the two slots one place left, and moving left shifts
    // them one place right; then the column's index goes into the target slot. For example, column
    // 0 from slot 0 to slot 2 turns [0, 1, 2, 3] into [1, 2, 0, 3].
    if (old < position)
        std::move(positionToIndex_.begin() + old + 1, positionToIndex_.begin() + position + 1,
                  positionToIndex_.begin() + old);
    else if (old > position)
        std::move_backward(positionToIndex_.begin() + position, positionToIndex_.begin() + old,
                           positionToIndex_.begin() + old + 1);
    positionToIndex_[position] = column->Index();
}

void TVastTreeColumns::UpdatePositions(bool force) {
    // Skipped while a position fix is pending, and, unless forced, inside an update block.
    if (needPositionsFix_ || (!force && UpdateCount() > 0)) return;
    int left = 0;
    // left adds up the widths of visible columns in display order. A hidden column gets the left
    // edge of the next visible one and adds nothing. For example, widths 100, 50 (hidden) and 80
    // give lefts 0, 100 and 100.
    for (std::size_t p = 0; p < positionToIndex_.size(); ++p) {
        std::int32_t index = positionToIndex_[p];
        if (index < 0 || index >= Count()) continue;
        TVastTreeColumn* column = Items(index);
        column->position_ = TColumnPosition(p);
        column->left_ = left;
        if (column->options_ & coVisible) left += column->width_;
    }
}

void TVastTreeColumns::FixPositions() {
    // The array is rebuilt from the position_ values read while loading. -1 marks an empty slot,
    // so a duplicate or an out-of-range position is caught.
    positionToIndex_.assign(std::size_t(Count()), -1);
    bool permutation = true;
    for (int i = 0; i < Count(); ++i) {
        TColumnPosition position = Items(i)->position_;
        if (position >= positionToIndex_.size() || positionToIndex_[position] != -1) {
            permutation = false;
            break;
        }
        positionToIndex_[position] = i;
    }
    // Positions that are no permutation (a damaged record) give the order of creation.
    if (!permutation)
        for (int i = 0; i < Count(); ++i) positionToIndex_[std::size_t(i)] = i;
    needPositionsFix_ = false;
    // The update is forced, so it runs even inside an update block.
    UpdatePositions(true);
}

void TVastTreeColumns::ReorderColumns(bool rightToLeft) {
    int count = Count();
    positionToIndex_.resize(std::size_t(count));
    // For example, three columns give [0, 1, 2], or [2, 1, 0] for right to left.
    for (int p = 0; p < count; ++p) positionToIndex_[std::size_t(p)] = rightToLeft ? count - p - 1 : p;
    UpdatePositions(true);
}

TColumnIndex TVastTreeColumns::ColumnFromPosition(TPoint p, bool relative) const {
    TBaseVastTree* tree = Tree();
    // Points with negative coordinates or below the tree's height hit no column.
    if (p.x < 0 || p.y < 0 || (tree && p.y > tree->Height())) return InvalidColumn;
    int left, right;
    return GetColumnAndBounds(p, left, right, relative);
}

TColumnIndex TVastTreeColumns::ColumnFromPosition(TColumnPosition positionIndex) const {
    // A position past the end gives NoColumn instead of indexing out of range.
    if (positionIndex >= positionToIndex_.size()) return NoColumn;
    return positionToIndex_[positionIndex];
}

TColumnIndex TVastTreeColumns::GetColumnAndBounds(TPoint p, int& left, int& right, bool relative) const {
    TBaseVastTree* tree = Tree();
    int start = 0;
    // With relative set, points right of the fixed area are shifted by the horizontal scroll,
    // while points over the fixed area stay unscrolled. In right-to-left mode the RTL offset is
    // added as well.
    if (relative && tree && p.x > GetVisibleFixedWidth()) start = -tree->HorzScrollPos();
    if (tree && tree->UseRightToLeftAlignment()) start += tree->ComputeRTLOffset(true);
    for (std::int32_t index : positionToIndex_) {
        if (index < 0 || index >= Count()) continue;
        const TVastTreeColumn* column = Items(index);
        if (!(column->options_ & coVisible)) continue;
        // The hit is the first visible column whose right edge lies past p.x. For example, widths
        // 100 and 80 with p.x 150 skip the first column and hit the second, with bounds 100..180.
        // Points past the last edge give InvalidColumn.
        if (p.x < start + column->width_) {
            left = start;
            right = start + column->width_;
            return index;
        }
        start += column->width_;
    }
    return InvalidColumn;
}

void TVastTreeColumns::GetColumnBounds(TColumnIndex column, int& left, int& right) const {
    TBaseVastTree* tree = Tree();
    // A negative column stands for the whole client width.
    if (column < 0) {
        left = 0;
        right = tree ? tree->ClientWidth() : 0;
        return;
    }
    const TVastTreeColumn* item = Items(column);
    // GetLeft is already corrected for scrolling, and in right-to-left mode the RTL offset is
    // added to both edges.
    left = item->GetLeft();
    right = left + item->width_;
    if (tree && tree->UseRightToLeftAlignment()) {
        int offset = tree->ComputeRTLOffset(true);
        left += offset;
        right += offset;
    }
}

TColumnIndex TVastTreeColumns::GetFirstVisibleColumn(bool considerAllowFocus) const {
    // This walks in display order, not index order. With considerAllowFocus set, a column must
    // also carry coAllowFocus.
    for (std::int32_t index : positionToIndex_) {
        TVTColumnOptions options = Items(index)->options_;
        if ((options & coVisible) && (!considerAllowFocus || (options & coAllowFocus))) return index;
    }
    return InvalidColumn;
}

TColumnIndex TVastTreeColumns::GetLastVisibleColumn(bool considerAllowFocus) const {
    for (auto run = positionToIndex_.rbegin(); run != positionToIndex_.rend(); ++run) {
        TVTColumnOptions options = Items(*run)->options_;
        if ((options & coVisible) && (!considerAllowFocus || (options & coAllowFocus))) return *run;
    }
    return InvalidColumn;
}

TColumnIndex TVastTreeColumns::GetNextColumn(TColumnIndex column) const {
    if (column < 0) return InvalidColumn;
    // The neighbour is found through the column's position_, so this depends on UpdatePositions
    // having run since the last reorder.
    TColumnPosition position = Items(column)->position_;
    if (position + 1 >= positionToIndex_.size()) return InvalidColumn;
    return positionToIndex_[position + 1];
}

TColumnIndex TVastTreeColumns::GetPreviousColumn(TColumnIndex column) const {
    if (column < 0) return InvalidColumn;
    TColumnPosition position = Items(column)->position_;
    if (position == 0 || position > positionToIndex_.size()) return InvalidColumn;
    return positionToIndex_[position - 1];
}

TColumnIndex TVastTreeColumns::GetNextVisibleColumn(TColumnIndex column, bool considerAllowFocus) const {
    // This steps through display order and skips hidden columns, and without focus columns too if
    // considerAllowFocus is set. The walk ends when GetNextColumn returns a negative value.
    for (column = GetNextColumn(column); column >= 0; column = GetNextColumn(column)) {
        TVTColumnOptions options = Items(column)->options_;
        if ((options & coVisible) && (!considerAllowFocus || (options & coAllowFocus))) return column;
    }
    return InvalidColumn;
}

TColumnIndex TVastTreeColumns::GetPreviousVisibleColumn(TColumnIndex column, bool considerAllowFocus) const {
    for (column = GetPreviousColumn(column); column >= 0; column = GetPreviousColumn(column)) {
        TVTColumnOptions options = Items(column)->options_;
        if ((options & coVisible) && (!considerAllowFocus || (options & coAllowFocus))) return column;
    }
    return InvalidColumn;
}

std::vector<TVastTreeColumn*> TVastTreeColumns::GetVisibleColumns() const {
    std::vector<TVastTreeColumn*> result;
    for (std::int32_t index : positionToIndex_)
        if (Items(index)->options_ & coVisible) result.push_back(Items(index));
    return result;
}

int TVastTreeColumns::GetVisibleFixedWidth() const {
    int width = 0;
    // This adds the widths of columns that are both visible and fixed, in any order.
    for (int i = 0; i < Count(); ++i)
        if ((Items(i)->options_ & (coVisible | coFixed)) == (coVisible | coFixed)) width += Items(i)->width_;
    return width;
}

int TVastTreeColumns::GetScrollWidth() const {
    std::int64_t sum = 0;
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        if ((Items(i)->options_ & (coVisible | coFixed)) == coVisible) {
            sum += Items(i)->width_;
            ++count;
        }
    TBaseVastTree* tree = Tree();
    if (count == 0) return tree ? tree->Indent() : 0;
    // Rounded to nearest, halves to even.
    return int(std::nearbyint(double(sum) / count));
}

int TVastTreeColumns::TotalWidth() const {
    if (Count() == 0 || positionToIndex_.empty()) return 0;
    // This is the right edge of the last visible column in display order, taken from left_ as
    // UpdatePositions wrote it.
    TColumnIndex last = positionToIndex_.back();
    if (!(Items(last)->options_ & coVisible)) last = GetPreviousVisibleColumn(last);
    if (last < 0) return 0;
    return Items(last)->left_ + Items(last)->width_;
}

void TVastTreeColumns::AdjustAutoSize(TColumnIndex, bool force) {
    if (Count() == 0) return;
    TColumnIndex autoIndex = header_ ? header_->AutoSizeIndex() : -1;
    // If the header's auto-size index is unset or out of range, the last column by index is used.
    if (autoIndex < 0 || autoIndex >= Count()) autoIndex = Count() - 1;
    TBaseVastTree* tree = Tree();
    // The room is the client width if a handle exists, otherwise the control width, less every
    // other visible column, fixed ones included. For example, 500 less 120 and 180 leaves 200,
    // which is then clamped to the column's limits.
    int width = tree ? (tree->HandleAllocated() ? tree->ClientWidth() : tree->Width()) : 0;
    for (int i = 0; i < Count(); ++i)
        if (i != autoIndex && (Items(i)->options_ & coVisible)) width -= Items(i)->width_;
    TVastTreeColumn* column = Items(autoIndex);
    width = std::clamp(width, column->minWidth_, std::max(column->minWidth_, column->maxWidth_));
    // With force set, positions are updated and the resize event fires even when the width is
    // unchanged.
    if (!force && width == column->width_) return;
    // width_ is written directly, because SetWidth leaves the auto-size column untouched.
    column->width_ = width;
    UpdatePositions();
    if (tree) tree->DoColumnResize(autoIndex);
}

TColumnIndex TVastTreeColumns::AdjustDownColumn(TPoint p) {
    if (header_) p.y += header_->Height();
    // The hit test uses y only for its range check; x picks the column.
    TColumnIndex column = ColumnFromPosition(p, true);
    // The down column changes only to a column that is both clickable and enabled, and the old and
    // new columns are repainted. The hit column is returned even when it is not taken.
    if (column >= 0 && column != downIndex_ &&
        (Items(column)->options_ & (coAllowClick | coEnabled)) == (coAllowClick | coEnabled)) {
        if (downIndex_ >= 0) InvalidateColumn(downIndex_);
        downIndex_ = column;
        InvalidateColumn(downIndex_);
    }
    return column;
}

bool TVastTreeColumns::AdjustHoverColumn(TPoint p) {
    if (header_) p.y += header_->Height();
    TColumnIndex column = ColumnFromPosition(p, true);
    // The return value reports whether the hover changed. Leaving all columns stores the negative
    // hit result, and the column left behind is repainted.
    if (column == hoverIndex_) return false;
    if (hoverIndex_ >= 0) InvalidateColumn(hoverIndex_);
    if (column >= 0) InvalidateColumn(column);
    hoverIndex_ = column;
    return true;
}

void TVastTreeColumns::AnimatedResize(TColumnIndex column, int newWidth) {
    if (!IsValidColumn(column)) return;
    TVastTreeColumn* item = Items(column);
    // The target is clamped with the same bounds SetWidth uses.
    newWidth = std::clamp(newWidth, item->minWidth_, std::max(item->minWidth_, item->maxWidth_));
    int oldWidth = item->width_;
    if (newWidth == oldWidth) return;
    TBaseVastTree* tree = Tree();
    // Animation needs a window handle, and neither the header nor the column may disable it.
    bool animate = tree && tree->HandleAllocated() && !(header_ && (header_->Options() & hoDisableAnimatedResize)) &&
                   !(item->options_ & coDisableAnimatedResize);
    if (animate) {
        // The area right of the column slides in 32 steps of (new - old) / 32 pixels; the
        // setter below lands on the exact width.
        const int steps = 32, dx = (newWidth - oldWidth) / steps;
        // dx comes from integer division, so a change smaller than 32 pixels gives dx 0 and no
        // frames at all. For example, 100 to 164 gives dx 2 and frames from 102 to 164, while 100
        // to 130 jumps at once.
        for (int step = 1; step <= steps && dx != 0; ++step) {
            item->width_ = oldWidth + step * dx;
            UpdatePositions(true);
            tree->Repaint();
            Sleep(1);
        }
        // The old width is put back so that SetWidth sees a real change, records the old width as
        // lastWidth_ and fires the resize event.
        item->width_ = oldWidth;
        UpdatePositions(true);
    }
    item->SetWidth(newWidth);
}

bool TVastTreeColumns::CanSplitterResize(TPoint p, TColumnIndex column) const {
    // The column must be resizable and visible, and the tree's hook must also agree. The hook is
    // called even when the column fails these checks.
    bool allow = column >= 0 && column < Count() &&
                 (Items(column)->options_ & (coResizable | coVisible)) == (coResizable | coVisible);
    if (TBaseVastTree* tree = Tree()) allow = tree->DoCanSplitterResizeColumn(p, column) && allow;
    return allow;
}

void TVastTreeColumns::HandleClick(TPoint p, TMouseButton button, bool force, bool dblClick) {
    int headerHeight = header_ ? header_->Height() : 0;
    TColumnIndex column = ColumnFromPosition(TPoint{p.x, p.y + headerHeight}, true);
    // A click counts only on a clickable column that was also the pressed column, unless force is
    // set. In every other case clickIndex_ is cleared. A double click adds ssDouble to the shift
    // state.
    if (column >= 0 && (Items(column)->options_ & coAllowClick) && (force || column == downIndex_)) {
        clickIndex_ = column;
        TShiftState shift = header_ ? header_->GetShiftState() : 0;
        if (dblClick) shift |= ssDouble;
        if (TBaseVastTree* tree = Tree()) tree->DoHeaderClick(column, button, shift, p.x, p.y + headerHeight);
        InvalidateColumn(column);
    } else {
        clickIndex_ = NoColumn;
    }
}

void TVastTreeColumns::LoadFromStream(TStream* stream, int version) {
    // The layout is an int32 count, then that many column records, then count int32 entries of the
    // display order.
    Clear();
    // Each column record holds at least fifteen 4-byte values.
    std::int32_t count = ReadLength(stream, 4 * 12);
    if (count <= 0) return;
    // The update scope keeps each column's setters from running auto-size and the resize event
    // while the records are read.
    TUpdateScope update(*this);
    // If a read throws, the columns already read stay, in creation order. needPositionsFix_ is
    // cleared so that UpdatePositions is not skipped.
    TScopeFail keepWhatWasRead([this] {
        // What was read stays, in the order of creation.
        needPositionsFix_ = false;
        ReorderColumns(false);
    });
    for (std::int32_t i = 0; i < count; ++i) Add()->LoadFromStream(stream, version);
    // The count position entries must all still be unread in the stream before any of them is
    // read.
    if (stream->Size() - stream->Position() < std::int64_t(count) * 4) throw EReadError("Stream read error");
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    std::vector<bool> seen(static_cast<std::size_t>(count), false);
    bool permutation = true;
    for (std::int32_t& entry : order) {
        entry = ReadInt(stream);
        // Each entry must be in range and not seen before. For example, [1, 1, 0] with count 3
        // repeats 1, so the identity order [0, 1, 2] is used instead.
        if (entry < 0 || entry >= count || seen[std::size_t(entry)])
            permutation = false;
        else
            seen[std::size_t(entry)] = true;
    }
    // An order that is no permutation (a damaged record) becomes the order of creation.
    if (!permutation)
        for (std::int32_t i = 0; i < count; ++i) order[std::size_t(i)] = i;
    positionToIndex_ = std::move(order);
    needPositionsFix_ = false;
    UpdatePositions(true);
}

void TVastTreeColumns::SaveToStream(TStream* stream) const {
    // The layout mirrors LoadFromStream. Slots beyond a short position array are written as their
    // own position.
    WriteInt(stream, Count());
    if (Count() == 0) return;
    for (int i = 0; i < Count(); ++i) Items(i)->SaveToStream(stream);
    for (int p = 0; p < Count(); ++p)
        WriteInt(stream, std::size_t(p) < positionToIndex_.size() ? positionToIndex_[std::size_t(p)] : p);
}

void TVastTreeColumns::Assign(TPersistent* source) {
    // The base class copies the items. The display order is then copied, and positions are
    // recomputed at once, even inside an update block.
    TCollection::Assign(source);
    if (auto* other = dynamic_cast<TVastTreeColumns*>(source)) {
        positionToIndex_ = other->positionToIndex_;
        needPositionsFix_ = false;
        UpdatePositions(true);
    }
}

bool TVastTreeColumns::Equals(const TVastTreeColumns* other) const {
    // Two collections are equal when they have the same type, count and display order, and each
    // pair of columns at the same index compares equal.
    if (!other || typeid(*other) != typeid(*this) || other->Count() != Count() ||
        other->positionToIndex_ != positionToIndex_)
        return false;
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->Equals(other->Items(i))) return false;
    return true;
}

}  // namespace treeview
