// What making interlaced pictures whole costs and gives.
//   DeinterlaceFilter/<filter>  FFmpeg's deinterlacers that give one picture per frame, on
//                 one thread, over 60 NTSC DVD pictures (720x480) woven from a moving test
//                 picture at 60 pictures a second (top field first): processor milliseconds
//                 a picture and the luma PSNR against the true picture of the first field's moment
//                 ("weave" shows the pictures as they are).
//   CombingDecision/<pictures>  the converter's look at a picture's lines that decides
//                 whether it is made whole, over the same 60 woven pictures and over the 60
//                 whole pictures of their first fields' moments (which it reads to the end):
//                 processor microseconds a picture, and how many it found combed.
//   InterlacedTitle/<profile>/<size>/<processors>  a DVD title of such pictures, coded as
//                 fields (the converter deinterlaces it) and the same pictures coded as
//                 whole frames (it does not), converted with the defaults of every shipped
//                 profile (read from the build's program folder profile/, or assets/profile),
//                 by turns on 2 processors or on all the bench may use, each run in a child
//                 process: wall and processor time of each, the extra cost, and each
//                 output's PSNR against the true pictures at the output's size and rate.
//                 With LUMACAST_BEFORE_LIBRARY naming another build's libmorvconverter.so
//                 (scripts/bench-deinterlace-before-after builds one from a commit), every turn
//                 converts with that library too, so that before and after are measured
//                 side by side on the same machine (counters before_*). The title is 12 s
//                 long; LUMACAST_TITLE_SECONDS makes it longer (more pieces a processor).
//   GrainyFile/<profile>/<size>/<processors>, GrainyTitle/...  30 s of grainy NTSC video
//                 whose every field differs (a white box jumping between two places at
//                 every field, over noise that changes with every field, as camcorder and
//                 broadcast video is), coded as fields, against the same frames coded
//                 whole: as an MPEG-2 program stream file and as a DVD title, converted as
//                 above. Its extra cost is the deinterlacing's, the combing measure's on
//                 noise among it; no PSNR (the noise has no true picture).
//   TurnedClip/<profile>/<size>/<processors>  a phone's 1080p H.264 MP4 clip stored
//                 sideways with a quarter turn in its display matrix, against the same
//                 pictures stored upright, converted as above: the extra cost of turning
//                 (the upright clip's counters upright_*), and the PSNR of the turned clip's
//                 output against the upright one's.
// The inputs are made once by ffmpeg (and dvdauthor) under <build>/bench/deinterlace.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

#include "libs/morvconverter/internal.h"
#include "libs/morvconverter/morvconverter.h"
#include "libs/morvdvdread/morvdvdread.h"
#include "libs/morvprofile/morvprofile.h"
#include "tests/libs/morvconverter/before_library.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 720, kHeight = 480;
// Long enough for a stable median of a few turns; short enough that every shipped profile,
// before and after, on two processors and on all, fits in a few minutes.
// LUMACAST_TITLE_SECONDS: a title this many seconds long instead.
int TitleSeconds() {
    const char* seconds = std::getenv("LUMACAST_TITLE_SECONDS");
    return seconds && std::atoi(seconds) > 0 ? std::atoi(seconds) : 12;
}
// The turned clip: long enough for two pieces of at least 5 s.
constexpr int kClipSeconds = 10;
// LUMACAST_TITLE_TURNS: as many turns instead.
int TitleTurns() {
    const char* turns = std::getenv("LUMACAST_TITLE_TURNS");
    return turns && std::atoi(turns) > 0 ? std::atoi(turns) : 3;
}

