// The main window's preview against a recording fake of the player: the time reports and
// the seek handshake, Play, Stop and the track bar on titles, groups and members, the
// attach at the first showing, snapshots and the snapshot folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/mainfrm.h"
#include "app_support.h"
#include "dialogs/optionfrm.h"
#include "formbase/playerfrm.h"
#include "jobmodel/itemtree.h"
#include "jobmodel/mediaitem.h"
#include "platform/core/clock.h"
#include "platform/windows/input.h"
#include "platform/core/shell.h"

namespace {

using namespace apptest;
using namespace platform;
using jobmodel::MediaItem;
using treeview::PVastNode;

// Every fake player entry point appends its call text here. Tests compare the whole sequence
// against an expected list. SetUp and Select clear it, so a test sees only the calls made after
// its last selection.
std::vector<std::string> gCalls;
std::vector<TitlePlayRecord> gOpened;  // the records of the last open
// This is what the fake openMultiTitleFile returns. SetUp resets it to 0. The refused-open case
// sets -1, and that row then never reaches startPlay.
std::int32_t gOpenResult = 0;
// This is the one window the fake initPlayOption creates. close_sdl and TearDown each destroy it
// and set it back to null, so the next test starts without a player window.
HWND gPlayerWindow = nullptr;

void Log(const std::string& call) { gCalls.push_back(call); }

// Builds a player library whose entries log their arguments instead of playing. SetUp installs it
// through the address of the fixture's fake_ member, and TearDown uninstalls it before that member
// goes away.
PlayerLibrary Fake() {
    PlayerLibrary f;
    f.setPlayerHost = [](const PlayerHost*) {};
    f.close_sdl = [] {
        Log("close_sdl");
        // The comma operator keeps the destroy and the reset under the same condition.
        if (gPlayerWindow) DestroyWindow(gPlayerWindow), gPlayerWindow = nullptr;
    };
    f.setEditWindow = [](std::int32_t v) { Log("setEditWindow " + std::to_string(v)); };
    // Logs "setPlayerHandle" only when the callback passed in is OnPlayerTime; any other pointer
    // logs "?". This lets the first-showing test prove that the main window registered that exact
    // handler.
    f.setPlayerHandle = [](PlayerTimeCallback* cb) { Log(cb && *cb == &OnPlayerTime ? "setPlayerHandle" : "?"); };
    f.initPlayOption = [](const char* a, const char* b, std::int32_t x, std::int32_t y, std::int32_t w,
                          std::int32_t h) -> std::int32_t {
        // All six arguments go into one string, so the attach test can check both picture paths
        // and the panel rectangle with a single comparison.
        Log("initPlayOption " + std::string(a) + " " + b + " " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(w) + " " + std::to_string(h));
        // Creates the popup window only if none exists yet. The attach test then checks where this
        // window was reparented and how it was sized.
        if (!gPlayerWindow)
            gPlayerWindow = CreateWindowExA(0, "SDL_app", "", WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        return 0;
    };
    f.openMultiTitleFile = [](const TitlePlayRecord* r, std::int32_t n) -> std::int32_t {
        Log("openMultiTitleFile " + std::to_string(n));
        // The records are copied because the caller's array may not outlive the call, and tests
        // inspect them afterwards.
        gOpened.assign(r, r + n);
        return gOpenResult;
    };
    f.startPlay = [](std::int32_t) { Log("startPlay"); };
    f.pausePlay = [] { Log("pausePlay"); };
    f.stopPlay = [](std::int32_t v) { Log("stopPlay " + std::to_string(v)); };
    // Seconds are truncated to whole numbers, so a seek to 33 logs as "findDvdTimePlay 33".
    f.findDvdTimePlay = [](double s) { Log("findDvdTimePlay " + std::to_string(int(s))); };
    f.updatePlayer = [] { Log("updatePlayer"); };
    f.morvCapture = [](const char* path) -> std::int32_t {
        Log(std::string("morvCapture ") + path);
        // Writes a real file so that later snapshots find this number taken. The return is 0 only
        // when the file can be read back.
        std::ofstream(path) << "picture";
        return std::ifstream(path) ? 0 : -1;
    };
    return f;
}

// The DVD title that every row with a dvdKind points to. SetUp resets it to title 2 with a fixed
// IFO path, which the open records must carry.
DvdTitle gTitle;

class MainPlayTest : public ::testing::Test {
protected:
    // The fake is installed before any form is built. The globals Playerfrm and frmOption are
    // created before the main window. Message boxes are captured into messages and answered with
    // IDOK, so nothing blocks.
    void SetUp() override {
        UseHeadlessDisplay();
        fake_ = Fake();
        SetPlayerLibrary(&fake_);
        gCalls.clear();
        gOpened.clear();
        gOpenResult = 0;
        gTitle = DvdTitle{};
        gTitle.titleNumber = 2;
        gTitle.ifoPath = "/disc/VIDEO_TS/VTS_01_0.IFO";
        Playerfrm = new TPlayerfrm(nullptr);
        Playerfrm->AfterConstruction();
        frmOption = new TfrmOption(nullptr, nullptr);
        frmOption->AfterConstruction();
        main = std::make_unique<TfrmMain>(nullptr);
        main->AfterConstruction();
        Application->MessageBoxHandler = [this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        };
    }
    // Teardown runs in roughly the reverse order of SetUp: the main window goes first, and the
    // player library is unset last.
    void TearDown() override {
        Application->MessageBoxHandler = nullptr;
        main.reset();
        delete frmOption;
        frmOption = nullptr;
        if (gPlayerWindow) DestroyWindow(gPlayerWindow), gPlayerWindow = nullptr;
        delete Playerfrm;
        Playerfrm = nullptr;
        SetPlayerLibrary(nullptr);
    }

    treeview::TVastStringTree& Tree() { return *main->NodeTree; }
    // Adds a row under parent (or at the top when parent is null) with the given kind, role and
    // time range. The media duration is the range length plus 100: for example, 4..64 gives 60 +
    // 100 = 160. A nonzero dvdKind links the row to gTitle and chapter 3.
    PVastNode Row(PVastNode parent, int kind, int role, int start, int end, const char* path = nullptr,
                  int dvdKind = 0) {
        PVastNode node = Tree().AddChild(parent);
        MediaItem* item = jobmodel::ItemOf(Tree(), node);
        jobmodel::InitMediaItem(*item);
        item->kind = kind;
        jobmodel::SetRowRole(*item, jobmodel::RowRole(role));
        *item->timeRange = {start, end};
        // -1 marks the audio and subtitle streams as not chosen.
        item->audioId = item->subtitleId = -1;
        item->mediaInfo = jobmodel::NewMediaInfo();
        item->mediaInfo->durationSeconds = end - start + 100;
        if (path) std::strcpy(item->mediaInfo->path, path);
        item->dvdKind = dvdKind;
        if (dvdKind) {
            item->dvdTitle = &gTitle;
            item->dvdChapterNumber = 3;
        }
        return node;
    }
    // Reproduces a user selection: clear, select, focus, then fire the change handler. Afterwards
    // it empties gCalls so that only later player calls are checked.
    void Select(PVastNode node) {
        Tree().ClearSelection();
        if (node) {
            Tree().SetSelected(node, true);
            Tree().SetFocusedNode(node);
        }
        main->NodeTreeChange(node);
        gCalls.clear();
    }
    void Play() { main->btnPlayClick(nullptr); }
    // A report as the player sends it, routed to the main window and handled there.
    void Report(int minutes, int seconds, int ended = 0) {
        // Only the minutes, seconds and ended fields vary between reports; the other fields stay
        // fixed.
        PlayTimeInfo t{0, 1, 40, 0, minutes, seconds, 0, ended};
        OnPlayerTime(&t);
        // The report is routed to the main window and handled there, so the message queue must be
        // pumped before checking anything.
        Application->ProcessMessages();
    }
    // True only when Stop and Photo are both enabled; the tests expect them to switch together
    // with playing.
    bool StopAndPhotoEnabled() const { return main->btnStop->Enabled() && main->btnPhoto->Enabled(); }

    // Its folder is where the attach test expects the Default.bmp and bj.bmp pictures to be passed
    // from.
    Sandbox box;
    PlayerLibrary fake_;
    std::unique_ptr<TfrmMain> main;
    std::vector<std::string> messages;
};

// Each case starts a fresh play of one title, then sends one report. A position report sets the
// bar to minutes × 60 + seconds (1:02 gives 62). Reports with minutes or seconds at 60 are
// dropped. An end report stops playback without stopPlay, unless a seek is in progress. With the
// bar at its maximum of 100, playback stops and stopPlay 1 is sent even though the bar moves (1:30
// leaves it at 90).
TEST_F(MainPlayTest, TimeReportsMoveTheBarEndPlaybackAndHonourPendingSeeks) {
    struct Case {
        const char* name;
        bool selected;
        bool seekInProgress;
        int pendingSeeks;
        int barBefore;
        int minutes, seconds, ended;
        int barAfter;
        bool stillPlaying;
        bool stopped;  // stopPlay(1) sent
    } cases[] = {
        {"position", true, false, 0, 3, 0, 7, 0, 7, true, false},
        {"minutes 60 dropped", true, false, 0, 3, 60, 0, 0, 3, true, false},
        {"seconds 60 dropped", true, false, 0, 3, 1, 60, 0, 3, true, false},
        {"minutes and seconds", true, false, 0, 3, 1, 2, 0, 62, true, false},
        {"end", true, false, 0, 30, 0, 0, 1, 0, false, false},
        {"end during a seek", true, true, 0, 30, 0, 0, 1, 0, true, false},
        {"end during a seek, bar at its maximum", true, true, 0, 100, 0, 0, 1, 0, false, true},
        {"bar at its maximum", true, false, 0, 100, 1, 30, 0, 90, false, true},
        // (Taking the selection away stopped the preview already.)
        {"no selection", false, false, 0, 30, 0, 7, 0, 0, false, false},
        {"a pending seek", true, false, 1, 30, 0, 7, 0, 30, true, false},
    };
    // The title spans 0..100, so the bar maximum set below matches the highest case value.
    PVastNode title = Row(nullptr, jobmodel::mkDvdTitle, 0, 0, 100, nullptr, jobmodel::mkDvdTitle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(title);
        main->MainTrackBar->SetMax(100);
        Play();
        ASSERT_TRUE(main->PreviewPlaying);
        // The selection is cleared after Play has already started, which stops the preview before
        // the report arrives.
        if (!c.selected) Tree().ClearSelection();
        main->SeekInProgress = c.seekInProgress;
        main->PendingSeeks = c.pendingSeeks;
        main->MainTrackBar->SetPosition(c.barBefore);
        gCalls.clear();
        Report(c.minutes, c.seconds, c.ended);
        EXPECT_EQ(main->MainTrackBar->Position(), c.barAfter);
        EXPECT_EQ(main->PreviewPlaying, c.stillPlaying);
        EXPECT_EQ(StopAndPhotoEnabled(), c.stillPlaying);
        EXPECT_EQ(gCalls, c.stopped ? std::vector<std::string>{"stopPlay 1"} : std::vector<std::string>{});
        // Whatever the case, the report consumes any pending seek, so the count always ends at 0.
        EXPECT_EQ(main->PendingSeeks, 0);
    }
}

// Each press on the bar adds one pending seek and marks a seek in progress. The reports at 0:05
// and 0:06 are each dropped against one pending seek, so the bar stays at 40. The third report, at
// 0:41, moves the bar.
TEST_F(MainPlayTest, TwoPendingSeeksHoldTheBarForTwoReports) {
    PVastNode title = Row(nullptr, jobmodel::mkDvdTitle, 0, 0, 100, nullptr, jobmodel::mkDvdTitle);
    Select(title);
    Play();
    main->MainTrackBarMouseDown(nullptr, mbLeft, {}, 0, 0);
    main->MainTrackBarMouseDown(nullptr, mbLeft, {}, 0, 0);
    EXPECT_EQ(main->PendingSeeks, 2);
    EXPECT_TRUE(main->SeekInProgress);
    main->MainTrackBar->SetPosition(40);
    Report(0, 5);
    Report(0, 6);
    EXPECT_EQ(main->MainTrackBar->Position(), 40);
    Report(0, 41);
    EXPECT_EQ(main->MainTrackBar->Position(), 41);
}

// The player reports each second from its own thread: a report it sent just before Stop
// arrives after it and must not pull the thumb back from the start.
TEST_F(MainPlayTest, AReportThatComesAfterStopLeavesTheThumbAtTheStart) {
    // After Stop the bar stays at 0 despite the late report at 0:51. A later Play makes reports
    // move it again.
    PVastNode title = Row(nullptr, jobmodel::mkDvdTitle, 0, 0, 100, nullptr, jobmodel::mkDvdTitle);
    Select(title);
    Play();
    Report(0, 50);
    ASSERT_EQ(main->MainTrackBar->Position(), 50);
    main->btnStopClick(nullptr);
    Report(0, 51);
    EXPECT_EQ(main->MainTrackBar->Position(), 0);
    Play();
    Report(0, 1);
    EXPECT_EQ(main->MainTrackBar->Position(), 1) << "a new play moves the thumb again";
}

// Play toggles: the second press pauses and the third resumes without reopening, so
// openMultiTitleFile appears once in the log.
TEST_F(MainPlayTest, PlayThreeTimesOnATitleOpensItOnce) {
    PVastNode title = Row(nullptr, jobmodel::mkDvdTitle, 0, 4, 64, nullptr, jobmodel::mkDvdTitle);
    jobmodel::ItemOf(Tree(), title)->subtitleId = 2;  // a DVD row keeps its chosen stream
    Select(title);
    // The maximum is 60 seconds of range plus the 100 that Row adds to the duration.
    EXPECT_EQ(main->MainTrackBar->Max(), 160);  // the media's whole duration
    EXPECT_FALSE(StopAndPhotoEnabled());
    Play();
    EXPECT_TRUE(main->PreviewPlaying);
    EXPECT_TRUE(StopAndPhotoEnabled());
    EXPECT_TRUE(main->MainPlayPanel->Visible());
    Play();
    EXPECT_FALSE(main->PreviewPlaying);
    Play();
    EXPECT_TRUE(main->PreviewPlaying);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"openMultiTitleFile 1", "startPlay", "pausePlay", "startPlay"}));
    ASSERT_EQ(gOpened.size(), 1u);
    // The title number 2 in gTitle is sent as 3 in this field.
    EXPECT_EQ(gOpened[0].info.titleNumberPlus1, 3);
    EXPECT_STREQ(gOpened[0].info.ifoPath, gTitle.ifoPath);
    // A title row opens with selector 0. The group test shows a chapter member with chapter 3
    // opening with 4.
    EXPECT_EQ(gOpened[0].chapterSelector, 0);
    EXPECT_EQ(gOpened[0].startSecond, 4);
    EXPECT_EQ(gOpened[0].endSecond, 64);
    EXPECT_EQ(gOpened[0].info.subtitleId, 2);

    // The play button shows the pause pictures while playing.
    main->btnPlayMouseUp(nullptr, mbLeft, {}, 0, 0);
    TPicture pause;
    pause.LoadFromFile(main->Skin().PicturePath("btnPause", ssNormal));
    EXPECT_EQ(main->btnPlay->PicNormal()->Width(), pause.Width());

    gCalls.clear();
    main->btnStopClick(nullptr);
    // Stop sends stopPlay 1, clears both the playing and opened flags, and disables Stop and
    // Photo.
    EXPECT_EQ(gCalls, std::vector<std::string>{"stopPlay 1"});
    EXPECT_FALSE(main->PreviewPlaying || main->PreviewOpened || StopAndPhotoEnabled());
}

