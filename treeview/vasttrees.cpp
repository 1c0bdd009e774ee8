// The node store of TBaseVastTree: node records, creation, linking, deletion, moving
// and copying, lazy initialisation, counts and heights, and the tree's construction.
#include "treeview/vasttrees.h"
#include "treeview/vtclipboard.h"
#include "treeview/vtdragimage.h"
#include "treeview/vtheader.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "treeview/vtinternal.h"

namespace treeview {

using namespace platform;

void AcquireWorker();
void ReleaseWorker(TBaseVastTree* tree);

// Walks up the parent chain to the root, which is the only node linked to itself as its own
// sibling (see InitRootNode). The root's Parent field holds the owning tree, so that pointer is
// cast back and returned. For a node two levels deep the walk goes node, parent, root and returns
// root->Parent. A chain that ends in a null parent yields nullptr, and callers treat that as "no
// tree".
TBaseVastTree* TreeFromNode(PVastNode node) {
    Require(node != nullptr, "Node must not be nil.");
    while (node && node->NextSibling != node) node = node->Parent;
    return node ? reinterpret_cast<TBaseVastTree*>(node->Parent) : nullptr;
}

// ---- construction and destruction ----

TBaseVastTree::TBaseVastTree(TComponent* owner) : TCustomControl(owner) {
    // The tree formats are known from the first tree on, so that the formats another program
    // offers are recognised already by the first paste.
    InitializeClipboardFormats();
    SetControlStyle((ControlStyle() & ~csSetCaption) | csCaptureMouse | csOpaque | csReplicatable |
                    csDisplayDragImage | csReflector);
    SetBounds(0, 0, 200, 100);
    SetTabStop(true);
    SetParentColor(false);
    colors_ = std::make_unique<TVTColors>(this);
    scrollBarOptions_ = std::make_unique<TScrollBarOptions>(this);
    options_ = std::make_unique<TCustomVastTreeOptions>(this);
    header_ = std::make_unique<TVTHeader>(this);
    dragImage_ = std::make_unique<TVTDragImage>(this);
    dragImage_->SetRadialFade(true);
    dragImage_->SetImageAlpha(200);
    background_ = std::make_unique<TPicture>();
    plusBM_ = std::make_unique<TBitmap>();
    minusBM_ = std::make_unique<TBitmap>();
    // Creates a hidden message window and routes its messages into MessageProc. msgTarget_ owns
    // the handle and frees it through DeallocateHWnd; msgHandle_ keeps the raw value for use
    // elsewhere.
    msgTarget_.reset(AllocateHWnd([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
        return MessageProc(msg, wParam, lParam);
    }));
    msgHandle_ = msgTarget_.get();
    // The root is sized to the bare node record at first; AllocateInternalDataArea grows it later.
    // It takes the defaultNodeHeight_ in effect at this point.
    InitRootNode(sizeof(TVastNode));
    PrepareBitmaps(true, true);
    // Paired with the ReleaseWorker(this) call in the destructor.
    AcquireWorker();
}

// The teardown order matters. Editing is cancelled and the edit link dropped before Clear frees
// the nodes they may name. The root store is freed only after Clear, so root_ stays valid while
// children are deleted. options_ goes late, and ReadOnly() copes with its absence.
TBaseVastTree::~TBaseVastTree() {
    Destroying();
    ReleaseTransferLinks(true);
    // A read-only tree must still free its nodes.
    options_->SetMiscOptions(options_->MiscOptions() & ~toReadOnly);
    ReleaseWorker(this);
    DoCancelEdit();
    editLink_.Reset();
    dragImage_.reset();
    Clear();
    // Stops every timer id from ExpandTimer to SearchTimer inclusive, which relies on those ids
    // being numbered contiguously.
    for (unsigned id = ExpandTimer; id <= SearchTimer; ++id) StopTimer(id);
    msgTarget_.reset();
    msgHandle_ = nullptr;
    header_.reset();
    background_.reset();
    rootStore_.reset();
    root_ = nullptr;
    if (customCheckImages_) customCheckImages_->RemoveFreeNotification(this);
    dottedBrush_.reset();
    plusBM_.reset();
    minusBM_.reset();
    options_.reset();
    scrollBarOptions_.reset();
    colors_.reset();
}

// The root block comes from calloc/realloc rather than nodePool_, so it is returned with
// std::free.
void TBaseVastTree::NodeFree::operator()(TVastNode* node) const { std::free(node); }

void TBaseVastTree::MessageTargetFree::operator()(HWND handle) const { DeallocateHWnd(handle); }

void TBaseVastTree::BrushFree::operator()(HBRUSH brush) const { DeleteObject(brush); }

// Takes ownership of the given object and deletes the one held before.
void TBaseVastTree::SetOptionsObject(TCustomVastTreeOptions* options) { options_.reset(options); }

// calloc zeroes the block, so child links, counts and any internal data area of the root start at
// null or zero. allocSize may exceed sizeof(TVastNode) when called with a grown size.
void TBaseVastTree::InitRootNode(std::uint32_t allocSize) {
    auto* root = static_cast<PVastNode>(std::calloc(1, allocSize));
    if (!root) throw std::bad_alloc();
    // The hidden root stores its tree in Parent; TreeFromNode reads it back.
    root->Parent = reinterpret_cast<PVastNode>(this);
    // The self-links are what marks this node as the root during TreeFromNode's walk; real nodes
    // never link to themselves.
    root->PrevSibling = root;
    root->NextSibling = root;
    root->States = vsInitialized | vsExpanded | vsHasChildren | vsVisible;
    root->NodeHeight = defaultNodeHeight_;
    root->TotalHeight = defaultNodeHeight_;
    // The root counts itself, which is why TotalCount() subtracts one.
    root->TotalCount = 1;
    root->VerticalAlignment = 50;
    rootStore_.reset(root);
    root_ = root;
}

bool TBaseVastTree::IsLoadingOrDesigning() const { return ComponentState() & (csLoading | csDesigning); }

// Reports false when no options object exists, for example once the destructor has released
// options_.
bool TBaseVastTree::ReadOnly() const { return options_ && (options_->MiscOptions() & toReadOnly); }

// Accepts only nodes whose root chain leads to this tree and that are not marked vsDeleting; the
// root itself passes. On failure, debug builds throw EAssertionFailed, while other builds return
// false and callers quietly give up.
bool TBaseVastTree::CheckOwnNode(PVastNode node) const {
    if (node && TreeFromNode(node) == this && !(node->States & vsDeleting)) return true;
#ifndef NDEBUG
    throw EAssertionFailed("Node does not belong to this tree or is being deleted.");
#else
    return false;
#endif
}

// While loading, SetRootNodeCount only stores the wanted count in root_->ChildCount and sets
// tsNeedRootCountUpdate. Here the count is zeroed so that SetChildCount does not see "no change"
// and actually builds the nodes. For example, a stored 5 becomes 0 and then SetChildCount(root_,
// 5) creates five nodes.
void TBaseVastTree::Loaded() {
    TCustomControl::Loaded();
    if ((states_ & tsNeedRootCountUpdate) && root_->ChildCount > 0) {
        // The flag is cleared first, so this block runs only once per load.
        DoStateChange(0, tsNeedRootCountUpdate);
        TVTMiscOptions misc = options_->MiscOptions();
        // SetChildCount refuses to work on a read-only tree, so the flag is lifted for the build
        // and then restored.
        options_->SetMiscOptions(misc & ~toReadOnly);
        std::uint32_t count = root_->ChildCount;
        root_->ChildCount = 0;
        BeginUpdate();
        SetChildCount(root_, count);
        EndUpdate();
        options_->SetMiscOptions(misc);
    }
}

// Copies settings from another tree; any other source goes to the base class. A read-only tree
// ignores the call entirely.
void TBaseVastTree::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TBaseVastTree*>(source);
    if (!other) {
        TCustomControl::Assign(source);
        return;
    }
    if (ReadOnly()) return;
    SetAutoScrollDelay(other->AutoScrollDelay());
    SetAutoScrollInterval(other->AutoScrollInterval());
    SetChangeDelay(other->ChangeDelay());
    SetCheckImageKind(other->CheckImageKind());
    SetColor(other->Color());
    colors_->Assign(other->Colors());
    SetDefaultNodeHeight(other->DefaultNodeHeight());
    SetDefaultPasteMode(other->DefaultPasteMode());
    SetEnabled(other->Enabled());
    SetIndent(other->Indent());
    SetMargin(other->Margin());
    SetNodeAlignment(other->NodeAlignment());
    // If the data size changes outside loading and design, SetNodeDataSize discards all nodes and
    // rebuilds the same number of blank ones. It therefore runs before the root count is copied.
    SetNodeDataSize(other->NodeDataSize());
    options_->Assign(other->TreeOptions());
    // Only the number of top-level nodes crosses over; the new nodes are blank and carry none of
    // the source tree's content.
    SetRootNodeCount(other->RootNodeCount());
    scrollBarOptions_->Assign(other->ScrollBarOptions());
    SetVisible(other->Visible());
    SetSelectionCurveRadius(other->SelectionCurveRadius());
    SetSelectionBlendFactor(other->SelectionBlendFactor());
}

