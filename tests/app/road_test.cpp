// The road of one conversion from the main window, headless, with the real converter,
// player maker and preview player: a clip chosen in the file dialog, or a title and a
// chapter of the DVD fixture chosen in the folder dialog and the DVD window with the
// second audio stream; Convert with the output folder to be opened, the progress window
// filled, the completion message answered, the folder handed to the launcher, and every
// job folder checked from outside by ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/convertwin.h"
#include "dialogs/clipfrm.h"
#include "app/dvdfrm.h"
#include "app/mainfrm.h"
#include "app_support.h"
#include "dialogs/dialogs_support.h"
#include "fixtures/dvd_fixture.h"
#include "formbase/playerfrm.h"
#include "jobmodel/mediaitem.h"
#include "libs/morvconverter/media_check.h"
#include "jobmodel/convertstate.h"
#include "jobmodel/itemtree.h"
#include "jobmodel/joblist.h"
#include "jobmodel/treerows.h"
#include "libs/morvmessage/morvmessage.h"
#include "libs/morvplayer/host.h"
#include "platform/controls/dialogs.h"
#include "platform/core/shell.h"
#include "platform/windows/backend.h"
#include "support/media_tsan.h"
#include "support/process.h"
#include "support/pump.h"

// SDL keeps an error text per sound thread that it never frees (the clip dialog's preview
// opens one). Not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace {

using namespace apptest;
using namespace platform;

// The user's answer to a message; after the completion message the progress window stays
// with the run's lines, and the user closes it once the message is gone.
int TakeTheEnd() {
    if (frmConvert && frmConvert->Visible() && frmConvert->Run.Finished())
        PostMessage(frmConvert->Handle(), WM_CLOSE, 0, 0);
    return IDOK;
}

class Launches : public TProcessLauncher {
public:
    explicit Launches(std::vector<std::vector<std::string>>* log) : log_(log) {}
    bool Launch(const std::vector<std::string>& argv, std::string&) override {
        log_->push_back(argv);
        return true;
    }

private:
    std::vector<std::vector<std::string>>* log_;
};

class NoPower : public TPowerControl {
public:
    bool PowerOff() override {
        ADD_FAILURE() << "a test never switches the computer off";
        return false;
    }
};

// "codec_name,width,height" of a file's first video stream.
std::string VideoStream(const fs::path& path) {
    std::string out = testsupport::Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                           "stream=codec_name,width,height -of csv=p=0 " +
                                           testsupport::ShellQuote(path.string()) + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

double Duration(const fs::path& path) {
    std::string out = testsupport::Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                           testsupport::ShellQuote(path.string()) + " 2>/dev/null");
    return std::atof(out.c_str());
}

std::string Artifact(const std::string& name) {
    const char* dir = std::getenv("LUMACAST_BUILD_DIR");
    std::string folder = std::string(dir ? dir : ".") + "/artifacts";
    fs::create_directories(folder);
    return folder + "/" + name;
}

// The main window, the player, the progress and the DVD window with the real libraries,
// the launcher and the power switch replaced by stand-ins, the output folder in the
// sandbox; all of it taken down again at the end.
struct RoadWindows {
    std::vector<std::vector<std::string>> launches;
    std::unique_ptr<TProcessLauncher> previousLauncher;
    std::unique_ptr<TPowerControl> previousPower;
    PlayerHost host;
    std::string out;

    explicit RoadWindows(const Sandbox& box) {
        // The player templates, the page script and the pages' Flash player of the built
        // program folder.
        fs::create_directory_symlink(BuiltProgramFolder() / "templates", box.program.path() / "templates");
        fs::create_directory_symlink(BuiltProgramFolder() / "ruffle", box.program.path() / "ruffle");
        fs::create_directories(box.program.path() / "temp");
        previousLauncher = SetProcessLauncher(std::make_unique<Launches>(&launches));
        previousPower = SetPowerControl(std::make_unique<NoPower>());
        host = PlatformPlayerHost();
        setPlayerHost(&host);
        Application->CreateForm(frmMain);
        Application->CreateForm(Playerfrm);
        Application->CreateForm(frmConvert);
        Application->CreateForm(frmDVD);
        frmMain->Show();
        Application->ProcessMessages();
        out = box.program.str() + "/Output";
        frmMain->OutputFolder = out;
        frmMain->OutputPath->SetText(out);
    }
    ~RoadWindows() {
        DialogHandler = nullptr;
        Application->MessageBoxHandler = nullptr;
        delete frmDVD;
        frmDVD = nullptr;
        delete frmConvert;
        frmConvert = nullptr;
        delete Playerfrm;
        Playerfrm = nullptr;
        delete frmMain;
        frmMain = nullptr;
        setPlayerHost(nullptr);
        SetPowerControl(std::move(previousPower));
        SetProcessLauncher(std::move(previousLauncher));
    }
};

