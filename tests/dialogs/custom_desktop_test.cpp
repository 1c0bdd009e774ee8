// The customisation dialog in the running program on its own virtual X display (Xvfb): a
// clip added through the file dialog (the preview's helper prepared once it is in the list),
// Customize, Next, Next; the preview's view lies inside
// the dialog and plays by itself (two shots a second apart differ); a click on an option box
// rewrites the preview file (in the program's own preview folder) and the view shows it, in
// the helper the program prepared ahead; closed with the dialog open, the program ends and
// takes that helper along. With an empty list no helper is prepared, and an emptied list
// ends it; closed before the dialog, the program leaves none of the prepared helper's
// processes. Closed, the dialog's preview stands still; the program then ended by SIGTERM
// ends as on a close, and killed by SIGKILL it leaves none of its processes behind, stopped
// or not. Screenshots go to artifacts/.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "app/app_support.h"
#include "harness/ruffle.h"
#include "support/desktop.h"
#include "support/process.h"
#include "support/proctable.h"

namespace {

using namespace apptest;

std::string Shell(const std::string& command) { return testsupport::Capture(command + " 2>/dev/null"); }

int Field(const std::string& info, const std::string& name) {
    std::size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
}

std::string Window(const std::string& title) {
    std::string id = Shell("xdotool search --onlyvisible --name '^" + title + "$'");
    return id.substr(0, id.find('\n'));
}

// The clip's picture (the test pattern's bars) is on view: a tenth of the area in strong
// colours. A view still loading shows one colour, a blank player white or black, and an
// area the view has not covered yet the dialog's pale gradient: none of them passes.
bool ShowsMovie(const harness::Image& a) {
    if (a.width == 0) return false;
    int samples = 0, coloured = 0;
    for (int y = 0; y < a.height; y += 4)
        for (int x = 0; x < a.width; x += 4) {
            const harness::Rgb p = a.At(x, y);
            ++samples;
            coloured += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 96;
        }
    return coloured * 10 > samples;
}

bool Differ(const harness::Image& a, const harness::Image& b) {
    if (a.width != b.width || a.height != b.height) return true;
    int differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            harness::Rgb p = a.At(x, y), q = b.At(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) ++differing;
        }
    return differing > 0;
}

// The web view helpers the program runs.
std::vector<pid_t> Helpers(pid_t program) {
    std::vector<pid_t> out;
    for (const testsupport::ProcStat& p : testsupport::Processes())
        if (testsupport::ParentOf(p) == program && p.name == "lumacast-webvie" && p.fields[0] != "Z")
            out.push_back(p.pid);
    return out;
}

// A helper prepared ahead waits at the lowest priority of its session's scheduling group:
// on a machine whose processors other work keeps busy, its browser processes may take
// minutes to start. Where a test is about their end, not their priority, it gives the
// group the normal priority back once the helper is there (as the dialog taking it over
// does); false when the kernel would not take it.
bool Unlower(pid_t helper) {
    if (testsupport::AutogroupOf(helper).name.empty()) return true;  // no scheduling groups: nothing was lowered
    // The program lowers the group just after the helper's start: the test's write comes
    // after that (a group never lowered is given the same value to no effect).
    desktop::WaitFor([&] { return testsupport::AutogroupOf(helper).nice == 19; });
    // One write a tenth of a second is taken from a program without the right to more.
    return desktop::WaitFor([&] {
        std::ofstream("/proc/" + std::to_string(helper) + "/autogroup") << 0;
        return testsupport::AutogroupOf(helper).nice == 0;
    });
}

// Running, and not merely ended and waiting to be collected.
bool Running(pid_t pid) {
    testsupport::ProcStat p;
    return testsupport::ReadProcStat(pid, p) && p.fields[0] != "Z";
}

// A process's state as /proc shows it ("T" stopped, "" gone).
std::string StateOf(pid_t pid) {
    testsupport::ProcStat p;
    return testsupport::ReadProcStat(pid, p) ? p.fields[0] : "";
}

