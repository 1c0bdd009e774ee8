// The progress window's preview on the desktop: lumacast on its own virtual X display
// (Xvfb) converts a short clip of one flat colour with "Show Preview" checked; when the
// completion message stands over the progress window, a picture of that window (as a
// screenshot tool takes it, from the window itself) shows the last frame whole, the part
// under the message box included. Screenshots go to artifacts/convertpreview-*.png.
#include <gtest/gtest.h>

#include "app_support.h"
#include "support/desktop.h"
#include "support/process.h"

#include <algorithm>

namespace {

// The progress window by any of its titles: "Converting" while its run goes on, then
// what the run's end says.
constexpr const char* kProgressWindow = "Conver(ting|sion finished|sion cancelled)";

using namespace apptest;

std::string Shell(const std::string& command) { return testsupport::Capture(command + " 2>/dev/null"); }

std::string Crop(int left, int top, int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" +
           std::to_string(top);
}

// The mean of one channel ("r", "g" or "b") over a region, 0 to 1.
double MeanOf(const std::string& path, const std::string& crop, const std::string& channel) {
    return desktop::RegionFigure(path, crop, "", "mean." + channel);
}

TEST(ConvertPreviewDesktop, APictureOfTheProgressWindowShowsThePreviewUnderAMessageBox) {
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "xwininfo", "import", "convert", "ffmpeg"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    desktop::Session session;
    desktop::Session::Options options;
    options.quietSound = true;
    ASSERT_TRUE(session.Start(options)) << session.Errors();
    // 320 x 240, the default output size: the preview shows it without bars of its own.
    std::string clip = session.Home("clip.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0xFF8020:s=320x240:r=25:d=3 "
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p " + clip).c_str()),
              0);

    pid_t pid = session.Launch({(BuiltProgramFolder() / "lumacast").string()});
    ASSERT_GT(pid, 0);
    std::string main = session.Window("Velmorasoft Lumacast");
    ASSERT_FALSE(main.empty()) << session.Errors();

    // The window maps before it first paints: the empty list is taken once the disabled
    // Convert button (660, 524, 140 x 56) shows, or the comparison with it would pass at once.
    std::string empty;
    ASSERT_TRUE(desktop::WaitShots([&] {
        empty = session.Keep(main, "convertpreview-empty.png");
        return desktop::Deviation(empty, "140x56+660+524") > 0.02;
    })) << "the main window did not paint";
    // addFile (16, 40, 72 x 56): the open dialog takes the clip's path.
    session.Click(main, 52, 68);
    std::string dialog = session.Window("Open");
    ASSERT_FALSE(dialog.empty()) << "the open dialog did not come";
    // No window manager: the keys go to the window under the pointer, the name field.
    session.Click(dialog, 250, 262);
    session.Type(clip);
    session.Keys("Return");
    ASSERT_TRUE(session.Gone("Open"));

    // The row shows in the list (16, 110) while the clip is probed; btnConvert
    // (660, 524, 140 x 56), disabled until the adding ends, converts it.
    ASSERT_TRUE(desktop::WaitShots([&] {
        return desktop::DifferentPixels(empty, session.Keep(main, "convertpreview-added.png"), "400x40+20+112") > 1000;
    })) << "the clip was not added";
    // The three seconds may be converted before the window is looked for: it shows under
    // any of its titles.
    std::string progress;
    auto progressShown = [&] {
        progress = session.WindowNow(kProgressWindow);
        return !progress.empty();
    };
    for (int attempt = 0; attempt < 20 && !progressShown(); ++attempt) {
        session.Click(main, 730, 552);
        desktop::WaitFor(progressShown);
    }
    ASSERT_FALSE(progress.empty()) << "the progress window did not come";
    std::string message;
    ASSERT_TRUE(desktop::WaitLong(
        [&] {
            message = Shell("xdotool search --onlyvisible --class '^TMessageForm$'");
            message = message.substr(0, message.find('\n'));
            return !message.empty();
        },
        6))
        << "no completion message\n" << session.Errors();

    // The preview panel (20, 50, 480 x 270) shows the 4:3 picture centred at its height.
    const desktop::Place window = session.PlaceOf(progress), box = session.PlaceOf(message);
    const int pictureLeft = 20 + (480 - 360) / 2, pictureTop = 50, pictureWidth = 360, pictureHeight = 270;
    // The part of the picture the message box covers, in the progress window.
    const int left = std::max(pictureLeft, box.left - window.left);
    const int top = std::max(pictureTop, box.top - window.top);
    const int right = std::min(pictureLeft + pictureWidth, box.left + box.width - window.left);
    const int bottom = std::min(pictureTop + pictureHeight, box.top + box.height - window.top);
    ASSERT_TRUE(left < right && top < bottom) << "the message box does not stand over the preview";
    ASSERT_GT(top, pictureTop) << "no part of the picture is left uncovered to compare with";
    const std::string covered = Crop(left, top, right - left, bottom - top);
    const std::string uncovered = Crop(pictureLeft, pictureTop, pictureWidth, top - pictureTop);

    const std::string shot = session.Keep(progress, "convertpreview-end.png");
    session.Keep("root", "convertpreview-screen.png");
    for (const char* channel : {"r", "g", "b"}) {
        const double under = MeanOf(shot, covered, channel), beside = MeanOf(shot, uncovered, channel);
        ASSERT_GE(beside, 0) << "the picture could not be read";
        EXPECT_NEAR(under, beside, 0.03) << "channel " << channel << " under the message box (" << covered
                                         << ") differs from the rest of the frame; see " << shot;
    }
    // The uncovered part is the clip's colour, so the two agreeing shows the frame.
    EXPECT_GT(MeanOf(shot, uncovered, "r"), 0.8);

    // OK (Return in the box under the pointer) takes the message; the progress window stays
    // with the run's lines until Return closes it too.
    session.Gesture("mousemove --window " + message + " 20 20 key Return");
    EXPECT_TRUE(desktop::WaitLong([&] { return desktop::SearchWindows("--onlyvisible --class '^TMessageForm$'").empty(); }));
    EXPECT_FALSE(session.WindowNow(kProgressWindow).empty()) << "the run's lines went with the message";
    session.Gesture("mousemove --window " + progress + " 20 20 key Return");
    EXPECT_TRUE(session.Gone(kProgressWindow));
    // close (790, 8) ends the program with 0.
    session.Click(main, 801, 19);
    const int status = session.WaitEnded(pid);
    ASSERT_NE(status, -1) << "it did not end";
    EXPECT_EQ(status, 0) << session.Errors();
}

}  // namespace
