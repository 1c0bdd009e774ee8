// Sound placed by its time stamps, through the real converter: a recording that lost its
// sound for a while (a few seconds, or longer than the steps a clock may take), a file
// damaged in its middle and one whose sound packets are stored twice keep every second of
// their sound with the pictures of its time; two broadcast recordings joined byte for byte,
// the second's clock restarting or far ahead, play one after the other; every picture of
// the source is shown once, its last one included, whatever the container.
#include <sched.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "morvconverter/media_check.h"
#include "morvconverter/processors.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

constexpr double kSeconds = 12;
// Each picture (of 320 by 240) carries its number in `bars` bars across it, white for a
// bit set. The bars are drawn two pixels wide and then stretched: per pixel of the whole
// picture the expression cost a minute of pictures 14 s of processor time.
std::string Numbered(int bars) {
    const std::string n = std::to_string(bars);
    return "scale=" + std::to_string(2 * bars) + ":2:flags=neighbor,geq=lum='16+219*mod(floor(N/pow(2,floor(X*" + n +
           "/W))),2)':cb=128:cr=128,scale=320:240:flags=neighbor";
}
const std::string kNumbered = Numbered(10);
// A tone that steps up by 100 Hz every second, from 300 Hz.
const char kSteps[] = "aevalsrc='0.5*sin(2*PI*(300+100*floor(t))*t)':s=48000:d=12";
const char kLongSteps[] = "aevalsrc='0.5*sin(2*PI*(300+100*floor(t))*t)':s=48000:d=16";

std::string Ffmpeg(const std::string& args) {
    return Run("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " 2>&1");
}

// The source picture each output picture shows, by its `bars` bars (read in the upper half).
std::vector<int> PictureNumbers(const fs::path& video, int bars = 10) {
    const std::string raw = Run("ffmpeg -nostdin -loglevel error -i " + Quote(video.string()) +
                                " -map 0:v:0 -vsync passthrough -vf scale=320:240,crop=320:1:0:80,format=gray"
                                " -f rawvideo - 2>/dev/null");
    std::vector<int> numbers;
    for (std::size_t at = 0; at + 320 <= raw.size(); at += 320) {
        int n = 0;
        for (int bar = 0; bar < bars; ++bar) n |= (std::uint8_t(raw[at + (2 * bar + 1) * 160 / bars]) > 128) << bar;
        numbers.push_back(n);
    }
    return numbers;
}

// A file's sound as mono 16-bit samples at 8 kHz from the file's start, each frame where
// its time stamp puts it (a hole in the stamps is silence, sound stored twice is cut): the
// source as a player plays it.
std::vector<std::int16_t> StampedSound(const fs::path& path) {
    const std::string out = Run("ffmpeg -nostdin -loglevel error -i " + Quote(path.string()) +
                                " -vn -af aresample=async=1:first_pts=0 -ac 1 -ar 8000 -f s16le - 2>/dev/null");
    std::vector<std::int16_t> s(out.size() / 2);
    std::memcpy(s.data(), out.data(), s.size() * 2);
    return s;
}

// How long after a file's start its first picture comes (its first sound may come before).
double PictureLead(const fs::path& path) {
    std::istringstream lines(Run("ffprobe -v error -show_entries stream=codec_type,start_time -of csv=p=0 " +
                                 Quote(path.string()) + " 2>/dev/null"));
    double first = 1e9, picture = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const double t = std::atof(line.c_str() + comma + 1);
        first = std::min(first, t);
        if (line.compare(0, comma, "video") == 0) picture = t;
    }
    return first < 1e9 ? picture - first : 0;
}

// The stamps of a file's first and last pictures, in seconds.
std::pair<double, double> PictureStamps(const fs::path& path) {
    std::istringstream lines(Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                                 Quote(path.string()) + " 2>/dev/null"));
    double first = 1e9, last = -1e9;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) first = std::min(first, std::atof(line.c_str())), last = std::max(last, std::atof(line.c_str()));
    return {first, last};
}

struct Stretch {
    double tone = 0, level = 0;  // the main frequency (zero crossings), the RMS
};
Stretch At(const std::vector<std::int16_t>& s, double from, double seconds) {
    const std::size_t a = std::size_t(std::max(0.0, from) * 8000), b = std::min(s.size(), std::size_t((from + seconds) * 8000));
    if (b <= a + 1) return {};
    int crossings = 0;
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) {
        if (i > a) crossings += (s[i - 1] < 0) != (s[i] < 0);
        sum += double(s[i]) * s[i];
    }
    return {crossings / 2.0 / (double(b - a) / 8000), std::sqrt(sum / double(b - a))};
}
bool Silent(const std::vector<std::int16_t>& s, double from, double seconds) { return At(s, from, seconds).level < 300; }

// Where the tone steps from `before` to `after` near `at`: the middle of the first 20 ms
// stretch from 0.1 s before it whose tone is nearer `after`; -1 when none within 0.15 s.
double ToneChange(const std::vector<std::int16_t>& s, double at, double before, double after) {
    for (double from = std::max(0.0, at - 0.1); from < at + 0.15; from += 0.0025) {
        const double tone = At(s, from, 0.02).tone;
        if (std::abs(tone - after) < std::abs(tone - before)) return from + 0.01;
    }
    return -1;
}

// Where the sound begins after silence near `at`: the start of the first 5 ms that are not
// silent; -1 when none within 0.15 s.
double SoundStarts(const std::vector<std::int16_t>& s, double at) {
    for (double from = std::max(0.0, at - 0.1); from < at + 0.15; from += 0.0025)
        if (!Silent(s, from, 0.005)) return from;
    return -1;
}