TEST_F(MainPlayTest, RowsThatOpenNothingStayStopped) {
    // Three rows that open nothing: a file without a path, a file whose open returns -1, and a
    // group of role 2 with one member.
    PVastNode noPath = Row(nullptr, jobmodel::mkFile, 0, 0, 10);
    PVastNode refused = Row(nullptr, jobmodel::mkFile, 0, 0, 10, "/media/clip.mp4");
    PVastNode group = Row(nullptr, jobmodel::mkMerge, 2, 0, 10);
    Row(group, jobmodel::mkMerge, 0, 0, 10);
    for (PVastNode node : {noPath, refused, group}) {
        gOpenResult = node == refused ? -1 : 0;
        Select(node);
        Play();
        EXPECT_FALSE(main->PreviewPlaying);
        EXPECT_FALSE(main->PreviewOpened);
        EXPECT_FALSE(StopAndPhotoEnabled());
        for (const std::string& call : gCalls) EXPECT_NE(call, "startPlay");
    }
    // A plain file is opened by its path and time range, without a subtitle: the 0 its
    // row holds was never chosen.
    gOpenResult = 0;
    // The row holds subtitle 0, yet the open record below carries -1, because a plain file row
    // never chose a subtitle.
    jobmodel::ItemOf(Tree(), refused)->subtitleId = 0;
    Select(refused);
    Play();
    EXPECT_TRUE(main->PreviewPlaying);
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0].info.titleNumberPlus1, 0);
    EXPECT_STREQ(gOpened[0].info.ifoPath, "/media/clip.mp4");
    EXPECT_EQ(gOpened[0].info.subtitleId, -1);
}

