// The converter against the ffmpeg command line doing the same job with the same settings:
//   FileToFlv     a 60-second 640x480 file (H.264 and AAC) to FLV, the normal FLV profile's settings
//   ChapterToFlv  a 60-second DVD chapter to FLV, the same settings
//   FileToMp4     the same file with the MP4 profile's settings (H.264 and AAC)
//   TitleToFlv    the chapters fixture's title of three 10 s chapters to FLV (the converter
//                 alone, on one processor and on every one)
//   CutCost/<case>  what a cut inside a group of pictures costs on the picture-group fixture
//                 (ctest -R fixture.dvd_gops makes it): a chapter whose first group is open
//                 (read from the group before it), a segment in a chapter's first group, and
//                 segments of H.264 in MPEG-TS before its second key picture (read from its
//                 first), and the open chapter on a copy damaged just before it (its unit
//                 before gives no pictures); bytes read (`read_kB`) and wall and processor
//                 time, on one processor
//   FileToProfile/<profile>  a 20-second 640x480 file (H.264 and AAC) with the defaults of each
//                 format's first shipped profile (assets/profile: codecs, bit rates, size,
//                 rate, sound), on 2 and on 8 processors, each with the machine otherwise
//                 idle (load:0) and beside a busy loop on every processor (load:1)
// Each run happens in a child process, so that its wall time, its processor time (user and
// system, every thread) and its peak memory are its own. The two sides take turns, and each
// ratio is the median of the pairs' ratios, so that a change of the machine's load touches
// both sides of a pair alike. The first argument (`cpus`) is the number of processors both
// sides may use (the first ones the bench may run on, as taskset gives them).
//
// The quality of the two outputs is compared as ffmpeg's psnr filter measures each against
// the source scaled to the output's size and rate (`psnr_db`, `cli_psnr_db`, their
// difference `psnr_gain_db`), their sizes as `size_ratio` (the converter's over the
// command line's, whose output is a single-pass encode at the same bit rate).
//
// With LUMACAST_BEFORE_LIBRARY naming other builds' libmorvconverter.so (scripts/
// bench-before-after builds them from commits), every turn of the comparisons with the
// command line converts with each of them too, their order turning from turn to turn, so
// that the code before a change is measured beside it on the same machine (counters
// <commit>_wall_ms, _cpu_ms, _wall_ratio, _cpu_ratio, the ratios to the same turn's
// command line).
//
// The inputs are made once by ffmpeg (and dvdauthor) under <build>/bench/converter.
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "libs/morvconverter/morvconverter.h"
#include "libs/morvdvdread/morvdvdread.h"
#include "libs/morvprofile/morvprofile.h"
#include "tests/libs/morvconverter/before_library.h"

namespace fs = std::filesystem;

namespace {

using before_library::Converter;

struct Settings {
    const char* format;
    const char* videoEncoder;
    const char* size;
    double rate;
    int videoKbit;
    const char* audioEncoder;
    int audioKbit, sampleRate, channels;
};

// The normal FLV profile's codecs and bit rates at a smaller size, and the MP4 profile's defaults.
constexpr Settings kFlv{"flv", "flv", "320x240", 25, 512, "libmp3lame", 64, 44100, 2};
constexpr Settings kMp4{"mp4", "libx264", "640x480", 25, 1000, "aac", 128, 44100, 2};

fs::path WorkDir() {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    return fs::path(build ? build : ".") / "bench" / "converter";
}

fs::path DiscDir() { return WorkDir() / "dvd60"; }
fs::path ClipPath(int seconds = 60) { return WorkDir() / ("clip" + std::to_string(seconds) + ".mp4"); }

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// A DVD with one title of one 60-second chapter (NTSC, two audio streams).
bool MakeDisc() {
    fs::path dir = DiscDir();
    if (fs::exists(dir / "VIDEO_TS/VTS_01_1.VOB")) return true;
    fs::create_directories(dir);
    std::string mpg = (dir / "title.mpg").string();
    bool ok = Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=60 "
                  "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 -map 0:v -map 1:a "
                  "-target ntsc-dvd -aspect 4:3 -b:v 4000k -ac 2 '" + mpg + "' && "
                  "VIDEO_FORMAT=NTSC dvdauthor -o '" + dir.string() + "' -t -c 0 '" + mpg + "' >/dev/null 2>&1 && "
                  "VIDEO_FORMAT=NTSC dvdauthor -o '" + dir.string() + "' -T >/dev/null 2>&1");
    fs::remove(mpg);
    return ok && fs::exists(dir / "VIDEO_TS/VTS_01_1.VOB");
}