// The headless display and a silent sound device; false when ffmpeg is not installed.
bool RoadReady() {
    UseHeadlessDisplay();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

// Writes `clip`: the lavfi picture `video` with a tone, `seconds` long, as MPEG-4 with
// `videoOptions`. Empty, or what ffmpeg said when it failed.
std::string MakeClip(const std::string& clip, const std::string& video, int seconds,
                     const std::string& videoOptions = "") {
    int status = -1;
    std::string said = testsupport::Capture("ffmpeg -nostdin -loglevel error -y -f lavfi -i " + video +
                                            " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                                            " -c:v mpeg4 " + videoOptions + " -c:a aac " +
                                            testsupport::ShellQuote(clip) + " 2>&1", &status);
    return status == 0 ? "" : "ffmpeg failed: " + said;
}

// Adds `clip` to the job list as the user does, through the file dialog; returns the
// dialog's title.
std::string AddThroughFileDialog(const std::string& clip) {
    std::string title;
    DialogHandler = [&](TCommonDialog& dialog) {
        title = dialog.Title();
        auto* open = dynamic_cast<TOpenDialog*>(&dialog);
        if (!open) return false;
        open->Files()->Clear();
        open->Files()->Add(clip);
        open->SetFileName(clip);
        return true;
    };
    frmMain->addFileClick(frmMain);
    DialogHandler = nullptr;
    return title;
}

TEST(ConversionRoad, AClipFromTheFileDialogToItsJobFolder) {
    if (!RoadReady()) GTEST_SKIP() << "ffmpeg is not installed";
    Sandbox box;
    testsupport::TempDir media;
    const std::string clip = media.str() + "/clip.mp4";
    ASSERT_EQ(MakeClip(clip, "testsrc2=size=320x240:rate=25:duration=3", 3), "");

    RoadWindows road(box);
    const std::vector<std::vector<std::string>>& launches = road.launches;
    const std::string out = road.out;

    // The clip, through the file dialog.
    EXPECT_EQ(AddThroughFileDialog(clip), "Open");
    ASSERT_EQ(frmMain->NodeTree->RootNodeCount(), 1u);
    treeview::PVastNode row = frmMain->NodeTree->GetFirst();
    jobmodel::MediaItem* item = jobmodel::ItemOf(*frmMain->NodeTree, row);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->timeRange->end - item->timeRange->start, 3);
    if (frmMain->NodeTree->GetCheckState(row) != treeview::csCheckedNormal)
        frmMain->NodeTree->SetCheckState(row, treeview::csCheckedNormal);

    // Convert, the folder to be opened at the end; the completion message is answered
    // while the filled window still shows.
    frmConvert->ShowPath->SetChecked(true);
    std::vector<std::string> texts, lines;
    int oneMax = -1, onePos = -1, totalMax = -1, totalPos = -1;
    Application->MessageBoxHandler = [&](const std::string& text, const std::string&, UINT) {
        texts.push_back(text);
        if (frmConvert->Visible()) {
            for (int i = 0; i < frmConvert->ShowResult->Lines()->Count(); ++i)
                lines.push_back(frmConvert->ShowResult->Lines()->Strings(i));
            oneMax = frmConvert->OneProgress->Max(), onePos = frmConvert->OneProgress->Position();
            totalMax = frmConvert->TotalProgress->Max(), totalPos = frmConvert->TotalProgress->Position();
            // A real message box runs the paint cycle before it shows; this stand-in does it here.
            frmConvert->Update();
            SaveWindowImage(frmConvert->Handle(), Artifact("road-progress.png"));
        }
        return TakeTheEnd();
    };
    frmMain->btnConvertClick(frmMain);
    Application->MessageBoxHandler = nullptr;
    SaveWindowImage(frmMain->Handle(), Artifact("road-main.png"));

    EXPECT_EQ(texts, std::vector<std::string>{"All conversion takes have been finished!"});
    EXPECT_EQ(lines, std::vector<std::string>{"clip --> Convert Successful!"});
    EXPECT_EQ(totalMax, 3);
    EXPECT_EQ(totalPos, 3);
    EXPECT_EQ(oneMax, 3);
    EXPECT_EQ(onePos, 3);
    EXPECT_FALSE(frmConvert->Visible());
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].back(), out);

    // One job folder: the video, its thumbnail, the player and its page.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(out)) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    const fs::path job = folders[0];
    EXPECT_EQ(job.filename().string().rfind("clip-", 0), 0u) << job;
    EXPECT_EQ(VideoStream(job / "clip.flv").substr(0, 5), "flv1,") << job;
    EXPECT_NEAR(Duration(job / "clip.flv"), 3.0, 0.5);
    const convtest::SoundBreaks breaks = convtest::Breaks(job / "clip.flv", clip);
    EXPECT_TRUE(breaks.None()) << breaks.Describe();
    EXPECT_EQ(VideoStream(job / "clip.jpg").substr(0, 6), "mjpeg,");
    EXPECT_GT(fs::file_size(job / "clip.swf"), 0u);
    EXPECT_EQ(std::string(VideoStream(job / "clip.swf")).empty(), false) << "the player embeds the video";
    EXPECT_TRUE(fs::exists(job / "clip.html"));
    EXPECT_TRUE(fs::exists(job / "AC_RunActiveContent.js"));
    EXPECT_TRUE(fs::exists(job / "ruffle" / "ruffle.js"));

}