TEST_F(MainPlayTest, GroupsPlayTheirMembersAsOneListAndStartAgain) {
    // A role-3 group with two members: a DVD chapter trimmed to 5..25 (20 s) and a file of 0..12
    // (12 s). Their trimmed lengths sum to 32, which becomes the bar maximum.
    PVastNode group = Row(nullptr, jobmodel::mkSlide, 3, 0, 0);
    Row(group, jobmodel::mkSlide, 0, 5, 25, nullptr, jobmodel::mkDvdChapter);
    PVastNode second = Row(group, jobmodel::mkSlide, 0, 0, 12, "/media/b.mp4");
    Select(group);
    Play();
    EXPECT_EQ(main->MainTrackBar->Max(), 32);  // the members' trimmed lengths
    ASSERT_EQ(gOpened.size(), 2u);
    EXPECT_EQ(gOpened[0].chapterSelector, 4);
    EXPECT_EQ(gOpened[0].startSecond, 5);
    EXPECT_EQ(gOpened[0].endSecond, 25);
    EXPECT_STREQ(gOpened[1].info.ifoPath, "/media/b.mp4");
    // The second Play pauses. Moving the thumb to 17 and pressing Play again reopens the whole
    // list from 0, rather than resuming where it was.
    Play();
    main->MainTrackBar->SetPosition(17);
    Play();
    EXPECT_EQ(main->MainTrackBar->Position(), 0);
    EXPECT_TRUE(main->PreviewPlaying);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"openMultiTitleFile 2", "startPlay", "pausePlay",
                                                "openMultiTitleFile 2", "startPlay"}));
    // A press on a group's bar drops the next report but keeps the end of the stream.
    main->MainTrackBarMouseDown(nullptr, mbLeft, {}, 0, 0);
    EXPECT_EQ(main->PendingSeeks, 1);
    EXPECT_FALSE(main->SeekInProgress);

    // A member's bar is the member's own length.
    Select(second);
    EXPECT_EQ(main->MainTrackBar->Max(), 32) << "selecting a member leaves the bar";
    Play();
    EXPECT_EQ(main->MainTrackBar->Max(), 12);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"openMultiTitleFile 1", "startPlay"}));
}