fs::path WorkDir() {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    return fs::path(build ? build : ".") / "bench" / "deinterlace";
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The moving test picture at 60 pictures a second, as ffmpeg's lavfi input.
std::string Source(int seconds) {
    return "-f lavfi -i testsrc2=size=720x480:rate=60000/1001:duration=" + std::to_string(seconds);
}

// ------------------------------------------------------------------------------------
// The filters alone.
// ------------------------------------------------------------------------------------

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct Pictures {
    std::vector<FramePtr> woven;             // top field from picture 2k, bottom from 2k + 1
    std::vector<std::vector<uint8_t>> truth;  // the luma of picture 2k
    std::vector<FramePtr> whole;             // picture 2k, marked interlaced as discs do
};

// 120 source pictures (2 s) woven into 60 frames.
const Pictures* LoadPictures() {
    static Pictures* pictures = [] {
        fs::create_directories(WorkDir());
        const fs::path raw = WorkDir() / "source60p.yuv";
        if (!fs::exists(raw) && !Run("ffmpeg -nostdin -loglevel error -y " + Source(2) +
                                     " -pix_fmt yuv420p -f rawvideo '" + raw.string() + "'"))
            return static_cast<Pictures*>(nullptr);
        FILE* in = std::fopen(raw.c_str(), "rb");
        if (!in) return static_cast<Pictures*>(nullptr);
        const size_t luma = size_t(kWidth) * kHeight, size = luma * 3 / 2;
        std::vector<uint8_t> a(size), b(size);
        auto* p = new Pictures;
        // A frame whose even lines come from `even` and odd ones from `odd`.
        auto frame = [&](const std::vector<uint8_t>& even, const std::vector<uint8_t>& odd) {
            FramePtr f(av_frame_alloc());
            f->format = AV_PIX_FMT_YUV420P;
            f->width = kWidth;
            f->height = kHeight;
            if (av_frame_get_buffer(f.get(), 0) < 0) return FramePtr();
            const uint8_t* planes[2][3] = {{even.data(), even.data() + luma, even.data() + luma * 5 / 4},
                                           {odd.data(), odd.data() + luma, odd.data() + luma * 5 / 4}};
            for (int plane = 0; plane < 3; ++plane) {
                const int w = plane ? kWidth / 2 : kWidth, h = plane ? kHeight / 2 : kHeight;
                for (int y = 0; y < h; ++y)
                    std::memcpy(f->data[plane] + std::ptrdiff_t(y) * f->linesize[plane],
                                planes[y & 1][plane] + size_t(y) * w, size_t(w));
            }
            f->interlaced_frame = 1;
            f->top_field_first = 1;
            f->pts = std::int64_t(p->woven.size());
            return f;
        };
        while (std::fread(a.data(), 1, size, in) == size && std::fread(b.data(), 1, size, in) == size) {
            FramePtr woven = frame(a, b), whole = frame(a, a);
            if (!woven || !whole) break;
            p->woven.push_back(std::move(woven));
            p->whole.push_back(std::move(whole));
            p->truth.emplace_back(a.begin(), a.begin() + std::ptrdiff_t(luma));
        }
        std::fclose(in);
        return p;
    }();
    return pictures;
}

double LumaPsnr(const AVFrame& f, const std::vector<uint8_t>& truth) {
    double se = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double d = double(f.data[0][std::ptrdiff_t(y) * f.linesize[0] + x]) - truth[size_t(y) * kWidth + x];
            se += d * d;
        }
    const double mse = se / (double(kWidth) * kHeight);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Every woven picture through one graph of `filter`; the PSNR of each output picture
// against the truth of its frame. Returns the number of pictures out.
int Filter(const Pictures& pictures, const std::string& filter, std::vector<double>* psnr) {
    AVFilterGraph* graph = avfilter_graph_alloc();
    graph->nb_threads = 1;
    AVFilterContext *src = nullptr, *sink = nullptr;
    char args[128];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1001/30000:pixel_aspect=8/9", kWidth,
                  kHeight, int(AV_PIX_FMT_YUV420P));
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    int out = -1;
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) >= 0 &&
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) >= 0) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        if (avfilter_graph_parse_ptr(graph, filter.c_str(), &inputs, &outputs, nullptr) >= 0 &&
            avfilter_graph_config(graph, nullptr) >= 0) {
            out = 0;
            FramePtr result(av_frame_alloc());
            auto drain = [&] {
                while (av_buffersink_get_frame(sink, result.get()) >= 0) {
                    if (psnr && size_t(out) < pictures.truth.size())
                        psnr->push_back(LumaPsnr(*result, pictures.truth[size_t(out)]));
                    ++out;
                    av_frame_unref(result.get());
                }
            };
            for (const FramePtr& f : pictures.woven) {
                if (av_buffersrc_add_frame_flags(src, f.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0) break;
                drain();
            }
            if (av_buffersrc_add_frame(src, nullptr) >= 0) drain();
        }
    }
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    avfilter_graph_free(&graph);
    return out;
}

