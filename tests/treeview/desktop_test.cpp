// The tree on a real X display (its own Xvfb): the desktop demo's window equals its
// headless rendering pixel for pixel, and a row click, an edit typed in, a splitter drag,
// a column drag, a wheel notch and a middle click sent by xdotool do what they do headless. Screenshots
// stay under the build's artifacts/ folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/desktop.h"

namespace {

namespace fs = std::filesystem;
using desktop::Capture;
using desktop::ReadFile;
using desktop::WaitFor;

class TreeDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "xwininfo", "import", "compare"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(session.Start()) << session.Errors();
    }
    // Waits for a line in the demo's log.
    bool Logged(const std::string& line) { return desktop::Session::Wrote(log, line + "\n"); }
    // Runs xdotool after a pause, so that no press counts as a double click.
    void Do(const std::string& xdotool) { session.Gesture("sleep 0.6 " + xdotool); }

    desktop::Session session;
    const std::string log = desktop::Artifact("treeview-desktop.log");  // kept for a look after a failure
};

TEST_F(TreeDesktopTest, TheTreeAnswersTheMouseAsHeadless) {
    pid_t demo = session.Launch({DEMO_PROGRAM}, log);
    ASSERT_GT(demo, 0);
    ASSERT_TRUE(Logged("ready")) << session.Errors();
    std::string id = session.Window("lumacast tree");
    ASSERT_FALSE(id.empty()) << "the tree's window did not appear";
    const std::string window = "--window " + id + " ";

    // What the display shows is what the headless backend paints.
    const std::string headless = desktop::Artifact("treeview-desktop-headless.png");
    fs::remove(headless);
    pid_t painter = session.Launch({DEMO_PROGRAM, "--headless-shot=" + headless}, "/dev/null", session.Home("painter.err"));
    ASSERT_NE(session.WaitEnded(painter), -1) << "the headless painter did not end";
    ASSERT_TRUE(fs::exists(headless)) << ReadFile(session.Home("painter.err"));
    // The window's picture once the demo has drawn it all.
    std::string difference;
    desktop::WaitShots([&] {
        const std::string shown = session.Keep(id, "treeview-desktop-start.png");
        difference = Capture("compare -metric AE " + shown + " " + headless + " null: 2>&1 | cat");
        return difference == "0";
    });
    EXPECT_EQ(difference, "0") << "pixels differing between the display and the headless rendering";

    // A click on the third row (the header is 17 pixels, rows 18).
    Do("mousemove " + window + "60 62 click 1");
    EXPECT_TRUE(Logged("click row 2"));
    // A second click on the focused row's text edits it; typing and Enter give the new text.
    Do("mousemove " + window + "60 62 click 1");
    Do("type --delay 50 " + window + "renamed.flv");
    Do("key " + window + "Return");
    EXPECT_TRUE(Logged("new text row 2 column 0: renamed.flv"));
    // A splitter drag: the right edge of "Length" from 200 to 240.
    // (The first move after the press only starts tracking; pauses keep the moves apart.)
    Do("mousemove " + window + "201 8 mousedown 1 sleep 0.2 mousemove " + window + "220 8 sleep 0.2 mousemove " +
       window + "240 8 sleep 0.2 mouseup 1");
    EXPECT_TRUE(Logged("resize 1 140"));
    // "Name" dragged onto the left half of "Size" (240 to 340) lands before it.
    Do("mousemove " + window + "50 8 mousedown 1 sleep 0.2 mousemove " + window + "150 8 sleep 0.2 mousemove " +
       window + "260 8 sleep 0.2 mouseup 1");
    EXPECT_TRUE(Logged("dragged 0 from 0 order 1023"));
    // One wheel notch: three rows of 18 pixels.
    Do("mousemove " + window + "200 120 click 5");
    EXPECT_TRUE(Logged("scroll 0 -54"));
    // A middle click shows the panning window, 32 by 32, until the next click.
    Do("mousemove " + window + "200 120 click 2");
    EXPECT_TRUE(Logged("panning on"));
    EXPECT_TRUE(WaitFor([&] { return Capture("xwininfo -root -tree").find("32x32+") != std::string::npos; }))
        << Capture("xwininfo -root -tree");
    Do("mousemove " + window + "200 160");
    EXPECT_TRUE(Logged("scroll 0 -32")) << "40 pixels below the origin: 32 pixels a step";
    Capture(desktop::ShotCommand("root", desktop::Artifact("treeview-desktop-panning.png"), "460x260+0+0"));
    Do("click 1");
    EXPECT_TRUE(Logged("panning off"));
    EXPECT_TRUE(WaitFor([&] { return Capture("xwininfo -root -tree").find("32x32+") == std::string::npos; }));

    EXPECT_TRUE(fs::exists(session.Keep(id, "treeview-desktop-end.png")));
    EXPECT_EQ(session.Ended(demo), -1) << "the demo is still running";
}

}  // namespace