// A release while stopped sends nothing. A press-drag-release while playing seeks to 33 and clears
// SeekTarget to -1 and SeekInProgress. A release at the maximum instead sends updatePlayer,
// returns the thumb to 0 and stops playback.
TEST_F(MainPlayTest, ReleasingTheBarSeeksOrAtItsMaximumResets) {
    PVastNode title = Row(nullptr, jobmodel::mkDvdChapter, 0, 0, 50, nullptr, jobmodel::mkDvdChapter);
    Select(title);
    main->MainTrackBarMouseUp(nullptr, mbLeft, {}, 0, 0);
    EXPECT_TRUE(gCalls.empty()) << "not playing: no seek";
    Play();
    gCalls.clear();
    main->MainTrackBarMouseDown(nullptr, mbLeft, {}, 0, 0);
    main->MainTrackBar->SetPosition(33);
    main->MainTrackBarMouseUp(nullptr, mbLeft, {}, 0, 0);
    EXPECT_EQ(gCalls, std::vector<std::string>{"findDvdTimePlay 33"});
    EXPECT_EQ(main->SeekTarget, -1);
    EXPECT_FALSE(main->SeekInProgress);
    EXPECT_TRUE(main->PreviewPlaying);

    gCalls.clear();
    main->MainTrackBar->SetPosition(main->MainTrackBar->Max());
    main->MainTrackBarMouseUp(nullptr, mbLeft, {}, 0, 0);
    EXPECT_EQ(gCalls, std::vector<std::string>{"updatePlayer"});
    EXPECT_EQ(main->MainTrackBar->Position(), 0);
    EXPECT_FALSE(main->PreviewPlaying || StopAndPhotoEnabled());
}