// An FLV file's tags: the sound tags stamped from `from` to `to` milliseconds are stored a
// second time right after the last of them, as a muxer that retries a write leaves them.
bool RepeatSoundTags(const fs::path& in, const fs::path& out, std::uint32_t from, std::uint32_t to) {
    std::ifstream f(in, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 13 || b.compare(0, 3, "FLV") != 0) return false;
    std::string result = b.substr(0, 13), repeated;
    bool inside = false, done = false;
    for (std::size_t at = 13; at + 11 <= b.size();) {
        const auto u = [&](std::size_t i) { return std::uint32_t(std::uint8_t(b[i])); };
        const std::uint32_t size = u(at + 1) << 16 | u(at + 2) << 8 | u(at + 3);
        const std::uint32_t ms = u(at + 7) << 24 | u(at + 4) << 16 | u(at + 5) << 8 | u(at + 6);
        const std::size_t whole = 11 + size + 4;
        if (at + whole > b.size()) return false;
        const std::string tag = b.substr(at, whole);
        const bool sound = b[at] == 8;
        if (sound && !done && ms >= to && inside) {
            result += repeated;
            done = true;
        }
        result += tag;
        if (sound && ms >= from && ms < to) repeated += tag, inside = true;
        at += whole;
    }
    std::ofstream o(out, std::ios::binary);
    o << result;
    return done && o.good();
}

// Two files one after the other in a third, byte for byte.
bool Concatenated(const fs::path& a, const fs::path& b, const fs::path& out) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::ofstream o(out, std::ios::binary);
    o << fa.rdbuf() << fb.rdbuf();
    return fa.good() && fb.good() && o.good();
}

// Writes zeros over `count` bytes from the middle of a file.
bool ZerosInTheMiddle(const fs::path& path, std::size_t count) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(fs::file_size(path) / 2));
    const std::string zeros(count, '\0');
    f.write(zeros.data(), std::streamsize(zeros.size()));
    return f.good();
}

// A transport stream as its units: each PES with its packets (a stream's packets from one
// that begins a PES to the next), and every other packet alone.
struct TsUnit {
    int pid = 0;
    int streamId = -1;     // the PES's stream id; -1 no PES
    std::int64_t pts = -1;  // its stamp; -1 none
    std::vector<std::string> packets;
};
std::vector<TsUnit> TsUnits(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<TsUnit> units;
    std::map<int, std::size_t> open;  // per PID, the PES that takes its next packets
    for (std::size_t at = 0; at + 188 <= b.size(); at += 188) {
        const auto u = [&](std::size_t i) { return int(std::uint8_t(b[at + i])); };
        const int pid = (u(1) & 0x1f) << 8 | u(2);
        const std::size_t payload = 4 + ((u(3) & 0x20) ? 1 + std::size_t(u(4)) : 0);
        const bool begins = (u(1) & 0x40) && (u(3) & 0x10) && payload + 14 <= 188 && u(payload) == 0 &&
                            u(payload + 1) == 0 && u(payload + 2) == 1;
        if (!begins && open.count(pid)) {
            units[open[pid]].packets.push_back(b.substr(at, 188));
            continue;
        }
        TsUnit unit;
        unit.pid = pid;
        if (begins) {
            unit.streamId = u(payload + 3);
            const std::size_t h = payload + 9;
            if (u(payload + 7) & 0x80)
                unit.pts = std::int64_t(u(h) & 0x0e) << 29 | std::int64_t(u(h + 1)) << 22 |
                           std::int64_t(u(h + 2) & 0xfe) << 14 | std::int64_t(u(h + 3)) << 7 | u(h + 4) >> 1;
            open[pid] = units.size();
        }
        unit.packets.push_back(b.substr(at, 188));
        units.push_back(std::move(unit));
    }
    return units;
}
// Writes units as a transport stream, each PID's continuity counter counted anew in order.
bool WriteTs(const std::vector<const TsUnit*>& units, const fs::path& out) {
    std::ofstream o(out, std::ios::binary);
    std::map<int, int> counter;
    for (const TsUnit* unit : units)
        for (std::string p : unit->packets) {
            if ((p[3] & 0x10) && unit->pid != 0x1fff) {
                const int c = counter.count(unit->pid) ? counter[unit->pid] : p[3] & 0x0f;
                p[3] = char((p[3] & 0xf0) | c);
                counter[unit->pid] = (c + 1) & 0x0f;
            }
            o << p;
        }
    return o.good();
}
bool IsVideo(const TsUnit& u) { return u.streamId >= 0xe0 && u.streamId <= 0xef; }
bool IsSound(const TsUnit& u) { return u.streamId >= 0xc0 && u.streamId <= 0xdf; }

// Two recordings joined where a broadcast changes programme: the first's last second of
// pictures still comes after the second's clock began, spread among its first second of
// sound, each stream's packets in their order (the second's first pictures come after
// them).
bool JoinedWithLatePictures(const fs::path& a, const fs::path& b, const fs::path& out) {
    const std::vector<TsUnit> first = TsUnits(a), second = TsUnits(b);
    std::int64_t lastPicture = -1, firstSound = -1;
    for (const TsUnit& u : first)
        if (IsVideo(u)) lastPicture = std::max(lastPicture, u.pts);
    for (const TsUnit& u : second)
        if (IsSound(u) && firstSound < 0) firstSound = u.pts;
    // The pictures from the first of the last second on, in their coding order.
    std::vector<const TsUnit*> order, late, head, headPictures;
    for (const TsUnit& u : first) {
        const bool moved = IsVideo(u) && (!late.empty() || u.pts > lastPicture - 90000);
        (moved ? late : order).push_back(&u);
    }
    std::size_t i = 0;
    for (; i < second.size() && !(IsSound(second[i]) && second[i].pts > firstSound + 90000); ++i)
        (second[i].pid == late.front()->pid ? headPictures : head).push_back(&second[i]);
    if (late.empty() || head.size() < late.size()) return false;
    for (std::size_t k = 0, m = 0; k < head.size(); ++k) {
        for (; m < late.size() && m * head.size() <= k * late.size(); ++m) order.push_back(late[m]);
        order.push_back(head[k]);
    }
    order.insert(order.end(), headPictures.begin(), headPictures.end());
    for (; i < second.size(); ++i) order.push_back(&second[i]);
    return WriteTs(order, out);
}

