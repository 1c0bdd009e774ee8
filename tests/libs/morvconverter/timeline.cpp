// The timeline of one conversion: when each step of it happens, on which thread, in wall
// milliseconds from the call of converteToMedia, so that the serial part of a conversion
// (what happens before its pieces start and after they end) can be read off.
//
//   morvconverter_timeline [--library <libmorvconverter.so>] <input file> [<profile> [<output>]]
//
// The input is converted whole with the defaults of the shipped profile named (default
// flv_normal; assets/profile), the picture stretched to the frame. The converter library
// is loaded by path (default: the build's lumacast/libmorvconverter.so), so that another
// build's (the code before a change, scripts/bench-before-after builds one) shows its own
// timeline. The program defines the FFmpeg calls it watches (opening and probing a
// source, opening codecs, the first and last packet and picture of each, searches, the
// header and trailer); the library's calls reach them first and they pass each on.
// Run it under taskset to choose the processors. Each line: milliseconds, thread, step,
// what it acts on; at the end wall and processor time.
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "libs/morvconverter/morvconverter.h"
#include "libs/morvprofile/morvprofile.h"

namespace {

std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
std::mutex lock;
std::set<const void*> seen;   // what has had its first packet or picture
std::map<long, int> threads;  // thread ids, numbered as they first show

void Note(const char* step, const void* what = nullptr, const char* detail = "") {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::lock_guard l(lock);
    const long tid = long(syscall(SYS_gettid));
    const int thread = threads.emplace(tid, int(threads.size())).first->second;
    std::printf("%9.1f  t%-3d %-22s %p %s\n", ms, thread, step, what, detail);
}

bool First(const void* what) {
    std::lock_guard l(lock);
    return seen.insert(what).second;
}

#define SONAME(name, major) "lib" #name ".so." AV_STRINGIFY(major)

// FFmpeg's own `name`, from its library (loaded with the converter's).
template <typename F>
F Next(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    F f = handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    if (!f) std::fprintf(stderr, "%s: no %s\n", library, name), std::abort();
    return f;
}
template <typename F>
F Format(const char* name) {
    return Next<F>(SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), name);
}
template <typename F>
F Codec(const char* name) {
    return Next<F>(SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), name);
}

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

const char* Default(const ProfileEntry& p, const char* name) {
    for (int i = 0; i < p.ParamCount; ++i)
        if (std::strcmp(p.Params[i].Name, name) == 0) return p.Params[i].Options[p.Params[i].DefaultIndex].Value;
    return "";
}

}  // namespace

// The watched calls, found by the library before FFmpeg's own (the program exports them).
extern "C" {

int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options) {
    static auto next = Format<decltype(&avformat_open_input)>("avformat_open_input");
    Note("open");
    const int r = next(ps, url, fmt, options);
    Note("open.done", ps ? *ps : nullptr);
    return r;
}

int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
    static auto next = Format<decltype(&avformat_find_stream_info)>("avformat_find_stream_info");
    Note("probe", ic);
    const int r = next(ic, options);
    Note("probe.done", ic);
    return r;
}

int avformat_seek_file(AVFormatContext* s, int stream, std::int64_t least, std::int64_t ts, std::int64_t most, int flags) {
    static auto next = Format<decltype(&avformat_seek_file)>("avformat_seek_file");
    const int r = next(s, stream, least, ts, most, flags);
    Note("search", s, std::to_string(double(ts) / AV_TIME_BASE).c_str());
    return r;
}

int av_read_frame(AVFormatContext* s, AVPacket* p) {
    static auto next = Format<decltype(&av_read_frame)>("av_read_frame");
    if (First(s)) Note("read.first", s);
    const int r = next(s, p);
    if (r == AVERROR_EOF) Note("read.end", s);
    return r;
}

void avformat_close_input(AVFormatContext** s) {
    static auto next = Format<decltype(&avformat_close_input)>("avformat_close_input");
    if (s && *s) Note("close", *s);
    next(s);
}

int avcodec_open2(AVCodecContext* c, const AVCodec* codec, AVDictionary** options) {
    static auto next = Codec<decltype(&avcodec_open2)>("avcodec_open2");
    const int r = next(c, codec, options);
    Note(av_codec_is_encoder(codec) ? "encoder.opened" : "decoder.opened", c, codec->name);
    return r;
}

int avcodec_send_packet(AVCodecContext* c, const AVPacket* p) {
    static auto next = Codec<decltype(&avcodec_send_packet)>("avcodec_send_packet");
    if (!p) Note("decode.last", c, c->codec->name);
    else if (First(c)) Note("decode.first", c, c->codec->name);
    return next(c, p);
}