// The processes by name and state, for a failure's message.
std::string Described(const std::vector<pid_t>& pids) {
    std::string out;
    for (pid_t pid : pids) {
        testsupport::ProcStat p;
        if (testsupport::ReadProcStat(pid, p)) out += " " + std::to_string(pid) + " " + p.name + " " + p.fields[0];
    }
    return out;
}

// Seconds since the process started.
double Age(pid_t pid) {
    testsupport::ProcStat p;
    if (!testsupport::ReadProcStat(pid, p) || p.fields.size() < 20) return 0;
    double uptime = std::atof(Shell("cat /proc/uptime").c_str());
    return uptime - std::atof(p.fields[19].c_str()) / double(sysconf(_SC_CLK_TCK));
}

// addFile (16, 40, 72 x 56) opens the file dialog.
// The file dialog's window id, one a line; empty while it is not shown.
std::string FileDialog() { return Shell("xdotool search --onlyvisible --name 'Open'"); }

bool OpenFileDialog(const desktop::Session& session, const std::string& main) {
    session.Click(main, 52, 68);
    return desktop::WaitLong([&] { return !FileDialog().empty(); });
}

// The file dialog takes the clip's path: its row enters the job list. Without a window
// manager the keys go to the window under the pointer, which is moved over the dialog first
// (the click that opened it may lie outside it). False when the dialog did not take it.
bool TypeFile(const desktop::Session& session, const std::string& path) {
    const std::string ids = FileDialog();
    if (ids.empty()) return false;
    Shell("xdotool mousemove --window " + ids.substr(0, ids.find('\n')) + " 20 20");
    session.Type(path);
    session.Keys("Return");
    return desktop::WaitLong([&] { return FileDialog().empty(); });
}

std::string MakeClip(const std::string& clip) {
    int status = 0;
    testsupport::Capture("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v mpeg4 " +
                             testsupport::ShellQuote(clip),
                         &status);
    return status == 0 ? clip : "";
}

// Started with an empty list, the program prepares no preview helper, however long it
// waits; with a row in the list it prepares one out of sight, and ends it once the list is
// emptied. Closed before the dialog ever opened, it ends and takes the helper and its
// browser processes along, whether the helper was given back, runs, stands stopped (it
// answers nothing) or died before.
TEST(CustomDesktop, AProgramClosedBeforeTheDialogLeavesNoPreviewProcessBehind) {
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "ffmpeg"}); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
    fs::path program = BuiltProgramFolder();
    ASSERT_TRUE(fs::exists(program / "lumacast-webview")) << "the helper is not built";
    testsupport::TempDir media;
    std::string clip = MakeClip((media.path() / "clip.mp4").string());
    ASSERT_FALSE(clip.empty());
    for (int signal : {0, SIGSTOP, SIGKILL}) {
        SCOPED_TRACE(signal == 0 ? "running" : signal == SIGSTOP ? "stopped" : "killed");
        desktop::Session session;
        ASSERT_TRUE(session.Start()) << session.Errors();
        pid_t pid = session.Launch({(program / "lumacast").string()});
        ASSERT_GT(pid, 0);
        std::string main = session.Window("Velmorasoft Lumacast");
        ASSERT_FALSE(main.empty()) << session.Errors();
        // Up well past the moment a helper used to be prepared (a second after the first
        // wait for input), and answering input since: none was.
        ASSERT_TRUE(desktop::WaitLong([&] { return Age(pid) > 3; }));
        ASSERT_TRUE(OpenFileDialog(session, main)) << "the file dialog did not open";
        EXPECT_TRUE(Helpers(pid).empty()) << "a helper was prepared with an empty list";
        ASSERT_TRUE(TypeFile(session, clip)) << "the file dialog did not take the clip";
        std::vector<pid_t> helpers;
        ASSERT_TRUE(desktop::WaitLong([&] { return !(helpers = Helpers(pid)).empty(); }))
            << "no helper was prepared with a row";
        ASSERT_EQ(helpers.size(), 1u);
        ASSERT_TRUE(Unlower(helpers[0]));
        // The helper and its browser's web and network processes.
        std::vector<pid_t> processes;
        EXPECT_TRUE(desktop::WaitLong([&] { return (processes = testsupport::WithDescendants(helpers[0])).size() >= 3; }));
        if (signal == 0) {
            // The row's menu (a right click on it), Delete: with the list left empty the
            // helper and its browser processes end a while later.
            session.Click(main, 120, 132, 3);
            ASSERT_TRUE(desktop::WaitLong([&] { return !Shell("xdotool search --onlyvisible --class '#32768'").empty(); }));
            session.Click(main, 168, 191);
            for (pid_t p : processes)
                EXPECT_TRUE(desktop::WaitLong([&] { return !Running(p); })) << "process " << p << " is left with an empty list";
        } else if (signal == SIGSTOP) {
            for (pid_t p : processes) kill(p, SIGSTOP);
        } else if (signal == SIGKILL) {
            kill(helpers[0], SIGKILL);
        }

        // The close button (790, 8) ends the program.
        session.Click(main, 801, 19);
        int status = session.WaitEnded(pid);
        if (status == -1)
            for (pid_t p : processes) kill(p, SIGKILL);
        ASSERT_NE(status, -1) << "the program did not end\n" << session.Errors();
        EXPECT_EQ(status, 0) << session.Errors();
        for (pid_t p : processes) {
            EXPECT_TRUE(desktop::WaitFor([&] { return !Running(p); })) << "process " << p << " is left";
            if (Running(p)) kill(p, SIGKILL);
        }
    }
}


