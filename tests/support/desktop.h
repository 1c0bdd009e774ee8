#pragma once
// The desktop tests' own X display (Xvfb) and the programs they start beside themselves.
//
// A desktop test (or bench) takes a `desktop::Session`: a private display (optionally with a
// window manager), a temporary home, the program started on it in a session of its own,
// its windows found by title, clicks, keys and pictures, and everything it started ended by
// PID when it goes. It waits for what it needs (a window shown, a picture drawn, a file
// written) with the Wait helpers, never for a fixed time. A test of the toolkit in its own
// process takes just a `desktop::Xvfb`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/proctable.h"
#include "support/tempdir.h"

extern char** environ;

namespace desktop {

// What a command writes to standard output, its errors dropped (xdotool, xwininfo ...).
inline std::string Capture(const std::string& command) { return testsupport::Capture(command + " 2>/dev/null"); }

// Sound for a program under test that plays, started from this process: the silent device;
// no session bus on the test display (the sound library would otherwise have one started for
// the display at its first use, which can stall for seconds on a busy machine; pointing at no
// bus makes that fail at once); and, under the sanitizer, the little memory SDL's sound
// start-up and the D-Bus library keep to the end of the process (neither is ours) left out
// of the leak report through a suppression file written in `folder`.
inline void QuietSound(const std::string& folder) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumacast-test-bus", 1);
    const std::string supp = folder + "/lsan.supp";
    std::ofstream(supp) << "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n";
    std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
    setenv("LSAN_OPTIONS", (lsan + (lsan.empty() ? "" : ":") + "suppressions=" + supp).c_str(), 1);
}

inline bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Every program started here carries this process's mark in its environment, and so does
// whatever those start. A guard, started with the first of them, waits on a pipe that only
// this process holds open; when this process ends, however it ends (a failed check, a
// crash, the time limit's SIGKILL), the guard reads the pipe's end and kills every process
// that carries the mark, until none is left: a test that dies leaves no display, window
// manager or program behind.
inline const std::string& OwnerMark() {
    static const std::string mark = [] {
        const std::string m = "LUMACAST_TEST_OWNER=" + std::to_string(getpid()) + "." +
                              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            std::perror("the guard of the started programs has no pipe");
            return m;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // A session of its own: a signal to this process's group (Ctrl-C) leaves it to sweep.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const char* script =
            "cat >/dev/null\n"
            "for round in 1 2 3 4 5 6 7 8 9 10; do\n"
            "  left=$(grep -lszxF -e \"$1\" /proc/[0-9]*/environ)\n"
            "  [ -n \"$left\" ] || break\n"
            "  for f in $left; do p=${f#/proc/}; kill -KILL \"${p%/environ}\" 2>/dev/null; done\n"
            "  sleep 0.1\n"
            "done\n";
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                        const_cast<char*>("lumacast-test-guard"), const_cast<char*>(m.c_str()), nullptr};
        pid_t pid = -1;
        if (const int error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ))
            std::fprintf(stderr, "the guard of the started programs did not start: %s\n", std::strerror(error));
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(ends[0]);  // ends[1] stays open until this process ends
        return m;
    }();
    return mark;
}

// Starts a program (looked up on PATH) as `posix_spawnp` does. A start the system refuses
// for a passing reason (no process or memory to spare for the moment on a loaded machine,
// an interrupting signal) is tried again after a growing pause, a few times; a start it
// gives up on is written to standard error with its reason. The program's PID, or -1 with
// errno saying why.
// `mark`, when given, is added to the program's environment ("NAME=value").
inline pid_t SpawnProgram(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions,
                          const posix_spawnattr_t* attributes, const std::string& mark = "") {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string& owner = OwnerMark();
    std::vector<char*> env;
    // A test started by another test carries that one's mark: it gives its programs its own.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LUMACAST_TEST_OWNER=", 20) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(owner.c_str()));
    if (!mark.empty()) env.push_back(const_cast<char*>(mark.c_str()));
    env.push_back(nullptr);
    int error = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
        pid_t pid = -1;
        error = posix_spawnp(&pid, argv[0], actions, attributes, argv.data(), env.data());
        if (error == 0) return pid;
        if (error != EAGAIN && error != ENOMEM && error != EINTR) break;
        std::fprintf(stderr, "starting %s was refused (%s); trying again\n", argv[0], std::strerror(error));
    }
    std::fprintf(stderr, "could not start %s: %s\n", argv[0], std::strerror(error));
    errno = error;
    return -1;
}

