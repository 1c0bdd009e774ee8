// Selection and focus of TBaseVastTree. The selected nodes carry vsSelected and are also
// kept in an array sorted by node address, so membership is a binary search and bulk
// changes merge sorted runs. An entry is marked for removal by setting its lowest bit
// (node records are 8-byte aligned) and the array is compacted once (PackArray); a
// marked entry is never used as a node.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <functional>

#include "treeview/vasttrees.h"
#include "treeview/vtinternal.h"

namespace treeview {

namespace {
// Message passed to Require by the single-node entry points when the node pointer is null.
constexpr const char* NilNodeMessage = "Node must not be nil!";
constexpr const char* NilEndMessage = "EndNode must not be nil!";

// Sets the lowest address bit. Node records are 8-byte aligned, so that bit is otherwise zero and
// the marked value never equals a real node pointer.
PVastNode Marked(PVastNode node) {
    return reinterpret_cast<PVastNode>(reinterpret_cast<std::uintptr_t>(node) | 1u);
}
bool IsMarked(PVastNode node) { return reinterpret_cast<std::uintptr_t>(node) & 1u; }
// std::less gives a total order over all pointers, unlike the built-in < on pointers to unrelated
// objects, so nodes allocated separately can still be sorted and binary-searched.
bool AddressBefore(PVastNode a, PVastNode b) { return std::less<PVastNode>()(a, b); }
}  // namespace

// Compacts in place and keeps order: unmarked entries slide down over marked ones. For example,
// [A, B|1, C] with count 3 becomes [A, C] and returns 2. The caller must trim or ignore the tail
// past the returned count.
std::int32_t TBaseVastTree::PackArray(std::vector<PVastNode>& list, std::int32_t count) {
    // A count of zero or less returns -1, not 0, so callers can tell "nothing to pack" apart from
    // "everything was removed" and leave their count untouched.
    if (count <= 0) return -1;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (!IsMarked(list[i])) list[kept++] = list[i];
    return kept;
}

void TBaseVastTree::PackSelection() {
    // Marked entries left by InternalRemoveFromSelection are dropped here. Both selectedCount_ and
    // the vector size then match the live entries.
    std::int32_t packed = PackArray(selection_, selectedCount_);
    if (packed < 0) return;
    selectedCount_ = packed;
    selection_.resize(std::size_t(packed));
}

// Binary search over the address-sorted selection. It returns whether node is present and sets
// index to its slot, or to the slot where it would be inserted. A negative high or low means the
// whole array.
bool TBaseVastTree::FindNodeInSelection(PVastNode node, std::int32_t& index, std::int32_t high,
                                        std::int32_t low) const {
    if (high < 0) high = selectedCount_ - 1;
    if (low < 0) low = 0;
    bool found = false;
    while (low <= high) {
        // The sum is taken unsigned, so low + high cannot overflow a signed int before halving.
        std::int32_t middle = std::int32_t((std::uint32_t(low) + std::uint32_t(high)) / 2);
        // A marked entry sorts just after its node, which keeps the order intact.
        PVastNode entry = selection_[middle];
        if (AddressBefore(entry, node)) {
            low = middle + 1;
        } else {
            high = middle - 1;
            // An equal entry narrows the search to the left and pins low at it. The loop then ends
            // with index at the first match.
            if (entry == node) {
                low = middle;
                found = true;
            }
        }
    }
    index = low;
    return found;
}

// Wraps the single node in a one-element array so that both overloads share one insertion path.
bool TBaseVastTree::InternalAddToSelection(PVastNode node, bool forceInsert) {
    Require(node != nullptr, NilNodeMessage);
    PVastNode one[1] = {node};
    return InternalAddToSelection(one, 1, forceInsert);
}

bool TBaseVastTree::InternalAddToSelection(PVastNode* nodes, std::int32_t count, bool forceInsert) {
    InterruptValidation();
    // An empty or negative count changes nothing and reports no insertion.
    if (count <= 0) return false;
    std::vector<PVastNode> list(nodes, nodes + count);
    // Force insert skips every option check and also selects disabled or constrained nodes.
    // Duplicates are removed further down.
    if (forceInsert) {
        for (PVastNode node : list) node->States |= vsSelected;
    } else {
        TVTSelectionOptions options = TreeOptions()->SelectionOptions();
        // The first accepted addition fixes the level (or, in sibling mode, the anchor parent)
        // that every later addition must match. ResetRangeAnchor clears the level again to -1.
        if ((options & toLevelSelectConstraint) && lastSelectionLevel_ < 0)
            lastSelectionLevel_ = std::int32_t(GetNodeLevel(list[0]));
        // In sibling mode the anchor is set here if missing, so rangeAnchor_ is non-null when the
        // refusal test reads its Parent.
        if ((options & toSiblingSelectConstraint) && !rangeAnchor_) rangeAnchor_ = list[0];
        for (PVastNode& node : list) {
            // A node is refused if it is already selected or disabled, or if it breaks an active
            // constraint. Because vsSelected is set on acceptance, a node listed twice is accepted
            // only once.
            bool refuse = (node->States & (vsSelected | vsDisabled)) ||
                          ((options & toLevelSelectConstraint) &&
                           std::int32_t(GetNodeLevel(node)) != lastSelectionLevel_) ||
                          ((options & toSiblingSelectConstraint) && node->Parent != rangeAnchor_->Parent);
            // Refused entries are marked in the local copy, not removed one by one. A single
            // PackArray then compacts them.
            if (refuse)
                node = Marked(node);
            else
                node->States |= vsSelected;
        }
        count = PackArray(list, count);
        if (count <= 0) return false;
        list.resize(std::size_t(count));
    }
    // The merge below needs the new nodes in the same address order as selection_.
    std::sort(list.begin(), list.end(), AddressBefore);
    list.erase(std::unique(list.begin(), list.end()), list.end());
    // With force insert a node may already be listed; it must not be listed twice.
    if (forceInsert) {
        // Nodes that are already selected are dropped, so the count added below counts only new
        // entries.
        std::int32_t index = 0;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](PVastNode node) { return FindNodeInSelection(node, index, -1, -1); }),
                   list.end());
        if (list.empty()) return false;
    }
    count = std::int32_t(list.size());
    // The vector only grows here. It must hold old plus new entries before the merge writes past
    // the old end.
    if (std::int32_t(selection_.size()) < selectedCount_ + count) selection_.resize(std::size_t(selectedCount_ + count));
    if (selectedCount_ == 0) {
        std::copy(list.begin(), list.end(), selection_.begin());
    } else {
        // Merge from the end: every old entry moves up at most once.
        std::int32_t high = selectedCount_ - 1;
        for (std::int32_t i = count - 1; i >= 0; --i) {
            std::int32_t index = 0;
            FindNodeInSelection(list[std::size_t(i)], index, high, 0);
            // Old entries at or above the insertion point move up by the number of new nodes still
            // to place, i + 1.
            for (std::int32_t j = high; j >= index; --j) selection_[std::size_t(j + i + 1)] = selection_[std::size_t(j)];
            selection_[std::size_t(index + i)] = list[std::size_t(i)];
            high = index - 1;
        }
    }
    selectedCount_ += count;
    return true;
}

