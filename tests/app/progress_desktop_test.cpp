// The progress window on the desktop, under a window manager (openbox): lumacast on its own
// virtual X display converts a clip long enough to act during the run, or a run held where
// the test must act before its end. The window manager's close of the progress window asks
// "Cancel Conversion?"; the question is left open until the run has written its last file,
// then answered Yes. The run's end waits for the answer (no second message over the
// question), the progress window closes and the main window answers again: its close button
// ends the program with 0. A run cancelled right at its start leaves no empty job folder in
// the output folder. SIGTERM or SIGHUP during a run of three rows (the cancel question open
// or not) cancels it and ends the program, keeping the finished row and nothing half made.
// Screenshots go to artifacts/progress-*.png.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app_support.h"
#include "support/desktop.h"
#include "support/made_once.h"
#include "support/process.h"

namespace {

// The progress window by any of its titles: "Converting" while its run goes on, then
// what the run's end says.
constexpr const char* kProgressWindow = "Conver(ting|sion finished|sion cancelled)";

using namespace apptest;

std::string Shell(const std::string& command) { return testsupport::Capture(command + " 2>/dev/null"); }

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Every visible message box of the program, one id a line.
std::string MessageBoxes() { return desktop::SearchWindows("--onlyvisible --class '^TMessageForm$'"); }

// The main window's close button (790, 8), clicked once the main window answers as a user
// sees it: the progress window gone, the main window the active one and drawn (the button
// not one flat colour). A click that came while the progress window still stood would be
// one on a window that the progress window disables.
void CloseMainWindow(desktop::Session& session, const std::string& main) {
    EXPECT_TRUE(session.Gone(kProgressWindow)) << "the progress window stayed";
    EXPECT_TRUE(desktop::WaitLong([&] { return session.ActiveWindow() == main; }))
        << "the main window did not become the active one; active: " << session.ActiveWindow();
    EXPECT_TRUE(desktop::WaitShots(
        [&] { return desktop::Deviation(session.Keep(main, "progress-main-again.png"), "22x22+790+8") > 0.02; }))
        << "the main window's close button was not drawn";
    session.Click(main, 801, 19);
}

// Whether a job folder under the output folder holds the page, the run's last file.
bool PageWritten(const fs::path& output) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(output, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".html") return true;
    return false;
}

// The first processor this test may use: another one may be busy with other work.
int FirstProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int processor = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        while (processor < CPU_SETSIZE - 1 && !CPU_ISSET(processor, &allowed)) ++processor;
    return processor;
}

// How a test's clips and program are made: the seconds of each row's clip (the first is
// clip.mp4, the next clip2.mp4 and on), what the program is started with before the program
// itself (environment settings through env), what happens once the clips were added,
// before Convert.
struct ClipRun {
    std::vector<int> seconds = {180};
    std::vector<std::string> environment;
    std::function<void()> beforeConvert;
};

// Presses Convert until the progress window shows (a first click may come before the
// window takes clicks); its id, or empty.
std::string PressConvert(desktop::Session& session, const std::string& main) {
    std::string progress;
    for (int attempt = 0; attempt < 20 && progress.empty(); ++attempt) {
        session.Click(main, 730, 552);  // Convert
        desktop::WaitFor([&] { return !(progress = session.WindowNow("Converting")).empty(); });
    }
    return progress;
}

