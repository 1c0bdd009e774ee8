// The preview on the desktop: lumacast on its own virtual X display (Xvfb) with a clip
// added through the add-file dialog; Play shows it in the preview panel and moves the
// track bar, Snapshot writes 00000.jpg into the snapshot folder. Screenshots go to
// artifacts/mainplay-*.png.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_support.h"
#include "support/desktop.h"
#include "support/process.h"

namespace {

using namespace apptest;

std::string Shell(const std::string& command) { return testsupport::Capture(command + " 2>/dev/null"); }

// The program on its own display: a clip made by ffmpeg from lavfi sources (the arguments
// after "-f lavfi -i") added through the add-file dialog, selected and played.
class MainPlayDesktop : public testing::Test {
protected:
    void StartAndPlay(const std::string& sources) {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "identify", "ffmpeg"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        desktop::Session::Options options;
        options.quietSound = true;
        ASSERT_TRUE(session.Start(options)) << session.Errors();
        std::string clip = session.Home("clip.mp4");
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i " + sources +
                               " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " + clip)
                                  .c_str()),
                  0);

        pid = session.Launch({(BuiltProgramFolder() / "lumacast").string()});
        ASSERT_GT(pid, 0);
        id = session.Window("Velmorasoft Lumacast");
        ASSERT_FALSE(id.empty()) << session.Errors();

        // addFile (16, 40, 72 x 56): the open dialog takes the clip's path.
        // The window maps before it first paints: the empty list is taken once the disabled
        // Convert button (660, 524, 140 x 56) shows, or every later comparison with it passes.
        ASSERT_TRUE(desktop::WaitShots([&] {
            empty = Shot("mainplay-empty.png");
            return desktop::Deviation(empty, "140x56+660+524") > 0.02;
        })) << "the main window did not paint";
        Click(52, 68);
        std::string dialog = session.Window("Open");
        ASSERT_FALSE(dialog.empty()) << "the open dialog did not come";
        // No window manager: the keys go to the window under the pointer, the name field.
        session.Click(dialog, 250, 262);
        session.Type(clip);
        session.Keep(dialog, "mainplay-open-dialog.png");
        session.Keys("Return");
        ASSERT_TRUE(session.Gone("Open"));

        // The row shows in the list (16, 110) once the clip was probed; select it, then Play (440, 390).
        ASSERT_TRUE(desktop::WaitShots([&] {
            before = Shot("mainplay-added.png");
            return desktop::DifferentPixels(empty, before, "400x40+20+112") > 1000;
        })) << "the clip was not added";
        // The row shows while the probe still runs; Play stays disabled until the adding ends,
        // which Convert (660, 524, 140 x 56), disabled on the empty list, shows by its enabled face.
        ASSERT_TRUE(desktop::WaitShots([&] {
            return desktop::DifferentPixels(empty, before = Shot("mainplay-added-done.png"), "140x56+660+524") > 500;
        })) << "the adding did not end";
        // The row, then Play: the program takes the clicks in turn.
        Click(100, 140);
        Click(458, 408);
    }
    // close (790, 8) ends the program with 0.
    void Close() {
        Click(801, 19);
        int status = session.WaitEnded(pid);
        ASSERT_NE(status, -1) << "it did not end";
        EXPECT_EQ(status, 0) << session.Errors();
    }
    void Click(int x, int y) { session.Click(id, x, y); }
    std::string Shot(const std::string& name) { return session.Keep(id, name); }

    desktop::Session session;
    pid_t pid = -1;
    std::string id;             // the main window
    std::string empty, before;  // its pictures with the empty list and with the clip added
};

