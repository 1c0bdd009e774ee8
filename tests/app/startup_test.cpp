// Start-up that fails while a window is being made: one message box, a non-zero result,
// and the main window never shown.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app.h"
#include "app/mainfrm.h"
#include "formbase/playerfrm.h"
#include "app_support.h"

namespace {

using namespace apptest;

TEST(StartUp, AFailureWhileMakingAWindowShowsOneMessageAndEndsNonZero) {
    UseHeadlessDisplay();
    Sandbox box;
    // The player's host form, made after the main window, cannot be made.
    PlayerLibrary failing;
    failing.setPlayerHost = [](const PlayerHost*) { throw std::runtime_error("the player's window cannot be made"); };
    SetPlayerLibrary(&failing);
    std::vector<std::string> boxes;
    platform::Application->MessageBoxHandler = [&](const std::string& text, const std::string&, platform::UINT) {
        boxes.push_back(text);
        return platform::IDOK;
    };
    EXPECT_EQ(RunApplication(), 1);
    SetPlayerLibrary(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("the player's window cannot be made"), std::string::npos) << boxes[0];
    ASSERT_NE(frmMain, nullptr);
    EXPECT_FALSE(frmMain->Visible());
}

}  // namespace
