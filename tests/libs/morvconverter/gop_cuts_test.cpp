// Cuts that fall inside a group of pictures, on the picture-group fixture
// (tests/fixtures/make_gop_dvd.sh): segments of DVD titles and of H.264 files, chapters
// that start with an open group, whole titles, and inputs split into pieces. Every source
// picture shows its number as bars and the tone steps by 100 Hz each second: the output
// must hold exactly the asked pictures, each once and in its place, and its tone must
// change within 20 ms of where its pictures cross a second of the source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "libs/morvdvdread/morvdvdread.h"
#include "morvconverter/media_check.h"
#include "morvconverter/picture_marks.h"
#include "morvconverter/processors.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320, kHeight = 240, kSoundRate = 44100;

double ToneOfSecond(int second) { return 300 + 100 * second; }

class GopCuts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        root_ = new fs::path(fs::path(build) / "fixtures" / "dvd_gops");
        ASSERT_EQ(parseDVD(&disc_, root_->c_str(), 0), DVD_OK);
        ASSERT_EQ(disc_->titleSetCount, 4);
    }
    static void TearDownTestSuite() { delete root_; }

    // The title of title set `set` (from 1).
    static const DvdTitle& Title(int set) { return disc_->titleSets[set - 1].titles[0]; }

    // A job over FLV at `rate` pictures a second with sound as samples, so that the sound's
    // place is measured to the sample; or over MP4 (H.264 and AAC, as the MP4 profile makes).
    static GroupMediaUIOption* Job(const DvdDisc* disc, double rate, const fs::path& out, bool mp4 = false) {
        GroupMediaUIOption* g = nullptr;
        const char* format = mp4 ? "mp4" : "flv";
        if (disc) createGroupMediaUIOptionForDVD(&g, disc, format, 0);
        else createGroupMediaUIOption(&g, format, 0);
        Output o;
        o.audio = "pcm_s16le", o.sampleRate = kSoundRate, o.videoBitrate = 3000;
        if (mp4) o.format = "mp4", o.video = "libx264", o.audio = "aac";
        o.size = std::to_string(kWidth) + "x" + std::to_string(kHeight), o.frameRate = float(rate);
        SetOutput(g, o, out);
        return g;
    }

    // Converts the job on `processors` (0: all) and frees it; the result code.
    static int Convert(GroupMediaUIOption* g, int processors) {
        int result;
        {
            Processors use(processors);
            result = converteToMedia(g, g->formatName, 0);
        }
        freeGroupMediaUIOption(&g);
        return result;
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
    // second `from` of the source (the first picture is the one nearest). Pictures before
    // `held` cannot decode (their group refers to a picture the disc lacks): the output
    // shows `held` in their place, for their time.
    static void Check(const fs::path& out, double from, int first, int count, double rate, int held = 0) {
        std::string expected;
        for (int k = 0; k < count; ++k) expected += std::to_string(std::max(first + k, held)) + " ";
        const Marks marks = MarksOf(out);
        EXPECT_EQ(Joined(marks.numbers), expected);
        const std::vector<double>& crossings = marks.crossings;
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

// What a title set of the fixture holds: its rate, the source picture its title starts
// with, its pictures, and the first of them that can decode (title set 4 is cut out of a
// stream of open groups: its first two B pictures refer to a picture cut away).
struct SetFacts {
    double rate;
    int base, pictures, decodable;
};
SetFacts Facts(int set) {
    constexpr double kNtsc = 30000 / 1001.0;
    if (set == 1) return {25, 0, 250, 0};
    if (set == 4) return {kNtsc, 150, 300, 152};
    return {kNtsc, 0, 450, 0};
}

// Segments of a title that start inside a group of pictures, in a chapter's first group
// (closed groups of 12 restarted at each chapter, so that the chapter's first group is
// shorter) and in the first group of a chapter of open groups: each shows its first
// picture first. Also across chapters, and chapters whose first group is open converted
// alone and as a whole title (the title a merge of its chapters, as the program makes it),
// in FLV and MP4. A title whose first group is open with nothing before it (title set 4)
// loses only the two B pictures that cannot decode: its key picture shows in their place
// and everything after it, pictures and sound, keeps its time. Each output holds the
// pictures the title has, not one more where the disc lists its last cell a picture
// longer (it counts the sound that outlasts the last picture).
TEST_F(GopCuts, DvdSegmentsAndChaptersShowEveryPictureFromTheirStart) {
    const struct {
        int set;
        double from, to;  // seconds of the title; to 0: its end
        int processors;   // 0: all
        bool mp4 = false;
    } cases[] = {
        {1, 1.0, 4.0, 1},   {1, 5.0, 8.0, 1},   {1, 9.0, 0, 1},     {1, 1.0, 0, 1},      {1, 1.0, 4.0, 0},
        {2, 5.005, 10.010, 1}, {2, 0, 0, 1},    {2, 5.2, 9.0, 1},   {2, 10.1, 0, 0},     {2, 5.005, 10.010, 0, true},
        {3, 5.005, 0, 1},   {3, 5.005, 0, 2},   {3, 0, 0, 0},       {3, 6.5, 0, 0},      {3, 0, 0, 1, true},
        {4, 0, 0, 1},       {4, 0, 5.005, 0},   {4, 0, 0, 0, true}, {4, 0, 5.005, 1, true}, {4, 0.02, 2, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        const DvdTitle& title = Title(c.set);
        const SetFacts set = Facts(c.set);
        const DvdChapter& last = title.chapters[title.chapterCount - 1];
        const double length = (last.startMs + last.lengthMs) / 1000.0;
        const int first = int(std::lround(c.from * set.rate));
        const int count = std::min(int(std::lround((c.to > 0 ? c.to : length) * set.rate)), set.pictures) - first;
        SCOPED_TRACE("title set " + std::to_string(c.set) + ", " + std::to_string(c.from) + " to " +
                     std::to_string(c.to) + " s on " + std::to_string(c.processors) + " processors" + (c.mp4 ? ", MP4" : ""));
        const fs::path out = tmp_.path() / ("dvd" + std::to_string(n++) + (c.mp4 ? ".mp4" : ".flv"));
        GroupMediaUIOption* g = Job(disc_, set.rate, out, c.mp4);
        AddSegment(g, title, c.from, c.to);
        ASSERT_EQ(Convert(g, c.processors), 0);
        Check(out, c.from + set.base / set.rate, set.base + first, count, set.rate, set.decodable);
    }
}

// A chapter (not the first) whose first group is open, on a copy of the disc damaged in the
// video object unit before it, the group its first B pictures refer to: zeros over the unit
// (as a copy of a disc writes where it cannot read), or over its last sectors, or random
// bytes over the middle of its pictures. Those B pictures would decode from broken pictures of the
// chapter before: they are left out, the chapter's key picture shown in their place, and
// everything after it keeps its time, sound too. Where only the unit's navigation pack is
// lost, its pictures decode and the chapter loses nothing.
TEST_F(GopCuts, ChapterAfterADamagedUnitLosesOnlyWhatCannotDecode) {
    enum Damage { kZeros, kLastSectors, kNoise, kNavPack };
    const struct {
        int set;
        Damage damage;
        int processors;  // 0: all
        bool mp4;
        int decodable;   // the chapter's first picture that can decode
    } cases[] = {
        {2, kZeros, 1, false, 152},      {2, kLastSectors, 1, false, 152}, {2, kNoise, 0, true, 152},
        {2, kNavPack, 1, false, 0},      {3, kZeros, 2, false, 150},       {3, kLastSectors, 1, false, 150},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("title set " + std::to_string(c.set) + ", damage " + std::to_string(c.damage) + " on " +
                     std::to_string(c.processors) + " processors" + (c.mp4 ? ", MP4" : ""));
        const fs::path copy = tmp_.path() / ("damaged" + std::to_string(n));
        fs::create_directories(copy);
        fs::copy(*root_ / "VIDEO_TS", copy / "VIDEO_TS");
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", c.set);
        const fs::path vob = copy / "VIDEO_TS" / name;
        std::string bytes(fs::file_size(vob), '\0');
        std::ifstream(vob, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
        // The unit before the chapter's (its second cell's) first: the navigation packs
        // (system header and presentation packet in place) name their cell.
        std::size_t before = 0, chapter = 0;
        for (std::size_t at = 0; at + 2048 <= bytes.size() && !chapter; at += 2048) {
            const auto* pack = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
            if (pack[0x11] != 0xBB || pack[0x29] != 0xBF) continue;
            if (pack[0x422] == 2) chapter = at;
            else before = at;
        }
        ASSERT_GT(chapter, before);
        ASSERT_GT(chapter - before, 6u * 2048) << "a unit of a few sectors";
        std::mt19937 noise(7);
        switch (c.damage) {
            case kZeros: std::fill(bytes.begin() + long(before), bytes.begin() + long(chapter), '\0'); break;
            case kLastSectors: std::fill(bytes.begin() + long(chapter - 3 * 2048), bytes.begin() + long(chapter), '\0'); break;
            case kNoise: std::generate(bytes.begin() + long(before + 2 * 2048), bytes.begin() + long(chapter - 3 * 2048), [&] { return char(noise()); }); break;
            case kNavPack: std::fill(bytes.begin() + long(before), bytes.begin() + long(before + 2048), '\0'); break;
        }
        std::ofstream(vob, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

        DvdDisc* disc = nullptr;
        ASSERT_EQ(parseDVD(&disc, copy.c_str(), 0), DVD_OK);
        const DvdTitle& title = disc->titleSets[c.set - 1].titles[0];
        const DvdChapter& second = title.chapters[1];
        const SetFacts set = Facts(c.set);
        const double from = second.startMs / 1000.0, to = from + second.lengthMs / 1000.0;
        const int first = int(std::lround(from * set.rate));
        const int count = std::min(int(std::lround(to * set.rate)), set.pictures) - first;
        const fs::path out = tmp_.path() / ("damaged" + std::to_string(n++) + (c.mp4 ? ".mp4" : ".flv"));
        GroupMediaUIOption* g = Job(disc, set.rate, out, c.mp4);
        AddSegment(g, title, from, to);
        ASSERT_EQ(Convert(g, c.processors), 0);
        Check(out, from, first, count, set.rate, c.decodable);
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
        GroupMediaUIOption* g = Job(nullptr, kRate, out);
        MediaUIOption* m = createMediaUIOption(g, (*root_ / c.file).c_str());
        m->audioId = 0;
        m->subtitleId = -1;
        m->trimStartExact = c.from;
        m->trimLengthExact = c.length;
        ASSERT_EQ(Convert(g, c.processors), 0);
        Check(out, c.from, first, count, kRate);
    }
}

}  // namespace