void BM_DeinterlaceFilter(benchmark::State& state, const std::string& filter) {
    const Pictures* pictures = LoadPictures();
    if (!pictures || pictures->woven.empty()) return state.SkipWithError("the source could not be made (ffmpeg)");
    std::vector<double> psnr;
    if (Filter(*pictures, filter, &psnr) != int(pictures->woven.size()))
        return state.SkipWithError("not one picture out per picture in");
    std::sort(psnr.begin(), psnr.end());
    double pictureCount = 0, processorSeconds = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        pictureCount += Filter(*pictures, filter, nullptr);
        processorSeconds += double(std::clock() - start) / CLOCKS_PER_SEC;
    }
    state.counters["cpu_ms_per_picture"] = 1000 * processorSeconds / pictureCount;
    double sum = 0;
    for (double v : psnr) sum += v;
    state.counters["psnr_db"] = sum / double(psnr.size());
    state.counters["worst_psnr_db"] = psnr.front();
}

const bool kFiltersRegistered = [] {
    for (const char* filter : {"null", "bwdif=mode=send_frame", "yadif=mode=send_frame", "pp=ci", "estdif=mode=frame"})
        benchmark::RegisterBenchmark((std::string("BM_DeinterlaceFilter/") +
                                      (std::strcmp(filter, "null") == 0 ? "weave" : filter)).c_str(),
                                     BM_DeinterlaceFilter, std::string(filter))
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1);
    return true;
}();

