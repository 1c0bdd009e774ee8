// The desktop smoke test: the gallery on a virtual X display (Xvfb) is a real window with
// its rounded shape, answers a click sent by xdotool, and leaves screenshots under the
// build tree (artifacts/).
#include <gtest/gtest.h>

#include "support/desktop.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using desktop::Capture;
using desktop::OnPath;
using desktop::WaitFor;

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "xwininfo"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(session.Start()) << session.Errors();
    }
    // The gallery started, and its window once it shows.
    std::string StartGallery(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {GALLERY_PROGRAM};
        args.insert(args.end(), options.begin(), options.end());
        gallery = session.Launch(args);
        EXPECT_GT(gallery, 0);
        return session.Window("lumacast gallery");
    }
    // Escape closes the main form, which ends the program with 0.
    void Close(const std::string& id) {
        session.Keys("Escape", id);
        const int status = session.WaitEnded(gallery);
        ASSERT_NE(status, -1) << "the gallery did not end";
        EXPECT_EQ(status, 0) << session.Errors();
    }
    desktop::Session session;
    pid_t gallery = -1;
};

}  // namespace

TEST_F(DesktopTest, GalleryShowsItsShapedWindowAnswersAClickAndDrags) {
    fs::path shot = desktop::Artifact("gallery.png");
    fs::remove(shot);
    std::string id = StartGallery({"--screenshot=" + shot.string()});
    ASSERT_FALSE(id.empty()) << "the gallery window did not appear";

    std::string info = Capture("xwininfo -id " + id);
    EXPECT_NE(info.find("Width: 420"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 280"), std::string::npos) << info;
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    // The rounded region is the window's bounding shape.
    std::string shape = Capture("xwininfo -shape -id " + id);
    EXPECT_NE(shape.find("Window shape extents"), std::string::npos) << shape;
    EXPECT_EQ(shape.find("No window shape defined"), std::string::npos) << shape;

    // A click on the swatch (centre at 210, 165 of the window) reaches the control.
    session.Click(id, 210, 165);
    EXPECT_FALSE(session.WindowMatching("clicked 1").empty()) << "the click was not answered";

    // Dragging the panel moves the window, done by the program without a window manager.
    auto position = [&] {
        std::string geometry = Capture("xwininfo -id " + id + " | grep 'Absolute upper-left X'");
        return geometry.substr(geometry.find(':') + 1);
    };
    std::string before = position();
    session.Gesture("mousemove --window " + id + " 100 20 mousedown 1 mousemove_relative 40 30 mousemove_relative 10 10 mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return position() != before; })) << "the drag did not move the window";
    EXPECT_EQ(std::stoi(position()), std::stoi(before) + 50);

    EXPECT_TRUE(WaitFor([&] { return fs::exists(shot) && fs::file_size(shot) > 0; }));
    if (OnPath("import")) EXPECT_TRUE(fs::exists(session.Keep("root", "desktop.png")));

    Close(id);
}

// The combo's list and a popup menu on a real display: the list is a window of its own
// above the gallery, picked by keys; the menu runs an item by its letter; neither leaves the
// pointer grabbed.
TEST_F(DesktopTest, ComboListAndPopupMenuWorkByKeysAndLeaveNoGrab) {
    std::string id = StartGallery();
    ASSERT_FALSE(id.empty()) << "the gallery window did not appear";
    auto pointerFree = [] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        int r = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                             CurrentTime);
        XUngrabPointer(d, CurrentTime);
        XCloseDisplay(d);
        return r == GrabSuccess;
    };

    // The combo box (at 305, 237 of the window): its list opens as a window of its own.
    session.Click(id, 305, 237);
    EXPECT_TRUE(WaitFor([&] { return Capture("xwininfo -root -tree").find("TComboListBox") != std::string::npos; }))
        << Capture("xwininfo -root -tree");
    EXPECT_FALSE(pointerFree());  // the open list holds the pointer
    session.Keys("Down Return");
    EXPECT_FALSE(session.WindowMatching("combo Two").empty()) << "the combo pick did not arrive";
    EXPECT_TRUE(WaitFor(pointerFree));

    // A right click on the edit (at 115, 237) opens its menu; "s" runs "Second".
    session.Click(id, 115, 237, 3);
    EXPECT_TRUE(WaitFor([&] { return Capture("xwininfo -root -tree").find("#32768") != std::string::npos; }))
        << Capture("xwininfo -root -tree");
    session.Keys("s");
    EXPECT_FALSE(session.WindowMatching("menu Second").empty()) << "the menu item did not run";
    EXPECT_TRUE(WaitFor(pointerFree));

    Close(id);
}

// Typed text goes through the input method from the very first key, though the method is
// only opened when a key first arrives: a dead-key sequence typed first (the first key is
// filtered by the method), a Cyrillic letter (which only the method turns into text), and
// another dead-key sequence after the keyboard focus went to another window and came back
// (the input context's focus follows the window's). The edit's text shows in the title as
// UTF-8 in hex.
TEST_F(DesktopTest, TypedTextGoesThroughTheInputMethodFromTheFirstKey) {
    std::string id = StartGallery();
    ASSERT_FALSE(id.empty()) << "the gallery window did not appear";
    auto titleHas = [&](const std::string& hex) {
        return !session.WindowMatching("text [0-9a-f]*" + hex).empty();
    };
    auto title = [&] { return Capture("xdotool getwindowname " + id); };
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // The keys typed get keycodes of their own, as on a keyboard that has them: xdotool would
    // map a spare keycode for each and take it back at once, and a program reading its
    // events late (under load) would find the key unmapped by then.
    {
        int first = 0, last = 0, per = 0;
        XDisplayKeycodes(d, &first, &last);
        KeySym* map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &per);
        std::vector<KeySym> wanted = {XStringToKeysym("dead_acute"), XStringToKeysym("Cyrillic_zhe")};
        for (int k = last; k >= first && !wanted.empty(); --k) {
            bool spare = true;
            for (int j = 0; j < per; ++j) spare = spare && map[(k - first) * per + j] == NoSymbol;
            if (!spare) continue;
            XChangeKeyboardMapping(d, k, 1, &wanted.back(), 1);
            wanted.pop_back();
        }
        XFree(map);
        XSync(d, False);
        ASSERT_TRUE(wanted.empty()) << "no spare keycodes";
    }
    // The edit (at 115, 237) takes the focus from a click, the window the keyboard's.
    session.Gesture("windowfocus --sync " + id + " mousemove --window " + id + " 115 237 click 1");
    session.Keys("--delay 20 dead_acute e");  // the first keys pressed
    EXPECT_TRUE(titleHas("c3a9")) << title();
    session.Keys("--delay 20 Cyrillic_zhe");
    EXPECT_TRUE(titleHas("c3a9d0b6")) << title();

    // The keyboard to a window of another program and back.
    ::Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(d, other);
    XSync(d, False);
    session.Gesture("windowfocus --sync " + std::to_string(other));
    session.Keys("--delay 20 x");
    session.Gesture("windowfocus --sync " + id);
    session.Keys("--delay 20 dead_acute a");
    EXPECT_TRUE(titleHas("c3a9d0b6c3a1")) << title();
    XDestroyWindow(d, other);
    XCloseDisplay(d);

    Close(id);
}

