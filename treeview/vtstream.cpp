// Tree streams: a marker with a version, a node count, and nested length-prefixed chunks
// per node (node chunk 1 holding a base chunk 2 with the node's body and its children's
// node chunks, an optional user-data chunk 4 and, in the text tree, a caption chunk 3).
// Chunk sizes are back-patched after writing; unknown chunks are skipped by their size.
//
// Streams come from files, the clipboard and other programs' drops, so the reader trusts
// nothing: every chunk must lie inside its enclosing chunk and the stream, nesting is
// bounded, and a subtree whose reading failed is put right (counts, heights, flags,
// selection) before the error leaves.
#include <cstring>
#include <memory>
#include <vector>

#include "treeview/vasttrees.h"
#include "treeview/vtinternal.h"
#include "treeview/vststrings.h"
#include "treeview/vtutf.h"

namespace treeview {

using namespace platform;

namespace {

// The version written into every marker; readers accept versions 1 up to this value, and version 1
// streams carry no node count and a 12-byte base body.
constexpr int StreamVersion = 2;
// Chunk type tags: each chunk starts with an 8-byte header, the type and then a size that counts
// only the bytes after the header.
constexpr int NodeChunk = 1, BaseChunk = 2, CaptionChunk = 3, UserChunk = 4;
// Only the state bits in this mask are saved; any other bit of a node's States is dropped on
// writing.
constexpr std::uint16_t WrittenStates = 0xDDE9;
// Read states keep what is written, less the marks of operations in progress.
constexpr std::uint16_t ReadStates = WrittenStates & ~(vsClearing | vsToggling);
// Deeper nesting is refused rather than risking the reader's stack.
constexpr int MaxStreamDepth = 1000;

// Thrown with codes 2004, 2002, 2003, 2005 and 2006 in this order, so callers can tell a short
// stream, a bad marker, a bad version, a missing node header and a chunk overrun apart.
const char* const NotEnoughData = "Unable to load tree structure, not enough data available.";
const char* const WrongFormat = "Unable to load tree structure, the format is wrong.";
const char* const UnknownVersion = "Unable to load tree structure, the version is unknown.";
const char* const AnchorMissing = "Stream data corrupt. A node's anchor chunk is missing.";
const char* const DataAfterEnd = "Stream data corrupt. Unexpected data after node's end position.";

// Low byte first: 0x1234 is stored as 0x34 then 0x12, and GetU16 reverses this.
void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
std::uint16_t GetU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// Writers pass size 0 here and patch the real size with FinishChunkHeader once the chunk's end is
// known.
void WriteChunkHeader(TStream& stream, std::int32_t type, std::int32_t size) {
    std::uint8_t bytes[8];
    PutU32(bytes, std::uint32_t(type));
    PutU32(bytes + 4, std::uint32_t(size));
    stream.WriteBuffer(bytes, 8);
}

// The version of a marker whose fixed units match, else -1.
int MarkerVersion(const std::uint8_t* marker) {
    // The marker is six 16-bit units: four are fixed, the one at offset 6 is the version, and the
    // unit at offset 8 is not checked.
    if (GetU16(marker) != 0x2045 || GetU16(marker + 2) != 'V' || GetU16(marker + 4) != 'T' ||
        GetU16(marker + 10) != 0x2046)
        return -1;
    return GetU16(marker + 6);
}

// Keeps the chunk limit and the depth of the reader across a nested read, also when
// the read fails.
struct ReaderScope {
    std::int64_t& limit;
    int& depth;
    // The limit in force when the scope opened, which is the end of the enclosing chunk or the
    // stream size; ReadNode checks its header and size against it.
    std::int64_t savedLimit;
    // The destructor restores the limit and the depth during unwinding too, so an exception from a
    // deep read leaves the outer reader's bounds as they were.
    ReaderScope(std::int64_t& l, int& d) : limit(l), depth(d), savedLimit(l) { ++depth; }
    ~ReaderScope() {
        limit = savedLimit;
        --depth;
    }
};

}  // namespace

// ---- writing ----

void TBaseVastTree::SaveToStream(TStream& stream, PVastNode node) {
    // The 12-byte marker is followed by a 4-byte count of the top-level node chunks that come
    // after it.
    std::uint8_t head[16];
    const std::uint16_t units[6] = {0x2045, 'V', 'T', StreamVersion, 0x0020, 0x2046};
    for (int i = 0; i < 6; ++i) PutU16(head + 2 * i, units[i]);
    // A null node or the root saves every top-level node, with the root's child count as the
    // count; any other node saves just its own subtree, with a count of 1.
    if (!node || node == root_) {
        PutU32(head + 12, root_->ChildCount);
        stream.WriteBuffer(head, 16);
        for (PVastNode run = root_->FirstChild; run; run = run->NextSibling) WriteNode(stream, run);
    } else {
        PutU32(head + 12, 1);
        stream.WriteBuffer(head, 16);
        WriteNode(stream, node);
    }
}

void TBaseVastTree::SaveToFile(const std::string& fileName) {
    // Built in memory and written in one call: a file stream moves every small write
    // through the system.
    TMemoryStream memory;
    SaveToStream(memory, nullptr);
    // The file is created only after the whole tree has been built in memory, so an exception
    // while saving never reaches the file.
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(memory.Memory(), memory.Size());
}

void TBaseVastTree::WriteNode(TStream& stream, PVastNode node) {
    // With toInitOnSave, nodes are initialised and their children created before writing;
    // otherwise WriteChunks sees an uninitialised node and saves no children for it.
    if (options_->MiscOptions() & toInitOnSave) {
        InitIfNeeded(node);
        CreateChildrenIfNeeded(node);
    }
    // The node chunk header goes out with size 0 and is patched once the nested chunks have been
    // written.
    std::int64_t start = stream.Position();
    WriteChunkHeader(stream, NodeChunk, 0);
    WriteChunks(stream, node);
    FinishChunkHeader(stream, start, stream.Position());
}

void TBaseVastTree::WriteChunks(TStream& stream, PVastNode node) {
    std::int64_t start = stream.Position();
    bool initialized = node->States & vsInitialized;
    // The children of an uninitialised node are not written, so neither is their count:
    // a reader expects as many child chunks as the count says.
    std::uint8_t bytes[8 + 17] = {};
    // Base chunk layout: an 8-byte header, then the child count, the height, the 2-byte states and
    // one byte each for alignment, check state and check type; the last four body bytes are left
    // at zero.
    PutU32(bytes, BaseChunk);
    PutU32(bytes + 8, initialized ? node->ChildCount : 0);
    PutU32(bytes + 12, node->NodeHeight);
    PutU16(bytes + 16, node->States & WrittenStates);
    bytes[18] = node->VerticalAlignment;
    bytes[19] = node->CheckState;
    bytes[20] = node->CheckType;
    stream.WriteBuffer(bytes, sizeof bytes);
    // The children's node chunks lie inside the base chunk, after its body, so the base chunk's
    // patched size covers the whole subtree.
    if (initialized)
        for (PVastNode child = node->FirstChild; child; child = child->NextSibling) WriteNode(stream, child);
    FinishChunkHeader(stream, start, stream.Position());

    // The user chunk is written speculatively with size 0 so that the handler can write straight
    // into the stream.
    std::int64_t userStart = stream.Position();
    WriteChunkHeader(stream, UserChunk, 0);
    DoSaveUserData(node, stream);
    std::int64_t userEnd = stream.Position();
    // If the handler wrote nothing, the empty 8-byte header is cut off the end of the stream, so
    // no zero-size user chunk is ever saved.
    if (userEnd == userStart + 8) {
        stream.SetSize(stream.Size() - 8);
        stream.SetPosition(userStart);
    } else {
        FinishChunkHeader(stream, userStart, userEnd);
    }
}

void TBaseVastTree::FinishChunkHeader(TStream& stream, std::int64_t chunkStart, std::int64_t chunkEnd) {
    std::uint8_t size[4];
    // The size leaves out the header: a chunk that starts at 100 and ends at 125 gets the size 17.
    PutU32(size, std::uint32_t(chunkEnd - chunkStart - 8));
    stream.SetPosition(chunkStart + 4);
    stream.WriteBuffer(size, 4);
    // Returning to the chunk's end lets writing carry on after the patched chunk.
    stream.SetPosition(chunkEnd);
}

void TBaseVastTree::DoSaveUserData(PVastNode node, TStream& stream) {
    if (OnSaveNode) OnSaveNode(this, EventNode(node), stream);
}

bool TBaseVastTree::DoLoadUserData(PVastNode node, TStream& stream) {
    std::int64_t before = stream.Position();
    if (OnLoadNode) OnLoadNode(this, EventNode(node), stream);
    // Consumption is judged only by whether the handler moved the stream position.
    return stream.Position() != before;
}

// ---- reading ----

void TBaseVastTree::ReadNode(TStream& stream, int version, PVastNode node) {
    // Reads one node chunk and walks its inner chunks. While each inner chunk is read, the limit
    // is that chunk's end, so children nested in a base chunk can never reach past it.
    ReaderScope scope(streamChunkLimit_, streamDepth_);
    // The depth is counted before any check, so a stream nested deeper than MaxStreamDepth is
    // refused with an exception instead of recursing on.
    if (streamDepth_ > MaxStreamDepth) throw EVastTreeError(AnchorMissing, 2005);
    std::int64_t start = stream.Position();
    std::uint8_t header[8];
    // The header must fit below the enclosing limit, not just the stream size, so a node cannot
    // spill out of its parent's base chunk.
    if (scope.savedLimit - start < 8) throw EVastTreeError(AnchorMissing, 2005);
    stream.ReadBuffer(header, 8);
    auto type = std::int32_t(GetU32(header));
    auto size = std::int32_t(GetU32(header + 4));
    if (type != NodeChunk || size < 0 || size > scope.savedLimit - start - 8)
        throw EVastTreeError(AnchorMissing, 2005);
    std::int64_t end = start + 8 + size;
    for (std::int64_t position = start + 8; position < end; position = stream.Position()) {
        // Fewer than 8 bytes left inside the node cannot form a chunk header, so they count as
        // stray data after the node's end.
        if (end - position < 8) throw EVastTreeError(DataAfterEnd, 2006);
        stream.ReadBuffer(header, 8);
        auto chunkType = std::int32_t(GetU32(header));
        auto chunkSize = std::int32_t(GetU32(header + 4));
        if (chunkSize < 0 || chunkSize > end - position - 8) throw EVastTreeError(DataAfterEnd, 2006);
        std::int64_t chunkEnd = position + 8 + chunkSize;
        streamChunkLimit_ = chunkEnd;
        // The chunk limit is the inner chunk's end only for this call and goes back to the node's
        // end afterwards, so the next sibling chunk is checked against the node.
        ReadChunk(stream, version, node, chunkType, chunkSize);
        streamChunkLimit_ = end;
        std::int64_t reached = stream.Position();
        // An overread is an error; an underread, for example an unknown chunk read only in part,
        // is skipped by jumping to the chunk's end.
        if (reached > chunkEnd) throw EVastTreeError(DataAfterEnd, 2006);
        if (reached < chunkEnd) stream.SetPosition(chunkEnd);
    }
    if (stream.Position() != end) throw EVastTreeError(DataAfterEnd, 2006);
}

bool TBaseVastTree::ReadChunk(TStream& stream, int version, PVastNode node, int chunkType, std::int32_t chunkSize) {
    std::int64_t start = stream.Position();
    if (chunkType == BaseChunk) {
        // Version 1 bodies are 12 bytes with a one-byte state, version 2 bodies are 17 bytes with
        // two-byte states; for example, alignment sits at body offset 9 in version 1 and at offset
        // 10 in version 2.
        const std::int32_t bodySize = version == 1 ? 12 : 17;
        if (chunkSize < bodySize) throw EVastTreeError(DataAfterEnd, 2006);
        std::uint8_t body[17];
        stream.ReadBuffer(body, bodySize);
        std::uint32_t childCount = GetU32(body);
        std::uint32_t height = GetU32(body + 4);
        std::uint16_t states;
        std::size_t rest = 10;
        if (version == 1) {
            std::uint8_t old = body[8];
            // In version 1 the low seven bits are states filtered by ReadStates, the node is
            // always made visible, and the top bit stands for selection.
            states = std::uint16_t((old & 0x7F & ReadStates) | vsVisible);
            if (old & 0x80) states |= vsSelected;
            rest = 9;
        } else {
            states = GetU16(body + 8) & ReadStates;
        }
        std::uint8_t alignment = body[rest], checkState = body[rest + 1], checkType = body[rest + 2];
        // Every field is checked before any is stored, so a rejected body leaves the node
        // untouched; the height must fit the 16-bit NodeHeight.
        if (height > 65535 || checkState > csMixedPressed || checkType > ctButton)
            throw EVastTreeError(DataAfterEnd, 2006);
        node->States = states;
        node->NodeHeight = std::uint16_t(height);
        // TotalHeight starts as the node's own height and is worked out properly only after the
        // subtree has been read.
        node->TotalHeight = height;
        node->VerticalAlignment = alignment;
        node->CheckState = TCheckState(checkState);
        node->CheckType = TCheckType(checkType);
        // Children are counted as they come, so the count never promises more than exists.
        for (std::uint32_t i = 0; i < childCount; ++i) {
            PVastNode child = MakeNewNode();
            // Each child is linked before it is read, so a failing child is still inside the tree
            // and is settled and freed with the rest of the subtree.
            LinkLastChild(node, child);
            ++node->ChildCount;
            ReadNode(stream, version, child);
        }
        return true;
    }
    if (chunkType == UserChunk) {
        // An empty user chunk is not handed to the load handler.
        if (chunkSize <= 0) return true;
        bool consumed = DoLoadUserData(node, stream);
        // A handler that read too little or too much does not derail the reader.
        stream.SetPosition(start + chunkSize);
        return consumed;
    }
    // Chunks of unknown type are skipped whole by their size, and false tells the caller that the
    // chunk was not used.
    stream.SetPosition(start + chunkSize);
    return false;
}

// Skips a whole node chunk without reading it; its size is checked against the stream size, not
// against any chunk limit.
void TBaseVastTree::SkipNode(TStream& stream) {
    std::int64_t start = stream.Position();
    std::uint8_t header[8];
    if (stream.Size() - start < 8) throw EVastTreeError(AnchorMissing, 2005);
    stream.ReadBuffer(header, 8);
    auto type = std::int32_t(GetU32(header));
    auto size = std::int32_t(GetU32(header + 4));
    if (type != NodeChunk || size < 0 || size > stream.Size() - start - 8) throw EVastTreeError(AnchorMissing, 2005);
    stream.SetPosition(start + 8 + size);
}

void TBaseVastTree::InternalAddFromStream(TStream& stream, int version, PVastNode node) {
    Require(node && node != root_, "The root node cannot be loaded from stream.");
    PVastNode parent = node->Parent;
    // The node's old count, its old share of the parent's height and its old visible rows are
    // captured first, so that settling can apply only the difference to the ancestors.
    std::uint32_t oldTotalCount = node->TotalCount;
    std::uint32_t oldContribution =
        (parent->States & vsExpanded) && (node->States & vsVisible) ? node->TotalHeight : 0;
    std::uint32_t oldShown = IsShown(node) ? CountVisibleChildren(node) + 1 : 0;
    // The settle step runs on success and on failure alike, so a partly read subtree still leaves
    // consistent totals, flags and selection.
    TScopeExit settle([&] { SettleReadSubtree(node, oldTotalCount, oldContribution, oldShown); });
    ReadNode(stream, version, node);
}

void TBaseVastTree::SettleReadSubtree(PVastNode node, std::uint32_t oldTotalCount, std::uint32_t oldContribution,
                                      std::uint32_t oldShown) {
    // Flags first, from the bottom up: a node without children cannot be expanded.
    std::vector<PVastNode> order;
    // The iterative pre-order walk avoids recursion, so a deep tree from the stream cannot exhaust
    // the stack here.
    for (PVastNode run = node; run;) {
        order.push_back(run);
        if (run->FirstChild) {
            run = run->FirstChild;
            continue;
        }
        while (run != node && !run->NextSibling) run = run->Parent;
        run = run == node ? nullptr : run->NextSibling;
    }
    // The list is walked in reverse, so every child is settled before its parent sums it up: an
    // expanded node of height 20 with visible leaf children of heights 20 and 18 gets a
    // TotalHeight of 58 and a TotalCount of 3.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        PVastNode run = *it;
        if (run->ChildCount == 0) {
            run->States &= ~vsExpanded;
        } else {
            run->States |= vsHasChildren;
            DetermineHiddenChildrenFlag(run);
        }
        run->TotalCount = 1;
        run->TotalHeight = run->NodeHeight;
        for (PVastNode child = run->FirstChild; child; child = child->NextSibling) {
            run->TotalCount += child->TotalCount;
            if ((run->States & vsExpanded) && (child->States & vsVisible)) run->TotalHeight += child->TotalHeight;
        }
    }
    PVastNode parent = node->Parent;
    // For a fresh node the old count is 1, so a subtree of three nodes adds 2 to each ancestor's
    // count.
    AdjustTotalCount(parent, std::int64_t(node->TotalCount) - oldTotalCount, true);
    std::uint32_t contribution =
        (parent->States & vsExpanded) && (node->States & vsVisible) ? node->TotalHeight : 0;
    AdjustTotalHeight(parent, std::int64_t(contribution) - oldContribution, true);
    std::uint32_t shown = IsShown(node) ? CountVisibleChildren(node) + 1 : 0;
    // The sum is taken in 64-bit signed arithmetic so that a drop in shown rows does not wrap
    // before the cast.
    visibleCount_ = std::uint32_t(std::int64_t(visibleCount_) + shown - oldShown);
    if (parent != root_) {
        // During an update the parent's hidden-children flag is marked as due instead of being
        // worked out at once.
        if (updateCount_ > 0)
            states_ |= tsUpdateHiddenChildrenNeeded;
        else
            DetermineHiddenChildrenFlag(parent);
    }