// Repaints and notifies only when the node was really added. An already selected, disabled or
// constrained node is ignored without a notification.
void TBaseVastTree::AddToSelection(PVastNode node) {
    Require(node != nullptr, NilNodeMessage);
    if (InternalAddToSelection(node, false)) {
        InvalidateNode(node);
        Change(node);
    }
}

void TBaseVastTree::AddToSelection(PVastNode* nodes, std::int32_t count, bool forceInsert) {
    if (!InternalAddToSelection(nodes, count, forceInsert)) return;
    // A single added node repaints just that row. Larger batches repaint the whole tree and report
    // a change with no particular node.
    if (count == 1) {
        InvalidateNode(nodes[0]);
        Change(nodes[0]);
    } else {
        InvalidateTree();
        Change(nullptr);
    }
}

// Clears the state and marks the entry but keeps selectedCount_. Callers must run PackSelection
// (or a clear) before the count or the array is trusted again.
void TBaseVastTree::InternalRemoveFromSelection(PVastNode node) {
    InterruptValidation();
    std::int32_t index = 0;
    if (FindNodeInSelection(node, index, -1, -1)) {
        node->States &= ~vsSelected;
        selection_[std::size_t(index)] = Marked(node);
    }
}

// Unlike InternalRemoveFromSelection, this erases the entry at once, so the array stays packed and
// the count is exact after every call.
void TBaseVastTree::RemoveFromSelection(PVastNode node) {
    InterruptValidation();
    Require(node != nullptr, NilNodeMessage);
    if (!(node->States & vsSelected)) return;
    node->States &= ~vsSelected;
    std::int32_t index = 0;
    if (FindNodeInSelection(node, index, -1, -1)) {
        selection_.erase(selection_.begin() + index);
        --selectedCount_;
    }
    // selection_ is trimmed to the count, so after this call the vector holds exactly the selected
    // nodes.
    if (selectedCount_ < 0) selectedCount_ = 0;
    selection_.resize(std::size_t(selectedCount_));
    // With nothing left selected, the range anchor falls back to the focused node and the level
    // constraint is released.
    if (selectedCount_ == 0) ResetRangeAnchor();
    Change(node);
}

