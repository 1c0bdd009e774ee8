// 16 MB through the clipboard between the program and xclip, against xclip to xclip with
// the same bytes in the same run, on a display of the benchmark's own (Xvfb).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/backends/x11.h"
#include "platform/windows/backend.h"
#include "platform/windows/clipboard.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include "support/selection.h"

namespace {

using namespace platform;
using namespace desktop;

// State shared by all benchmarks: the display session, 16 MiB of text and a file with the same
// bytes; ok is set only once every step has succeeded.
struct Setup {
    Session session;
    std::string text;
    std::string file;
    bool ok = false;
    Setup() {
        // Returns with ok false when a tool is missing, the session does not start, or the backend
        // in use is not x11.
        if (!Missing({"Xvfb", "xclip"}).empty() || !session.Start()) return;
        SetBackend(CreateX11Backend());
        if (Backend().Name() != "x11") return;
        // Appends numbered lines until at least 16 MiB, then cuts to exactly 16 << 20 = 16777216
        // bytes, possibly mid-line.
        for (int line = 0; text.size() < (16u << 20); ++line) text += "line " + std::to_string(line) + " \xC3\xBF\xE2\x82\xAC\n";
        text.resize(16u << 20);
        file = session.Home("text");
        std::ofstream(file, std::ios::binary) << text;
        ok = true;
    }
};

// Built on first call, so the session starts once per run, and only when some benchmark runs.
Setup& Env() {
    static Setup setup;
    return setup;
}

void RunServing(const std::vector<std::string>& args) { desktop::RunServing(Env().session, args, "/dev/null"); }

// Starts a process offering the file's bytes as the clipboard; returns its pid.
pid_t StartWriter() { return Offer(Env().session, Env().file); }

void WaitEnd(pid_t pid) { Env().session.Join(pid); }

// Baseline: one xclip serves the bytes and another reads them; both are joined, so each iteration
// ends with the transfer complete.
void BM_XclipToXclip(benchmark::State& state) {
    if (!Env().ok) return state.SkipWithError("no Xvfb or xclip");
    for (auto _ : state) {
        pid_t writer = StartWriter();
        pid_t reader = Env().session.Launch({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, "/dev/null");
        WaitEnd(reader);
        WaitEnd(writer);
    }
    // Each iteration moves the full text, so the three benchmarks report comparable throughput.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Env().text.size()));
}

void BM_ProgramToXclip(benchmark::State& state) {
    if (!Env().ok) return state.SkipWithError("no Xvfb or xclip");
    for (auto _ : state) {
        Clipboard()->SetAsText(Env().text);
        // This program keeps serving its copy while xclip reads it to /dev/null.
        RunServing({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Env().text.size()));
}

void BM_XclipToProgram(benchmark::State& state) {
    if (!Env().ok) return state.SkipWithError("no Xvfb or xclip");
    for (auto _ : state) {
        pid_t writer = StartWriter();
        std::string pasted = Clipboard()->AsText();
        // A paste shorter than the text marks the run as an error instead of reporting throughput
        // for it.
        if (pasted.size() != Env().text.size()) state.SkipWithError("short paste");
        benchmark::DoNotOptimize(pasted.data());
        WaitEnd(writer);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Env().text.size()));
}

// Wall-clock time, since most of the work runs in other processes, where CPU time of this one
// would miss it.
BENCHMARK(BM_XclipToXclip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramToXclip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XclipToProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
