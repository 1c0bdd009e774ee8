// Painting: PaintTree with its one row bitmap, the cell preparation (selection and
// focus), the row background, the painting events in their order, the window's paint
// entry points and the invalidation operations.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/graphics/gdi.h"
#include "platform/graphics/imglist.h"
#include "platform/windows/messages.h"
#include "platform/windows/window.h"
#include "treeview/vasttrees.h"
#include "treeview/vtheader.h"

namespace treeview {

using namespace platform;

namespace {

// Leaves tsPainting (and frees the row bitmap) on every path.
class PaintingScope {
public:
    // Sets tsPainting so that a PaintTree call made while painting is already under way returns at
    // once (see the guard at the start of PaintTree). The destructor clears only that flag,
    // including when painting leaves by an exception.
    PaintingScope(TBaseVastTree* tree) : tree_(tree) { tree_->DoStateChange(tsPainting); }
    ~PaintingScope() { tree_->DoStateChange(0, tsPainting); }

private:
    // Not owned: the scope lives inside a PaintTree call on this same tree.
    TBaseVastTree* tree_;
};

}  // namespace

// ---- hooks ----

void TBaseVastTree::DoBeforePaint(TCanvas* canvas) {
    // Each hook calls its handler only when one is assigned; with no handler, painting goes on
    // with the defaults chosen by the callers.
    if (OnBeforePaint) OnBeforePaint(this, canvas);
}

void TBaseVastTree::DoAfterPaint(TCanvas* canvas) {
    if (OnAfterPaint) OnAfterPaint(this, canvas);
}

// A handler that sets custom to true takes over the row. PaintTree then skips erasing and the
// whole cell loop, but still calls DoAfterItemPaint, draws the drop mark and rubber band, and
// copies the row to the target.
bool TBaseVastTree::DoBeforeItemPaint(TCanvas* canvas, PVastNode node, const TRect& r) {
    bool custom = false;
    if (OnBeforeItemPaint) OnBeforeItemPaint(this, canvas, node, r, custom);
    return custom;
}

void TBaseVastTree::DoAfterItemPaint(TCanvas* canvas, PVastNode node, const TRect& r) {
    if (OnAfterItemPaint) OnAfterItemPaint(this, canvas, node, r);
}

// The handler may change color and action. eaColor fills the row with that color and eaDefault
// lets ClearNodeBackground choose. Any other action leaves the row bitmap as it is.
void TBaseVastTree::DoBeforeItemErase(TCanvas* canvas, PVastNode node, const TRect& r, TColor& color,
                                      TItemEraseAction& action) {
    if (OnBeforeItemErase) OnBeforeItemErase(this, canvas, node, r, color, action);
}

void TBaseVastTree::DoAfterItemErase(TCanvas* canvas, PVastNode node, const TRect& r) {
    if (OnAfterItemErase) OnAfterItemErase(this, canvas, node, r);
}

void TBaseVastTree::DoBeforeCellPaint(TCanvas* canvas, PVastNode node, TColumnIndex column, TVTCellPaintMode mode,
                                      const TRect& cellRect, TRect& contentRect) {
    if (!OnBeforeCellPaint) return;
    // Only in the cpmGetContentMargin mode, and only with a window handle, is the window kept from
    // redrawing during the handler. TScopeExit turns redrawing back on even if the handler throws.
    bool redraw = mode == cpmGetContentMargin && HandleAllocated();
    if (redraw) SendMessage(Handle(), WM_SETREDRAW, 0, 0);
    TScopeExit redrawAgain([&] {
        if (redraw) SendMessage(Handle(), WM_SETREDRAW, 1, 0);
    });
    OnBeforeCellPaint(this, canvas, node, column, mode, cellRect, contentRect);
}

void TBaseVastTree::DoAfterCellPaint(TCanvas* canvas, PVastNode node, TColumnIndex column, const TRect& cellRect) {
    if (OnAfterCellPaint) OnAfterCellPaint(this, canvas, node, column, cellRect);
}

// True means the handler painted the area below the last row, so PaintTree skips its own picture,
// column or color fill there.
bool TBaseVastTree::DoPaintBackground(TCanvas* canvas, const TRect& r) {
    bool handled = false;
    if (OnPaintBackground) OnPaintBackground(this, canvas, r, handled);
    return handled;
}

// With no handler every cell counts as empty, so in right-to-left cells the vertical grid line is
// left out unless a handler reports content.
bool TBaseVastTree::ColumnIsEmpty(PVastNode node, TColumnIndex column) {
    bool empty = true;
    if (OnGetCellIsEmpty) OnGetCellIsEmpty(this, node, column, empty);
    return empty;
}

// Only finds the next visible column; the cell rectangle itself is left unchanged here.
void TBaseVastTree::AdjustPaintCellRect(TVTPaintInfo& paintInfo, TColumnIndex& nextColumn) {
    nextColumn = header_->Columns()->GetNextVisibleColumn(paintInfo.Column);
}

// ---- helpers of the row loop ----

int TBaseVastTree::InitializeLineImageAndSelectLevel(PVastNode node, TLineImage& lineImage) {
    // Sizes lineImage to one slot per indentation level and counts the selected ancestors.
    // Example: a node under P1, with P1 under the top-level P2 and toShowRoot set, gives x = 1 + 2
    // = 3 slots.
    TVTPaintOptions paint = TreeOptions()->PaintOptions();
    int x = (paint & toShowRoot) ? 1 : 0;
    int selected = 0;
    for (PVastNode run = node->Parent; run != root_; run = run->Parent) {
        ++x;
        if (run->States & vsSelected) ++selected;
    }
    // Every slot starts as ltNone, so without tree lines only the size and the count are
    // meaningful.
    lineImage.assign(std::size_t(x), ltNone);
    if (!(paint & toShowTreeLines)) return selected;
    PVastNode run = node;
    if (node->Parent != root_) {
        // The last slot is the node's own connector: a tee when a visible sibling follows,
        // otherwise a corner. For x = 3, slot 2 is set here and slot 1 in the loop for P1. The
        // loop stops at P2 because P2's parent is root_.
        lineImage[std::size_t(x - 1)] = HasVisibleNextSibling(node) ? ltTopDownRight : ltTopRight;
        for (PVastNode ancestor = node->Parent; ancestor->Parent != root_; ancestor = ancestor->Parent) {
            --x;
            lineImage[std::size_t(x - 1)] = HasVisibleNextSibling(ancestor) ? ltTopDown : ltNone;
        }
        // Leaves run at the node's top-level ancestor (P2 in the example), whose following sibling
        // decides slot 0 below.
        run = node;
        while (run->Parent != root_) run = run->Parent;
    }
    if ((paint & toShowRoot) && !lineImage.empty()) {
        if (node->Parent == root_) {
            bool first = IsFirstVisibleChild(root_, node), last = IsLastVisibleChild(root_, node);
            // For a top-level row, a lone root gets only a horizontal stub, the first gets a
            // bottom-right corner, the last a top-right corner, and a middle one a tee.
            lineImage[0] = first && last ? ltRight : first ? ltBottomRight : last ? ltTopRight : ltTopDownRight;
        } else {
            // For deeper rows, slot 0 continues the vertical line only while the top-level
            // ancestor has a later visible sibling.
            lineImage[0] = HasVisibleNextSibling(run) ? ltTopDown : ltNone;
        }
    }
    // The node's own selection is not counted here; PaintTree adds it per row, so poSelectedOnly
    // also paints the rows inside any selected subtree.
    return selected;
}

void TBaseVastTree::InitializeFirstColumnValues(TVTPaintInfo& paintInfo) {
    // Keeps CellRect.left as the caller set it and takes the width of the first visible column.
    // Position is what the row loop turns back into a column index; when no column is visible it
    // falls back to 0.
    paintInfo.Column = header_->Columns()->GetFirstVisibleColumn();
    if (paintInfo.Column >= 0) {
        TVastTreeColumn* column = header_->Columns()->Items(paintInfo.Column);
        paintInfo.CellRect.right = paintInfo.CellRect.left + column->Width();
        paintInfo.Position = column->Position();
    } else {
        paintInfo.Position = 0;
    }
}

void TBaseVastTree::AdjustImageBorder(TCustomImageList* images, TBiDiMode bidiMode, int vAlign, TRect& r,
                                      TVTImageInfo& imageInfo) {
    // Places the image at the leading edge and pulls that edge in by the image width plus a
    // 2-pixel gap. Example: left 4 and width 16 give XPos 4 and a new left of 22. Right-to-left
    // does the same from the right edge.
    if (bidiMode == bdLeftToRight) {
        imageInfo.XPos = r.left;
        r.left += images->Width() + 2;
    } else {
        imageInfo.XPos = r.right - images->Width();
        r.right -= images->Width() + 2;
    }
    // Centres the image on the row's vertical alignment line. Example: top 0, vAlign 8 and height
    // 16 give YPos 0.
    imageInfo.YPos = r.top + vAlign - images->Height() / 2;
}

void TBaseVastTree::AdjustCoordinatesByIndent(TVTPaintInfo& paintInfo, int level) {
    // Moves the content and all three image positions inward by the indentation. Example: level 2
    // with indent 18 shifts them 36 pixels, rightwards in left-to-right and leftwards otherwise.
    // Images with no index move too, but PaintTree paints only images with an index of 0 or more.
    int offset = level * indent_;
    int sign = paintInfo.BidiMode == bdLeftToRight ? 1 : -1;
    if (sign > 0)
        paintInfo.ContentRect.left += offset;
    else
        paintInfo.ContentRect.right -= offset;
    for (TVTImageInfoIndex index : {iiNormal, iiState, iiCheck}) paintInfo.ImageInfo[index].XPos += sign * offset;
}

void TBaseVastTree::LimitPaintingToArea(TCanvas* canvas, const TRect& clipRect) {
    // Clip regions are in device units while the row canvas has a window origin set, so the
    // corners are converted first. SelectClipRgn copies the region, which is why it can be deleted
    // right after.
    POINT corners[2] = {{clipRect.left, clipRect.top}, {clipRect.right, clipRect.bottom}};
    LPtoDP(canvas->Handle(), corners, 2);
    HRGN region = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    SelectClipRgn(canvas->Handle(), region);
    DeleteObject(region);
}

// Callers static_cast the graphic to TBitmap, which relies on this check that the picture exists,
// is a bitmap and has a nonzero size.
bool TBaseVastTree::UseBackgroundPicture() const {
    return (TreeOptions()->PaintOptions() & toShowBackground) && background_ &&
           dynamic_cast<TBitmap*>(background_->Graphic()) && background_->Width() > 0 && background_->Height() > 0;
}

// ---- the row background and the cell ----

void TBaseVastTree::ClearNodeBackground(const TVTPaintInfo& paintInfo, bool useBackground, bool floating, TRect r) {
    TCanvas* canvas = paintInfo.Canvas;
    TItemEraseAction action = eaDefault;
    TColor backColor = Color();
    TPoint origin{0, 0};
    // A floating rectangle arrives in target coordinates. origin records the horizontal scroll and
    // row top so the background picture lines up with the whole tree, and the rectangle is moved
    // to row-local y. Example: top 40 and bottom 58 become 0..18 with origin.y 40.
    if (floating) {
        origin = TPoint{-HorzScrollPos(), r.top};
        r.bottom -= r.top;
        r.top = 0;
    }
    DoBeforeItemErase(canvas, paintInfo.Node, r, backColor, action);
    TVTPaintOptions paint = TreeOptions()->PaintOptions();
    // eaColor uses the handler's color. Under eaDefault a picture comes first, then a non-blended
    // full-row selection box, and otherwise the tree color.
    if (action == eaColor) {
        canvas->Brush()->SetColor(backColor);
        canvas->FillRect(r);
    } else if (action == eaDefault) {
        if (useBackground) {
            auto* picture = static_cast<TBitmap*>(background_->Graphic());
            if (paint & toStaticBackground)
                StaticBackground(picture, canvas, origin, r);
            else
                TileBackground(picture, canvas, origin, r);
        } else if ((paintInfo.PaintOptions & poDrawSelection) &&
                   (TreeOptions()->SelectionOptions() & toFullRowSelect) && (paintInfo.Node->States & vsSelected) &&
                   !(paint & toUseBlendedSelection)) {
            // Keeps the bottom pixel row free for the horizontal grid line that PaintTree draws at
            // CellRect.bottom - 1.
            if (paint & toShowHorzGridLines) --r.bottom;
            // Popup mode is painted as if focused, so its selection keeps the focused colors.
            bool focused = Focused() || (paint & toPopupMode);
            canvas->Brush()->SetColor(colors_->GetColor(focused ? TVTColors::FocusedSelectionColor
                                                                : TVTColors::UnfocusedSelectionColor));
            canvas->Pen()->SetColor(colors_->GetColor(focused ? TVTColors::FocusedSelectionBorderColor
                                                              : TVTColors::UnfocusedSelectionBorderColor));
            int radius = int(selectionCurveRadius_);
            canvas->RoundRect(r.left, r.top, r.right, r.bottom, radius, radius);
        } else {
            canvas->Brush()->SetColor(Color());
            canvas->FillRect(r);
        }
    }
    DoAfterItemErase(canvas, paintInfo.Node, r);
}

// Fills the column color, runs the before-cell hook, then draws the selection and focus frame.
// windowOrgX and maxWidth convert tree x values into row-bitmap pixels for the blended case.
void TBaseVastTree::PrepareCell(TVTPaintInfo& paintInfo, int windowOrgX, int maxWidth) {
    TCanvas* canvas = paintInfo.Canvas;
    TVTPaintOptions paint = TreeOptions()->PaintOptions();
    TVTSelectionOptions selection = TreeOptions()->SelectionOptions();
    TVTMiscOptions misc = TreeOptions()->MiscOptions();
    if (paintInfo.PaintOptions & poColumnColor) {
        canvas->Brush()->SetColor(header_->Columns()->Items(paintInfo.Column)->Color());
        canvas->FillRect(paintInfo.CellRect);
    }
    DoBeforeCellPaint(canvas, paintInfo.Node, paintInfo.Column, cpmPaint, paintInfo.CellRect, paintInfo.ContentRect);
    TRect inner = paintInfo.ContentRect;
    // Without full-row selection, only the focused column gets the selection highlight and focus
    // frame; other columns stop after the hook.
    if (paintInfo.Column != focusedColumn_ && !(selection & toFullRowSelect)) return;
    // Shrinks the highlight to the node's own width according to its alignment. Example: inner
    // 20..200 with width 80 gives 20..100 when left-justified, 120..200 when right-justified, and
    // 60..140 when centred.
    if (!(misc & toGridExtensions)) {
        int width = paintInfo.NodeWidth;
        switch (paintInfo.Alignment) {
            case taLeftJustify:
                if (inner.left + width < inner.right) inner.right = inner.left + width;
                break;
            case taRightJustify:
                if (width < inner.Width()) inner.left = inner.right - width;
                break;
            case taCenter:
                if (width < inner.Width()) {
                    inner.left = (inner.left + inner.right - width) / 2;
                    inner.right = inner.left + width;
                }
                break;
        }
    }
    bool focused = Focused() || (paint & toPopupMode);
    if (paintInfo.PaintOptions & poDrawSelection) {
        bool draw = false;
        // The drop target is highlighted only for an on-node drop or when it is already selected.
        // Otherwise the brush is cleared and draw stays false, so nothing is filled.
        if (paintInfo.Node == dropTargetNode_) {
            if (lastDropMode_ == dmOnNode || (paintInfo.Node->States & vsSelected)) {
                canvas->Brush()->SetColor(colors_->GetColor(TVTColors::DropTargetColor));
                canvas->Pen()->SetColor(colors_->GetColor(TVTColors::DropTargetBorderColor));
                // With grid extensions or full-row selection the highlight covers the whole cell
                // instead of just the text width.
                if ((misc & toGridExtensions) || (selection & toFullRowSelect)) inner = paintInfo.CellRect;
                draw = !inner.IsEmpty();
            } else {
                canvas->Brush()->SetStyle(bsClear);
            }
        } else if (paintInfo.Node->States & vsSelected) {
            canvas->Brush()->SetColor(colors_->GetColor(focused ? TVTColors::FocusedSelectionColor
                                                                : TVTColors::UnfocusedSelectionColor));
            canvas->Pen()->SetColor(colors_->GetColor(focused ? TVTColors::FocusedSelectionBorderColor
                                                              : TVTColors::UnfocusedSelectionBorderColor));
            if ((misc & toGridExtensions) || (selection & toFullRowSelect)) inner = paintInfo.CellRect;
            draw = !inner.IsEmpty();
        }
        if (draw) {
            // The rectangle is moved into bitmap pixels and clamped. Example: left 300, windowOrgX
            // 250 and maxWidth 400 give 50, and right 700 is clamped to 400. The DC origin is
            // zeroed for the blend call and then restored.
            if (paint & toUseBlendedSelection) {
                TRect r = inner;
                r.left = std::clamp(r.left - windowOrgX, 0, maxWidth);
                r.right = std::clamp(r.right - windowOrgX, 0, maxWidth);
                TPoint origin{};
                GetWindowOrgEx(canvas->Handle(), reinterpret_cast<POINT*>(&origin));
                SetWindowOrgEx(canvas->Handle(), 0, 0, nullptr);
                AlphaBlend(nullptr, canvas->Handle(), r, TPoint{}, bmConstantAlphaAndColor, selectionBlendFactor_,
                           int(ColorToRGB(canvas->Brush()->Color())));
                SetWindowOrgEx(canvas->Handle(), origin.x, origin.y, nullptr);
            } else {
                int radius = int(selectionCurveRadius_);
                canvas->RoundRect(inner.left, inner.top, inner.right, inner.bottom, radius, radius);
            }
        }
    }
    if ((paintInfo.PaintOptions & poDrawFocusRect) && paintInfo.Column == focusedColumn_ && focused &&
        paintInfo.Node == focusedNode_) {
        HDC dc = canvas->Handle();
        // DrawFocusRect builds its dotted pattern from the DC text and background colors. They are
        // set to white and black for the call and restored afterwards, so earlier cell painting
        // does not change the frame.
        COLORREF text = SetTextColor(dc, 0xFFFFFF), back = SetBkColor(dc, 0);
        // With grid extensions the focus frame surrounds the whole cell, otherwise the aligned
        // content box.
        canvas->DrawFocusRect((misc & toGridExtensions) ? paintInfo.CellRect : inner);
        SetTextColor(dc, text);
        SetBkColor(dc, back);
    }
}

// ---- the painter ----

void TBaseVastTree::PaintTree(TCanvas* targetCanvas, TRect window, TPoint target,
                              TVTInternalPaintOptions paintOptions, TPixelFormat pixelFormat) {
    // Skipped while a paint is already running, so hooks that cause painting do not recurse into
    // it.
    if (states_ & tsPainting) return;
    PaintingScope scope(this);
    DoBeforePaint(targetCanvas);

    TVTPaintOptions paint = TreeOptions()->PaintOptions();
    TVTSelectionOptions selectionOptions = TreeOptions()->SelectionOptions();
    // One bitmap is sized to a single row and reused for each row. It is painted in tree
    // coordinates and then copied to the target.
    auto bitmap = std::make_unique<TBitmap>();
    // Blending needs an alpha channel, so 32-bit pixels are used whenever blended selection or a
    // blended rubber band is in effect.
    bool blended = drawSelectionMode_ == smBlendedRectangle || (paint & toUseBlendedSelection);
    bitmap->SetPixelFormat(blended ? pf32bit : pixelFormat);
    TVTPaintInfo info;
    info.Canvas = bitmap->Canvas();
    // Locked for the whole paint. Unlock is declared after the bitmap, so it is destroyed first
    // and unlocks the canvas before the bitmap goes away, on every exit path.
    info.Canvas->Lock();
    struct Unlock {
        TCanvas* canvas;
        ~Unlock() { canvas->Unlock(); }
    } unlock{info.Canvas};

    bool selecting = IsMouseSelecting();
    TRect selectionRect = newSelectionRect_;
    // A rubber band can be dragged in any direction, so its corners are ordered. Example: left 100
    // and right 40 become 40..100.
    if (selectionRect.left > selectionRect.right) std::swap(selectionRect.left, selectionRect.right);
    if (selectionRect.top > selectionRect.bottom) std::swap(selectionRect.top, selectionRect.bottom);
    bool showSelection = selecting && !selectionRect.IsEmpty();

    // Rows are at least the full range wide, so full-row backgrounds cover content wider than the
    // client area.
    TRect r{0, 0, std::max(ClientWidth(), RangeWidth()), 0};
    bitmap->SetWidth(window.Width());
    bool useBackground = UseBackgroundPicture() && (paintOptions & poBackground);
    bool showImages = images_ != nullptr, showStateImages = stateImages_ != nullptr;
    bool showCheckImages = CheckImages() && (TreeOptions()->MiscOptions() & toCheckSupport);
    bool useColumns = header_->GetUseColumns();
    // The flags are cleared only from this call's copy of the options, so hiding the selection or
    // the focus frame affects just this paint.
    if ((paint & toAlwaysHideSelection) || (!Focused() && (paint & toHideSelection)))
        paintOptions &= TVTInternalPaintOptions(~poDrawSelection);
    if (paint & toHideFocusRect) paintOptions &= TVTInternalPaintOptions(~poDrawFocusRect);

    int nodeTop = 0;
    // nodeTop receives the top of the first row under window.top. When there is no row there, it
    // falls back to window.top so the fill below starts at target.y.
    PVastNode node = GetNodeAt(0, window.top, false, nodeTop);
    if (!node) nodeTop = window.top;
    // The band is moved into the first row's local coordinates. Each finished row then subtracts
    // its height, so the band stays row-local.
    selectionRect.top -= nodeTop;
    selectionRect.bottom -= nodeTop;
    const int maximumRight = target.x + window.Width(), maximumBottom = target.y + window.Height();
    // The first row may begin above the window. Example: window.top 50, nodeTop 40 and target.y 0
    // place it at -10, so its top 10 pixels fall outside the target.
    TRect targetRect{target.x, target.y - (window.top - nodeTop), maximumRight, target.y - (window.top - nodeTop)};
    TColumnIndex firstColumn = InvalidColumn;

    if (node) {
        TLineImage lineImage;
        int selectLevel = InitializeLineImageAndSelectLevel(node, lineImage);
        int indentSize = int(lineImage.size());
        // The button is centred in the node's own indentation slot. Example: indent 18, button
        // width 9 and 2 levels give 36 + nearbyint(4.5) - 18. The default rounding gives 4, so the
        // result is 22.
        int buttonX = indentSize * indent_ + int(std::nearbyint((indent_ - plusBM_->Width()) / 2.0)) - indent_;
        while (node) {
            // State and height are read only after the node is initialised.
            InitIfNeeded(node);
            // selectLevel now counts this node too. It is taken back when the walk leaves the node
            // or climbs past a selected ancestor.
            if (node->States & vsSelected) ++selectLevel;
            if (TreeOptions()->MiscOptions() & toVariableNodeHeight) MeasureItemHeight(info.Canvas, node);
            // Uses only the low bits of the scroll position and row top, so dotted brush patterns
            // keep the same phase from row to row and while scrolling.
            info.BrushOrigin = TPoint{window.left & 1, nodeTop & 1};
            nodeTop += node->NodeHeight;
            targetRect.bottom = targetRect.top + node->NodeHeight;

            // Under poSelectedOnly, rows outside any selected subtree are neither drawn nor
            // copied, but targetRect still moves past them.
            if (selectLevel > 0 || !(paintOptions & poSelectedOnly)) {
                // The bitmap is resized only when the row height changes. The window origin makes
                // tree x = window.left fall on bitmap column 0, which the copy at the end of the
                // row relies on.
                if (bitmap->Height() != node->NodeHeight) {
                    bitmap->SetHeight(0);
                    bitmap->SetHeight(node->NodeHeight);
                    SetWindowOrgEx(info.Canvas->Handle(), window.left, 0, nullptr);
                    r.bottom = node->NodeHeight;
                }
                SetBrushOrgEx(info.Canvas->Handle(), info.BrushOrigin.x, info.BrushOrigin.y, nullptr);
                int vAlign = 0, buttonY = 0;
                CalculateVerticalAlignments(showImages, showStateImages, node, vAlign, buttonY);
                info.Node = node;
                // Keeps the options of the last painted cell for the drop-mark test after the row.
                // A custom-painted row keeps the row-wide options.
                TVTInternalPaintOptions lastOptions = paintOptions;
                if (!DoBeforeItemPaint(info.Canvas, node, r)) {
                    info.PaintOptions = paintOptions;
                    ClearNodeBackground(info, useBackground, true,
                                        TRect{window.left, targetRect.top, window.right, targetRect.bottom});
                    info.CellRect = r;
                    if (useColumns) InitializeFirstColumnValues(info);
                    bool firstPass = true;
                    // With columns, the loop walks cells in display position order; without
                    // columns, it runs exactly once.
                    while ((useColumns && info.Column > InvalidColumn) || (!useColumns && firstPass)) {
                        firstPass = false;
                        if (info.CellRect.left >= window.right) break;
                        TVastTreeColumn* column = nullptr;
                        if (useColumns) {
                            info.Column = header_->Columns()->ColumnFromPosition(info.Position);
                            if (info.Column < 0) break;
                            column = header_->Columns()->Items(info.Column);
                            if (firstColumn == InvalidColumn) firstColumn = info.Column;
                            info.BidiMode = column->BiDiMode();
                            info.Alignment = column->Alignment();
                        } else {
                            info.Column = NoColumn;
                            info.BidiMode = BiDiMode();
                            info.Alignment = alignment_;
                        }
                        info.PaintOptions = paintOptions;
                        // The cell being edited is drawn without selection, and its node content
                        // is not painted further down.
                        bool editingHere = (states_ & tsEditing) && node == focusedNode_ &&
                                           (!useColumns || info.Column == focusedColumn_);
                        if (editingHere) info.PaintOptions &= TVTInternalPaintOptions(~poDrawSelection);
                        // The column color is dropped with no columns, on full-row selected rows
                        // (their background was already drawn by ClearNodeBackground), and for
                        // columns that inherit the tree color.
                        if (!useColumns || ((node->States & vsSelected) && (selectionOptions & toFullRowSelect) &&
                                            (info.PaintOptions & poDrawSelection)) ||
                            (column && (column->Options() & coParentColor)))
                            info.PaintOptions &= TVTInternalPaintOptions(~poColumnColor);
                        lastOptions = info.PaintOptions;
                        bool isMainColumn = info.Column == MainColumn();
                        // Right-to-left cells mirror left and right alignment; centred stays
                        // centred.
                        if (info.BidiMode != bdLeftToRight) {
                            if (info.Alignment == taLeftJustify)
                                info.Alignment = taRightJustify;
                            else if (info.Alignment == taRightJustify)
                                info.Alignment = taLeftJustify;
                        }
                        TColumnIndex nextColumn = InvalidColumn;
                        // Invisible columns, and under poMainOnly every column but the main one,
                        // still advance to the next column without painting.
                        bool skipped = (column && !(column->Options() & coVisible)) ||
                                       ((paintOptions & poMainOnly) && !isMainColumn);
                        if (skipped) {
                            nextColumn = header_->Columns()->GetNextVisibleColumn(info.Column);
                        } else {
                            AdjustPaintCellRect(info, nextColumn);
                            // Cells that end at or left of the window's left edge are not painted.
                            if (info.CellRect.right > window.left) {
                                info.NodeWidth = DoGetNodeWidth(node, info.Column, info.Canvas);
                                info.ContentRect = info.CellRect;
                                if (info.BidiMode == bdLeftToRight)
                                    info.ContentRect.left += margin_;
                                else
                                    info.ContentRect.right -= margin_;
                                // Image slots are reset for each cell so that one cell's images
                                // never leak into the next.
                                for (TVTImageInfo& image : info.ImageInfo) image = TVTImageInfo{};
                                // Check, state and normal images are placed in that order, each
                                // pulling the content edge further in. Only the main column has a
                                // check image.
                                if (isMainColumn && showCheckImages) {
                                    info.ImageInfo[iiCheck].Index = GetCheckImage(node);
                                    if (info.ImageInfo[iiCheck].Index >= 0) {
                                        info.ImageInfo[iiCheck].Images = CheckImages();
                                        AdjustImageBorder(CheckImages(), info.BidiMode, vAlign, info.ContentRect,
                                                          info.ImageInfo[iiCheck]);
                                    }
                                }
                                if (showStateImages) {
                                    GetImageIndex(info, ikState, iiState, stateImages_);
                                    if (info.ImageInfo[iiState].Index >= 0)
                                        AdjustImageBorder(info.ImageInfo[iiState].Images, info.BidiMode, vAlign,
                                                          info.ContentRect, info.ImageInfo[iiState]);
                                }
                                if (showImages) {
                                    GetImageIndex(info, (node->States & vsSelected) ? ikSelected : ikNormal, iiNormal,
                                                  images_);
                                    if (info.ImageInfo[iiNormal].Index >= 0)
                                        AdjustImageBorder(info.ImageInfo[iiNormal].Images, info.BidiMode, vAlign,
                                                          info.ContentRect, info.ImageInfo[iiNormal]);
                                }
                                // Indentation is applied after the images are placed, so the tree
                                // lines and button get the space before them.
                                if (isMainColumn) AdjustCoordinatesByIndent(info, indentSize);
                                // Clips to the cell so painting cannot spill into neighbouring
                                // columns; the clip is removed after the cell.
                                if (useColumns) LimitPaintingToArea(info.Canvas, info.CellRect);
                                if ((info.PaintOptions & poGridLines) && (paint & toShowHorzGridLines)) {
                                    info.Canvas->Font()->SetColor(colors_->GetColor(TVTColors::GridLineColor));
                                    int left = info.CellRect.left, right = info.CellRect.right;
                                    // In band mode the main column's horizontal line starts after
                                    // the indentation instead of at the cell edge.
                                    if (isMainColumn && lineMode_ == lmBands) {
                                        if (info.BidiMode == bdLeftToRight) {
                                            left = info.CellRect.left + indentSize * indent_;
                                            right = info.CellRect.right - 1;
                                        } else {
                                            right = info.CellRect.right - indentSize * indent_ - 1;
                                        }
                                    }
                                    DrawDottedHLine(info, left, right, info.CellRect.bottom - 1);
                                    // Both rectangles lose their bottom pixel row so later drawing
                                    // leaves the grid line visible.
                                    --info.CellRect.bottom;
                                    --info.ContentRect.bottom;
                                }
                                // The vertical line is left out for the last position when the
                                // header auto-resizes. Right-to-left draws it only for non-empty
                                // cells, but the rectangles shrink in every case where this block
                                // runs.
                                if (useColumns && (info.PaintOptions & poGridLines) &&
                                    (paint & toShowVertGridLines) &&
                                    !((header_->Options() & hoAutoResize) &&
                                      int(info.Position) >= header_->Columns()->Count() - 1)) {
                                    if (info.BidiMode == bdLeftToRight || !ColumnIsEmpty(node, info.Column)) {
                                        info.Canvas->Font()->SetColor(colors_->GetColor(TVTColors::GridLineColor));
                                        DrawDottedVLine(info, info.CellRect.top, info.CellRect.bottom,
                                                        info.CellRect.right - 1);
                                    }
                                    --info.CellRect.right;
                                    --info.ContentRect.right;
                                }
                                // Runs after the grid lines, so the selection and focus frame fit
                                // inside the reduced rectangles.
                                PrepareCell(info, window.left, bitmap->Width());
                                if (isMainColumn) {
                                    if (paint & toShowTreeLines) PaintTreeLines(info, vAlign, indentSize, lineImage);
                                    // No button is drawn when every child is hidden and buttons
                                    // are set to auto-hide.
                                    if ((paint & toShowButtons) && (node->States & vsHasChildren) &&
                                        !((node->States & vsAllChildrenHidden) &&
                                          (TreeOptions()->AutoOptions() & toAutoHideButtons)))
                                        PaintNodeButton(info.Canvas, node, info.CellRect, buttonX, buttonY,
                                                        info.BidiMode);
                                    if (info.ImageInfo[iiCheck].Index >= 0)
                                        PaintCheckImage(info.Canvas, node, info.ImageInfo[iiCheck].Index,
                                                        info.ImageInfo[iiCheck].XPos, info.ImageInfo[iiCheck].YPos,
                                                        info.ImageInfo[iiCheck].Ghosted);
                                }
                                if (info.ImageInfo[iiState].Index >= 0) PaintImage(info, iiState, false);
                                if (info.ImageInfo[iiNormal].Index >= 0) PaintImage(info, iiNormal, true);
                                // The node content is skipped for the cell under edit.
                                if (!editingHere) DoPaintNode(info);
                                DoAfterCellPaint(info.Canvas, node, info.Column, info.CellRect);
                            }
                        }
                        if (useColumns) SelectClipRgn(info.Canvas->Handle(), nullptr);
                        if (!useColumns) break;
                        // Painting stops at the window's right edge or when no visible column
                        // follows.
                        if (info.CellRect.left >= window.right || nextColumn == InvalidColumn) break;
                        TVastTreeColumn* next = header_->Columns()->Items(nextColumn);
                        info.Position = next->Position();
                        // Takes the next column's bounds from the header and restores the row
                        // height that the grid lines reduced.
                        if (next->Options() & coVisible) {
                            next->GetAbsoluteBounds(info.CellRect.left, info.CellRect.right);
                            info.CellRect.bottom = node->NodeHeight;
                            info.ContentRect.bottom = node->NodeHeight;
                        }
                    }
                }
                // Runs for every row that passed the selection test, including custom-painted
                // ones.
                DoAfterItemPaint(info.Canvas, node, r);
                if (node == dropTargetNode_ && (paint & toShowDropmark) && (lastOptions & poDrawDropMark))
                    DoPaintDropMark(info.Canvas, node, r);
                // The band is drawn over each row bitmap in row-local coordinates before the row
                // is copied out.
                if (showSelection)
                    PaintSelectionRectangle(info.Canvas, window.left, selectionRect,
                                            TRect{0, 0, bitmap->Width(), bitmap->Height()});
                // The source x is window.left in the bitmap's logical coordinates, which is pixel
                // 0 because of the window origin set earlier.
                BitBlt(targetCanvas->Handle(), targetRect.left, targetRect.top, bitmap->Width(), bitmap->Height(),
                       info.Canvas->Handle(), window.left, 0, SRCCOPY);
            }

            targetRect.top += node->NodeHeight;
            // Rows are painted only until the target's bottom edge is reached.
            if (targetRect.top >= maximumBottom) break;
            selectionRect.top -= node->NodeHeight;
            selectionRect.bottom -= node->NodeHeight;

            PVastNode next = GetNextVisible(node);
            if (!next) break;
            // Descending one level: the parent's slot turns into a vertical line if the parent has
            // later siblings. lineImage grows 8 slots at a time.
            if (next->Parent == node) {
                if (indentSize > 0) lineImage[std::size_t(indentSize - 1)] = HasVisibleNextSibling(node) ? ltTopDown : ltNone;
                ++indentSize;
                if (indentSize >= int(lineImage.size())) lineImage.resize(std::size_t(indentSize + 8), ltNone);
                buttonX += indent_;
            } else {
                // Climbing: levels are dropped until next shares the node's parent, and the count
                // of selected ancestors is reduced for each selected node that is left.
                if (node->States & vsSelected) --selectLevel;
                while (node->Parent != next->Parent) {
                    --indentSize;
                    buttonX -= indent_;
                    node = node->Parent;
                    if (node->States & vsSelected) --selectLevel;
                }
            }
            // The next row's own connector, on a new level as much as on a known one.
            if (indentSize > 0)
                lineImage[std::size_t(indentSize - 1)] = HasVisibleNextSibling(next) ? ltTopDownRight : ltTopRight;
            node = next;
        }
    }

    // The rest of the window below the last row.
    if (targetRect.top < maximumBottom) {
        // The original target.x is kept for placing the rubber band after target moves down to the
        // first unpainted pixel row.
        int baseOffset = target.x;
        target = TPoint{targetRect.left, targetRect.top};
        // rest is one full-height column strip. Its left and right are filled in from the header
        // before the column strips are filled.
        TRect rest{targetRect.left, 0, targetRect.left, maximumBottom - target.y};
        TRect area{0, 0, maximumRight - target.x, maximumBottom - target.y};
        bitmap->SetHeight(0);
        bitmap->SetPixelFormat(pf32bit);
        // The bitmap is one pixel larger than the area in each direction; only area.Width() by
        // area.Height() pixels are copied.
        bitmap->SetSize(area.Width() + 1, area.Height() + 1);
        HDC dc = info.Canvas->Handle();
        // Shifting the origin by target.x places column bounds, which use the same x coordinates
        // as target, at their pixel in this bitmap.
        SetWindowOrgEx(dc, target.x, 0, nullptr);
        if (!DoPaintBackground(info.Canvas, area)) {
            if (useBackground) {
                SetWindowOrgEx(dc, 0, 0, nullptr);
                auto* picture = static_cast<TBitmap*>(background_->Graphic());
                if (paint & toStaticBackground)
                    StaticBackground(picture, info.Canvas, target, area);
                else
                    TileBackground(picture, info.Canvas, target, area);
            } else if (useColumns) {
                TVastTreeColumns* columns = header_->Columns();
                TColumnIndex column = firstColumn;
                // When no row painted a column, the walk starts at the first visible column whose
                // right edge passes the area's left edge.
                if (column == InvalidColumn) {
                    for (TVastTreeColumn* visible : columns->GetVisibleColumns())
                        if (visible->Left() + visible->Width() > area.left) {
                            column = visible->Index();
                            break;
                        }
                }
                info.Canvas->Font()->SetColor(colors_->GetColor(TVTColors::GridLineColor));
                bool fullLines = (paintOptions & poGridLines) && (paint & toFullVertGridLines) &&
                                 (paint & toShowVertGridLines);
                if (column >= 0) {
                    columns->GetColumnBounds(column, rest.left, rest.right);
                    rest.left = columns->Items(column)->Left();
                    rest.right = rest.left + columns->Items(column)->Width();
                }
                // Each visible column strip is filled with its own color, or the tree color when
                // it inherits it. A full-height grid line is drawn when enabled, except on the
                // last column under auto-resize.
                while (column >= 0 && rest.left < area.right + target.x) {
                    TVastTreeColumn* item = columns->Items(column);
                    if (fullLines && !((header_->Options() & hoAutoResize) && column >= columns->Count() - 1)) {
                        DrawDottedVLine(info, rest.top, rest.bottom, rest.right - 1);
                        --rest.right;
                    }
                    info.Canvas->Brush()->SetColor((item->Options() & coParentColor) ? Color() : item->Color());
                    info.Canvas->FillRect(rest);
                    column = columns->GetNextVisibleColumn(column);
                    if (column >= 0) {
                        rest.left = columns->Items(column)->Left();
                        rest.right = rest.left + columns->Items(column)->Width();
                    }
                }
                // The space right of the last column is filled with the tree color, starting one
                // pixel further when full grid lines were drawn without auto-resize.
                if (rest.right < area.right + target.x) {
                    int from = rest.right + (fullLines && !(header_->Options() & hoAutoResize) ? 1 : 0);
                    info.Canvas->Brush()->SetColor(Color());
                    info.Canvas->FillRect(TRect{from, rest.top, area.right + target.x, rest.bottom});
                }
                SetWindowOrgEx(dc, 0, 0, nullptr);
            } else {
                SetWindowOrgEx(dc, 0, 0, nullptr);
                info.Canvas->Brush()->SetColor(Color());
                info.Canvas->FillRect(area);
            }
        }
        // Reset for every branch so that the rubber band and the final copy use bitmap pixel
        // coordinates.
        SetWindowOrgEx(dc, 0, 0, nullptr);
        if (showSelection) {
            // The band is rebuilt from newSelectionRect_ because the local copy was shifted row by
            // row, then moved into area coordinates.
            TRect band = newSelectionRect_;
            if (band.left > band.right) std::swap(band.left, band.right);
            if (band.top > band.bottom) std::swap(band.top, band.bottom);
            OffsetRect(reinterpret_cast<RECT*>(&band), baseOffset - target.x - window.left, offsetY_ - target.y);
            PaintSelectionRectangle(info.Canvas, 0, band, area);
        }
        BitBlt(targetCanvas->Handle(), target.x, target.y, area.Width(), area.Height(), dc, 0, 0, SRCCOPY);
    }
    DoAfterPaint(targetCanvas);
}

void TBaseVastTree::Paint() {
    // Nothing is painted when the update region is empty.
    TRect update = Canvas()->ClipRect();
    if (update.IsEmpty()) return;
    const TVTInternalPaintOptions options = DefaultPaintFlags;
    // The right-to-left offset is used only when the header has columns.
    int rtl = UseRightToLeftAlignment() && header_->GetUseColumns() ? ComputeRTLOffset() : 0;
    TRect client = ClientRect();
    int fixed = header_->Columns()->GetVisibleFixedWidth();
    // With fixed columns, the fixed part is painted without horizontal scrolling, and the rest is
    // painted scrolled, starting at the fixed width. Example: fixed 100, client 400 and scroll 50
    // give window x 0..100 then 150..450, copied to x 0 and x 100.
    if (fixed > 0) {
        TRect window = client;
        window.right = fixed;
        TPoint target{window.left, window.top};
        OffsetRect(reinterpret_cast<RECT*>(&window), -rtl, -offsetY_);
        PaintTree(Canvas(), window, target, options);
        if (client.Width() > fixed) {
            window = client;
            window.left = fixed;
            target = TPoint{window.left, window.top};
            OffsetRect(reinterpret_cast<RECT*>(&window), HorzScrollPos() - rtl, -offsetY_);
            PaintTree(Canvas(), window, target, options);
        }
    } else {
        // Without fixed columns, only the update rectangle is repainted, moved into tree
        // coordinates.
        TRect window = update;
        TPoint target{window.left, window.top};
        OffsetRect(reinterpret_cast<RECT*>(&window), HorzScrollPos() - rtl, -offsetY_);
        PaintTree(Canvas(), window, target, options);
    }
}

// ---- invalidation ----

void TBaseVastTree::InvalidateNode(PVastNode node) {
    if (!node || node == root_ || updateCount_ > 0 || !HandleAllocated()) return;
    // Without the position cache a row's top is found by walking back over every row
    // before it: a row below the window needs no repaint and is known as such once the
    // window's worth of rows lies above it (initialising the rows of a large tree in
    // order would otherwise cost the square of their number).
    if (!(states_ & tsUseCache)) {
        // limit is the tree y of the client's bottom edge. Once the rows above reach it, this row
        // lies below the window.
        std::int64_t limit = std::int64_t(-offsetY_) + ClientHeight();
        std::int64_t above = 0;
        for (PVastNode run = GetPreviousVisibleNoInit(node); run; run = GetPreviousVisibleNoInit(run)) {
            above += run->NodeHeight;
            if (above >= limit) return;
        }
    }
    // The rectangle is widened to the full client width. An empty rectangle means the row is not
    // on screen.
    TRect r = GetDisplayRect(node, NoColumn, false);
    r.left = 0;
    r.right = ClientWidth();
    if (r.IsEmpty()) return;
    // No erase is requested because PaintTree paints every row's background itself.
    InvalidateRect(Handle(), reinterpret_cast<RECT*>(&r), FALSE);
}

void TBaseVastTree::InvalidateChildren(PVastNode node, bool recursive) {
    // Initialises the node and creates its children so the loop below sees them. A null node means
    // the root's children.
    if (node && node != root_) {
        InitIfNeeded(node);
        InvalidateNode(node);
        CreateChildrenIfNeeded(node);
    }
    for (PVastNode run = NodeOrRoot(node)->FirstChild; run; run = run->NextSibling) {
        InvalidateNode(run);
        // Recursion goes as deep as the subtree, and each child is initialised on the way down.
        if (recursive) InvalidateChildren(run, true);
    }
}

void TBaseVastTree::InvalidateColumn(TColumnIndex column) {
    // Ignored during updates, without a handle, or for a column index that is not valid.
    if (updateCount_ > 0 || !HandleAllocated() || !header_->Columns()->IsValidColumn(column)) return;
    // The strip runs the full client height between the column's bounds.
    TRect r{0, 0, 0, ClientHeight()};
    header_->Columns()->GetColumnBounds(column, r.left, r.right);
    InvalidateRect(Handle(), reinterpret_cast<RECT*>(&r), FALSE);
}

void TBaseVastTree::InvalidateToBottom(PVastNode node) {
    if (updateCount_ > 0 || !HandleAllocated()) return;
    // A null or root node invalidates the whole window.
    if (!node || node == root_) {
        Invalidate();
        return;
    }
    // Uninitialised or hidden nodes have no row to invalidate.
    if (!(node->States & vsInitialized) || !IsShown(node)) return;
    TRect r = GetDisplayRect(node, NoColumn, false);
    // Nothing is done when the row starts below the client area; otherwise everything from its top
    // to the bottom is invalidated.
    if (r.top >= ClientHeight()) return;
    r.left = 0;
    r.right = ClientWidth();
    r.bottom = ClientHeight();
    InvalidateRect(Handle(), reinterpret_cast<RECT*>(&r), FALSE);
}

// Unlike InvalidateNode, there is no check of updateCount_, and RDW_UPDATENOW makes the window
// repaint the row at once instead of waiting for a later paint message.
void TBaseVastTree::RepaintNode(PVastNode node) {
    if (!node || node == root_ || !HandleAllocated()) return;
    TRect r = GetDisplayRect(node, NoColumn, false);
    r.left = 0;
    r.right = ClientWidth();
    RedrawWindow(Handle(), reinterpret_cast<RECT*>(&r), nullptr,
                 RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
}

}  // namespace treeview
