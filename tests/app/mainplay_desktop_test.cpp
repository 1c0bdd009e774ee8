// The preview on the desktop: lumacast on its own virtual X display (Xvfb) with a clip
// added through the add-file dialog; Play shows it in the preview panel and moves the
// track bar, Snapshot writes 00000.jpg into the snapshot folder. A camcorder's clip (a
// transport stream) previews from its first picture in the main window, the edit and the
// clip dialogs. Screenshots go to artifacts/mainplay-*.png.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>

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
    // `clip` names the file and `encoding` what ffmpeg writes it with.
    void StartAndPlay(const std::string& sources, const std::string& clipName = "clip.mp4",
                      const std::string& encoding = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac") {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "identify", "ffmpeg"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        desktop::Session::Options options;
        options.quietSound = true;
        ASSERT_TRUE(session.Start(options)) << session.Errors();
        std::string clip = session.Home(clipName);
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i " + sources + " " + encoding +
                               " -shortest " + clip)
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
    // The dialog a click on the main window at (x, y) opens, by its title; empty when none
    // came (a click may come before the window takes clicks: up to four).
    std::string OpenDialog(int x, int y, const std::string& title) {
        std::string dialog;
        for (int attempt = 0; attempt < 4 && dialog.empty(); ++attempt) {
            Click(x, y);
            desktop::WaitFor([&] { return !(dialog = session.WindowNow(title)).empty(); });
        }
        return dialog;
    }
    std::string Shot(const std::string& name) { return session.Keep(id, name); }

    desktop::Session session;
    pid_t pid = -1;
    std::string id;             // the main window
    std::string empty, before;  // its pictures with the empty list and with the clip added
};

// Two minutes: Snapshot acts only while the clip plays, and a busy machine reaches it late.
TEST_F(MainPlayDesktop, PlaysAClipMovesTheBarAndTakesASnapshot) {
    StartAndPlay("testsrc2=s=320x240:r=25:d=120 -f lavfi -i sine=frequency=600:duration=120");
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
    // compare says where on standard error ("count @ x,y"). The best place is taken however
    // many of the thumb's 220 pixels differ there: the bar's dotted focus frame, drawn once
    // it is pressed, crosses a corner of the thumb at every other column. Anything else
    // compare says (an error of its own) is no place.
    std::string out = testsupport::Capture("compare -metric AE -dissimilarity-threshold 220 -subimage-search '" +
                                           window + ".bar.png' '" + empty + ".thumb.png' null: 2>&1");
    std::size_t at = out.find(" @ ");
    return out.empty() || !std::isdigit(static_cast<unsigned char>(out[0])) || at == std::string::npos
               ? -1
               : 440 + std::atoi(out.c_str() + at + 3);
}

// A 120 s clip whose red tells its time (2 x the second), long enough that a busy machine
// presses the bar before it ends: the thumb dragged to 96 s stays under the pointer while
// the button is held, whatever the player reports meanwhile (its end among them), and the
// release seeks there; Stop then puts the thumb back at the start.
TEST_F(MainPlayDesktop, TheDraggedThumbFollowsThePointerAndSeeksWhereItIsLetGo) {
    StartAndPlay("color=c=black:s=32x24:r=25:d=120,format=rgb24,geq=r='2*T':g=128:b=128,scale=320:240 -f lavfi -i "
                 "sine=frequency=600:duration=120");
    if (HasFatalFailure() || IsSkipped()) return;
    auto red = [&](const std::string& shot) { return desktop::RegionFigure(shot, "300x200+470+140", "", "mean.r"); };
    auto seconds = [](double red) { return red * 255 / 2; };
    int from = -1;
    ASSERT_TRUE(desktop::WaitShots([&] {
        std::string shot = Shot("mainplay-seek-playing.png");
        from = ThumbLeft(shot, empty);
        // The clip's green (128), not the light grey of the panel before its first picture.
        return std::abs(desktop::RegionFigure(shot, "300x200+470+140", "", "mean.g") - 0.5) < 0.1 && from >= 440;
    })) << "the clip did not play";
    // 96 s of 120 is 96 x 349 / 120 = 279 pixels along the bar: the pointer at 440 + 279 + 5.
    // The thumb (11 pixels wide) is grabbed near its right edge: it moves on by 3 pixels a
    // second while a busy machine goes from the picture that found it to the press, which
    // moves the point it was grabbed at by as much (a press that missed it pages the bar to
    // the pointer in steps).
    Shell("xdotool mousemove --window " + id + " " + std::to_string(from + 8) +
          " 442 mousedown 1 mousemove_relative 100 0 mousemove_relative " + std::to_string(724 - from - 8 - 100) +
          " 0");
    // Held while the clip plays on two seconds (the player reports each second): the thumb
    // stays under the pointer. The pictures shown tell how far it played, however slowly.
    const double pressed = seconds(red(Shot("mainplay-seek-pressed.png")));
    std::string held;
    EXPECT_TRUE(desktop::WaitShots([&] {
        return seconds(red(held = Shot("mainplay-seek-held.png"))) > pressed + 2.25 &&
               std::abs(ThumbLeft(held, empty) - 719) <= 6;
    })) << "pressed at " << pressed << " s, held at " << seconds(red(held)) << " s";
    Shell("xdotool mouseup 1");
    EXPECT_NEAR(ThumbLeft(held, empty), 719, 6);
    // The first picture after the seek shows 96 s; a busy machine may take its pictures
    // late, so any on the way from there is taken, up to 4 s before the end (which shows
    // when the seek was lost).
    std::string seeked;
    EXPECT_TRUE(desktop::WaitShots([&] {
        double at = seconds(red(seeked = Shot("mainplay-seek-released.png")));
        return at > 95 && at < 116;
    })) << "the picture shows " << seconds(red(seeked)) << " s";

    Click(500, 408);  // Stop (482, 390)
    std::string stopped;
    EXPECT_TRUE(desktop::WaitShots([&] { return ThumbLeft(stopped = Shot("mainplay-seek-stopped.png"), empty) == 440; }))
        << "the thumb stands at " << ThumbLeft(stopped, empty);
    Close();
}