// Skipped while no window handle exists or the component is still loading.
void TBaseVastTree::InvalidateTree() {
    if (HandleAllocated() && !(ComponentState() & csLoading)) Invalidate();
}


// ---- node data ----

void TBaseVastTree::NodeDataSizeMissing() { Require(false, "NodeDataSize not initialized."); }

void* TBaseVastTree::InternalData(PVastNode) const { return nullptr; }

// Reserves size bytes in every node after the record header and returns that area's offset from
// the node's start. It must run before any node exists, because nodes already made would lack the
// space. For example, with a 16-byte step and no areas yet, asking for 5 returns sizeof(TVastNode)
// and reserves 16; a following request for 20 returns sizeof(TVastNode)+16 and brings the total to
// 48.
std::uint32_t TBaseVastTree::AllocateInternalDataArea(std::uint32_t size) {
    Require(root_->FirstChild == nullptr, "Internal data allocation must be done before any node is created.");
    std::uint32_t result = sizeof(TVastNode) + totalInternalDataSize_;
    std::uint32_t oldSize = result;
    // Areas keep whole steps of the strictest alignment, so that the caller's data area
    // after them holds pointers and doubles on their own alignment.
    constexpr std::uint32_t step = alignof(std::max_align_t);
    totalInternalDataSize_ += (size + step - 1) & ~(step - 1);
    std::uint32_t newSize = sizeof(TVastNode) + totalInternalDataSize_;
    // The root is enlarged as well, so that it has the same layout as every other node.
    auto* root = static_cast<PVastNode>(std::realloc(root_, newSize));
    if (!root) throw std::bad_alloc();
    (void)rootStore_.release();
    rootStore_.reset(root);
    // realloc leaves the added bytes undefined; zeroing them keeps the root matching its calloc
    // start.
    std::memset(reinterpret_cast<char*>(root) + oldSize, 0, newSize - oldSize);
    // realloc may move the block, so the self-links are repointed to the new address.
    root->PrevSibling = root;
    root->NextSibling = root;
    root_ = root;
    return result;
}

// Values below -1 become -1, which ResolveNodeDataSize later resolves through OnGetNodeDataSize.
// While loading or designing only the value is stored. Otherwise the existing nodes, allocated
// with the old size, are thrown away and the same count of blank top-level nodes is made.
void TBaseVastTree::SetNodeDataSize(std::int32_t value) {
    if (value < -1) value = -1;
    if (value == nodeDataSize_) return;
    nodeDataSize_ = value;
    if (IsLoadingOrDesigning()) return;
    std::uint32_t count = root_->ChildCount;
    Clear();
    SetRootNodeCount(count);
}

// Starts from zero, so with no handler the answer is zero.
void TBaseVastTree::ValidateNodeDataSize(std::int32_t& size) {
    size = 0;
    if (OnGetNodeDataSize) OnGetNodeDataSize(this, size);
}

// Asks the handler only while the size is still -1 and not in design mode. The answer is cached,
// so it is asked once, and negative answers become zero: a reply of -3 stores 0.
void TBaseVastTree::ResolveNodeDataSize() {
    if (nodeDataSize_ == -1 && !(ComponentState() & csDesigning)) {
        std::int32_t size = 0;
        ValidateNodeDataSize(size);
        nodeDataSize_ = size < 0 ? 0 : size;
    }
}

// The size is the record header, plus all internal areas, plus the user data, except in design
// mode where the user data is left out. The node comes back unlinked and uninitialised, counting
// only itself, so InitNode runs on its first access.
PVastNode TBaseVastTree::MakeNewNode() {
    ResolveNodeDataSize();
    std::size_t size = sizeof(TVastNode) + totalInternalDataSize_;
    if (!(ComponentState() & csDesigning) && nodeDataSize_ > 0) size += std::size_t(nodeDataSize_);
    auto* node = static_cast<PVastNode>(nodePool_.Allocate(size));
    node->TotalCount = 1;
    node->NodeHeight = defaultNodeHeight_;
    node->TotalHeight = defaultNodeHeight_;
    node->States = vsVisible;
    node->VerticalAlignment = 50;
    return node;
}

// ---- counts and heights ----

void TBaseVastTree::AdjustTotalCount(PVastNode node, std::int64_t value, bool relative) {
    std::int64_t diff = relative ? value : value - std::int64_t(node->TotalCount);
    if (diff == 0) return;
    while (node) {
        node->TotalCount = std::uint32_t(std::int64_t(node->TotalCount) + diff);
        node = node == root_ ? nullptr : node->Parent;
    }
}

// Works like AdjustTotalCount but stops climbing where height no longer adds up. It stops after
// the root, after a hidden node whose height its parent does not include, and before a collapsed
// parent, whose total is only its own height. For example, a visible leaf growing from 18 to 26
// adds 8 to each expanded ancestor.
void TBaseVastTree::AdjustTotalHeight(PVastNode node, std::int64_t value, bool relative) {
    std::int64_t diff = relative ? value : value - std::int64_t(node->TotalHeight);
    if (diff == 0) return;
    for (;;) {
        node->TotalHeight = std::uint32_t(std::int64_t(node->TotalHeight) + diff);
        if (node == root_ || !(node->States & vsVisible)) break;
        node = node->Parent;
        if (!node || !(node->States & vsExpanded)) break;
    }
}