// The program on its own display with a clip in its job list (the preview's helper
// prepared once it is there) and the customisation dialog open on its third page, the
// preview's player showing a picture.
class CustomPreview : public testing::Test {
protected:
    void OpenPageThree() {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "xwininfo", "import", "compare", "ffmpeg"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        program = BuiltProgramFolder();
        ASSERT_TRUE(fs::exists(program / "lumacast-webview")) << "the helper is not built";
        ASSERT_TRUE(session.Start()) << session.Errors();
        artifacts = desktop::Artifacts();
        std::string clip = MakeClip(session.Home("clip.mp4"));
        ASSERT_FALSE(clip.empty());

        pid = session.Launch({(program / "lumacast").string()});
        ASSERT_GT(pid, 0);
        main = session.Window("Velmorasoft Lumacast");
        ASSERT_FALSE(main.empty()) << session.Errors();

        ASSERT_TRUE(OpenFileDialog(session, main)) << "the file dialog did not open";
        ASSERT_TRUE(TypeFile(session, clip)) << "the file dialog did not take the clip";
        // With the row in the list the preview's helper is prepared.
        ASSERT_TRUE(desktop::WaitLong([&] { return !(prepared = Helpers(pid)).empty(); }))
            << "no helper was prepared\n" << session.Errors() << "picture: " << session.Keep(main, "custom-no-helper.png");
        ShowPageThree();
    }
    // The row, Customize, Next, Next: the preview shows.
    void ShowPageThree() {
        // The row appears in the list; a click selects it and enables Customize.
        ASSERT_TRUE(desktop::WaitLong([&] {
            Shell("xdotool mousemove --window " + main + " 120 132 click 1");
            Shell("xdotool mousemove --window " + main + " 286 68 click 1");  // customize (250, 40)
            return !(dialog = Window("Customize")).empty();
        })) << "the customisation dialog did not open";

        // Next, Next (550, 505, 100 x 36), the second once the first turned the page.
        const std::string firstPage = session.Shot(dialog, session.Home("page-1.png"));
        session.Click(dialog, 600, 523);
        ASSERT_TRUE(desktop::WaitShots([&] {
            return desktop::DifferentPixels(firstPage, session.Shot(dialog, session.Home("page-2.png")), "800x480+0+0") >
                   1000;
        })) << "Next did not turn the page";
        session.Click(dialog, 600, 523);
        ASSERT_TRUE(desktop::WaitLong([&] { return fs::exists(preview = PreviewFile()); })) << "no preview was built";

        // The view's native area is a child of the dialog: the default output (400 x 300)
        // fitted into the preview panel (420, 90, 360 x 300), 360 x 270 centred at (0, 15).
        std::string info = Shell("xwininfo -id " + dialog);
        left = Field(info, "Absolute upper-left X: "), top = Field(info, "Absolute upper-left Y: ");
        std::string tree = Shell("xwininfo -tree -id " + dialog);
        EXPECT_NE(tree.find("360x270+420+105"), std::string::npos) << tree;
        // The player shows.
        ASSERT_TRUE(desktop::WaitLong([&] { return ShowsMovie(first = Shot("custom-desktop-1.png")); }, 12))
            << "the player did not show";
    }
    // The preview goes to the program's own folder below temp/, named with its process id.
    fs::path PreviewFile() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(program / "temp", ec))
            if (entry.path().filename().string().rfind("preview-" + std::to_string(pid) + "-", 0) == 0)
                return entry.path() / "velmora.swf";
        return {};
    }
    // The screen's picture of the view's area (360 x 270 at (420, 105) in the dialog).
    harness::Image Shot(const std::string& name) const {
        std::string path = (artifacts / name).string();
        Shell(desktop::ShotCommand("root", path,
                                   "360x270+" + std::to_string(left + 420) + "+" + std::to_string(top + 105)));
        return harness::ReadPng(path);
    }

    desktop::Session session;
    fs::path program, artifacts, preview;
    pid_t pid = -1;
    std::string main, dialog;
    std::vector<pid_t> prepared;
    int left = 0, top = 0;  // the dialog's place on the screen
    harness::Image first;   // the player's first picture
};