    std::vector<PVastNode> selected;
    bool multiSelect = TreeOptions()->SelectionOptions() & toMultiSelect;
    // Nodes read as selected are cleared when only single selection is allowed; with multiselect,
    // those that the selection list does not yet hold are added to it in one call.
    for (PVastNode run : order) {
        if (!(run->States & vsSelected)) continue;
        std::int32_t index = 0;
        if (multiSelect) {
            if (!FindNodeInSelection(run, index, -1, -1)) selected.push_back(run);
        } else {
            run->States &= ~vsSelected;
        }
    }
    if (!selected.empty()) InternalAddToSelection(selected.data(), std::int32_t(selected.size()), true);
    // Cached positions depend on heights that have just changed.
    InvalidateCache();
}

PVastNode TBaseVastTree::ReadDetachedNode(TStream& stream) {
    // The node is not linked into the tree; the whole stream bounds it, with the depth starting at
    // 0, and the caller's limit and depth are restored afterwards.
    PVastNode node = MakeNewNode();
    std::int64_t savedLimit = streamChunkLimit_;
    int savedDepth = streamDepth_;
    streamChunkLimit_ = stream.Size();
    streamDepth_ = 0;
    {
        // On a failure the node goes too, after the stream limits.
        TScopeFail freeNode([&] { FreeUnlinked(node); });
        TScopeExit restoreLimits([&] {
            streamChunkLimit_ = savedLimit;
            streamDepth_ = savedDepth;
        });
        // The stream's marker is not read here, so the chunk is always parsed at the current
        // StreamVersion layout.
        ReadNode(stream, StreamVersion, node);
    }
    // Copies start unselected; flags and totals from the bottom up.
    std::vector<PVastNode> order;
    for (PVastNode run = node; run;) {
        order.push_back(run);
        if (run->FirstChild) {
            run = run->FirstChild;
            continue;
        }
        while (run != node && !run->NextSibling) run = run->Parent;
        run = run == node ? nullptr : run->NextSibling;
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        PVastNode run = *it;
        // Besides the flags, selection is cleared here; the totals come after the loop from
        // FixupTotalCount and FixupTotalHeight instead of being summed here.
        run->States &= ~vsSelected;
        if (run->ChildCount == 0) {
            run->States &= ~vsExpanded;
        } else {
            run->States |= vsHasChildren;
            DetermineHiddenChildrenFlag(run);
        }
    }
    FixupTotalCount(node);
    FixupTotalHeight(node);
    return node;
}

