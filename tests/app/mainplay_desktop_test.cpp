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

TEST(MainPlayDesktop, PlaysAClipMovesTheBarAndTakesASnapshot) {
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "identify", "ffmpeg"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    desktop::Session session;
    ASSERT_TRUE(session.Start()) << session.Errors();
    desktop::QuietSound(session.home().str());
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    fs::path artifacts = fs::path(build ? build : ".") / "artifacts";
    fs::create_directories(artifacts);
    std::string clip = session.Home("clip.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=25:d=60 -f lavfi -i "
                           "sine=frequency=600:duration=60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
                           "-shortest " + clip).c_str()),
              0);

    pid_t pid = session.Launch({(BuiltProgramFolder() / "lumacast").string()});
    ASSERT_GT(pid, 0);
    std::string id = session.Window("Velmorasoft Lumacast");
    ASSERT_FALSE(id.empty()) << session.Errors();
    auto click = [&](int x, int y) { session.Click(id, x, y); };
    auto shot = [&](const std::string& name) { return session.Shot(id, (artifacts / name).string()); };

    // addFile (16, 40, 72 x 56): the open dialog takes the clip's path.
    // The window maps before it first paints: the empty list is taken once the disabled
    // Convert button (660, 524, 140 x 56) shows, or every later comparison with it passes.
    std::string empty;
    ASSERT_TRUE(desktop::WaitShots([&] {
        empty = shot("mainplay-empty.png");
        return desktop::Deviation(empty, "140x56+660+524") > 0.02;
    })) << "the main window did not paint";
    click(52, 68);
    std::string dialog = session.Window("Open");
    ASSERT_FALSE(dialog.empty()) << "the open dialog did not come";
    // No window manager: the keys go to the window under the pointer, the name field.
    session.Click(dialog, 250, 262);
    session.Type(clip);
    session.Shot(dialog, (artifacts / "mainplay-open-dialog.png").string());
    session.Keys("Return");
    ASSERT_TRUE(session.Gone("Open"));

    // The row shows in the list (16, 110) once the clip was probed; select it, then Play (440, 390).
    std::string before;
    ASSERT_TRUE(desktop::WaitShots([&] {
        before = shot("mainplay-added.png");
        return desktop::DifferentPixels(empty, before, "400x40+20+112") > 1000;
    })) << "the clip was not added";
    // The row shows while the probe still runs; Play stays disabled until the adding ends,
    // which Convert (660, 524, 140 x 56), disabled on the empty list, shows by its enabled face.
    ASSERT_TRUE(desktop::WaitShots([&] {
        return desktop::DifferentPixels(empty, before = shot("mainplay-added-done.png"), "140x56+660+524") > 500;
    })) << "the adding did not end";
    // The row, then Play: the program takes the clicks in turn.
    click(100, 140);
    click(458, 408);
    // The picture shows in the panel (440, 110, 360 x 270) and the bar (440, 432) moves.
    std::string first;
    ASSERT_TRUE(desktop::WaitShots([&] {
        first = shot("mainplay-playing-1.png");
        return desktop::DifferentPixels(before, first, "360x270+440+110") > 10000;
    })) << "nothing showed in the preview panel";
    std::string later;
    EXPECT_TRUE(desktop::WaitShots([&] {
        later = shot("mainplay-playing-2.png");
        return desktop::DifferentPixels(first, later, "360x20+440+432") > 20;
    })) << "the track bar did not move";

    // Snapshot (524, 390) into the default snapshot folder under the home folder: a whole
    // picture once written.
    click(542, 408);
    fs::path snapshot = session.home().path() / "VelmoraSoft Product Snapshot" / "00000.jpg";
    std::string format;
    EXPECT_TRUE(desktop::WaitLong([&] {
        return fs::exists(snapshot) &&
               (format = Shell("identify -regard-warnings -format '%m %w %h' '" + snapshot.string() + "'")) != "";
    })) << session.Errors();
    EXPECT_EQ(format, "JPEG 320 240");
    session.Shot("root", (artifacts / "mainplay-desktop.png").string());

    // close (790, 8) ends the program with 0.
    click(801, 19);
    int status = session.WaitEnded(pid);
    ASSERT_NE(status, -1) << "it did not end";
    EXPECT_EQ(status, 0) << session.Errors();
}

}  // namespace
