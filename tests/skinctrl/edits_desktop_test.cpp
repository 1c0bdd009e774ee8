// The skinned edits gallery on a virtual X display (Xvfb), driven by xdotool: typing into
// the spin edit and pressing Up, opening the combo box with a click and picking with the
// keys (one change logged), and the popup menu opened from a button: the hovered item in
// the program's blue, a click running its item, Escape closing it. Screenshots go to
// artifacts/ under the build tree.
#include <gtest/gtest.h>

#include "support/desktop.h"

#include <string>

namespace {

using desktop::ReadFile;
using desktop::WaitFor;

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SkinEditsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "xwininfo", "import", "convert"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(session.Start()) << session.Errors();
    }
    desktop::Session session;
};

}  // namespace

TEST_F(SkinEditsDesktopTest, SpinEditComboAndPopupMenu) {
    const std::string log = session.Home("gallery.log");
    pid_t gallery = session.Launch({SKIN_EDITS_GALLERY_PROGRAM}, log);
    ASSERT_GT(gallery, 0);
    std::string id = session.Window("skin edits gallery");
    ASSERT_TRUE(!id.empty() && desktop::Session::Wrote(log, "ready")) << "the gallery window did not appear";
    auto logged = [&](const std::string& line) { return desktop::Session::Wrote(log, line + "\n"); };
    auto screenPixel = [&](int x, int y) { return session.PixelAt("root", x, y); };
    // The window stands where it asked to (no window manager): (100, 100).
    const int wx = 100, wy = 100;

    // Spin edit: click at the end of "5", type 0, then Up.
    session.Click(id, 70, 32);
    session.Keys("End", id);
    session.Type("0", id);
    EXPECT_TRUE(logged("spin 50")) << ReadFile(log);
    session.Keys("Up", id);
    EXPECT_TRUE(logged("spin 51")) << ReadFile(log);

    // Combo: a click drops the list, the keys pick the second entry, one change.
    session.Click(id, 100, 72);
    session.Keep("root", "skin_edits_combo_dropped.png");
    session.Keys("Down Down Return", id);
    EXPECT_TRUE(logged("combo 1")) << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "combo "), 1) << ReadFile(log);

    // Popup: opened below the button; the first item under the pointer in the program's blue.
    session.Click(id, 60, 112);
    int px = wx + 20 + 40, py = wy + 124 + 3 + 10;
    session.Gesture("mousemove " + std::to_string(px) + " " + std::to_string(py));
    EXPECT_TRUE(WaitFor([&] { return screenPixel(px + 30, py - 6) == "#444AA0"; })) << screenPixel(px + 30, py - 6);
    session.Keep("root", "skin_edits_popup.png");
    session.Gesture("click 1");
    EXPECT_TRUE(logged("menu First")) << ReadFile(log);
    // Opened again and closed with Escape: nothing runs. The separator (0x848284, two
    // pixels below the top of its row, after two rows of 21 inside a 3-pixel frame) shows
    // while the menu is open, over the gallery's white.
    session.Click(id, 60, 112);
    int lx = wx + 20 + 3 + 10, ly = wy + 124 + 3 + 21 + 21 + 2;
    EXPECT_TRUE(WaitFor([&] { return screenPixel(lx, ly) == "#848284"; })) << screenPixel(lx, ly);
    session.Keys("Escape");
    EXPECT_TRUE(WaitFor([&] { return screenPixel(lx, ly) == "#FFFFFF"; })) << "the menu did not close";
    EXPECT_EQ(Count(ReadFile(log), "menu "), 1) << ReadFile(log);

    session.Keys("F10", id);
    const int status = session.WaitEnded(gallery);
    ASSERT_NE(status, -1) << "the gallery did not end";
    EXPECT_EQ(status, 0) << session.Errors();
}