int avcodec_send_frame(AVCodecContext* c, const AVFrame* f) {
    static auto next = Codec<decltype(&avcodec_send_frame)>("avcodec_send_frame");
    if (!f) Note("encode.last", c, c->codec->name);
    else if (First(c)) Note("encode.first", c, c->codec->name);
    return next(c, f);
}

int avformat_write_header(AVFormatContext* s, AVDictionary** options) {
    static auto next = Format<decltype(&avformat_write_header)>("avformat_write_header");
    Note("header", s);
    return next(s, options);
}

int av_interleaved_write_frame(AVFormatContext* s, AVPacket* p) {
    static auto next = Format<decltype(&av_interleaved_write_frame)>("av_interleaved_write_frame");
    if (p && First(reinterpret_cast<const char*>(s) + 1 + p->stream_index))
        Note("mux.first", s, ("stream " + std::to_string(p->stream_index)).c_str());
    return next(s, p);
}

int av_write_trailer(AVFormatContext* s) {
    static auto next = Format<decltype(&av_write_trailer)>("av_write_trailer");
    Note("trailer", s);
    const int r = next(s);
    Note("trailer.done", s);
    return r;
}

}  // extern "C"

int main(int argc, char** argv) {
    std::string library = std::string(LUMACAST_PROGRAM_DIR) + "/libmorvconverter.so";
    int at = 1;
    if (argc > 2 && std::strcmp(argv[1], "--library") == 0) library = argv[2], at = 3;
    if (argc <= at) {
        std::fprintf(stderr, "usage: %s [--library <libmorvconverter.so>] <input file> [<profile> [<output>]]\n", argv[0]);
        return 2;
    }
    const std::string input = argv[at], wanted = argc > at + 1 ? argv[at + 1] : "flv_normal";
    static ProfileList list{};
    praseXMLFolder(LUMACAST_SOURCE_DIR "/assets/profile/", &list);
    const ProfileEntry* profile = nullptr;
    for (int i = 0; i < list.Count; ++i)
        if (wanted == list.Entries[i].ProfileName) profile = &list.Entries[i];
    if (!profile) return std::fprintf(stderr, "no shipped profile %s\n", wanted.c_str()), 2;
    const std::string output = argc > at + 2 ? argv[at + 2] : "timeline." + std::string(profile->FileExtension);

    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return std::fprintf(stderr, "%s\n", dlerror()), 1;
    auto createGroup = reinterpret_cast<decltype(&createGroupMediaUIOption)>(dlsym(lib, "createGroupMediaUIOption"));
    auto createInput = reinterpret_cast<decltype(&createMediaUIOption)>(dlsym(lib, "createMediaUIOption"));
    auto convert = reinterpret_cast<decltype(&converteToMedia)>(dlsym(lib, "converteToMedia"));
    auto freeGroup = reinterpret_cast<decltype(&freeGroupMediaUIOption)>(dlsym(lib, "freeGroupMediaUIOption"));
    if (!createGroup || !createInput || !convert || !freeGroup) return std::fprintf(stderr, "not the converter\n"), 1;

    GroupMediaUIOption* g = nullptr;
    createGroup(&g, profile->FormatName, 0);
    MediaUIOption* in = createInput(g, input.c_str());
    if (!in) return std::fprintf(stderr, "no input %s\n", input.c_str()), 1;
    in->aspect = strdup("full");
    g->videoEncoder = strdup(Default(*profile, "vcodec"));
    g->audioEncoder = strdup(Default(*profile, "acodec"));
    g->frameSize = strdup(Default(*profile, "s"));
    g->frameRate = float(std::atof(Default(*profile, "r")));
    g->videoBitrate = std::atoi(Default(*profile, "b"));
    g->audioBitrate = std::atoi(Default(*profile, "ab"));
    g->audioSampleRate = std::atoi(Default(*profile, "ar"));
    g->audioChannels = std::atoi(Default(*profile, "ac"));
    std::snprintf(g->outputPath, sizeof g->outputPath, "%s", output.c_str());

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    started = std::chrono::steady_clock::now();
    Note("convert");
    const int r = convert(g, profile->FormatName, 0);
    Note("convert.done", nullptr, std::to_string(r).c_str());
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    getrusage(RUSAGE_SELF, &after);
    freeGroup(&g);
    std::printf("wall %.1f ms, processor %.1f ms\n", wall,
                1000 * (Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                        Seconds(before.ru_stime)));
    return r;
}