// A 640x480 clip at 25 frames per second, as a camera or a download gives one.
bool MakeClip(int seconds = 60) {
    if (fs::exists(ClipPath(seconds))) return true;
    fs::create_directories(WorkDir());
    const std::string part = (WorkDir() / "clip.part.mp4").string(), length = std::to_string(seconds);
    return Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=25:duration=" + length +
               " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + length + " -c:v libx264 -b:v 2000k "
               "-pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 '" + part + "'") &&
           std::rename(part.c_str(), ClipPath(seconds).c_str()) == 0;
}

struct Measure {
    double wall = 0, cpu = 0;  // seconds
    long peakKb = 0;
    bool ok = false;
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Keeps the calling process to the first `count` processors it may run on.
void UseProcessors(int count) {
    cpu_set_t all, some;
    CPU_ZERO(&some);
    if (sched_getaffinity(0, sizeof all, &all) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some);
    sched_setaffinity(0, sizeof some, &some);
}

// Other work beside the runs: a busy loop on each processor the bench may run on, each in
// a child process of its own, ended with the object.
class BusyLoad {
public:
    BusyLoad() {
        cpu_set_t all;
        if (sched_getaffinity(0, sizeof all, &all) != 0) return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &all)) continue;
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
            }
            if (pid > 0) loops_.push_back(pid);
        }
    }
    ~BusyLoad() {
        for (pid_t pid : loops_) kill(pid, SIGKILL);
        for (pid_t pid : loops_) waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<pid_t> loops_;
};

// Runs fn in a child process on `processors` processors: wall time, processor time and
// peak resident memory of the child (its threads and the processes it waited for included).
template <typename Fn>
Measure InChild(Fn fn, int processors) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        UseProcessors(processors);
        _exit(fn());
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    m.peakKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

void Fill(GroupMediaUIOption* g, const Settings& s, const fs::path& output) {
    g->videoEncoder = strdup(s.videoEncoder);
    g->audioEncoder = strdup(s.audioEncoder);
    g->frameSize = strdup(s.size);
    g->frameRate = float(s.rate);
    g->videoBitrate = s.videoKbit;
    g->audioBitrate = s.audioKbit;
    g->audioSampleRate = s.sampleRate;
    g->audioChannels = s.channels;
    std::snprintf(g->outputPath, sizeof g->outputPath, "%s", output.c_str());
}

int ChapterWithLibrary(const Settings& s, const Converter& c, const fs::path& output) {
    fs::path dir = DiscDir();
    std::string ifo = (dir / "VIDEO_TS/VTS_01_0.IFO").string();
    DvdTitle title{};
    title.present = 1;
    title.ifoPath = ifo.c_str();
    title.titleSetNumber = 1;
    title.titleSetTitle = 1;
    DvdChapter chapter{};
    chapter.present = 1;
    chapter.lengthMs = 60000;
    chapter.title = &title;
    title.chapterCount = 1;
    title.chapters = &chapter;
    DvdDisc disc{};
    GroupMediaUIOption* g = nullptr;
    c.createGroup(&g, &disc, s.format, 0);
    MediaUIOption* in = c.createInput(g, &chapter);
    in->subtitleId = -1;
    Fill(g, s, output);
    int r = c.convert(g, s.format, 0);
    c.freeGroup(&g);
    return r;
}

int FileWithLibrary(const Settings& s, int seconds, const Converter& c, const fs::path& output) {
    GroupMediaUIOption* g = nullptr;
    c.createFileGroup(&g, s.format, 0);
    // Stretched to the output's frame as the command line's -s does (the same for a 4:3 size).
    c.createFileInput(g, ClipPath(seconds).c_str())->aspect = strdup("full");
    Fill(g, s, output);
    int r = c.convert(g, s.format, 0);
    c.freeGroup(&g);
    return r;
}