// An MPEG-2 transport stream whose pictures but the key ones lose their stamps, as a
// broadcast encoder stamps no more than it must (the stamp's bytes become the header's
// stuffing).
bool StampedOnKeyPicturesOnly(const fs::path& in, const fs::path& out) {
    std::vector<TsUnit> units = TsUnits(in);
    int unstamped = 0;
    for (TsUnit& u : units) {
        if (!IsVideo(u) || u.pts < 0) continue;
        std::string& p = u.packets.front();
        const std::size_t payload = 4 + ((p[3] & 0x20) ? 1 + std::size_t(std::uint8_t(p[4])) : 0);
        const std::size_t es = payload + 9 + std::uint8_t(p[payload + 8]);
        const std::size_t picture = p.find(std::string("\0\0\1\0", 4), es);
        if (picture == std::string::npos || picture + 5 >= p.size() || ((std::uint8_t(p[picture + 5]) >> 3) & 7) == 1)
            continue;
        const std::size_t stamps = (std::uint8_t(p[payload + 7]) >> 6) == 3 ? 10 : 5;
        p[payload + 7] = char(p[payload + 7] & 0x3f);
        for (std::size_t k = 0; k < stamps; ++k) p[payload + 9 + k] = char(0xff);
        ++unstamped;
    }
    std::vector<const TsUnit*> order;
    for (const TsUnit& u : units) order.push_back(&u);
    return unstamped > 0 && WriteTs(order, out);
}