void TBaseVastTree::ReadStreamNodes(TStream& stream, int version, PVastNode parent) {
    std::uint32_t count = 0;
    // Version 2 streams give a node count; version 1 streams are read until the stream ends.
    if (version >= 2) {
        std::uint8_t bytes[4];
        if (stream.Size() - stream.Position() < 4) throw EVastTreeError(NotEnoughData, 2004);
        stream.ReadBuffer(bytes, 4);
        count = GetU32(bytes);
    }
    std::int64_t savedLimit = streamChunkLimit_;
    int savedDepth = streamDepth_;
    streamChunkLimit_ = stream.Size();
    streamDepth_ = 0;
    TScopeExit restoreLimits([&] {
        streamChunkLimit_ = savedLimit;
        streamDepth_ = savedDepth;
    });
    // The loop also stops at the stream's end, so a count that promises more nodes than the data
    // holds ends reading without an error.
    for (std::uint32_t read = 0; stream.Position() < stream.Size() && (version == 1 || read < count); ++read) {
        PVastNode node = MakeNewNode();
        // The node is connected before it is read, so InternalAddFromStream always has a parent
        // and a failed read still leaves a node that has been settled.
        InternalConnectNode(node, parent, this, amAddChildLast);
        InternalAddFromStream(stream, version, node);
    }
}