// The command line's job: `input` is its input options and input.
int WithCommandLine(const Settings& s, const std::string& input) {
    std::string cmd = "exec ffmpeg -nostdin -loglevel error -y " + input + " -c:v " + s.videoEncoder + " -b:v " +
                      std::to_string(s.videoKbit) + "k -s " + s.size + " -r " + std::to_string(s.rate) + " -c:a " +
                      s.audioEncoder + " -b:a " + std::to_string(s.audioKbit) + "k -ar " +
                      std::to_string(s.sampleRate) + " -ac " + std::to_string(s.channels) + " '" +
                      (WorkDir() / (std::string("cli.") + s.format)).string() + "'";
    return execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
}

// The mean PSNR (dB) of a video file's pictures against the source's, scaled to the
// output's size and rate; 0 when ffmpeg cannot tell.
double Psnr(const fs::path& output, const std::string& sourceInput, const Settings& s) {
    std::string size = s.size;
    size[size.find('x')] = ':';
    std::string cmd = "ffmpeg -nostdin -hide_banner -i '" + output.string() + "' " + sourceInput +
                      " -lavfi '[1:v]scale=" + size + ":flags=bicubic,fps=" + std::to_string(s.rate) +
                      "[ref];[0:v][ref]psnr' -f null - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    double average = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, p))
        if (const char* at = std::strstr(line, "average:")) average = std::atof(at + 8);
    pclose(p);
    return average;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of one library's runs and of their ratios to the command line's of the same
// turn, as counters `prefix`wall_ms and so on.
struct Side {
    std::vector<double> wall, cpu, wallRatio, cpuRatio;
    long peak = 0;
    void Add(const Measure& m, const Measure& cli) {
        wall.push_back(m.wall), cpu.push_back(m.cpu), wallRatio.push_back(m.wall / cli.wall),
            cpuRatio.push_back(m.cpu / cli.cpu);
        peak = std::max(peak, m.peakKb);
    }
    void Report(benchmark::State& state, const std::string& prefix) const {
        state.counters[prefix + "wall_ms"] = 1000 * Median(wall);
        state.counters[prefix + "cpu_ms"] = 1000 * Median(cpu);
        state.counters[prefix + "wall_ratio"] = Median(wallRatio);
        state.counters[prefix + "cpu_ratio"] = Median(cpuRatio);
    }
};

// Each iteration runs the converter (and each library of before, their order turning from
// turn to turn) and then the command line, all on `processors` processors, with a busy
// loop on every processor beside them when `load`. `library(converter, output)` converts
// with the library's exports into `output`. The reported time is the converter's wall
// time; the counters carry the medians of every side and of the ratios, and the outputs'
// quality and size.
template <typename Library, typename CommandLine>
void Compare(benchmark::State& state, const Settings& s, const std::string& sourceInput, Library library,
             CommandLine commandLine, int processors, bool load = false) {
    const auto& paths = before_library::Paths();
    const fs::path mine = WorkDir() / (std::string("library.") + s.format), theirs = WorkDir() / (std::string("cli.") + s.format);
    std::vector<Side> sides(1 + paths.size());  // this build's library first
    std::vector<double> cliWall, cliCpu;
    long cliPeak = 0;
    std::optional<BusyLoad> busy;
    if (load) busy.emplace();
    std::size_t turn = 0;
    for (auto _ : state) {
        std::vector<Measure> runs(sides.size());
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t i = (k + turn) % sides.size();
            runs[i] = InChild(
                [&] {
                    Converter c;
                    if (i > 0 && !before_library::Load(paths[i - 1], c)) return 1;
                    return library(c, i == 0 ? mine : WorkDir() / (before_library::Label(i - 1) + "." + s.format));
                },
                processors);
        }
        ++turn;
        const Measure b = InChild(commandLine, processors);
        for (const Measure& a : runs)
            if (!a.ok || !b.ok) return state.SkipWithError(a.ok ? "ffmpeg failed" : "the converter failed");
        state.SetIterationTime(runs[0].wall);
        for (std::size_t i = 0; i < sides.size(); ++i) sides[i].Add(runs[i], b);
        cliWall.push_back(b.wall), cliCpu.push_back(b.cpu);
        cliPeak = std::max(cliPeak, b.peakKb);
    }
    busy.reset();
    sides[0].Report(state, "");
    for (std::size_t i = 1; i < sides.size(); ++i) sides[i].Report(state, before_library::Label(i - 1) + "_");
    state.counters["cli_wall_ms"] = 1000 * Median(cliWall);
    state.counters["cli_cpu_ms"] = 1000 * Median(cliCpu);
    state.counters["peak_rss_MiB"] = double(sides[0].peak) / 1024.0;
    state.counters["cli_peak_rss_MiB"] = double(cliPeak) / 1024.0;
    const double psnr = Psnr(mine, sourceInput, s), cliPsnr = Psnr(theirs, sourceInput, s);
    state.counters["psnr_db"] = psnr;
    state.counters["cli_psnr_db"] = cliPsnr;
    state.counters["psnr_gain_db"] = psnr - cliPsnr;
    std::error_code ec;
    const auto size = fs::file_size(mine, ec), cliSize = fs::file_size(theirs, ec);
    state.counters["size_ratio"] = cliSize ? double(size) / double(cliSize) : 0;
}

