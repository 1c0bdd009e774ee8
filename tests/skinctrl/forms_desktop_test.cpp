// The skinned frames on a virtual X display (Xvfb, black root, a work area set on the root),
// driven by xdotool: the shaped window with the root showing in its rounded corners, a title
// drag, maximising onto the work area by a double click and back, Alt+Space opening the
// focused form's system menu, a double click on a control box closing its form, and the
// close button. Screenshots go to artifacts/.
#include <gtest/gtest.h>

#include "support/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using desktop::Capture;
using desktop::ReadFile;
using desktop::WaitFor;

class FormsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "xwininfo", "xprop", "import", "convert"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        desktop::Session::Options options;
        options.server = {"-br", "-noreset"};
        ASSERT_TRUE(session.Start(options)) << session.Errors();
        // A panel of 40 pixels at the bottom, as desktops have (kept: the server does not
        // reset when xprop, its only client yet, leaves).
        Capture("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, 1024, 728'");
    }
    // The gallery with these options, once its window of this title shows and it logged
    // that it is ready; its window.
    std::string StartGallery(const std::vector<std::string>& options, const std::string& title) {
        log = session.Home("gallery.log");
        std::vector<std::string> args = {SKIN_FORMS_GALLERY_PROGRAM};
        args.insert(args.end(), options.begin(), options.end());
        gallery = session.Launch(args, log);
        EXPECT_GT(gallery, 0);
        std::string id = session.Window(title);
        return !id.empty() && desktop::Session::Wrote(log, "ready") ? id : "";
    }
    // "x y w h" of a window.
    std::string Geometry(const std::string& id) {
        const desktop::Place p = session.PlaceOf(id);
        return std::to_string(p.left) + " " + std::to_string(p.top) + " " + std::to_string(p.width) + " " +
               std::to_string(p.height);
    }
    bool Logged(const std::string& line) { return desktop::Session::Wrote(log, line + "\n"); }
    // The gallery ended with 0.
    void Ended() {
        const int status = session.WaitEnded(gallery);
        ASSERT_NE(status, -1) << "the gallery did not end";
        EXPECT_EQ(status, 0) << session.Errors();
    }
    desktop::Session session;
    pid_t gallery = -1;
    std::string log;
};

