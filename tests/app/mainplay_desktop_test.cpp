// The preview on the desktop: lumacast on its own virtual X display (Xvfb) with a clip
// added through the add-file dialog; Play shows it in the preview panel and moves the
// track bar, Snapshot writes 00000.jpg into the snapshot folder. Screenshots go to
// artifacts/mainplay-*.png.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app_support.h"
#include "support/desktop.h"
#include "support/process.h"

#include <chrono>
#include <thread>

namespace {

using namespace apptest;

std::string Shell(const std::string& command) { return testsupport::Capture(command + " 2>/dev/null"); }

// The program on its own display: a clip made by ffmpeg from lavfi sources (the arguments
// after "-f lavfi -i") added through the add-file dialog, selected and played.
class MainPlayDesktop : public testing::Test {
protected:
    void StartAndPlay(const std::string& sources) {
        for (const char* tool : {"Xvfb", "xdotool", "import", "compare", "identify", "ffmpeg"})
            if (!desktop::OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        setenv("HOME", home.str().c_str(), 1);
        setenv("LUMACAST_REGISTRY_DIR", (home.path() / "store").c_str(), 1);
        desktop::QuietSound(home.str());
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        artifacts = fs::path(build ? build : ".") / "artifacts";
        fs::create_directories(artifacts);
        std::string clip = (home.path() / "clip.mp4").string();
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i " + sources +
                               " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " + clip)
                                  .c_str()),
                  0);

        ASSERT_TRUE(display.Start());
        fs::path program = BuiltProgramFolder() / "lumacast";
        pid = desktop::Spawn({program.string()}, "", (home.path() / "out.txt").string(), Errors());
        ASSERT_GT(pid, 0);
        id = desktop::WaitForWindow("^Velmorasoft Lumacast$");
        ASSERT_FALSE(id.empty()) << desktop::ReadFile(Errors());

        // addFile (16, 40, 72 x 56): the open dialog takes the clip's path.
        // The window maps before it first paints: the empty list is taken once the disabled
        // Convert button (660, 524, 140 x 56) shows, or every later comparison with it passes.
        ASSERT_TRUE(desktop::WaitShots([&] {
            empty = Shot("mainplay-empty.png");
            return desktop::Deviation(empty, "140x56+660+524") > 0.02;
        })) << "the main window did not paint";
        Click(52, 68);
        std::string dialog = desktop::WaitForWindow("^Open$");
        ASSERT_FALSE(dialog.empty()) << "the open dialog did not come";
        // No window manager: the keys go to the window under the pointer, the name field.
        Shell("xdotool mousemove --window " + dialog + " 250 262 click 1");
        Shell("xdotool type --delay 5 '" + clip + "'");
        Shell("import -window " + dialog + " " + (artifacts / "mainplay-open-dialog.png").string());
        Shell("xdotool key Return");
        ASSERT_TRUE(desktop::WaitLong([&] { return Shell("xdotool search --onlyvisible --name '^Open$'").empty(); }));

        // The row shows in the list (16, 110) once the clip was probed; select it, then Play (440, 390).
        ASSERT_TRUE(desktop::WaitShots([&] {
            before = Shot("mainplay-added.png");
            return desktop::DifferentPixels(empty, before, "400x40+20+112") > 1000;
        })) << "the clip was not added";
        // The row shows while the probe still runs; Play stays disabled until the adding ends,
        // which Convert (660, 524, 140 x 56), disabled on the empty list, shows by its enabled face.
        ASSERT_TRUE(desktop::WaitShots([&] {
            return desktop::DifferentPixels(empty, Shot("mainplay-added-done.png"), "140x56+660+524") > 500;
        })) << "the adding did not end";
        Click(100, 140);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Click(458, 408);
    }
    // A program left running by a failure is killed (one that ended was collected: pid -1).
    void TearDown() override {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // close (790, 8) ends the program with 0.
    void Close() {
        Click(801, 19);
        int status = -1;
        ASSERT_TRUE(desktop::WaitLong([&] { return (status = desktop::Finished(pid)) != -1; })) << "it did not end";
        pid = -1;
        EXPECT_EQ(status, 0) << desktop::ReadFile(Errors());
    }
    std::string Errors() const { return (home.path() / "err.txt").string(); }
    void Click(int x, int y) {
        Shell("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    std::string Shot(const std::string& name) {
        std::string path = (artifacts / name).string();
        Shell("import -window " + id + " " + path);
        return path;
    }

    testsupport::TempDir home;
    desktop::Xvfb display;
    fs::path artifacts;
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

    // Snapshot (524, 390) into the default snapshot folder under the home folder.
    Click(542, 408);
    fs::path snapshot = home.path() / "VelmoraSoft Product Snapshot" / "00000.jpg";
    ASSERT_TRUE(desktop::WaitLong([&] { return fs::exists(snapshot) && fs::file_size(snapshot) > 0; }))
        << desktop::ReadFile(Errors());
    EXPECT_EQ(Shell("identify -format '%m %w %h' '" + snapshot.string() + "'"), "JPEG 320 240");
    Shell("import -window root " + (artifacts / "mainplay-desktop.png").string());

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