// Starts a program; stdin, stdout and stderr from/to files when named.
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& in = "", const std::string& out = "",
                   const std::string& err = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!in.empty()) posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = SpawnProgram(args, &actions, nullptr);
    const int error = errno;
    posix_spawn_file_actions_destroy(&actions);
    errno = error;
    return pid;
}

inline void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Polls until check() holds or about ten seconds passed.
template <class F> bool WaitFor(F check) {
    for (int i = 0; i < 200; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return check();
}

// Polls until check() holds, about ten seconds a round (three rounds by default: a
// sanitizer build on a busy machine starts slowly).
template <class F> bool WaitLong(F check, int rounds = 3) {
    for (int round = 0; round < rounds; ++round)
        if (WaitFor(check)) return true;
    return false;
}

// For checks that take screenshots (each takes a while): up to about forty tries.
template <class F> bool WaitShots(F check) {
    for (int i = 0; i < 40; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
}

// The exit status once the child ended, -1 while it runs.
inline int Finished(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The windows `xdotool search` finds with these options and pattern, one id a line.
// xdotool looks at every window of the display in turn, and a window destroyed meanwhile (a
// message box just answered, the window manager's frame around it) ends it with an X error
// before it prints anything: that would read as "no such window" while the one asked for
// still shows. Such a search is made again.
inline std::string SearchWindows(const std::string& arguments) {
    std::string out;
    for (int attempt = 0; attempt < 20; ++attempt) {
        out = testsupport::Capture("xdotool search " + arguments + " 2>&1");
        if (out.find("X Error") == std::string::npos) break;
    }
    std::string ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids += line + "\n";
    return ids;
}

// Every thread of a running process and the calls it is in, read by gdb: a program that
// hangs shows where it waits, one that is only slow where it works. Without gdb, or when it
// could not attach, a line a thread: its name, its state and the kernel call it waits in.
// gdb stops the process while it reads it (a few seconds) and lets it go on.
inline std::string ThreadStacks(pid_t pid) {
    std::string stacks;
    if (OnPath("gdb")) {
        const std::string all = testsupport::Capture(
            "timeout -k 5 60 gdb -p " + std::to_string(pid) +
            " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt 30' 2>/dev/null");
        // Only the threads and their frames: not gdb's words about what it loaded.
        std::istringstream lines(all);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Thread ", 0) == 0 || line.rfind("#", 0) == 0) stacks += "  " + line.substr(0, 200) + "\n";
    }
    if (!stacks.empty()) return stacks;
    for (pid_t task : testsupport::NumberedEntries("/proc/" + std::to_string(pid) + "/task")) {
        testsupport::ProcStat stat;  // a thread's own numbers are readable as a process's
        if (!testsupport::ReadProcStat(task, stat)) continue;
        stacks += "  " + std::to_string(task) + " " + stat.name + " " + stat.fields[0] + " " +
                  testsupport::ReadProcFile(task, "wchan") + "\n";
    }
    return stacks.empty() ? "  (no longer running)\n" : stacks;
}

// A window's place on the screen.
struct Place {
    int left = -1, top = -1, width = -1, height = -1;
    bool operator==(const Place&) const = default;
};

// Where the window stands on the screen and its size, and its title (xwininfo's words);
// -1 for what xwininfo did not say.
inline Place WindowPlace(const std::string& window, std::string* title = nullptr) {
    const std::string info = Capture("xwininfo -id " + window);
    auto field = [&](const std::string& name) {
        const std::size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
    };
    if (title) {
        const std::size_t open = info.find('"'), close = info.find('"', open + 1);
        *title = close == std::string::npos ? "" : info.substr(open, close - open + 1);
    }
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:")};
}

// Every named window shown on the display, a line each: its id, title, place and size (a
// message box the test did not expect, a window off the screen).
inline std::string ShownWindowsSaid() {
    std::string said;
    std::istringstream ids(SearchWindows("--onlyvisible --name '.'"));
    for (std::string id; std::getline(ids, id);) {
        std::string title;
        const Place p = WindowPlace(id, &title);
        said += "  " + id + " " + title + " at " + std::to_string(p.left) + "," + std::to_string(p.top) + ", " +
                std::to_string(p.width) + " x " + std::to_string(p.height) + "\n";
    }
    return said.empty() ? "  (none)\n" : said;
}

// The programs this process's desktop sessions launched and that have not been ended.
struct LaunchedPrograms {
    std::mutex lock;
    std::vector<pid_t> pids;
    static LaunchedPrograms& Of() {
        static LaunchedPrograms* programs = new LaunchedPrograms;  // outlives every Session
        return *programs;
    }
};

// When this process started (close to when CTest started counting its limit).
inline const std::chrono::steady_clock::time_point kTestStarted = std::chrono::steady_clock::now();

// CTest ends a test at its limit with SIGKILL and no word of what it waited for. Shortly
// before the limit (LUMACAST_TEST_TIMEOUT, in seconds, set for every test), a watcher
// writes to standard error where this test and every program it launched then are, and
// lets the test go on: under load a slow test may still end in time. Started once a process.
inline void WatchTheLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* value = std::getenv("LUMACAST_TEST_TIMEOUT");
        const int limit = value ? std::atoi(value) : 0;
        if (limit <= 0) return;
        // Reading the stacks takes seconds a process, more on a loaded machine.
        const int margin = std::max(30, limit / 6);
        if (limit <= margin) return;
        std::thread([limit, margin] {
            std::this_thread::sleep_until(kTestStarted + std::chrono::seconds(limit - margin));
            std::vector<pid_t> programs;
            {
                LaunchedPrograms& launched = LaunchedPrograms::Of();
                std::lock_guard<std::mutex> hold(launched.lock);
                programs = launched.pids;
            }
            // Each part written as soon as it is read: CTest may end the test meanwhile.
            const auto say = [](const std::string& text) {
                std::fputs(text.c_str(), stderr);
                std::fflush(stderr);
            };
            say("\n*** " + std::to_string(margin) + " s before this test's limit of " + std::to_string(limit) +
                " s, still running.\n");
            for (pid_t pid : programs)
                say("The program it started (" + std::to_string(pid) + "), its threads:\n" + ThreadStacks(pid));
            if (std::getenv("DISPLAY")) say("The windows shown on its display:\n" + ShownWindowsSaid());
            say("The test's own threads (where it waits):\n" + ThreadStacks(getpid()));
        }).detach();
    });
}

