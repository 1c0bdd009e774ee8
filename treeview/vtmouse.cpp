// Mouse handling: hit tests with their zones (mirrored for right-to-left), the press,
// release and double-click rules for selection, focus, expanding and check boxes, the
// rubber band, hot tracking and column clicks.
#include <algorithm>
#include <cstdlib>

#include "platform/windows/messages.h"
#include "platform/windows/window.h"
#include "treeview/vasttrees.h"
#include "treeview/vtheader.h"
#include "treeview/vtinternal.h"

namespace treeview {

using namespace platform;

namespace {

// Pressed sets bit 0 of a check state and Unpressed clears it. The node shows the pressed form
// from the press until the release.
TCheckState Pressed(TCheckState state) { return TCheckState(state | 1); }
TCheckState Unpressed(TCheckState state) { return TCheckState(state & ~1); }


}  // namespace

// ---- hit tests ----

void TBaseVastTree::GetHitTestInfoAt(int x, int y, bool relative, THitInfo& hitInfo) {
    // The outside flags are tested against the larger of the client size and the scroll range,
    // before any translation; any of them ends the test with no node. In relative mode, x beyond
    // the fixed columns gets the horizontal scroll added and y loses offsetY_, turning window
    // coordinates into tree coordinates.
    hitInfo = THitInfo{};
    if (x < 0) hitInfo.Positions |= hiToLeft;
    if (x > std::max(ClientWidth(), RangeWidth())) hitInfo.Positions |= hiToRight;
    if (y < 0) hitInfo.Positions |= hiAbove;
    if (y > std::max(ClientHeight(), RangeHeight())) hitInfo.Positions |= hiBelow;
    if (relative) {
        if (x > header_->Columns()->GetVisibleFixedWidth()) x += HorzScrollPos();
        y -= offsetY_;
    }
    if (hitInfo.Positions) return;
    int top = 0;
    hitInfo.Node = GetNodeAt(x, y, false, top);
    if (!hitInfo.Node) {
        hitInfo.Positions |= hiNowhere;
        return;
    }
    // The node is initialised before its check type, images and width are read below.
    InitIfNeeded(hitInfo.Node);
    int left = 0, right = 0;
    TVastTreeColumns* columns = header_->Columns();
    if (header_->GetUseColumns()) {
        hitInfo.Column = columns->GetColumnAndBounds(TPoint{x, y}, left, right, false);
        // With auto-spanning, a hit on an empty cell moves left across empty cells to the visible
        // column whose text spills into them, moving left back by each width. The right end then
        // grows over the empty columns after the hit. Example: three columns 100 wide, a hit at x
        // 250, columns 2 and 1 empty and column 0 not: left goes 200, 100, 0 and Column becomes 0.
        if (hitInfo.Column >= 0 && (TreeOptions()->AutoOptions() & toAutoSpanColumns)) {
            TColumnIndex first = hitInfo.Column;
            while (hitInfo.Column > NoColumn && ColumnIsEmpty(hitInfo.Node, hitInfo.Column)) {
                TColumnIndex previous = columns->GetPreviousVisibleColumn(hitInfo.Column);
                if (previous < 0) break;
                hitInfo.Column = previous;
                left -= columns->Items(previous)->Width();
            }
            for (TColumnIndex next = columns->GetNextVisibleColumn(first);
                 next >= 0 && ColumnIsEmpty(hitInfo.Node, next); next = columns->GetNextVisibleColumn(next))
                right += columns->Items(next)->Width();
        }
        // x and right become offsets from the cell's left edge, so the position helpers work
        // inside one cell.
        x -= left;
        right -= left;
    } else {
        hitInfo.Column = NoColumn;
        // Without columns the whole width counts as one cell.
        right = std::max(ClientWidth(), RangeWidth());
    }
    if (hitInfo.Column == InvalidColumn) {
        hitInfo.Positions |= hiNowhere;
        return;
    }
    // From here on the node is hit: hiOnItem replaces the flags, and a helper adds the zone.
    // Direction and alignment come from the column, or from the tree when there is no column.
    hitInfo.Positions = hiOnItem;
    TBiDiMode bidi = BiDiMode();
    TAlignment alignment = alignment_;
    if (hitInfo.Column >= 0) {
        bidi = columns->Items(hitInfo.Column)->BiDiMode();
        alignment = columns->Items(hitInfo.Column)->Alignment();
    }
    if (bidi != bdLeftToRight)
        DetermineHitPositionRTL(hitInfo, x, right, alignment);
    else
        DetermineHitPositionLTR(hitInfo, x, right, alignment);
}

// Walks the zones left to right, advancing p through indentation, margin_, check box, state image
// and normal image, each image followed by a 2-pixel gap. It returns at the first zone that
// contains offset. Indentation applies only in the main column: one indent_ per ancestor below
// root_, plus one for toShowRoot.
void TBaseVastTree::DetermineHitPositionLTR(THitInfo& hitInfo, int offset, int right, TAlignment alignment) {
    PVastNode node = hitInfo.Node;
    bool mainColumn = hitInfo.Column == MainColumn();
    int indentation = 0;
    if (mainColumn) {
        for (PVastNode run = node->Parent; run != root_; run = run->Parent) indentation += indent_;
        if (TreeOptions()->PaintOptions() & toShowRoot) indentation += indent_;
    }
    // Inside the indentation only the last indent step counts, where the expand button is drawn,
    // and only for nodes with children. Example: a node with two ancestors below root_, toShowRoot
    // and indent_ 18 has indentation 54 and a button zone of 36 to 53.
    if (offset < indentation) {
        if ((TreeOptions()->PaintOptions() & toShowButtons) && (node->States & vsHasChildren) &&
            offset >= indentation - indent_)
            hitInfo.Positions |= hiOnItemButton;
        return;
    }
    // In report mode, columns other than the main one have no label zones; a hit there is just
    // hiOnItem.
    if (!mainColumn && (TreeOptions()->MiscOptions() & toReportMode)) return;
    int p = indentation + margin_;
    if (mainColumn) {
        bool box = (TreeOptions()->MiscOptions() & toCheckSupport) && CheckImages() && node->CheckType != ctNone;
        if (box) p += CheckImages()->Width() + 2;
        if (offset < p) {
            if (box) hitInfo.Positions |= hiOnItemCheckbox;
            return;
        }
    }
    // An image zone exists only when the node actually has that image in this column.
    if (stateImages_ && HasImage(node, ikState, hitInfo.Column)) {
        p += stateImages_->Width() + 2;
        if (offset < p) {
            hitInfo.Positions |= hiOnStateIcon;
            return;
        }
    }
    if (images_ && HasImage(node, ikNormal, hitInfo.Column)) {
        p += images_->Width() + 2;
        if (offset < p) {
            hitInfo.Positions |= hiOnNormalIcon;
            return;
        }
    }
    int width = DoGetNodeWidth(node, hitInfo.Column, nullptr);
    // A label wider than the remaining room counts as hit anywhere right of the images. Otherwise
    // the label's place follows the alignment, and the space beside it is hiOnItemLeft or
    // hiOnItemRight. For centre alignment with right 200, p 40 and width 60: start 90, label 90 to
    // 149.
    if (right - p < width) {
        hitInfo.Positions |= hiOnItemLabel;
    } else if (alignment == taRightJustify) {
        hitInfo.Positions |= offset < right - width ? hiOnItemLeft : hiOnItemLabel;
    } else if (alignment == taCenter) {
        int start = (right + p - width) / 2;
        hitInfo.Positions |= offset < start ? hiOnItemLeft : offset < start + width ? hiOnItemLabel : hiOnItemRight;
    } else {
        hitInfo.Positions |= offset < p + width ? hiOnItemLabel : hiOnItemRight;
    }
}

// Mirrors the left-to-right test: edge moves leftward from right, and an offset at or past edge
// belongs to the zone just passed.
void TBaseVastTree::DetermineHitPositionRTL(THitInfo& hitInfo, int offset, int right, TAlignment alignment) {
    PVastNode node = hitInfo.Node;
    bool mainColumn = hitInfo.Column == MainColumn();
    int indentation = 0;
    if (mainColumn) {
        for (PVastNode run = node->Parent; run != root_; run = run->Parent) indentation += indent_;
        if (TreeOptions()->PaintOptions() & toShowRoot) indentation += indent_;
    }
    int edge = right - indentation;
    // The button zone is the indent_ pixels just right of the indentation edge, the step nearest
    // the content, as in the left-to-right test.
    if (offset >= edge) {
        if ((TreeOptions()->PaintOptions() & toShowButtons) && (node->States & vsHasChildren) &&
            offset <= edge + indent_)
            hitInfo.Positions |= hiOnItemButton;
        return;
    }
    if (!mainColumn && (TreeOptions()->MiscOptions() & toReportMode)) return;
    edge -= margin_;
    if (mainColumn) {
        bool box = (TreeOptions()->MiscOptions() & toCheckSupport) && CheckImages() && node->CheckType != ctNone;
        if (box) edge -= CheckImages()->Width() + 2;
        if (offset >= edge) {
            if (box) hitInfo.Positions |= hiOnItemCheckbox;
            return;
        }
    }
    if (stateImages_ && HasImage(node, ikState, hitInfo.Column)) {
        edge -= stateImages_->Width() + 2;
        if (offset >= edge) {
            hitInfo.Positions |= hiOnStateIcon;
            return;
        }
    }
    if (images_ && HasImage(node, ikNormal, hitInfo.Column)) {
        edge -= images_->Width() + 2;
        if (offset >= edge) {
            hitInfo.Positions |= hiOnNormalIcon;
            return;
        }
    }
    int width = DoGetNodeWidth(node, hitInfo.Column, nullptr);
    // When less room is left than the label's width, everything left of the images counts as
    // label.
    if (edge < width) {
        hitInfo.Positions |= hiOnItemLabel;
        return;
    }
    // The alignment is mirrored for right-to-left reading.
    if (alignment == taLeftJustify)
        alignment = taRightJustify;
    else if (alignment == taRightJustify)
        alignment = taLeftJustify;
    if (alignment == taRightJustify) {
        hitInfo.Positions |= offset < edge - width ? hiOnItemLeft : hiOnItemLabel;
    } else if (alignment == taCenter) {
        int start = (edge - width) / 2;
        hitInfo.Positions |= offset < start ? hiOnItemLeft : offset < start + width ? hiOnItemLabel : hiOnItemRight;
    } else {
        hitInfo.Positions |= offset > width ? hiOnItemRight : hiOnItemLabel;
    }
}

// ---- press, release, double-click ----

void TBaseVastTree::HandleMouseDown(TMouseButton, WPARAM keys, int x, int y, const THitInfo& hitInfo) {
    // A press is handled in this order: end panning, or a pending or running edit; take focus;
    // note the column for a later column click; choose the target column; handle buttons and check
    // boxes, which return early; clear the selection; start a rubber band; change the focus;
    // update the selection; start a drag.
    TVTSelectionOptions selection = TreeOptions()->SelectionOptions();
    TVTMiscOptions misc = TreeOptions()->MiscOptions();
    // A press while panning only ends the panning.
    if (IsPanning()) {
        StopWheelPanning();
        return;
    }
    // Any new press cancels a slow-click edit armed by an earlier click.
    if (states_ & tsEditPending) {
        StopTimer(EditTimer);
        DoStateChange(0, tsEditPending);
        pendingEditNode_ = nullptr;
    }
    // A running edit ends first; a refused end stops the press here.
    if ((states_ & tsEditing) && !DoEndEdit()) return;
    if (!Focused() && CanFocus()) SetFocus();
    // HandleMouseUp compares this with the release's column to decide on OnColumnClick.
    headerClickIndex_ = hitInfo.Column;

    bool onLabel = hitInfo.Positions & hiOnItemLabel;
    bool columnChanges = false;
    TColumnIndex targetColumn = focusedColumn_;
    // The focused column moves only on a label hit, or with full-row select or grid extensions.
    // toExtendedFocus moves it to the hit column; otherwise it moves to the main column. A column
    // the header will not let take focus keeps the old one.
    if (onLabel || (selection & toFullRowSelect) || (misc & toGridExtensions)) {
        columnChanges = hitInfo.Column != focusedColumn_;
        targetColumn = (selection & toExtendedFocus)
                           ? hitInfo.Column
                           : MainColumn();
        if (targetColumn == focusedColumn_) columnChanges = false;
        if (columnChanges && header_->GetUseColumns() && !header_->AllowFocus(targetColumn)) {
            columnChanges = false;
            targetColumn = focusedColumn_;
        }
    }
    PVastNode node = hitInfo.Node;
    bool nodeChanges = node != focusedNode_;
    TShiftState shift = 0;
    if (keys & MK_SHIFT) shift |= ssShift;
    if (keys & MK_CONTROL) shift |= ssCtrl;
    // Alt is read from the keyboard state because the mouse key flags carry only shift and ctrl.
    // With Alt held, nothing counts as an item hit.
    bool withAlt = GetKeyState(VK_MENU) < 0;

    bool textHit = !withAlt && (hitInfo.Positions & (hiOnItemLabel | hiOnNormalIcon));
    // With full-row select or grid extensions, any part of the row except the button and check box
    // counts as a row hit, when the label and icon were not hit.
    bool rowHit = !withAlt && !textHit && node && !(hitInfo.Positions & (hiOnItemButton | hiOnItemCheckbox)) &&
                  ((selection & toFullRowSelect) || (misc & toGridExtensions));
    bool itemHit = textHit || rowHit;
    bool multiSelect = selection & toMultiSelect;
    bool noShift = shift == 0;
    bool hitSelected = itemHit && (node->States & vsSelected);
    bool fullRowDrag = misc & toFullRowDrag;
    // dragAllowed decides below whether clearing is deferred to the release through tsClearPending
    // or done now, and whether BeginDrag runs.
    const bool dragAllowed = PressMayDrag(node, targetColumn, rowHit);

    // Button and check box presses return before any selection or focus change.
    if (node && (hitInfo.Positions & hiOnItemButton) && (node->States & vsHasChildren)) {
        ToggleNode(node);
        return;
    }
    if (node && (hitInfo.Positions & hiOnItemCheckbox)) {
        // A check press only shows the node pressed and stores the next state; HandleMouseUp
        // applies it if the release is over the same node. A press is ignored while a mouse or key
        // check is already pending.
        if (!(states_ & (tsMouseCheckPending | tsKeyCheckPending)) && !(node->States & vsDisabled)) {
            TCheckState next = DetermineNextCheckState(node->CheckType, node->CheckState);
            if (DoChecking(node, next)) {
                DoStateChange(tsMouseCheckPending);
                checkNode_ = node;
                pendingCheckState_ = next;
                node->CheckState = Pressed(node->CheckState);
                InvalidateNode(node);
            }
        }
        return;
    }
    // lastSelectionLevel_ takes the level of the pressed node, or of the last visible node when no
    // node was hit.
    if ((root_->ChildCount > 0 && noShift) || selectedCount_ == 0) {
        PVastNode levelNode = node ? node : GetLastVisible();
        if (levelNode) lastSelectionLevel_ = std::int32_t(GetNodeLevel(levelNode));
    }
    // Pressing an already selected item in multi-select, with a drag allowed, keeps the selection
    // for the drag. HandleMouseUp then reduces it to the focused node if no drag took it.
    if (multiSelect && noShift && itemHit && dragAllowed && hitSelected) DoStateChange(tsClearPending);
    bool clearNow = !dragAllowed;
    // The selection is cleared now for a modifier-free click on empty space in multi-select. It is
    // also cleared for an item click on an unselected item, or when no drag may start, if there
    // are no modifiers or single select is in use.
    if (((!(itemHit || fullRowDrag)) && multiSelect && noShift) ||
        (itemHit && (!hitSelected || clearNow) && (noShift || !multiSelect))) {
        Require(!(states_ & tsClearPending), "Pending and direct clearance are mutual exclusive!");
        // A selected item, or an Alt click on the main column, becomes the only selection
        // directly. The tree is repainted and Change raised only if more than one node was
        // selected before.
        if (hitSelected || (withAlt && node && hitInfo.Column == MainColumn())) {
            bool several = selectedCount_ > 1;
            InternalClearSelection();
            InternalAddToSelection(node, true);
            if (several) {
                InvalidateTree();
                Change(nullptr);
            }
        } else {
            ClearSelection();
        }
    }
    // A modifier-free click on an already selected label in the focused tree, in the same column,
    // arms a slow-click edit; the release decides whether it goes ahead.
    if (Focused() && (onLabel || ((misc & toGridExtensions) && itemHit)) && hitSelected && !columnChanges && noShift)
        DoStateChange(tsEditPending);
    // In multi-select, a press off the text without full-row drag captures the mouse and starts a
    // rubber band. Unless the row was hit, the press ends here and focus does not move.
    if (!(TreeOptions()->SelectionOptions() & toDisableDrawSelection) && !textHit && !fullRowDrag && multiSelect) {
        if (HandleAllocated()) SetCapture(Handle());
        BeginDrawSelection(x, y, shift);
        if (!rowHit) return;
    }
    lastClickPos_ = TPoint{x, y};
    // DoFocusChanging may refuse; then neither the column, the focus nor the selection changes.
    if (itemHit && DoFocusChanging(focusedNode_, node, focusedColumn_, targetColumn)) {
        if (columnChanges) {
            InvalidateColumn(focusedColumn_);
            InvalidateColumn(targetColumn);
            focusedColumn_ = targetColumn;
        }
        PVastNode oldFocused = focusedNode_;
        if (nodeChanges) DoFocusNode(node, false);
        // Shift or ctrl in multi-select goes to HandleClickSelection, starting from the old focus.
        // A click without modifiers makes the node the new range anchor.
        if (multiSelect && !noShift) {
            HandleClickSelection(oldFocused, node, shift, dragAllowed);
        } else {
            if (noShift) rangeAnchor_ = node;
            if (!(node->States & vsSelected)) AddToSelection(node);
        }
        if (nodeChanges || columnChanges) {
            ScrollIntoView(focusedNode_, selection & toCenterScrollIntoView,
                           !(TreeOptions()->AutoOptions() & toDisableAutoscrollOnFocus));
            DoFocusChange(focusedNode_, focusedColumn_);
        }
    }
    // A drag starts only while a button is still marked down; HandleMouseMessage sets that state
    // before calling here.
    if (dragAllowed && itemHit && (states_ & (tsLeftButtonDown | tsMiddleButtonDown | tsRightButtonDown)))
        BeginDrag(false);
}

void TBaseVastTree::HandleMouseUp(WPARAM keys, const THitInfo& hitInfo) {
    ReleaseCapture();
    // Ending a band drops any toggle request and repaints the tree.
    if (IsMouseSelecting()) {
        EndDrawSelection();
        DoStateChange(0, tsToggleFocusedSelection);
        InvalidateTree();
    }
    // This is the clear deferred by the press: the selection shrinks to the focused node, if that
    // node was selected.
    if (states_ & tsClearPending) {
        bool focusedSelected = focusedNode_ && (focusedNode_->States & vsSelected);
        ClearSelection();
        if (focusedSelected) AddToSelection(focusedNode_);
    }
    if ((states_ & tsToggleFocusedSelection) && hitInfo.Node == focusedNode_ && focusedNode_) {
        if (focusedNode_->States & vsSelected)
            RemoveFromSelection(focusedNode_);
        else
            AddToSelection(focusedNode_);
        InvalidateNode(focusedNode_);
    }
    // All states that live from press to release are cleared together, before the check and edit
    // steps below.
    DoStateChange(0, tsOLEDragPending | tsOLEDragging | tsClearPending | tsDrawSelPending |
                         tsToggleFocusedSelection | tsScrollPending | tsScrolling);
    StopTimer(ScrollTimer);
    if (states_ & tsMouseCheckPending) {
        DoStateChange(0, tsMouseCheckPending);
        PVastNode node = checkNode_;
        checkNode_ = nullptr;
        if (node) {
            node->CheckState = Unpressed(node->CheckState);
            // A press counts only when released over the same node.
            if (hitInfo.Node == node && (hitInfo.Positions & hiOnItem)) DoCheckClick(node, pendingCheckState_);
            InvalidateNode(node);
        }
    }
    TShiftState shift = KeysShift(keys);
    // A column click needs the press and the release in the same column; negative indices never
    // click.
    if (headerClickIndex_ >= 0 && headerClickIndex_ == hitInfo.Column) DoColumnClick(hitInfo.Column, shift);
    if (states_ & tsEditPending) {
        // OnEditing is asked here, once: the program's EditNode for the same cell (from
        // its OnClick) starts this edit without asking again.
        if (focusedNode_ && hitInfo.Node == focusedNode_ && (hitInfo.Positions & hiOnItem) &&
            CanEdit(focusedNode_, hitInfo.Column)) {
            // The edit starts only when the edit timer fires, so a double click in between cancels
            // it through HandleMouseDblClick.
            editColumn_ = focusedColumn_;
            pendingEditNode_ = focusedNode_;
            pendingEditColumn_ = focusedColumn_;
            StartEditTimer();
        } else {
            // A release elsewhere, or an edit that is not allowed, drops the pending edit.
            DoStateChange(0, tsEditPending);
            pendingEditNode_ = nullptr;
        }
    }
}

// A double click cancels a pending slow edit and ends a running one, stopping if the end is
// refused.
void TBaseVastTree::HandleMouseDblClick(WPARAM keys, const THitInfo& hitInfo) {
    if (states_ & tsEditPending) {
        StopTimer(EditTimer);
        DoStateChange(0, tsEditPending);
        pendingEditNode_ = nullptr;
    }
    if ((states_ & tsEditing) && !DoEndEdit()) return;
    TShiftState shift = KeysShift(keys);
    // headerClickIndex_ still holds the column of the first press of the double click.
    if (hitInfo.Column == headerClickIndex_) DoColumnDblClick(hitInfo.Column, shift);
    PVastNode node = hitInfo.Node;
    if (!node) return;
    // The second click arrives as this message instead of a press, so the check press is repeated
    // here and completed by the release that follows.
    if (hitInfo.Positions & hiOnItemCheckbox) {
        if (!(states_ & (tsMouseCheckPending | tsKeyCheckPending)) && !(node->States & vsDisabled)) {
            TCheckState next = DetermineNextCheckState(node->CheckType, node->CheckState);
            if (DoChecking(node, next)) {
                DoStateChange(tsMouseCheckPending);
                checkNode_ = node;
                pendingCheckState_ = next;
                node->CheckState = Pressed(node->CheckState);
                InvalidateNode(node);
            }
        }
    } else if (hitInfo.Positions & hiOnItemButton) {
        ToggleNode(node);
    } else if (TreeOptions()->MiscOptions() & toToggleOnDblClick) {
        if ((hitInfo.Positions & (hiOnItemButton | hiOnItemLabel | hiOnNormalIcon | hiOnStateIcon)) ||
            (TreeOptions()->SelectionOptions() & toFullRowSelect))
            ToggleNode(node);
    }
}

// ---- moving, hot tracking, columns ----

void TBaseVastTree::MouseMove(TShiftState shift, int x, int y) {
    // While a band is pending, its rectangle follows the mouse. Once it exceeds the drag threshold
    // in either direction, a deferred clear is done now, the band becomes active and the focused
    // column returns to the main column.
    if (states_ & tsDrawSelPending) {
        if (CalculateSelectionRect(x, y)) InvalidateTree();
        TRect band = SelectionRect();
        if (std::abs(band.right - band.left) > Mouse->DragThreshold() ||
            std::abs(band.bottom - band.top) > Mouse->DragThreshold()) {
            if (states_ & tsClearPending) {
                DoStateChange(0, tsClearPending);
                ClearSelection();
            }
            DoStateChange(tsDrawSelecting, tsDrawSelPending);
            focusedColumn_ = MainColumn();
            if (HandleDrawSelection(x, y)) InvalidateTree();
        }
        return;
    }
    if (PendingDragMoved(x, y)) return;
    // The distance is measured from lastClickPos_, which HandleMouseMessage set when panning
    // started.
    if ((states_ & (tsWheelPanning | tsWheelScrolling)) == (tsWheelPanning | tsWheelScrolling) &&
        (std::abs(x - lastClickPos_.x) >= Mouse->DragThreshold() ||
         std::abs(y - lastClickPos_.y) >= Mouse->DragThreshold()))
        DoStateChange(0, tsWheelScrolling);  // the held middle button pans from now on
    if (CanAutoScroll()) DoAutoScroll(x, y);
    if (IsPanning()) AdjustPanningCursor(x, y);
    // Without a band, the move goes to hot tracking and the base class. With a band, the band and
    // selection are updated unless a scroll is running.
    if (!IsMouseSelecting()) {
        HandleHotTrack(x, y);
        TCustomControl::MouseMove(shift, x, y);
        return;
    }
    if (!(states_ & tsScrolling) && CalculateSelectionRect(x, y)) {
        HandleDrawSelection(x, y);
        InvalidateTree();
    }
}

// The hot node is the one under the label or check box, or anywhere on its row with full-row
// select; the test uses window coordinates. OnHotChange runs before hotNode_ changes. Nodes are
// repainted only when hot tracking or check boxes are on.
void TBaseVastTree::HandleHotTrack(int x, int y) {
    THitInfo hit;
    GetHitTestInfoAt(x, y, true, hit);
    PVastNode hot = nullptr;
    if (hit.Node && ((hit.Positions & (hiOnItemLabel | hiOnItemCheckbox)) ||
                     (TreeOptions()->SelectionOptions() & toFullRowSelect)))
        hot = hit.Node;
    if (hot == hotNode_) return;
    PVastNode old = hotNode_;
    DoHotChange(old, hot);
    hotNode_ = hot;
    if ((TreeOptions()->PaintOptions() & toHotTrack) || (TreeOptions()->MiscOptions() & toCheckSupport)) {
        if (old) InvalidateNode(old);
        if (hot) InvalidateNode(hot);
    }
}

void TBaseVastTree::DoHotChange(PVastNode oldNode, PVastNode newNode) {
    if (OnHotChange) OnHotChange(this, oldNode, newNode);
}

void TBaseVastTree::DoColumnClick(TColumnIndex column, TShiftState shift) {
    if (OnColumnClick) OnColumnClick(this, column, shift);
}

void TBaseVastTree::DoColumnDblClick(TColumnIndex column, TShiftState shift) {
    if (OnColumnDblClick) OnColumnDblClick(this, column, shift);
}

// ---- the button messages ----

bool TBaseVastTree::HandleMouseMessage(TMessage& message) {
    // Only messages from WM_MOUSEMOVE to WM_MBUTTONDBLCLK are considered, and only once options
    // and header exist and the control is not being destroyed. Returning false leaves the message
    // to default handling, as for moves and non-left double clicks.
    if (message.Msg < WM_MOUSEMOVE || message.Msg > WM_MBUTTONDBLCLK || !options_ || !header_ ||
        (ComponentState() & csDestroying))
        return false;
    auto hit = [&](THitInfo& info) { GetHitTestInfoAt(message.XPos(), message.YPos(), true, info); };
    THitInfo info;
    TVTSelectionOptions selection = TreeOptions()->SelectionOptions();
    switch (message.Msg) {
        case WM_LBUTTONDOWN:
            // The button-down state is set before HandleMouseDown, which checks it before
            // BeginDrag.
            DoStateChange(tsLeftButtonDown);
            PassPressToControl(message);
            hit(info);
            HandleMouseDown(mbLeft, message.WParam, message.XPos(), message.YPos(), info);
            return true;
        case WM_LBUTTONUP:
            DoStateChange(0, tsLeftButtonDown);
            hit(info);
            HandleMouseUp(message.WParam, info);
            TCustomControl::WndProc(message);
            return true;
        case WM_LBUTTONDBLCLK:
            // tsLeftDblClick stays set through the base handling and HandleMouseDblClick, then is
            // cleared.
            DoStateChange(tsLeftDblClick);
            TCustomControl::WndProc(message);
            hit(info);
            HandleMouseDblClick(message.WParam, info);
            DoStateChange(0, tsLeftDblClick);
            return true;
        case WM_RBUTTONDOWN:
            DoStateChange(tsRightButtonDown);
            StopWheelPanning();
            TCustomControl::WndProc(message);
            // Right and middle presses change the selection only with toRightClickSelect or
            // toMiddleClickSelect.
            if (selection & toRightClickSelect) {
                hit(info);
                HandleMouseDown(mbRight, message.WParam, message.XPos(), message.YPos(), info);
            }
            return true;
        case WM_RBUTTONUP:
            DoStateChange(0, tsRightButtonDown | tsPopupMenuShown);
            // When a popup menu is assigned, a band in progress is dropped on right release.
            if (IsMouseSelecting() && PopupMenu()) {
                DoStateChange(0, tsDrawSelPending | tsDrawSelecting);
                InvalidateTree();
            }
            TCustomControl::WndProc(message);
            hit(info);
            if (selection & toRightClickSelect) HandleMouseUp(message.WParam, info);
            // Without an assigned popup menu, DoPopupMenu gets the hit node and column at the
            // release point.
            if (!PopupMenu()) DoPopupMenu(info.Node, info.Column, TPoint{message.XPos(), message.YPos()});
            return true;
        case WM_MBUTTONDOWN:
            DoStateChange(tsMiddleButtonDown);
            // Middle presses and releases are absorbed while the header is dragging or tracking a
            // column.
            if (header_->States() & (hsDragging | hsDragPending | hsTracking | hsTrackPending)) return true;
            TCustomControl::WndProc(message);
            // Wheel panning starts only when the content is larger than the window in at least one
            // direction.
            if ((TreeOptions()->MiscOptions() & toWheelPanning) && !IsPanning() &&
                (ClientWidth() < RangeWidth() || ClientHeight() < RangeHeight())) {
                lastClickPos_ = TPoint{message.XPos(), message.YPos()};
                StartWheelPanning(lastClickPos_);
                return true;
            }
            StopWheelPanning();
            if (selection & toMiddleClickSelect) {
                hit(info);
                HandleMouseDown(mbMiddle, message.WParam, message.XPos(), message.YPos(), info);
            }
            return true;
        case WM_MBUTTONUP:
            DoStateChange(0, tsMiddleButtonDown);
            if (IsPanning()) {
                // A click keeps scrolling with the mouse until the next click; after a
                // drag with the button held, the release ends it.
                if (states_ & tsWheelScrolling)
                    DoStateChange(0, tsWheelPanning);
                else
                    StopWheelPanning();
                return true;
            }
            if (header_->States() & (hsDragging | hsDragPending | hsTracking | hsTrackPending)) return true;
            TCustomControl::WndProc(message);
            if (selection & toMiddleClickSelect) {
                hit(info);
                HandleMouseUp(message.WParam, info);
            }
            return true;
        default:
            return false;
    }
}

}  // namespace treeview
