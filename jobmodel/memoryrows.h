/*
 * An in-memory implementation of JobRows, in which each Row handle is really a pointer to a Node
 * that nodes_ owns. nodes_ keeps the nodes in creation order, while top_ and each node's children
 * keep the sibling order. Navigation, Move and the in-order lists all follow that sibling order.
 * The checked, selected and expanded flags live on the node rather than in its item, so a check
 * state stored in an item only takes effect through TakeCheckFromItem. Deleting a row removes its
 * whole subtree and drops the focus if it was on any row in it.
 */
#pragma once
// A list of job rows kept in memory, without a tree control: a DVD title a conversion
// reads outside the DVD window's list, and the tests of the job model's rules. Each row
// holds a zero-filled MediaItem; the list never releases a record's sub-records (the
// rules that fill it do, as over the window's lists: ClearItemTree).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "jobmodel/rows.h"

namespace jobmodel {

class MemoryRows : public JobRows {
public:
    MemoryRows() = default;
    // Copying is refused: top_, each node's children and focused_ hold raw pointers into nodes_,
    // so a copy would point at the original list's nodes.
    MemoryRows(const MemoryRows&) = delete;
    MemoryRows& operator=(const MemoryRows&) = delete;

    // The item is stored inside its node, and nodes_ holds it by unique_ptr, so the pointer stays
    // valid while other rows are added, until this row is deleted.
    MediaItem* Item(Row row) const override { return row ? &N(row)->item : nullptr; }
    Row Parent(Row row) const override { return row ? R(N(row)->parent) : nullptr; }
    // A null parent stands for the top level, because Children maps nullptr to top_; so
    // FirstChild(nullptr) is the first top row.
    Row FirstChild(Row parent) const override {
        const auto& c = Children(N(parent));
        return c.empty() ? nullptr : R(c.front());
    }
    Row LastChild(Row parent) const override {
        const auto& c = Children(N(parent));
        return c.empty() ? nullptr : R(c.back());
    }
    Row NextSibling(Row row) const override { return Sibling(N(row), 1); }
    Row PreviousSibling(Row row) const override { return Sibling(N(row), -1); }
    int TopCount() const override { return static_cast<int>(top_.size()); }

    // The new row goes last among its parent's children (last top row for a null parent); its
    // node's address, and so the Row, never moves afterwards.
    Row Add(Row parent) override {
        nodes_.push_back(std::make_unique<Node>());
        Node* node = nodes_.back().get();
        node->parent = N(parent);
        Children(node->parent).push_back(node);
        return R(node);
    }
    void Delete(Row row) override {
        Node* node = N(row);
        while (!node->children.empty()) Delete(R(node->children.back()));
        auto& siblings = Children(node->parent);
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        // Each deleted node in the subtree clears the focus if it held it, so Focused never
        // returns a freed row.
        focused_ = focused_ == node ? nullptr : focused_;
        nodes_.erase(std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.get() == node; }));
    }
    // The row leaves its old siblings before the target's position is looked up, so a move within
    // one list uses the target's new index: with A B C, Move(A, C, false) gives B C A.
    void Move(Row row, Row target, bool before) override {
        Node* node = N(row);
        Node* t = N(target);
        auto& from = Children(node->parent);
        from.erase(std::find(from.begin(), from.end(), node));
        auto& to = Children(t->parent);
        auto at = std::find(to.begin(), to.end(), t);
        to.insert(before ? at : at + 1, node);
        node->parent = t->parent;
    }

    // Only a checkState of exactly 2 checks the row; every other value unchecks it.
    void TakeCheckFromItem(Row row) override { N(row)->checked = N(row)->item.row.checkState == 2; }
    bool Checked(Row row) const override { return N(row)->checked; }
    void SetChecked(Row row, bool checked) override { N(row)->checked = checked; }
    // Rows come in tree order from NextRowInOrder, not in the order they were added.
    std::vector<Row> CheckedRows() const override { return InOrder([](const Node& n) { return n.checked; }); }

    std::vector<Row> SelectedRows() const override { return InOrder([](const Node& n) { return n.selected; }); }
    // The whole selected list is rebuilt on each call, and its first row in tree order is
    // returned.
    Row FirstSelected() const override {
        const auto rows = SelectedRows();
        return rows.empty() ? nullptr : rows.front();
    }
    int SelectedCount() const override { return static_cast<int>(SelectedRows().size()); }
    bool Selected(Row row) const override { return N(row)->selected; }
    void SetSelected(Row row, bool selected) override { N(row)->selected = selected; }
    void ClearSelection() override {
        for (auto& n : nodes_) n->selected = false;
    }
    // The second argument is ignored; the row is only recorded for Focused.
    void Focus(Row row, bool) override { focused_ = N(row); }
    bool Expanded(Row row) const override { return N(row)->expanded; }
    void SetExpanded(Row row, bool expanded) override { N(row)->expanded = expanded; }

    Row Focused() const { return R(focused_); }

private:
    struct Node {
        MediaItem item{};
        Node* parent = nullptr;
        std::vector<Node*> children;
        bool checked = false, selected = false, expanded = false;
    };
    // These casts are only valid for handles this list gave out, and a null Row maps to a null
    // Node.
    static Node* N(Row row) { return reinterpret_cast<Node*>(row); }
    static Row R(Node* node) { return reinterpret_cast<Row>(node); }

    std::vector<Node*>& Children(Node* parent) { return parent ? parent->children : top_; }
    const std::vector<Node*>& Children(Node* parent) const { return parent ? parent->children : top_; }
    // The row's index among its siblings plus step; an index outside the list gives nullptr. For
    // example, the first child with step -1 gives -1, so null.
    Row Sibling(Node* node, int step) const {
        if (!node) return nullptr;
        const auto& siblings = Children(node->parent);
        const auto at = std::find(siblings.begin(), siblings.end(), node) - siblings.begin() + step;
        return at >= 0 && at < static_cast<long>(siblings.size()) ? R(siblings[at]) : nullptr;
    }
    template <class Keep>
    std::vector<Row> InOrder(Keep keep) const {
        std::vector<Row> rows;
        // NextRowInOrder from nullptr yields the first row, and a null result ends the walk.
        for (Row row = NextRowInOrder(*this, nullptr); row; row = NextRowInOrder(*this, row))
            if (keep(*N(row))) rows.push_back(row);
        return rows;
    }

    // nodes_ owns every node; top_ orders the top rows; focused_ points into nodes_ or is null.
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Node*> top_;
    Node* focused_ = nullptr;
};

}  // namespace jobmodel