void TBaseVastTree::InternalClearSelection() {
    InterruptValidation();
    // Inside an update, marked entries may still be present, so they are packed out first and the
    // count covers only real nodes.
    if (updateCount_ > 0) {
        std::int32_t packed = PackArray(selection_, selectedCount_);
        if (packed >= 0) selectedCount_ = packed;
    }
    while (selectedCount_ > 0) {
        --selectedCount_;
        PVastNode node = selection_[std::size_t(selectedCount_)];
        // A marked entry is not a node pointer, and its node had its state cleared already when it
        // was marked.
        if (!IsMarked(node)) node->States &= ~vsSelected;
    }
    ResetRangeAnchor();
    selection_.clear();
    // A pending deferred clear is satisfied by this clear.
    states_ &= ~tsClearPending;
}

void TBaseVastTree::ClearSelection() {
    // Nothing happens with an empty selection or while the component is being destroyed. The whole
    // tree is repainted only outside an update.
    if (selectedCount_ <= 0 || (ComponentState() & platform::csDestroying)) return;
    if (updateCount_ == 0) InvalidateTree();
    InternalClearSelection();
    Change(nullptr);
}

void TBaseVastTree::SetSelected(PVastNode node, bool value) {
    // Null, the root, a node from another tree and a request that would not change the state are
    // all ignored.
    if (!node || node == root_ || bool(node->States & vsSelected) == value || !CheckOwnNode(node)) return;
    if (value) {
        // The first selected node becomes the range anchor. In single-select mode any other
        // selection is cleared before the node is added.
        if (selectedCount_ == 0)
            rangeAnchor_ = node;
        else if (!(TreeOptions()->SelectionOptions() & toMultiSelect))
            ClearSelection();
        AddToSelection(node);
        // ClearSelection resets the anchor to the focused node, which may be null. In that case
        // the newly selected node takes the anchor.
        if (!rangeAnchor_) rangeAnchor_ = node;
    } else {
        RemoveFromSelection(node);
        if (selectedCount_ == 0) ResetRangeAnchor();
    }
    if (IsShown(node)) InvalidateNode(node);
}

PVastNode TBaseVastTree::GetFirstSelected() { return GetNextSelected(nullptr); }

// Walks the tree in display order rather than reading selection_, because the array is sorted by
// address and not by position in the tree. A null node or the root starts the walk at the first
// node.
PVastNode TBaseVastTree::GetNextSelected(PVastNode node) {
    if (selectedCount_ <= 0) return nullptr;
    PVastNode run = (!node || node == root_) ? GetFirstNoInit() : GetNextNoInit(node);
    while (run && !(run->States & vsSelected)) run = GetNextNoInit(run);
    InitIfNeeded(run);
    return run;
}

// The backward walks start at the very last node of the tree, so nodes below the last
// top-level node are examined too.
PVastNode TBaseVastTree::StartOfBackwardWalk(PVastNode node) const {
    if (node && node != root_) return GetPreviousNoInit(node);
    PVastNode last = GetLastNoInit(nullptr);
    // An empty result from GetLastNoInit falls back to the root's last child.
    return last ? last : GetLastChildNoInit(nullptr);
}

PVastNode TBaseVastTree::GetPreviousSelected(PVastNode node) {
    if (selectedCount_ <= 0) return nullptr;
    PVastNode run = StartOfBackwardWalk(node);
    while (run && !(run->States & vsSelected)) run = GetPreviousNoInit(run);
    InitIfNeeded(run);
    return run;
}

// Collects the selected nodes in tree order. With resolve, a selected node's walk continues from
// NextAfterSubtree(run, false) instead of the next node, so nodes skipped that way are not
// reported even when selected.
std::vector<PVastNode> TBaseVastTree::GetSortedSelection(bool resolve) const {
    std::vector<PVastNode> result;
    if (selectedCount_ <= 0) return result;
    result.reserve(std::size_t(selectedCount_));
    PVastNode run = GetFirstNoInit();
    while (run) {
        if (run->States & vsSelected) {
            result.push_back(run);
            if (resolve) {
                run = const_cast<TBaseVastTree*>(this)->NextAfterSubtree(run, false);
                continue;
            }
        }
        run = GetNextNoInit(run);
    }
    return result;
}

void TBaseVastTree::InternalCacheNode(PVastNode node) {
    // tempCacheCount_ is the number of used slots, and the vector's size is the room for them.
    // Growth starts at 100 and then adds a tenth: 100, 110, 121.
    if (tempCacheCount_ >= std::int32_t(tempCache_.size())) {
        std::size_t size = tempCache_.size();
        tempCache_.resize(size < 100 ? 100 : size + size / 10);
    }
    tempCache_[std::size_t(tempCacheCount_++)] = node;
}

void TBaseVastTree::ClearTempCache() {
    // Frees the storage as well as resetting the count, so the cache does not keep its largest
    // size between batch operations.
    tempCache_.clear();
    tempCache_.shrink_to_fit();
    tempCacheCount_ = 0;
}

