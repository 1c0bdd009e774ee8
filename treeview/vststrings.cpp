// The text tree.
#include "treeview/vststrings.h"

#include "platform/graphics/gdi.h"
#include "treeview/vtheader.h"

#include <cstring>

#include "treeview/vtinternal.h"

namespace treeview {

using namespace platform;

TCustomVastStringTree::TCustomVastStringTree(platform::TComponent* owner) : TBaseVastTree(owner) {
    SetOptionsObject(new TCustomStringTreeOptions(this));
    internalDataOffset_ = AllocateInternalDataArea(sizeof(std::int32_t));
}

void TCustomVastStringTree::SetDefaultText(const std::string& value) {
    if (value == defaultText_) return;
    defaultText_ = value;
    if (!(ComponentState() & platform::csLoading)) InvalidateTree();
}

// The text starts as DefaultText, so a handler that leaves it untouched shows DefaultText.
// ValidateNode runs first so that the handler always sees an initialised node.
std::string TCustomVastStringTree::GetText(PVastNode node, TColumnIndex column) {
    Require(node != nullptr, "Node must not be nil.");
    ValidateNode(node, false);
    std::string text = defaultText_;
    DoGetText(node, column, ttNormal, text);
    return text;
}

// Handing the text over and then invalidating the node makes the next paint or measure ask
// OnGetText again. It also clears the node's cached width and height flag.
void TCustomVastStringTree::SetText(PVastNode node, TColumnIndex column, const std::string& text) {
    Require(node != nullptr, "Node must not be nil.");
    DoNewText(node, column, text);
    InvalidateNode(node);
}

// Path works from the node upward, putting each text in front. For a top-level node A with child B
// and delimiter '/', it builds "B/" and then "A/B/". A nullptr or the root gives just the
// delimiter. The texts come from DoGetText directly, so DefaultText is not used and no node is
// validated.
std::string TCustomVastStringTree::Path(PVastNode node, TColumnIndex column, TVSTTextType textType, char delimiter) {
    std::string result(1, delimiter);
    if (!node || node == RootNode()) return result;
    result.clear();
    std::string text;
    for (PVastNode run = node; run && run != RootNode(); run = run->Parent) {
        // Each level starts empty: a handler that sets nothing names nothing.
        text.clear();
        DoGetText(run, column, textType, text);
        result = text + delimiter + result;
    }
    return result;
}

void TCustomVastStringTree::DoGetText(PVastNode node, TColumnIndex column, TVSTTextType textType, std::string& text) {
    if (OnGetText) OnGetText(this, node, column, textType, text);
}

// The scroll bars are updated here only when UpdateCount is 0. With an update pending they are
// left alone.
void TCustomVastStringTree::DoNewText(PVastNode node, TColumnIndex column, const std::string& text) {
    if (OnNewText) OnNewText(this, node, column, text);
    if (UpdateCount() == 0) UpdateScrollBars(true);
}

// The area lives inside the node record, at the offset the constructor reserved. The root and
// nullptr get no area, so the cached-width helpers do nothing for them.
void* TCustomVastStringTree::InternalData(PVastNode node) const {
    if (!node || node == RootNode()) return nullptr;
    return reinterpret_cast<char*>(node) + internalDataOffset_;
}

// memcpy reads the 4 bytes without assuming they are aligned. A result of 0 means the width has
// not been measured, as it also is for the root and nullptr.
std::int32_t TCustomVastStringTree::CachedTextWidth(PVastNode node) const {
    std::int32_t width = 0;
    if (void* area = InternalData(node)) std::memcpy(&width, area, sizeof(width));
    return width;
}

void TCustomVastStringTree::SetCachedTextWidth(PVastNode node, std::int32_t width) {
    if (void* area = InternalData(node)) std::memcpy(area, &width, sizeof(width));
}

void TCustomVastStringTree::ClearCachedWidths() {
    // The NoInit walk visits every node without initialising any of them.
    for (PVastNode run = GetFirstNoInit(); run; run = GetNextNoInit(run)) SetCachedTextWidth(run, 0);
}

bool TCustomVastStringTree::ColumnIsEmpty(PVastNode node, TColumnIndex column) {
    // GetText runs first, so a nullptr node raises there. A non-empty DefaultText keeps a column
    // from counting as empty unless the handler clears the text.
    return GetText(node, column).empty() && TBaseVastTree::ColumnIsEmpty(node, column);
}

int TCustomVastStringTree::DoIncrementalSearch(PVastNode node, const std::string& text) {
    if (OnIncrementalSearch) return TBaseVastTree::DoIncrementalSearch(node, text);
    // An empty search text never matches.
    if (text.empty()) return 1;
    // This is a byte-wise, case-sensitive prefix test. A cell text "Apple" matches "App" (0) but
    // not "app" (1). A cell shorter than the search text never matches.
    return GetText(node, FocusedColumn()).compare(0, text.size(), text) == 0 ? 0 : 1;
}

void TCustomVastStringTree::ReadOldStringOptions(const std::vector<std::string>& memberNames) {
    auto* options = static_cast<TCustomStringTreeOptions*>(TBaseVastTree::TreeOptions());
    // The option set is emptied first, so the result holds only the names listed. Unknown names
    // are skipped, and duplicate names change nothing because they are ORed in.
    options->SetStringOptions(0);
    for (const std::string& name : memberNames) {
        if (name == "soSaveCaptions") options->SetStringOptions(options->StringOptions() | toSaveCaptions);
        if (name == "soShowStaticText") options->SetStringOptions(options->StringOptions() | toShowStaticText);
    }
}

void TCustomVastStringTree::InvalidateNode(PVastNode node) {
    TBaseVastTree::InvalidateNode(node);
    if (node && node != RootNode()) {
        // The text may have changed, so the main-column width is measured again on the next
        // DoGetNodeWidth.
        SetCachedTextWidth(node, 0);
        if (node->States & vsHeightMeasured) {
            // The cache worker may be reading this word.
            InterruptValidation();
            // Clearing the flag makes the node's height be measured again.
            node->States &= ~vsHeightMeasured;
        }
    }
}

void TCustomVastStringTree::ReinitNode(PVastNode node, bool recursive) {
    TBaseVastTree::ReinitNode(node, recursive);
    // Reinitialisation can change the text, so the cached width is dropped.
    if (node && node != RootNode()) SetCachedTextWidth(node, 0);
}

void TCustomVastStringTree::FontChanged() {
    TBaseVastTree::FontChanged();
    // MeasureFont runs before the widths are cleared, so re-measuring uses the new text height and
    // ellipsis width.
    MeasureFont();
    ClearCachedWidths();
}

// The cached widths are those of the old main column's texts.
void TCustomVastStringTree::MainColumnChanged() {
    TBaseVastTree::MainColumnChanged();
    ClearCachedWidths();
}

void TCustomVastStringTree::MeasureFont() {
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    TEXTMETRIC metric{};
    GetTextMetrics(canvas->Handle(), &metric);
    // textHeight_ and ellipsisWidth_ depend only on the control's font. PaintNormalText uses
    // ellipsisWidth_ unless OnPaintText changes the font.
    textHeight_ = metric.tmHeight;
    ellipsisWidth_ = canvas->TextWidth("...");
}

// ---- measuring ----

int TCustomVastStringTree::DoGetNodeWidth(PVastNode node, TColumnIndex column, TCanvas* canvas) {
    if (!node || node == RootNode()) return 0;
    // A multiline node in a valid column wraps its text to the column, so the column's width is
    // its width.
    if (column >= 0 && (node->States & vsMultiline) && Header()->Columns()->IsValidColumn(column))
        return Header()->Columns()->Items(column)->Width();
    if (!canvas) canvas = Canvas();
    // When no main column is set and no column is asked for, the cell still counts as the main
    // column.
    bool mainColumn = column == MainColumn() || (column == NoColumn && MainColumn() == NoColumn);
    if (!mainColumn) return CalculateTextWidth(canvas, node, column, GetText(node, column));
    // Only main-column widths are cached. The stored value includes the margins, so it is above 0
    // whenever TextMargin is positive.
    std::int32_t width = CachedTextWidth(node);
    if (width == 0) {
        width = CalculateTextWidth(canvas, node, column, GetText(node, column));
        SetCachedTextWidth(node, width);
    }
    return width;
}

int TCustomVastStringTree::CalculateTextWidth(TCanvas* canvas, PVastNode node, TColumnIndex column,
                                              const std::string& text) {
    // A margin is counted on each side. With a margin of 4 and text measuring 50, the result is
    // 58. An empty text returns the margins alone without touching the canvas.
    int width = 2 * TextMargin();
    if (text.empty()) return width;
    canvas->SetFont(Font());
    // OnPaintText may change the font here, so the width matches the text as it is painted.
    DoPaintText(node, canvas, column, ttNormal);
    return width + DoTextMeasuring(canvas, node, column, text);
}

int TCustomVastStringTree::DoTextMeasuring(TCanvas* canvas, PVastNode, TColumnIndex, const std::string& text) {
    // Malformed UTF-8 is measured the same way DoPaintNode paints it.
    return canvas->TextWidth(ValidUtf8(text));
}

std::string ShortenString(const std::string& text, int width, int ellipsisWidth,
                          const std::function<int(const std::string&)>& measure) {
    if (text.empty() || width <= 0) return {};
    if (ellipsisWidth == 0) ellipsisWidth = measure("...");
    // When not even "..." fits, the result is empty rather than a bare ellipsis.
    if (width <= ellipsisWidth) return {};
    // Character boundaries of the UTF-8 text.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i + 1 == text.size() || (std::uint8_t(text[i + 1]) & 0xC0) != 0x80) ends.push_back(i + 1);
    // The search runs over a count of whole characters, from 0 up to all but one. It assumes that
    // a longer prefix never measures narrower than a shorter one.
    int low = 0, high = int(ends.size()) - 1;
    while (low < high) {
        int middle = (low + high + 1) / 2;
        // Take "abcd" with characters 10 wide, ellipsis 15 and width 40. Middle 2 gives "ab":
        // 20+15=35, which fits, so low=2. Middle 3 gives "abc": 45, which does not, so high=2. The
        // result is "ab...".
        if (measure(text.substr(0, ends[std::size_t(middle - 1)])) + ellipsisWidth <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return (low > 0 ? text.substr(0, ends[std::size_t(low - 1)]) : std::string()) + "...";
}

std::string TCustomVastStringTree::DoShortenString(TCanvas* canvas, PVastNode node, TColumnIndex column,
                                                   const std::string& text, int width, int ellipsisWidth) {
    std::string result;
    bool done = false;
    // A handler that sets done supplies the whole result. Otherwise the canvas, in whatever font
    // OnPaintText left, does the measuring.
    if (OnShortenString) OnShortenString(this, canvas, node, column, text, width, result, done);
    if (done) return result;
    return ShortenString(text, width, ellipsisWidth, [canvas](const std::string& s) { return canvas->TextWidth(s); });
}

int TCustomVastStringTree::ComputeNodeHeight(TCanvas* canvas, PVastNode node, TColumnIndex column, std::string text) {
    // An empty text is replaced by the cell's own text, so empty text can never be measured as
    // such.
    if (text.empty()) text = GetText(node, column);
    unsigned format = DT_TOP | DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK;
    TBiDiMode bidi = BiDiMode();
    int width = ClientWidth();
    // The wrap width is the client width, or the column's width when the column is valid.
    if (Header()->Columns()->IsValidColumn(column)) {
        bidi = Header()->Columns()->Items(column)->BiDiMode();
        width = Header()->Columns()->Items(column)->Width();
    }
    TVTPaintInfo info;
    info.Node = node;
    info.Column = column;
    info.CellRect = TRect{0, 0, width, 0};
    if (column >= 0) {
        TColumnIndex next = InvalidColumn;
        // Auto-spanning can widen the cell across empty following columns, which gives the text
        // more room per line.
        AdjustPaintCellRect(info, next);
    }
    if (bidi != bdLeftToRight) format |= DT_RIGHT | DT_RTLREADING;
    RECT r{0, 0, info.CellRect.right, 0};
    // DT_CALCRECT makes DrawText only compute the rectangle, so nothing is drawn and r.bottom
    // holds the wrapped height.
    DrawText(canvas->Handle(), ValidUtf8(text), &r, format);
    return r.bottom - r.top;
}

// ---- painting ----

void TCustomVastStringTree::DoPaintText(PVastNode node, TCanvas* canvas, TColumnIndex column, TVSTTextType type) {
    if (OnPaintText) OnPaintText(this, canvas, node, column, type);
}

void TCustomVastStringTree::DoTextDrawing(TVTPaintInfo& paintInfo, const std::string& text, TRect cellRect,
                                          unsigned drawFormat) {
    // cellRect is a copy, so the caller's rectangle is not changed.
    DrawText(paintInfo.Canvas->Handle(), text, reinterpret_cast<RECT*>(&cellRect), drawFormat);
}

void TCustomVastStringTree::AdjustPaintCellRect(TVTPaintInfo& paintInfo, TColumnIndex& nextColumn) {
    TVastTreeColumns* columns = Header()->Columns();
    // Spanning applies only with toAutoSpanColumns, header columns in use and left-to-right text.
    // Any other case takes the base behaviour.
    if (!(TreeOptions()->AutoOptions() & toAutoSpanColumns) || !Header()->GetUseColumns() ||
        paintInfo.BidiMode != bdLeftToRight) {
        TBaseVastTree::AdjustPaintCellRect(paintInfo, nextColumn);
        return;
    }
    nextColumn = columns->GetNextVisibleColumn(paintInfo.Column);
    // Spanning stops at the first visible column that has text or is not left-to-right, and
    // nextColumn is left there. With widths 100, 80 and 60, painting column 0 with column 1 empty
    // and column 2 filled adds 80 to the right edge, leaving nextColumn at 2.
    while (nextColumn >= 0 && ColumnIsEmpty(paintInfo.Node, nextColumn) &&
           columns->Items(nextColumn)->BiDiMode() == bdLeftToRight) {
        paintInfo.CellRect.right += columns->Items(nextColumn)->Width();
        nextColumn = columns->GetNextVisibleColumn(nextColumn);
    }
}

void TCustomVastStringTree::InitializeTextProperties(TVTPaintInfo& paintInfo) {
    TCanvas* canvas = paintInfo.Canvas;
    canvas->SetFont(Font());
    PVastNode node = paintInfo.Node;
    TVTPaintOptions paint = TreeOptions()->PaintOptions();
    // The hot node under the mouse is underlined in the hot colour when hot tracking is on.
    if ((paint & toHotTrack) && node == HotNode()) {
        TFontStyles style = canvas->Font()->Style();
        style.Include(fsUnderline);
        canvas->Font()->SetStyle(style);
        canvas->Font()->SetColor(Colors()->GetColor(TVTColors::HotColor));
    }
    bool inFocusedColumn =
        paintInfo.Column == FocusedColumn() || (TreeOptions()->SelectionOptions() & toFullRowSelect);
    if ((paintInfo.PaintOptions & poDrawSelection) && inFocusedColumn) {
        bool highlight;
        // The drop target is highlighted while dropping onto it or while it is selected. Other
        // nodes need selection plus focus, or popup mode.
        if (node == DropTargetNode())
            highlight = LastDropMode() == dmOnNode || (node->States & vsSelected);
        else
            highlight = (node->States & vsSelected) && (Focused() || (paint & toPopupMode));
        // A blended selection is a light tint over the row: the text keeps its own colour,
        // which stays readable there, where the highlight text would all but vanish.
        if (highlight && !(paint & toUseBlendedSelection)) canvas->Font()->SetColor(clHighlightText);
    }
}

void TCustomVastStringTree::PaintNormalText(TVTPaintInfo& paintInfo, std::string text) {
    TCanvas* canvas = paintInfo.Canvas;
    PVastNode node = paintInfo.Node;
    InitializeTextProperties(paintInfo);
    TRect r = paintInfo.ContentRect;
    // Clearing the text flags leaves ETO_OPAQUE set only if OnPaintText sets it, and that decides
    // the background mode below.
    canvas->SetTextFlags(0);
    r.left += TextMargin();
    r.right -= TextMargin();
    bool disabled = (node->States & vsDisabled) || !Enabled();
    // The table is indexed by paintInfo.Alignment, in the order left, right, center.
    static const unsigned alignmentFlags[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    unsigned format;
    if (node->States & vsMultiline) {
        DoPaintText(node, canvas, paintInfo.Column, ttNormal);
        if (disabled) canvas->Font()->SetColor(Colors()->GetColor(TVTColors::DisabledColor));
        // Multiline text is wrapped and ended with an ellipsis by DrawText itself, so it is not
        // shortened here.
        format = alignmentFlags[paintInfo.Alignment] | DT_NOPREFIX | DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL;
    } else {
        std::string fontBefore = canvas->Font()->Name();
        int heightBefore = canvas->Font()->Height();
        TColor colorBefore = canvas->Font()->Color();
        (void)colorBefore;
        int ellipsis = ellipsisWidth_;
        DoPaintText(node, canvas, paintInfo.Column, ttNormal);
        // When the handler changed the font face or height, the stored ellipsis width and
        // NodeWidth no longer hold. A 0 ellipsis makes ShortenString measure "..." again, and
        // NodeWidth is measured with the new font.
        if (canvas->Font()->Name() != fontBefore || canvas->Font()->Height() != heightBefore) {
            ellipsis = 0;
            paintInfo.NodeWidth = canvas->TextWidth(text) + 2 * TextMargin();
        }
        if (disabled) canvas->Font()->SetColor(Colors()->GetColor(TVTColors::DisabledColor));
        format = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE;
        if (paintInfo.Column < 0) {
            format |= alignmentFlags[paintInfo.Alignment];
        } else if (r.Width() < paintInfo.NodeWidth - 2 * TextMargin()) {
            text = DoShortenString(canvas, node, paintInfo.Column, text, r.Width(), ellipsis);
            if (paintInfo.Alignment == taRightJustify) format |= DT_RIGHT;
        } else {
            format |= alignmentFlags[paintInfo.Alignment];
        }
    }
    if (paintInfo.BidiMode != bdLeftToRight) format |= DT_RTLREADING;
    SetBkMode(canvas->Handle(), (canvas->TextFlags() & ETO_OPAQUE) ? OPAQUE : TRANSPARENT);
    DoTextDrawing(paintInfo, text, r, format);
}

void TCustomVastStringTree::PaintStaticText(TVTPaintInfo& paintInfo, const std::string& text) {
    TCanvas* canvas = paintInfo.Canvas;
    PVastNode node = paintInfo.Node;
    canvas->SetFont(Font());
    TVTPaintOptions paint = TreeOptions()->PaintOptions();
    // Static text takes the selection colour only with full-row selection, using the same
    // highlight rule as the normal text.
    if (TreeOptions()->SelectionOptions() & toFullRowSelect) {
        bool highlight = node == DropTargetNode()
                             ? (LastDropMode() == dmOnNode || (node->States & vsSelected))
                             : (node->States & vsSelected) && (Focused() || (paint & toPopupMode));
        if (highlight && !(paint & toUseBlendedSelection)) canvas->Font()->SetColor(clHighlightText);
    }
    unsigned format = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE;
    canvas->SetTextFlags(0);
    DoPaintText(node, canvas, paintInfo.Column, ttStatic);
    if ((node->States & vsDisabled) || !Enabled()) canvas->Font()->SetColor(Colors()->GetColor(TVTColors::DisabledColor));
    TRect r = paintInfo.ContentRect;
    // The static text sits beside the normal text, NodeWidth plus one margin in from the side the
    // text is aligned to.
    if (paintInfo.Alignment == taRightJustify)
        r.right -= paintInfo.NodeWidth + TextMargin();
    else
        r.left += paintInfo.NodeWidth + TextMargin();
    SetBkMode(canvas->Handle(), (canvas->TextFlags() & ETO_OPAQUE) ? OPAQUE : TRANSPARENT);
    DrawText(canvas->Handle(), text, reinterpret_cast<RECT*>(&r), format);
}

void TCustomVastStringTree::DoPaintNode(TVTPaintInfo& paintInfo) {
    // Malformed text from a handler is drawn with replacement characters.
    std::string text = ValidUtf8(GetText(paintInfo.Node, paintInfo.Column));
    // The static text below is still painted when the normal text is empty.
    if (!text.empty()) PaintNormalText(paintInfo, text);
    // Static text is shown only for single-line nodes, when the tree is not centered and
    // toShowStaticText is set.
    if (Alignment() != taCenter && !(paintInfo.Node->States & vsMultiline) &&
        (static_cast<TCustomStringTreeOptions*>(TBaseVastTree::TreeOptions())->StringOptions() & toShowStaticText)) {
        std::string extra;
        // The static text starts empty rather than as DefaultText.
        DoGetText(paintInfo.Node, paintInfo.Column, ttStatic, extra);
        extra = ValidUtf8(extra);
        if (!extra.empty()) PaintStaticText(paintInfo, extra);
    }
}

TVastStringTree::TVastStringTree(platform::TComponent* owner) : TCustomVastStringTree(owner) {
    // This replaces the options object the base constructor installed, so that TreeOptions can
    // cast to TStringTreeOptions.
    SetOptionsObject(new TStringTreeOptions(this));
}

TStringTreeOptions* TVastStringTree::TreeOptions() const {
    return static_cast<TStringTreeOptions*>(TBaseVastTree::TreeOptions());
}

}  // namespace treeview
