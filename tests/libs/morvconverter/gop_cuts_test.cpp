// Cuts that fall inside a group of pictures, on the picture-group fixture
// (tests/fixtures/make_gop_dvd.sh): segments of DVD titles and of H.264 files, chapters
// that start with an open group, whole titles, and inputs split into pieces. Every source
// picture shows its number as bars and the tone steps by 100 Hz each second: the output
// must hold exactly the asked pictures, each once and in its place, and its tone must
// change within 20 ms of where its pictures cross a second of the source.
#include <sched.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "libs/morvdvdread/morvdvdread.h"
#include "morvconverter/media_check.h"
#include "morvconverter/picture_marks.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320, kHeight = 240, kSoundRate = 44100;

double ToneOfSecond(int second) { return 300 + 100 * second; }

// Runs the rest of the scope on the first `count` processors the test may use (0: all).
class Processors {
public:
    explicit Processors(int count) {
        sched_getaffinity(0, sizeof all_, &all_);
        if (count <= 0) return;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < count; ++cpu)
            if (CPU_ISSET(cpu, &all_)) CPU_SET(cpu, &some), ++n;
        sched_setaffinity(0, sizeof some, &some);
    }
    ~Processors() { sched_setaffinity(0, sizeof all_, &all_); }
    static int Usable() {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }

private:
    cpu_set_t all_{};
};

class GopCuts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        root_ = new fs::path(fs::path(build) / "fixtures" / "dvd_gops");
        ASSERT_EQ(parseDVD(&disc_, root_->c_str(), 0), DVD_OK);
        ASSERT_EQ(disc_->titleSetCount, 3);
    }
    static void TearDownTestSuite() { delete root_; }

    // The title of title set `set` (from 1).
    static const DvdTitle& Title(int set) { return disc_->titleSets[set - 1].titles[0]; }

    // A job over FLV at `rate` pictures a second with sound as samples, so that the sound's
    // place is measured to the sample.
    static GroupMediaUIOption* Job(bool dvd, double rate, const fs::path& out) {
        GroupMediaUIOption* g = nullptr;
        if (dvd) createGroupMediaUIOptionForDVD(&g, disc_, "flv", 0);
        else createGroupMediaUIOption(&g, "flv", 0);
        Output o;
        o.audio = "pcm_s16le", o.sampleRate = kSoundRate, o.videoBitrate = 3000;
        o.size = std::to_string(kWidth) + "x" + std::to_string(kHeight), o.frameRate = float(rate);
        SetOutput(g, o, out);
        return g;
    }

    // Adds the inputs that make seconds `from` to `to` (0: the end) of a title: each chapter
    // it touches, trimmed to it, as the program maps a segment onto a title's chapters.
    static void AddSegment(GroupMediaUIOption* g, const DvdTitle& title, double from, double to) {
        for (int c = 0; c < title.chapterCount; ++c) {
            const DvdChapter& chapter = title.chapters[c];
            const double start = chapter.startMs / 1000.0, end = start + chapter.lengthMs / 1000.0;
            const double a = std::max(from, start), b = to > 0 ? std::min(to, end) : end;
            if (b - a < 1e-3) continue;
            MediaUIOption* m = createMediaUIOptionForDVD(g, &chapter);
            m->audioId = 0;
            m->subtitleId = -1;
            m->trimStartExact = a - start;
            m->trimLengthExact = b == end ? 0 : b - a;
            if (a - start < 1e-3 && b == end) m->trimStartExact = m->trimLengthExact = 0;
        }
    }

    // Checks an output that should show source pictures `first` on, `count` of them, at
    // `rate`, with the source's tone at each second it crosses, the output starting at
    // second `from` of the source (the first picture is the one nearest). An output that
    // reaches the source's last picture (`last`) may hold it, or end with it a picture short
    // of `count`: where the disc lists a title a picture longer than its pictures last, that
    // picture is no concern here.
    static void Check(const fs::path& out, double from, int first, int count, double rate, int last = INT_MAX) {
        std::vector<int> shown = FrameNumbers(out);
        std::string expected;
        for (int k = 0; k < count && first + k <= last; ++k) expected += std::to_string(first + k) + " ";
        if (first + count - 1 > last) {
            while (shown.size() > 1 && shown.back() == last && shown[shown.size() - 2] == last) shown.pop_back();
            EXPECT_NEAR(double(FrameNumbers(out).size()), count, 1.0);
        }
        EXPECT_EQ(Joined(shown), expected);
        const std::vector<double> crossings = Crossings(out);
        ASSERT_FALSE(crossings.empty());
        EXPECT_NEAR(crossings.back(), count / rate, 0.05) << "the sound's end";
        for (int second = int(std::floor(from)) + 1; second < (first + count) / rate - 0.2; ++second) {
            const double at = second - from;
            if (at < 0.2) continue;
            SCOPED_TRACE("the tone at second " + std::to_string(second) + " of the source");
            EXPECT_NEAR(ToneChangeLag(crossings, at, ToneOfSecond(second - 1), ToneOfSecond(second)), 0.0, 0.02);
        }
    }

    static fs::path* root_;
    static DvdDisc* disc_;
    testsupport::TempDir tmp_;
};
fs::path* GopCuts::root_ = nullptr;
DvdDisc* GopCuts::disc_ = nullptr;

