// Start-up of the whole program as a user starts it, against the floor of the same run: a
// plain Xlib program that maps a window of the main window's size and puts the same
// background picture into it.
//
// Both run on a display of their own (Xvfb), one after the other, round after round. A run
// lasts from the start of the process until it reports, through the descriptor named by
// LUMACAST_PRESENTED_FD, that the server has its first window's picture; the process is
// then ended and its processor time (user and system, from its resource usage) read.
// Medians of wall and processor time are printed with their ratios to the floor, and the
// load average before and after.
//
// startup_process_bench [--runs N] [PROGRAM_FOLDER...]
// Without a folder the build's program folder is measured; several folders (an older build
// beside the new one) are measured in the same rounds.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/desktop.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The main window's size in the default skin and its background picture.
constexpr int kMainWidth = 820;
constexpr int kMainHeight = 600;
constexpr const char* kBackground = "Images/DefaultImage/main/Background.bmp";
constexpr int kReportFd = 3;
constexpr int kTimeoutMs = 60000;
constexpr const char* kFloorProgram = LUMACAST_STARTUP_FLOOR;
constexpr const char* kBuiltProgramFolder = LUMACAST_PROGRAM_DIR_DEFAULT;

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
    double userMs = 0;
    double faults = 0;
};

double Ms(const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

// Starts the program, waits for its report, ends it. False when it never reported.
bool RunOnce(desktop::Session& session, const std::vector<std::string>& args, const std::string& errorFile,
             Sample& sample) {
    desktop::ReportPipe report;
    if (!report.ok()) return false;
    auto start = Clock::now();
    pid_t pid = session.Launch(args, "/dev/null", errorFile, {{report.Writer(), kReportFd}});
    report.CloseWriter();
    if (pid <= 0) return false;
    bool reported = report.Line(kTimeoutMs).find('\n') != std::string::npos;
    auto end = Clock::now();
    session.End(pid, SIGKILL);
    const rusage* usage = session.Usage(pid);
    if (!usage) return false;
    sample.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    sample.cpuMs = Ms(usage->ru_utime) + Ms(usage->ru_stime);
    sample.userMs = Ms(usage->ru_utime);
    sample.faults = double(usage->ru_minflt + usage->ru_majflt);
    return reported;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Contender {
    std::string name;
    std::vector<std::string> args;
    std::vector<double> wall, cpu, user, faults;
};

std::string LoadText() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            folders.push_back(a);
    }
    if (folders.empty()) {
        const char* dir = std::getenv("LUMACAST_PROGRAM_DIR");
        folders.push_back(dir ? dir : kBuiltProgramFolder);
    }
    for (const std::string& f : folders)
        if (!fs::exists(fs::path(f) / "lumacast") || !fs::exists(fs::path(f) / kBackground)) {
            std::fprintf(stderr, "%s is not a built program folder\n", f.c_str());
            return 2;
        }
    if (!desktop::OnPath("Xvfb")) {
        std::fprintf(stderr, "Xvfb is not installed\n");
        return 2;
    }

    // A home and settings store of the bench's own: the program starts as at a user's first
    // start, and the user's own settings are never read or written.
    desktop::Session session;
    if (!session.Start()) {
        std::fprintf(stderr, "%s", session.Errors().c_str());
        return 2;
    }
    setenv("XDG_CONFIG_HOME", session.Home("config").c_str(), 1);
    setenv("LUMACAST_PRESENTED_FD", std::to_string(kReportFd).c_str(), 1);

    std::vector<Contender> contenders;
    contenders.push_back({"floor", {kFloorProgram, (fs::path(folders[0]) / kBackground).string(),
                                    std::to_string(kMainWidth), std::to_string(kMainHeight)}});
    for (const std::string& f : folders)
        contenders.push_back({f, {(fs::path(f) / "lumacast").string()}});

    std::string errorFile = session.Home("stderr.txt");
    std::string loadBefore = LoadText();
    // One round unmeasured, so that every file is in the page cache for both, and the
    // program's font matches are saved beside its settings, as after any earlier start.
    for (int round = -1; round < runs; ++round) {
        for (Contender& c : contenders) {
            Sample s;
            // A start that never reports is tried once more (a busy display server can drop a
            // new client); twice is a fault.
            if (!RunOnce(session, c.args, errorFile, s) && !RunOnce(session, c.args, errorFile, s)) {
                std::fprintf(stderr, "%s did not report its first picture:\n%s\n", c.name.c_str(),
                             desktop::ReadFile(errorFile).c_str());
                return 1;
            }
            if (round < 0) continue;
            c.wall.push_back(s.wallMs);
            c.cpu.push_back(s.cpuMs);
            c.user.push_back(s.userMs);
            c.faults.push_back(s.faults);
        }
    }
    std::string loadAfter = LoadText();

    double floorWall = Median(contenders[0].wall), floorCpu = Median(contenders[0].cpu);
    std::printf("start-up to the first window's picture on the server, medians of %d alternating runs\n", runs);
    std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), loadAfter.c_str());
    // Processor time split into the program's own (user) and the kernel's for it, and the
    // page faults (first touches of memory) behind much of the kernel's part.
    std::printf("%-50s %10s %10s %10s %10s %10s %10s\n", "", "wall ms", "cpu ms", "wall x", "cpu x", "user ms",
                "faults");
    for (const Contender& c : contenders) {
        double wall = Median(c.wall), cpu = Median(c.cpu);
        std::printf("%-50s %10.1f %10.1f %10.2f %10.2f %10.1f %10.0f\n", c.name.c_str(), wall, cpu,
                    floorWall > 0 ? wall / floorWall : 0, floorCpu > 0 ? cpu / floorCpu : 0, Median(c.user),
                    Median(c.faults));
    }
    return 0;
}