// Rebuilds the counts recursively: each node counts itself plus its children's totals. The
// recursion depth equals the tree's depth.
void TBaseVastTree::FixupTotalCount(PVastNode node) {
    node->TotalCount = 1;
    for (PVastNode child = node->FirstChild; child; child = child->NextSibling) {
        FixupTotalCount(child);
        node->TotalCount += child->TotalCount;
    }
}

// Children are recomputed even under a collapsed node, so their totals are already right when it
// expands. Only visible children of an expanded node add to its total.
void TBaseVastTree::FixupTotalHeight(PVastNode node) {
    node->TotalHeight = node->NodeHeight;
    for (PVastNode child = node->FirstChild; child; child = child->NextSibling) {
        FixupTotalHeight(child);
        if ((node->States & vsExpanded) && (child->States & vsVisible)) node->TotalHeight += child->TotalHeight;
    }
}

// ---- linking ----

// Appends a node behind the parent's last child: links and index only, no counts.
void TBaseVastTree::LinkLastChild(PVastNode parent, PVastNode child) {
    child->Parent = parent;
    child->NextSibling = nullptr;
    child->PrevSibling = parent->LastChild;
    // The index follows the current last child: after index 3 the new child gets 4, and under an
    // empty parent it gets 0 and also becomes FirstChild.
    child->Index = parent->LastChild ? parent->LastChild->Index + 1 : 0;
    if (parent->LastChild)
        parent->LastChild->NextSibling = child;
    else
        parent->FirstChild = child;
    parent->LastChild = child;
}

// Links a detached node, with its subtree, relative to destination according to mode, and
// renumbers the following siblings. It then updates the parent's ChildCount and vsHasChildren,
// along with target's counts, heights, visible row count and hidden-children flag. target must be
// the tree that owns destination. With amNoWhere only the state marks are cleared.
void TBaseVastTree::InternalConnectNode(PVastNode node, PVastNode destination, TBaseVastTree* target,
                                        TVTNodeAttachMode mode) {
    switch (mode) {
        case amNoWhere:
            break;
        // The node takes destination's index, and destination and every later sibling move up by
        // one. Inserting before index 2 among 0..4 gives the node 2, and the old 2..4 become 3..5.
        case amInsertBefore: {
            node->PrevSibling = destination->PrevSibling;
            destination->PrevSibling = node;
            node->NextSibling = destination;
            node->Parent = destination->Parent;
            node->Index = destination->Index;
            if (node->PrevSibling)
                node->PrevSibling->NextSibling = node;
            else
                node->Parent->FirstChild = node;
            for (PVastNode run = destination; run; run = run->NextSibling) ++run->Index;
            break;
        }
        // The node first copies destination's index, and the loop starting at the node raises it
        // and every follower by one. Inserting after index 2 gives the node 3, and the old 3 and 4
        // become 4 and 5.
        case amInsertAfter: {
            node->NextSibling = destination->NextSibling;
            destination->NextSibling = node;
            node->PrevSibling = destination;
            node->Parent = destination->Parent;
            if (node->NextSibling)
                node->NextSibling->PrevSibling = node;
            else
                node->Parent->LastChild = node;
            node->Index = destination->Index;
            for (PVastNode run = node; run; run = run->NextSibling) ++run->Index;
            break;
        }
        // The node becomes index 0 and every existing child shifts up by one.
        case amAddChildFirst: {
            node->PrevSibling = nullptr;
            node->NextSibling = destination->FirstChild;
            if (destination->FirstChild)
                destination->FirstChild->PrevSibling = node;
            else
                destination->LastChild = node;
            destination->FirstChild = node;
            node->Parent = destination;
            node->Index = 0;
            for (PVastNode run = node->NextSibling; run; run = run->NextSibling) ++run->Index;
            break;
        }
        case amAddChildLast:
            LinkLastChild(destination, node);
            break;
    }
    // The node arrives in its new place with none of these marks, so a node taken out of a
    // deletion or clipboard context starts clean.
    node->States &= ~(vsChecking | vsCutOrCopy | vsDeleting | vsClearing);
    if (mode == amNoWhere) return;

    PVastNode parent = node->Parent;
    ++parent->ChildCount;
    parent->States |= vsHasChildren;
    // The node's TotalCount covers its whole subtree, so the parent and all of its ancestors in
    // the target tree grow by that amount.
    target->AdjustTotalCount(parent, node->TotalCount, true);
    // Height is added only if the new node will take rows: its parent is expanded and the node is
    // visible.
    if ((parent->States & vsExpanded) && (node->States & vsVisible))
        target->AdjustTotalHeight(parent, node->TotalHeight, true);
    // When IsShown reports the node, it adds itself plus its shown descendants to the target's row
    // count.
    if (target->IsShown(node)) target->visibleCount_ += target->CountVisibleChildren(node) + 1;
    // The root does not keep this flag. A visible arrival clears it, a hidden node that becomes
    // the only child sets it, and a hidden node joining other children leaves it as it was.
    if (parent != target->root_) {
        if (node->States & vsVisible)
            parent->States &= ~vsAllChildrenHidden;
        else if (parent->ChildCount == 1)
            parent->States |= vsAllChildrenHidden;
    }
}

// Unlinks a node from its parent and siblings while keeping its subtree intact. It also removes
// the node's counts and height from the ancestors and its shown rows from visibleCount_. keepFocus
// lets a move keep the focused node. A node already marked vsDeleting stops after the focus and
// anchor handling, because DeleteChildren has already cut it out, adjusted visibleCount_, and
// resets the parent's totals itself.
void TBaseVastTree::InternalDisconnectNode(PVastNode node, bool keepFocus, bool reindex) {
    Require(node && node != root_, "Node must neither be nil nor the root node.");
    if (node == focusedNode_ && !keepFocus) {
        DoFocusNode(nullptr, false);
        DoFocusChange(focusedNode_, focusedColumn_);
    }
    if (node == rangeAnchor_) ResetRangeAnchor();
    PVastNode parent = node->Parent;
    if (node->States & vsDeleting) return;

    // These values are taken while the node is still linked under its parent and before any count
    // changes.
    bool wasShown = IsShown(node);
    node->States &= ~vsChecking;
    --parent->ChildCount;
    bool adjustHeight = (parent->States & vsExpanded) && (node->States & vsVisible);
    std::uint32_t shownBelow = wasShown ? CountVisibleChildren(node) + 1 : 0;
    // A parent left without children loses vsHasChildren, and a non-root parent also collapses.
    // The root stays expanded as InitRootNode made it.
    if (parent->ChildCount == 0) {
        parent->States &= ~(vsAllChildrenHidden | vsHasChildren);
        if (parent != root_) parent->States &= ~vsExpanded;
    }
    AdjustTotalCount(parent, -std::int64_t(node->TotalCount), true);
    if (adjustHeight) AdjustTotalHeight(parent, -std::int64_t(node->TotalHeight), true);
    visibleCount_ -= shownBelow;

    if (node->PrevSibling)
        node->PrevSibling->NextSibling = node->NextSibling;
    else
        parent->FirstChild = node->NextSibling;
    if (node->NextSibling) {
        node->NextSibling->PrevSibling = node->PrevSibling;
        // Callers pass false when a later step renumbers anyway. Removing index 1 of 0..3
        // renumbers the followers 2 and 3 to 1 and 2.
        if (reindex) {
            std::uint32_t index = node->Index;
            for (PVastNode run = node->NextSibling; run; run = run->NextSibling) run->Index = index++;
        }
    } else {
        parent->LastChild = node->PrevSibling;
    }
    // The flag is decided once the node has left its parent.
    if (parent != root_ && !(parent->States & vsClearing)) {
        // A parent under vsClearing is skipped; DeleteChildren resets it as a whole. Inside an
        // update bracket the check is only flagged through tsUpdateHiddenChildrenNeeded.
        if (updateCount_ == 0)
            DetermineHiddenChildrenFlag(parent);
        else
            states_ |= tsUpdateHiddenChildrenNeeded;
    }
}

