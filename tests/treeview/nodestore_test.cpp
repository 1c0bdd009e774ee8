// The node store: invariants over random operation sequences, the program's own use
// (rows of a large record, checked, moved, deleted, cleared), and the edge cases of
// creating, moving and deleting nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <random>

#include "tree_support.h"

namespace treeview {
namespace {

using namespace test;

// Each test gets a tree whose node data is sized for NamedData, which the Add and Name helpers
// read and write.
class NodeStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = std::make_unique<TVastStringTree>(nullptr);
        tree->SetNodeDataSize(sizeof(NamedData));
    }
    // Lists the children of a parent in sibling order as "name:index" pairs, for example "1:0 2:1
    // 3:2", so order and Index numbering are checked together.
    std::string Children(PVastNode parent) {
        std::string result;
        for (PVastNode run = tree->GetFirstChild(parent); run; run = tree->GetNextSibling(run))
            result += (result.empty() ? "" : " ") + Name(*tree, run) + ":" + std::to_string(run->Index);
        return result;
    }
    std::unique_ptr<TVastStringTree> tree;
};

// Collects nodes with the NoInit walk, so gathering candidates does not run the tree's node
// initialisation.
std::vector<PVastNode> AllNodes(TBaseVastTree& tree) {
    std::vector<PVastNode> nodes;
    for (PVastNode run = tree.GetFirstNoInit(); run; run = tree.GetNextNoInit(run)) nodes.push_back(run);
    return nodes;
}

// Random sequences of every structural operation, in and out of update brackets and
// across two trees; the invariants must hold after each step.
TEST(NodeStoreProperty, InvariantsHoldOverRandomOperations) {
    // Two trees are used so that moves and copies across trees are mixed with changes inside a
    // single tree.
    TVastStringTree a(nullptr), b(nullptr);
    a.SetNodeDataSize(sizeof(NamedData));
    b.SetNodeDataSize(sizeof(NamedData));
    TVastStringTree* trees[2] = {&a, &b};
    // A fixed seed makes every run repeat the same operation sequence, so a failing step number
    // can be reproduced.
    std::mt19937 random(20261210);
    auto pick = [&](std::vector<PVastNode>& nodes) -> PVastNode {
        // An empty tree gives null, which the operations below treat as the root or skip.
        return nodes.empty() ? nullptr : nodes[random() % nodes.size()];
    };
    int bracketDepth = 0;
    for (int step = 0; step < 4000; ++step) {
        TVastStringTree& tree = *trees[random() % 2];
        TVastStringTree& other = &tree == &a ? b : a;
        std::vector<PVastNode> nodes = AllNodes(tree);
        std::vector<PVastNode> otherNodes = AllNodes(other);
        PVastNode node = pick(nodes);
        PVastNode target = pick(nodes);
        // One of the four attach modes numbered 1 to 4, picked at random.
        auto mode = TVTNodeAttachMode(1 + random() % 4);
        int operation = int(random() % 12);
        // Above 300 nodes the three adding operations are turned into a delete, which keeps each
        // invariant check cheap.
        if (nodes.size() > 300 && operation < 3) operation = 5;  // keep the trees small
        switch (operation) {
            case 0:
            case 1:
                tree.AddChild(random() % 3 ? node : nullptr);
                break;
            case 2:
                tree.InsertNode(node, mode);
                break;
            case 3:
                // Moving a node below one of its own descendants throws (see
                // MoveBelowOwnDescendantFailsAndChangesNothing), so such pairs are skipped.
                if (node && target && !tree.HasAsParent(target, node)) tree.MoveTo(node, target, mode, random() % 4 == 0);
                break;
            case 4:
                // The first pick only tests whether the other tree has nodes; the target is a
                // second, independent pick, or the other tree's root when it is empty.
                if (node) tree.MoveTo(node, pick(otherNodes) ? pick(otherNodes) : other.RootNode(), mode, false);
                break;
            case 5:
                tree.DeleteNode(node);
                break;
            case 6:
                // The target is taken from either tree and may be null.
                if (node) tree.CopyTo(node, random() % 2 ? target : pick(otherNodes), mode, random() % 4 == 0);
                break;
            case 7:
                if (node) tree.SetVisible(node, !tree.GetVisible(node));
                break;
            case 8:
            case 9:
                if (node) tree.SetExpanded(node, !tree.GetExpanded(node));
                break;
            case 10:
                // Brackets are opened on both trees together and at most two deep, so the two
                // update counts always match and close in step below.
                if (bracketDepth < 2 && random() % 2) {
                    a.BeginUpdate();
                    b.BeginUpdate();
                    ++bracketDepth;
                } else if (node) {
                    tree.DeleteChildren(node);
                }
                break;
            case 11:
                if (node) tree.SetSelected(node, true);
                // Clearing is rare, 1 step in 50, so the trees can grow between clears.
                if (random() % 50 == 0) tree.Clear();
                break;
        }
        // Each open bracket level has a 1 in 8 chance per step of being closed.
        if (bracketDepth > 0 && random() % 8 == 0) {
            a.EndUpdate();
            b.EndUpdate();
            --bracketDepth;
        }
        for (TVastStringTree* t : trees) {
            ASSERT_EQ(CheckInvariants(*t), "") << "after step " << step << " operation " << operation;
            std::int32_t selected = 0;
            for (PVastNode run = t->GetFirstNoInit(); run; run = t->GetNextNoInit(run))
                if (run->States & vsSelected) ++selected;
            // The selection count is compared with the vsSelected flags only outside update
            // brackets.
            if (t->UpdateCount() == 0) {
                ASSERT_EQ(t->SelectedCount(), selected) << "after step " << step;
            }
        }
    }
}