// Covered and uncovered, the shaped window shows its own pixels again everywhere: the
// server reports the uncovered shape as a run of rectangles, and every one of them is drawn.
// The server keeps no copy of the covered part here (backing store turned off for the
// window), so what shows again is what the program drew.
TEST_F(DesktopTest, UncoveredShapedWindowShowsItsPixelsAgain) {
    std::string id = StartGallery();
    ASSERT_FALSE(id.empty()) << "the gallery window did not appear";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    ::Window gallery_window = ::Window(std::stoul(id)), child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, gallery_window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XSetWindowAttributes forget{};
    forget.backing_store = NotUseful;
    XChangeWindowAttributes(d, gallery_window, CWBackingStore, &forget);
    // The window's pixels on the screen, inside its rounded corners.
    const int inset = 12, width = 420 - 2 * inset, height = 280 - 2 * inset;
    auto pixels = [&] {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(d, DefaultRootWindow(d), x + inset, y + inset, width, height, AllPlanes, ZPixmap);
        if (!image) return out;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) out.push_back(XGetPixel(image, i, j));
        XDestroyImage(image);
        return out;
    };
    std::vector<unsigned long> shown;
    ASSERT_TRUE(desktop::WaitLong([&] {
        std::vector<unsigned long> now = pixels();
        bool settled = !now.empty() && now == shown;
        shown = now;
        return settled;
    })) << "the gallery's pixels did not settle";

    XSetWindowAttributes cover{};
    cover.override_redirect = True;
    cover.background_pixel = 0x00FF00;
    ::Window w = XCreateWindow(d, DefaultRootWindow(d), x - 5, y - 5, 430, 290, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover);
    XMapRaised(d, w);
    XSync(d, False);
    EXPECT_TRUE(desktop::WaitFor([&] { return pixels() != shown; })) << "the cover did not show";
    XDestroyWindow(d, w);
    XSync(d, False);
    EXPECT_TRUE(desktop::WaitLong([&] { return pixels() == shown; })) << "the uncovered window was not drawn again";
    XCloseDisplay(d);
}