// The converter's own way of making a combed picture whole before its filters, picture by
// picture on one thread, as the filters above: processor milliseconds a picture (the
// decision included) and the luma PSNR against the truth. `own`: each picture the caller's
// alone (a decoder's that it has let go of), else shared (one the decoder still holds).
void BM_OwnDeinterlacer(benchmark::State& state, int (*makeWhole)(AVFrame&), bool own) {
    const Pictures* pictures = LoadPictures();
    if (!pictures || pictures->woven.empty()) return state.SkipWithError("the source could not be made (ffmpeg)");
    double sum = 0, worst = 99;
    for (size_t i = 0; i < pictures->woven.size(); ++i) {
        FramePtr f(av_frame_clone(pictures->woven[i].get()));
        if (!f || makeWhole(*f) < 0) return state.SkipWithError("the picture could not be made whole");
        const double psnr = LumaPsnr(*f, pictures->truth[i]);
        sum += psnr, worst = std::min(worst, psnr);
    }
    double pictureCount = 0, processorSeconds = 0;
    std::vector<FramePtr> copies(pictures->woven.size());
    for (auto _ : state) {
        for (size_t i = 0; i < copies.size(); ++i) {
            copies[i].reset(av_frame_clone(pictures->woven[i].get()));
            if (own && av_frame_make_writable(copies[i].get()) < 0) return state.SkipWithError("no memory");
        }
        const std::clock_t start = std::clock();
        for (FramePtr& f : copies) makeWhole(*f);
        processorSeconds += double(std::clock() - start) / CLOCKS_PER_SEC;
        pictureCount += double(copies.size());
    }
    state.counters["cpu_ms_per_picture"] = 1000 * processorSeconds / pictureCount;
    state.counters["psnr_db"] = sum / double(pictures->woven.size());
    state.counters["worst_psnr_db"] = worst;
}
BENCHMARK_CAPTURE(BM_OwnDeinterlacer, first_field, morvconv::FirstFieldOnly, false)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(BM_OwnDeinterlacer, first_field_own_picture, morvconv::FirstFieldOnly, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

// The decision alone, picture by picture.
void BM_CombingDecision(benchmark::State& state, bool woven) {
    const Pictures* pictures = LoadPictures();
    if (!pictures || pictures->woven.empty()) return state.SkipWithError("the source could not be made (ffmpeg)");
    const std::vector<FramePtr>& frames = woven ? pictures->woven : pictures->whole;
    double pictureCount = 0, processorSeconds = 0;
    int combed = 0;
    for (auto _ : state) {
        combed = 0;
        const std::clock_t start = std::clock();
        for (const FramePtr& f : frames) combed += morvconv::Combed(*f);
        processorSeconds += double(std::clock() - start) / CLOCKS_PER_SEC;
        pictureCount += double(frames.size());
    }
    state.counters["cpu_us_per_picture"] = 1e6 * processorSeconds / pictureCount;
    state.counters["combed"] = combed;
    state.counters["pictures"] = double(frames.size());
}
BENCHMARK_CAPTURE(BM_CombingDecision, woven, true)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK_CAPTURE(BM_CombingDecision, whole, false)->Unit(benchmark::kMicrosecond)->MinTime(1);

// ------------------------------------------------------------------------------------
// A DVD title through the converter.
// ------------------------------------------------------------------------------------

// The title coded as fields (`fields`) or as whole frames of the same woven lines.
fs::path DiscDir(bool fields) {
    return WorkDir() / ((fields ? "interlaced-" : "woven-") + std::to_string(TitleSeconds()) + "s");
}

bool MakeDisc(bool fields) {
    const fs::path dir = DiscDir(fields);
    if (fs::exists(dir / "VIDEO_TS/VTS_01_1.VOB")) return true;
    fs::create_directories(dir);
    const std::string mpg = (dir / "title.mpg").string(), seconds = std::to_string(TitleSeconds());
    const bool ok =
        Run("ffmpeg -nostdin -loglevel error -y " + Source(TitleSeconds()) +
            " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + seconds + " -map 0:v -map 1:a -vf " +
            (fields ? "interlace=scan=tff:lowpass=off -flags +ilme+ildct -top 1"
                    : "interlace=scan=tff:lowpass=off,setfield=prog") +
            " -target ntsc-dvd -aspect 4:3 -b:v 5000k -ac 2 '" + mpg + "' && VIDEO_FORMAT=NTSC dvdauthor -o '" +
            dir.string() + "' -t -c 0 '" + mpg + "' >/dev/null 2>&1 && VIDEO_FORMAT=NTSC dvdauthor -o '" +
            dir.string() + "' -T >/dev/null 2>&1");
    fs::remove(mpg);
    return ok && fs::exists(dir / "VIDEO_TS/VTS_01_1.VOB");
}

struct Settings {
    std::string name, format, videoEncoder, size;
    double rate = 0;
    int videoKbit = 0;
    std::string audioEncoder;
    int audioKbit = 0, sampleRate = 0, channels = 2;
};

// The default of a profile's parameter `name`.
const char* Default(const ProfileEntry& p, const char* name) {
    for (int i = 0; i < p.ParamCount; ++i)
        if (std::strcmp(p.Params[i].Name, name) == 0) return p.Params[i].Options[p.Params[i].DefaultIndex].Value;
    return "";
}

// Every shipped profile's defaults, read as the program reads them: from the build's
// program folder when it has its profiles, else from the sources.
std::vector<Settings> ShippedProfiles() {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    fs::path folder = fs::path(build ? build : ".") / "lumacast" / "profile";
    if (!fs::is_directory(folder)) folder = LUMACAST_SOURCE_DIR "/assets/profile";
    static ProfileList list{};
    praseXMLFolder((folder.string() + "/").c_str(), &list);
    std::vector<Settings> profiles;
    for (int i = 0; i < list.Count; ++i) {
        const ProfileEntry& p = list.Entries[i];
        profiles.push_back({p.ProfileName, p.FormatName, Default(p, "vcodec"), Default(p, "s"),
                            std::atof(Default(p, "r")), std::atoi(Default(p, "b")), Default(p, "acodec"),
                            std::atoi(Default(p, "ab")), std::atoi(Default(p, "ar")), std::atoi(Default(p, "ac"))});
    }
    return profiles;
}

using before_library::Converter;

// The first library of LUMACAST_BEFORE_LIBRARY: the code before a change.
const char* BeforeLibrary() { return before_library::Paths().empty() ? nullptr : before_library::Paths()[0].c_str(); }

bool LoadBefore(Converter& c) { return before_library::Load(BeforeLibrary(), c); }

fs::path OutputPath(const Settings& s, bool fields, bool before) {
    return WorkDir() / ((before ? "before-" : "") + s.name + (fields ? ".interlaced." : ".woven.") + s.format);
}

// The group's settings of profile `s`, into `output`; then the conversion.
int ConvertGroup(const Converter& c, GroupMediaUIOption* g, const Settings& s, const fs::path& output) {
    g->videoEncoder = strdup(s.videoEncoder.c_str());
    g->audioEncoder = strdup(s.audioEncoder.c_str());
    g->frameSize = strdup(s.size.c_str());
    g->frameRate = float(s.rate);
    g->videoBitrate = s.videoKbit;
    g->audioBitrate = s.audioKbit;
    g->audioSampleRate = s.sampleRate;
    g->audioChannels = s.channels;
    std::snprintf(g->outputPath, sizeof g->outputPath, "%s", output.c_str());
    const int r = c.convert(g, s.format.c_str(), 0);
    c.freeGroup(&g);
    return r;
}

// The first title of the disc in `folder`, every chapter, into `output`.
int ConvertTitle(const Settings& s, const fs::path& folder, const fs::path& output, bool before) {
    Converter c;
    if (before && !LoadBefore(c)) return 1;
    DvdDisc* disc = nullptr;
    if (parseDVD(&disc, folder.c_str(), 0) != DVD_OK || disc->titleSetCount < 1) return 1;
    const DvdTitle& title = disc->titleSets[0].titles[0];
    GroupMediaUIOption* g = nullptr;
    c.createGroup(&g, disc, s.format.c_str(), 0);
    for (int i = 0; i < title.chapterCount; ++i) c.createInput(g, &title.chapters[i])->subtitleId = -1;
    return ConvertGroup(c, g, s, output);
}

int Convert(const Settings& s, bool fields, bool before) {
    return ConvertTitle(s, DiscDir(fields), OutputPath(s, fields, before), before);
}

// A file, whole, into `output`.
int ConvertFile(const Settings& s, const fs::path& input, const fs::path& output, bool before) {
    Converter c;
    if (before && !LoadBefore(c)) return 1;
    GroupMediaUIOption* g = nullptr;
    c.createFileGroup(&g, s.format.c_str(), 0);
    if (!c.createFileInput(g, input.c_str())) return 1;
    return ConvertGroup(c, g, s, output);
}

// The grainy video: 30 s, as ffmpeg's lavfi makes it, coded as fields (`fields`) or as
// whole frames of the same woven lines.
constexpr int kGrainySeconds = 30;
fs::path GrainyFile(bool fields) { return WorkDir() / (fields ? "grainy-fields.mpg" : "grainy-frames.mpg"); }
fs::path GrainyDiscDir(bool fields) { return WorkDir() / (fields ? "grainy-fields" : "grainy-frames"); }

bool MakeGrainy(bool fields) {
    fs::create_directories(WorkDir());
    const fs::path mpg = GrainyFile(fields), dir = GrainyDiscDir(fields);
    const std::string seconds = std::to_string(kGrainySeconds), part = (WorkDir() / "grainy.part.mpg").string();
    const std::string picture = "color=c=0x303030:size=720x480:rate=60000/1001:duration=" + seconds +
                                "[ground];color=c=white:size=80x80:rate=60000/1001:duration=" + seconds +
                                "[box];[ground][box]overlay=x='if(mod(n,2),440,160)':y=200,noise=alls=12:allf=t,"
                                "tinterlace=mode=interleave_top,setfield=" + (fields ? "tff" : "prog");
    if (!fs::exists(mpg) &&
        !(Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + picture +
              "\" -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + seconds +
              " -map 0:v -map 1:a -target ntsc-dvd -aspect 4:3 " + (fields ? "-flags +ilme+ildct -top 1 " : "") + "'" +
              part + "'") &&
          std::rename(part.c_str(), mpg.c_str()) == 0))
        return false;
    if (fs::exists(dir / "VIDEO_TS/VTS_01_1.VOB")) return true;
    fs::create_directories(dir);
    return Run("VIDEO_FORMAT=NTSC dvdauthor -o '" + dir.string() + "' -t -c 0 '" + mpg.string() +
               "' >/dev/null 2>&1 && VIDEO_FORMAT=NTSC dvdauthor -o '" + dir.string() + "' -T >/dev/null 2>&1") &&
           fs::exists(dir / "VIDEO_TS/VTS_01_1.VOB");
}