// The DVD fixture through the folder dialog: in the DVD window the first title and its
// second chapter are checked and the title's second audio stream chosen (its chapters
// follow); OK, Convert. Each job folder holds the part it was made of, with that stream's
// tone.
TEST(ConversionRoad, ADvdTitleAndChapterWithTheSecondAudioStream) {
    if (!RoadReady()) GTEST_SKIP() << "ffmpeg is not installed";
    const lumacast::fixtures::DvdFixture fx = lumacast::fixtures::LoadDvdFixture();
    const lumacast::fixtures::DvdFixtureTitle& title = fx.titles.at(0);
    ASSERT_GE(title.audio.size(), 2u);
    ASSERT_GE(title.chapters.size(), 2u);
    ASSERT_NE(title.audio[0].toneHz, title.audio[1].toneHz);
    Sandbox box;
    RoadWindows road(box);

    // The disc's folder, through the folder dialog.
    std::string dialogTitle;
    DialogHandler = [&](TCommonDialog& dialog) {
        dialogTitle = dialog.Title();
        auto* browse = dynamic_cast<TBrowseFolderDialog*>(&dialog);
        if (!browse) return false;
        browse->SetFolder(fx.root);
        return true;
    };
    // What the user does in the DVD window once it shows (modally).
    bool shown = false;
    std::vector<std::string> audioEntries;
    HWND driver = AllocateHWnd([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        TfrmDVD* dvd = frmDVD;
        shown = dvd->Visible() && dvd->IsModal();
        if (!shown) return 0;
        dvd->UncheckAll->Click();
        treeview::PVastNode first = dvd->NodeTree->RootNode()->FirstChild->FirstChild;
        jobmodel::SetRowCheckState(*dvd->Rows, jobmodel::TreeRows::RowOf(first), true);
        jobmodel::SetRowCheckState(*dvd->Rows, jobmodel::TreeRows::RowOf(first->FirstChild->NextSibling), true);
        dvd->NodeTree->ClearSelection();
        dvd->NodeTree->SetSelected(first, true);
        for (int i = 0; i < dvd->audioCmb->Items()->Count(); ++i)
            audioEntries.push_back(dvd->audioCmb->Items()->Strings(i));
        dvd->audioCmb->SetItemIndex(1);
        dvd->audioCmb->OnChange(dvd->audioCmb);
        testsupport::PumpWindows();
        SaveWindowImage(dvd->Handle(), Artifact("road-dvd.png"));
        dialogtest::ClickAt(dvd, dvd->btnOK);
        return 0;
    });
    PostMessage(driver, WM_USER, 0, 0);
    frmMain->downlist_folderClick(frmMain);
    DialogHandler = nullptr;
    DeallocateHWnd(driver);
    EXPECT_EQ(dialogTitle, "Please Select DVD Folder.");
    ASSERT_TRUE(shown) << "the DVD window did not show";
    EXPECT_EQ(audioEntries.size(), title.audio.size());
    EXPECT_FALSE(frmDVD->Visible());

    // The job list: the title and the chapter, both with the second stream.
    std::vector<std::string> names;
    for (treeview::PVastNode n = frmMain->NodeTree->RootNode()->FirstChild; n; n = n->NextSibling) {
        const jobmodel::MediaItem* row = jobmodel::ItemOf(*frmMain->NodeTree, n);
        names.push_back(jobmodel::FieldText(row->row.destination));
        EXPECT_EQ(row->audioId, 1) << names.back();
        EXPECT_EQ(frmMain->NodeTree->GetCheckState(n), treeview::csCheckedNormal) << names.back();
    }
    ASSERT_EQ(names, (std::vector<std::string>{"title_01_01.flv", "chapter_01_01_02.flv"}));

    frmConvert->ShowPath->SetChecked(true);
    std::vector<std::string> texts, lines;
    int totalMax = -1, totalPos = -1;
    Application->MessageBoxHandler = [&](const std::string& text, const std::string&, UINT) {
        texts.push_back(text);
        if (frmConvert->Visible()) {
            for (int i = 0; i < frmConvert->ShowResult->Lines()->Count(); ++i)
                lines.push_back(frmConvert->ShowResult->Lines()->Strings(i));
            totalMax = frmConvert->TotalProgress->Max(), totalPos = frmConvert->TotalProgress->Position();
            frmConvert->Update();
            SaveWindowImage(frmConvert->Handle(), Artifact("road-dvd-progress.png"));
        }
        return TakeTheEnd();
    };
    frmMain->btnConvertClick(frmMain);
    Application->MessageBoxHandler = nullptr;

    EXPECT_EQ(texts, std::vector<std::string>{"All conversion takes have been finished!"});
    EXPECT_EQ(lines, (std::vector<std::string>{"title_01_01 --> Convert Successful!",
                                                "chapter_01_01_02 --> Convert Successful!"}));
    const int chapterLength = int(title.length - title.chapters[1] + 0.5);
    EXPECT_EQ(totalMax, int(title.length + 0.5) + chapterLength);
    EXPECT_EQ(totalPos, totalMax);
    ASSERT_EQ(road.launches.size(), 1u);
    EXPECT_EQ(road.launches[0].back(), road.out);

    // One job folder per row: the video of its part with the second stream's tone, its
    // thumbnail, the player and its page.
    struct Expected {
        std::string name;
        double seconds;
    };
    const std::vector<Expected> jobs = {{"title_01_01", title.length},
                                        {"chapter_01_01_02", title.length - title.chapters[1]}};
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(road.out)) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), jobs.size());
    for (const Expected& job : jobs) {
        SCOPED_TRACE(job.name);
        fs::path folder;
        for (const fs::path& f : folders)
            if (f.filename().string().rfind(job.name + "-", 0) == 0) folder = f;
        ASSERT_FALSE(folder.empty());
        const fs::path video = folder / (job.name + ".flv");
        EXPECT_EQ(VideoStream(video).substr(0, 5), "flv1,");
        EXPECT_NEAR(Duration(video), job.seconds, 0.5);
        EXPECT_NEAR(convtest::Tone(video, 0.3, 1.2), title.audio[1].toneHz, 60);
        const convtest::SoundBreaks breaks = convtest::Breaks(video);
        EXPECT_TRUE(breaks.None()) << breaks.Describe();
        EXPECT_EQ(VideoStream(folder / (job.name + ".jpg")).substr(0, 6), "mjpeg,");
        EXPECT_GT(fs::file_size(folder / (job.name + ".swf")), 0u);
        EXPECT_TRUE(fs::exists(folder / (job.name + ".html")));
    }
}