std::string ClipInput(int seconds = 60) { return "-i '" + ClipPath(seconds).string() + "'"; }
std::string ChapterInput() { return "-i '" + (DiscDir() / "VIDEO_TS/VTS_01_1.VOB").string() + "'"; }

void BM_FileToFlv(benchmark::State& state) {
    if (!MakeClip()) return state.SkipWithError("the clip could not be made (ffmpeg)");
    Compare(state, kFlv, ClipInput(), [](const Converter& c, const fs::path& out) { return FileWithLibrary(kFlv, 60, c, out); },
            [] { return WithCommandLine(kFlv, ClipInput()); }, int(state.range(0)));
}

void BM_ChapterToFlv(benchmark::State& state) {
    if (!MakeDisc()) return state.SkipWithError("the DVD could not be made (ffmpeg, dvdauthor)");
    Compare(state, kFlv, ChapterInput(), [](const Converter& c, const fs::path& out) { return ChapterWithLibrary(kFlv, c, out); },
            [] { return WithCommandLine(kFlv, ChapterInput() + " -map 0:v:0 -map 0:a:0"); }, int(state.range(0)));
}

void BM_FileToMp4(benchmark::State& state) {
    if (!MakeClip()) return state.SkipWithError("the clip could not be made (ffmpeg)");
    Compare(state, kMp4, ClipInput(), [](const Converter& c, const fs::path& out) { return FileWithLibrary(kMp4, 60, c, out); },
            [] { return WithCommandLine(kMp4, ClipInput()); }, int(state.range(0)));
}

// The three-chapter title of the chapters fixture (ctest -R fixture.dvd_chapters makes it)
// to FLV with the normal FLV profile's settings, its chapters as the worker gives them (one
// input each, over its whole length), on state.range(0) processors (0: every one). Only
// the converter runs; a run that fails counts in `failed_runs` and its time still counts.
int TitleWithLibrary(const Settings& s) {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    const std::string root = std::string(build ? build : ".") + "/fixtures/dvd_chapters";
    DvdDisc* disc = nullptr;
    if (parseDVD(&disc, root.c_str(), 0) != 0 || disc->titleSetCount < 1 || disc->titleSets[0].titleCount < 1) return 2;
    DvdTitle& title = disc->titleSets[0].titles[0];
    GroupMediaUIOption* g = nullptr;
    createGroupMediaUIOptionForDVD(&g, disc, s.format, 0);
    for (int c = 0; c < title.chapterCount; ++c) {
        MediaUIOption* in = createMediaUIOptionForDVD(g, &title.chapters[c]);
        in->subtitleId = -1;
        in->trimLength = title.chapters[c].lengthSeconds;
    }
    Fill(g, s, WorkDir() / (std::string("title.") + s.format));
    int r = converteToMedia(g, s.format, 0);
    freeGroupMediaUIOption(&g);
    return r;
}

void BM_TitleToFlv(benchmark::State& state) {
    fs::create_directories(WorkDir());
    std::vector<double> wall, cpu;
    int failed = 0;
    const int processors = state.range(0) > 0 ? int(state.range(0)) : CPU_SETSIZE;
    for (auto _ : state) {
        Measure m = InChild([] { return TitleWithLibrary(kFlv); }, processors);
        state.SetIterationTime(m.wall);
        wall.push_back(m.wall), cpu.push_back(m.cpu);
        failed += !m.ok;
    }
    state.counters["wall_ms"] = 1000 * Median(wall);
    state.counters["cpu_ms"] = 1000 * Median(cpu);
    state.counters["failed_runs"] = failed;
}