class SoundTiming : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new testsupport::TempDir; }
    // Each test makes the media it needs.
    static bool MakeHoles() {
        const fs::path d = dir_->path();
        const std::string pictures = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=12";
        const std::string sound = " -f lavfi -i " + Quote(kSteps) + " -map 0:v -map 1:a -vf " + Quote(kNumbered) +
                                  " -c:v libx264 -g 25 -c:a aac -ac 2 ";
        return Ffmpeg(pictures + sound + "-af " + Quote("aselect='not(between(t,5,7))'") + " " +
                       Quote((d / "hole.mkv").string())) == "" &&
                Ffmpeg("-i " + Quote((d / "hole.mkv").string()) + " -c copy " + Quote((d / "hole.ts").string())) == "" &&
                Ffmpeg("-i " + Quote((d / "hole.mkv").string()) + " -c copy -movflags +faststart " +
                       Quote((d / "hole.mp4").string())) == "" &&
                Ffmpeg(pictures + sound + Quote((d / "whole.mkv").string())) == "" &&
                Ffmpeg("-i " + Quote((d / "whole.mkv").string()) + " -c copy -movflags +faststart " +
                       Quote((d / "damaged.mp4").string())) == "" &&
                ZerosInTheMiddle(d / "damaged.mp4", 16 * 1024) &&
                Ffmpeg("-i " + Quote((d / "whole.mkv").string()) + " -c copy " + Quote((d / "whole.flv").string())) == "" &&
                RepeatSoundTags(d / "whole.flv", d / "repeated.flv", 4500, 5000);
    }
    // A 12 s clip without sound from 3 to 10 s; 16 s of numbered pictures and tone steps,
    // and two broadcast recordings of its halves, each coded on its own and joined byte for
    // byte: the second's clock restarting (as each recording's starts), an hour or 30 s
    // ahead, or going on.
    static bool MakeLongHoles() {
        const fs::path d = dir_->path();
        // A hole in the sound longer than the steps a clock takes forward.
        return Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=12 -f lavfi -i " + Quote(kSteps) +
                      " -map 0:v -map 1:a -vf " + Quote(kNumbered) + " -c:v libx264 -g 25 -c:a aac -ac 2 -af " +
                      Quote("aselect='not(between(t,3,10))'") + " " + Quote((d / "long-hole.mkv").string())) == "" &&
               Ffmpeg("-i " + Quote((d / "long-hole.mkv").string()) + " -c copy " +
                      Quote((d / "long-hole.ts").string())) == "" &&
               Ffmpeg("-i " + Quote((d / "long-hole.mkv").string()) + " -c copy -movflags +faststart " +
                      Quote((d / "long-hole.mp4").string())) == "";
    }
    static bool MakeJoins() {
        const fs::path d = dir_->path();
        // The whole, its pictures and sound as they are (no encoder delay), from which the
        // halves are coded.
        if (Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=16 -f lavfi -i " + Quote(kLongSteps) +
                   " -map 0:v -map 1:a -ac 2 -vf " + Quote(kNumbered) + " -c:v ffv1 -c:a flac " +
                   Quote((d / "whole16.mkv").string())) != "")
            return false;
        const std::string h264 = " -c:v libx264 -g 25 -c:a aac ", mpeg2 = " -c:v mpeg2video -g 12 -c:a mp2 ";
        const auto half = [&](bool second, const std::string& codecs, const std::string& clock, const char* name) {
            const std::string cut = second ? "trim=8:16,setpts=PTS-STARTPTS" : "trim=0:8";
            const std::string acut = second ? "atrim=8:16,asetpts=PTS-STARTPTS" : "atrim=0:8";
            return Ffmpeg("-i " + Quote((d / "whole16.mkv").string()) + " -vf " + cut + " -af " + acut + codecs + clock +
                          " " + Quote((d / name).string())) == "";
        };
        if (!half(false, h264, "", "a.ts") || !half(true, h264, "-output_ts_offset 8", "b-on.ts")) return false;
        // On one clock, the second's first picture follows the first's last.
        const double on = 8 + PictureStamps(d / "a.ts").second + 0.04 - PictureStamps(d / "b-on.ts").first;
        return half(true, h264, "-output_ts_offset " + std::to_string(on), "b-on.ts") && half(true, h264, "", "b.ts") &&
               half(true, h264, "-output_ts_offset 3600", "b-hour.ts") && half(false, mpeg2, "", "a2.ts") &&
               half(true, mpeg2, "", "b2.ts") && half(true, mpeg2, "-output_ts_offset 30", "b2-30s.ts") &&
               Concatenated(d / "a.ts", d / "b.ts", d / "restart.ts") &&
               Concatenated(d / "a.ts", d / "b-hour.ts", d / "hour.ts") &&
               Concatenated(d / "a.ts", d / "b-on.ts", d / "one-clock.ts") &&
               Concatenated(d / "a2.ts", d / "b2.ts", d / "restart-mpeg2.ts") &&
               Concatenated(d / "a2.ts", d / "b2-30s.ts", d / "ahead-mpeg2.ts");
    }
    // Two 30 s broadcast recordings at a fixed rate (each coded on its own, 1500 pictures
    // numbered by 11 bars, a tone cycling through 16 steps), joined byte for byte with the
    // second's clock 5.5 s ahead of the first's end, 1.2 s back, or restarting while the
    // first's last pictures still come; and 20 s of MPEG-2 stamped only on its key pictures.
    static bool MakeLongJoins() {
        const fs::path d = dir_->path();
        const std::string numbered = Numbered(11);
        const std::string tone = "aevalsrc='0.5*sin(2*PI*(300+100*mod(floor(t),16))*t)':s=48000:d=60";
        if (Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=60 -f lavfi -i " + Quote(tone) +
                   " -map 0:v -map 1:a -ac 2 -vf " + Quote(numbered) + " -c:v ffv1 -c:a flac " +
                   Quote((d / "whole60.mkv").string())) != "")
            return false;
        const auto half = [&](bool second, const char* name) {
            const std::string cut = second ? "trim=30:60,setpts=PTS-STARTPTS" : "trim=0:30";
            const std::string acut = second ? "atrim=30:60,asetpts=PTS-STARTPTS" : "atrim=0:30";
            return Ffmpeg("-i " + Quote((d / "whole60.mkv").string()) + " -vf " + cut + " -af " + acut +
                          " -c:v libx264 -g 25 -b:v 400k -c:a aac -muxrate 600k " + Quote((d / name).string())) == "";
        };
        const auto clock = [&](double offset, const char* name) {
            return Ffmpeg("-i " + Quote((d / "long-b.ts").string()) + " -c copy -muxrate 600k -output_ts_offset " +
                          std::to_string(offset) + " " + Quote((d / name).string())) == "";
        };
        // The second's first stamp, as the first's (1.4 s, the muxer's), 5.5 s after the
        // first's end (31.4 s) or 1.2 s before it.
        return half(false, "long-a.ts") && half(true, "long-b.ts") && clock(35.5, "long-b-ahead.ts") &&
               clock(28.8, "long-b-back.ts") && Concatenated(d / "long-a.ts", d / "long-b-ahead.ts", d / "ahead.ts") &&
               Concatenated(d / "long-a.ts", d / "long-b-back.ts", d / "back.ts") &&
               JoinedWithLatePictures(d / "long-a.ts", d / "long-b.ts", d / "late-pictures.ts") &&
               Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=20 -f lavfi -i " +
                      Quote("aevalsrc='0.5*sin(2*PI*(300+100*floor(t))*t)':s=48000:d=20") + " -map 0:v -map 1:a -vf " +
                      Quote(kNumbered) + " -c:v mpeg2video -g 15 -bf 2 -c:a aac " +
                      Quote((d / "mpeg2-stamped.ts").string())) == "" &&
               StampedOnKeyPicturesOnly(d / "mpeg2-stamped.ts", d / "mpeg2-key-stamps.ts");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static inline testsupport::TempDir* dir_ = nullptr;
};

struct Case {
    const char* source;
    bool mp4 = false;           // to the MP4 profile (one pass) rather than FLV (in pieces)
    bool oneProcessor = false;  // converted where only one processor is left
    int damagedPictures = 0;    // pictures a damaged source may show wrong
    const char* played = nullptr;  // the source as it plays, where it is not itself (joined recordings)
    double seconds = kSeconds;
    int bars = 10;       // the bars that number its pictures
    int cycle = 1000;    // its tone in second s: 300 + 100 * (s % cycle) Hz
    double join = -1;    // where recordings joined byte for byte meet (seconds; -1: none known)
};

// Converts a source as a profile does; 0 or the result code.
int Convert(const fs::path& source, const fs::path& output, bool mp4, bool oneProcessor) {
    Group g;
    g.AddFile(source);
    Output o;
    o.sampleRate = 44100;
    if (mp4) o.format = "mp4", o.video = "libx264", o.audio = "aac", o.audioBitrate = 128;
    SetOutput(g.g, o, output);
    cpu_set_t all, one;
    if (sched_getaffinity(0, sizeof all, &all) != 0) return -1;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    if (oneProcessor && sched_setaffinity(0, sizeof one, &one) != 0) return -1;
    const int result = g.Convert();
    sched_setaffinity(0, sizeof all, &all);
    return result;
}