// Segments of a title that start inside a group of pictures, in a chapter's first group
// (closed groups of 12 restarted at each chapter, so that the chapter's first group is
// shorter) and in the first group of a chapter of open groups: each shows its first
// picture first. Also across chapters, and chapters whose first group is open converted
// alone and as a whole title (the title a merge of its chapters, as the program makes it).
TEST_F(GopCuts, DvdSegmentsAndChaptersShowEveryPictureFromTheirStart) {
    const struct {
        int set;
        double from, to;  // seconds of the title; to 0: its end
        int processors;   // 0: all
    } cases[] = {
        {1, 1.0, 4.0, 1},   {1, 5.0, 8.0, 1},   {1, 9.0, 0, 1},     {1, 1.0, 0, 1},      {1, 1.0, 4.0, 0},
        {2, 5.005, 10.010, 1}, {2, 0, 0, 1},    {2, 5.2, 9.0, 1},   {2, 10.1, 0, 0},
        {3, 5.005, 0, 1},   {3, 5.005, 0, 2},   {3, 0, 0, 0},       {3, 6.5, 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const DvdTitle& title = Title(c.set);
        const double rate = c.set == 1 ? 25 : 30000 / 1001.0;
        const DvdChapter& last = title.chapters[title.chapterCount - 1];
        const double length = (last.startMs + last.lengthMs) / 1000.0;
        const int first = int(std::lround(c.from * rate));
        const int count = int(std::lround((c.to > 0 ? c.to : length) * rate)) - first;
        SCOPED_TRACE("title set " + std::to_string(c.set) + ", " + std::to_string(c.from) + " to " +
                     std::to_string(c.to) + " s on " + std::to_string(c.processors) + " processors");
        const fs::path out = tmp_.path() / ("dvd" + std::to_string(n++) + ".flv");
        GroupMediaUIOption* g = Job(true, rate, out);
        AddSegment(g, title, c.from, c.to);
        int result;
        {
            Processors use(c.processors);
            result = converteToMedia(g, "flv", 0);
        }
        freeGroupMediaUIOption(&g);
        ASSERT_EQ(result, 0);
        Check(out, c.from, first, count, rate, c.set == 1 ? 249 : 449);
    }
}

// Segments of H.264 files that start between key pictures (x264's groups of 250, open
// groups, a key picture every 2 s), in MPEG-TS, MP4 and Matroska, and the whole TS split
// into pieces that meet at its key picture at 10 s: every picture from the segment's
// start, each once. (Where a file's last picture ends is not asked here: the segments end
// before it.)
TEST_F(GopCuts, FileSegmentsShowEveryPictureFromTheirStart) {
    const struct {
        const char* file;
        double from, length;
        int processors;       // 0: all
    } cases[] = {
        {"h264_long.ts", 3, 4, 1},  {"h264_long.ts", 5, 7, 1},   {"h264_open.ts", 1, 6, 1}, {"h264_open.ts", 8, 1, 1},
        {"h264_open.ts", 9, 2, 1},  {"h264_2s.ts", 1, 1, 1},     {"h264_long.mkv", 3, 4, 1}, {"h264_long.mp4", 5, 7, 1},
        {"h264_long.ts", 0, 19, 2}, {"h264_long.ts", 0, 19, 0},  {"h264_long.ts", 2, 12, 0}, {"h264_open.ts", 3, 16, 2},
    };
    constexpr double kRate = 25;
    int n = 0;
    for (const auto& c : cases) {
        const int first = int(std::lround(c.from * kRate));
        const int count = int(std::lround(c.length * kRate));
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.from) + " s for " + std::to_string(c.length) +
                     " s on " + std::to_string(c.processors) + " processors");
        const fs::path out = tmp_.path() / ("file" + std::to_string(n++) + ".flv");
        GroupMediaUIOption* g = Job(false, kRate, out);
        MediaUIOption* m = createMediaUIOption(g, (*root_ / c.file).c_str());
        m->audioId = 0;
        m->subtitleId = -1;
        m->trimStartExact = c.from;
        m->trimLengthExact = c.length;
        int result;
        {
            Processors use(c.processors);
            result = converteToMedia(g, "flv", 0);
        }
        freeGroupMediaUIOption(&g);
        ASSERT_EQ(result, 0);
        Check(out, c.from, first, count, kRate);
    }
}

}  // namespace