// Starts `session` under a window manager, with three minutes of a small picture in its
// home (or the clips `run` names), and the program on one processor (a clip that long is
// cut into pieces encoded at once on several): a run of it lasts while the test acts. The
// clips are added through the open dialog, one row each, and Convert pressed until the
// progress window shows. `pid`, `main` and `progress` are the program's, its main window's
// and the progress window's; the pictures on the way are kept under names that begin with
// `shots`.
void StartConvertingALongClip(desktop::Session& session, const std::string& shots, pid_t& pid, std::string& main,
                              std::string& progress, const ClipRun& run = {}) {
    desktop::Session::Options options;
    options.windowManager = true;
    options.quietSound = true;
    ASSERT_TRUE(session.Start(options)) << session.Errors();
    // Clips of a length already made are links to the first of that length.
    std::string typed;
    std::map<int, std::string> made;
    for (std::size_t i = 0; i < run.seconds.size(); ++i) {
        const std::string clip =
            (session.home().path() / (i == 0 ? std::string("clip.mp4") : "clip" + std::to_string(i + 1) + ".mp4")).string();
        const int seconds = run.seconds[i];
        if (auto same = made.find(seconds); same != made.end()) {
            ASSERT_EQ(link(same->second.c_str(), clip.c_str()), 0);
        } else {
            const std::string d = std::to_string(seconds);
            ASSERT_EQ(testsupport::MakeOnce("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=25:d=" +
                                                d + " -f lavfi -i sine=frequency=600:duration=" + d +
                                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest {}",
                                            clip)
                          .status,
                      0);
            made[seconds] = clip;
        }
        // One clip by its path; several as the dialog lists chosen files: "a" "b".
        typed += run.seconds.size() == 1 ? clip : (typed.empty() ? "\"" : " \"") + clip + "\"";
    }
    std::vector<std::string> command;
    if (!run.environment.empty()) {
        command.push_back("env");
        command.insert(command.end(), run.environment.begin(), run.environment.end());
    }
    for (const std::string& part : {std::string("taskset"), std::string("-c"), std::to_string(FirstProcessor()),
                                     (BuiltProgramFolder() / "lumacast").string()})
        command.push_back(part);
    pid = session.Launch(command);
    ASSERT_GT(pid, 0);
    main = session.Window("Velmorasoft Lumacast");
    ASSERT_FALSE(main.empty()) << session.Errors();

    // The window maps before it first paints: the empty list is taken once the disabled
    // Convert button (660, 524, 140 x 56) shows.
    std::string empty;
    ASSERT_TRUE(desktop::WaitShots([&] {
        empty = session.Keep(main, shots + "empty.png");
        return desktop::Deviation(empty, "140x56+660+524") > 0.02;
    })) << "the main window did not paint";
    // addFile (16, 40): the open dialog takes the clips' paths in its name field.
    session.Click(main, 52, 68);
    const std::string dialog = session.Window("Open");
    ASSERT_FALSE(dialog.empty()) << "the open dialog did not come";
    session.Click(dialog, 250, 262);
    session.Type(typed);
    session.Keys("Return");
    // Convert turns enabled once the adding ended.
    ASSERT_TRUE(desktop::WaitShots([&] {
        return desktop::DifferentPixels(empty, session.Keep(main, shots + "added.png"), "140x56+660+524") > 500;
    })) << "the clip was not added\n" << session.Errors();
    if (run.beforeConvert) run.beforeConvert();
    progress = PressConvert(session, main);
    ASSERT_FALSE(progress.empty()) << "the progress window did not come";
}

// A run held in its first open of clip.mp4 (tests/app/stall_open.c): armed just before
// Convert, the open creates `waiting` and then waits on the named pipe `fifo` until a writer
// opens it. `fifo` is empty when the pipe could not be made.
struct HeldRun {
    std::string fifo, armed, waiting;
    ClipRun run;
};
HeldRun HoldAtTheFirstOpen(const fs::path& home, int seconds) {
    HeldRun held;
    held.fifo = home / "stall.fifo";
    held.armed = home / "stall.armed";
    held.waiting = held.armed + ".waiting";
    if (mkfifo(held.fifo.c_str(), 0600) != 0) held.fifo.clear();
    held.run.seconds = {seconds};
    held.run.environment = {std::string("LD_PRELOAD=") + LUMACAST_STALL_OPEN,
                            "STALL_PATH=" + (home / "clip.mp4").string(), "STALL_FIFO=" + held.fifo,
                            "STALL_ARMED=" + held.armed};
    held.run.beforeConvert = [armed = held.armed] { std::ofstream(armed) << "armed"; };
    return held;
}