// What the program does with its job list.
struct RowRecord {
    // A record as large as the program's own row, with its id placed after the bytes.
    char bytes[1684];
    int id;
};

TEST(NodeStoreProgramUse, RowsAreAddedCheckedMovedDeletedAndCleared) {
    int inits = 0, frees = 0;  // declared first: they outlive the tree's handlers
    std::vector<int> checkedEvents;
    TVastStringTree tree(nullptr);
    // Check support is enabled so that SetCheckState below takes effect and fires OnChecked.
    tree.TreeOptions()->SetMiscOptions(tree.TreeOptions()->MiscOptions() | toCheckSupport);
    tree.TreeOptions()->SetSelectionOptions(toMultiSelect | toFullRowSelect);
    tree.SetNodeDataSize(sizeof(RowRecord));
    tree.OnInitNode = [&](TBaseVastTree*, PVastNode, PVastNode node, TVastNodeInitStates&) {
        ++inits;
        // Nodes get a check box type when they are initialised, which is what lets their check
        // state be set.
        node->CheckType = ctCheckBox;
    };
    tree.OnFreeNode = [&](TBaseVastTree*, PVastNode) { ++frees; };
    tree.OnChecked = [&](TBaseVastTree* sender, PVastNode node) {
        // Records ids in the order the check events arrive, which is compared below with the
        // tree-order walk.
        checkedEvents.push_back(sender->GetNodeData<RowRecord>(node)->id);
    };
    tree.OnGetText = [&](TBaseVastTree* sender, PVastNode node, TColumnIndex, TVSTTextType, std::string& text) {
        text = "row " + std::to_string(sender->GetNodeData<RowRecord>(node)->id);
    };

    PVastNode rows[4];
    for (int i = 0; i < 4; ++i) {
        rows[i] = tree.AddChild(nullptr);
        auto* record = tree.GetNodeData<RowRecord>(rows[i]);
        // The string tree keeps an area of its own first; the row's record still starts on
        // the alignment of the pointers it holds.
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(record) % alignof(void*), 0u);
        // A new node's data must start all zero, whatever earlier nodes left in that memory.
        ASSERT_TRUE(std::all_of(std::begin(record->bytes), std::end(record->bytes), [](char c) { return c == 0; }));
        record->id = i + 1;
    }
    PVastNode segment = tree.AddChild(rows[1]);
    tree.GetNodeData<RowRecord>(segment)->id = 21;
    // Adding a child to rows[1] initialises rows[1]; the other rows stay uninitialised until they
    // are touched.
    EXPECT_EQ(inits, 1) << "only the parent of the segment was initialised";
    EXPECT_EQ(tree.GetNodeData(nullptr), nullptr);
    // Neither nil nor the hidden root node has data.
    EXPECT_EQ(tree.GetNodeData(tree.RootNode()), nullptr);
    EXPECT_EQ(tree.GetChildCount(nullptr), 4u);
    EXPECT_EQ(tree.GetChildCount(rows[1]), 1u);
    // Text comes from OnGetText, so rows[2], with id 3, reads "row 3".
    EXPECT_EQ(tree.GetText(rows[2], 0), "row 3");

    tree.SetCheckState(rows[2], csCheckedNormal);
    tree.SetCheckState(segment, csCheckedNormal);
    tree.SetCheckState(rows[0], csCheckedNormal);
    // Events arrive in the order the states were set, 3, 21, 1, while the walk below follows tree
    // order.
    EXPECT_EQ(checkedEvents, (std::vector<int>{3, 21, 1}));
    std::vector<int> walk;
    for (PVastNode run = tree.GetFirstChecked(csCheckedNormal); run; run = tree.GetNextChecked(run, csCheckedNormal))
        walk.push_back(tree.GetNodeData<RowRecord>(run)->id);
    // In tree order the checked nodes are 1, 21, 3: row 1, then the segment under row 2, then row
    // 3.
    EXPECT_EQ(walk, (std::vector<int>{1, 21, 3})) << "tree order: the segment after its parent row";
    EXPECT_EQ(tree.CheckedCount(), 3);

    tree.MoveTo(rows[3], rows[0], amInsertBefore, false);  // 4 1 2 3
    tree.MoveTo(rows[0], rows[2], amInsertAfter, false);   // 4 2 3 1
    walk.clear();
    for (PVastNode run = tree.GetFirst(); run; run = tree.GetNextSibling(run)) {
        walk.push_back(tree.GetNodeData<RowRecord>(run)->id);
        // After both moves each top-level Index must match its position again, so the moves
        // renumber the siblings.
        EXPECT_EQ(run->Index, walk.size() - 1);
    }
    EXPECT_EQ(walk, (std::vector<int>{4, 2, 3, 1}));
    // In the order 4 2 3 1 the node just before row 3 is the last descendant of row 2, which is
    // its segment.
    EXPECT_EQ(tree.GetPrevious(rows[2]), segment);
    EXPECT_EQ(segment->Parent, rows[1]);
    EXPECT_EQ(CheckInvariants(tree), "");

    tree.SetSelected(rows[1], true);
    // Deleting the selected row takes its checked segment with it, so the checked count drops from
    // 3 to 2 and the selection count to 0.
    tree.DeleteNode(rows[1]);
    EXPECT_EQ(tree.SelectedCount(), 0);
    EXPECT_EQ(tree.GetChildCount(nullptr), 3u);
    EXPECT_EQ(tree.CheckedCount(), 2);
    tree.Clear();
    EXPECT_EQ(tree.GetFirst(), nullptr);
    EXPECT_EQ(tree.CheckedCount(), 0);
    // Both counters are compared after Clear, so any node freed twice or never freed shows up as a
    // mismatch.
    EXPECT_EQ(frees, inits) << "every initialised row is freed once";
    EXPECT_EQ(CheckInvariants(tree), "");
}