// Only in multi-select mode. Unselected nodes are collected first and added in one sorted merge
// instead of one insertion per node. Disabled and constrained nodes are still refused by the add.
void TBaseVastTree::SelectAll(bool visibleOnly) {
    if (!(TreeOptions()->SelectionOptions() & toMultiSelect)) return;
    ClearTempCache();
    for (PVastNode run = visibleOnly ? GetFirstVisible() : GetFirst(); run;
         run = visibleOnly ? GetNextVisible(run) : GetNext(run))
        if (!(run->States & vsSelected)) InternalCacheNode(run);
    if (tempCacheCount_ > 0) AddToSelection(tempCache_.data(), tempCacheCount_, false);
    ClearTempCache();
    InvalidateTree();
}

void TBaseVastTree::InvertSelection(bool visibleOnly) {
    if (!(TreeOptions()->SelectionOptions() & toMultiSelect)) return;
    ClearTempCache();
    // The walk starts at the first node even when visibleOnly is set. Selected nodes are marked in
    // place and unselected ones are cached for a single add afterwards.
    for (PVastNode run = GetFirstNoInit(); run;
         run = visibleOnly ? GetNextVisibleNoInit(run) : GetNextNoInit(run)) {
        if (run->States & vsSelected)
            InternalRemoveFromSelection(run);
        else
            InternalCacheNode(run);
    }
    // The count is taken while marked entries still count, so any removal shows as a drop once
    // PackSelection has run.
    std::int32_t before = selectedCount_;
    // Packing before the add keeps selectedCount_ equal to the live entries that the merge and the
    // comparison rely on.
    PackSelection();
    bool added = tempCacheCount_ > 0 && InternalAddToSelection(tempCache_.data(), tempCacheCount_, false);
    ClearTempCache();
    InvalidateTree();
    if (added || selectedCount_ != before) Change(nullptr);
}

namespace {
// A start that is not shown moves to the shown node before it (or the first node).
PVastNode AdjustRangeStart(TBaseVastTree* tree, PVastNode start) {
    // A null start begins the range at the first node.
    if (!start) return tree->GetFirst();
    if (!tree->GetFullyVisible(start)) {
        PVastNode previous = tree->GetPreviousVisible(start);
        return previous ? previous : tree->GetFirst();
    }
    return start;
}
}  // namespace

// Selects the shown nodes from start to end in display order. Without addOnly the earlier
// selection is replaced. If endNode is never reached along the visible walk, the range runs to the
// last visible node.
void TBaseVastTree::SelectNodes(PVastNode startNode, PVastNode endNode, bool addOnly) {
    Require(endNode != nullptr, NilEndMessage);
    ClearTempCache();
    startNode = AdjustRangeStart(this, startNode);
    if (!startNode) return;
    // The positions are ordered first, so the walk below always runs forward.
    if (CompareNodePositions(startNode, endNode) > 0) std::swap(startNode, endNode);
    // InternalClearSelection resets the anchor to the focused node, so the anchor is saved here
    // and restored only if it is still selected after the add.
    PVastNode anchor = rangeAnchor_;
    if (!addOnly) InternalClearSelection();
    for (PVastNode run = startNode; run; run = GetNextVisible(run)) {
        InternalCacheNode(run);
        if (run == endNode) break;
    }
    if (tempCacheCount_ > 0) AddToSelection(tempCache_.data(), tempCacheCount_, false);
    ClearTempCache();
    if (anchor && (anchor->States & vsSelected)) rangeAnchor_ = anchor;
}

// Each node in the range is marked, and the array is compacted once at the end rather than per
// node.
void TBaseVastTree::UnselectNodes(PVastNode startNode, PVastNode endNode) {
    Require(endNode != nullptr, NilEndMessage);
    startNode = AdjustRangeStart(this, startNode);
    if (!startNode) return;
    if (CompareNodePositions(startNode, endNode) > 0) std::swap(startNode, endNode);
    for (PVastNode run = startNode; run; run = GetNextVisible(run)) {
        InternalRemoveFromSelection(run);
        if (run == endNode) break;
    }
    PackSelection();
}

// Nodes strictly between the two ends flip their state. Each end flips only when it lies on the
// far side of the anchor, so the end at the anchor keeps its state. Equal positions do nothing.
void TBaseVastTree::ToggleSelection(PVastNode startNode, PVastNode endNode) {
    Require(endNode != nullptr, NilEndMessage);
    startNode = AdjustRangeStart(this, startNode);
    if (!startNode) return;
    std::int32_t order = CompareNodePositions(startNode, endNode);
    if (order == 0) return;
    if (order > 0) std::swap(startNode, endNode);
    ClearTempCache();
    auto toggle = [this](PVastNode node) {
        if (node->States & vsSelected)
            InternalRemoveFromSelection(node);
        else
            InternalCacheNode(node);
    };
    for (PVastNode run = GetNextVisible(startNode); run && run != endNode; run = GetNextVisible(run)) toggle(run);
    // Example: with the anchor at endNode, startNode lies before it and flips, and endNode does
    // not, because it is not after the anchor.
    if (rangeAnchor_ && CompareNodePositions(startNode, rangeAnchor_) < 0) toggle(startNode);
    if (rangeAnchor_ && CompareNodePositions(endNode, rangeAnchor_) > 0) toggle(endNode);
    PackSelection();
    // The anchor itself is kept selected even if the toggling unselected it.
    if (rangeAnchor_ && !(rangeAnchor_->States & vsSelected)) InternalCacheNode(rangeAnchor_);
    if (tempCacheCount_ > 0) AddToSelection(tempCache_.data(), tempCacheCount_, false);
    ClearTempCache();
}