// The id of the first visible window whose name matches the pattern (xdotool's), waiting
// up to about thirty seconds; empty when none came.
inline std::string WaitForWindow(const std::string& pattern) {
    std::string id;
    for (int round = 0; round < 3 && id.empty(); ++round)
        WaitFor([&] {
            id = SearchWindows("--onlyvisible --name '" + pattern + "'");
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        });
    return id;
}

// How many pixels of a region ("WxH+X+Y") differ between two screenshots; -1 when
// ImageMagick's compare could not tell.
inline long DifferentPixels(const std::string& a, const std::string& b, const std::string& crop) {
    // compare says the count on standard error.
    std::string command = "compare -metric AE '" + a + "[" + crop + "]' '" + b + "[" + crop + "]' null: 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out.empty() ? -1 : std::atol(out.c_str());
}

// One figure ImageMagick computes over a region ("WxH+X+Y") of a screenshot; -1 when it
// could not read the picture.
inline double RegionFigure(const std::string& path, const std::string& crop, const std::string& operations,
                           const std::string& figure) {
    std::string command = "convert '" + path + "[" + crop + "]' " + operations + " -format '%[fx:" + figure +
                          "]' info: 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out.empty() ? -1 : std::atof(out.c_str());
}

// The mean colour saturation of a region, 0 (grey) to 1.
inline double MeanSaturation(const std::string& path, const std::string& crop) {
    return RegionFigure(path, crop, "-colorspace HSL -channel G -separate +channel", "mean");
}

