#pragma once
// Test helpers: tiny clips made by the ffmpeg command line (once a build), independent checks by ffprobe,
// pictures and sound taken out of a file by ffmpeg, and a job builder over the records.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "libs/morvconverter/morvconverter.h"
#include "libs/morvdvdread/morvdvdread.h"
#include "support/made_once.h"
#include "support/process.h"

namespace convtest {

inline std::string Quote(const std::string& s) { return testsupport::ShellQuote(s); }
inline std::string Run(const std::string& cmd) { return testsupport::Capture(cmd); }

// A clip from lavfi sources: a test picture and one sine tone per entry of tones.
inline std::string MakeClip(const std::filesystem::path& path, double seconds, const std::string& size = "320x240",
                            const std::string& rate = "25", std::vector<int> tones = {440}, int sampleRate = 48000,
                            const std::string& extra = "") {
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " +
                      Quote("testsrc2=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds));
    std::string maps = " -map 0:v";
    int n = 1;
    for (int tone : tones) {
        cmd += " -f lavfi -i " + Quote("sine=frequency=" + std::to_string(tone) + ":sample_rate=" +
                                        std::to_string(sampleRate) + ":duration=" + std::to_string(seconds));
        maps += " -map " + std::to_string(n++) + ":a";
    }
    cmd += maps + " -c:v mpeg4 -q:v 3 -c:a aac -ac 2 " + extra + " {} 2>&1";
    const testsupport::Made made = testsupport::MakeOnce(cmd, path);
    return made.status == 0 || !made.output.empty() ? made.output : "ffmpeg ended with " + std::to_string(made.status);
}

// What ffprobe says about a file: "v.codec", "v.width", "v.height", "v.rate", "a.codec",
// "a.sample_rate", "a.channels", "duration".
inline std::map<std::string, std::string> Probe(const std::filesystem::path& path) {
    std::map<std::string, std::string> m;
    std::string out = Run("ffprobe -v error -show_entries "
                          "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels:format=duration "
                          "-of flat " + Quote(path.string()) + " 2>/dev/null");
    std::map<std::string, std::string> raw;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        std::string line = out.substr(pos, end - pos);
        pos = end == std::string::npos ? out.size() : end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string v = line.substr(eq + 1);
        if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
        raw[line.substr(0, eq)] = v;
    }
    for (int i = 0; i < 4; ++i) {
        std::string k = "streams.stream." + std::to_string(i) + ".";
        auto t = raw.find(k + "codec_type");
        if (t == raw.end()) continue;
        std::string p = t->second == "video" ? "v." : t->second == "audio" ? "a." : "s.";
        for (const char* f : {"codec_name", "width", "height", "r_frame_rate", "sample_rate", "channels"})
            if (raw.count(k + f)) m[p + (std::strcmp(f, "codec_name") == 0 ? "codec" : std::strcmp(f, "r_frame_rate") == 0 ? "rate" : f)] = raw[k + f];
    }
    if (raw.count("format.duration")) m["duration"] = raw["format.duration"];
    return m;
}

inline double Seconds(const std::map<std::string, std::string>& m) {
    auto it = m.find("duration");
    return it == m.end() ? -1 : std::atof(it->second.c_str());
}

// One picture of a file at a time, as 24-bit RGB, taken by ffmpeg, with an optional filter.
inline std::vector<std::uint8_t> Picture(const std::filesystem::path& path, double at, const std::string& filter,
                                         int width, int height) {
    std::string vf = (filter.empty() ? "" : filter + ",") + "scale=" + std::to_string(width) + ":" +
                     std::to_string(height) + ",format=rgb24";
    std::string out = Run("ffmpeg -nostdin -loglevel error -ss " + std::to_string(at) + " -i " + Quote(path.string()) +
                          " -frames:v 1 -vf " + Quote(vf) + " -f rawvideo - 2>/dev/null");
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return -1;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    double mse = se / a.size();
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The sound of a file as mono 16-bit samples at 8 kHz.
inline std::vector<std::int16_t> Sound(const std::filesystem::path& path, double from, double seconds) {
    std::string out = Run("ffmpeg -nostdin -loglevel error -ss " + std::to_string(from) + " -t " +
                          std::to_string(seconds) + " -i " + Quote(path.string()) +
                          " -vn -ac 1 -ar 8000 -f s16le - 2>/dev/null");
    std::vector<std::int16_t> s(out.size() / 2);
    std::memcpy(s.data(), out.data(), s.size() * 2);
    return s;
}

inline double Loudness(const std::filesystem::path& path, double from, double seconds) {
    auto s = Sound(path, from, seconds);
    double sum = 0;
    for (auto v : s) sum += double(v) * v;
    return s.empty() ? -1 : std::sqrt(sum / double(s.size()));
}

// The main frequency of a file's sound, from its zero crossings (mono, 8 kHz).
inline double Tone(const std::filesystem::path& path, double from, double seconds) {
    auto s = Sound(path, from, seconds);
    size_t n = s.size();
    if (n < 2) return 0;
    int crossings = 0;
    for (size_t i = 1; i < n; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings / 2.0 / (n / 8000.0);
}

// Where a file's sound breaks up, as it sounds (16 kHz mono from the file's start, each
// frame where its stamp puts it, as a player plays it): dropouts (a 5 ms level under a third
// of its neighbourhood's, the 50 ms around it, for 3 ms or more) and clicks (the energy above
// 3 kHz of 5 ms, thirty times its median over the file). Where a source is given (its sound
// as the output's, `shift` seconds earlier: the output's encoder delay), only breaks the
// source has not within 40 ms, where it has sound, count. At most `most` of each, in seconds.
struct SoundBreaks {
    std::vector<double> dropouts, clicks;
    bool None() const { return dropouts.empty() && clicks.empty(); }
    std::string Describe() const {
        std::string s = "dropouts at";
        for (double t : dropouts) s += " " + std::to_string(t);
        s += "; clicks at";
        for (double t : clicks) s += " " + std::to_string(t);
        return s;
    }
};

// The two signals the breaks are judged on: the sound's 5 ms level (RMS) each millisecond,
// and the energy above 3 kHz of 5 ms each millisecond.
struct SoundShape {
    std::vector<double> level, high;
    double highMedian = 0;
};
// Both signals come from one ffmpeg run (a start of it costs more than decoding a short
// file): the sound as a player plays it, mono at 16 kHz, through the pipe, and the same
// high-passed through a temporary file.
inline SoundShape ShapeOf(const std::filesystem::path& path) {
    std::string highFile = (std::filesystem::temp_directory_path() / "lumacast-shape-XXXXXX").string();
    const int fd = ::mkstemp(highFile.data());
    if (fd < 0) throw std::runtime_error("cannot make a temporary file from " + highFile);
    ::close(fd);
    const auto to16k = [&](const std::string& filter, const std::string& to) {
        return " -vn -af " + Quote("aresample=async=1:first_pts=0" + filter) + " -ac 1 -ar 16000 -f s16le " + to;
    };
    const std::string level = Run("ffmpeg -nostdin -loglevel error -i " + Quote(path.string()) +
                                  to16k(",highpass=f=3000,highpass=f=3000,highpass=f=3000", "-y " + Quote(highFile)) +
                                  to16k("", "-") + " 2>/dev/null");
    std::string high;
    {
        std::ifstream in(highFile, std::ios::binary | std::ios::ate);
        high.resize(std::size_t(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(high.data(), std::streamsize(high.size()));
        high.resize(std::size_t(in.gcount()));
    }
    std::error_code ec;
    std::filesystem::remove(highFile, ec);
    // The mean square of 5 ms (80 samples) every millisecond (16 samples), from running sums
    // of the squares (exact in 64 bits), not 80 products a window.
    const auto windows = [](const std::string& out) {
        const std::size_t n = out.size() / 2;
        std::vector<std::int64_t> sums(n + 1, 0);
        std::int64_t* sum = sums.data();
        for (std::size_t i = 0; i < n; ++i) {
            std::int16_t v;
            std::memcpy(&v, out.data() + 2 * i, 2);
            sum[i + 1] = sum[i] + std::int64_t(v) * v;
        }
        std::vector<double> w;
        w.reserve(n / 16 + 1);
        for (std::size_t at = 0; at + 80 <= n; at += 16) w.push_back(double(sum[at + 80] - sum[at]) / 80);
        return w;
    };
    SoundShape shape;
    shape.level = windows(level);
    for (double& v : shape.level) v = std::sqrt(v);
    shape.high = windows(high);
    if (!shape.high.empty()) {
        std::vector<double> sorted = shape.high;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        shape.highMedian = sorted[sorted.size() / 2];
    }
    return shape;
}
// The shape of a source's sound (a file, or "concat:" of a disc's files in order), decoded
// once per test program: a reference is judged against many outputs.
inline const SoundShape& SourceShape(const std::string& source) {
    static std::map<std::string, SoundShape> shapes;
    auto it = shapes.find(source);
    if (it == shapes.end()) it = shapes.emplace(source, ShapeOf(source)).first;
    return it->second;
}
// The milliseconds where a shape breaks: [0] dropouts, [1] clicks (each marked on every
// millisecond it lasts).
inline std::array<std::vector<bool>, 2> BreaksIn(const SoundShape& s) {
    const std::size_t n = s.level.size();
    std::array<std::vector<bool>, 2> marks{std::vector<bool>(n), std::vector<bool>(n)};
    std::vector<double> sum(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) sum[i + 1] = sum[i] + s.level[i];
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = i >= 25 ? i - 25 : 0, b = std::min(n, i + 25);
        const double around = (sum[b] - sum[a]) / double(b - a);
        // A stretch of sound (not the quiet of a hole or the noise floor) dips.
        const bool dip = around > 300 && s.level[i] < around / 3;
        run = dip ? run + 1 : 0;
        if (run >= 3)
            for (std::size_t k = i + 1 - run; k <= i; ++k) marks[0][k] = true;
        marks[1][i] = s.high[std::min(i, s.high.size() - 1)] > 30 * s.highMedian && s.high[std::min(i, s.high.size() - 1)] > 1e4;
    }
    return marks;
}
// The shift when the output's sound starts later than the source's by its encoder's delay
// alone (an MP3 or WMA encoder's priming, which FLV and ASF keep): as far as its sound starts
// after the source's.
inline constexpr double kStartsShift = -1e9;
inline SoundBreaks Breaks(const std::filesystem::path& output, const std::filesystem::path& source = {},
                          double shift = kStartsShift, std::size_t most = 10) {
    const SoundShape out = ShapeOf(output);
    std::array<std::vector<bool>, 2> theirs;
    std::vector<double> theirLevel, theirHigh;
    if (!source.empty()) {
        const SoundShape& in = SourceShape(source.string());
        theirs = BreaksIn(in);
        theirLevel = in.level;
        theirHigh = in.high;
    }
    if (shift == kStartsShift) {
        const auto starts = [](const std::vector<double>& level) {
            return double(std::find_if(level.begin(), level.end(), [](double v) { return v > 300; }) - level.begin());
        };
        shift = source.empty() ? 0 : (starts(out.level) - starts(theirLevel)) / 1000;
    }
    const auto marks = BreaksIn(out);
    SoundBreaks found;
    const long offset = std::lround(shift * 1000);
    for (int kind = 0; kind < 2; ++kind) {
        auto& list = kind == 0 ? found.dropouts : found.clicks;
        for (std::size_t i = 0; i < marks[kind].size() && list.size() < most; ++i) {
            if (!marks[kind][i] || (i > 0 && marks[kind][i - 1])) continue;
            // Without a source, the sound's first 50 ms and its last 100 ms (where it may
            // end before the pictures) are not judged.
            bool excused = source.empty() && (i < 50 || i + 100 > marks[kind].size());
            if (!source.empty()) {
                // The source's own break, its silence or its end, near the same place.
                const long at = long(i) - offset;
                // A high tone's own energy above 3 kHz may lie near the click's bar: the
                // output's over it where the source's is a quarter as high nearby is the
                // source's sound, not a click.
                for (long k = at - 40; k <= at + 40 && !excused; ++k)
                    excused = k < 0 || std::size_t(k) >= theirLevel.size() || theirs[kind][std::size_t(k)] ||
                              theirLevel[std::size_t(k)] < 300 ||
                              (kind == 1 && 4 * theirHigh[std::size_t(k)] > out.high[i]);
            }
            if (!excused) list.push_back(double(i) / 1000);
        }
    }
    return found;
}

// The temporary outputs ("*.part") a folder holds; links included.
inline int PartFiles(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        n += name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
    }
    return n;
}

inline char* Dup(const std::string& s) { return strdup(s.c_str()); }

// Picture numbers read from an output, as one line for a failure's message.
inline std::string Joined(const std::vector<int>& numbers) {
    std::string s;
    for (int n : numbers) s += std::to_string(n) + " ";
    return s;
}

// The codec values a profile gives a job.
struct Output {
    std::string format = "flv", video = "flv", audio = "libmp3lame", size = "320x240";
    int videoBitrate = 400, audioBitrate = 64, channels = 2, sampleRate = 22050;
    float frameRate = 25;
};

inline void SetOutput(GroupMediaUIOption* g, const Output& o, const std::string& path) {
    g->formatName = Dup(o.format);
    g->videoEncoder = Dup(o.video);
    g->audioEncoder = Dup(o.audio);
    g->frameSize = Dup(o.size);
    g->videoBitrate = o.videoBitrate;
    g->audioBitrate = o.audioBitrate;
    g->audioChannels = o.channels;
    g->audioSampleRate = o.sampleRate;
    g->frameRate = o.frameRate;
    g->prepared = 1;
    std::snprintf(g->outputPath, sizeof g->outputPath, "%s", path.c_str());
}

// Owns a group for one test.
struct Group {
    GroupMediaUIOption* g = nullptr;
    explicit Group(const std::string& format = "flv") { createGroupMediaUIOption(&g, format.c_str(), 0); }
    ~Group() { freeGroupMediaUIOption(&g); }
    MediaUIOption* AddFile(const std::filesystem::path& p) { return createMediaUIOption(g, p.c_str()); }
    int Convert() { return converteToMedia(g, g->formatName ? g->formatName : "", 0); }
};

// A disc of one title with one chapter, made of programs of the given lengths (one cell
// each, every one with its own clock starting at zero) at the given video bit rate.
struct OneChapterDisc {
    std::string ifo;
    DvdTitle title{};
    DvdChapter chapter{};
    bool made = false;

    // `pictureFilter`: a filter that the pictures go through (none when empty).
    OneChapterDisc(const std::filesystem::path& dir, std::vector<int> seconds, int kbit,
                   const std::string& pictureFilter = "") {
        namespace fs = std::filesystem;
        fs::create_directories(dir);
        std::string make, parts;
        for (size_t i = 0; i < seconds.size(); ++i) {
            std::string part = Quote((dir / ("part" + std::to_string(i) + ".mpg")).string());
            std::string length = std::to_string(seconds[i]);
            make += "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=" +
                    length + " -f lavfi -i sine=sample_rate=48000:duration=" + length +
                    (pictureFilter.empty() ? "" : " -vf " + Quote(pictureFilter)) +
                    " -target ntsc-dvd -ac 2 -b:v " + std::to_string(kbit) + "k -maxrate " + std::to_string(kbit) +
                    "k " + part + " && ";
            parts += " " + part;
        }
        make += "VIDEO_FORMAT=NTSC dvdauthor -o " + Quote(dir.string()) + " -t -c 0" + parts +
                " >/dev/null 2>&1 && VIDEO_FORMAT=NTSC dvdauthor -o " + Quote(dir.string()) +
                " -T >/dev/null 2>&1 && echo made";
        made = convtest::Run(make) == "made\n";
        ifo = (dir / "VIDEO_TS/VTS_01_0.IFO").string();
        title.ifoPath = ifo.c_str();
        title.titleSetNumber = 1;
        title.titleSetTitle = 1;
        chapter.title = &title;
    }
};

}  // namespace convtest