fs::path GrainyOutputPath(const Settings& s, const char* kind, bool fields, bool before) {
    return WorkDir() / ((before ? "before-" : "") + s.name + ".grainy-" + kind + (fields ? ".fields." : ".frames.") +
                        s.format);
}

// A phone's clip: filmed upright, 1080x1920 pictures; stored sideways (`turned`), the
// sensor's 1920x1080 lines and a quarter turn clockwise in the display matrix.
fs::path ClipPath(bool turned) { return WorkDir() / (turned ? "sideways-1080p.mp4" : "upright-1080p.mp4"); }

bool MakeClip(bool turned) {
    const fs::path clip = ClipPath(turned);
    if (fs::exists(clip)) return true;
    fs::create_directories(WorkDir());
    const std::string seconds = std::to_string(kClipSeconds), raw = (WorkDir() / "sideways-raw.mp4").string();
    const std::string encode = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1080x1920:rate=30:duration=" +
                               seconds + " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + seconds +
                               (turned ? " -vf transpose=cclock" : "") +
                               " -c:v libx264 -preset superfast -b:v 8000k -pix_fmt yuv420p -c:a aac -b:a 128k ";
    if (!turned) return Run(encode + "'" + clip.string() + "'");
    // ffmpeg 5.1 writes this tag's angle counter-clockwise when it copies a stream.
    const bool ok = Run(encode + "'" + raw + "'") &&
                    Run("ffmpeg -nostdin -loglevel error -y -i '" + raw + "' -c copy -metadata:s:v:0 rotate=270 '" +
                        clip.string() + "'");
    fs::remove(raw);
    return ok;
}