// How much a region's pixels spread around their mean, 0 for one flat colour.
inline double Deviation(const std::string& path, const std::string& crop) {
    return RegionFigure(path, crop, "", "standard_deviation");
}

// The command that writes a picture of a window (its id, or "root"), or of a part of it
// ("WxH+X+Y" of the window), to `path`: the desktop tests' own screenshot program
// (tests/support/window_shot.cpp), built beside them. Without it (a bench built apart),
// ImageMagick's import bounded in time: it waits for ever for a window destroyed under it,
// and takes four times the processor time.
inline std::string ShotCommand(const std::string& window, const std::string& path, const std::string& part = "") {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    const std::string tool = build ? std::string(build) + "/tests/window-shot" : "";
    if (!tool.empty() && access(tool.c_str(), X_OK) == 0)
        return testsupport::ShellQuote(tool) + " " + window + " " + testsupport::ShellQuote(path) +
               (part.empty() ? "" : " " + part);
    return "timeout -k 5 60 import -window " + window + (part.empty() ? "" : " -crop " + part + " +repage") + " " +
           testsupport::ShellQuote(path);
}

// A virtual X display of its own; DISPLAY points at it while it lives.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    std::string screen = "1024x768x24";
    std::vector<std::string> options;  // more of the server's arguments ("-br", "-audit 4")
    std::string log = "/dev/null";     // where the server's messages go
    // Starts a server on a free display and makes it the display of this process and of the
    // programs it starts. A server that named its display but does not answer on it (servers
    // starting at the same moment can trip over each other's lock files) is stopped and
    // another one started.
    bool Start() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (StartOnce() && std::system(("xdpyinfo -display " + display + " >/dev/null 2>&1").c_str()) == 0) {
                setenv("DISPLAY", display.c_str(), 1);
                unsetenv("LUMACAST_HEADLESS");
                return true;
            }
            Stop(pid);
        }
        return false;
    }
    bool StartOnce() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        // -noreset: by default the server resets whenever its last client leaves, and a reset
        // drops every connection still being set up. A check of the display (xdpyinfo, a
        // poll with xprop or xdotool) that ends while the window manager or the program is
        // connecting would then turn that connection away.
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                         "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), options.begin(), options.end());
        pid = Spawn(args, "", "/dev/null", log);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (pid <= 0 || number.empty()) return false;
        display = ":" + number;
        return true;
    }
    ~Xvfb() { Stop(pid); }
};

// The first of the tools that is not installed, or "" (for GTEST_SKIP).
inline std::string Missing(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!OnPath(tool)) return tool;
    return "";
}

