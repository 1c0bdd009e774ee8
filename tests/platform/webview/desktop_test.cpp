// The embedded browser on a virtual X display (Xvfb): a generated movie shown in a form
// plays by itself inside the form's native area, and a helper that died is started again.
// Screenshots land under the build tree (artifacts/).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness/ruffle.h"
#include "platform/controls/forms.h"
#include "platform/controls/webbrowser.h"
#include "platform/windows/backend.h"
#include "support/desktop.h"
#include "support/proctable.h"
#include "swf/swf.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace platform;
using State = TCppWebBrowser::TState;
using testsupport::NumberedEntries;
using testsupport::WithDescendants;

using desktop::Capture;
using desktop::OnPath;

// One virtual display for the whole program, started before the first window.
class VirtualDisplay : public testing::Environment {
public:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xwininfo", "import"})
            if (!OnPath(tool)) {
                missing = std::string(tool) + " is not installed";
                return;
            }
        xvfb.screen = "800x600x24";
        if (!xvfb.Start()) {
            missing = "Xvfb did not start";
            return;
        }
        auto backend = CreateX11Backend();
        if (!backend) {
            missing = "the virtual display cannot be opened";
            return;
        }
        SetBackend(std::move(backend));
    }
    desktop::Xvfb xvfb;
    std::string missing;
};

VirtualDisplay* gDisplay = nullptr;

// A 320 x 240 movie, 24 frames a second: a square (red unless told) crosses a dark blue
// stage, again and again.
void WriteMovie(const std::string& path, harness::Rgb colour = {255, 0, 0}) {
    SWFMovie movie = newSWFMovie();
    SWFMovie_setDimension(movie, 320, 240);
    SWFMovie_setRate(movie, 24);
    SWFMovie_setBackground(movie, 0, 0, 80);
    SWFShape square = newSWFShape();
    SWFFill red = SWFShape_addSolidFill(square, colour.r, colour.g, colour.b, 255);
    SWFShape_setRightFill(square, red);
    SWFShape_movePenTo(square, 0, 0);
    SWFShape_drawLine(square, 60, 0);
    SWFShape_drawLine(square, 0, 60);
    SWFShape_drawLine(square, -60, 0);
    SWFShape_drawLine(square, 0, -60);
    SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)square);
    for (int frame = 0; frame < 48; ++frame) {
        SWFDisplayItem_moveTo(item, frame * 5, 90);
        SWFMovie_nextFrame(movie);
    }
    ASSERT_GT(SWFMovie_save(movie, path.c_str()), 0) << SWF_getLastError();
    destroySWFFill(red);
    destroySWFShape(square);
    destroySWFMovie(movie);
}

class EmbeddedBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (!gDisplay->missing.empty()) GTEST_SKIP() << gDisplay->missing;
        const char* program = std::getenv("LUMACAST_PROGRAM_DIR");
        ASSERT_NE(program, nullptr);
        folder = fs::path(program);
        ASSERT_TRUE(fs::exists(folder / "lumacast-webview")) << "the helper is not built";
        ASSERT_TRUE(fs::exists(folder / "ruffle/ruffle.js")) << "the player copy is missing";
        fs::create_directories(folder / "temp");
        movie = (folder / "temp" / ("webview-test-" + std::to_string(getpid()) + ".swf")).string();
        WriteMovie(movie);
        artifacts = desktop::Artifacts();

        form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetCaption("lumacast webview test");
        form->SetBounds(100, 100, 400, 300);
        form->SetColor(clBtnFace);
        form->AfterConstruction();
        browser = new TCppWebBrowser(form);
        browser->SetParent(form);
        browser->SetBounds(20, 30, 320, 240);
        browser->SetProgramFolder(folder.string());
        browser->SetHelperProgram((folder / "lumacast-webview").string());
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        delete form;
        if (Application) Application->ProcessMessages();
        if (!movie.empty()) fs::remove(movie);
    }
    // Runs the loop until the view's page has a player made that waits for its next movie.
    bool WaitPrepared(TCppWebBrowser* view) {
        for (int i = 0; i < 2400; ++i) {
            Application->ProcessMessages();
            if (view->State() == State::Unavailable) return false;
            if (view->Prepared()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Runs the program's loop until the view (the form's, unless another is given) reaches
    // state (or gives up after two minutes: the player's WebAssembly is compiled on every page
    // load, slowly on a busy machine).
    bool WaitFor(State state, TCppWebBrowser* view = nullptr) {
        if (!view) view = browser;
        for (int i = 0; i < 2400; ++i) {
            Application->ProcessMessages();
            if (view->State() == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The view's area of the screen.
    std::string Shot(const std::string& name) {
        std::string path = (artifacts / name).string();
        Capture(desktop::ShotCommand("root", path, "320x240+120+130"));
        return path;
    }
    // Runs the program's loop and takes pictures of the view until one shows what `check`
    // asks for (or about a minute went by); gives the last.
    template <class F> harness::Image ShotUntil(const std::string& name, F check) {
        harness::Image shot;
        for (int i = 0; i < 200; ++i) {
            Application->ProcessMessages();
            shot = harness::ReadPng(Shot(name));
            if (check(shot)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return shot;
    }

    fs::path folder;
    fs::path artifacts;
    std::string movie;
    TForm* form = nullptr;
    TCppWebBrowser* browser = nullptr;
};

// Every thread of these processes.
std::vector<pid_t> Threads(const std::vector<pid_t>& pids) {
    std::vector<pid_t> out;
    for (pid_t pid : pids)
        for (pid_t task : NumberedEntries("/proc/" + std::to_string(pid) + "/task")) out.push_back(task);
    return out;
}

// The threads of these processes whose nice value is not `own`, one line each (process,
// thread, name, nice, start in clock ticks since boot), to tell where one came from;
// threads that ended meanwhile are passed over.
std::string ThreadsNotAt(const std::vector<pid_t>& pids, int own) {
    std::string out;
    for (pid_t pid : pids)
        for (pid_t task : NumberedEntries("/proc/" + std::to_string(pid) + "/task")) {
            errno = 0;
            int nice = getpriority(PRIO_PROCESS, id_t(task));
            testsupport::ProcStat stat;
            if (errno != 0 || nice == own || !testsupport::ReadProcStat(task, stat) || stat.fields.size() < 20) continue;
            out += "\n  process " + std::to_string(pid) + " thread " + std::to_string(task) + " '" + stat.name +
                   "' nice " + std::to_string(nice) + " started " + stat.fields[19];
        }
    return out;
}

// The sockets of these processes that listen, TCP over IPv4 or IPv6 or local (Unix), as
// "<pid> <table> <line>": anything another user or a web page could connect to.
std::vector<std::string> ListeningSockets(const std::vector<pid_t>& pids) {
    std::vector<std::string> found;
    for (pid_t pid : pids) {
        std::vector<std::string> inodes;
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            std::string target = fs::read_symlink(fd.path(), ec).string();
            if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
        }
        for (const char* table : {"tcp", "tcp6", "unix"}) {
            std::string text = Capture("cat /proc/" + std::to_string(pid) + "/net/" + table);
            size_t start = text.find('\n');
            while (start != std::string::npos && start + 1 < text.size()) {
                size_t end = text.find('\n', start + 1);
                std::string line = text.substr(start + 1, end - start - 1);
                start = end;
                std::vector<std::string> fields;
                for (size_t at = 0; at < line.size();) {
                    size_t from = line.find_first_not_of(' ', at);
                    if (from == std::string::npos) break;
                    at = line.find(' ', from);
                    fields.push_back(line.substr(from, at - from));
                }
                bool listening;
                std::string inode;
                if (std::string(table) == "unix") {
                    // Num RefCount Protocol Flags Type St Inode [Path]; flag 0x10000 accepts.
                    if (fields.size() < 7) continue;
                    listening = (std::stoul(fields[3], nullptr, 16) & 0x10000) != 0;
                    inode = fields[6];
                } else {
                    // sl local remote st ... inode (the tenth field); state 0A listens.
                    if (fields.size() < 10) continue;
                    listening = fields[3] == "0A";
                    inode = fields[9];
                }
                if (listening && std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
                    found.push_back(std::to_string(pid) + " " + table + " " + line);
            }
        }
    }
    return found;
}

bool Differ(const harness::Image& a, const harness::Image& b) {
    if (a.width != b.width || a.height != b.height) return true;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            harness::Rgb p = a.At(x, y), q = b.At(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) return true;
        }
    return false;
}

int Pixels(const harness::Image& img, harness::Rgb colour) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (harness::Near(img.At(x, y), colour)) ++n;
    return n;
}

int RedPixels(const harness::Image& img) { return Pixels(img, {255, 0, 0}); }

TEST_F(EmbeddedBrowser, PlaysTheMovieInsideTheFormWithNoInput) {
    browser->Navigate(movie);
    ASSERT_NE(browser->HelperPid(), 0) << browser->Unavailability();
    ASSERT_TRUE(WaitFor(State::Playing)) << browser->Unavailability() << " " << browser->PageError();
    EXPECT_EQ(browser->PageError(), "");

    // The page, the player and the movie reached the view with nothing listening for them:
    // neither the program nor the helper and its browser processes accept connections.
    std::vector<pid_t> processes = WithDescendants(browser->HelperPid());
    processes.push_back(getpid());
    EXPECT_GE(processes.size(), 3u) << "the helper's browser processes were not found";
    std::vector<std::string> listening = ListeningSockets(processes);
    EXPECT_TRUE(listening.empty()) << listening.front();

    // The area is a child of the form's window, at the view's place, with the helper's
    // window embedded in it.
    std::string area = Capture("xwininfo -children -id " + std::to_string(browser->AreaId()));
    EXPECT_NE(area.find("1 child:"), std::string::npos) << area;
    EXPECT_NE(area.find("320x240+0+0"), std::string::npos) << area;
    std::string formId = Capture("xdotool search --name '^lumacast webview test$'");
    if (!formId.empty()) {
        unsigned long id = std::stoul(formId);
        char parent[64];
        std::snprintf(parent, sizeof(parent), "Parent window id: 0x%lx", id);
        EXPECT_NE(area.find(parent), std::string::npos) << area;
    }
    std::string geometry = Capture("xwininfo -id " + std::to_string(browser->AreaId()));
    EXPECT_NE(geometry.find("Absolute upper-left X:  120"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Absolute upper-left Y:  130"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Map State: IsViewable"), std::string::npos) << geometry;

    // The frames advance by themselves: a later picture differs from the first.
    harness::Image first = ShotUntil("webview-playing-1.png", [](const harness::Image& i) { return RedPixels(i) > 500; });
    harness::Image second = ShotUntil("webview-playing-2.png", [&](const harness::Image& i) {
        return RedPixels(i) > 500 && Differ(first, i);
    });
    Capture(desktop::ShotCommand("root", (artifacts / "webview-form.png").string(), "400x300+100+100"));
    ASSERT_EQ(first.width, 320);
    EXPECT_GT(RedPixels(first), 500);
    EXPECT_GT(RedPixels(second), 500);
    EXPECT_TRUE(Differ(first, second));

    // A new movie in the loaded page (only the movie is reloaded).
    browser->Navigate(movie);
    EXPECT_TRUE(WaitFor(State::Playing)) << browser->Unavailability();
}

// The page kept loaded gets a movie rewritten under the same name again and again, some
// once the view has prepared its player for the next one, some at once, and one under
// another name between them: each time the view shows the movie just written, never one
// the name held before.
TEST_F(EmbeddedBrowser, AMovieRewrittenUnderTheSameNameShowsItsNewPictures) {
    browser->Navigate(movie);
    ASSERT_TRUE(WaitFor(State::Playing)) << browser->Unavailability() << " " << browser->PageError();
    const std::string other = movie.substr(0, movie.size() - 4) + "-other.swf";
    struct Step {
        harness::Rgb colour;
        bool prepared;  // handed over once the view prepared for it, or at once
        bool otherName;
    } steps[] = {{{0, 255, 0}, true, false}, {{255, 255, 0}, true, false}, {{255, 0, 0}, false, false},
                 {{0, 255, 0}, false, false}, {{255, 0, 0}, true, true},    {{255, 255, 0}, true, false}};
    harness::Rgb before = {255, 0, 0};
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        if (step.prepared) ASSERT_TRUE(WaitPrepared(browser)) << browser->Unavailability() << " " << browser->PageError();
        const std::string& path = step.otherName ? other : movie;
        WriteMovie(path, step.colour);
        browser->Navigate(path);
        ASSERT_TRUE(WaitFor(State::Playing)) << browser->Unavailability() << " " << browser->PageError();
        harness::Image shot = ShotUntil("webview-rewritten-" + std::to_string(n) + ".png",
                                        [&](const harness::Image& i) { return Pixels(i, step.colour) > 500; });
        EXPECT_GT(Pixels(shot, step.colour), 500);
        EXPECT_LT(Pixels(shot, before), 50);
        before = step.colour;
    }
    EXPECT_EQ(browser->PageError(), "");
    fs::remove(other);
}

TEST_F(EmbeddedBrowser, AHelperThatDiedIsStartedAgainByTheNextNavigate) {
    browser->Navigate(movie);
    pid_t first = browser->HelperPid();
    ASSERT_GT(first, 0) << browser->Unavailability();
    ASSERT_TRUE(WaitFor(State::Loaded) || browser->State() == State::Playing);
    kill(first, SIGKILL);
    ASSERT_TRUE(WaitFor(State::Unavailable));
    EXPECT_EQ(browser->HelperPid(), 0);
    Application->ProcessMessages();
    std::string hidden = Capture("xwininfo -id " + std::to_string(browser->AreaId()));
    EXPECT_NE(hidden.find("IsUnMapped"), std::string::npos) << hidden;
    Shot("webview-helper-died.png");

    browser->Navigate(movie);
    EXPECT_GT(browser->HelperPid(), 0);
    EXPECT_NE(browser->HelperPid(), first);
    EXPECT_TRUE(WaitFor(State::Playing)) << browser->Unavailability();
}

// The helper holds only its own descriptors: one the program was given open by whatever
// started it, not closed on exec, does not reach the helper.
TEST_F(EmbeddedBrowser, TheHelperHoldsNoDescriptorThatTheProgramInherited) {
    const fs::path marker = artifacts / ("inherited-" + std::to_string(getpid()));
    int inherited = open(marker.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(inherited, 3);
    browser->Navigate(movie);
    const pid_t helper = browser->HelperPid();
    std::vector<std::string> held;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(helper) + "/fd", ec))
        held.push_back(fs::read_symlink(fd.path(), ec).string());
    close(inherited);
    fs::remove(marker);
    ASSERT_GT(helper, 0) << browser->Unavailability();
    EXPECT_GE(held.size(), 3u) << "the helper's descriptors are read";
    EXPECT_EQ(std::count(held.begin(), held.end(), marker.string()), 0);
}

// Whether a process is gone (a zombie left to a parent that has not collected it yet counts).
bool Gone(pid_t pid) {
    testsupport::ProcStat stat;
    return !testsupport::ReadProcStat(pid, stat) || stat.fields[0] == "Z";
}

// A hidden view in a window of its own (as the main window holds one) prepares the helper,
// the page and a player for a movie that does not exist yet.
class PreparedAhead : public EmbeddedBrowser {
protected:
    void SetUp() override {
        EmbeddedBrowser::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host = new TForm(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(450, 0, 300, 200);
        host->AfterConstruction();
        ahead = new TCppWebBrowser(host);
        ahead->SetVisible(false);
        ahead->SetParent(host);
        ahead->SetBounds(0, 0, 320, 240);
        ahead->SetProgramFolder(folder.string());
        ahead->SetHelperProgram((folder / "lumacast-webview").string());
        host->Show();
        Application->ProcessMessages();
        fs::remove(movie);
        pagesBefore = TCppWebBrowser::PagesAsked();
        ahead->PrepareAhead(movie);
    }
    void TearDown() override {
        delete host;
        EmbeddedBrowser::TearDown();
    }
    bool WaitPrepared() { return EmbeddedBrowser::WaitPrepared(ahead); }

    TForm* host = nullptr;
    TCppWebBrowser* ahead = nullptr;
    int pagesBefore = 0;
};

TEST_F(PreparedAhead, TheFirstMovieOfAnotherViewPlaysInThePreparedPage) {
    pid_t prepared = ahead->HelperPid();
    ASSERT_GT(prepared, 0) << ahead->Unavailability();
    ASSERT_TRUE(WaitPrepared()) << ahead->Unavailability() << " " << ahead->PageError();
    // Out of sight: the area is not mapped.
    std::string hidden = Capture("xwininfo -id " + std::to_string(ahead->AreaId()));
    EXPECT_NE(hidden.find("IsUnMapped"), std::string::npos) << hidden;
    // Prepared at the lowest priority, the helper and its browser processes together: the
    // scheduling group of a session of their own at nice 19. No thread is lowered on its
    // own, so none can be left behind when the group is raised.
    std::vector<pid_t> processes = WithDescendants(prepared);
    EXPECT_GE(processes.size(), 3u) << "the helper's browser processes were not found";
    const testsupport::Autogroup own = testsupport::AutogroupOf(getpid());
    if (!own.name.empty()) {
        const testsupport::Autogroup group = testsupport::AutogroupOf(prepared);
        EXPECT_NE(group.name, own.name);
        EXPECT_EQ(group.nice, 19);
        for (pid_t pid : processes) EXPECT_EQ(testsupport::AutogroupOf(pid).name, group.name) << "process " << pid;
    }
    errno = 0;
    const int ownNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(ThreadsNotAt(processes, ownNice), "");

    WriteMovie(movie);
    browser->Navigate(movie);
    EXPECT_EQ(browser->HelperPid(), prepared);
    EXPECT_EQ(ahead->HelperPid(), 0);
    // Taken over, it runs at the program's priority again, every thread of it.
    if (!own.name.empty()) EXPECT_EQ(testsupport::AutogroupOf(prepared).nice, own.nice);
    const std::vector<pid_t> threadsTaken = Threads(WithDescendants(prepared));
    EXPECT_EQ(ThreadsNotAt(WithDescendants(prepared), ownNice), "");
    ASSERT_TRUE(WaitFor(State::Playing)) << browser->Unavailability() << " " << browser->PageError();
    // The page was asked for once, ahead; the movie came into it.
    EXPECT_EQ(TCppWebBrowser::PagesAsked(), pagesBefore + 1);
    EXPECT_EQ(browser->PageError(), "");

    // The area came along into the form, at the view's place, with the helper's window in it.
    std::string area = Capture("xwininfo -children -id " + std::to_string(browser->AreaId()));
    EXPECT_NE(area.find("1 child:"), std::string::npos) << area;
    std::string geometry = Capture("xwininfo -id " + std::to_string(browser->AreaId()));
    EXPECT_NE(geometry.find("Absolute upper-left X:  120"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Map State: IsViewable"), std::string::npos) << geometry;
    harness::Image first = ShotUntil("webview-prepared-1.png", [](const harness::Image& i) { return RedPixels(i) > 500; });
    harness::Image second = ShotUntil("webview-prepared-2.png", [&](const harness::Image& i) {
        return RedPixels(i) > 500 && Differ(first, i);
    });
    EXPECT_GT(RedPixels(first), 500);
    EXPECT_TRUE(Differ(first, second));

    // The next movie stays in the same page too.
    WriteMovie(movie, {0, 255, 0});
    browser->Navigate(movie);
    ASSERT_TRUE(WaitFor(State::Playing)) << browser->Unavailability();
    EXPECT_EQ(TCppWebBrowser::PagesAsked(), pagesBefore + 1);
    EXPECT_EQ(browser->HelperPid(), prepared);
    // The threads the browser made since (the movies' sound tasks, which GLib's shared
    // thread pool runs in the web process) run at the program's priority too.
    std::vector<pid_t> now;
    EXPECT_TRUE(desktop::WaitFor([&] {
        now = WithDescendants(prepared);
        for (pid_t thread : Threads(now))
            if (std::find(threadsTaken.begin(), threadsTaken.end(), thread) == threadsTaken.end()) return true;
        return false;
    })) << "no thread was made after the helper was taken";
    EXPECT_EQ(ThreadsNotAt(now, ownNice), "");
}

TEST_F(PreparedAhead, AMovieGivenWhileThePreparedPageLoadsFollowsIt) {
    ASSERT_GT(ahead->HelperPid(), 0) << ahead->Unavailability();
    ASSERT_EQ(ahead->State(), State::Loading);
    WriteMovie(movie);
    browser->Navigate(movie);
    EXPECT_EQ(browser->State(), State::Loading);
    ASSERT_TRUE(WaitFor(State::Playing)) << browser->Unavailability() << " " << browser->PageError();
    EXPECT_EQ(TCppWebBrowser::PagesAsked(), pagesBefore + 1);
}

// The page prepared ahead has loaded and its player is still being made when the first movie
// comes, and a change follows at once (an option box clicked as the preview starts): the
// view plays the changed movie, with nothing of the one before over it.
TEST_F(PreparedAhead, AChangeGivenAsTheFirstMovieStartsIsTheOneThatPlays) {
    ASSERT_GT(ahead->HelperPid(), 0) << ahead->Unavailability();
    ASSERT_TRUE(WaitFor(State::Loaded, ahead)) << ahead->Unavailability() << " " << ahead->PageError();
    WriteMovie(movie);
    browser->Navigate(movie);
    WriteMovie(movie, {0, 255, 0});
    browser->Navigate(movie);
    ASSERT_TRUE(WaitFor(State::Playing)) << browser->Unavailability() << " " << browser->PageError();
    const auto green = [](const harness::Image& i) { return Pixels(i, {0, 255, 0}) > 500; };
    harness::Image first = ShotUntil("webview-change-1.png", green);
    harness::Image second =
        ShotUntil("webview-change-2.png", [&](const harness::Image& i) { return green(i) && Differ(first, i); });
    EXPECT_TRUE(green(first) && green(second) && Differ(first, second)) << "the changed movie does not play";
    EXPECT_LT(RedPixels(second), 50) << "the movie before shows over it";
    EXPECT_EQ(browser->PageError(), "");
}

TEST_F(PreparedAhead, AHelperThatDiedMeanwhileIsReplaced) {
    pid_t prepared = ahead->HelperPid();
    ASSERT_GT(prepared, 0) << ahead->Unavailability();
    ASSERT_TRUE(WaitPrepared()) << ahead->Unavailability();
    kill(prepared, SIGKILL);
    for (int i = 0; i < 100 && ahead->HelperPid() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Application->ProcessMessages();
    }
    WriteMovie(movie);
    browser->Navigate(movie);
    EXPECT_GT(browser->HelperPid(), 0);
    EXPECT_NE(browser->HelperPid(), prepared);
    ASSERT_TRUE(WaitFor(State::Playing)) << browser->Unavailability() << " " << browser->PageError();
    EXPECT_EQ(TCppWebBrowser::PagesAsked(), pagesBefore + 2);
}

TEST_F(PreparedAhead, AWindowClosedBeforeUseLeavesNoProcessBehind) {
    pid_t prepared = ahead->HelperPid();
    ASSERT_GT(prepared, 0) << ahead->Unavailability();
    ASSERT_TRUE(WaitPrepared()) << ahead->Unavailability();
    std::vector<pid_t> processes = WithDescendants(prepared);
    EXPECT_GE(processes.size(), 3u) << "the helper's browser processes were not found";
    delete host;
    host = nullptr;
    Application->ProcessMessages();
    for (pid_t pid : processes) {
        for (int i = 0; i < 250 && !Gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(Gone(pid)) << "process " << pid << " is still there";
    }
    // Nothing is left to take: a view given a movie starts its own helper.
    WriteMovie(movie);
    browser->Navigate(movie);
    EXPECT_GT(browser->HelperPid(), 0);
    EXPECT_NE(browser->HelperPid(), prepared);
}

// A view that took the prepared helper gives it back: the helper and its browser processes
// end, and the view's next movie takes a helper prepared afresh.
TEST_F(PreparedAhead, AReleasedHelperEndsAndTheNextMovieTakesOnePreparedAgain) {
    pid_t prepared = ahead->HelperPid();
    ASSERT_GT(prepared, 0) << ahead->Unavailability();
    ASSERT_TRUE(WaitPrepared()) << ahead->Unavailability();
    WriteMovie(movie);
    browser->Navigate(movie);
    ASSERT_EQ(browser->HelperPid(), prepared);
    std::vector<pid_t> processes = WithDescendants(prepared);
    EXPECT_GE(processes.size(), 3u) << "the helper's browser processes were not found";
    browser->ReleaseHelper();
    EXPECT_EQ(browser->HelperPid(), 0);
    for (pid_t pid : processes) {
        for (int i = 0; i < 250 && !Gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(Gone(pid)) << "process " << pid << " is still there";
    }
    ahead->PrepareAhead(movie);
    pid_t again = ahead->HelperPid();
    ASSERT_GT(again, 0) << ahead->Unavailability();
    browser->Navigate(movie);
    EXPECT_EQ(browser->HelperPid(), again);
    EXPECT_TRUE(WaitFor(State::Playing)) << browser->Unavailability() << " " << browser->PageError();
}

TEST_F(EmbeddedBrowser, WithoutItsHelperTheAreaSaysThePreviewIsUnavailable) {
    browser->SetHelperProgram((folder / "no-such-helper").string());
    browser->Navigate(movie);
    EXPECT_EQ(browser->State(), State::Unavailable);
    EXPECT_EQ(browser->HelperPid(), 0);
    Application->ProcessMessages();
    // The form paints the message where the preview would be.
    EXPECT_EQ(GetWindowSurfacePixel(browser->Handle(), 2, 2), RGB(0x30, 0x30, 0x30));
    Shot("webview-no-helper.png");
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    gDisplay = new VirtualDisplay;
    testing::AddGlobalTestEnvironment(gDisplay);
    return RUN_ALL_TESTS();
}