TEST_F(NodeStoreTest, NodeDataNeedsAKnownSize) {
    TVastStringTree fresh(nullptr);
    // With no data size known, even asking for the data of nil throws an assertion.
    EXPECT_THROW(fresh.GetNodeData(nullptr), platform::EAssertionFailed);
    // A handler that answers a size of 0 still leaves no data to hand out.
    fresh.OnGetNodeDataSize = [](TBaseVastTree*, std::int32_t& size) { size = 0; };
    PVastNode node = fresh.AddChild(nullptr);
    EXPECT_THROW(fresh.GetNodeData(node), platform::EAssertionFailed);
    // Initial user data needs room for a pointer; the node is there when the call fails.
    int value = 7;
    // The call throws only after the node has been added, so two top-level nodes remain.
    EXPECT_THROW(fresh.AddChild(nullptr, &value), EVastTreeError);
    EXPECT_EQ(fresh.RootNodeCount(), 2u);
}

TEST_F(NodeStoreTest, UserDataWithoutRoomForAPointerFailsAfterAddingTheNode) {
    struct Case {
        std::int32_t dataSize;  // -1: asked through OnGetNodeDataSize, which answers 4
        bool insert;
    };
    // The cases are a size of 4 set directly, a size asked from the handler, and a size of 0 set
    // directly with the handler also present, each through AddChild and through InsertNode.
    for (Case c : {Case{4, false}, Case{4, true}, Case{-1, false}, Case{-1, true}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << c.dataSize << " " << c.insert);
        TVastStringTree small(nullptr);
        if (c.dataSize >= 0) small.SetNodeDataSize(c.dataSize);
        small.OnGetNodeDataSize = [](TBaseVastTree*, std::int32_t& size) { size = 4; };
        int structureChanges = 0;
        small.OnStructureChange = [&](TBaseVastTree*, PVastNode, TChangeReason) { ++structureChanges; };
        PVastNode first = small.AddChild(nullptr);
        // The counter is reset after the first node, so only the failing call's notification is
        // counted.
        structureChanges = 0;
        int value = 7;
        if (c.insert)
            EXPECT_THROW(small.InsertNode(first, amInsertBefore, &value), EVastTreeError);
        else
            EXPECT_THROW(small.AddChild(nullptr, &value), EVastTreeError);
        ASSERT_EQ(small.RootNodeCount(), 2u);
        // InsertNode before the first node puts the new node first; AddChild puts it last.
        PVastNode added = c.insert ? small.GetFirstChild(nullptr) : small.GetLastChild(nullptr);
        EXPECT_NE(added, first);
        EXPECT_FALSE(added->States & vsInitialUserData) << "no room, no data";
        EXPECT_EQ(small.VisibleCount(), 2u);
        // The failing add still reports exactly one structure change, the same as a successful
        // add.
        EXPECT_EQ(structureChanges, 1);
        EXPECT_EQ(CheckInvariants(small), "");
        // After the error the tree must still accept nodes.
        EXPECT_NE(small.AddChild(nullptr), nullptr) << "the tree still works";
    }
}