// "Auto play" (Player tab, 20 + 20, 90 + 318) rewrites the preview file, the view loads it
// again and the video plays by itself: once the player shows a picture, two shots taken a
// moment apart differ.
TEST_F(CustomPreview, ThePreviewPlaysInsideTheDialogAndFollowsAnOptionBox) {
    OpenPageThree();
    if (HasFatalFailure() || IsSkipped()) return;
    harness::Image second;
    // The file is dated back first, so that a rewrite shows at any resolution of the clock.
    const timespec past[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, preview.c_str(), past, 0), 0);
    struct stat before {};
    stat(preview.c_str(), &before);
    session.Click(dialog, 47, 418);
    EXPECT_TRUE(desktop::WaitLong([&] {
        struct stat after {};
        return stat(preview.c_str(), &after) == 0 &&
               (after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec);
    })) << "the check box did not rebuild the preview";
    // Playing: two pictures one after the other differ (it plays for a few seconds only, so
    // each is compared with the one just before).
    first = {};
    EXPECT_TRUE(desktop::WaitLong(
        [&] {
            second = Shot("custom-desktop-3.png");
            const bool moved = ShowsMovie(first) && ShowsMovie(second) && Differ(first, second);
            first = second;
            return moved;
        },
        12))
        << "the preview did not play";
    // The dialog took the helper prepared ahead, and started none of its own.
    EXPECT_EQ(Helpers(pid), prepared);
    Shell(desktop::ShotCommand("root", (artifacts / "custom-desktop.png").string()));

    // Asked by the system to end (a logout's SIGTERM; the window manager's close of the main
    // window is refused while the dialog stands over it), the preview playing: the program
    // ends, its helper and browser processes with it.
    std::vector<pid_t> processes = testsupport::WithDescendants(prepared.front());
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = session.WaitEnded(pid);
    ASSERT_NE(status, -1) << "the program did not end\n" << session.Errors();
    EXPECT_EQ(status, 0) << session.Errors();
    for (pid_t p : processes) {
        EXPECT_TRUE(desktop::WaitFor([&] { return !Running(p); })) << "process " << p << " is left";
        if (Running(p)) kill(p, SIGKILL);
    }
}


// Processor time the processes have used so far, in clock ticks (user and system; a process
// that has ended counts nothing more).
long Ticks(const std::vector<pid_t>& pids) {
    long ticks = 0;
    for (pid_t p : pids) {
        testsupport::ProcStat stat;
        if (testsupport::ReadProcStat(p, stat) && stat.fields.size() > 12)
            ticks += std::atol(stat.fields[11].c_str()) + std::atol(stat.fields[12].c_str());
    }
    return ticks;
}

