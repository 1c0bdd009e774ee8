// What the look for clock jumps costs a transport stream's open: getFileInfo on a
// 30-minute broadcast-rate TS (H.264 at 5 Mbit/s and AAC, one clock: the whole file is
// walked), the walk made anew each time (the file's time changed, so the process's memory
// of its last walks does not answer), with the file in the page cache (`warm`) and with its
// pages dropped first (`cold`, read from the disk), against an open the process has walked
// before (`remembered`: what the open costs without the walk).
//
//   cmake --build build-rel --target morvconverter_clock_bench
//   cd build-rel && LUMACAST_BUILD_DIR=$PWD ./bench/morvconverter_clock_bench
//
// The 30-minute file (1.1 GB) is made once into <build>/bench-media/.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "libs/morvconverter/morvconverter.h"
#include "libs/morvconverter/source.h"

namespace fs = std::filesystem;

namespace {

fs::path ThirtyMinutes() {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    const fs::path dir = fs::path(build ? build : ".") / "bench-media";
    const fs::path clip = dir / "clock-clip.ts", whole = dir / "thirty-minutes.ts";
    if (fs::exists(whole)) return whole;
    fs::create_directories(dir);
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    const std::string made =
        ffmpeg + "-f lavfi -i testsrc2=size=720x576:rate=25:duration=10 -f lavfi -i sine=f=440:d=10:r=48000 "
                 "-c:v libx264 -preset ultrafast -b:v 5M -maxrate 5M -bufsize 2M -g 50 -c:a aac -ac 2 '" +
        clip.string() + "' && " + ffmpeg + "-stream_loop 179 -i '" + clip.string() + "' -c copy '" +
        (dir / "part.ts").string() + "' && mv '" + (dir / "part.ts").string() + "' '" + whole.string() + "'";
    if (std::system(made.c_str()) != 0) return {};
    return whole;
}

// Opens the file as the job list does; the seconds it took.
double Open(const fs::path& file) {
    MediaInfo info{};
    std::snprintf(info.path, sizeof info.path, "%s", file.c_str());
    const auto start = std::chrono::steady_clock::now();
    const int r = getFileInfo(&info);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r == 0 && info.duration > 1790 && info.duration < 1810 ? seconds : -1;
}

// A new time on the file, so that its walk is not remembered.
void Touch(const fs::path& file) {
    static long tick = 0;
    const timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + ++tick, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// Drops the file's pages from the page cache.
void Drop(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// 0 warm, 1 cold, 2 remembered.
void BM_OpenTransportStream(benchmark::State& state) {
    const fs::path file = ThirtyMinutes();
    if (file.empty()) {
        state.SkipWithError("could not make the 30-minute file");
        return;
    }
    const int how = int(state.range(0));
    if (how == 2) Open(file);
    for (auto _ : state) {
        if (how != 2) Touch(file);
        if (how == 1) Drop(file);
        const double seconds = Open(file);
        if (seconds < 0) {
            state.SkipWithError("the file's length is not 30 minutes");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["MB"] = double(fs::file_size(file)) / 1e6;
    state.SetLabel(how == 0 ? "warm" : how == 1 ? "cold" : "remembered");
}

// The same 30 minutes with the clock 30 s ahead from its middle on (its halves remuxed,
// the second's stamps moved, joined byte for byte): a jump that falls between two of the
// places looked at.
fs::path ThirtyMinutesWithAJump() {
    const fs::path whole = ThirtyMinutes();
    if (whole.empty()) return {};
    const fs::path dir = whole.parent_path(), jump = dir / "thirty-minutes-jump.ts";
    if (fs::exists(jump)) return jump;
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    const std::string made = ffmpeg + "-i '" + whole.string() + "' -c copy -t 900 '" + (dir / "first.ts").string() +
                             "' && " + ffmpeg + "-ss 900 -i '" + whole.string() + "' -c copy -output_ts_offset 930 '" +
                             (dir / "second.ts").string() + "' && cat '" + (dir / "first.ts").string() + "' '" +
                             (dir / "second.ts").string() + "' > '" + (dir / "part.ts").string() + "' && mv '" +
                             (dir / "part.ts").string() + "' '" + jump.string() + "'";
    if (std::system(made.c_str()) != 0) return {};
    return jump;
}

// The rule that finds where a 1 GB transport stream's clock jumps, alone: the look a row's
// length takes (the file looked at in 32 places, walked whole where they are not steady)
// and the walk of every packet's header a conversion takes. Arguments: the file (0 one
// clock, 1 a jump of 30 s ahead at its middle), the walk (0 the row's look, 1 the
// conversion's), the page cache (0 warm, 1 cold). Counted: the stretches found.
void BM_FindClockJumps(benchmark::State& state) {
    const fs::path file = state.range(0) ? ThirtyMinutesWithAJump() : ThirtyMinutes();
    if (file.empty()) {
        state.SkipWithError("could not make the file");
        return;
    }
    const bool whole = state.range(1) != 0, cold = state.range(2) != 0;
    // Warm: every page of the file read once before (a look reads only a few of them).
    if (!cold) morvconv::ScanClock(file.string(), false, {0x101}, 0x100, true);
    std::size_t stretches = 0;
    for (auto _ : state) {
        Touch(file);
        if (cold) Drop(file);
        const auto start = std::chrono::steady_clock::now();
        // ffmpeg's PIDs: the pictures 0x100, the sound 0x101.
        stretches = morvconv::ScanClock(file.string(), false, {0x101}, 0x100, whole).size();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["MB"] = double(fs::file_size(file)) / 1e6;
    state.counters["stretches"] = double(stretches);
    state.SetLabel(std::string(state.range(0) ? "jump" : "one clock") + (whole ? ", whole walk" : ", row's look") +
                   (cold ? ", cold" : ", warm"));
}

}  // namespace

BENCHMARK(BM_FindClockJumps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}});
BENCHMARK(BM_OpenTransportStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1)->Arg(2);