TEST_F(NodeStoreTest, AddChildMakesAnUninitialisedNode) {
    int inits = 0;
    tree->OnInitNode = [&](TBaseVastTree*, PVastNode, PVastNode, TVastNodeInitStates&) { ++inits; };
    // AddChild itself does not run OnInitNode; the first navigation that reaches the node does.
    PVastNode node = tree->AddChild(nullptr);
    EXPECT_EQ(node->Index, 0u);
    EXPECT_EQ(tree->RootNodeCount(), 1u);
    EXPECT_EQ(inits, 0);
    EXPECT_EQ(tree->GetFirstChild(nullptr), node);
    // The second call finds the node already initialised, so the counter stays at 1.
    EXPECT_EQ(tree->GetFirstChild(nullptr), node);
    EXPECT_EQ(inits, 1);
    // The handler captures a local counter, so it is removed before the test returns while the
    // fixture's tree still exists.
    tree->OnInitNode = nullptr;
}

TEST_F(NodeStoreTest, ReadOnlyTreeRefusesAddButNotInsert) {
    tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() | toReadOnly);
    // The read-only option stops AddChild, but InsertNode still adds a node.
    EXPECT_EQ(tree->AddChild(nullptr), nullptr);
    EXPECT_NE(tree->InsertNode(nullptr, amAddChildLast), nullptr);
    EXPECT_EQ(tree->RootNodeCount(), 1u);
}

TEST_F(NodeStoreTest, MovesAmongSiblings) {
    struct Case {
        int source;
        int target;
        TVTNodeAttachMode mode;
        bool childrenOnly;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, amInsertBefore, false, "2:0 1:1 3:2"},
        {1, 2, amInsertAfter, false, "1:0 3:1 2:2"},
        {0, 2, amInsertAfter, false, "2:0 3:1 1:2"},
        {2, 0, amInsertBefore, false, "3:0 1:1 2:2"},
        {1, 1, amInsertBefore, false, "1:0 2:1 3:2"},  // a move onto itself does nothing
    };
    for (const Case& c : cases) {
        // The tree is cleared for each case, so every case starts from the same three top-level
        // nodes.
        tree->Clear();
        PVastNode nodes[3] = {Add(*tree, nullptr, "1"), Add(*tree, nullptr, "2"), Add(*tree, nullptr, "3")};
        int changes = 0;
        // The handler captures the loop's counter, so it is removed at the end of each case.
        tree->OnStructureChange = [&](TBaseVastTree*, PVastNode, TChangeReason) { ++changes; };
        tree->MoveTo(nodes[c.source], nodes[c.target], c.mode, c.childrenOnly);
        // Example: node 2 moved before node 1 gives "2:0 1:1 3:2", with every Index renumbered.
        EXPECT_EQ(Children(nullptr), c.expected) << c.source << " onto " << c.target;
        EXPECT_EQ(changes, c.source == c.target ? 0 : 1);
        tree->OnStructureChange = nullptr;
    }
}

