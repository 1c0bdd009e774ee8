// The tree as a window among others: its errors, its frame (border, scroll bars, header
// hit test) and the tree-view query messages answered for senders in the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "paint_support.h"
#include "platform/windows/backend.h"
#include "platform/windows/messages.h"
#include "platform/windows/window.h"
#include "treeview/vtqueries.h"

namespace treeview {
namespace {

using namespace platform;

// Each error code is raised through RaiseTreeError and is expected to carry its own message as
// what() and its numeric value as HelpContext, so a reworded message or a renumbered enum fails
// here.
TEST(TreeErrors, EachCodeHasItsText) {
    const std::pair<TVTTreeError, const char*> cases[] = {
        {teEditLinkNil, "Edit link must not be nil."},
        {teMoveIntoChild, "Target node cannot be a child node of the node to be moved."},
        {teStreamFormat, "Unable to load tree structure, the format is wrong."},
        {teStreamVersion, "Unable to load tree structure, the version is unknown."},
        {teStreamSize, "Unable to load tree structure, not enough data available."},
        {teNodeAnchorMissing, "Stream data corrupt. A node's anchor chunk is missing."},
        {teDataAfterNodeEnd, "Stream data corrupt. Unexpected data after node's end position."},
        {teClipboardFailed, "Clipboard operation failed."},
        {teNoUserDataSpace, "Cannot set initial user data because there is not enough user data space allocated."},
    };
    for (auto [error, text] : cases) {
        try {
            RaiseTreeError(error);
        } catch (const EVastTreeError& raised) {
            EXPECT_STREQ(raised.what(), text);
            EXPECT_EQ(raised.HelpContext(), int(error));
        }
    }
    // Raised by the tree itself with its code.
    TVastStringTree tree(nullptr);
    // A data size of 2 bytes is too small to hold the pointer that initial user data needs, so the
    // AddChild below has to throw.
    tree.SetNodeDataSize(2);
    int data = 0;
    try {
        tree.AddChild(nullptr, &data);
        // Reached only if AddChild returned without throwing.
        ADD_FAILURE() << "no room for a pointer, no error";
    } catch (const EVastTreeError& raised) {
        // The error the tree raises by itself is checked against a fixed code rather than against
        // an enum name.
        EXPECT_EQ(raised.HelpContext(), 2008);
    }
}

// The creation parameters as the tree asks for them (the scroll bars the window shows
// afterwards follow the range).
struct ParamsProbe : TVastStringTree {
    using TVastStringTree::TVastStringTree;
    // Exposes the protected CreateParams so the test can read the styles the tree would ask for
    // when its window is created.
    TCreateParams Params() {
        TCreateParams params;
        CreateParams(params);
        return params;
    }
};

TEST(TreeFrame, CreationParameters) {
    ParamsProbe tree(nullptr);
    TCreateParams params = tree.Params();
    // With the default single border the edge comes from WS_EX_CLIENTEDGE, not from WS_BORDER.
    EXPECT_EQ(params.ExStyle & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE) << "bsSingle by default";
    EXPECT_EQ(params.Style & WS_BORDER, 0u);
    EXPECT_EQ(params.Style & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    EXPECT_EQ(params.Style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS), WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    // CS_HREDRAW and CS_VREDRAW are expected while toFullRepaintOnResize is set, which it is by
    // default.
    EXPECT_EQ(params.WindowClass.style & (CS_HREDRAW | CS_VREDRAW), CS_HREDRAW | CS_VREDRAW);
    // Switching the border, the scroll bars and the repaint option before asking again shows that
    // each one drives its own bit in the parameters.
    tree.SetBorderStyle(bsNone);
    tree.ScrollBarOptions()->SetScrollBars(ssVertical);
    auto* options = tree.TreeOptions();
    options->SetMiscOptions(options->MiscOptions() & ~toFullRepaintOnResize);
    params = tree.Params();
    EXPECT_EQ(params.ExStyle & WS_EX_CLIENTEDGE, 0u);
    EXPECT_EQ(params.Style & WS_BORDER, 0u);
    EXPECT_EQ(params.Style & (WS_HSCROLL | WS_VSCROLL), WS_VSCROLL);
    // Dropping toFullRepaintOnResize removes both redraw class styles together.
    EXPECT_EQ(params.WindowClass.style & (CS_HREDRAW | CS_VREDRAW), 0u);
}

TEST(TreeFrame, BorderAndHeaderHitTest) {
    test::PaintFixture fixture;
    TVastStringTree* tree = fixture.tree;
    // Reads the live window styles rather than the creation parameters, so these checks cover a
    // style change on a window that already exists.
    auto style = [&] { return DWORD(GetWindowLongA(tree->Handle(), GWL_STYLE)); };
    auto exStyle = [&] { return DWORD(GetWindowLongA(tree->Handle(), GWL_EXSTYLE)); };
    EXPECT_FALSE(style() & WS_BORDER);
    // The paint fixture's tree starts with bsNone.
    EXPECT_FALSE(exStyle() & WS_EX_CLIENTEDGE) << "bsNone";
    // Setting bsSingle on a live window is expected to add the client edge at once, without a
    // message pump.
    tree->SetBorderStyle(bsSingle);
    EXPECT_FALSE(style() & WS_BORDER);
    EXPECT_TRUE(exStyle() & WS_EX_CLIENTEDGE);

    // The header strip stays right above the client area, inside the edge, and answers
    // as frame.
    TRect header = tree->HeaderRect();
    RECT frame{};
    GetWindowRect(tree->Handle(), &frame);
    POINT origin{0, 0};
    ClientToScreen(tree->Handle(), &origin);
    EXPECT_EQ(header.left, origin.x - frame.left);
    EXPECT_EQ(header.bottom, origin.y - frame.top);
    // A positive left shows that the edge lies outside the header strip, not under it.
    EXPECT_GT(header.left, 0) << "the edge is outside the strip";
    auto hit = [&](int x, int y) {
        // WM_NCHITTEST takes screen coordinates packed as two 16-bit words, so window-relative
        // offsets are turned into screen points by adding the window's top-left corner.
        return SendMessage(tree->Handle(), WM_NCHITTEST, 0, MAKELPARAM(WORD(frame.left + x), WORD(frame.top + y)));
    };
    // A point 3 pixels into the header strip counts as border, while 5 pixels below it falls into
    // the client area.
    EXPECT_EQ(hit(header.left + 10, header.top + 3), HTBORDER);
    EXPECT_EQ(hit(header.left + 10, header.bottom + 5), HTCLIENT);

    // Without Ctl3D a single border is a flat black line, one pixel on every side.
    tree->SetCtl3D(false);
    // The pump is needed before the checks so the style change and the repaint of the frame have
    // been processed.
    platform::test::Pump();
    EXPECT_TRUE(style() & WS_BORDER);
    EXPECT_FALSE(exStyle() & WS_EX_CLIENTEDGE);
    GetWindowRect(tree->Handle(), &frame);
    origin = POINT{0, 0};
    ClientToScreen(tree->Handle(), &origin);
    // A flat border is one pixel wide, so the header starts 1 pixel from the window's edge and the
    // client area starts at the same offset.
    EXPECT_EQ(tree->HeaderRect().left, 1);
    EXPECT_EQ(origin.x - frame.left, 1);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    // The four corners are not all sampled; the points are the top-left and bottom-right corners,
    // the middle of the left and bottom sides and the top-right corner.
    for (POINT p : {POINT{0, 0}, POINT{w - 1, h - 1}, POINT{0, h / 2}, POINT{w / 2, h - 1}, POINT{w - 1, 0}})
        EXPECT_EQ(GetWindowSurfacePixel(tree->Handle(), p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
    tree->SetCtl3D(true);
    EXPECT_FALSE(style() & WS_BORDER);
    EXPECT_TRUE(exStyle() & WS_EX_CLIENTEDGE);
    // The image is saved only when the build-directory variable is set, so runs without it make no
    // files.
    if (const char* build = std::getenv("LUMACAST_BUILD_DIR")) {
        platform::test::Pump();
        std::filesystem::create_directories(std::filesystem::path(build) / "artifacts");
        SaveWindowImage(fixture.form->Handle(),
                        (std::filesystem::path(build) / "artifacts" / "treeview-border.png").string());
    }
}

TEST(TreeQueries, NextItemRectAndItem) {
    test::PaintFixture fixture;
    TVastStringTree* tree = fixture.tree;
    auto& nodes = fixture.nodes;
    // TVM_GETNEXTITEM returns the node pointer itself as the result, so the item handle and the
    // node are the same value.
    auto next = [&](WPARAM code, PVastNode node) {
        return reinterpret_cast<PVastNode>(
            SendMessage(tree->Handle(), TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(node)));
    };
    struct Case {
        WPARAM code;
        PVastNode from, expected;
    };
    // Expanding nodes[0] brings its children, nodes[1] and nodes[2], into the visible order, so
    // the node visible after nodes[2] is nodes[3].
    tree->SetExpanded(nodes[0], true);
    // In the fixture, nodes[0] is a top-level node with two children, nodes[3] is its next sibling
    // and also the focused node, and nodes[5] is the last visible node.
    const Case cases[] = {
        {TVGN_ROOT, nullptr, nodes[0]},
        {TVGN_NEXT, nodes[0], nodes[3]},
        {TVGN_PREVIOUS, nodes[3], nodes[0]},
        {TVGN_PARENT, nodes[1], nodes[0]},
        {TVGN_PARENT, nodes[0], nullptr},  // a top-level node has none
        {TVGN_CHILD, nodes[0], nodes[1]},
        {TVGN_NEXTVISIBLE, nodes[2], nodes[3]},
        {TVGN_PREVIOUSVISIBLE, nodes[3], nodes[2]},
        {TVGN_FIRSTVISIBLE, nullptr, nodes[0]},
        {TVGN_LASTVISIBLE, nullptr, nodes[5]},
        {TVGN_CARET, nullptr, nodes[3]},
        {TVGN_NEXT, nullptr, nullptr},
        {0x55, nodes[0], nullptr},
    };
    // The code is printed with each failing case so the case can be found in the table.
    for (const Case& c : cases) EXPECT_EQ(next(c.code, c.from), c.expected) << "code " << c.code;
    // A pointer that is no node of this tree is refused, not followed.
    TVastStringTree other(nullptr);
    other.SetNodeDataSize(4);
    // A node with a child is taken from a second tree, so a CHILD query would have something to
    // return if the pointer were followed.
    PVastNode foreign = other.AddChild(nullptr);
    other.AddChild(foreign);
    EXPECT_EQ(next(TVGN_CHILD, foreign), nullptr);
    char garbage[128];
    std::memset(garbage, 0xA5, sizeof(garbage));
    // A buffer filled with a fixed byte pattern stands in for a pointer that is not a node at all;
    // the tree must answer null without following it.
    EXPECT_EQ(next(TVGN_PARENT, reinterpret_cast<PVastNode>(garbage)), nullptr);

    RECT rect{};
    // For TVM_GETITEMRECT the item handle is passed in the first bytes of the RECT, which the
    // message then overwrites with the rectangle.
    std::memcpy(reinterpret_cast<char*>(&rect), &nodes[3], sizeof(PVastNode));
    // A wParam of 0 asks for the whole line, which matches GetDisplayRect called with its
    // text-only flag false; only the vertical extent is compared.
    EXPECT_EQ(SendMessage(tree->Handle(), TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect)), 1);
    TRect expected = tree->GetDisplayRect(nodes[3], NoColumn, false);
    EXPECT_EQ(rect.top, expected.top);
    EXPECT_EQ(rect.bottom, expected.bottom);
    std::memcpy(reinterpret_cast<char*>(&rect), &foreign, sizeof(PVastNode));
    // A node from another tree gets 0, and the rectangle is not checked.
    EXPECT_EQ(SendMessage(tree->Handle(), TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect)), 0);

    // With no columns and no OnGetText handler, the text returned for each node is this default
    // text.
    tree->SetDefaultText("default text");  // the text without a column
    char text[8];
    std::memset(text, '#', sizeof(text));
    TVITEMA item;
    item.mask = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
    item.hItem = nodes[3];
    item.pszText = text;
    // A limit of 5 characters leaves room for 4 characters and the terminator, so "default text"
    // comes back as "defa".
    item.cchTextMax = 5;
    TVITEMA untouched = item;
    untouched.mask &= ~TVIF_HANDLE;
    // The copy without TVIF_HANDLE names nodes[3] in hItem, but the message is still refused,
    // which shows that the flag itself is required.
    EXPECT_EQ(SendMessage(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&untouched)), 0);
    EXPECT_EQ(text[0], '#') << "without TVIF_HANDLE nothing is filled";
    item.mask |= TVIF_HANDLE;
    EXPECT_EQ(SendMessage(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_STREQ(text, "defa") << "cut to cchTextMax - 1";
    // nodes[3] is both the caret and selected, so only the focused and selected bits are expected
    // in the low byte.
    EXPECT_EQ(item.state & 0xFF, TVIS_FOCUSED | TVIS_SELECTED);
    EXPECT_EQ(item.stateMask, 0xFF2Fu);
    // nodes[3] has no children, so cChildren is 0.
    EXPECT_EQ(item.cChildren, 0);
    item.hItem = nodes[0];
    // A limit of 0 leaves no room even for the terminator, so the buffer must stay as it was.
    item.cchTextMax = 0;
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ(SendMessage(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(text[0], '#') << "no room: nothing copied";
    EXPECT_EQ(item.cChildren, 2);
    // nodes[0] was expanded above, so its state reports TVIS_EXPANDED and its two children.
    EXPECT_EQ(item.state & TVIS_EXPANDED, TVIS_EXPANDED);
    item.hItem = foreign;
    // The same item with a node from another tree is refused as a whole.
    EXPECT_EQ(SendMessage(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
}

}  // namespace
}  // namespace treeview