// Ctrl+Shift extends from the anchor without clearing. Ctrl toggles one node. Shift replaces the
// selection with the anchor-to-node range. A plain click only adds the node and moves the anchor.
void TBaseVastTree::HandleClickSelection(PVastNode, PVastNode newNode, platform::TShiftState shift,
                                         bool dragPending) {
    bool ctrl = shift & platform::ssCtrl, shiftKey = shift & platform::ssShift;
    if (ctrl && shiftKey) {
        if (newNode) SelectNodes(rangeAnchor_, newNode, true);
        InvalidateTree();
    } else if (ctrl) {
        // In sibling mode the anchor is kept, since it fixes the parent that every later addition
        // must share.
        if (!(TreeOptions()->SelectionOptions() & toSiblingSelectConstraint)) rangeAnchor_ = newNode;
        if (dragPending) {
            // While a drag may still start, the toggle is not applied here. It is recorded as the
            // tsToggleFocusedSelection state.
            DoStateChange(tsToggleFocusedSelection);
        } else if (newNode) {
            if (newNode->States & vsSelected)
                RemoveFromSelection(newNode);
            else
                AddToSelection(newNode);
        }
    } else if (shiftKey) {
        // Without an anchor, a Shift range starts at the first node.
        if (!rangeAnchor_) rangeAnchor_ = GetFirst();
        if (rangeAnchor_ && newNode) SelectNodes(rangeAnchor_, newNode, false);
        InvalidateTree();
    } else if (newNode) {
        if (!(newNode->States & vsSelected)) AddToSelection(newNode);
        rangeAnchor_ = newNode;
    }
}

void TBaseVastTree::ResetRangeAnchor() {
    // A level of -1 means no level is fixed yet. The next InternalAddToSelection takes it from its
    // first node.
    rangeAnchor_ = focusedNode_;
    lastSelectionLevel_ = -1;
}

// ---- focus ----

bool TBaseVastTree::DoFocusChanging(PVastNode oldNode, PVastNode newNode, TColumnIndex oldColumn,
                                    TColumnIndex newColumn) {
    // Without a header every column may take the focus.
    bool allowed = true;
    // The handler can veto the move by setting allowed to false. With no handler, every change is
    // allowed.
    if (OnFocusChanging) OnFocusChanging(this, oldNode, newNode, oldColumn, newColumn, allowed);
    return allowed;
}

void TBaseVastTree::DoFocusChange(PVastNode node, TColumnIndex column) {
    NotifyAccessibleFocus();
    if (OnFocusChanged) OnFocusChanged(this, node, column);
}

// Moves the focus, asking the handler first when ask is set, then makes the focused node visible.
// The root is treated as no focus.
void TBaseVastTree::DoFocusNode(PVastNode node, bool ask) {
    if (node == root_) node = nullptr;
    if (node != focusedNode_ && (!ask || DoFocusChanging(focusedNode_, node, focusedColumn_, focusedColumn_))) {
        PVastNode old = focusedNode_;
        // With auto-expand, moving between siblings collapses the old node if it is expanded.
        // Otherwise the old row is only repainted.
        if (old && node && (TreeOptions()->AutoOptions() & toAutoExpand) && old->Parent == node->Parent &&
            (old->States & vsExpanded))
            ToggleNode(old);
        else if (old)
            InvalidateNode(old);
        focusedNode_ = node;
    }
    if (focusedNode_) {
        // Auto-expand opens the newly focused node, and this runs even when the focus did not
        // change.
        if ((TreeOptions()->AutoOptions() & toAutoExpand) && !(focusedNode_->States & vsExpanded))
            ToggleNode(focusedNode_);
        InvalidateNode(focusedNode_);
        if (updateCount_ == 0) {
            // Centering applies only when the option is set and no mouse button is down. Scrolling
            // is skipped entirely inside an update.
            bool center = (TreeOptions()->SelectionOptions() & toCenterScrollIntoView) &&
                          !(states_ & (tsLeftButtonDown | tsMiddleButtonDown | tsRightButtonDown));
            ScrollIntoView(focusedNode_, center, !(TreeOptions()->AutoOptions() & toDisableAutoscrollOnFocus));
        }
    }
    if (selectedCount_ == 0) ResetRangeAnchor();
}