TEST_F(NodeStoreTest, MovingChildrenBehindTheirParentReversesThem) {
    PVastNode parent = Add(*tree, nullptr, "p");
    Add(*tree, parent, "a");
    Add(*tree, parent, "b");
    // Moving the children of p after p itself turns a and b into top-level siblings behind p, in
    // reverse order.
    tree->MoveTo(parent, parent, amInsertAfter, true);
    EXPECT_EQ(Children(nullptr), "p:0 b:1 a:2");
    EXPECT_EQ(CheckInvariants(*tree), "");
}

TEST_F(NodeStoreTest, MoveBelowOwnDescendantFailsAndChangesNothing) {
    PVastNode parent = Add(*tree, nullptr, "p");
    PVastNode child = Add(*tree, parent, "c");
    // The move throws before anything is unlinked, so the child keeps its parent and the
    // invariants still hold.
    EXPECT_THROW(tree->MoveTo(parent, child, amAddChildLast, false), EVastTreeError);
    EXPECT_EQ(child->Parent, parent);
    EXPECT_EQ(CheckInvariants(*tree), "");
}

TEST_F(NodeStoreTest, MoveToAnotherTreeNeverReportsTheDeletedNode) {
    TVastStringTree target(nullptr);
    target.SetNodeDataSize(sizeof(NamedData));
    PVastNode parent = Add(*tree, nullptr, "p");
    PVastNode moved = Add(*tree, parent, "m");
    Add(*tree, moved, "m1");
    std::vector<PVastNode> reported;
    tree->OnStructureChange = [&](TBaseVastTree*, PVastNode node, TChangeReason reason) {
        if (reason == crNodeMoved) reported.push_back(node);
    };
    // With no change delay the notification is expected during MoveTo itself, so it can be counted
    // right after the call.
    tree->SetChangeDelay(0);
    tree->MoveTo(moved, &target, amAddChildLast, false);
    ASSERT_EQ(reported.size(), 1u);
    // The moved node no longer exists in this tree after the move, so the report has to name the
    // parent it left.
    EXPECT_EQ(reported[0], parent) << "the notification names the old parent, not the freed node";
    EXPECT_EQ(tree->GetChildCount(parent), 0u);
    ASSERT_EQ(target.RootNodeCount(), 1u);
    // The moved subtree arrives in the target as one root node that still holds its own child.
    EXPECT_EQ(target.GetChildCount(target.GetFirst()), 1u);
    EXPECT_EQ(CheckInvariants(*tree), "");
    EXPECT_EQ(CheckInvariants(target), "");
    tree->OnStructureChange = nullptr;
}

TEST_F(NodeStoreTest, CopiesKeepShapeAndStatesAndCanBeRefused) {
    PVastNode p = Add(*tree, nullptr, "p");
    PVastNode c = Add(*tree, p, "c");
    Add(*tree, c, "g");
    tree->SetExpanded(p, true);
    tree->SetCheckType(c, ctCheckBox);
    tree->SetCheckState(c, csCheckedNormal);
    PVastNode q = Add(*tree, nullptr, "q");

    PVastNode copy = tree->CopyTo(p, q, amAddChildLast, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent, q);
    // TotalCount includes the node itself, so the copy of p, c and g counts 3.
    EXPECT_EQ(copy->TotalCount, 3u);
    EXPECT_TRUE(copy->States & vsExpanded);
    EXPECT_EQ(copy->FirstChild->CheckState, csCheckedNormal);
    // The copy keeps the checked state of c, so the original and the copy give a checked count of
    // 2.
    EXPECT_EQ(tree->CheckedCount(), 2);

    // Into its own subtree: the copy is taken before it is linked.
    PVastNode inner = tree->CopyTo(p, c, amAddChildFirst, false);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->TotalCount, 3u);
    EXPECT_EQ(p->TotalCount, 6u);

    int refused = 0;
    tree->OnNodeCopying = [&](TBaseVastTree*, PVastNode, PVastNode target, bool& allowed) {
        EXPECT_EQ(target, nullptr) << "the root is passed as nil";
        allowed = false;
        ++refused;
    };
    std::uint32_t before = tree->RootNode()->TotalCount;
    // A copying handler that refuses makes CopyTo return null and leaves the node totals
    // unchanged.
    EXPECT_EQ(tree->CopyTo(q, PVastNode(nullptr), amAddChildLast, false), nullptr);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(tree->RootNode()->TotalCount, before);
    tree->OnNodeCopying = nullptr;

    TVastStringTree readOnly(nullptr);
    readOnly.SetNodeDataSize(sizeof(NamedData));
    readOnly.TreeOptions()->SetMiscOptions(readOnly.TreeOptions()->MiscOptions() | toReadOnly);
    // A read-only target tree refuses the copy as a whole.
    EXPECT_EQ(tree->CopyTo(p, &readOnly, amAddChildLast, false), nullptr);
    EXPECT_EQ(CheckInvariants(*tree), "");
}