// The first picture of a converted file, as the clock of the test clip reads it: the
// second of the source it came from, told by which tenth of the picture's width is lit.
int ClockSecond(const fs::path& video) {
    std::string tenths = testsupport::Capture("ffmpeg -nostdin -loglevel error -i " +
                                              testsupport::ShellQuote(video.string()) +
                                              " -frames:v 1 -vf scale=10:1 -f rawvideo -pix_fmt gray - 2>/dev/null");
    if (tenths.size() != 10) return -1;
    return int(std::max_element(tenths.begin(), tenths.end(),
                                [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); }) -
               tenths.begin());
}

// Two segments cut in the clip dialog, the second made as a copy of the first and then
// moved: each converts from its own start. The clip lights the k-th tenth of its width
// during its k-th second, so the first picture of each file tells where it starts.
TEST(ConversionRoad, TwoSegmentsFromTheClipDialogEachStartWhereTheyWereCut) {
    if (!RoadReady()) GTEST_SKIP() << "ffmpeg is not installed";
    Sandbox box;
    testsupport::TempDir media;
    const std::string clip = media.str() + "/clip.mp4";
    ASSERT_EQ(MakeClip(clip,
                       "\"color=c=black:s=160x120:r=25:d=10,"
                       "geq=lum='if(eq(floor(X*10/W)\\,floor(T))\\,235\\,16)':cb=128:cr=128\"",
                       10, "-g 5 -q:v 2"),
              "");

    RoadWindows road(box);
    AddThroughFileDialog(clip);
    ASSERT_EQ(frmMain->NodeTree->RootNodeCount(), 1u);
    treeview::PVastNode row = frmMain->NodeTree->GetFirst();

    // Segment_1 at 1-3 s; Add copies it as Segment_2, whose end then start move to 5-7 s;
    // all of it in the dialog the Clip command shows (modally).
    frmMain->NodeTree->ClearSelection();
    frmMain->NodeTree->SetSelected(row, true);
    bool shown = false;
    HWND driver = AllocateHWnd([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        TfrmClip* dialog = frmClip;
        shown = dialog && dialog->Visible() && dialog->IsModal();
        if (!shown) return 0;
        auto type = [dialog](bool start, int seconds) {
            (start ? dialog->StartTime : dialog->EndTime)->SetHMS(0, 0, seconds);
            dialogtest::ClickAt(dialog, start ? dialog->start_trimtime_ok : dialog->end_trimtime_ok);
        };
        type(true, 1);
        type(false, 3);
        dialogtest::ClickAt(dialog, dialog->btnAdd);
        type(false, 7);
        type(true, 5);
        dialogtest::ClickAt(dialog, dialog->btnOK);
        return 0;
    });
    PostMessage(driver, WM_USER, 0, 0);
    frmMain->clipClick(frmMain);
    DeallocateHWnd(driver);
    ASSERT_TRUE(shown) << "the clip dialog did not show";
    ASSERT_EQ(row->ChildCount, 2u);

    Application->MessageBoxHandler = [](const std::string&, const std::string&, UINT) { return TakeTheEnd(); };
    frmMain->btnConvertClick(frmMain);
    Application->MessageBoxHandler = nullptr;

    struct Expected {
        std::string name;
        int start;
    } expected[] = {{"clip(1)", 1}, {"clip(2)", 5}};
    for (const Expected& segment : expected) {
        SCOPED_TRACE(segment.name);
        fs::path folder;
        for (const auto& entry : fs::directory_iterator(road.out))
            if (entry.path().filename().string().rfind(segment.name + "-", 0) == 0) folder = entry.path();
        ASSERT_FALSE(folder.empty());
        const fs::path video = folder / (segment.name + ".flv");
        EXPECT_NEAR(Duration(video), 2.0, 0.3);
        EXPECT_EQ(ClockSecond(video), segment.start);
        const convtest::SoundBreaks breaks = convtest::Breaks(video);
        EXPECT_TRUE(breaks.None()) << breaks.Describe();
    }
}