void TBaseVastTree::SetFocusedNode(PVastNode node) {
    // A node from another tree is ignored. Null and the root are passed on and both clear the
    // focus.
    if (node && node != root_ && !CheckOwnNode(node)) return;
    PVastNode old = focusedNode_;
    DoFocusNode(node, true);
    // The change event fires only when the focus actually moved to the requested node, so a vetoed
    // move stays silent.
    if (node != old && focusedNode_ == (node == root_ ? nullptr : node)) DoFocusChange(focusedNode_, focusedColumn_);
}

void TBaseVastTree::SetFocusedColumn(TColumnIndex column) {
    // Nothing happens for the same column or when the handler vetoes. Any running edit is
    // cancelled before the column changes.
    if (column == focusedColumn_ || !DoFocusChanging(focusedNode_, focusedNode_, focusedColumn_, column)) return;
    DoCancelEdit();
    // The whole tree is repainted, so the old column's focus drawing is cleared as well.
    InvalidateTree();
    focusedColumn_ = column;
    if (focusedNode_) {
        bool center = TreeOptions()->SelectionOptions() & toCenterScrollIntoView;
        if (ScrollIntoView(focusedNode_, center, !(TreeOptions()->AutoOptions() & toDisableAutoscrollOnFocus)))
            InvalidateNode(focusedNode_);
    }
    DoFocusChange(focusedNode_, focusedColumn_);
}

void TBaseVastTree::SetFocusedNodeAndColumn(PVastNode node, TColumnIndex column) {
    if (node && node != root_ && !CheckOwnNode(node)) return;
    if (node == root_) node = nullptr;
    bool changed = node != focusedNode_ || column != focusedColumn_;
    TColumnIndex oldColumn = focusedColumn_;
    // The new column is set before DoFocusNode, so its veto handler sees it as both the old and
    // the new column. A vetoed node move restores the old column.
    focusedColumn_ = column;
    DoFocusNode(node, true);
    if (focusedNode_ == node) {
        DoCancelEdit();
        if (changed) DoFocusChange(focusedNode_, focusedColumn_);
    } else {
        focusedColumn_ = oldColumn;
    }
}

// ---- rubber band ----

void TBaseVastTree::BeginDrawSelection(int x, int y, platform::TShiftState shift) {
    // The shift state at the start decides later whether the band toggles (Ctrl) or selects.
    drawSelShiftState_ = shift;
    // Absolute tree coordinates, so that the band stays on the rows it covers while the
    // tree scrolls under it.
    x += HorzScrollPos();
    // The rectangle starts empty at the press point in tree coordinates: the horizontal scroll
    // position is added and offsetY_ is subtracted.
    newSelectionRect_ = {x, y - offsetY_, x, y - offsetY_};
    oldSelectionRect_ = newSelectionRect_;
    // Drawing begins and the pending state is dropped. EndDrawSelection leaves both states.
    DoStateChange(tsDrawSelecting, tsDrawSelPending);
}

void TBaseVastTree::EndDrawSelection() { DoStateChange(0, tsDrawSelecting | tsDrawSelPending); }

// Returns 0 here, so a non-simple band treats every row's content as zero width at its text start
// unless a subclass reports a width.
int TBaseVastTree::DoGetNodeWidth(PVastNode, TColumnIndex, platform::TCanvas*) { return 0; }

// Only the right and bottom corner follows the mouse, while the press point stays at left and top.
// Returns whether the rectangle moved.
bool TBaseVastTree::CalculateSelectionRect(int x, int y) {
    platform::TRect before = newSelectionRect_;
    // The previous rectangle is kept only while drawing. HandleDrawSelection compares the old and
    // new rectangles to find the rows that crossed the edge.
    if (states_ & tsDrawSelecting) oldSelectionRect_ = newSelectionRect_;
    // Absolute tree coordinates, kept inside the larger of the window and the tree.
    int width = std::max({ClientWidth(), RangeWidth(), 0});
    int height = std::max<int>(ClientHeight(), int(root_->TotalHeight - root_->NodeHeight));
    // Example: with no scroll, a mouse x of -5 clamps to 0, and an x past the wider of client and
    // range width clamps to that width.
    newSelectionRect_.right = std::clamp(x + HorzScrollPos(), 0, width);
    newSelectionRect_.bottom = std::clamp(y - offsetY_, 0, std::max(height, 0));
    // The two rectangles are compared byte by byte, so any moved edge counts as a change.
    return std::memcmp(&before, &newSelectionRect_, sizeof(before)) != 0;
}

