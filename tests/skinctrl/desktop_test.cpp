// The skinned gallery on a virtual X display (Xvfb), driven by xdotool: the picture button's
// pictures as the pointer hovers and presses, a check box and a slider drag logged on
// stdout, the window dragged by its background, and the link handed to a stand-in xdg-open
// that logs the address it got. Screenshots go to artifacts/ under the build tree.
#include <gtest/gtest.h>

#include "support/desktop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using desktop::ReadFile;

class SkinDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "xwininfo", "import", "convert"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(session.Start()) << session.Errors();
        // The stand-in opener: one line per call, its first argument.
        const fs::path opener = session.Home("xdg-open");
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << session.Home("opened.log") << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        setenv("PATH", (session.home().str() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    desktop::Session session;
};

}  // namespace

TEST_F(SkinDesktopTest, GalleryButtonsBoxSliderDragAndLink) {
    const std::string log = session.Home("gallery.log");
    pid_t gallery = session.Launch({SKIN_GALLERY_PROGRAM}, log);
    ASSERT_GT(gallery, 0);
    std::string id = session.Window("skin gallery");
    ASSERT_TRUE(!id.empty() && desktop::Session::Wrote(log, "ready")) << "the gallery window did not appear";
    auto logged = [&](const std::string& line) { return desktop::Session::Wrote(log, line + "\n"); };
    auto pixel = [&] { return session.PixelAt(id, 50, 35); };

    // The picture button: normal, mouse over, pressed.
    EXPECT_TRUE(desktop::WaitFor([&] { return pixel() == "#C80000"; })) << pixel();
    session.Gesture("mousemove --window " + id + " 50 35");
    EXPECT_TRUE(desktop::WaitFor([&] { return pixel() == "#00C800"; })) << pixel();
    session.Gesture("mousedown 1");
    EXPECT_TRUE(desktop::WaitFor([&] { return pixel() == "#0000C8"; })) << pixel();
    session.Keep(id, "skin_gallery_pressed.png");
    session.Gesture("mouseup 1");
    EXPECT_TRUE(logged("click button"));

    // The check box, then the slider dragged from its middle 100 pixels to the right.
    session.Click(id, 26, 78);
    EXPECT_TRUE(logged("check on"));
    session.Gesture("mousemove --window " + id + " 25 120 mousedown 1 mousemove --window " + id +
                    " 75 120 mousemove --window " + id + " 125 120 mouseup 1");
    EXPECT_TRUE(logged("track 5")) << ReadFile(log);

    // The link goes to xdg-open as one argument.
    session.Click(id, 30, 196);
    const std::string opened = session.Home("opened.log");
    EXPECT_TRUE(desktop::WaitFor([&] { return fs::exists(opened); }));
    EXPECT_EQ(ReadFile(opened), "https://example.org/a b?q=\"$(x)\"\n");

    // The background drags the window.
    auto left = [&] { return session.PlaceOf(id).left; };
    const int before = left();
    session.Gesture("mousemove --window " + id + " 300 280 mousedown 1 mousemove_relative 40 30 mousemove_relative 10 10 mouseup 1");
    EXPECT_TRUE(desktop::WaitFor([&] { return left() != before; })) << "the drag did not move the window";
    EXPECT_EQ(left(), before + 50);
    session.Keep(id, "skin_gallery.png");

    session.Keys("Escape", id);
    const int status = session.WaitEnded(gallery);
    ASSERT_NE(status, -1) << "the gallery did not end";
    EXPECT_EQ(status, 0) << session.Errors();
}
