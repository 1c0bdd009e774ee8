// A long input is encoded in pieces at the same time and joined into one output: it must
// be one stream with the pictures, timing and sound a single pass would give it.
#include <sched.h>

#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "morvconverter/media_check.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

// Every picture a flat gray 37 levels on from the one before (modulo 256): a picture
// missing, repeated or out of place shows in its mean. The gray is worked out on a picture
// of 2 by 2 and then stretched to `size` (W:H): per pixel of a DVD's picture the
// expression cost seconds of processor time a clip.
std::string Grays(const char* size) {
    return std::string("scale=2:2,geq=lum='mod(N*37,256)':cb=128:cr=128,scale=") + size + ":flags=neighbor";
}

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The mean brightness (luma, as stored) of the middle of each picture of a file, in the
// file's order.
std::vector<double> Grays(const fs::path& path) {
    const std::string raw = Run("ffmpeg -nostdin -loglevel error -i " + Quote(path.string()) +
                                " -map 0:v:0 -vsync passthrough -vf crop=iw/2:ih/2,scale=4:4,format=yuv420p"
                                " -f rawvideo - 2>/dev/null");
    std::vector<double> means;
    for (std::size_t at = 0; at + 24 <= raw.size(); at += 24) {
        double sum = 0;
        for (std::size_t i = at; i < at + 16; ++i) sum += static_cast<unsigned char>(raw[i]);
        means.push_back(sum / 16);
    }
    return means;
}

struct Packet {
    bool video = false, key = false;
    double pts = 0, dts = 0, duration = 0;
};

// The packets of a file in its order, as ffprobe reads them.
std::vector<Packet> Packets(const fs::path& path) {
    std::istringstream lines(Run("ffprobe -v error -show_entries packet=codec_type,pts_time,dts_time,duration_time,flags "
                                 "-of compact=p=0 " + Quote(path.string()) + " 2>/dev/null"));
    std::vector<Packet> packets;
    for (std::string line; std::getline(lines, line);) {
        Packet p;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            const std::size_t eq = field.find('=');
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "codec_type") p.video = value == "video";
            else if (key == "pts_time") p.pts = std::atof(value.c_str());
            else if (key == "dts_time") p.dts = std::atof(value.c_str());
            else if (key == "duration_time") p.duration = std::atof(value.c_str());
            else if (key == "flags") p.key = value.find('K') != std::string::npos;
        }
        packets.push_back(p);
    }
    return packets;
}

// What the job reports and shows while it runs.
struct Watch {
    static inline std::mutex lock;
    static inline std::vector<double> seconds;
    static inline std::set<std::thread::id> previewThreads;
    static inline int previews = 0;
    static platform::BOOL Post(platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM) {
        auto* info = reinterpret_cast<ConvertProgressInfo*>(w);
        if (msg == WM_CONVERTER_PROGRESS) {
            std::lock_guard g(lock);
            seconds.push_back(info->convertedSeconds);
        }
        freeConvertProgressInfo(info);
        return 1;
    }
    static void Preview(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, double, void*) {
        std::lock_guard g(lock);
        previewThreads.insert(std::this_thread::get_id());
        ++previews;
    }
    static std::int32_t NoCancel() { return 0; }
    Watch() {
        seconds.clear(), previewThreads.clear(), previews = 0;
        setMessagePoster(&Post);
        handle.queryCancel = &NoCancel;
        handle.window = reinterpret_cast<platform::HWND>(0x1234);
        setProgressHandle(&handle);
        setPreviewSink(&Preview, nullptr);
        setUsingPreview(1);
    }
    ~Watch() {
        setUsingPreview(0);
        setPreviewSink(nullptr, nullptr);
        setProgressHandle(nullptr);
        setMessagePoster(nullptr);
    }
    ProgressHandle handle{};
};

struct Case {
    const char* name;
    double seconds;
    bool sound, dvd;
    bool oneProcessor = false;  // converted whole, as where no processor is left to split for
    bool webm = false;          // to WebM (VP8 pieces, each on one thread) rather than FLV
};