// The picture-group fixture's cuts: a title set's chapter (from 0) with an exact trim
// (start, length; 0 and 0: whole), or a file of the fixture with one; on the fixture or on
// its damaged copy (DamagedGopFixture).
struct Cut {
    const char* name;
    int titleSet, chapter;  // 0: `file`
    const char* file;
    double start, length;
    bool damaged = false;
};
constexpr Cut kCuts[] = {
    {"open_chapter", 2, 1, nullptr, 0, 0},         {"open_chapter_segment", 2, 1, nullptr, 0.2, 1},
    {"closed_first_group", 1, 1, nullptr, 0.12, 1}, {"ts_before_second_key", 0, 0, "h264_long.ts", 9, 1},
    {"ts_early", 0, 0, "h264_long.ts", 3, 1},      {"open_chapter_damaged_before", 2, 1, nullptr, 0, 0, true},
};

fs::path GopFixture() {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    return fs::path(build ? build : ".") / "fixtures" / "dvd_gops";
}

fs::path DamagedGopFixture() { return WorkDir() / "dvd_gops_damaged"; }

// Makes DamagedGopFixture anew: a copy of the fixture's disc with zeros over the last 3
// sectors before title set 2's second chapter (its second cell, as its units' navigation
// packs name it), as a copy of a damaged disc holds them. False when it cannot be made.
bool MakeDamagedGopFixture() {
    const fs::path copy = DamagedGopFixture();
    std::error_code e;
    fs::remove_all(copy, e);
    fs::create_directories(copy, e);
    fs::copy(GopFixture() / "VIDEO_TS", copy / "VIDEO_TS", e);
    std::FILE* f = e ? nullptr : std::fopen((copy / "VIDEO_TS" / "VTS_02_1.VOB").c_str(), "r+b");
    if (!f) return false;
    std::vector<unsigned char> pack(2048);
    long chapter = -1;
    for (long at = 0; chapter < 0 && std::fread(pack.data(), 1, pack.size(), f) == pack.size(); at += 2048)
        if (pack[0x11] == 0xBB && pack[0x29] == 0xBF && pack[0x422] == 2) chapter = at;
    const std::vector<unsigned char> zeros(3 * 2048);
    const bool ok = chapter >= long(zeros.size()) && std::fseek(f, chapter - long(zeros.size()), SEEK_SET) == 0 &&
                    std::fwrite(zeros.data(), 1, zeros.size(), f) == zeros.size();
    return std::fclose(f) == 0 && ok;
}

// The bytes the process has read so far (every read of a file or the disc).
long long BytesRead() {
    FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) return -1;
    char line[128];
    long long bytes = -1;
    while (std::fgets(line, sizeof line, io))
        if (std::sscanf(line, "rchar: %lld", &bytes) == 1) break;
    std::fclose(io);
    return bytes;
}

// Converts the cut to FLV and leaves the bytes read meanwhile in <work>/cut.read.
int CutWithLibrary(const Cut& c) {
    DvdDisc* disc = nullptr;
    GroupMediaUIOption* g = nullptr;
    MediaUIOption* in = nullptr;
    if (c.titleSet > 0) {
        const fs::path root = c.damaged ? DamagedGopFixture() : GopFixture();
        if (parseDVD(&disc, root.c_str(), 0) != 0 || disc->titleSetCount < c.titleSet) return 2;
        createGroupMediaUIOptionForDVD(&g, disc, "flv", 0);
        in = createMediaUIOptionForDVD(g, &disc->titleSets[c.titleSet - 1].titles[0].chapters[c.chapter]);
    } else {
        createGroupMediaUIOption(&g, "flv", 0);
        in = createMediaUIOption(g, (GopFixture() / c.file).c_str());
    }
    in->subtitleId = -1;
    in->trimStartExact = c.start;
    in->trimLengthExact = c.length;
    Fill(g, kFlv, WorkDir() / "cut.flv");
    const long long before = BytesRead();
    const int r = converteToMedia(g, "flv", 0);
    const long long read = BytesRead() - before;
    freeGroupMediaUIOption(&g);
    if (FILE* f = std::fopen((WorkDir() / "cut.read").c_str(), "w")) {
        std::fprintf(f, "%lld\n", read);
        std::fclose(f);
    }
    return r;
}