TEST_F(MainPlayDesktop, PlaysAClipMovesTheBarAndTakesASnapshot) {
    StartAndPlay("testsrc2=s=320x240:r=25:d=60 -f lavfi -i sine=frequency=600:duration=60");
    if (HasFatalFailure() || IsSkipped()) return;
    // The picture shows in the panel (440, 110, 360 x 270) and the bar (440, 432) moves.
    std::string first;
    ASSERT_TRUE(desktop::WaitShots([&] {
        first = Shot("mainplay-playing-1.png");
        return desktop::DifferentPixels(before, first, "360x270+440+110") > 10000;
    })) << "nothing showed in the preview panel";
    std::string later;
    EXPECT_TRUE(desktop::WaitShots([&] {
        later = Shot("mainplay-playing-2.png");
        return desktop::DifferentPixels(first, later, "360x20+440+432") > 20;
    })) << "the track bar did not move";

    // Snapshot (524, 390) into the default snapshot folder under the home folder: a whole
    // picture once written.
    Click(542, 408);
    fs::path snapshot = session.home().path() / "VelmoraSoft Product Snapshot" / "00000.jpg";
    std::string format;
    EXPECT_TRUE(desktop::WaitLong([&] {
        return fs::exists(snapshot) &&
               (format = Shell("identify -regard-warnings -format '%m %w %h' '" + snapshot.string() + "'")) != "";
    })) << session.Errors();
    EXPECT_EQ(format, "JPEG 320 240");
    session.Keep("root", "mainplay-desktop.png");

    Close();
}

// Where the thumb (11 x 20) stands on the track bar (440, 432, 360 x 20) of a picture of the
// main window: its left edge in window coordinates, found by looking for the thumb as the
// picture of the empty list shows it (at the bar's start); -1 when it is not found.
int ThumbLeft(const std::string& window, const std::string& empty) {
    Shell("convert '" + window + "[360x20+440+432]' +repage '" + window + ".bar.png'");
    Shell("convert '" + empty + "[11x20+440+432]' +repage '" + empty + ".thumb.png'");
    // compare says where on standard error.
    std::string out = testsupport::Capture("compare -metric AE -subimage-search '" + window + ".bar.png' '" + empty +
                                           ".thumb.png' null: 2>&1");
    std::size_t at = out.find('@');
    return at == std::string::npos ? -1 : 440 + std::atoi(out.c_str() + at + 1);
}

// A 60 s clip whose red tells its time (4 x the second): the thumb dragged to 48 s stays
// under the pointer while the button is held, whatever the player reports meanwhile, and
// the release seeks there; Stop then puts the thumb back at the start.
TEST_F(MainPlayDesktop, TheDraggedThumbFollowsThePointerAndSeeksWhereItIsLetGo) {
    StartAndPlay("color=c=black:s=320x240:r=25:d=60,format=rgb24,geq=r='4*T':g=128:b=128 -f lavfi -i "
                 "sine=frequency=600:duration=60");
    if (HasFatalFailure() || IsSkipped()) return;
    auto red = [&](const std::string& shot) { return desktop::RegionFigure(shot, "300x200+470+140", "", "mean.r"); };
    int from = -1;
    ASSERT_TRUE(desktop::WaitShots([&] {
        std::string shot = Shot("mainplay-seek-playing.png");
        from = ThumbLeft(shot, empty);
        return desktop::RegionFigure(shot, "300x200+470+140", "", "mean.g") > 0.4 && from >= 440;
    })) << "the clip did not play";
    // 48 s of 60 is 48 x 349 / 60 = 279 pixels along the bar: the pointer at 440 + 279 + 5.
    Shell("xdotool mousemove --window " + id + " " + std::to_string(from + 5) +
          " 442 mousedown 1 mousemove_relative 100 0 mousemove_relative " + std::to_string(724 - from - 5 - 100) +
          " 0");
    // Held while the clip plays on two seconds (the player reports each second): the thumb
    // stays under the pointer.
    const double pressed = red(Shot("mainplay-seek-pressed.png"));
    std::string held;
    EXPECT_TRUE(desktop::WaitShots([&] { return red(held = Shot("mainplay-seek-held.png")) > pressed + 9.0 / 255; }));
    Shell("xdotool mouseup 1");
    // (The thumb may have moved one step between the picture that found it and the press,
    // which moves the point it was grabbed at by as much.)
    EXPECT_NEAR(ThumbLeft(held, empty), 719, 6);
    std::string seeked;
    EXPECT_TRUE(desktop::WaitShots([&] {
        double r = red(seeked = Shot("mainplay-seek-released.png"));
        return r > 188.0 / 255 && r < 224.0 / 255;  // 47 to 56 s
    })) << "the picture shows " << red(seeked) * 255 / 4 << " s";

    Click(500, 408);  // Stop (482, 390)
    std::string stopped;
    EXPECT_TRUE(desktop::WaitShots([&] { return ThumbLeft(stopped = Shot("mainplay-seek-stopped.png"), empty) == 440; }))
        << "the thumb stands at " << ThumbLeft(stopped, empty);
    Close();
}

}  // namespace