TEST_F(NodeStoreTest, NodesOfAnotherTreeAreRefused) {
    TVastStringTree other(nullptr);
    other.SetNodeDataSize(sizeof(NamedData));
    PVastNode foreign = Add(other, nullptr, "x");
    Add(*tree, nullptr, "a");
#ifdef NDEBUG
    tree->DeleteNode(foreign);
    tree->SetSelected(foreign, true);
    tree->SetCheckState(foreign, csCheckedNormal);
    EXPECT_EQ(tree->AddChild(foreign), nullptr);
    EXPECT_EQ(other.RootNodeCount(), 1u);
    EXPECT_EQ(tree->SelectedCount(), 0);
    EXPECT_EQ(foreign->CheckState, csUncheckedNormal);
    EXPECT_EQ(foreign->ChildCount, 0u);
#else
    EXPECT_THROW(tree->DeleteNode(foreign), platform::EAssertionFailed);
#endif
    // MoveTo with a node of another tree asserts in both kinds of build.
    EXPECT_THROW(tree->MoveTo(foreign, PVastNode(nullptr), amAddChildLast, false), platform::EAssertionFailed);
    EXPECT_EQ(CheckInvariants(*tree), "");
    EXPECT_EQ(CheckInvariants(other), "");
}

TEST_F(NodeStoreTest, ClearFreesInReverseTreeOrder) {
    for (const char* name : {"1", "2", "3"}) {
        PVastNode node = Add(*tree, nullptr, name);
        Add(*tree, node, std::string(name) + "a");
        Add(*tree, node, std::string(name) + "b");
    }
    // The Clear below frees only nodes that have been initialised, so every node is initialised
    // first through TotalCount.
    tree->TotalCount();  // initialises every node
    std::string order;
    tree->OnFreeNode = [&](TBaseVastTree* sender, PVastNode node) { order += Name(*sender, node) + " "; };
    tree->Clear();
    // Children are freed before their parent and later siblings before earlier ones, so the last
    // root's last child goes first.
    EXPECT_EQ(order, "3b 3a 3 2b 2a 2 1b 1a 1 ");
    tree->OnFreeNode = nullptr;
}

TEST_F(NodeStoreTest, RootNodeCountAndDataSizeRecreateNodes) {
    // SetRootNodeCount makes the nodes itself, so five top-level nodes and no others exist
    // afterwards.
    tree->SetRootNodeCount(5);
    EXPECT_EQ(tree->TotalCount(), 5u);
    tree->SetRootNodeCount(2);
    EXPECT_EQ(tree->RootNodeCount(), 2u);
    Add(*tree, tree->GetFirst(), "child");
    // A new data size rebuilds the nodes: the two roots stay, but the added child is gone and the
    // roots are uninitialised again.
    tree->SetNodeDataSize(64);
    EXPECT_EQ(tree->RootNodeCount(), 2u);
    EXPECT_EQ(tree->GetFirstNoInit()->ChildCount, 0u);
    EXPECT_FALSE(tree->GetFirstNoInit()->States & vsInitialized);
    // A count of 0 removes every node.
    tree->SetRootNodeCount(0);
    EXPECT_EQ(tree->GetFirst(), nullptr);
    EXPECT_EQ(CheckInvariants(*tree), "");
}