// Converts one case and judges its output against the source as it plays: the length the
// job list shows, every picture once in order, the silence where the source has its own
// and nowhere else, every tone step within 40 ms of its place.
void CheckConversion(const fs::path& dir, const Case& c) {
    const fs::path source = dir / c.source;
    const fs::path played = c.played ? dir / c.played : source;
    const fs::path output = dir / (std::string(c.source) + (c.mp4 ? ".out.mp4" : ".out.flv"));
    SCOPED_TRACE(std::string(c.source) + (c.mp4 ? " to MP4" : " to FLV") + (c.oneProcessor ? " on one processor" : ""));
    const int pictures = int(std::lround(c.seconds * 25));

    // The length the job list shows is what plays.
    MediaInfo info{};
    std::snprintf(info.path, sizeof info.path, "%s", source.c_str());
    ASSERT_EQ(getFileInfo(&info), 0);
    EXPECT_NEAR(info.duration, c.seconds, 0.1);

    ASSERT_EQ(Convert(source, output, c.mp4, c.oneProcessor), 0);

    // Every picture once, in order, the last one included.
    const std::vector<int> numbers = PictureNumbers(output, c.bars);
    EXPECT_EQ(numbers.size(), std::size_t(pictures)) << Joined(numbers);
    int wrong = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) wrong += numbers[i] != int(i);
    EXPECT_LE(wrong, c.damagedPictures) << Joined(numbers);
    if (!numbers.empty()) {
        EXPECT_EQ(numbers.back(), pictures - 1);
    }

    // The sound: silent where the source plays none and nowhere else, every tone in its
    // second and every step of it within 40 ms of its place. The output's times are
    // counted after the sound encoder's own delay (MP3 in FLV: some 50 ms), found at the
    // first step.
    // The source's sound from its first picture on, as the output's.
    // (The same source's, once.)
    static std::map<fs::path, std::vector<std::int16_t>> sources;
    if (!sources.count(played)) {
        std::vector<std::int16_t>& s = sources[played] = StampedSound(played);
        s.erase(s.begin(), s.begin() + std::min(s.size(), std::size_t(std::lround(PictureLead(played) * 8000))));
    }
    const std::vector<std::int16_t>& in = sources[played];
    const std::vector<std::int16_t> out = StampedSound(output);
    const double delay = ToneChange(out, 1.0, 300, 400) - ToneChange(in, 1.0, 300, 400);
    ASSERT_GT(delay, -0.02);
    ASSERT_LT(delay, 0.08);
    EXPECT_NEAR(double(out.size()) / 8000, c.seconds + delay, 0.1) << "the sound's length";
    // Unbroken where the source is: no dropout, no click of its own. (Recordings joined
    // byte for byte click where the second's own coding begins, as the joined source
    // plays: judged against the whole they were cut from, their clicks are not counted.)
    SoundBreaks breaks = Breaks(output, played, delay - PictureLead(played));
    if (c.played) breaks.clicks.clear();
    // The second recording's own sound begins with its encoder's start-up, some 20 ms of
    // near silence that a transport stream keeps: the joined file as ffmpeg plays it dips
    // there too.
    std::erase_if(breaks.dropouts, [&](double t) { return c.join >= 0 && t >= c.join - 0.01 && t <= c.join + 0.05; });
    EXPECT_TRUE(breaks.dropouts.empty() && breaks.clicks.empty()) << breaks.Describe();
    int silentMismatches = 0;
    for (double t = 0.05; t < c.seconds - 0.1; t += 0.02) {
        // Stretches near a change in the source are not judged.
        if (Silent(in, t - 0.04, 0.1) != Silent(in, t, 0.02)) continue;
        if (Silent(in, t - 0.04, 0.02) != Silent(in, t + 0.04, 0.02)) continue;
        if (Silent(out, t + delay, 0.02) != Silent(in, t, 0.02) && ++silentMismatches <= 3)
            ADD_FAILURE() << "at " << t << " s the output is " << (Silent(in, t, 0.02) ? "not " : "") << "silent";
    }
    EXPECT_EQ(silentMismatches, 0);
    const auto tone = [&](int s) { return 300.0 + 100 * (s % c.cycle); };
    for (int s = 0; s < int(c.seconds); ++s) {
        // A second the source itself does not play whole (damaged) is not judged.
        if (std::abs(At(in, s + 0.3, 0.4).tone - tone(s)) > 30) continue;
        EXPECT_NEAR(At(out, s + delay + 0.3, 0.4).tone, tone(s), 30) << "second " << s;
    }
    for (int s = 1; s < int(c.seconds); ++s) {
        const bool before = !Silent(in, s - 0.1, 0.05), after = !Silent(in, s + 0.05, 0.05);
        if (!after) continue;
        const double place = before ? ToneChange(out, s + delay, tone(s - 1), tone(s)) : SoundStarts(out, s + delay);
        const double source = before ? ToneChange(in, s, tone(s - 1), tone(s)) : SoundStarts(in, s);
        EXPECT_NEAR(place, source + delay, 0.04) << "the step at " << s << " s";
    }
}

TEST_F(SoundTiming, EverySecondOfSoundStaysWithItsPictures) {
    ASSERT_TRUE(MakeHoles());
    const std::vector<Case> cases = {
        {"hole.mkv"},
        {"hole.mkv", true},
        {"hole.mkv", false, true},
        {"hole.ts"},
        {"hole.mp4"},
        {"damaged.mp4", false, false, 50},
        {"damaged.mp4", true, false, 50},
        {"repeated.flv"},
    };
    for (const Case& c : cases) CheckConversion(dir_->path(), c);
}

// A hole in the sound longer than any step the clock is allowed stays a hole.
TEST_F(SoundTiming, LongHolesStayInTheirPlace) {
    ASSERT_TRUE(MakeLongHoles());
    for (const Case& c : std::vector<Case>{{"long-hole.mkv"}, {"long-hole.ts", false, true}, {"long-hole.mp4", true}})
        CheckConversion(dir_->path(), c);
}