void BM_CutCost(benchmark::State& state, const Cut& c) {
    if (!fs::exists(GopFixture() / "VIDEO_TS")) return state.SkipWithError("no picture-group fixture (ctest -R fixture.dvd_gops)");
    fs::create_directories(WorkDir());
    if (c.damaged && !MakeDamagedGopFixture()) return state.SkipWithError("the damaged copy could not be made");
    std::vector<double> wall, cpu, read;
    for (auto _ : state) {
        Measure m = InChild([&c] { return CutWithLibrary(c); }, 1);
        if (!m.ok) return state.SkipWithError("the converter failed");
        state.SetIterationTime(m.wall);
        wall.push_back(m.wall), cpu.push_back(m.cpu);
        if (FILE* f = std::fopen((WorkDir() / "cut.read").c_str(), "r")) {
            long long bytes = 0;
            if (std::fscanf(f, "%lld", &bytes) == 1) read.push_back(double(bytes) / 1024);
            std::fclose(f);
        }
    }
    state.counters["wall_ms"] = 1000 * Median(wall);
    state.counters["cpu_ms"] = 1000 * Median(cpu);
    state.counters["read_kB"] = Median(read);
}

const bool kCutsRegistered = [] {
    for (const Cut& c : kCuts)
        benchmark::RegisterBenchmark((std::string("BM_CutCost/") + c.name).c_str(), BM_CutCost, c)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(7);
    return true;
}();

// The default of a profile's parameter `name`.
const char* Default(const ProfileEntry& p, const char* name) {
    for (int i = 0; i < p.ParamCount; ++i)
        if (std::strcmp(p.Params[i].Name, name) == 0) return p.Params[i].Options[p.Params[i].DefaultIndex].Value;
    return "";
}

// The first shipped profile of each output format, read as the program reads them, with
// its defaults (the records live as long as the process).
std::vector<std::pair<std::string, Settings>> ShippedFormats() {
    static ProfileList list{};
    praseXMLFolder(LUMACAST_SOURCE_DIR "/assets/profile", &list);
    std::vector<std::pair<std::string, Settings>> formats;
    for (int i = 0; i < list.Count; ++i) {
        const ProfileEntry& p = list.Entries[i];
        if (std::any_of(formats.begin(), formats.end(), [&](auto& f) { return f.second.format == std::string(p.FormatName); }))
            continue;
        formats.emplace_back(p.ProfileName, Settings{p.FormatName, Default(p, "vcodec"), Default(p, "s"),
                                                     std::atof(Default(p, "r")), std::atoi(Default(p, "b")),
                                                     Default(p, "acodec"), std::atoi(Default(p, "ab")),
                                                     std::atoi(Default(p, "ar")), std::atoi(Default(p, "ac"))});
    }
    return formats;
}

constexpr int kProfileClipSeconds = 20;

// Arguments: processors, and 1 for a busy loop on every processor beside the runs.
void BM_FileToProfile(benchmark::State& state, const Settings& s) {
    if (!MakeClip(kProfileClipSeconds)) return state.SkipWithError("the clip could not be made (ffmpeg)");
    Compare(state, s, ClipInput(kProfileClipSeconds), [&](const Converter& c, const fs::path& out) { return FileWithLibrary(s, kProfileClipSeconds, c, out); },
            [&] { return WithCommandLine(s, ClipInput(kProfileClipSeconds)); }, int(state.range(0)),
            state.range(1) != 0);
}

const bool kProfilesRegistered = [] {
    for (auto& [name, settings] : ShippedFormats())
        benchmark::RegisterBenchmark(("BM_FileToProfile/" + name).c_str(), BM_FileToProfile, settings)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->ArgNames({"cpus", "load"})
            ->ArgsProduct({{2, 8}, {0, 1}});
    return true;
}();

BENCHMARK(BM_TitleToFlv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(1)->Arg(0);
BENCHMARK(BM_FileToFlv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(2)->Arg(8);
BENCHMARK(BM_ChapterToFlv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(2)->Arg(8);
BENCHMARK(BM_FileToMp4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(2)->Arg(8);

}  // namespace