TEST(ProgressDesktop, ACancelQuestionLeftOpenPastTheRunsEndStrandsNothing) {
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "ffmpeg", "openbox"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    if (!desktop::Session::CanAskToClose()) GTEST_SKIP() << "python3-xlib is not installed";
    desktop::Session session;
    // The run is held in its first open of the clip until the question stands (see
    // stall_open.c), so that it ends behind the question however slowly a busy machine
    // draws the question.
    const testsupport::TempDir& home = session.home();
    const HeldRun held = HoldAtTheFirstOpen(home.path(), 20);
    ASSERT_FALSE(held.fifo.empty()) << "no named pipe";
    std::string main, progress;
    pid_t pid = -1;
    StartConvertingALongClip(session, "progress-", pid, main, progress, held.run);
    if (HasFatalFailure()) return;
    auto shot = [&](const std::string& id, const std::string& name) { return session.Keep(id, name); };
    ASSERT_TRUE(desktop::WaitLong([&] { return fs::exists(held.waiting); })) << "the run's open was not held\n"
                                                                          << session.Errors();

    // The window manager's close during the run asks the question.
    const fs::path output = home.path() / "VelmoraSoft Product OutPut";
    session.AskToClose(progress);
    std::string question;
    if (!desktop::WaitLong([&] {
            question = session.WindowNow("Information");
            return !question.empty() || PageWritten(output);
        })) {
        shot("root", "progress-no-question.png");
        FAIL() << "no question after the close; windows of that title, shown or not: "
               << Shell("xdotool search --name '^Information$'") << "\nthe program's threads:\n"
               << desktop::Session::ThreadsOf(pid) << session.Errors();
    }
    ASSERT_FALSE(PageWritten(output)) << "the run ended before the question";
    shot(question, "progress-question.png");
    shot("root", "progress-question-screen.png");

    // The run let go (its held open given a writer), the question stays open until the run
    // has written its last file.
    fs::remove(held.armed);
    const int writer = open(held.fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0) << "no open of the clip waits on " << held.fifo;
    close(writer);
    if (!desktop::WaitLong([&] { return PageWritten(output); }, 30)) {
        shot("root", "progress-run-unended.png");
        FAIL() << "the run did not end";
    }
    shot("root", "progress-question-after-run.png");
    // One message at a time: the end does not stand over the question.
    EXPECT_EQ(MessageBoxes(), FirstLine(MessageBoxes()) + "\n") << "a second message box over the question";

    // Yes; whatever message comes next is answered too.
    session.Gesture("windowactivate --sync " + question + " key Return");
    for (int i = 0; i < 5; ++i) {
        const std::string box = FirstLine(MessageBoxes());
        if (box.empty()) break;
        session.Gesture("windowactivate --sync " + box + " key Return");
        desktop::WaitFor([&] { return FirstLine(MessageBoxes()) != box; });
    }
    EXPECT_TRUE(session.Gone(kProgressWindow)) << "the progress window stayed";
    shot("root", "progress-after-answer.png");

    // The main window answers again: close (790, 8) ends the program with 0.
    CloseMainWindow(session, main);
    EXPECT_EQ(session.WaitEnded(pid), 0) << "the main window did not answer\n" << session.Errors();
}