// The shape of the tree changed: the position cache is rebuilt and the window follows,
// at once outside an update bracket, else at its end.
void TBaseVastTree::AfterShapeChange() {
    InvalidateCache();
    if (updateCount_ > 0) return;
    ValidateCache();
    UpdateScrollBars(true);
    InvalidateTree();
}

// ---- creating ----

void TBaseVastTree::SetRootNodeCount(std::uint32_t value) {
    if (ComponentState() & csLoading) {
        root_->ChildCount = value;
        DoStateChange(tsNeedRootCountUpdate);
        return;
    }
    if (root_->ChildCount == value) return;
    BeginUpdate();
    InterruptValidation();
    SetChildCount(root_, value);
    EndUpdate();
}

// A null node stands for the root.
std::uint32_t TBaseVastTree::GetChildCount(PVastNode node) const { return NodeOrRoot(node)->ChildCount; }

// Grows by appending blank children at the end, or shrinks by deleting from the end; zero deletes
// all children. Growing from 3 to 5 appends two nodes with indexes 3 and 4. The scope guard then
// adds 2 to ChildCount and the counts, adds their heights when the node is expanded, and adds 2
// rows when the node is also shown.
void TBaseVastTree::SetChildCount(PVastNode node, std::uint32_t count) {
    node = NodeOrRoot(node);
    if (ReadOnly()) return;
    if (node != root_ && !CheckOwnNode(node)) return;
    if (count == 0) {
        DeleteChildren(node);
        return;
    }
    if (count == node->ChildCount) return;
    InterruptValidation();
    if (count > node->ChildCount) {
        node->States |= vsHasChildren;
        // New children are visible, so the "all hidden" mark cannot hold any more.
        node->States &= ~(vsAllChildrenHidden | vsHeightMeasured);
        std::uint32_t added = 0;
        std::int64_t heights = 0;
        // The children made so far are counted also when memory runs out midway.
        {
            TScopeExit account([&] {
                if (node->States & vsExpanded) {
                    AdjustTotalHeight(node, heights, true);
                    if (IsShown(node)) visibleCount_ += added;
                }
                AdjustTotalCount(node, added, true);
                node->ChildCount += added;
                InvalidateCache();
            });
            // wanted is fixed once at the start, because LinkLastChild leaves ChildCount alone;
            // only the guard above adds the new children to it.
            for (std::uint32_t wanted = count - node->ChildCount; added < wanted; ++added) {
                PVastNode child = MakeNewNode();
                LinkLastChild(node, child);
                heights += child->TotalHeight;
            }
        }
    } else {
        while (node->ChildCount > count && node->LastChild) InternalDeleteNode(node->LastChild, true);
    }
    if (updateCount_ == 0) {
        ValidateCache();
        UpdateScrollBars(true);
        InvalidateTree();
    }
    StructureChange(EventNode(node), crChildAdded);
    AutoSortChildren(node);
}

// Appends one child through SetChildCount and then refreshes the window once here. The parent is
// initialised first, so any children its initialisation produces come before the new one, and the
// result is the parent's last child.
PVastNode TBaseVastTree::AddChild(PVastNode parent, void* userData) {
    if (ReadOnly()) return nullptr;
    // Without an edit under way or pending there is nothing to cancel (and no edit timer to
    // stop): adding many nodes does not go to the message queue once each.
    if (states_ & (tsEditing | tsEditPending)) DoCancelEdit();
    parent = NodeOrRoot(parent);
    if (parent != root_ && !CheckOwnNode(parent)) return nullptr;
    InitIfNeeded(parent);
    {
        // Holds updateCount_ nested for the call, so SetChildCount's own refresh, which runs only
        // at zero, is skipped.
        TNestingScope quiet(updateCount_);
        SetChildCount(parent, parent->ChildCount + 1);
    }
    parent->States &= ~vsAllChildrenHidden;
    PVastNode result = parent->LastChild;
    InvalidateCache();
    if (updateCount_ == 0) {
        ValidateCache();
        if (states_ & tsStructureChangePending) StructureChange(EventNode(parent), crChildAdded);
        UpdateScrollBars(true);
        InvalidateTree();
    }
    bool stored = SetInitialUserData(result, userData);
    AutoSortChildren(parent);
    if (!stored) RaiseTreeError(teNoUserDataSpace);
    return result;
}

// Initial user data that finds no room fails only after its node is in place, the tree
// fully brought up to date: the caller that catches the error finds a consistent tree
// holding the new, empty node.
bool TBaseVastTree::SetInitialUserData(PVastNode node, void* userData) {
    if (!userData) return true;
    ResolveNodeDataSize();
    // The pointer is stored whole, so the area must hold one.
    if (nodeDataSize_ < std::int32_t(sizeof(void*))) return false;
    std::memcpy(GetNodeData(node), &userData, sizeof(void*));
    node->States |= vsInitialUserData;
    return true;
}

// Creates one node placed relative to node. A null node or the root turns "before" into first
// child and "after" into last child. For child modes the parent is initialised first. amNoWhere
// returns nullptr before anything is allocated.
PVastNode TBaseVastTree::InsertNode(PVastNode node, TVTNodeAttachMode mode, void* userData) {
    if (mode == amNoWhere) return nullptr;
    if (states_ & (tsEditing | tsEditPending)) DoCancelEdit();
    node = NodeOrRoot(node);
    if (node != root_ && !CheckOwnNode(node)) return nullptr;
    InterruptValidation();
    PVastNode result = MakeNewNode();
    if (node == root_) {
        if (mode == amInsertBefore) mode = amAddChildFirst;
        if (mode == amInsertAfter) mode = amAddChildLast;
    }
    if (mode == amAddChildFirst || mode == amAddChildLast) InitIfNeeded(node);
    InternalConnectNode(result, node, this, mode);
    AfterShapeChange();
    StructureChange(result, crNodeAdded);
    bool stored = SetInitialUserData(result, userData);
    AutoSortChildren(result->Parent);
    if (!stored) RaiseTreeError(teNoUserDataSpace);
    return result;
}

// ---- deleting ----