fs::path ClipOutputPath(const Settings& s, bool turned, bool before) {
    return WorkDir() / ((before ? "before-" : "") + s.name + (turned ? ".sideways." : ".upright.") + s.format);
}

int ConvertClip(const Settings& s, bool turned, bool before) {
    return ConvertFile(s, ClipPath(turned), ClipOutputPath(s, turned, before), before);
}

struct Measure {
    double wall = 0, cpu = 0;
    bool ok = false;
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// A conversion in a child process on the first `processors` processors the bench may run
// on (0: all of them).
template <typename Conversion>
Measure InChild(const Conversion& convert, int processors) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t all, some;
        CPU_ZERO(&some);
        if (processors > 0 && sched_getaffinity(0, sizeof all, &all) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < processors; ++cpu)
                if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some);
            sched_setaffinity(0, sizeof some, &some);
        }
        _exit(convert());
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// The mean PSNR of an output against the true pictures: the source's picture of each
// frame's first field, at the output's rate, fitted into the output's frame at the
// title's 4:3 as the converter fits it (black bars where the frame's shape differs), each
// output picture with the true one of its stamp (an output whose first stamp is late, as
// ASF's, is measured against the wrong pictures).
double Psnr(const Settings& s, bool fields, bool before) {
    int width = 0, height = 0;
    if (std::sscanf(s.size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 0;
    auto even = [](double v) { return std::max(2, int(std::lround(v / 2)) * 2); };
    const double frame = double(width) / height, aspect = 4.0 / 3.0;
    int sw = width, sh = height;
    if (std::fabs(aspect - frame) > 0.01) {
        if (aspect > frame) sh = std::min(height, even(width / aspect));
        else sw = std::min(width, even(height * aspect));
    }
    char fit[160];
    std::snprintf(fit, sizeof fit, "scale=%d:%d:flags=bicubic,pad=%d:%d:%d:%d:black", sw, sh, width, height,
                  (width - sw) / 2 / 2 * 2, (height - sh) / 2 / 2 * 2);
    const std::string cmd = "ffmpeg -nostdin -hide_banner -i '" + OutputPath(s, fields, before).string() + "' " +
                            Source(TitleSeconds()) + " -lavfi '[1:v]select=not(mod(n\\,2)),setpts=N/(30000/1001*TB),"
                            "fps=" + std::to_string(s.rate) + "," + fit + "[ref];[0:v][ref]psnr' -f null - 2>&1";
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
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The PSNR of the turned clip's output against the upright one's, of the same library.
double TurnedPsnr(const Settings& s, bool before) {
    const std::string cmd = "ffmpeg -nostdin -hide_banner -i '" + ClipOutputPath(s, true, before).string() + "' -i '" +
                            ClipOutputPath(s, false, before).string() + "' -lavfi '[0:v][1:v]psnr' -f null - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    double average = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, p))
        if (const char* at = std::strstr(line, "average:")) average = std::atof(at + 8);
    pclose(p);
    return average;
}

// The medians of one library's turns: the subject (the interlaced title, the turned clip)
// against its reference (the title's frames, the upright clip).
struct Side {
    std::vector<double> wall, cpu, referenceWall, referenceCpu, cpuRatio, wallRatio;
    template <typename Subject, typename Reference>
    bool Turn(const Subject& subject, const Reference& reference, int processors) {
        const Measure a = InChild(subject, processors), b = InChild(reference, processors);
        if (!a.ok || !b.ok) return false;
        wall.push_back(a.wall), cpu.push_back(a.cpu), referenceWall.push_back(b.wall), referenceCpu.push_back(b.cpu);
        cpuRatio.push_back(a.cpu / b.cpu);
        wallRatio.push_back(a.wall / b.wall);
        return true;
    }
    void Report(benchmark::State& state, bool before, const std::string& reference) const {
        const std::string p = before ? "before_" : "";
        state.counters[p + "wall_ms"] = 1000 * Median(wall);
        state.counters[p + "cpu_ms"] = 1000 * Median(cpu);
        state.counters[p + reference + "_wall_ms"] = 1000 * Median(referenceWall);
        state.counters[p + reference + "_cpu_ms"] = 1000 * Median(referenceCpu);
        state.counters[p + "cpu_ratio"] = Median(cpuRatio);
        state.counters[p + "wall_ratio"] = Median(wallRatio);
    }
};

// Each iteration converts the subject and then its reference (`convert(subject, before)`;
// with a library of before, with that one too, first or second by turns); the reported
// time is the subject's wall time with this build's library.
template <typename Conversion>
bool Turns(benchmark::State& state, const Conversion& convert, int processors, Side& after, Side& before) {
    const bool compare = BeforeLibrary() != nullptr;
    int turn = 0;
    auto side = [&](bool old) {
        return (old ? before : after)
            .Turn([&] { return convert(true, old); }, [&] { return convert(false, old); }, processors);
    };
    for (auto _ : state) {
        const bool beforeFirst = compare && turn++ % 2 == 0;
        if ((beforeFirst && !side(true)) || !side(false) || (compare && !beforeFirst && !side(true)))
            return state.SkipWithError("the converter failed"), false;
        state.SetIterationTime(after.wall.back());
    }
    return true;
}

void BM_InterlacedTitle(benchmark::State& state, const Settings& s, int processors) {
    if (!MakeDisc(true) || !MakeDisc(false)) return state.SkipWithError("the discs could not be made (ffmpeg, dvdauthor)");
    Side after, before;
    if (!Turns(state, [&s](bool fields, bool old) { return Convert(s, fields, old); }, processors, after, before)) return;
    for (bool old : {false, true}) {
        if (old && !BeforeLibrary()) break;
        (old ? before : after).Report(state, old, "frames");
        const std::string p = old ? "before_" : "";
        state.counters[p + "psnr_db"] = Psnr(s, true, old);
        state.counters[p + "frames_psnr_db"] = Psnr(s, false, old);
    }
}

void BM_TurnedClip(benchmark::State& state, const Settings& s, int processors) {
    if (!MakeClip(true) || !MakeClip(false)) return state.SkipWithError("the clips could not be made (ffmpeg)");
    Side after, before;
    if (!Turns(state, [&s](bool turned, bool old) { return ConvertClip(s, turned, old); }, processors, after, before))
        return;
    for (bool old : {false, true}) {
        if (old && !BeforeLibrary()) break;
        (old ? before : after).Report(state, old, "upright");
        state.counters[old ? "before_psnr_db" : "psnr_db"] = TurnedPsnr(s, old);
    }
}

// The grainy video as a file (`title` false) or as a DVD title, against its frames.
void BM_Grainy(benchmark::State& state, const Settings& s, int processors, bool title) {
    if (!MakeGrainy(true) || !MakeGrainy(false))
        return state.SkipWithError("the grainy video could not be made (ffmpeg, dvdauthor)");
    const char* kind = title ? "title" : "file";
    Side after, before;
    if (!Turns(state,
               [&](bool fields, bool old) {
                   const fs::path output = GrainyOutputPath(s, kind, fields, old);
                   return title ? ConvertTitle(s, GrainyDiscDir(fields), output, old)
                                : ConvertFile(s, GrainyFile(fields), output, old);
               },
               processors, after, before))
        return;
    after.Report(state, false, "frames");
    if (BeforeLibrary()) before.Report(state, true, "frames");
}
void BM_GrainyFile(benchmark::State& state, const Settings& s, int processors) { BM_Grainy(state, s, processors, false); }
void BM_GrainyTitle(benchmark::State& state, const Settings& s, int processors) { BM_Grainy(state, s, processors, true); }

const bool kTitlesRegistered = [] {
    using Bench = void (*)(benchmark::State&, const Settings&, int);
    const std::pair<std::string, Bench> benches[] = {{"BM_InterlacedTitle/", BM_InterlacedTitle},
                                                     {"BM_GrainyFile/", BM_GrainyFile},
                                                     {"BM_GrainyTitle/", BM_GrainyTitle},
                                                     {"BM_TurnedClip/", BM_TurnedClip}};
    for (const auto& [name, run] : benches)
        for (const Settings& s : ShippedProfiles())
            for (int processors : {2, 0})
                benchmark::RegisterBenchmark((name + s.name + "/" + s.size + "/" +
                                              (processors ? std::to_string(processors) : std::string("all")))
                                                 .c_str(),
                                             run, s, processors)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(TitleTurns());
    return true;
}();

}  // namespace