void ConvertAndCheck(const fs::path& folder, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = folder / c.name;
        fs::create_directories(dir);
        fs::path source = dir / "source.mp4";
        std::unique_ptr<OneChapterDisc> disc;
        Group g;
        if (c.dvd) {
            disc = std::make_unique<OneChapterDisc>(dir / "disc", std::vector<int>{int(c.seconds)}, 4000, Grays("720:480"));
            ASSERT_TRUE(disc->made);
            source = dir / "disc/VIDEO_TS/VTS_01_1.VOB";
            DvdDisc none{};
            freeGroupMediaUIOption(&g.g);
            createGroupMediaUIOptionForDVD(&g.g, &none, "flv", 0);
            createMediaUIOptionForDVD(g.g, &disc->chapter)->subtitleId = -1;
        } else {
            const std::vector<int> tones = c.sound ? std::vector<int>{440} : std::vector<int>{};
            ASSERT_EQ(MakeClip(source, c.seconds, "320x240", "25", tones, 48000, "-g 25 -vf " + Quote(Grays("320:240"))), "");
            g.AddFile(source);
        }
        Output o;
        o.sampleRate = 44100;
        if (c.webm) o.format = "webm", o.video = "libvpx", o.audio = "libvorbis";
        const fs::path output = dir / ("out." + o.format);
        SetOutput(g.g, o, output);
        Watch watch;
        cpu_set_t all, one;
        ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (c.oneProcessor) ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const int result = g.Convert();
        sched_setaffinity(0, sizeof all, &all);
        ASSERT_EQ(result, 0);

        const std::int64_t frames = std::llround(c.seconds * 25);
        // The pictures: as many as the length holds, each the source's picture of its time.
        const std::vector<double> out = Grays(output), in = Grays(source);
        ASSERT_NEAR(double(out.size()), double(frames), c.dvd ? 1 : 0);
        const double ratio = c.dvd ? 30000.0 / 1001 / 25 : 1;
        int wrong = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double at = double(i) * ratio;
            bool found = false;
            for (double j : {std::floor(at), std::ceil(at)})
                found |= j < double(in.size()) && std::fabs(out[i] - in[std::size_t(j)]) <= 6;
            if (!found && ++wrong <= 5) ADD_FAILURE() << "picture " << i << ": gray " << out[i];
        }
        EXPECT_EQ(wrong, 0);

        // The packets: in order, each picture 1/25 s after the one before, starting with a
        // key frame; the sound from the first picture (less the sound encoder's delay,
        // which the muxer moves the whole file by) to the last picture's end.
        const std::vector<Packet> packets = Packets(output);
        double lastDts = -1, soundEnd = 0, firstSound = -1, base = 0;
        std::int64_t pictures = 0;
        for (const Packet& p : packets) {
            EXPECT_GE(p.dts, lastDts - 0.1) << "a packet written far behind its time";
            if (p.video) {
                if (pictures == 0) {
                    EXPECT_TRUE(p.key);
                    base = p.pts;
                }
                EXPECT_NEAR(p.pts, base + double(pictures) * 0.04, 0.0015) << "picture " << pictures;
                ++pictures;
            } else {
                if (firstSound < 0) firstSound = p.dts;
                EXPECT_GE(p.dts, soundEnd - 0.0015);
                soundEnd = p.dts + p.duration;
            }
            lastDts = std::max(lastDts, p.dts);
        }
        EXPECT_EQ(pictures, std::int64_t(out.size()));
        if (c.sound) EXPECT_NEAR(firstSound, 0, 0.002);
        EXPECT_NEAR(soundEnd, base + double(pictures) * 0.04, 0.06);
        // The duration the file states is the whole of it.
        EXPECT_NEAR(Seconds(Probe(output)), base + double(pictures) * 0.04, 0.06);

        // Progress never goes back and ends at the length; the pictures are shown while
        // they are made, a long input's by more than one worker at a time.
        std::lock_guard lock(Watch::lock);
        ASSERT_FALSE(Watch::seconds.empty());
        for (std::size_t i = 1; i < Watch::seconds.size(); ++i) EXPECT_GE(Watch::seconds[i], Watch::seconds[i - 1]);
        EXPECT_NEAR(Watch::seconds.back(), double(pictures) * 0.04, 0.05);
        EXPECT_EQ(Watch::previews, pictures);
        if (c.seconds >= 10 && !c.oneProcessor && Processors() >= 2) EXPECT_GE(Watch::previewThreads.size(), 2u);
    }
}

TEST(ConvertInPieces, JoinedClipIsOneStreamWithTheSourcesPictures) {
    testsupport::TempDir tmp;
    ConvertAndCheck(tmp.path(), {
                                    {"clip", 11, true, false},
                                    {"silent clip", 11, false, false},
                                    {"silent clip on one processor", 11, false, false, true},
                                    {"clip shorter than a piece", 3, true, false},
                                    {.name = "clip to WebM", .seconds = 11, .sound = true, .dvd = false, .webm = true},
                                });
}

// A chapter in three pieces, two of them searched for in the program stream.
TEST(ConvertInPieces, JoinedChapterIsOneStreamWithTheSourcesPictures) {
    testsupport::TempDir tmp;
    ConvertAndCheck(tmp.path(), {{"chapter", 16, true, true}});
}

}  // namespace
