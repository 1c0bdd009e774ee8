// Drag and drop between two programs of ours on a real X display (XDND): xdotool presses
// on the source window, moves onto the target window and lets go, or presses Escape midway.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop;

class DragDropDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto tool = Missing({"Xvfb", "xdotool"}); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(session.Start()) << session.Errors();
        ASSERT_GT(session.Launch({SERVICES_PEER, "target"}, Path("target.log"), Path("target.err")), 0);
        ASSERT_GT(session.Launch({SERVICES_PEER, "source", text}, Path("source.log"), Path("source.err")), 0);
        ASSERT_FALSE(session.Window("lumacast drop target").empty()) << ReadFile(Path("target.err"));
        ASSERT_FALSE(session.Window("lumacast drag source").empty()) << ReadFile(Path("source.err"));
    }
    std::string Path(const std::string& name) const { return session.Home(name); }
    std::string Log(const char* name) { return ReadFile(Path(name)); }
    // A peer of ours (a Python script with its arguments) once its window of that title shows.
    pid_t Peer(const std::vector<std::string>& args, const std::string& title) {
        pid_t peer = session.Launch(args, Path("peer.log"), Path("peer.err"));
        EXPECT_GT(peer, 0);
        EXPECT_FALSE(session.Window(title).empty()) << Log("peer.log") << Log("peer.err");
        return peer;
    }

    const std::string text = "dragged \xE2\x9C\x93 text";
    Session session;
};

// The source window lies at (100, 100), the target at (600, 100), both 300 x 200.
TEST_F(DragDropDesktop, TextDraggedFromOneProgramIsDroppedInTheOther) {
    // The pointer rests over the target twice before the release: a loaded machine may merge
    // quick moves into one, and the target answers a position only once it has seen one.
    session.Gesture("mousemove 250 200 mousedown 1 sleep 0.3 mousemove 450 200 sleep 0.3 mousemove 700 180 sleep 0.5 "
            "mousemove 720 190 sleep 0.5 mousemove 730 195 sleep 0.5 mouseup 1");
    EXPECT_FALSE(session.WindowMatching("^dropped: dragged").empty())
        << "target: " << Log("target.log") << "source: " << Log("source.log");
    EXPECT_TRUE(WaitFor([&] { return Log("source.log").find("drag ended drop 1") != std::string::npos; }))
        << "source: " << Log("source.log") << "target: " << Log("target.log");
    EXPECT_EQ(Log("target.log"), "dropped: " + text + "\n");
    // The grab ended with the drag: another program can take the pointer.
    EXPECT_NE(Capture("xdotool mousemove 50 50 getmouselocation"), "");
}