bool TBaseVastTree::HandleDrawSelection(int, int) {
    // An empty tree or a band that is not being drawn changes nothing.
    if (!root_->FirstChild || !(states_ & tsDrawSelecting)) return false;
    // The band may be dragged up or left, so both rectangles are put in left-to-right,
    // top-to-bottom order before any overlap test.
    auto normal = [](platform::TRect r) {
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        return r;
    };
    ClearTempCache();
    // A row's text lies in the main column (absolute coordinates, as the band's); without
    // columns the text area is the whole client width.
    int textLeft = 0, textRight = ClientWidth();
    platform::TBiDiMode biDi = BiDiMode();
    platform::TAlignment alignment = Alignment();
    const TColumnIndex main = MainColumn();
    // With columns, the text area, reading direction and alignment come from the main column when
    // it is valid.
    if (header_->GetUseColumns() && header_->Columns()->IsValidColumn(main)) {
        const TVastTreeColumn* column = header_->Columns()->Items(main);
        textLeft = column->Left();
        textRight = textLeft + column->Width();
        biDi = column->BiDiMode();
        alignment = column->Alignment();
    }
    bool changed = CollectSelectedNodes(textLeft, textRight, biDi != platform::bdLeftToRight, alignment,
                                        normal(oldSelectionRect_), normal(newSelectionRect_));
    if (changed) {
        // Entries removed by the walk are marked, so they are packed before the merge. Cached
        // nodes that entered the band are then added in one batch.
        PackSelection();
        if (tempCacheCount_ > 0) InternalAddToSelection(tempCache_.data(), tempCacheCount_, false);
        ClearTempCache();
        InvalidateTree();
        Change(nullptr);
    }
    return changed;
}

// The nodes whose row (simple mode) or content meets exactly one of the two rectangles
// entered or left the band. Right-to-left is the mirror image: coordinates are mirrored
// within the text area and the same walk runs.
bool TBaseVastTree::CollectSelectedNodes(int textLeft, int textRight, bool rightToLeft,
                                         platform::TAlignment alignment, platform::TRect oldRect,
                                         platform::TRect newRect) {
    // An empty rectangle covers nothing, so the band's first move selects what it covers.
    auto empty = [](const platform::TRect& r) { return r.right <= r.left || r.bottom <= r.top; };
    // If both rectangles are empty, no row can have crossed an edge.
    if (empty(oldRect) && empty(newRect)) return false;
    if (rightToLeft) {
        auto mirror = [&](platform::TRect& r) {
            // Example: with a text area from 0 to 200, a rectangle from 10 to 50 becomes 150 to
            // 190.
            int left = textLeft + textRight - r.right;
            r.right = textLeft + textRight - r.left;
            r.left = left;
        };
        mirror(oldRect);
        mirror(newRect);
        // Mirroring also swaps left and right alignment. Centered text stays centered.
        if (alignment == platform::taLeftJustify)
            alignment = platform::taRightJustify;
        else if (alignment == platform::taRightJustify)
            alignment = platform::taLeftJustify;
    }
    // Only rows between the higher top and the lower bottom of the two rectangles can have
    // changed.
    const int minY = std::min(oldRect.top, newRect.top), maxY = std::max(oldRect.bottom, newRect.bottom);
    const bool toggle = drawSelShiftState_ & platform::ssCtrl;
    const bool simple = TreeOptions()->SelectionOptions() & toSimpleDrawSelection;
    const bool showRoot = TreeOptions()->PaintOptions() & toShowRoot;
    const TColumnIndex main = header_->GetUseColumns() ? MainColumn() : NoColumn;
    // Each check, normal and state image adds its width plus 2 pixels before the text starts.
    int checkOffset = 0, imageOffset = 0, stateOffset = 0;
    if ((TreeOptions()->MiscOptions() & toCheckSupport) && CheckImages()) checkOffset = CheckImages()->Width() + 2;
    if (images_) imageOffset = images_->Width() + 2;
    if (stateImages_) stateOffset = stateImages_->Width() + 2;
    // Empty columns after the main one lend it their room when columns span.
    const bool span = main != NoColumn && (TreeOptions()->AutoOptions() & toAutoSpanColumns);
    int top = 0;
    // GetNodeAt returns the row at minY and sets top to that row's top edge, and the walk begins
    // there.
    PVastNode node = GetNodeAt(0, minY, false, top);
    if (!node) return false;
    int level = int(GetNodeLevel(node));
    // The text start moves by one indent per level, plus one more when root lines are shown.
    int nodeLeft = textLeft + (showRoot ? level + 1 : level) * indent_ + margin_;
    bool result = false;
    while (node) {
        int textStart = nodeLeft + (node->CheckType != ctNone ? checkOffset : 0);
        if (imageOffset && HasImage(node, ikNormal, main)) textStart += imageOffset;
        if (stateOffset && HasImage(node, ikState, main)) textStart += stateOffset;
        int textEnd = textRight;
        if (span && !simple && !rightToLeft) {
            const TVastTreeColumns* columns = header_->Columns();
            // The text end runs through each following visible column that is empty for this node,
            // and stops at a right-to-left column.
            for (TColumnIndex c = columns->GetNextVisibleColumn(main); c != InvalidColumn && ColumnIsEmpty(node, c);
                 c = columns->GetNextVisibleColumn(c)) {
                if (columns->Items(c)->BiDiMode() != platform::bdLeftToRight) break;
                textEnd = columns->Items(c)->Left() + columns->Items(c)->Width();
            }
        }
        int bottom = top + node->NodeHeight;
        // The content width matters only when the text starts left of either rectangle or the text
        // is not left-justified. Otherwise the left-edge test passes whatever the width.
        if (!simple && (textStart < oldRect.left || textStart < newRect.left || alignment != platform::taLeftJustify)) {
            int width = DoGetNodeWidth(node, main, nullptr);
            if (width < textEnd - textStart) {
                if (alignment == platform::taLeftJustify) {
                    textEnd = textStart + width;
                } else if (alignment == platform::taCenter) {
                    // Example: start 40, end 240 and width 100 give a content span from 90 to 190.
                    textStart = (textStart + textEnd - width) / 2;
                    textEnd = textStart + width;
                } else {
                    textStart = textEnd - width;
                }
            }
        }
        auto inside = [&](const platform::TRect& r) {
            if (empty(r)) return false;
            // Rows overlap on a half-open range. In non-simple mode the content span must also
            // touch the rectangle horizontally.
            bool rows = r.top < bottom && top < r.bottom;
            return simple ? rows : rows && textEnd >= r.left && r.right >= textStart;
        };
        bool inOld = inside(oldRect), inNew = inside(newRect);
        // Only a node inside exactly one of the two rectangles crossed the band's edge. Nodes
        // inside both or neither keep their state.
        if (inOld != inNew) {
            result = true;
            // In toggle mode a crossing flips the node. Otherwise leaving the band unselects it
            // and entering selects it, and an already selected node is refused later by the add.
            if (toggle ? bool(node->States & vsSelected) : !inNew)
                InternalRemoveFromSelection(node);
            else
                InternalCacheNode(node);
        }
        PVastNode next = GetNextVisibleNoInit(node);
        if (!next) break;
        // The left edge moves by the level difference between this row and the next, so levels
        // need not be recomputed.
        nodeLeft += CountLevelDifference(node, next) * indent_;
        top = bottom;
        node = next;
        // The walk stops once a row starts below both rectangles.
        if (top > maxY) break;
    }
    return result;
}