// A pipe a started program reports through on a descriptor number of its own (given to
// Session::Launch as {Writer(), number}). Both ends close on exec: the program gets the
// writing end under its number only.
class ReportPipe {
public:
    ReportPipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        read_ = fds[0];
        // Moved above the numbers a program is given, so that giving it one cannot close it.
        write_ = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
        close(fds[1]);
    }
    ReportPipe(const ReportPipe&) = delete;
    ReportPipe& operator=(const ReportPipe&) = delete;
    ~ReportPipe() {
        CloseWriter();
        if (read_ >= 0) close(read_);
    }
    bool ok() const { return read_ >= 0 && write_ >= 0; }
    int Writer() const { return write_; }
    // Once the program has its copy: the line then ends when the program's copy closes.
    void CloseWriter() {
        if (write_ >= 0) close(write_);
        write_ = -1;
    }
    // The first line the program writes, with its newline; what came when the program closed
    // the descriptor or `timeoutMs` passed without a byte.
    std::string Line(int timeoutMs = 60000) {
        std::string line;
        pollfd p{read_, POLLIN, 0};
        char c;
        while (line.find('\n') == std::string::npos && poll(&p, 1, timeoutMs) == 1 && read(read_, &c, 1) == 1) line += c;
        return line;
    }

private:
    int read_ = -1, write_ = -1;
};

// The folder under the build tree where tests leave their pictures (artifacts/), made when
// missing; it outlives the test, so a failure's pictures can be looked at.
inline std::string Artifacts() {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    const std::filesystem::path folder = std::filesystem::path(build ? build : ".") / "artifacts";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder.string();
}
inline std::string Artifact(const std::string& name) { return Artifacts() + "/" + name; }

// Whether a process's environment, as it was started, holds the entry ("NAME=value").
inline bool StartedWith(pid_t pid, const std::string& entry) {
    // Read plainly: a stream throws when the process ends while it is read.
    std::string environment;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/environ").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) environment.append(buffer, n);
        std::fclose(f);
    }
    for (std::size_t at = 0; at < environment.size();) {
        std::size_t end = environment.find('\0', at);
        if (end == std::string::npos) end = environment.size();
        if (environment.compare(at, end - at, entry) == 0) return true;
        at = end + 1;
    }
    return false;
}

