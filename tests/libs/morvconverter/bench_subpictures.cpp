// What a DVD sub-picture stream costs the converter and the preview player, against the
// same file without it (subtitle -1), each run in a child process of its own:
//   Huge        100 sub-pictures, each declared 4096 x 4096 and fully opaque (4 KB each in
//               the file), over 3 s of 320x240 video
//   InOrder     200,000 tiny sub-pictures in the order they show
//   Alternating the same whose start times alternate between now and ten minutes on
//   LongTitle   one hour of 720x480 video in one program stream (a title of one chapter)
//               with a page of eight lines of text every second, some 15 KB each (55 MB
//               of sub-pictures), converted on one processor (`/1`) and on every one
//               (`/0`, in pieces); also the processor time of each (`with_cpu_s`,
//               `without_cpu_s`), which the machine's load moves less than the wall time
// Each reports the wall time and peak resident memory with the stream (`with_s`,
// `with_mb`) and without it (`without_s`, `without_mb`). The player plays the file to its
// end in real time (3 s), so its wall time says little; its memory does.
//
// The files are made once under <build>/bench/subpictures.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "libs/morvconverter/morvconverter.h"
#include "support/play_to_end.h"
#include "support/subpicture_bombs.h"

namespace fs = std::filesystem;

namespace {

fs::path WorkDir() {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    return fs::path(build ? build : ".") / "bench" / "subpictures";
}

std::string File(const char* name, const testsupport::SubPictureEvents& events) {
    fs::create_directories(WorkDir());
    const fs::path path = WorkDir() / (std::string(name) + ".mkv");
    if (!fs::exists(path) && !testsupport::MakeSubPictureFile(path.string(), 3, events).empty()) return "";
    return path.string();
}

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
    double peakMb = 0;
    bool ok = false;
};

template <typename Fn>
Measure InChild(Fn fn) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakMb = double(usage.ru_maxrss) / 1024;
    m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Converts on the first processor only when `one`.
int ConvertOn(bool one, const std::string& input, int subtitle);

int Convert(const std::string& input, int subtitle) { return ConvertOn(false, input, subtitle); }

int ConvertOn(bool one, const std::string& input, int subtitle) {
    cpu_set_t set;
    if (one && sched_getaffinity(0, sizeof set, &set) == 0) {
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &set)) ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    GroupMediaUIOption* g = nullptr;
    createGroupMediaUIOption(&g, "flv", 0);
    MediaUIOption* m = createMediaUIOption(g, input.c_str());
    if (!m) return 2;
    m->subtitleId = subtitle;
    g->videoEncoder = strdup("flv");
    g->audioEncoder = strdup("libmp3lame");
    g->frameSize = strdup("320x240");
    g->frameRate = 25;
    g->videoBitrate = 400;
    g->prepared = 1;
    const std::string out = (WorkDir() / ("out" + std::to_string(getpid()) + ".flv")).string();
    std::snprintf(g->outputPath, sizeof g->outputPath, "%s", out.c_str());
    const int r = converteToMedia(g, "flv", 0);
    freeGroupMediaUIOption(&g);
    fs::remove(out);
    return r;
}

int Play(const std::string& input, int subtitle) { return playtest::PlayToEnd(input, subtitle, std::chrono::seconds(600)); }

template <int (*Run)(const std::string&, int)>
void Case(benchmark::State& state, const char* name, testsupport::SubPictureEvents events) {
    const std::string input = File(name, events);
    if (input.empty()) {
        state.SkipWithError("the file could not be made");
        return;
    }
    for (auto _ : state) {
        const Measure without = InChild([&] { return Run(input, -1); });
        const Measure with = InChild([&] { return Run(input, 0); });
        if (!without.ok || !with.ok) state.SkipWithError("a run failed");
        state.counters["without_s"] = without.seconds;
        state.counters["with_s"] = with.seconds;
        state.counters["without_mb"] = without.peakMb;
        state.counters["with_mb"] = with.peakMb;
    }
}

// The long title: made once (some minutes), its size in `subpictures_mb`.
void LongTitle(benchmark::State& state) {
    fs::create_directories(WorkDir());
    const fs::path path = WorkDir() / "longtitle.mpg";
    testsupport::SubPictureEvents events{3600, 0, 1.0};
    events.page = true;
    events.atTheirTime = true;
    if (!fs::exists(path) &&
        !testsupport::MakeSubPictureProgramStream(path.string(), 3602, events, "testsrc2=size=720x480:rate=25").empty()) {
        state.SkipWithError("the file could not be made");
        return;
    }
    std::size_t bytes = 0;
    for (int i = 0; i < events.count; ++i) bytes += testsupport::subpicture_detail::Event(events, i).size();
    const bool one = state.range(0) == 1;
    for (auto _ : state) {
        const Measure without = InChild([&] { return ConvertOn(one, path.string(), -1); });
        const Measure with = InChild([&] { return ConvertOn(one, path.string(), 0); });
        if (!without.ok || !with.ok) state.SkipWithError("a run failed");
        state.counters["without_s"] = without.seconds;
        state.counters["with_s"] = with.seconds;
        state.counters["without_mb"] = without.peakMb;
        state.counters["with_mb"] = with.peakMb;
        state.counters["without_cpu_s"] = without.cpuSeconds;
        state.counters["with_cpu_s"] = with.cpuSeconds;
        state.counters["subpictures_mb"] = double(bytes) / (1 << 20);
    }
}

const testsupport::SubPictureEvents kHuge{100, 4096, 0.03, false};
const testsupport::SubPictureEvents kInOrder{200000, 2, 3.0 / 200000, false};
const testsupport::SubPictureEvents kAlternating{200000, 2, 3.0 / 200000, true};

void ConvertHuge(benchmark::State& s) { Case<Convert>(s, "huge", kHuge); }
void ConvertInOrder(benchmark::State& s) { Case<Convert>(s, "inorder", kInOrder); }
void ConvertAlternating(benchmark::State& s) { Case<Convert>(s, "alternating", kAlternating); }
void PlayHuge(benchmark::State& s) { Case<Play>(s, "huge", kHuge); }
void PlayInOrder(benchmark::State& s) { Case<Play>(s, "inorder", kInOrder); }
void PlayAlternating(benchmark::State& s) { Case<Play>(s, "alternating", kAlternating); }

BENCHMARK(ConvertHuge)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(ConvertInOrder)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(ConvertAlternating)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PlayHuge)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PlayInOrder)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PlayAlternating)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(LongTitle)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