void TBaseVastTree::DeleteNode(PVastNode node, bool reindex) {
    if (!node || node == root_ || ReadOnly()) return;
    if (!CheckOwnNode(node)) return;
    InternalDeleteNode(node, reindex);
}

// The order is fixed: notify (unless the parent is being cleared, where DeleteChildren reports
// once), unselect, delete the children, unlink, drop the node from the drag list, and only then
// free it. Outside an update bracket, selection removal runs with tsSynchMode forced on, and the
// earlier setting is restored afterwards.
void TBaseVastTree::InternalDeleteNode(PVastNode node, bool reindex) {
    Require(!(states_ & tsIterating), "Deleting nodes during tree iteration leads to invalid pointers.");
    PVastNode parent = node->Parent;
    bool parentClearing = parent->States & vsClearing;
    if (!parentClearing) StructureChange(EventNode(parent), crChildDeleted);
    InterruptValidation();
    if (node->States & vsSelected) {
        if (updateCount_ > 0) {
            InternalRemoveFromSelection(node);
        } else {
            bool wasSynch = states_ & tsSynchMode;
            states_ |= tsSynchMode;
            RemoveFromSelection(node);
            if (!wasSynch) states_ &= ~tsSynchMode;
        }
    }
    if (states_ & tsHint) DoStateChange(0, tsHint);
    // Descendants go first, so each of them passes through DoFreeNode before this node's memory is
    // released.
    DeleteChildren(node);
    InternalDisconnectNode(node, false, reindex);
    if (!dragSelection_.empty()) ForgetDraggedNode(node);
    DoFreeNode(node);
    // When the parent is clearing, DeleteChildren resets and refreshes it once after all of its
    // children are gone.
    if (!parentClearing) {
        if (parent != root_) DetermineHiddenChildrenFlag(parent);
        AfterShapeChange();
    }
}

// Removes every child of node, or of the root when node is null. Nodes already marked vsDeleting
// skip CheckOwnNode, which would refuse them; that is how InternalDeleteNode's nested call for a
// dying node gets through. The parent's counts are reset once at the end rather than per child.
void TBaseVastTree::DeleteChildren(PVastNode node, bool resetHasChildren) {
    node = NodeOrRoot(node);
    if (!node->FirstChild || ReadOnly()) return;
    if (node != root_ && !(node->States & vsDeleting) && !CheckOwnNode(node)) return;
    Require(!(states_ & tsIterating), "Deleting nodes during tree iteration leads to invalid pointers.");
    {
        TNestingScope quiet(updateCount_);
        InterruptValidation();
        // Rows are subtracted only when these children are on screen: under the root, or under a
        // shown, expanded node. Each visible direct child takes one row, and the nested call for
        // that child decides the same way for its own children.
        bool countVisible = node == root_ || (IsShown(node) && (node->States & vsExpanded));
        // vsClearing tells InternalDeleteNode to skip per-child notices and refreshes, and tells
        // InternalDisconnectNode to skip the hidden-children check.
        node->States |= vsClearing;
        PVastNode child = node->LastChild;
        while (child) {
            PVastNode previous = child->PrevSibling;
            if (countVisible && (child->States & vsVisible)) --visibleCount_;
            // Marked and cut from the chain before deletion, so InternalDisconnectNode returns
            // early and the sibling list never points at freed memory.
            child->States |= vsDeleting;
            child->PrevSibling = nullptr;
            if (previous) previous->NextSibling = nullptr;
            node->LastChild = previous;
            InternalDeleteNode(child, false);
            child = previous;
        }
        node->States &= ~vsClearing;
        if (resetHasChildren) node->States &= ~vsHasChildren;
        if (node != root_) node->States &= ~vsExpanded;
        node->ChildCount = 0;
        node->FirstChild = nullptr;
        node->LastChild = nullptr;
        // A root or a dying node is reset directly. Otherwise the drop is sent to the ancestors as
        // well: a node with TotalCount 7 set absolutely to 1 passes -6 up the chain.
        if (node == root_ || (node->States & vsDeleting)) {
            node->TotalHeight = node->NodeHeight;
            node->TotalCount = 1;
        } else {
            AdjustTotalHeight(node, node->NodeHeight, false);
            AdjustTotalCount(node, 1, false);
        }
    }
    InvalidateCache();
    if (updateCount_ == 0) {
        PackSelection();
        ValidateCache();
        UpdateScrollBars(true);
        InvalidateTree();
    }
    StructureChange(EventNode(node), crChildDeleted);
}

// Clears every tree field that points at this node so that none is left dangling. A pending mouse
// or key check ends together with checkNode_. OnFreeNode fires only for nodes that were
// initialised or hold initial user data, and the memory then goes back to nodePool_.
void TBaseVastTree::DoFreeNode(PVastNode node) {
    if (node == lastChangedNode_) lastChangedNode_ = nullptr;
    if (node == lastStructureChangeNode_) lastStructureChangeNode_ = nullptr;
    if (node == hotNode_) hotNode_ = nullptr;
    if (node == dropTargetNode_) dropTargetNode_ = nullptr;
    if (node == lastSearchNode_) lastSearchNode_ = nullptr;
    if (node == pendingEditNode_) pendingEditNode_ = nullptr;
    if (node == checkNode_) {
        checkNode_ = nullptr;
        DoStateChange(0, tsMouseCheckPending | tsKeyCheckPending);
    }
    if ((node->States & (vsInitialized | vsInitialUserData)) && OnFreeNode) OnFreeNode(this, node);
    nodePool_.Free(node);
}

// Walks the sorted selection from its end, so later nodes go first. A node is renumbered only when
// the previous entry has another parent, which makes it the earliest deleted of its sibling run.
// For selected siblings at indexes 1, 3 and 4, index 4 and index 3 go without renumbering, and
// index 1 renumbers every follower.
void TBaseVastTree::DeleteSelectedNodes() {
    if (selectedCount_ <= 0 || ReadOnly()) return;
    Updating([&] {
        std::vector<PVastNode> nodes = GetSortedSelection(true);
        for (std::size_t i = nodes.size(); i-- > 1;)
            DeleteNode(nodes[i], nodes[i]->Parent != nodes[i - 1]->Parent);
        if (!nodes.empty()) DeleteNode(nodes[0], true);
    });
}

// A read-only tree is cleared only while csDestroying is set. Every cached node pointer is dropped
// before the nodes are freed, and the scroll offset returns to the top.
void TBaseVastTree::Clear() {
    if (ReadOnly() && !(ComponentState() & csDestroying)) return;
    Updating([&] {
        InterruptValidation();
        DoCancelEdit();
        // The clipboard must not keep data that names nodes about to go.
        ReleaseTransferLinks(false);
        if (states_ & (tsCopyPending | tsCutPending)) DoStateChange(0, tsCopyPending | tsCutPending);
        ClearSelection();
        focusedNode_ = nullptr;
        lastChangedNode_ = nullptr;
        hotNode_ = nullptr;
        dropTargetNode_ = nullptr;
        lastSearchNode_ = nullptr;
        checkNode_ = nullptr;
        rangeAnchor_ = nullptr;
        DeleteChildren(root_, true);
        visibleCount_ = 0;
        offsetY_ = 0;
    });
}

// ---- moving and copying ----