// Nodes come back from freed places as new ones: zeroed, whatever the size of their data
// (large records included), and many at a time.
TEST(NodeStoreMemory, NodesAddedAfterDeletesStartZeroed) {
    for (std::int32_t size : {16, 200, 100000}) {
        SCOPED_TRACE(size);
        TVastStringTree tree(nullptr);
        tree.SetNodeDataSize(size);
        // Large records use far fewer nodes: 40 of 100000 bytes is about 4 MB, against 30000 nodes
        // of the smaller sizes.
        const std::uint32_t count = size > 1000 ? 40 : 30000;
        for (int round = 0; round < 2; ++round) {
            tree.BeginUpdate();
            for (std::uint32_t i = 0; i < count; ++i) tree.AddChild(nullptr);
            tree.EndUpdate();
            int dirty = 0;
            for (PVastNode run = tree.GetFirstNoInit(); run; run = tree.GetNextNoInit(run)) {
                auto* data = static_cast<unsigned char*>(tree.GetNodeData(run));
                dirty += std::any_of(data, data + size, [](unsigned char c) { return c != 0; });
                // Besides its data, a reused node must not bring back a check state, children or a
                // selection.
                dirty += run->CheckState != csUncheckedNormal || run->FirstChild || (run->States & vsSelected);
                std::memset(data, 0xAB, std::size_t(size));  // left behind for the next round
                // Setting the check state dirties the node, so the next round would see any value
                // that survives reuse.
                run->CheckState = csCheckedNormal;
            }
            EXPECT_EQ(dirty, 0) << "round " << round;
            EXPECT_EQ(tree.RootNodeCount(), count);
            // Every other node goes (the rest renumbered once, by the clear), then the rest.
            for (PVastNode run = tree.GetFirstNoInit(); run;) {
                // The next sibling is saved before deleting, and the walk then skips it, so every
                // other node goes.
                PVastNode next = tree.GetNextSibling(run);
                tree.DeleteNode(run, false);
                run = next ? tree.GetNextSibling(next) : nullptr;
            }
            tree.Clear();
        }
        EXPECT_EQ(CheckInvariants(tree), "");
    }
}

// The memory of destroyed trees serves the next ones, the blocks kept as they were and those
// handed to the kernel to reclaim alike: a tree far larger than the first kind, left dirty,
// then another as large, whose nodes must start zeroed all the same.
TEST(NodeStoreMemory, TreesAfterDestroyedTreesStartZeroed) {
    constexpr std::int32_t kSize = 1684;
    constexpr std::uint32_t kCount = 24000;  // about 42 MB of nodes
    // Each tree is destroyed at the end of its round, so the next round's tree can be given the
    // memory that tree used.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto tree = std::make_unique<TVastStringTree>(nullptr);
        tree->SetNodeDataSize(kSize);
        tree->BeginUpdate();
        // Inside the bracket all 24000 nodes are made by a single SetRootNodeCount call.
        tree->SetRootNodeCount(kCount);
        tree->EndUpdate();
        std::uint32_t dirty = 0, seen = 0;
        for (PVastNode run = tree->GetFirstNoInit(); run; run = tree->GetNextNoInit(run)) {
            auto* data = static_cast<unsigned char*>(tree->GetNodeData(run));
            dirty += std::any_of(data, data + kSize, [](unsigned char c) { return c != 0; });
            dirty += run->CheckState != csUncheckedNormal || (run->States & vsSelected);
            std::memset(data, 0xAB, std::size_t(kSize));  // left behind for the next tree
            run->CheckState = csCheckedNormal;
            ++seen;
        }
        EXPECT_EQ(seen, kCount);
        EXPECT_EQ(dirty, 0u);
    }
}