// The bar driven with the mouse while the player keeps reporting: the thumb stays under the
// pointer while held, the release seeks to where it was let go (also after a quick drag
// back), and a click beside the thumb steps one page (2 s) towards the pointer and seeks there.
TEST_F(MainPlayTest, TheHeldThumbFollowsThePointerAndTheReleaseSeeksThere) {
    // With a virtual clock, the bar's page repeat does not fire on its own while the mouse is
    // held. This keeps the click test below at exactly one step.
    TVirtualClock clock;  // the bar's paging repeats only when the test says so
    TScopedClock useClock(clock);
    PVastNode title = Row(nullptr, jobmodel::mkDvdTitle, 0, 0, 100, nullptr, jobmodel::mkDvdTitle);
    main->Show();
    Application->ProcessMessages();
    Select(title);
    main->MainTrackBar->SetMax(100);
    Play();
    skinctrl::TdvxTrackBar* bar = main->MainTrackBar;
    // thumb is the slider width, and travel is the pixel range its left edge can cover. at() maps
    // a position to the thumb's middle: with travel 300 and thumb 20, position 80 lands at 80 ×
    // 300 / 100 + 10 = 250.
    const int thumb = bar->Slider()->Width(), travel = bar->Width() - thumb;
    ASSERT_GT(thumb, 0);
    ASSERT_GT(travel, 100);
    // Input is synthesized on the root window, so points in the bar are converted to screen
    // coordinates and then made relative to that window's rectangle.
    HWND top = GetAncestor(bar->Handle(), GA_ROOT);
    auto mouse = [&](int x, int down) {  // x in the bar; down: 1 press, 0 release, -1 move
        POINT p{x, bar->Height() / 2};
        ClientToScreen(bar->Handle(), &p);
        RECT r;
        GetWindowRect(top, &r);
        InputMouseMove(top, p.x - r.left, p.y - r.top);
        if (down >= 0) InputMouseButton(top, p.x - r.left, p.y - r.top, MouseButton::Left, down == 1);
        Application->ProcessMessages();
    };
    auto at = [&](int position) { return position * travel / 100 + thumb / 2; };  // the thumb's middle
    Report(0, 21);
    ASSERT_EQ(bar->Position(), 21);

    struct Step {
        const char* name;
        int target;
    } drags[] = {{"forward to 80", 80}, {"quickly back to 12", 12}};
    for (const Step& d : drags) {
        SCOPED_TRACE(d.name);
        gCalls.clear();
        // Press on the thumb, move halfway, and let the player report 0:30 mid-drag. Then move to
        // the target and report 0:31. Neither report may move the held thumb.
        mouse(at(bar->Position()), 1);
        mouse(at((bar->Position() + d.target) / 2), -1);
        Report(0, 30);  // the player goes on playing meanwhile
        mouse(at(d.target), -1);
        Report(0, 31);
        EXPECT_EQ(bar->Position(), d.target) << "the thumb stays under the pointer";
        EXPECT_EQ(bar->Slider()->Left(), d.target * travel / 100);
        mouse(at(d.target), 0);
        EXPECT_EQ(gCalls, std::vector<std::string>{"findDvdTimePlay " + std::to_string(d.target)});
        // This report left the player before the seek took effect, so it is dropped and the thumb
        // stays at the target.
        Report(0, 32);  // sent before the seek: dropped
        EXPECT_EQ(bar->Position(), d.target);
        // The first report after the seek is one second past the target (80 gives 1:21, that is
        // 81), and it moves the thumb again.
        Report((d.target + 1) / 60, (d.target + 1) % 60);
        EXPECT_EQ(bar->Position(), d.target + 1);
    }

    // A click on the bar right of the thumb: one page step, then the seek.
    gCalls.clear();
    const int from = bar->Position();
    // Two pixels from the right edge lies beside the thumb. The press pages one step of 2, the
    // report at 0:50 during the press is ignored, and the release seeks to the stepped position.
    mouse(bar->Width() - 2, 1);
    Report(0, 50);
    mouse(bar->Width() - 2, 0);
    EXPECT_EQ(bar->Position(), from + 2);
    EXPECT_EQ(gCalls, std::vector<std::string>{"findDvdTimePlay " + std::to_string(from + 2)});
}