void TBaseVastTree::PaintSelectionRectangle(platform::TCanvas* target, int windowOrgX,
                                            const platform::TRect& selectionRect, const platform::TRect& targetRect) {
    namespace pf = platform;
    pf::TRect band = selectionRect;
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    // The blended band is used when that mode is set or themes are in use, and MMXAvailable is
    // true. Otherwise a focus rectangle is drawn.
    if ((drawSelectionMode_ == smBlendedRectangle || (states_ & tsUseThemes)) && MMXAvailable) {
        pf::TRect shifted = targetRect, blend;
        // The target rectangle is shifted by windowOrgX into the band's coordinates for the
        // overlap test, and the result is shifted back. Only the visible part is blended.
        pf::OffsetRect(&shifted, windowOrgX, 0);
        if (pf::IntersectRect(&blend, &shifted, &band)) {
            pf::OffsetRect(&blend, -windowOrgX, 0);
            AlphaBlend(nullptr, target->Handle(), blend, {0, 0}, bmConstantAlphaAndColor, selectionBlendFactor_,
                       pf::TColor(pf::ColorToRGB(colors_->GetColor(TVTColors::SelectionRectangleBlendColor))));
        }
        target->Brush()->SetColor(colors_->GetColor(TVTColors::SelectionRectangleBorderColor));
        target->FrameRect(band);
    } else {
        pf::HDC dc = target->Handle();
        // The text and background colors are set for the focus rectangle and then restored, so
        // later drawing on the canvas keeps its colors.
        pf::COLORREF text = pf::SetTextColor(dc, 0xFFFFFF), back = pf::SetBkColor(dc, 0);
        target->DrawFocusRect(band);
        pf::SetTextColor(dc, text);
        pf::SetBkColor(dc, back);
    }
}


// ---- change notification ----

void TBaseVastTree::Change(PVastNode node) {
    // The change is always advised. During an update nothing else happens here.
    AdviseChangeEvent(false, node, crIgnore);
    if (updateCount_ == 0) {
        // A positive delay outside synch mode defers the notification to the change timer.
        // Otherwise OnChange runs at once.
        if (changeDelay_ > 0 && !(states_ & tsSynchMode))
            StartTimer(ChangeTimer);
        else
            DoChange(node);
    }
}

void TBaseVastTree::DoChange(PVastNode node) {
    // The timer is stopped first, so a pending deferred change cannot report a second time.
    StopTimer(ChangeTimer);
    if (OnChange) OnChange(this, node);
    DoStateChange(0, tsChangePending);
    lastChangedNode_ = nullptr;
}

}  // namespace treeview