// A copy into another tree that fails midway frees the copies made so far, in that tree.
TEST(NodeStoreMemory, FailedCopyIntoAnotherTreeLeavesBothTreesWhole) {
    TVastStringTree source(nullptr), target(nullptr);
    for (TVastStringTree* t : {&source, &target}) {
        t->SetNodeDataSize(sizeof(NamedData));
        // Each tree streams its nodes as raw NamedData records, and a copy into another tree goes
        // through these save and load handlers.
        t->OnSaveNode = [t](TBaseVastTree*, PVastNode node, platform::TStream& s) {
            s.WriteBuffer(t->GetNodeData<NamedData>(node), sizeof(NamedData));
        };
    }
    PVastNode p = Add(source, nullptr, "p");
    // The source holds p, its children a, b and c, and a grandchild under each of them, 7 nodes in
    // all.
    for (const char* name : {"a", "b", "c"}) Add(source, Add(source, p, name), std::string(name) + "1");
    Add(target, nullptr, "t");
    target.OnLoadNode = [&](TBaseVastTree*, PVastNode node, platform::TStream& s) {
        s.ReadBuffer(target.GetNodeData<NamedData>(node), sizeof(NamedData));
        // The load fails on the fifth node copied, after p, a, a1 and b, so some copies already
        // exist in the target when it throws.
        if (std::string(Name(target, node)) == "b1") throw std::runtime_error("refused");
    };
    EXPECT_THROW(source.CopyTo(p, &target, amAddChildLast, true), std::runtime_error);
    // Only the target's own node t remains, and the source is untouched.
    EXPECT_EQ(target.TotalCount(), 1u);
    EXPECT_EQ(source.TotalCount(), 7u);
    EXPECT_EQ(CheckInvariants(source), "");
    EXPECT_EQ(CheckInvariants(target), "");
}

TEST_F(NodeStoreTest, DeletingDuringIterationFails) {
    Add(*tree, nullptr, "a");
    Add(*tree, nullptr, "b");
    // Deleting a node from inside IterateSubtree throws an assertion instead of changing the tree
    // under the walk.
    EXPECT_THROW(tree->IterateSubtree(
                     nullptr, [&](TBaseVastTree*, PVastNode node, void*, bool&) { tree->DeleteNode(node); }, nullptr),
                 platform::EAssertionFailed);
    EXPECT_EQ(tree->RootNodeCount(), 2u);
    // The iterating state is cleared even though the walk ended with an exception.
    EXPECT_FALSE(tree->TreeStates() & tsIterating);
}

TEST_F(NodeStoreTest, HidingAndShowingKeepsHeightsAndFlags) {
    PVastNode parent = Add(*tree, nullptr, "p");
    PVastNode child = Add(*tree, parent, "c");
    tree->SetExpanded(parent, true);
    std::uint32_t height = parent->TotalHeight;
    tree->SetVisible(child, false);
    // Hiding the only child takes its height out of the parent's total and marks the parent as
    // having all its children hidden.
    EXPECT_EQ(parent->TotalHeight, height - child->TotalHeight);
    EXPECT_TRUE(parent->States & vsAllChildrenHidden);
    tree->SetVisible(child, true);
    // Showing it again restores the parent's total height exactly.
    EXPECT_EQ(parent->TotalHeight, height);
    EXPECT_FALSE(parent->States & vsAllChildrenHidden);
    EXPECT_EQ(CheckInvariants(*tree), "");
}

TEST_F(NodeStoreTest, LazyChildrenComeFromInitChildren) {
    int initChildren = 0;
    tree->OnInitNode = [&](TBaseVastTree*, PVastNode parent, PVastNode, TVastNodeInitStates& states) {
        // Only top-level nodes are marked as having children; their children get no such flag.
        if (!parent) states |= ivsHasChildren;
    };
    tree->OnInitChildren = [&](TBaseVastTree*, PVastNode, std::uint32_t& count) {
        ++initChildren;
        count = 3;
    };
    tree->SetRootNodeCount(2);
    PVastNode first = tree->GetFirst();
    // Asking for the first child runs OnInitChildren once, which makes three children but
    // initialises only the first.
    PVastNode child = tree->GetFirstChild(first);
    EXPECT_EQ(initChildren, 1);
    EXPECT_EQ(first->ChildCount, 3u);
    EXPECT_TRUE(child->States & vsInitialized);
    EXPECT_FALSE(child->NextSibling->States & vsInitialized);
    // The second root's absolute index counts the first root and its three children, 4 here, which
    // equals the first root's TotalCount.
    EXPECT_EQ(tree->AbsoluteIndex(first->NextSibling), first->TotalCount);
    EXPECT_EQ(CheckInvariants(*tree), "");
    // The handler captures a local counter, so it is removed before the fixture's tree outlives
    // it.
    tree->OnInitChildren = nullptr;
}

}  // namespace
}  // namespace treeview