// Stop is the stopped state, at the start: the thumb goes back to 0.
TEST_F(MainPlayTest, StopPutsTheThumbBackAtTheStart) {
    // A report at 0:40 moves the thumb; Stop must bring it back to 0.
    PVastNode title = Row(nullptr, jobmodel::mkDvdTitle, 0, 0, 100, nullptr, jobmodel::mkDvdTitle);
    Select(title);
    main->MainTrackBar->SetMax(100);
    Play();
    Report(0, 40);
    ASSERT_EQ(main->MainTrackBar->Position(), 40);
    main->btnStopClick(nullptr);
    EXPECT_EQ(main->MainTrackBar->Position(), 0);
    EXPECT_FALSE(main->PreviewPlaying);
}

TEST_F(MainPlayTest, TheFirstShowingAttachesThePlayerInItsPanelAndHidesIt) {
    // The first showing makes the player calls in a fixed order: edit window 0, the time handler,
    // then initPlayOption. That call takes the two sandbox pictures, the panel's position as the
    // form's Left and Top plus the panel's, and the preview size.
    main->Show();
    Application->ProcessMessages();
    ASSERT_GE(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0], "setEditWindow 0");
    EXPECT_EQ(gCalls[1], "setPlayerHandle");
    TPanel* panel = main->MainPlayPanel;
    EXPECT_EQ(gCalls[2], "initPlayOption " + box.Folder() + "Default.bmp " + box.Folder() + "bj.bmp " +
                             std::to_string(main->Left() + panel->Left()) + " " +
                             std::to_string(main->Top() + panel->Top()) + " " + std::to_string(main->PreviewWidth) +
                             " " + std::to_string(main->PreviewHeight));
    // The player window must end up inside Playerfrm, which sits inside the panel and is sized to
    // fill it. The main window becomes the active player form, and the panel stays hidden until a
    // play.
    ASSERT_TRUE(gPlayerWindow);
    EXPECT_EQ(GetParent(gPlayerWindow), Playerfrm->Handle());
    EXPECT_EQ(GetParent(Playerfrm->Handle()), panel->Handle());
    RECT player{}, host{};
    GetWindowRect(gPlayerWindow, &player);
    GetWindowRect(panel->Handle(), &host);
    EXPECT_EQ(player.left, host.left);
    EXPECT_EQ(player.top, host.top);
    EXPECT_EQ(player.right - player.left, panel->Width());
    EXPECT_EQ(player.bottom - player.top, panel->Height());
    EXPECT_EQ(ActivePlayerForm.load(), apMain);
    EXPECT_FALSE(panel->Visible());

    gCalls.clear();
    // Closing the preview stops playback before closing the player, even when nothing was playing.
    main->CloseMainPreview();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"stopPlay 1", "close_sdl"}));
    EXPECT_FALSE(panel->Visible());
}