// Closed while its preview plays, by OK, the close button, Escape or the window manager, the
// dialog leaves nothing working behind: once its helper is stopped, the helper and its browser
// processes use under 1% of a processor over five seconds (the processor time they consumed,
// read from /proc). Opened again, the preview shows again, in the same helper.
TEST_F(CustomPreview, AClosedDialogsPreviewStandsStill) {
    OpenPageThree();
    if (HasFatalFailure() || IsSkipped()) return;
    // "Auto play" (Player tab, 20 + 20, 90 + 318): the preview plays by itself, at every
    // opening (the working record keeps it).
    session.Click(dialog, 47, 418);
    const long perSecond = sysconf(_SC_CLK_TCK);
    const struct {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"OK", [&] { session.Click(dialog, 710, 523); }},      // btnOK (660, 505, 100 x 36)
        {"close", [&] { session.Click(dialog, 781, 19); }},   // close (770, 8, 22 x 22)
        {"Escape", [&] { Shell("xdotool mousemove --window " + dialog + " 5 5 key Escape"); }},
        {"window manager", [&] { session.AskToClose(dialog); }},
    };
    bool first = true;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        if (std::string(way.name) == "window manager" && !desktop::Session::CanAskToClose()) continue;
        if (!first) {
            ShowPageThree();
            if (HasFatalFailure()) return;
        }
        first = false;
        EXPECT_EQ(Helpers(pid), prepared) << "another helper shows the preview";
        const std::vector<pid_t> processes = testsupport::WithDescendants(prepared.front());
        ASSERT_GE(processes.size(), 2u) << "the helper has no web process";
        way.close();
        ASSERT_TRUE(session.Gone("Customize")) << "the dialog did not close";
        // A closed preview's helper is stopped once its page has paused (or has not answered
        // in time); from then on five seconds are measured (a preview that plays on takes a
        // good part of a processor; one stopped, none).
        ASSERT_TRUE(desktop::WaitFor([&] { return StateOf(prepared.front()) == "T"; }))
            << "the closed dialog's helper is not stopped:" << Described(processes);
        std::vector<long> before;
        for (pid_t p : processes) before.push_back(Ticks({p}));
        constexpr int kMeasured = 5;
        std::this_thread::sleep_for(std::chrono::seconds(kMeasured));
        long used = 0;
        std::string who;
        for (size_t i = 0; i < processes.size(); ++i) {
            testsupport::ProcStat stat;
            testsupport::ReadProcStat(processes[i], stat);
            const long ticks = Ticks({processes[i]}) - before[i];
            used += ticks;
            who += " " + stat.name + " " + std::to_string(ticks);
        }
        std::printf("closed by %s: %.2f s of processor time in %d s (ticks:%s)\n", way.name, double(used) / perSecond,
                    kMeasured, who.c_str());
        EXPECT_LT(used, perSecond * kMeasured / 100)
            << "the closed preview's processes used " << double(used) / perSecond << " s of processor time in "
            << kMeasured << " s (ticks:" << who << ")";
    }
    // Asked by the system to end (SIGTERM, as at a logout) while the closed dialog's helper
    // stands stopped, the program ends as on a close and leaves no process behind.
    ASSERT_TRUE(desktop::WaitFor([&] { return StateOf(prepared.front()) == "T"; }))
        << "the closed dialog's helper is not stopped:" << Described(session.ProcessesOf(pid));
    kill(pid, SIGTERM);
    const int status = session.WaitEnded(pid);
    ASSERT_NE(status, -1) << "the program did not end\n" << session.Errors();
    EXPECT_EQ(status, 0) << session.Errors();
    std::vector<pid_t> left;
    EXPECT_TRUE(desktop::WaitFor([&] { return (left = session.ProcessesOf(pid)).empty(); }))
        << "left behind:" << Described(left);
}