// A camcorder's clip: H.264 and AAC in a transport stream (.mts), key pictures at 0 and
// 40 s only, green before 40 s and red after (time enough for a busy machine's pictures;
// each colour is worked out on a picture of 2 by 2 and stretched, which costs a fifth).
// Searched by its stamps it would start at its second key picture; each window that
// previews it shows the green of its first pictures first: the main window on Play, the
// edit and the clip dialogs as they open.
TEST_F(MainPlayDesktop, ACamcorderClipPreviewsFromItsFirstPictureInEveryWindow) {
    StartAndPlay("color=c=black:s=2x2:r=25:d=50,format=rgb24,geq=r='255*gte(T\\,40)':g='255*lt(T\\,40)':b=0,"
                 "scale=320:240:flags=neighbor "
                 "-f lavfi -i sine=frequency=600:sample_rate=48000:duration=50",
                 "camcorder.mts",
                 "-c:v libx264 -preset veryfast -bf 2 -g 1000 -keyint_min 1000 -sc_threshold 0 -pix_fmt yuv420p "
                 "-c:a aac -f mpegts");
    if (HasFatalFailure() || IsSkipped()) return;
    // The first picture a panel shows (once it is green or red, not the panel's white or
    // grey): green, not red.
    auto firstPicture = [&](const std::string& window, const std::string& panel, const std::string& name) {
        SCOPED_TRACE(name);
        double red = 0, green = 0;
        std::string shot;
        EXPECT_TRUE(desktop::WaitShots([&] {
            shot = session.Keep(window, name);
            red = desktop::RegionFigure(shot, panel, "", "mean.r");
            green = desktop::RegionFigure(shot, panel, "", "mean.g");
            return std::abs(green - red) > 0.4;
        })) << "no picture showed\n" << session.Errors();
        EXPECT_GT(green, 0.6) << "the first picture shown is red (40 s or later): red " << red << ", green " << green;
        EXPECT_LT(red, 0.3) << "green " << green;
    };
    // Play was pressed: the main window's panel (440, 110, 360 x 270).
    firstPicture(id, "300x200+470+140", "mainplay-camcorder-main.png");

    // edit (406, 40): its preview plays as it opens, in EditPlayPanel (370, 72, 370 x 280);
    // btnCancel (636, 490) closes it.
    const std::string edit = OpenDialog(442, 68, "Edit");
    ASSERT_FALSE(edit.empty()) << "the edit dialog did not open\n" << session.Errors();
    firstPicture(edit, "300x200+405+112", "mainplay-camcorder-edit.png");
    session.Click(edit, 686, 508);
    ASSERT_TRUE(session.Gone("Edit")) << "the edit dialog did not close";

    // clip (484, 40): its preview in ClipPlayPanel (20, 50, 480 x 300); btnCancel (665, 650).
    const std::string clip = OpenDialog(520, 68, "Clip");
    ASSERT_FALSE(clip.empty()) << "the clip dialog did not open\n" << session.Errors();
    firstPicture(clip, "400x240+60+80", "mainplay-camcorder-clip.png");
    session.Click(clip, 720, 668);
    ASSERT_TRUE(session.Gone("Clip")) << "the clip dialog did not close";
    Close();
}

}  // namespace