namespace {
// The root has no siblings, so "before" and "after" become first and last child.
TVTNodeAttachMode MapToRootMode(TVTNodeAttachMode mode) {
    if (mode == amInsertBefore) return amAddChildFirst;
    if (mode == amInsertAfter) return amAddChildLast;
    return mode;
}
}  // namespace

// The target is initialised, or its announced but not yet created children are created now.
// ChildrenInitialized treats vsHasChildren with ChildCount 0 as "not created yet", and once nodes
// were attached that test could no longer see it.
void TBaseVastTree::PrepareTarget(PVastNode target) {
    if (!(target->States & vsInitialized))
        InitNode(target);
    else if ((target->States & vsHasChildren) && target->ChildCount == 0)
        InitChildren(target);
}

// Within one tree, nodes are unlinked and relinked and keep their identity. Into another tree,
// they are copied through the tree stream and the originals are then deleted. A source equal to
// target is allowed only for moving its children beside it. A null target means first child of
// this tree's root. OnNodeMoving can veto the move.
void TBaseVastTree::MoveTo(PVastNode source, PVastNode target, TVTNodeAttachMode mode, bool childrenOnly) {
    if (TreeFromNode(source) != this) throw EAssertionFailed("The source tree must contain the source node.");
    bool allowed = source != target ||
                   (childrenOnly && (mode == amInsertBefore || mode == amInsertAfter));
    if (!allowed || mode == amNoWhere || source == root_ || ReadOnly()) return;
    if (source->States & vsDeleting) return;
    TBaseVastTree* targetTree = this;
    if (!target) {
        target = root_;
        mode = amAddChildFirst;
    } else {
        targetTree = TreeFromNode(target);
        if (!targetTree || (target->States & vsDeleting)) return;
    }
    if (target == targetTree->root_) mode = MapToRootMode(mode);
    targetTree->PrepareTarget(target);

    PVastNode reported = source;
    allowed = DoNodeMoving(source, targetTree->EventNode(target));
    if (allowed && targetTree == this) {
        // Refuses to move a node under its own descendant.
        if (source != target && HasAsParent(target, source))
            RaiseTreeError(teMoveIntoChild);
        InterruptValidation();
        // Each node leaves with its whole subtree, so counts move together with it.
        auto moveOne = [&](PVastNode node, bool reindex) {
            InternalDisconnectNode(node, true, reindex);
            InternalConnectNode(node, target, this, mode);
            DoNodeMoved(node);
        };
        if (!childrenOnly) {
            moveOne(source, true);
        } else if (mode == amAddChildFirst) {
            for (PVastNode child = source->LastChild; child;) {
                PVastNode previous = child->PrevSibling;
                // Every child of the source leaves, so renumbering the ones still waiting would be
                // wasted work.
                moveOne(child, false);
                child = previous;
            }
        } else {
            for (PVastNode child = source->FirstChild; child;) {
                PVastNode next = child->NextSibling;
                moveOne(child, false);
                child = next;
            }
        }
    } else if (allowed) {
        // The list is taken before copying so that the source's links are not read while the
        // target changes.
        std::vector<PVastNode> nodes;
        if (childrenOnly)
            for (PVastNode child = source->FirstChild; child; child = child->NextSibling) nodes.push_back(child);
        else
            nodes.push_back(source);
        {
            TUpdateScope<TBaseVastTree> bracket(*targetTree);
            targetTree->InterruptValidation();
            for (PVastNode node : nodes) {
                PVastNode copy = targetTree->CopySubtree(node);
                targetTree->InternalConnectNode(copy, target, targetTree, mode);
                DoNodeMoved(copy);
            }
        }
        // The source goes away: the notification names what is left of it.
        if (!childrenOnly) reported = EventNode(source->Parent);
        Updating([&] {
            if (childrenOnly)
                DeleteChildren(source);
            else
                InternalDeleteNode(source, true);
        });
    }
    InvalidateCache();
    if (updateCount_ == 0 && allowed) {
        ValidateCache();
        UpdateScrollBars(true);
        InvalidateTree();
        if (targetTree != this) targetTree->InvalidateTree();
    }
    StructureChange(reported, crNodeMoved);
}

void TBaseVastTree::MoveTo(PVastNode source, TBaseVastTree* tree, TVTNodeAttachMode mode, bool childrenOnly) {
    if (tree) MoveTo(source, tree->root_, mode, childrenOnly);
}

// The copy is allocated by this tree and so is sized by this tree's data settings, even when the
// source belongs to another tree.
PVastNode TBaseVastTree::CopySubtree(PVastNode source) {
    // Through the tree stream, so that user data crosses by OnSaveNode/OnLoadNode.
    TMemoryStream stream;
    TreeFromNode(source)->WriteNode(stream, source);
    stream.SetPosition(0);
    return ReadDetachedNode(stream);
}

// Frees a subtree that was never linked, children first, without OnFreeNode and without touching
// any counts.
void TBaseVastTree::FreeUnlinked(PVastNode node) {
    for (PVastNode child = node->FirstChild; child;) {
        PVastNode next = child->NextSibling;
        FreeUnlinked(child);
        child = next;
    }
    nodePool_.Free(node);
}

// Returns the last accepted copy, or nullptr if that one was vetoed. With childrenOnly it returns
// the target's event node instead. Copies are connected before OnNodeCopying is asked, and a
// vetoed copy is deleted again through the normal path.
PVastNode TBaseVastTree::CopyTo(PVastNode source, PVastNode target, TVTNodeAttachMode mode, bool childrenOnly) {
    if (TreeFromNode(source) != this) throw EAssertionFailed("The source tree must contain the source node.");
    if (mode == amNoWhere || source == root_ || (source->States & vsDeleting)) return nullptr;
    TBaseVastTree* targetTree = this;
    if (!target) {
        target = root_;
        mode = amAddChildFirst;
    } else {
        targetTree = TreeFromNode(target);
        if (!targetTree || (target->States & vsDeleting)) return nullptr;
    }
    // Only the receiving tree must be writable; the source is only read.
    if (targetTree->ReadOnly()) return nullptr;
    if (target == targetTree->root_) mode = MapToRootMode(mode);
    targetTree->PrepareTarget(target);

    std::vector<PVastNode> nodes;
    if (childrenOnly)
        for (PVastNode child = source->FirstChild; child; child = child->NextSibling) nodes.push_back(child);
    else
        nodes.push_back(source);
    // Copy first, link afterwards: a copy into the source's own subtree stays finite.
    std::vector<PVastNode> copies;
    // Copies not linked yet are freed when anything below throws.
    TScopeFail freeCopies([&] {
        for (PVastNode copy : copies)
            if (copy) targetTree->FreeUnlinked(copy);  // made by the target tree, freed by it
    });
    copies.reserve(nodes.size());
    for (PVastNode node : nodes) copies.push_back(targetTree->CopySubtree(node));
    PVastNode result = nullptr;
    {
        TUpdateScope<TBaseVastTree> bracket(*targetTree);
        targetTree->InterruptValidation();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            PVastNode copy = copies[i];
            // Cleared before linking, so the failure guard never frees a node that is already in
            // the tree.
            copies[i] = nullptr;
            targetTree->InternalConnectNode(copy, target, targetTree, mode);
            if (DoNodeCopying(copy, targetTree->EventNode(target))) {
                DoNodeCopied(copy);
                result = copy;
            } else {
                targetTree->InternalDeleteNode(copy, true);
                result = nullptr;
            }
        }
    }
    targetTree->InvalidateCache();
    if (targetTree->updateCount_ == 0) {
        targetTree->ValidateCache();
        targetTree->UpdateScrollBars(true);
        targetTree->InvalidateTree();
    }
    targetTree->StructureChange(source, crNodeCopied);
    return childrenOnly ? targetTree->EventNode(target) : result;
}

