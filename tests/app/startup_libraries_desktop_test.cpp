// lumacast started on its own virtual X display shows its main window without loading the
// media libraries: the converter and the preview player, and the codec and sound libraries
// behind them, are loaded when first used, as is the DVD reader; printing and data access
// are not loaded at all. Playing
// a clip in the main window then loads the player (a test of its own: mainplay_desktop_test).
// Nor are the dialogs the main window does not show made, the about box included: their
// windows come at first use (dialogs_desktop_test opens each).
#include <gtest/gtest.h>
#include <poll.h>

#include "app_support.h"
#include "support/desktop.h"
#include "support/process.h"

namespace {

using namespace apptest;

constexpr int kReportFd = 3;

TEST(StartupLibraries, TheMainWindowShowsWithoutTheMediaLibraries) {
    if (!desktop::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    desktop::Session session;
    ASSERT_TRUE(session.Start()) << session.Errors();

    // The program writes a line to the descriptor once its first window's picture has
    // reached the display server.
    desktop::ReportPipe report;
    ASSERT_TRUE(report.ok());
    setenv("LUMACAST_PRESENTED_FD", std::to_string(kReportFd).c_str(), 1);
    pid_t pid = session.Launch({(BuiltProgramFolder() / "lumacast").string()}, "", "", {{report.Writer(), kReportFd}});
    unsetenv("LUMACAST_PRESENTED_FD");
    ASSERT_GT(pid, 0);
    report.CloseWriter();
    const std::string line = report.Line();
    std::string maps = desktop::ReadFile("/proc/" + std::to_string(pid) + "/maps");
    // Every window the program has made, shown or not, with its name.
    std::string windows = testsupport::Capture("xwininfo -root -tree 2>&1");
    session.End(pid);
    ASSERT_EQ(line, "presented\n") << session.Errors();

    // Nor is the DVD reader: the drive menu lists the drives when it is first opened.
    for (const char* library : {"libmorvconverter.so", "libmorvplayer.so", "libavcodec.so", "libavformat.so",
                                "libavfilter.so", "libswscale.so", "libSDL2", "libcairo.so", "libsqlite3.so",
                                "libmorvdvdread.so", "libdvdread.so"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " was loaded at start";
    // The libraries the main window does use are there: the check reads the right map.
    for (const char* library : {"libmorvanalyzeimg.so", "libX11.so"})
        EXPECT_NE(maps.find(library), std::string::npos) << library;

    // The dialogs the first window does not show have no window yet; the main window has
    // its own: the check reads the right list.
    auto named = [&](const std::string& name) { return windows.find("\"" + name + "\":") != std::string::npos; };
    for (const char* dialog : {"Edit", "Clip", "Customize", "Converting", "Properties", "Option", "DVD Loader", "About"})
        EXPECT_FALSE(named(dialog)) << dialog << " was made at start";
    EXPECT_TRUE(named("Velmorasoft Lumacast")) << windows;
}

}  // namespace