// Recordings joined byte for byte play one after the other, each in its place for its own
// length, whatever the second's clock: the job's length too.
TEST_F(SoundTiming, JoinedRecordingsPlayOneAfterTheOther) {
    ASSERT_TRUE(MakeJoins());
    const std::vector<Case> cases = {
        {"restart.ts", false, false, 0, "whole16.mkv", 16},
        {"restart.ts", true, false, 0, "whole16.mkv", 16},
        {"hour.ts", false, false, 0, "whole16.mkv", 16},
        {"one-clock.ts", false, false, 0, "whole16.mkv", 16},
        {"restart-mpeg2.ts", false, true, 0, "whole16.mkv", 16},
        {"ahead-mpeg2.ts", false, false, 0, "whole16.mkv", 16},
    };
    for (const Case& c : cases) CheckConversion(dir_->path(), c);

}


// A large recording's clock jumps where a look at a few places of it does not see the jump
// (files from 4 MB on are looked at so here, as those from 64 MB are elsewhere: the places
// fall some 2 s apart, and a jump of 5.5 s ahead or 1.2 s back between two of them leaves
// their pace within 4 times the others'): it plays as the two recordings one after the
// other, in pieces or on one processor, its length too. So do a restart whose first
// recording's last pictures come after the second's clock began, and MPEG-2 whose
// pictures after the last key picture carry no stamp.
TEST_F(SoundTiming, LargeRecordingsPlayAsTheyPlayWhereverTheClockJumps) {
    ASSERT_TRUE(MakeLongJoins());
    ASSERT_EQ(setenv("LUMACAST_CLOCK_WALKED_WHOLE", "4000000", 1), 0);
    ASSERT_GT(fs::file_size(dir_->path() / "ahead.ts"), 4000000u);
    std::vector<Case> cases = {
        {"ahead.ts", false, false, 0, "whole60.mkv", 60, 11, 16, 30},
        {"back.ts", false, true, 0, "whole60.mkv", 60, 11, 16, 30},
        {"late-pictures.ts", false, false, 0, "whole60.mkv", 60, 11, 16, 30},
    };
    cases.push_back({"mpeg2-key-stamps.ts", false, false, 0, "mpeg2-stamped.ts", 20});
    for (const Case& c : cases) CheckConversion(dir_->path(), c);
    unsetenv("LUMACAST_CLOCK_WALKED_WHOLE");
}

}  // namespace

namespace {

// The level of one channel of a file's sound over a stretch, in dB of full scale, and the
// share of its samples at full scale (clipped); decoded from the file's start.
struct Level {
    double db = -200, clipped = 0;
};
Level ChannelLevel(const fs::path& path, int channel, double from, double seconds) {
    const std::string out = Run("ffmpeg -nostdin -loglevel error -i " + Quote(path.string()) + " -vn -ss " +
                                std::to_string(from) + " -t " + std::to_string(seconds) +
                                " -af " + Quote("pan=mono|c0=c" + std::to_string(channel)) + " -f s16le - 2>/dev/null");
    const std::size_t n = out.size() / 2;
    if (n == 0) return {};
    double sum = 0;
    std::size_t full = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::int16_t v;
        std::memcpy(&v, out.data() + 2 * i, 2);
        sum += double(v) * v;
        full += v >= 32766 || v <= -32767;
    }
    const double rms = std::sqrt(sum / double(n)) / 32768;
    return {rms > 0 ? 20 * std::log10(rms) : -200, double(full) / double(n)};
}

// 5.1 sound comes down to stereo at the same level in FLV (MP3, whose encoder takes integer
// samples) as in MP4 (AAC, floats): each channel alone in turn, then all of them loud at
// once, which a mix whole would take past full scale.
TEST_F(SoundTiming, FiveOneMixesDownAtOneLevelInEveryProfile) {
    const fs::path source = dir_->path() / "five-one.mkv";
    // Channel k (FL, FR, FC, LFE, BL, BR) alone in second k, at half scale; in second 6 all
    // of them at 0.9.
    std::string channels;
    for (int k = 0; k < 6; ++k)
        channels += (k ? "|" : "") + std::string("(between(t,") + std::to_string(k) + "," + std::to_string(k + 1) +
                    ")*0.5+gte(t,6)*0.9)*sin(2*PI*440*t)";
    ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=7 -f lavfi -i " +
                     Quote("aevalsrc='" + channels + "':c=5.1:s=48000:d=7") +
                     " -map 0:v -map 1:a -c:v mpeg4 -c:a flac " + Quote(source.string())),
              "");
    const fs::path flv = dir_->path() / "five-one.flv", mp4 = dir_->path() / "five-one.mp4";
    ASSERT_EQ(Convert(source, flv, false, false), 0);
    ASSERT_EQ(Convert(source, mp4, true, false), 0);
    const double half = ChannelLevel(source, 0, 0.3, 0.4).db;  // a channel at half scale
    for (int second = 0; second < 6; ++second)
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE("channel " + std::to_string(second) + " alone, output side " + std::to_string(side));
            const Level f = ChannelLevel(flv, side, second + 0.3, 0.4), m = ChannelLevel(mp4, side, second + 0.3, 0.4);
            if (m.db < -60) {
                EXPECT_LT(f.db, -60);
                continue;
            }
            EXPECT_NEAR(f.db, m.db, 1.5);
            // A front channel comes whole into its side, the centre 3 dB down into both.
            if (second == side) {
                EXPECT_NEAR(f.db, half, 1.5);
            }
            if (second == 2) {
                EXPECT_NEAR(f.db, half - 3, 1.5);
            }
        }
    // All channels loud at once: kept from clipping, at about full scale rather than
    // brought down as a whole.
    for (const fs::path& out : {flv, mp4})
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(out.filename().string() + ", side " + std::to_string(side));
            const Level all = ChannelLevel(out, side, 6.3, 0.4);
            EXPECT_LT(all.clipped, 0.001);
            EXPECT_GT(all.db, -5);
        }
}

}  // namespace

