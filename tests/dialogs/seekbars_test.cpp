// The seek and level bars of the main window and the edit and clip dialogs, in every shipped
// skin, over an hour's source: each shows its bar picture and its slider and, around them,
// the window behind it, pixel for pixel: no tick marks, no box of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app_support.h"
#include "app/mainfrm.h"
#include "dialogs/clipfrm.h"
#include "dialogs/customfrm.h"
#include "dialogs/editfrm.h"
#include "dialogs/optionfrm.h"
#include "dialogs_support.h"
#include "fake_player.h"
#include "jobmodel/jobrows.h"

namespace {

using namespace platform;

constexpr int kHour = 3600;

// What the window shows where a bar stands, the slider's columns left out: the rows of the
// bar picture, and the rest of the control above and below them.
struct Surface {
    std::vector<COLORREF> band, around;
};

Surface Under(TCustomForm* form, skinctrl::TdvxTrackBar* bar) {
    testsupport::PumpWindows();
    const TPoint at = form->ScreenToClient(bar->ClientToScreen(TPoint(0, 0)));
    const int bandHeight = bar->BarImage()->Height(), bandTop = (bar->Height() - bandHeight) / 2;
    const TRect slider = bar->Slider()->BoundsRect();
    Surface s;
    for (int y = 0; y < bar->Height(); ++y)
        for (int x = 0; x < bar->Width(); ++x) {
            if (x >= slider.left && x < slider.right) continue;
            const COLORREF c = GetWindowSurfacePixel(form->Handle(), at.x + x, at.y + y);
            (y >= bandTop && y < bandTop + bandHeight ? s.band : s.around).push_back(c);
        }
    return s;
}

// Compares what the window shows with the bar and with the bar hidden.
void ExpectOnlyBarAndSlider(TCustomForm* form, skinctrl::TdvxTrackBar* bar) {
    SCOPED_TRACE(bar->Name());
    ASSERT_TRUE(bar->Showing());
    ASSERT_FALSE(bar->Focused());  // a focused bar rightly shows its mark
    const Surface shown = Under(form, bar);
    bar->Hide();
    const Surface behind = Under(form, bar);
    bar->Show();
    testsupport::PumpWindows();
    ASSERT_FALSE(shown.around.empty());
    EXPECT_EQ(dialogtest::Differing(shown.around, behind.around), 0)
        << "pixels around the bar, of " << shown.around.size() << ", differ from the window behind it";
    EXPECT_GT(dialogtest::Differing(shown.band, behind.band), 0) << "no bar picture";
}

class SeekBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::UseHeadlessDisplay();
        Application->MessageBoxHandler = [](const std::string&, const std::string&, UINT) { return IDNO; };
    }
    void TearDown() override {
        main.reset();
        frmMain = nullptr;
        delete frmCustom;
        delete frmOption;
        frmCustom = nullptr;
        frmOption = nullptr;
        Application->MessageBoxHandler = nullptr;
    }
    // The main window of the skin, shown with an hour's file row selected below a row whose
    // name is too long for its column.
    jobmodel::Row ShowMainWithAnHour(const char* skin) {
        const std::string path = box.Folder() + "Images/" + skin + ".xml";
        apptest::StoreSetting("Skin", path);
        std::string error;
        EXPECT_TRUE(OpenSkin(path, error)) << error;
        main = std::make_unique<TfrmMain>(nullptr);
        frmMain = main.get();
        main->AfterConstruction();
        main->FormShow(main.get());
        MediaInfo* info = jobmodel::NewMediaInfo();
        info->duration = info->durationSeconds = kHour;
        info->width = 320;
        info->height = 240;
        const char* file = "/media/Прогулка в парке.3gp";
        std::snprintf(info->path, sizeof info->path, "%s", file);
        std::unordered_set<std::string> names;
        jobmodel::AppendFileRow(*main->Rows, "/media/Прогулка в парке у старого пруда с бабушкой.3gp",
                                jobmodel::NewMediaInfo(), names);
        jobmodel::Row row = jobmodel::AppendFileRow(*main->Rows, file, info, names);
        main->ShowJobList();
        main->Rows->SetSelected(row, true);
        main->Show();
        testsupport::PumpWindows();
        return row;
    }

    apptest::Sandbox box;
    dialogtest::FakePlayer player;
    std::unique_ptr<TfrmMain> main;
};

TEST_F(SeekBarsTest, BarsShowNoTicksAndNoBoxInEverySkin) {
    for (const char* skin : {"DefaultImage", "Graphite", "Ocean"}) {
        SCOPED_TRACE(skin);
        const std::string suffix = std::string("-") + skin + ".png";
        jobmodel::Row row = ShowMainWithAnHour(skin);
        jobmodel::MediaItem& item = *main->Rows->Item(row);
        ASSERT_EQ(main->MainTrackBar->Max(), kHour);
        main->MainTrackBar->SetPosition(kHour / 3);
        main->addFile->SetFocus();
        dialogtest::Screenshot(main.get(), "bars-main" + suffix);
        ExpectOnlyBarAndSlider(main.get(), main->MainTrackBar);

        auto edit = std::make_unique<TfrmEdit>(nullptr, main.get());
        edit->AfterConstruction();
        edit->SetEditItem(&item);
        edit->Show();
        testsupport::PumpWindows();
        ASSERT_EQ(edit->TotalTrackBar->Max(), kHour);
        edit->TotalTrackBar->SetPosition(kHour / 3);
        edit->btnOK->SetFocus();
        dialogtest::Screenshot(edit.get(), "bars-edit" + suffix);
        for (skinctrl::TdvxTrackBar* bar : {edit->TotalTrackBar, edit->AdjustVolume}) ExpectOnlyBarAndSlider(edit.get(), bar);
        edit->tabEffectClick(nullptr);
        edit->btnOK->SetFocus();
        dialogtest::Screenshot(edit.get(), "bars-edit-effect" + suffix);
        for (skinctrl::TdvxTrackBar* bar : {edit->Effect_bright, edit->Effect_contrast, edit->Effect_saturation})
            ExpectOnlyBarAndSlider(edit.get(), bar);
        edit->Close();
        edit.reset();

        auto clip = std::make_unique<TfrmClip>(nullptr, main.get());
        clip->AfterConstruction();
        clip->SetClipItem(&item, 0, row);
        clip->Show();
        testsupport::PumpWindows();
        ASSERT_EQ(clip->TotalTrackBar->Max(), kHour);
        clip->StartTrackBar->SetPosition(kHour / 6);
        clip->EndTrackBar->SetPosition(kHour / 2);
        clip->TotalTrackBar->SetPosition(kHour / 3);
        clip->btnOK->SetFocus();
        dialogtest::Screenshot(clip.get(), "bars-clip" + suffix);
        for (skinctrl::TdvxTrackBar* bar : {clip->TotalTrackBar, clip->StartTrackBar, clip->EndTrackBar})
            ExpectOnlyBarAndSlider(clip.get(), bar);
        clip->Close();
        clip.reset();
        main.reset();
        frmMain = nullptr;
    }
}

}  // namespace