TEST_F(FormsDesktopTest, ShapedFramesDragMaximiseMenuAndClose) {
    std::string id = StartGallery({}, "Frame 1 BlueGlass");
    ASSERT_FALSE(id.empty()) << "the frames did not appear";
    session.Keep("root", "skin_forms_gallery.png");

    // Shaped, with the black root in the rounded corner and the frame beside it.
    std::string shape = Capture("xwininfo -shape -id " + id);
    EXPECT_NE(shape.find("Window shape extents:  300x220+0+0"), std::string::npos) << shape;
    EXPECT_EQ(session.PixelAt("root", 20, 40), "#000000");  // the window's corner, cut away
    EXPECT_NE(session.PixelAt("root", 20 + 150, 40), "#000000");  // the top edge in the middle

    // A drag by the title moves the window.
    EXPECT_EQ(Geometry(id), "20 40 300 220");
    session.Gesture("mousemove 170 55 mousedown 1 mousemove 200 75 mousemove 230 95 mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return Geometry(id) == "80 80 300 220"; })) << Geometry(id);

    // A double click on the title maximises onto the work area, widened; another restores.
    session.Gesture("mousemove 230 95 click --repeat 2 --delay 80 1");
    EXPECT_TRUE(WaitFor([&] { return Geometry(id) == "-2 -2 1028 729"; })) << Geometry(id);
    session.Keep("root", "skin_forms_maximised.png");
    session.Gesture("mousemove 500 12 click --repeat 2 --delay 80 1");
    EXPECT_TRUE(WaitFor([&] { return Geometry(id) == "80 80 300 220"; })) << Geometry(id);

    // Alt+Space on the focused form opens its own menu; Escape closes it.
    session.Gesture("mousemove 150 200 click 1");
    session.Keys("alt+space");
    EXPECT_TRUE(Logged("menu 1")) << ReadFile(log);
    session.Keep("root", "skin_forms_menu.png");
    session.Keys("Escape");
    EXPECT_EQ(ReadFile(log).find("menu 2"), std::string::npos);

    // A real double click on the second form's control box closes that form: the menu its
    // first click opens does not keep the second.
    const std::string second = session.Window("Frame 2 WinXP");
    ASSERT_FALSE(second.empty());
    int bx = 0, by = 0;
    {
        const std::string text = ReadFile(log);
        const auto at = text.find("box 2 ");
        ASSERT_NE(at, std::string::npos) << text;
        std::sscanf(text.c_str() + at, "box 2 %d %d", &bx, &by);
    }
    session.Gesture("mousemove " + std::to_string(bx) + " " + std::to_string(by) + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(Logged("close 2")) << ReadFile(log);
    EXPECT_TRUE(WaitFor([&] { return Capture("xwininfo -id " + second).find("IsViewable") == std::string::npos; }));
    session.Keep("root", "skin_forms_control_box_closed.png");

    // The close button (20 pixels from the right edge) closes the form, and the program.
    session.Gesture("mousemove " + std::to_string(80 + 300 - 3 - 20 + 9) + " " + std::to_string(80 + 3 + 12) + " click 1");
    EXPECT_TRUE(Logged("close 1")) << ReadFile(log);
    Ended();
}

TEST_F(FormsDesktopTest, MdiChildrenMoveInsideTheFrameAndActivateOnClick) {
    std::string id = StartGallery({"--mdi"}, "MDI frame WinXP");
    ASSERT_FALSE(id.empty()) << "the MDI frame did not appear";
    session.Keep("root", "skin_forms_mdi.png");
    std::string frameAt = Geometry(id);
    auto titlePoint = [&](int n) {
        std::string text = ReadFile(log);
        auto at = text.find("title " + std::to_string(n) + " ");
        int x = 0, y = 0;
        if (at != std::string::npos) std::sscanf(text.c_str() + at, "title %*d %d %d", &x, &y);
        return std::pair<int, int>(x, y);
    };
    // The children are windows inside the frame, not windows of their own on the display.
    EXPECT_TRUE(desktop::SearchWindows("--name '^Document 2$'").empty());

    // A drag by the second child's title moves that child inside the frame only.
    auto [x2, y2] = titlePoint(2);
    ASSERT_GT(x2, 0);
    session.Gesture("mousemove " + std::to_string(x2) + " " + std::to_string(y2) + " mousedown 1 mousemove " +
                    std::to_string(x2 + 20) + " " + std::to_string(y2 + 15) + " mousemove " + std::to_string(x2 + 40) +
                    " " + std::to_string(y2 + 30) + " mouseup 1");
    EXPECT_TRUE(Logged("child 2 at 62 52")) << ReadFile(log);
    EXPECT_EQ(Geometry(id), frameAt);

    // A click on the first child's title activates it and brings it to the front: a point
    // the second covered shows the first.
    auto [x1, y1] = titlePoint(1);
    const int px = x1 + 150, py = y1 + 100;
    std::string covered = session.PixelAt("root", px, py);
    session.Gesture("mousemove " + std::to_string(x1) + " " + std::to_string(y1) + " click 1");
    EXPECT_TRUE(WaitFor([&] { return session.PixelAt("root", px, py) != covered; })) << covered;
    EXPECT_TRUE(WaitFor([&] {
        std::string text = ReadFile(log);
        auto ready = text.find("ready\n");
        return ready != std::string::npos && text.find("active 1", ready) != std::string::npos;
    })) << ReadFile(log);
    session.Keep("root", "skin_forms_mdi_moved.png");
}

TEST_F(FormsDesktopTest, PopupSlidesUpAtTheCornerAndItsCloseBoxUnmapsIt) {
    std::string id = StartGallery({"--popup"}, "Notification");
    ASSERT_FALSE(id.empty()) << "the pop-up did not appear";
    // At the work area's bottom, 18 pixels left of its right edge.
    EXPECT_EQ(Geometry(id), std::to_string(1024 - 18 - 181) + " " + std::to_string(728 - 116) + " 181 116");
    // Mid-slide only a lower part of it is there.
    std::string shape;
    EXPECT_TRUE(WaitFor([&] {
        shape = Capture("xwininfo -shape -id " + id + " | grep 'Window shape extents'");
        auto x = shape.find("181x");
        return x != std::string::npos && std::atoi(shape.c_str() + x + 4) > 0 && std::atoi(shape.c_str() + x + 4) < 116;
    })) << shape;
    session.Keep("root", "skin_forms_popup_sliding.png");
    // Up: the close box hides it at once.
    // Once up, it has no shape of its own any more.
    EXPECT_TRUE(WaitFor([&] { return Capture("xwininfo -shape -id " + id + " | grep 'Window shape extents'").empty(); }));
    session.Keep("root", "skin_forms_popup.png");
    session.Gesture("mousemove " + std::to_string(1024 - 18 - 181 + 162) + " " + std::to_string(728 - 116 + 6) + " click 1");
    EXPECT_TRUE(Logged("popup closed")) << ReadFile(log);
    EXPECT_EQ(Capture("xwininfo -id " + id).find("IsViewable"), std::string::npos);  // unmapped (or gone)
    Ended();
}

}  // namespace