namespace {

// Sound whose stamps stray from where it plays, as real files carry it, plays on unbroken:
// DVD titles from ffmpeg's DVD program streams (a frame now and then stamped a frame late),
// an LPCM disc (16-bit: its packs' stamps run up to 10 ms ahead of the sound and fall back
// every 0.63 s; its three chapters added one after another, as the user ticks them, meet
// without a stretch heard twice, and so do an AC-3 title's), recorders' jitter and a drifting sound clock (setts, over 10 s and over a
// minute), VBR MP3 in an AVI whose headers say constant rate. Each output has no dropout and
// no click, and every tone step is within 40 ms of its place, in every profile, on one
// processor and on several.
class StrayStamps : public ::testing::Test {
public:
    static constexpr int kSeconds = 10, kLongSeconds = 60;

protected:
    // A tone that steps by 100 Hz every second from 300 to 1200 Hz and over again, its
    // phase unbroken (no click of its own).
    static std::string Steps(int seconds) {
        const std::string n = "floor(t)", m = "mod(floor(t),10)";
        return "aevalsrc='0.5*sin(2*PI*(300*t+100*(45*floor(" + n + "/10)+" + m + "*(" + m + "-1)/2+" + m + "*(t-" + n +
               "))))':s=48000:d=" + std::to_string(seconds);
    }
    static double ToneOf(int second) { return 300 + 100 * (second % 10); }

    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        made_ = Make();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A DVD title authored by dvdauthor from ffmpeg's DVD program stream, with chapters
    // starting at `chapters` (dvdauthor's list: "0,3,6").
    static bool MakeDisc(const std::string& name, bool pal, int seconds, const std::string& audio,
                         const std::string& chapters = "0") {
        const std::string mpg = Quote((dir_->path() / (name + ".mpg")).string());
        // Half the width and height, which DVDs allow, for speed.
        const std::string size = pal ? "352x288" : "352x240";
        return Ffmpeg("-f lavfi -i testsrc2=size=" + size + (pal ? ":rate=25" : ":rate=30000/1001") + ":duration=" +
                      std::to_string(seconds) + " -f lavfi -i " + Quote(Steps(seconds)) + " -map 0:v -map 1:a -target " +
                      (pal ? "pal-dvd" : "ntsc-dvd") + " -s " + size + " -b:v 1000k -ac 2 " + audio + " " + mpg) == "" &&
               Author(name, name, pal, chapters);
    }
    // The disc `name` authored from the program stream of `from` (MakeDisc).
    static bool Author(const std::string& from, const std::string& name, bool pal, const std::string& chapters) {
        const fs::path d = dir_->path();
        const std::string mpg = Quote((d / (from + ".mpg")).string()), disc = Quote((d / name).string());
        const std::string format = pal ? "PAL" : "NTSC";
        return convtest::Run("VIDEO_FORMAT=" + format + " dvdauthor -o " + disc + " -t -c " + chapters + " " + mpg +
                             " >/dev/null 2>&1 && VIDEO_FORMAT=" + format + " dvdauthor -o " + disc +
                             " -T >/dev/null 2>&1 && echo made") == "made\n";
    }
    static bool Make() {
        const fs::path d = dir_->path();
        const auto path = [&](const char* name) { return Quote((d / name).string()); };
        const auto stamps = [&](const char* from, const std::string& setts, const char* to) {
            return Ffmpeg("-i " + path(from) + " -c copy -bsf:a " + Quote("setts=ts=" + setts) + " " + path(to)) == "";
        };
        if (!(MakeDisc("pal", true, kSeconds, "") && Author("pal", "pal-chapters", true, "0,3,6") &&
              MakeDisc("ntsc", false, kSeconds, "") &&
              // (The DVD muxer complains of its buffer at every LPCM pack, and writes it whole.)
              MakeDisc("lpcm", true, kSeconds, "-c:a pcm_s16be -loglevel fatal", "0,3,6") &&
              Ffmpeg("-i " + Quote((d / "pal/VIDEO_TS/VTS_01_1.VOB").string()) + " -map 0:v -map 0:a -c copy " +
                     path("pal-vob.mkv")) == "" &&
              Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=" + std::to_string(kSeconds) + " -f lavfi -i " +
                     Quote(Steps(kSeconds)) + " -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 25 -c:a aac -ac 2 " +
                     path("steps.mkv")) == "" &&
              Ffmpeg("-i " + path("steps.mkv") + " -c copy " + path("steps.flv")) == "" &&
              Ffmpeg("-i " + path("steps.mkv") + " -c copy " + path("steps.mp4")) == "" &&
              Ffmpeg("-i " + path("steps.mkv") + " -c copy " + path("steps.ts")) == "" &&
              // Every other frame 15 ms late; at random 12-20 ms late (a comma in a filter
              // sequence is escaped).
              stamps("steps.mkv", "TS+15*mod(N\\,2)", "jitter.mkv") && stamps("steps.flv", "TS+15*mod(N\\,2)", "jitter.flv") &&
              stamps("steps.flv", "TS+mod(N\\,2)*(12+8*random(0))", "random-jitter.flv") &&
              // A sound clock 0.2 % from its stamps, either way.
              stamps("steps.mkv", "TS*1.002", "drift.mkv") && stamps("steps.mp4", "TS*0.998", "drift.mp4") &&
              stamps("steps.ts", "TS*1.002", "drift.ts") &&
              // A minute of it, where a clock left to itself would stray 120 ms.
              Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=" + std::to_string(kLongSeconds) +
                     " -f lavfi -i " + Quote(Steps(kLongSeconds)) +
                     " -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 25 -c:a aac -ac 2 " + path("long.mkv")) == "" &&
              stamps("long.mkv", "TS*1.002", "long-drift.mkv") &&
              Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 -f lavfi -i " + Quote(Steps(10)) +
                     " -map 0:v -map 1:a -c:v mpeg4 -c:a libmp3lame -q:a 2 -ar 44100 " + path("vbr.avi")) == ""))
            return false;
        return ConstantRateHeaders(d / "vbr.avi", d / "cbr.avi");
    }
    // The AVI's sound headers made to say constant rate, as several AVI writers store VBR
    // MP3: one byte a sample, at the stream's mean bytes a second.
    static bool ConstantRateHeaders(const fs::path& from, const fs::path& to) {
        std::ifstream in(from, std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t auds = b.find("auds"), strf = b.find("strf", auds);  // the sound's strh, then its strf
        if (auds == std::string::npos || auds < 8 || b.compare(auds - 8, 4, "strh") != 0 || strf == std::string::npos)
            return false;
        std::uint64_t bytes = 0;
        std::istringstream sizes(convtest::Run("ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 " +
                                     Quote(from.string()) + " 2>/dev/null"));
        for (std::string line; std::getline(sizes, line);) bytes += std::strtoull(line.c_str(), nullptr, 10);
        const auto put = [&](std::size_t at, std::uint32_t v, int size) {
            for (int i = 0; i < size; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
        };
        const std::uint32_t rate = std::uint32_t(bytes / 10);  // the clip's 10 s
        put(auds + 20, 1, 4);        // dwScale
        put(auds + 24, rate, 4);     // dwRate: bytes a second
        put(auds + 44, 1, 4);        // dwSampleSize
        put(strf + 8 + 8, rate, 4);  // nAvgBytesPerSec
        put(strf + 8 + 12, 1, 2);    // nBlockAlign
        std::ofstream(to, std::ios::binary) << b;
        return true;
    }
    static inline testsupport::TempDir* dir_ = nullptr;
    static inline bool made_ = false;
};

struct StrayCase {
    const char* source;   // a file, or a disc folder
    bool mp4;             // to MP4 (AAC) rather than FLV (MP3)
    int processors;       // 0: all
    double pace = 1;      // the stamps' time of each second of sound
    int seconds = StrayStamps::kSeconds;
};

TEST_F(StrayStamps, SoundPlaysOnUnbroken) {
    ASSERT_TRUE(made_);
    const StrayCase cases[] = {
        {"pal", false, 0},         {"pal", true, 1},          {"ntsc", false, 1},
        {"pal-vob.mkv", true, 0},  {"pal-chapters", false, 0}, {"lpcm", false, 0}, {"lpcm", true, 1},
        {"jitter.mkv", false, 0},  {"jitter.flv", true, 1},   {"random-jitter.flv", false, 0},
        {"drift.mkv", false, 0, 1.002}, {"drift.mp4", true, 1, 0.998}, {"drift.ts", false, 0, 1.002},
        {"cbr.avi", false, 1},     {"long-drift.mkv", false, 0, 1.002, StrayStamps::kLongSeconds},
    };
    int n = 0;
    for (const StrayCase& c : cases) {
        const fs::path source = dir_->path() / c.source;
        const bool disc = fs::is_directory(source);
        SCOPED_TRACE(std::string(c.source) + (c.mp4 ? " to MP4" : " to FLV") + " on " +
                     (c.processors ? std::to_string(c.processors) : std::string("all")) + " processors");
        const fs::path out = dir_->path() / ("out" + std::to_string(n++) + (c.mp4 ? ".mp4" : ".flv"));
        Output o;
        o.sampleRate = 44100;
        if (c.mp4) o.format = "mp4", o.video = "libx264", o.audio = "aac", o.audioBitrate = 128;
        GroupMediaUIOption* g = nullptr;
        DvdDisc* dvd = nullptr;
        if (disc) {
            ASSERT_EQ(parseDVD(&dvd, source.c_str(), 0), DVD_OK);
            createGroupMediaUIOptionForDVD(&g, dvd, o.format.c_str(), 0);
            const DvdTitle& title = dvd->titleSets[0].titles[0];
            for (int ch = 0; ch < title.chapterCount; ++ch) {
                MediaUIOption* m = createMediaUIOptionForDVD(g, &title.chapters[ch]);
                m->audioId = 0;
                m->subtitleId = -1;
            }
        } else {
            createGroupMediaUIOption(&g, o.format.c_str(), 0);
            createMediaUIOption(g, source.c_str());
        }
        SetOutput(g, o, out);
        int result;
        {
            Processors use(c.processors);
            result = converteToMedia(g, o.format.c_str(), 0);
        }
        freeGroupMediaUIOption(&g);
        ASSERT_EQ(result, 0);

        // Every step in its place: the output's times counted after the sound encoder's
        // own delay, found at the first step.
        const std::vector<std::int16_t> s = StampedSound(out);
        const double delay = ToneChange(s, c.pace, ToneOf(0), ToneOf(1)) - c.pace;
        ASSERT_GT(delay, -0.02);
        ASSERT_LT(delay, 0.08);
        int wrong = 0;
        for (int second = 2; second < c.seconds; ++second) {
            const double place = c.pace * second + delay;
            const double step = ToneChange(s, place, ToneOf(second - 1), ToneOf(second));
            if (std::abs(step - place) > 0.04 && ++wrong <= 3)
                ADD_FAILURE() << "the step at " << second << " s came at " << step - delay << " s";
        }
        EXPECT_EQ(wrong, 0);
        const SoundBreaks breaks = Breaks(out);
        EXPECT_TRUE(breaks.dropouts.empty() && breaks.clicks.empty()) << breaks.Describe();
    }
}

}  // namespace