// The folders under the output folder that hold nothing, one a line.
std::string EmptyFolders(const fs::path& output) {
    std::string empty;
    std::error_code error;
    for (fs::recursive_directory_iterator it(output, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && fs::is_empty(it->path(), error)) empty += it->path().string() + "\n";
    return empty;
}

// Convert, then at once Cancel and Yes: the run ends, its window closes, and the output
// folder keeps no job folder that holds nothing.
TEST(ProgressDesktop, ARunCancelledRightAtItsStartLeavesNoEmptyJobFolder) {
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "ffmpeg", "openbox"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    desktop::Session session;
    std::string main, progress;
    pid_t pid = -1;
    StartConvertingALongClip(session, "progress-cancel-", pid, main, progress);
    if (HasFatalFailure()) return;
    const testsupport::TempDir& home = session.home();
    auto shot = [&](const std::string& id, const std::string& name) { return session.Keep(id, name); };
    const fs::path output = home.path() / "VelmoraSoft Product OutPut";
    // Cancel (390, 484, 110 x 36) asks; Yes answers.
    std::string question;
    for (int attempt = 0; attempt < 4 && question.empty(); ++attempt) {
        session.Click(progress, 445, 502);
        desktop::WaitFor([&] { return !(question = session.WindowNow("Information")).empty(); });
    }
    ASSERT_FALSE(question.empty()) << "Cancel asked nothing\n" << session.Errors();
    ASSERT_FALSE(PageWritten(output)) << "the run ended before the answer: a longer clip is needed";
    shot(question, "progress-cancel-question.png");
    session.Gesture("windowactivate --sync " + question + " key Return");
    EXPECT_TRUE(session.Gone(kProgressWindow)) << "the progress window stayed";
    shot("root", "progress-cancel-after.png");
    EXPECT_TRUE(fs::is_directory(output)) << "the output folder the run was given stays";
    EXPECT_EQ(EmptyFolders(output), "");

    CloseMainWindow(session, main);
    EXPECT_EQ(session.WaitEnded(pid), 0) << session.Errors();
}

// A step of the run stuck in an open that never returns (the source swapped for a named
// pipe after the program looked at it; tests/app/stall_open.c makes the media libraries'
// open wait on one): Cancel and Yes still end the run within five seconds, the stuck step
// is left behind, the same clip converts again, and the program ends with 0, leaving no
// empty job folder of the run still stuck.
TEST(ProgressDesktop, CancelEndsARunWhoseStepIsStuckInAnOpen) {
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "ffmpeg", "openbox"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    desktop::Session session;
    const fs::path home = session.home().path();
    const HeldRun held = HoldAtTheFirstOpen(home, 3);
    ASSERT_FALSE(held.fifo.empty()) << "no named pipe";
    const std::string& armed = held.armed;
    const std::string& waiting = held.waiting;
    std::string main, progress;
    pid_t pid = -1;
    StartConvertingALongClip(session, "progress-stuck-", pid, main, progress, held.run);
    if (HasFatalFailure()) return;
    auto shot = [&](const std::string& id, const std::string& name) { return session.Keep(id, name); };
    const fs::path output = home / "VelmoraSoft Product OutPut";

    ASSERT_TRUE(desktop::WaitLong([&] { return fs::exists(waiting); })) << "the run's open did not stall\n"
                                                                         << session.Errors();
    std::string question;
    for (int attempt = 0; attempt < 4 && question.empty(); ++attempt) {
        session.Click(progress, 445, 502);  // Cancel
        desktop::WaitFor([&] { return !(question = session.WindowNow("Information")).empty(); });
    }
    ASSERT_FALSE(question.empty()) << "Cancel asked nothing\n" << session.Errors();
    shot("root", "progress-stuck-question.png");
    session.Gesture("windowactivate --sync " + question + " key Return");
    // The run ends within five seconds of the answer, whatever its step is stuck in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool gone = false;
    desktop::WaitFor([&] { return (gone = session.WindowNow(kProgressWindow).empty()) || std::chrono::steady_clock::now() >= deadline; });
    shot("root", "progress-stuck-after-answer.png");
    ASSERT_TRUE(gone) << "the progress window stayed past five seconds\nthe program's threads:\n"
                      << desktop::Session::ThreadsOf(pid) << session.Errors();
    EXPECT_FALSE(PageWritten(output));

    // The same clip converts again, the stuck step still waiting in its open.
    fs::remove(armed);
    progress = PressConvert(session, main);
    ASSERT_FALSE(progress.empty()) << "the progress window did not come again\n" << session.Errors();
    ASSERT_TRUE(desktop::WaitLong([&] { return PageWritten(output); }, 6)) << "the second run wrote no page\n"
                                                                          << desktop::Session::ThreadsOf(pid)
                                                                          << session.Errors();
    // Return takes the end's message, then closes the ended run's window, which stays to be read.
    for (int i = 0; i < 10 && !session.WindowNow(kProgressWindow).empty(); ++i) {
        const std::string box = FirstLine(MessageBoxes());
        const std::string target = box.empty() ? session.WindowNow(kProgressWindow) : box;
        if (!target.empty()) session.Gesture("windowactivate --sync " + target + " key Return");
        desktop::WaitFor([&] { return session.WindowNow(kProgressWindow).empty() || FirstLine(MessageBoxes()) != box; });
    }
    shot("root", "progress-stuck-second-run.png");
    EXPECT_TRUE(session.Gone(kProgressWindow)) << "the second run's window stayed";

    CloseMainWindow(session, main);
    EXPECT_EQ(session.WaitEnded(pid), 0) << desktop::Session::ThreadsOf(pid) << session.Errors();
    // The run still stuck at the program's end leaves no empty job folder.
    EXPECT_EQ(EmptyFolders(output), "");
}

// The files under the output folder whose names end with `suffix`, one a line.
std::string FilesEndingWith(const fs::path& output, const std::string& suffix) {
    std::string found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(output, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found += it->path().string() + "\n";
    }
    return found;
}

// The job folders under the output folder, by name, one a line.
std::string JobFolders(const fs::path& output) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(output, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += name + "\n";
    return out;
}

// A close request to the main window behind a modal window (a task bar's or the window
// manager's WM_DELETE_WINDOW) ends nothing: behind the options dialog it is refused (the
// dialog's own close, asked after it, is what closes the dialog); during a run it asks the
// progress window's "Cancel Conversion?", and No lets the run go on to its end, its job
// folder whole. Screenshots: artifacts/progress-main-close-*.png.
TEST(ProgressDesktop, AClosedMainWindowBehindAModalWindowEndsNothing) {
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "ffmpeg", "openbox"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    if (!desktop::Session::CanAskToClose()) GTEST_SKIP() << "python3-xlib is not installed";
    desktop::Session session;
    const testsupport::TempDir& home = session.home();
    HeldRun held = HoldAtTheFirstOpen(home.path(), 4);
    ASSERT_FALSE(held.fifo.empty()) << "no named pipe";
    std::string main, progress;
    pid_t pid = -1;
    const auto armRun = held.run.beforeConvert;
    held.run.beforeConvert = [&] {
        // option (328, 40): the options dialog stands over the main window.
        std::string option;
        for (int attempt = 0; attempt < 4 && option.empty(); ++attempt) {
            session.Click(main, 364, 68);
            desktop::WaitFor([&] { return !(option = session.WindowNow("Option")).empty(); });
        }
        ASSERT_FALSE(option.empty()) << "the options dialog did not open";
        session.AskToClose(main);
        session.AskToClose(option);
        ASSERT_TRUE(session.Gone("Option"))
            << "the options dialog did not close; the screen: " << session.Keep("root", "progress-option-stays.png")
            << "\nthe program's threads:\n" << desktop::Session::ThreadsOf(pid) << session.Errors();
        EXPECT_EQ(session.Ended(pid), -1) << "the program ended behind the options dialog";
        ASSERT_FALSE(session.WindowNow("Velmorasoft Lumacast").empty()) << "the main window went";
        session.Keep("root", "progress-main-close-after-option.png");
        armRun();
    };
    StartConvertingALongClip(session, "progress-main-close-", pid, main, progress, held.run);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(desktop::WaitLong([&] { return fs::exists(held.waiting); })) << "the run's open was not held\n"
                                                                          << session.Errors();

    // The main window's close during the run asks the progress window's question.
    session.AskToClose(main);
    std::string question;
    ASSERT_TRUE(desktop::WaitLong([&] { return !(question = session.WindowNow("Information")).empty(); }))
        << "no question after the main window's close; the program "
        << (session.Ended(pid) == -1 ? "runs" : "ended") << "\n" << session.Errors();
    const desktop::Place box = session.PlaceOf(question);
    const std::string whole = std::to_string(box.width) + "x" + std::to_string(box.height) + "+0+0";
    EXPECT_TRUE(desktop::WaitShots(
        [&] { return desktop::Deviation(session.Keep(question, "progress-main-close-question.png"), whole) > 0.02; }))
        << "the question was not drawn";
    session.Keep("root", "progress-main-close-question-screen.png");
    // No (Escape): the run goes on once let go, and ends with its page written.
    session.Gesture("windowactivate --sync " + question + " key Escape");
    ASSERT_TRUE(desktop::WaitLong([&] { return session.WindowNow("Information").empty(); })) << "the question stayed";
    EXPECT_EQ(session.Ended(pid), -1) << "the program ended";
    fs::remove(held.armed);
    const int writer = open(held.fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0) << "no open of the clip waits on " << held.fifo;
    close(writer);
    const fs::path output = home.path() / "VelmoraSoft Product OutPut";
    ASSERT_TRUE(desktop::WaitLong([&] { return PageWritten(output); }, 30)) << "the run did not end\n" << session.Errors();
    session.Keep("root", "progress-main-close-finished.png");
    EXPECT_NE(FilesEndingWith(output, ".swf"), "") << JobFolders(output);
    // Whatever message the end shows is answered; then Close (Cancel's place, 445, 502).
    for (int i = 0; i < 5; ++i) {
        const std::string message = FirstLine(MessageBoxes());
        if (message.empty()) break;
        session.Gesture("windowactivate --sync " + message + " key Return");
        desktop::WaitFor([&] { return FirstLine(MessageBoxes()) != message; });
    }
    for (int attempt = 0; attempt < 4 && !session.WindowNow(kProgressWindow).empty(); ++attempt) {
        session.Click(progress, 445, 502);
        desktop::WaitFor([&] { return session.WindowNow(kProgressWindow).empty(); });
    }
    CloseMainWindow(session, main);
    EXPECT_EQ(session.WaitEnded(pid), 0) << session.Errors();
}

// Asked by the system to end during a run (a logout's SIGTERM, SIGHUP as the session goes),
// whatever stands open.
struct EndCase {
    const char* name;
    int signal;
    bool questionOpen;  // "Cancel Conversion?" stands when the signal comes
};

class ProgressEndedBySignal : public ::testing::TestWithParam<EndCase> {};

// Three rows: a short clip, then two long ones. Once the first row is whole and the second
// is converting (its part file shows), the signal comes: the run is cancelled as Cancel and
// Yes cancel it, and the program ends with 0 without converting on. The first row's job
// folder stays whole; no part file, no job folder of the second or third row is left, and
// nothing the program started outlives it.
TEST_P(ProgressEndedBySignal, CancelsTheRunAndEnds) {
    const EndCase& c = GetParam();
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "ffmpeg", "openbox"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    desktop::Session session;
    std::string main, progress;
    pid_t pid = -1;
    const std::string shots = std::string("progress-") + c.name + "-";
    ClipRun run;
    run.seconds = {2, 120, 120};
    StartConvertingALongClip(session, shots, pid, main, progress, run);
    if (HasFatalFailure()) return;
    const fs::path output = session.home().path() / "VelmoraSoft Product OutPut";

    // The first row is whole (its page is its last file) and the second one converts.
    ASSERT_TRUE(desktop::WaitLong([&] { return PageWritten(output) && !FilesEndingWith(output, ".part").empty(); }, 6))
        << "the second row did not start converting; the output folder holds:\n" << JobFolders(output)
        << session.Errors();
    if (c.questionOpen) {
        std::string question;
        for (int attempt = 0; attempt < 4 && question.empty(); ++attempt) {
            session.Click(progress, 445, 502);  // Cancel
            desktop::WaitFor([&] { return !(question = session.WindowNow("Information")).empty(); });
        }
        ASSERT_FALSE(question.empty()) << "Cancel asked nothing\n" << session.Errors();
        // The question stands drawn (a box not yet painted is one flat colour).
        const desktop::Place box = session.PlaceOf(question);
        const std::string whole = std::to_string(box.width) + "x" + std::to_string(box.height) + "+0+0";
        ASSERT_TRUE(desktop::WaitShots(
            [&] { return desktop::Deviation(session.Keep(question, shots + "question.png"), whole) > 0.02; }))
            << "the question was not drawn";
    }
    session.Keep("root", shots + "at-signal.png");
    ASSERT_FALSE(FilesEndingWith(output, ".part").empty()) << "the second row ended before the signal: longer clips are needed";

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, c.signal), 0);
    const int status = session.WaitEnded(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    RecordProperty("SecondsFromSignalToEnd", std::to_string(seconds));
    std::printf("%s: the program ended %.2f s after the signal\n", c.name, seconds);
    ASSERT_EQ(status, 0) << desktop::Session::ThreadsOf(pid) << session.Errors();
    // Its web view's helper ends when the program's end closes its socket; on two busy
    // processors the engine's own processes take more than ten seconds to go.
    EXPECT_TRUE(desktop::WaitLong([&] { return session.ProcessesOf(pid).empty(); }))
        << "processes of the program outlived it: " << session.ProcessesOf(pid).size();

    EXPECT_EQ(FilesEndingWith(output, ".part"), "");
    EXPECT_EQ(EmptyFolders(output), "");
    // Only the first row's job folder ("clip-" and the time), with its page.
    const std::string folders = JobFolders(output);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), '\n'), 1) << folders;
    EXPECT_EQ(folders.rfind("clip-", 0), 0u) << folders;
    EXPECT_NE(FilesEndingWith(output, ".html"), "") << folders;
    EXPECT_NE(FilesEndingWith(output, ".swf"), "") << folders;
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgressEndedBySignal,
                         ::testing::Values(EndCase{"sigterm", SIGTERM, false}, EndCase{"sigterm-question", SIGTERM, true},
                                           EndCase{"sighup", SIGHUP, false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) name += *p == '-' ? '_' : *p;
                             return name;
                         });

}  // namespace