// A small grey picture of `video` at `second`, as bytes (16 x 12).
std::string GreyPicture(const fs::path& video, double second) {
    return testsupport::Capture("ffmpeg -nostdin -loglevel error -ss " + std::to_string(second) + " -i " +
                                testsupport::ShellQuote(video.string()) +
                                " -frames:v 1 -vf scale=16:12 -f rawvideo -pix_fmt gray - 2>/dev/null");
}

// How far two grey pictures lie apart (the mean difference of their bytes; 255 when they
// cannot be compared).
double PictureDistance(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
    return sum / double(a.size());
}

// Loads `root` through the folder dialog; in the DVD window, once it shows, `act` runs
// (it presses OK or Cancel). The question a loaded DVD brings is answered `answer`.
// False when the DVD window did not show.
bool LoadThroughDvdWindow(const std::string& root, int answer, const std::function<void(TfrmDVD*)>& act,
                          std::vector<std::string>* questions = nullptr) {
    DialogHandler = [&](TCommonDialog& dialog) {
        auto* browse = dynamic_cast<TBrowseFolderDialog*>(&dialog);
        if (!browse) return false;
        browse->SetFolder(root);
        return true;
    };
    Application->MessageBoxHandler = [&](const std::string& text, const std::string&, UINT) {
        if (questions) questions->push_back(text);
        return answer;
    };
    bool shown = false;
    HWND driver = AllocateHWnd([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        shown = frmDVD->Visible() && frmDVD->IsModal();
        if (shown) act(frmDVD);
        return 0;
    });
    PostMessage(driver, WM_USER, 0, 0);
    frmMain->downlist_folderClick(frmMain);
    DialogHandler = nullptr;
    Application->MessageBoxHandler = nullptr;
    DeallocateHWnd(driver);
    return shown;
}