PVastNode TBaseVastTree::CopyTo(PVastNode source, TBaseVastTree* tree, TVTNodeAttachMode mode, bool childrenOnly) {
    return tree ? CopyTo(source, tree->root_, mode, childrenOnly) : nullptr;
}

// ---- relations ----

bool TBaseVastTree::GetHasChildren(PVastNode node) const { return NodeOrRoot(node)->States & vsHasChildren; }

// Setting false deletes existing children before the flag is dropped.
void TBaseVastTree::SetHasChildren(PVastNode node, bool value) {
    if (!node || ReadOnly() || !CheckOwnNode(node)) return;
    if (value) {
        node->States |= vsHasChildren;
    } else {
        DeleteChildren(node);
        node->States &= ~vsHasChildren;
    }
}

// Reports false only for a node announced as having children whose children are not created yet.
bool TBaseVastTree::ChildrenInitialized(PVastNode node) const {
    node = NodeOrRoot(node);
    return !((node->States & vsHasChildren) && node->ChildCount == 0);
}

// Top-level nodes report nullptr; the hidden root is never returned.
PVastNode TBaseVastTree::GetNodeParent(PVastNode node) const {
    if (!node || node->Parent == root_ || node == root_) return nullptr;
    return node->Parent;
}

// Moves the node to the end of the new parent's children; the same parent is ignored.
void TBaseVastTree::SetNodeParent(PVastNode node, PVastNode parent) {
    if (node && parent && parent != node->Parent) MoveTo(node, parent, amAddChildLast, false);
}

// Initialises and creates every lazily announced node in the whole tree first, so the count is
// complete; the root's own unit is then subtracted.
std::uint32_t TBaseVastTree::TotalCount() {
    Updating([&] {
        ValidateNode(root_, true);
    });
    return root_->TotalCount - 1;
}

// The root counts as a parent of any other node without walking; a node is never its own parent.
bool TBaseVastTree::HasAsParent(PVastNode node, PVastNode potentialParent) const {
    if (!node || !potentialParent || node == potentialParent) return false;
    if (potentialParent == root_) return true;
    for (PVastNode run = node->Parent; run && run != root_; run = run->Parent)
        if (run == potentialParent) return true;
    return false;
}

// Top-level nodes are at level 0 and their children at 1.
std::uint32_t TBaseVastTree::GetNodeLevel(PVastNode node) const {
    std::uint32_t level = 0;
    if (!node || node == root_) return 0;
    for (PVastNode run = node->Parent; run && run != root_; run = run->Parent) ++level;
    return level;
}

// Adds the TotalCount of every earlier sibling at each level, plus one for each non-top-level
// ancestor itself. For top-level A with two children, then B whose children are D and C, the index
// of C is D's 1 plus 1 for B plus A's 3, which is 5.
std::uint32_t TBaseVastTree::AbsoluteIndex(PVastNode node) {
    if (!node || node == root_) return 0;
    std::uint32_t result = 0;
    for (PVastNode run = node; run != root_; run = run->Parent) {
        InitIfNeeded(run);
        for (PVastNode sibling = run->PrevSibling; sibling; sibling = sibling->PrevSibling) {
            InitIfNeeded(sibling);
            result += sibling->TotalCount;
        }
        if (run->Parent != root_) ++result;
    }
    return result;
}

// Positive when node2 lies deeper than node1.
std::int32_t TBaseVastTree::CountLevelDifference(PVastNode node1, PVastNode node2) const {
    Require(node1 && node2, "Both nodes must be Assigned.");
    return std::int32_t(GetNodeLevel(node2)) - std::int32_t(GetNodeLevel(node1));
}

// Counts, without recursion, the visible nodes under node that can be reached through expanded,
// visible ancestors. A hidden node's subtree is skipped, and so are the children of a collapsed
// one. After a last sibling the walk climbs until it finds a sibling to continue with, stopping at
// node. A collapsed node returns 0.
std::uint32_t TBaseVastTree::CountVisibleChildren(PVastNode node) const {
    if (!(node->States & vsExpanded)) return 0;
    std::uint32_t count = 0;
    PVastNode run = node->FirstChild;
    while (run) {
        bool descend = false;
        if (run->States & vsVisible) {
            ++count;
            descend = (run->States & vsExpanded) && run->FirstChild;
        }
        if (descend) {
            run = run->FirstChild;
            continue;
        }
        while (run && run != node && !run->NextSibling) run = run->Parent;
        run = (run && run != node) ? run->NextSibling : nullptr;
    }
    return count;
}

// Negative when node1 comes first in tree order, and an ancestor comes before its descendants.
// Otherwise both nodes are lifted to equal depth and then to siblings, and their indexes are
// subtracted: for top-level indexes 3 and 1 the result is 2. This relies on Index being current.
std::int32_t TBaseVastTree::CompareNodePositions(PVastNode node1, PVastNode node2) const {
    Require(node1 && node2, "Nodes must never be nil.");
    if (node1 == node2) return 0;
    if (HasAsParent(node1, node2)) return 1;
    if (HasAsParent(node2, node1)) return -1;
    std::uint32_t level1 = GetNodeLevel(node1), level2 = GetNodeLevel(node2);
    while (level1 > level2) node1 = node1->Parent, --level1;
    while (level2 > level1) node2 = node2->Parent, --level2;
    while (node1->Parent != node2->Parent) {
        node1 = node1->Parent;
        node2 = node2->Parent;
    }
    return std::int32_t(node1->Index) - std::int32_t(node2->Index);
}

void TBaseVastTree::SetDefaultNodeHeight(std::uint16_t value) {
    // Zero falls back to 18. Nodes already made keep their heights; only later nodes use the new
    // default.
    if (value == 0) value = 18;
    if (value == defaultNodeHeight_) return;
    defaultNodeHeight_ = value;
    InvalidateCache();
    InvalidateTree();
}

void TBaseVastTree::SetNodeHeight(PVastNode node, std::uint16_t value) {
    if (ReadOnly()) return;
    InternalSetNodeHeight(node, value);
}

// Unlike SetNodeHeight, this does not check ReadOnly. Changing a height from 18 to 30 adds 12 to
// the node's total and to every ancestor that shows it.
void TBaseVastTree::InternalSetNodeHeight(PVastNode node, std::uint16_t value) {
    if (!node || node == root_ || value == node->NodeHeight || !CheckOwnNode(node)) return;
    InterruptValidation();
    std::int64_t diff = std::int64_t(value) - node->NodeHeight;
    node->NodeHeight = value;
    AdjustTotalHeight(node, diff, true);
    AfterShapeChange();
}