void TBaseVastTree::LoadFromStream(TStream& stream) {
    // A read-only tree ignores the call without touching the stream.
    if (ReadOnly()) return;
    std::uint8_t marker[12];
    if (stream.Size() - stream.Position() < 12) throw EVastTreeError(NotEnoughData, 2004);
    stream.ReadBuffer(marker, 12);
    int version = MarkerVersion(marker);
    if (version < 0) throw EVastTreeError(WrongFormat, 2002);
    // Version 0 and versions above StreamVersion are told apart from a marker that does not match.
    if (version < 1 || version > StreamVersion) throw EVastTreeError(UnknownVersion, 2003);
    // Only a stream that says it is a tree stream replaces the tree.
    Clear();
    InterruptValidation();
    Updating([&] { ReadStreamNodes(stream, version, root_); });
    // Null is passed because the whole tree was replaced instead of a single target receiving the
    // nodes.
    DoNodeCopied(nullptr);
}

void TBaseVastTree::LoadFromFile(const std::string& fileName) {
    TMemoryStream memory;
    {
        // The file is closed at the end of this block, before any parsing, and parsing then works
        // on the in-memory copy from position 0.
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        memory.CopyFrom(file, 0);
    }
    memory.SetPosition(0);
    LoadFromStream(memory);
}

