// What following drifting sound stamps costs (the sound timeline's soft compensation, a
// little resampling): 60 s of sound through the timeline as the FLV profile gives it (MP3:
// 16-bit planar, frames of 1152 at 44.1 kHz) and as the MP4 profile does (AAC: float planar,
// frames of 1024), with stamps in place (`steady`) and stamps 0.2 % ahead (`drift`); and a
// 60 s clip with each kind of stamps converted whole to FLV and to MP4, in processor time.
//
//   cmake --build build-bench --target morvconverter_sound_bench
//   cd build-bench && LUMACAST_BUILD_DIR=$PWD ./bench/morvconverter_sound_bench
//
// The clips are made once into <build>/bench-media/.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "libs/morvconverter/morvconverter.h"
#include "libs/morvconverter/sound_timeline.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100, kSeconds = 60;

void Timeline(benchmark::State& state, AVSampleFormat format, int frameSize, double pace) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->nb_samples = frameSize;
    av_channel_layout_copy(&f->ch_layout, &stereo);
    av_frame_get_buffer(f, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frameSize; ++i) {
            const double v = 0.5 * std::sin(2 * M_PI * 440 * i / kRate);
            if (format == AV_SAMPLE_FMT_FLTP) reinterpret_cast<float*>(f->data[c])[i] = float(v);
            else reinterpret_cast<std::int16_t*>(f->data[c])[i] = std::int16_t(v * 32767);
        }
    AVFrame* out = av_frame_alloc();
    const int frames = kSeconds * kRate / frameSize;
    for (auto _ : state) {
        morvconv::SoundTimeline t;
        t.Open(format, stereo, kRate, frameSize, false);
        t.Start();
        for (int i = 0; i < frames; ++i) {
            t.Place(*f, std::llround(double(i) * frameSize * pace));
            while (t.Next(out, false) > 0) av_frame_unref(out);
        }
        while (t.Next(out, true) > 0) av_frame_unref(out);
    }
    state.SetItemsProcessed(state.iterations() * frames * frameSize);
    av_frame_free(&out);
    av_frame_free(&f);
}

void BM_Timeline_mp3_steady(benchmark::State& s) { Timeline(s, AV_SAMPLE_FMT_S16P, 1152, 1.0); }
void BM_Timeline_mp3_drift(benchmark::State& s) { Timeline(s, AV_SAMPLE_FMT_S16P, 1152, 1.002); }
void BM_Timeline_aac_steady(benchmark::State& s) { Timeline(s, AV_SAMPLE_FMT_FLTP, 1024, 1.0); }
void BM_Timeline_aac_drift(benchmark::State& s) { Timeline(s, AV_SAMPLE_FMT_FLTP, 1024, 1.002); }
BENCHMARK(BM_Timeline_mp3_steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timeline_mp3_drift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timeline_aac_steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timeline_aac_drift)->Unit(benchmark::kMillisecond);

// A small 60 s clip with a tone, its sound stamps as they are or 0.2 % ahead (Matroska).
fs::path Clip(bool drift) {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    const fs::path dir = fs::path(build ? build : ".") / "bench-media";
    const fs::path steady = dir / "sound-steady.mkv", drifting = dir / "sound-drift.mkv";
    if (!fs::exists(drifting)) {
        fs::create_directories(dir);
        const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
        const std::string made =
            ffmpeg + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=60 -f lavfi -i sine=f=440:d=60:r=48000 "
                     "-c:v libx264 -preset ultrafast -g 50 -c:a aac -ac 2 '" + steady.string() + "' && " + ffmpeg +
            "-i '" + steady.string() + "' -c copy -bsf:a setts=ts=TS*1.002 '" + drifting.string() + "'";
        if (std::system(made.c_str()) != 0) return {};
    }
    return drift ? drifting : steady;
}

void Convert(benchmark::State& state, bool mp4, bool drift) {
    const fs::path in = Clip(drift);
    const fs::path out = in.parent_path() / (mp4 ? "sound-out.mp4" : "sound-out.flv");
    for (auto _ : state) {
        GroupMediaUIOption* g = nullptr;
        createGroupMediaUIOption(&g, mp4 ? "mp4" : "flv", 0);
        createMediaUIOption(g, in.c_str());
        g->formatName = strdup(mp4 ? "mp4" : "flv");
        g->videoEncoder = strdup(mp4 ? "libx264" : "flv");
        g->audioEncoder = strdup(mp4 ? "aac" : "libmp3lame");
        g->frameSize = strdup("160x120");
        g->videoBitrate = 200, g->audioBitrate = mp4 ? 128 : 64, g->audioChannels = 2, g->audioSampleRate = 44100;
        g->frameRate = 25, g->prepared = 1;
        std::snprintf(g->outputPath, sizeof g->outputPath, "%s", out.c_str());
        if (converteToMedia(g, g->formatName, 0) != 0) state.SkipWithError("the conversion failed");
        freeGroupMediaUIOption(&g);
    }
}
void BM_Convert_flv_steady(benchmark::State& s) { Convert(s, false, false); }
void BM_Convert_flv_drift(benchmark::State& s) { Convert(s, false, true); }
void BM_Convert_mp4_steady(benchmark::State& s) { Convert(s, true, false); }
void BM_Convert_mp4_drift(benchmark::State& s) { Convert(s, true, true); }
BENCHMARK(BM_Convert_flv_steady)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Convert_flv_drift)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Convert_mp4_steady)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Convert_mp4_drift)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

}  // namespace