// ---- initialisation ----

void TBaseVastTree::InitIfNeeded(PVastNode node) {
    if (node && !(node->States & vsInitialized)) InitNode(node);
}

void TBaseVastTree::CreateChildrenIfNeeded(PVastNode node) {
    if ((node->States & vsHasChildren) && node->ChildCount == 0) InitChildren(node);
}

// vsInitialized is set before the handler runs, so nested InitIfNeeded calls do not start it
// again. Requested flags are ORed in. If expansion is requested for a collapsed node, it is
// toggled open. If no expansion is requested but the node is already expanded and has children,
// those children are created.
void TBaseVastTree::InitNode(PVastNode node) {
    InterruptValidation();
    node->States |= vsInitialized;
    TVastNodeInitStates initStates = 0;
    DoInitNode(EventNode(node->Parent), node, initStates);
    if (initStates & ivsDisabled) node->States |= vsDisabled;
    if (initStates & ivsHasChildren) node->States |= vsHasChildren;
    if (initStates & ivsSelected) InternalAddToSelection(node, false);
    if (initStates & ivsMultiline) node->States |= vsMultiline;
    bool wantExpanded = initStates & ivsExpanded;
    if (wantExpanded != bool(node->States & vsExpanded)) {
        if (wantExpanded)
            ToggleNode(node);
        else if (node->States & vsHasChildren)
            InitChildren(node);
    }
}

// Asks OnInitChildren, starting from the current ChildCount. An answer of zero deletes any
// children and drops the announcement; any other count grows or shrinks the list through
// SetChildCount. The root never takes this path.
void TBaseVastTree::InitChildren(PVastNode node) {
    if (!node || node == root_ || !(node->States & vsHasChildren)) return;
    std::uint32_t count = node->ChildCount;
    DoInitChildren(node, count);
    if (count == 0) {
        DeleteChildren(node);
        node->States &= ~vsHasChildren;
    } else {
        SetChildCount(node, count);
    }
}

void TBaseVastTree::DoInitNode(PVastNode parent, PVastNode node, TVastNodeInitStates& states) {
    if (OnInitNode) OnInitNode(this, parent, node, states);
}

void TBaseVastTree::DoInitChildren(PVastNode node, std::uint32_t& childCount) {
    if (OnInitChildren) OnInitChildren(this, node, childCount);
}

void TBaseVastTree::DoReset(PVastNode node) {
    if (OnResetNode) OnResetNode(this, node);
}

// With no handler the move is allowed.
bool TBaseVastTree::DoNodeMoving(PVastNode node, PVastNode target) {
    bool allowed = true;
    if (OnNodeMoving) OnNodeMoving(this, node, target, allowed);
    return allowed;
}

// With no handler the copy is allowed.
bool TBaseVastTree::DoNodeCopying(PVastNode node, PVastNode target) {
    bool allowed = true;
    if (OnNodeCopying) OnNodeCopying(this, node, target, allowed);
    return allowed;
}

void TBaseVastTree::DoNodeMoved(PVastNode node) {
    if (OnNodeMoved) OnNodeMoved(this, node);
}

void TBaseVastTree::DoNodeCopied(PVastNode node) {
    if (OnNodeCopied) OnNodeCopied(this, node);
}

// Clears the transient marks and the measured height and runs InitNode again, even on an
// initialised node. The recursive form reinitialises the children as well.
void TBaseVastTree::ReinitNode(PVastNode node, bool recursive) {
    if (!node || node == root_ || !CheckOwnNode(node)) return;
    node->States &= ~(vsChecking | vsCutOrCopy | vsDeleting | vsHeightMeasured);
    InitNode(node);
    if (recursive) ReinitChildren(node, true);
}

// For the root InitChildren does nothing, so only the existing top-level nodes are reinitialised.
void TBaseVastTree::ReinitChildren(PVastNode node, bool recursive) {
    node = NodeOrRoot(node);
    InitChildren(node);
    for (PVastNode child = node->FirstChild; child; child = child->NextSibling) ReinitNode(child, recursive);
}

// A null node or the root clears the whole tree. Otherwise OnResetNode is told first, then the
// children are deleted, the node collapses, and its state returns to uninitialised, so the next
// access runs InitNode again.
void TBaseVastTree::ResetNode(PVastNode node) {
    DoCancelEdit();
    if (!node || node == root_) {
        Clear();
        return;
    }
    if (!CheckOwnNode(node)) return;
    DoReset(node);
    DeleteChildren(node);
    if (node->States & vsExpanded) ToggleNode(node);
    node->States &= ~(vsInitialized | vsChecking | vsCutOrCopy | vsDeleting | vsExpanded | vsHasChildren |
                      vsHeightMeasured);
    InvalidateNode(node);
}

// The root already carries vsInitialized, so for it only the recursive part does anything.
void TBaseVastTree::ValidateNode(PVastNode node, bool recursive) {
    node = NodeOrRoot(node);
    InitIfNeeded(node);
    if (recursive) ValidateChildren(node, true);
}

void TBaseVastTree::ValidateChildren(PVastNode node, bool recursive) {
    node = NodeOrRoot(node);
    if (node != root_) CreateChildrenIfNeeded(node);
    for (PVastNode child = node->FirstChild; child; child = child->NextSibling) ValidateNode(child, recursive);
}

// Visits node and every node after it in GetNext order up to the stopper. The stopper is the next
// sibling of node or of its nearest ancestor that has one, the first node past the subtree. A null
// node covers the whole tree. A node is passed to the callback only when it has every bit in
// filter. A callback that sets abort makes that node the result; otherwise the result is nullptr.
// tsIterating stays set for a surrounding iteration, so deletion requests assert during the walk.
PVastNode TBaseVastTree::IterateSubtree(PVastNode node, const TVTGetNodeProc& callback, void* data,
                                        TVastNodeStates filter, bool doInit, bool childNodesOnly) {
    Require(node != root_, "Node must not be the hidden root node.");
    bool wasIterating = states_ & tsIterating;
    states_ |= tsIterating;
    TScopeExit endIterating([&] {
        if (!wasIterating) states_ &= ~tsIterating;
    });
    PVastNode result = nullptr;
    {
        PVastNode stopper = nullptr;
        PVastNode run = node;
        if (node) {
            if (doInit) InitIfNeeded(node);
            for (PVastNode up = node; up && up != root_; up = up->Parent)
                if (up->NextSibling) {
                    stopper = up->NextSibling;
                    break;
                }
            // Without existing children, and without the right to create announced ones, nothing
            // is visited.
            if (childNodesOnly) run = node->FirstChild || ((node->States & vsHasChildren) && doInit)
                                          ? (doInit ? GetNext(node) : GetNextNoInit(node))
                                          : nullptr;
        } else {
            run = doInit ? GetFirst() : GetFirstNoInit();
        }
        while (run && run != stopper) {
            if ((run->States & filter) == filter) {
                bool abort = false;
                callback(this, run, data, abort);
                if (abort) {
                    result = run;
                    break;
                }
            }
            run = doInit ? GetNext(run) : GetNextNoInit(run);
        }
    }
    return result;
}

}  // namespace treeview