// One desktop test's surroundings: a private display, optionally a window manager, a
// temporary home (HOME and the settings store point into it), and the programs started on
// the display. Each program runs in a session of its own and carries a mark of its start in
// its environment, which whatever it starts inherits: everything a program started is found
// by that mark, wherever it runs (a helper in a session of its own, a process left to the
// system by its parent's end) and ended when the program is; the session ends them all
// when it goes.
class Session {
public:
    struct Options {
        std::string screen = "1024x768x24";
        std::vector<std::string> server;  // more of Xvfb's arguments ("-br", "-audit 4"); its messages: xvfb.txt
        bool windowManager = false;       // openbox, which focuses what is clicked
        bool quietSound = false;          // programs that play get the silent device (QuietSound)
        bool takeHome = true;             // false: HOME and the settings store stay a sandbox's
    };

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        while (!programs_.empty()) End(programs_.back());  // the last started first
        Stop(manager_);
    }

    // Starts the display (and the window manager, waiting until it manages the screen) and
    // points DISPLAY, HOME and the settings store at them. False when something failed;
    // Errors() then says what.
    bool Start() { return Start(Options{}); }
    bool Start(const Options& options) {
        WatchTheLimit();
        if (options.takeHome) {
            setenv("HOME", home_.str().c_str(), 1);
            setenv("LUMACAST_REGISTRY_DIR", Home("store").c_str(), 1);
        }
        xvfb_.screen = options.screen;
        xvfb_.options = options.server;
        xvfb_.log = Home("xvfb.txt");
        if (options.quietSound) QuietSound(home_.str());
        if (!xvfb_.Start()) return Failed("Xvfb did not start: " + ReadFile(Home("xvfb.txt")));
        if (!options.windowManager) return true;
        manager_ = Spawn({"openbox", "--sm-disable"}, "/dev/null", Home("wm.txt"), Home("wm-errors.txt"));
        if (manager_ < 0) return Failed(std::string("the window manager could not be started: ") + std::strerror(errno));
        int ended = -1;
        if (!WaitLong([&] {
                return (ended = Finished(manager_)) != -1 ||
                       Capture("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
            }) || ended != -1) {
            if (ended != -1) manager_ = -1;  // waited for: its number may be given to another
            return Failed("the window manager did not start (" +
                          (ended == -1 ? std::string("running") : "ended with " + std::to_string(ended)) +
                          "): " + ReadFile(Home("wm.txt")) + ReadFile(Home("wm-errors.txt")) + "\nroot window:\n" + Capture("xprop -root"));
        }
        // Having taken the screen, it still starts up; what reaches it meanwhile (a window's
        // map request) can wait, read but unhandled, until something new comes. The program
        // starts only once it answers.
        if (!WindowManagerCaughtUp()) return Failed("the window manager does not answer");
        return true;
    }

    const std::string& display() const { return xvfb_.display; }
    const testsupport::TempDir& home() const { return home_; }
    std::string Home(const std::string& name) const { return home_ / name; }
    // What the programs wrote to standard error (and why Start failed).
    std::string Errors() const { return failure_ + ReadFile(Home("err.txt")); }

    // Starts a program on the display in a session of its own: standard input from
    // /dev/null, output and errors to home's out.txt and err.txt unless named, and each of
    // `descriptors` ({ours, number}) as that number. -1 when it could not be started.
    pid_t Launch(const std::vector<std::string>& args, const std::string& out = "", const std::string& err = "",
                 const std::vector<std::pair<int, int>>& descriptors = {}) {
        const std::string o = out.empty() ? Home("out.txt") : out, e = err.empty() ? Home("err.txt") : err;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, o.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, e.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const auto& [ours, number] : descriptors) posix_spawn_file_actions_adddup2(&actions, ours, number);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        static int launches = 0;
        const std::string mark = "LUMACAST_TEST_LAUNCH=" + std::to_string(getpid()) + "." + std::to_string(++launches);
        const pid_t pid = SpawnProgram(args, &actions, &attributes, mark);
        if (pid < 0) Failed("could not start " + args[0] + ": " + std::strerror(errno));
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (pid > 0) {
            programs_.push_back(pid);
            marks_[pid] = mark;
            LaunchedPrograms& launched = LaunchedPrograms::Of();
            std::lock_guard<std::mutex> hold(launched.lock);
            launched.pids.push_back(pid);
        }
        return pid;
    }

    // The processes of a program it launched that run now (stopped ones included, zombies
    // not): the program, if it runs, and every process started from it, however far down.
    std::vector<pid_t> ProcessesOf(pid_t pid) const {
        std::vector<pid_t> out;
        auto it = marks_.find(pid);
        if (it == marks_.end()) return out;
        for (const testsupport::ProcStat& p : testsupport::Processes())
            if (p.fields[0] != "Z" && StartedWith(p.pid, it->second)) out.push_back(p.pid);
        return out;
    }

    // The exit status of a program it launched (128 + the signal that ended it); -1 when it
    // still runs after a minute and a half. One still running after thirty seconds has what
    // each of its threads was doing then kept for Errors(), so that a hang can be told from
    // an end slowed by a loaded machine.
    int WaitEnded(pid_t pid) {
        int status = -1;
        if (WaitLong([&] { return (status = Ended(pid)) != -1; })) return status;
        failure_ += "still running after 30 s; its threads then:\n" + ThreadsOf(pid);
        WaitLong([&] { return (status = Ended(pid)) != -1; }, 6);
        if (status != -1) failure_ += "it ended later\n";
        return status;
    }
    // What each thread of a running program is doing (ThreadStacks).
    static std::string ThreadsOf(pid_t pid) { return ThreadStacks(pid); }
    // The exit status now, -1 while it runs.
    int Ended(pid_t pid) {
        auto it = exits_.find(pid);
        if (it != exits_.end()) return it->second;
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, WNOHANG, &usage) != pid) return -1;
        usage_[pid] = usage;
        return exits_[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The resources an ended program used (processor time, page faults); null while it runs.
    const rusage* Usage(pid_t pid) {
        if (Ended(pid) == -1) return nullptr;
        auto it = usage_.find(pid);
        return it == usage_.end() ? nullptr : &it->second;
    }
    // Ends a program it launched: sent `signal` (SIGTERM: asked, killed after about ten
    // seconds), then whatever it left running in its session and every process started from
    // it that still runs (stopped ones too) is killed (a session's number is not given to
    // another process while one of its own lives). Its exit status.
    int End(pid_t pid, int signal = SIGTERM) {
        siginfo_t info{};
        // Not ended, and still a child of this process (not waited for elsewhere).
        if (Ended(pid) == -1 && waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            kill(pid, signal);
            if (!WaitFor([&] { return Ended(pid) != -1; })) {
                kill(pid, SIGKILL);
                WaitLong([&] { return Ended(pid) != -1; });
            }
        }
        for (const testsupport::ProcStat& p : testsupport::Processes())
            if (p.fields.size() > 3 && std::atoi(p.fields[3].c_str()) == pid) kill(p.pid, SIGKILL);
        // What it left elsewhere: killed until none is left (one may still start another
        // while the sweep goes on). SIGKILL ends a stopped process too.
        WaitFor([&] {
            const std::vector<pid_t> left = ProcessesOf(pid);
            for (pid_t p : left) kill(p, SIGKILL);
            return left.empty();
        });
        // Swept once: a later process may be given the number.
        programs_.erase(std::remove(programs_.begin(), programs_.end(), pid), programs_.end());
        marks_.erase(pid);
        {
            LaunchedPrograms& launched = LaunchedPrograms::Of();
            std::lock_guard<std::mutex> hold(launched.lock);
            std::erase(launched.pids, pid);
        }
        return Ended(pid);
    }
    // Waits for the program's end without a bound or a polling gap (for benches, which time
    // it); its exit status.
    int Join(pid_t pid) {
        if (Ended(pid) == -1) {
            int status = 0;
            rusage usage{};
            if (wait4(pid, &status, 0, &usage) == pid) {
                usage_[pid] = usage;
                exits_[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return Ended(pid);
    }
    // Waits until the file holds `text`, about thirty seconds at most.
    static bool Wrote(const std::string& path, const std::string& text) {
        return WaitLong([&] { return ReadFile(path).find(text) != std::string::npos; });
    }

    // The id of the visible window with exactly this title, waiting up to about thirty
    // seconds; "" when none came.
    std::string Window(const std::string& title) const { return WaitForWindow("^" + title + "$"); }
    // The first visible window whose title matches the pattern (xdotool's), waiting the same.
    std::string WindowMatching(const std::string& pattern) const { return WaitForWindow(pattern); }
    // The same, without waiting.
    std::string WindowNow(const std::string& title) const {
        std::string id = SearchWindows("--onlyvisible --name '^" + title + "$'");
        return id.substr(0, id.find('\n'));
    }
    // How many windows the started programs show now (menus and drop-down lists too).
    int ShownWindows() const {
        const std::string ids = SearchWindows("--onlyvisible --classname '^lumacast'");
        return int(std::count(ids.begin(), ids.end(), '\n'));
    }
    // The window the window manager holds for the active one (xdotool's getactivewindow);
    // empty when none.
    std::string ActiveWindow() const {
        std::string id = Capture("xdotool getactivewindow");
        return id.substr(0, id.find('\n'));
    }
    // Whether the window with this title went, waiting up to about thirty seconds.
    bool Gone(const std::string& title) const { return WaitLong([&] { return WindowNow(title).empty(); }); }

    // A click at (x, y) of the window, and keys or text for the focused window (without a
    // window manager: the one under the pointer), or sent to the window named.
    void Click(const std::string& window, int x, int y, int button = 1) const {
        Capture("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click " +
                std::to_string(button));
    }
    void Keys(const std::string& keys, const std::string& window = "") const {
        Capture("xdotool key " + (window.empty() ? "" : "--window " + window + " ") + keys);
    }
    void Type(const std::string& text, const std::string& window = "") const {
        Capture("xdotool type " + (window.empty() ? "" : "--window " + window + " ") + "--delay 5 " +
                testsupport::ShellQuote(text));
    }
    // A gesture in xdotool's words, its commands chained ("mousemove 10 20 mousedown 1
    // mousemove ... mouseup 1", "windowactivate --sync ID key Return"): drags, hovers, presses
    // held across a check, keys for a window raised first.
    void Gesture(const std::string& commands) const { Capture("xdotool " + commands); }

    // A picture of the window ("root": the whole screen) written to `path`; gives the path.
    // When the window is not shown (it went, or closes while it is read) no picture is left
    // there, not even an earlier one: what the test then reads from it says nothing drew.
    std::string Shot(const std::string& window, const std::string& path) const {
        Capture(ShotCommand(window, path));
        return path;
    }

    // A picture of the window in the folder that outlives the test (Artifacts()).
    std::string Keep(const std::string& window, const std::string& name) const { return Shot(window, Artifact(name)); }

    // The colour of the window's pixel (x, y) ("root": the screen's), as "#RRGGBB"; "" when
    // no picture could be taken.
    std::string PixelAt(const std::string& window, int x, int y) const {
        const std::string shot = Shot(window, Home("pixel.png"));
        const std::string txt = Capture("convert " + shot + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                        " -depth 8 txt:-");
        const std::size_t line = txt.find('\n');  // past the header line, which starts with '#' too
        const std::size_t hash = line == std::string::npos ? line : txt.find('#', line);
        return hash == std::string::npos ? "" : txt.substr(hash, 7);
    }
    // Where the window stands on the screen and its size; -1 for what xwininfo did not say.
    Place PlaceOf(const std::string& window) const { return WindowPlace(window); }

    // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW),
    // which also reaches a window that a modal dialog keeps from clicks. Needs python3-xlib.
    static bool CanAskToClose() { return std::system("/usr/bin/python3 -c 'import Xlib' 2>/dev/null") == 0; }
    void AskToClose(const std::string& window) const {
        Capture("/usr/bin/python3 -c \"from Xlib import display, X\nfrom Xlib.protocol import event\n"
                "d = display.Display()\nw = d.create_resource_object('window', " + window + ")\n"
                "w.send_event(event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'), "
                "data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0])))\nd.flush()\"");
    }

    // Waits until the window manager has handled every request and input event sent before
    // (a click it may answer by moving the focus, a window's map request): it is asked to
    // change the number of desktops, then back, and handles those only after them. Asked
    // again each time it is looked at, as a window manager can leave what it read
    // meanwhile unhandled until something new comes. False when it did not answer in about
    // thirty seconds.
    bool WindowManagerCaughtUp() {
        int count = -1;  // published during its start-up, after it took the screen
        return WaitLong([&] { return (count = Desktops()) > 0; }) && SetDesktops(count + 1) && SetDesktops(count);
    }

private:
    // The number of desktops the window manager published, -1 when none.
    static int Desktops() {
        const std::string now = Capture("xprop -root _NET_NUMBER_OF_DESKTOPS");
        const std::size_t at = now.find('=');
        return at == std::string::npos ? -1 : std::atoi(now.c_str() + at + 1);
    }
    static bool SetDesktops(int count) {
        return WaitLong([&] {
            Capture("xdotool set_num_desktops " + std::to_string(count));
            return Desktops() == count;
        });
    }
    bool Failed(const std::string& why) {
        failure_ = why + "\n";
        return false;
    }
    testsupport::TempDir home_;
    Xvfb xvfb_;
    pid_t manager_ = -1;
    std::vector<pid_t> programs_;
    std::map<pid_t, std::string> marks_;  // each launched program's mark (Launch)
    std::map<pid_t, int> exits_;
    std::map<pid_t, rusage> usage_;
    std::string failure_;
};

}  // namespace desktop