// Converts the checked rows from the main window; the progress window's lines, a
// screenshot of it in `artifact` taken once the run has ended.
std::vector<std::string> ConvertFromTheMainWindow(const std::string& artifact) {
    std::vector<std::string> lines;
    Application->MessageBoxHandler = [&](const std::string&, const std::string&, UINT) {
        if (frmConvert->Visible()) {
            for (int i = 0; i < frmConvert->ShowResult->Lines()->Count(); ++i)
                lines.push_back(frmConvert->ShowResult->Lines()->Strings(i));
            frmConvert->Update();
            SaveWindowImage(frmConvert->Handle(), Artifact(artifact));
        }
        return TakeTheEnd();
    };
    frmMain->btnConvertClick(frmMain);
    Application->MessageBoxHandler = nullptr;
    return lines;
}

// Disc A (a copy of the DVD fixture) is loaded and its first title taken with OK; disc B
// (the timing fixture, whose first title has the same name) is loaded, the question
// answered Yes, and its DVD window cancelled. The job list keeps A's row with A's length,
// and Convert writes A's pictures, not B's. Once another disc stands in A's folder, the
// row is refused with a line that says why, and nothing is written.
TEST(ConversionRoad, AKeptDvdRowConvertsItsOwnDiscAfterAnotherWasReadAndCancelled) {
    if (!RoadReady()) GTEST_SKIP() << "ffmpeg is not installed";
    const lumacast::fixtures::DvdFixture fx = lumacast::fixtures::LoadDvdFixture();
    const fs::path discB = fs::path(fx.root).parent_path() / "dvd_timing";
    ASSERT_TRUE(fs::exists(discB / "VIDEO_TS" / "VIDEO_TS.IFO")) << discB;
    Sandbox box;
    testsupport::TempDir media;
    const fs::path discA = media.path() / "discA";
    fs::create_directories(discA);
    fs::copy(fx.videoTs, discA / "VIDEO_TS");
    RoadWindows road(box);

    std::string lengthA;
    ASSERT_TRUE(LoadThroughDvdWindow(discA.string(), IDYES, [&](TfrmDVD* dvd) {
        dvd->UncheckAll->Click();
        treeview::PVastNode title = dvd->NodeTree->RootNode()->FirstChild->FirstChild;
        jobmodel::SetRowCheckState(*dvd->Rows, jobmodel::TreeRows::RowOf(title), true);
        lengthA = jobmodel::FieldText(jobmodel::ItemOf(*dvd->NodeTree, title)->row.originalLength);
        dialogtest::ClickAt(dvd, dvd->btnOK);
    }));
    std::vector<std::string> questions;
    std::string lengthB;
    ASSERT_TRUE(LoadThroughDvdWindow(discB.string(), IDYES, [&](TfrmDVD* dvd) {
        treeview::PVastNode title = dvd->NodeTree->RootNode()->FirstChild->FirstChild;
        lengthB = jobmodel::FieldText(jobmodel::ItemOf(*dvd->NodeTree, title)->row.originalLength);
        EXPECT_EQ(jobmodel::FieldText(jobmodel::ItemOf(*dvd->NodeTree, title)->name), "title_01_01");
        dialogtest::ClickAt(dvd, dvd->btnCancel);
    }, &questions));
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_NE(lengthA, lengthB);

    // The job list keeps A's row, with A's length.
    ASSERT_EQ(frmMain->NodeTree->RootNodeCount(), 1u);
    treeview::PVastNode row = frmMain->NodeTree->GetFirst();
    EXPECT_EQ(jobmodel::ItemCellText(*frmMain->Rows, jobmodel::TreeRows::RowOf(row), 0), "title_01_01");
    EXPECT_EQ(jobmodel::ItemCellText(*frmMain->Rows, jobmodel::TreeRows::RowOf(row), 1), lengthA);
    EXPECT_EQ(jobmodel::ItemCellText(*frmMain->Rows, jobmodel::TreeRows::RowOf(row), 2), lengthA);
    testsupport::PumpWindows();
    SaveWindowImage(frmMain->Handle(), Artifact("road-kept-row.png"));

    EXPECT_EQ(ConvertFromTheMainWindow("road-kept-row-progress.png"),
              std::vector<std::string>{"title_01_01 --> Convert Successful!"});
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(road.out)) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    const fs::path video = folders[0] / "title_01_01.flv";
    EXPECT_NEAR(Duration(video), fx.titles.at(0).length, 0.5);
    // Its pictures are A's: in each chapter the output lies near A's picture of that time,
    // far from B's.
    for (double second : {0.5, 2.5}) {  // in either chapter
        SCOPED_TRACE(second);
        const std::string out = GreyPicture(video, second);
        const double toA = PictureDistance(out, GreyPicture(discA / "VIDEO_TS" / "VTS_01_1.VOB", second));
        const double toB = PictureDistance(out, GreyPicture(discB / "VIDEO_TS" / "VTS_01_1.VOB", second));
        EXPECT_LT(toA, 20) << "to B: " << toB;
        EXPECT_GT(toB, toA + 20);
    }

    // Another disc now stands where A was read: the row is refused, nothing is written.
    fs::remove_all(discA / "VIDEO_TS");
    fs::copy(discB / "VIDEO_TS", discA / "VIDEO_TS");
    fs::remove_all(road.out);
    fs::create_directories(road.out);
    const std::string gone = getErrorInfo(prDiscChanged, 0, 1);
    EXPECT_EQ(ConvertFromTheMainWindow("road-kept-row-refused.png"),
              std::vector<std::string>{"title_01_01 --> " + gone});
    EXPECT_TRUE(fs::is_empty(road.out));

    // The preview and the clip dialog of the row say the same and play nothing.
    std::vector<std::string> said;
    Application->MessageBoxHandler = [&](const std::string& text, const std::string&, UINT) {
        said.push_back(text);
        return IDOK;
    };
    frmMain->NodeTree->ClearSelection();
    frmMain->NodeTree->SetSelected(row, true);
    frmMain->btnPlayClick(frmMain);
    EXPECT_FALSE(frmMain->PreviewPlaying);
    bool clipShown = false;
    HWND driver = AllocateHWnd([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        clipShown = frmClip && frmClip->Visible() && frmClip->IsModal();
        if (clipShown) dialogtest::ClickAt(frmClip, frmClip->btnCancel);
        return 0;
    });
    PostMessage(driver, WM_USER, 0, 0);
    frmMain->clipClick(frmMain);
    DeallocateHWnd(driver);
    Application->MessageBoxHandler = nullptr;
    EXPECT_TRUE(clipShown);
    EXPECT_EQ(said, (std::vector<std::string>{gone, gone}));
}

}  // namespace
