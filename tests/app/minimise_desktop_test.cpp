// Minimised under a window manager and given back by it (its task bar, a key): the program
// takes the window for restored and answers clicks on it again. A screenshot goes to
// artifacts/minimise-restored.png.
#include <gtest/gtest.h>

#include "app_support.h"
#include "support/desktop.h"

namespace {

using namespace apptest;

std::string WindowState(const std::string& id) { return testsupport::Capture("xprop -id " + id + " WM_STATE 2>/dev/null"); }

TEST(MinimiseDesktop, AWindowTheWindowManagerGivesBackAnswersClicks) {
    if (auto tool = desktop::Missing({"Xvfb", "openbox", "xdotool", "xprop", "import", "identify"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    desktop::Session session;
    desktop::Session::Options options;
    options.windowManager = true;
    ASSERT_TRUE(session.Start(options)) << session.Errors();
    const fs::path artifacts = desktop::Artifacts();

    const pid_t pid = session.Launch({(BuiltProgramFolder() / "lumacast").string()});
    ASSERT_GT(pid, 0);
    const std::string id = session.Window("Velmorasoft Lumacast");
    ASSERT_FALSE(id.empty()) << session.Errors();
    // Painted once the disabled Convert button (660, 524, 140 x 56) shows.
    ASSERT_TRUE(desktop::WaitShots([&] {
        return desktop::Deviation(session.Shot(id, (artifacts / "minimise-start.png").string()), "140x56+660+524") > 0.02;
    })) << "the main window did not paint";

    // Minimise (btnMini, 764, 8), then the window manager gives the window back.
    session.Click(id, 775, 19);
    ASSERT_TRUE(desktop::WaitLong([&] { return WindowState(id).find("Iconic") != std::string::npos; }))
        << "the window manager did not minimise the window";
    testsupport::Capture("xdotool windowactivate " + id + " 2>/dev/null");
    ASSERT_TRUE(desktop::WaitLong([&] { return WindowState(id).find("Normal") != std::string::npos; }))
        << "the window manager did not give the window back";
    session.Shot("root", (artifacts / "minimise-restored.png").string());

    // Options (328, 40, 72 x 56) opens its dialog; a click that came before the program
    // heard of the restore is tried again, but a window still taken for minimised answers none.
    std::string dialog;
    for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
        session.Click(id, 363, 67);
        dialog = session.Window("Option");
    }
    ASSERT_FALSE(dialog.empty()) << "the restored window ignored the click";
    session.Keys("Escape");
    ASSERT_TRUE(session.Gone("Option"));

    // close (790, 8) ends the program with 0.
    session.Click(id, 801, 19);
    const int status = session.WaitEnded(pid);
    ASSERT_NE(status, -1) << "it did not end";
    EXPECT_EQ(status, 0) << session.Errors();
}

}  // namespace