// Killed (SIGKILL: nothing of it runs any more) while the closed dialog's helper and its
// browser processes stand stopped, the program leaves none of them behind.
TEST_F(CustomPreview, AProgramKilledWhileTheDialogIsClosedLeavesNoProcess) {
    OpenPageThree();
    if (HasFatalFailure() || IsSkipped()) return;
    session.Click(dialog, 710, 523);  // btnOK (660, 505, 100 x 36)
    ASSERT_TRUE(session.Gone("Customize")) << "the dialog did not close";
    const std::vector<pid_t> group = testsupport::WithDescendants(prepared.front());
    ASSERT_TRUE(desktop::WaitFor([&] {
        return std::count_if(group.begin(), group.end(), [](pid_t p) { return StateOf(p) == "T"; }) >= 3;
    })) << "the helper and its browser processes are not stopped:" << Described(group);
    const std::string before = Described(session.ProcessesOf(pid));
    kill(pid, SIGKILL);
    ASSERT_NE(session.WaitEnded(pid), -1) << "the program did not end";
    std::vector<pid_t> left;
    EXPECT_TRUE(desktop::WaitFor([&] { return (left = session.ProcessesOf(pid)).empty(); }))
        << "left behind:" << Described(left) << " (of" << before << ")";
}

// The face of the placement frame (a panel in the button face colour) as seen on the screen
// in a picture of the view's area: how many of its pixels, and where they lie.
struct FrameSeen {
    int count = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
FrameSeen SeeFrame(const harness::Image& view) {
    FrameSeen seen;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            harness::Rgb p = view.At(x, y);
            if (p.r != 64 || p.g != 64 || p.b != 64) continue;  // the ground behind a light text
            ++seen.count;
            seen.left = std::min(seen.left, x), seen.right = std::max(seen.right, x);
            seen.top = std::min(seen.top, y), seen.bottom = std::max(seen.bottom, y);
        }
    return seen;
}

// Decorate, Add Credits, a text: the placement frame shows over the preview's view although
// the view is another program's window, and a drag on it moves it there.
TEST_F(CustomPreview, TheDecorationFrameShowsAboveThePreviewAndFollowsADrag) {
    OpenPageThree();
    if (HasFatalFailure() || IsSkipped()) return;
    auto click = [&](int x, int y) { session.Click(dialog, x, y); };
    ASSERT_LT(SeeFrame(Shot("custom-decorate-0.png")).count, 20) << "the view shows the frame's colour by itself";
    click(236, 71);   // the Decorate tab (206, 56, 60 x 30)
    click(30, 480);   // Add Credits
    click(430, 440);  // Text
    click(600, 439);  // its field
    Shell("xdotool type --delay 20 'Visit Lumacast'");
    // The frame takes the text's size one pixel right of and below the view's corner.
    FrameSeen before;
    ASSERT_TRUE(desktop::WaitShots([&] {
        before = SeeFrame(Shot("custom-decorate-1.png"));
        return before.count > 150;
    })) << "the frame does not show over the preview";
    EXPECT_LE(before.left, 4);
    EXPECT_LE(before.top, 4);
    EXPECT_GT(before.right - before.left, 30);
    Shell(desktop::ShotCommand("root", (artifacts / "custom-decorate-frame.png").string()));

    // Pressed in its middle and dragged 100 right and 80 down, it follows the pointer.
    int x = 420 + (before.left + before.right) / 2, y = 105 + (before.top + before.bottom) / 2;
    Shell("xdotool mousemove --window " + dialog + " " + std::to_string(x) + " " + std::to_string(y) +
          " mousedown 1 mousemove_relative 40 30 mousemove_relative 60 50 mouseup 1");
    FrameSeen after;
    EXPECT_TRUE(desktop::WaitShots([&] {
        after = SeeFrame(Shot("custom-decorate-2.png"));
        return after.count == before.count && after.left == before.left + 100 && after.top == before.top + 80;
    })) << "the frame is at " << after.left << ", " << after.top << " (" << after.count << " pixels), was at "
        << before.left << ", " << before.top << " (" << before.count << ")";
    Shell(desktop::ShotCommand("root", (artifacts / "custom-decorate-dragged.png").string()));
}

}  // namespace