TEST_F(DragDropDesktop, EscapeMidwayDropsNothing) {
    session.Gesture("mousemove 250 200 mousedown 1 sleep 0.3 mousemove 450 200 sleep 0.2 mousemove 700 180 sleep 0.3 "
            "key Escape sleep 0.3 mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return Log("source.log").find("drag ended cancel 0") != std::string::npos; }))
        << "source: " << Log("source.log");
    // The target was told the drag left, and got nothing.
    EXPECT_TRUE(WaitFor([&] { return Log("target.log") == "left\n"; })) << Log("target.log");
    EXPECT_FALSE(session.WindowNow("lumacast drop target").empty());
}

TEST_F(DragDropDesktop, ASourceThatVanishesMidDragEndsIt) {
    if (std::system("/usr/bin/python3 -c 'import Xlib' 2>/dev/null") != 0) GTEST_SKIP() << "python3-xlib is not installed";
    std::string out = Capture("/usr/bin/python3 " + std::string(LUMACAST_SOURCE) +
                              "/tests/platform/services/xdnd_vanishing_source.py");
    EXPECT_EQ(out, "status 1\n") << "the target accepts text";
    EXPECT_TRUE(WaitFor([&] { return Log("target.log") == "left\n"; })) << Log("target.log");
}

// A peer that names the target window itself as the source of a drag it enters and leaves
// leaves what the window hears as it was: a click on it still reaches it.
TEST_F(DragDropDesktop, APeerNamingTheTargetAsItsSourceLeavesItHearingClicks) {
    if (std::system("/usr/bin/python3 -c 'import Xlib' 2>/dev/null") != 0) GTEST_SKIP() << "python3-xlib is not installed";
    std::string out = Capture("timeout 60 /usr/bin/python3 " + std::string(LUMACAST_SOURCE) +
                              "/tests/platform/services/xdnd_named_source.py");
    EXPECT_EQ(out, "answered\n");
    EXPECT_TRUE(WaitFor([&] { return Log("target.log") == "left\n"; })) << Log("target.log");
    session.Gesture("mousemove 700 180 click 1");
    EXPECT_TRUE(WaitFor([&] { return Log("target.log") == "left\nclicked\n"; })) << Log("target.log");
}

// A target that names a proxy gets our drag's messages through it, each naming the target;
// a window on the way that takes no drops gets none. The target lies at (600, 400),
// 300 x 200, the other window at (400, 250), 100 x 100.
TEST_F(DragDropDesktop, OurDragReachesATargetThroughItsProxy) {
    if (std::system("/usr/bin/python3 -c 'import Xlib' 2>/dev/null") != 0) GTEST_SKIP() << "python3-xlib is not installed";
    Peer({"/usr/bin/python3", std::string(LUMACAST_SOURCE) + "/tests/platform/services/xdnd_proxy_target.py", "600",
          "400", "400", "250"},
         "xdnd proxy target");
    ASSERT_TRUE(WaitFor([&] { return Log("peer.log").find("ready") != std::string::npos; })) << Log("peer.err");
    session.Gesture("mousemove 250 200 mousedown 1 sleep 0.3 mousemove 450 300 sleep 0.2 mousemove 700 480 sleep 0.3 "
            "mousemove 720 500 sleep 0.3 mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return Log("peer.log").find("received: " + text) != std::string::npos; }))
        << "proxy: " << Log("peer.log") << Log("peer.err") << " source: " << Log("source.log");
    EXPECT_TRUE(WaitFor([&] { return Log("source.log").find("drag ended drop 1") != std::string::npos; }))
        << "source: " << Log("source.log");
    EXPECT_EQ(Log("peer.log").find("wrong window"), std::string::npos) << Log("peer.log");
    EXPECT_EQ(Log("peer.log").find("stray"), std::string::npos) << Log("peer.log");
}

}  // namespace

namespace {

bool HaveGtk() {
    return std::system("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"3.0\"); "
                       "gi.require_version(\"Gdk\", \"3.0\"); from gi.repository import Gtk' 2>/dev/null") == 0;
}

// The GTK peer's windows lie at (100, 400) or (600, 400), 300 x 200.
TEST_F(DragDropDesktop, AGtkProgramDropsTextAndFilesAndTakesOurDrag) {
    if (!HaveGtk()) GTEST_SKIP() << "python3-gi with GTK 3 is not installed";
    const std::string script = std::string(LUMACAST_SOURCE) + "/tests/platform/services/gtk_peer.py";
    const std::string file = Path("a b\xC3\xA9.txt");
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // the title our target shows
    } cases[] = {
        {{"text", "from gtk \xE2\x9C\x93"}, "dropped: from gtk \xE2\x9C\x93"},
        {{"file", file}, "files: " + file},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"/usr/bin/python3", script};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("100");
        args.push_back("400");
        pid_t gtk = Peer(args, "gtk peer " + c.args[0]);
        ASSERT_TRUE(WaitFor([&] { return Log("peer.log").find("ready") != std::string::npos; })) << Log("peer.err");
        session.Gesture("mousemove 250 500 mousedown 1 sleep 0.2 mousemove 270 490 sleep 0.2 mousemove 450 300 sleep 0.2 "
                "mousemove 700 180 sleep 0.3 mousemove 720 190 sleep 0.3 mouseup 1");
        EXPECT_TRUE(WaitFor([&] { return Log("target.log").find(c.expected) != std::string::npos; }))
            << c.args[0] << ": " << Log("target.log") << " gtk: " << Log("peer.log");
        session.End(gtk);
    }

    Peer({"/usr/bin/python3", script, "target", "600", "400"}, "gtk peer target");
    ASSERT_TRUE(WaitFor([&] { return Log("peer.log").find("ready") != std::string::npos; })) << Log("peer.err");
    session.Gesture("mousemove 250 200 mousedown 1 sleep 0.3 mousemove 450 300 sleep 0.2 mousemove 700 480 sleep 0.3 "
            "mousemove 720 500 sleep 0.3 mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return Log("peer.log").find("received: " + text) != std::string::npos; }))
        << "gtk: " << Log("peer.log") << " source: " << Log("source.log");
    EXPECT_TRUE(WaitFor([&] { return Log("source.log").find("drag ended drop 1") != std::string::npos; }))
        << "source: " << Log("source.log");
}

}  // namespace