// Snapshots are named with five-digit numbers counting from 00000, skipping names that already
// exist. An empty extension becomes ".jpg" and is stored back in the options. A folder given with
// a trailing slash yields no doubled slash. The missing folder and its parents are created.
TEST_F(MainPlayTest, SnapshotsTakeTheFirstUnusedNumberInTheOptionsFolder) {
    testsupport::TempDir dir;
    PVastNode title = Row(nullptr, jobmodel::mkDvdTitle, 0, 0, 100, nullptr, jobmodel::mkDvdTitle);
    Select(title);
    std::string folder = dir.str() + "/shots/of/today";
    frmOption->SnapshotFolder = folder;
    frmOption->PictureExtension = "";
    main->btnPhotoClick(nullptr);
    EXPECT_TRUE(gCalls.empty()) << "not playing: no snapshot";
    Play();
    gCalls.clear();
    main->btnPhotoClick(nullptr);  // the folder is made with its parents; ".jpg" is used and kept
    EXPECT_EQ(frmOption->PictureExtension, ".jpg");
    std::filesystem::create_directories(folder);
    // Marks 00002 as taken; its content is checked afterwards to prove that no capture overwrote
    // it.
    std::ofstream(folder + "/00002.jpg") << "an earlier run's";
    main->btnPhotoClick(nullptr);
    main->btnPhotoClick(nullptr);  // 00002 is taken
    frmOption->SnapshotFolder = folder + "/";
    frmOption->PictureExtension = ".bmp";
    main->btnPhotoClick(nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"morvCapture " + folder + "/00000.jpg",
                                                "morvCapture " + folder + "/00001.jpg",
                                                "morvCapture " + folder + "/00003.jpg",
                                                "morvCapture " + folder + "/00004.bmp"}));
    std::ifstream earlier(folder + "/00002.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier run's");
    EXPECT_TRUE(messages.empty());

    // A folder that cannot be made is told, and nothing is captured.
    gCalls.clear();
    // 00000.jpg is a file the fake wrote, so no folder can be made beneath it. A single message
    // naming the folder appears, and no capture is made.
    frmOption->SnapshotFolder = folder + "/00000.jpg/inside";
    main->btnPhotoClick(nullptr);
    EXPECT_TRUE(gCalls.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(frmOption->SnapshotFolder), std::string::npos) << messages[0];
}

// Records each launch's arguments and reports success, so no real process is started.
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

// A folder of blanks only launches nothing. Blanks around a real folder are trimmed before it is
// passed to xdg-open.
TEST_F(MainPlayTest, OpenShowsTheSnapshotFolderWithoutItsBlanks) {
    testsupport::TempDir dir;
    std::vector<std::vector<std::string>> launched;
    auto previous = SetProcessLauncher(std::make_unique<Launches>(&launched));
    frmOption->SnapshotFolder = "   ";
    main->btnOpenClick(nullptr);
    frmOption->SnapshotFolder = "  " + dir.str() + " ";
    main->btnOpenClick(nullptr);
    // The launcher that was in place before is restored, so later tests do not record into this
    // test's list.
    SetProcessLauncher(std::move(previous));
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", dir.str()}}));
}

}  // namespace