void TBaseVastTree::AddFromStream(TStream& stream, PVastNode target) {
    if (ReadOnly()) return;
    // A null target means the root, so the nodes are added at the top level; a target that
    // CheckOwnNode rejects ends the call silently.
    target = NodeOrRoot(target);
    if (target != root_ && !CheckOwnNode(target)) return;
    std::uint8_t marker[12];
    stream.ReadBuffer(marker, 12);
    int version = MarkerVersion(marker);
    // A marker that does not match gives -1 and lands here too, so it is reported as an unknown
    // version and not as a wrong format.
    if (version < 1 || version > StreamVersion) throw EVastTreeError(UnknownVersion, 2003);
    // Unlike LoadFromStream the tree is not cleared; the read nodes are appended as the target's
    // last children.
    InterruptValidation();
    Updating([&] { ReadStreamNodes(stream, version, target); });
    DoNodeCopied(EventNode(target));
}

// ---- the text tree's caption chunk ----

void TCustomVastStringTree::WriteChunks(TStream& stream, PVastNode node) {
    // The caption chunk follows the base and user chunks inside the same node chunk, so readers
    // that do not know it skip it by its size.
    TBaseVastTree::WriteChunks(stream, node);
    auto* options = static_cast<TCustomStringTreeOptions*>(TBaseVastTree::TreeOptions());
    if (!(options->StringOptions() & toSaveCaptions) || node == RootNode() || !(node->States & vsInitialized))
        return;
    std::u16string units = Utf8ToUtf16(GetText(node, MainColumn()));
    // An empty caption writes no chunk at all, and the reader then leaves the node's text as it
    // is.
    if (units.empty()) return;
    // Each UTF-16 unit takes two bytes: the caption "ab" gives a 12-byte chunk with the size 4.
    std::vector<std::uint8_t> bytes(8 + 2 * units.size());
    PutU32(bytes.data(), CaptionChunk);
    PutU32(bytes.data() + 4, std::uint32_t(2 * units.size()));
    for (std::size_t i = 0; i < units.size(); ++i) PutU16(bytes.data() + 8 + 2 * i, units[i]);
    stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
}

bool TCustomVastStringTree::ReadChunk(TStream& stream, int version, PVastNode node, int chunkType,
                                      std::int32_t chunkSize) {
    if (chunkType != CaptionChunk) return TBaseVastTree::ReadChunk(stream, version, node, chunkType, chunkSize);
    std::int64_t start = stream.Position();
    // An odd size leaves its last byte unread; reading goes on at the chunk's end.
    std::vector<std::uint8_t> bytes(std::size_t(chunkSize / 2) * 2);
    stream.ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = char16_t(GetU16(bytes.data() + 2 * i));
    stream.SetPosition(start + chunkSize);
    // The caption is set on the main column after the position is restored, so the reader's end
    // check sees the chunk consumed whatever SetText does.
    SetText(node, MainColumn(), Utf16ToUtf8(units));
    return true;
}

}  // namespace treeview
