// Slide shows, stills and a chapter after a large unit, on the slide-show fixture
// (tests/fixtures/make_slides_dvd.sh), through the real converter at 25, 29.97, 15 and
// 23.976 pictures a second, on one processor and on every one (FLV cuts a chapter of 10 s
// or more into pieces there). Every source picture shows its number as bars: each output
// picture must show the picture a player shows at its time (to an output picture), a
// one-picture cell for as long as its sound plays, a cell's last picture for its still in
// silence, and each stretch's tone must start within 40 ms of its first picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "libs/morvdvdread/morvdvdread.h"
#include "morvconverter/media_check.h"
#include "morvconverter/picture_marks.h"
#include "morvconverter/processors.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

constexpr double kNtsc = 30000 / 1001.0;
constexpr int kSoundRate = 8000;
constexpr int kStreamFirst = 600;

// A stretch of a title as slides.txt tells it: source pictures first .. first + count - 1
// at 29.97 a second, the last held until `sound` seconds from the stretch's start (its tone
// playing), then for `still` seconds in silence. Tone 0: 300 + 100 x s Hz in second s of
// the stream whose picture kStreamFirst shows at 0.
struct Stretch {
    int first = 0, count = 0, tone = 0;
    double sound = 0, still = 0;
};
using Title = std::vector<Stretch>;

double Length(const Title& t) {
    double s = 0;
    for (const Stretch& p : t) s += p.sound + p.still;
    return s;
}

// The source picture a player shows at `at` seconds of a title, or -1 past its end.
int ShownAt(const Title& t, double at) {
    double start = 0;
    for (const Stretch& p : t) {
        if (at < start + p.sound + p.still) return p.first + std::min(p.count - 1, int(std::floor((at - start) * kNtsc + 1e-6)));
        start += p.sound + p.still;
    }
    return -1;
}

class Slides : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        const fs::path root = fs::path(build) / "fixtures" / "dvd_slides";
        ASSERT_EQ(parseDVD(&disc_, root.c_str(), 0), DVD_OK);
        std::ifstream in(root / "slides.txt");
        titles_ = new std::vector<Title>;
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find("shows=");
            if (line.rfind("title=", 0) != 0 || at == std::string::npos) continue;
            Title t;
            std::istringstream list(line.substr(at + 6));
            for (std::string s; std::getline(list, s, ',');) {
                Stretch p;
                p.first = std::stoi(s);
                p.count = std::stoi(s.substr(s.find('+') + 1));
                const std::size_t tone = s.find(':'), sound = s.find(':', tone + 1), still = s.find('/');
                p.tone = std::stoi(s.substr(tone + 1));
                p.sound = std::stod(s.substr(sound + 1));
                p.still = still == std::string::npos ? 0 : std::stod(s.substr(still + 1));
                t.push_back(p);
            }
            titles_->push_back(t);
        }
        ASSERT_EQ(titles_->size(), 7u);
        ASSERT_EQ(disc_->titleSets[0].titleCount, 7);
    }
    static void TearDownTestSuite() { delete titles_; }

    static const DvdTitle& Record(int title) { return disc_->titleSets[0].titles[title]; }

    // Converts chapters `from` to `to` (inclusive) of a title (each an input, as the
    // program gives a title's chapters) to FLV with its sound as samples, at `rate` on
    // `processors` (0: all); the result code.
    int Convert(int title, int from, int to, double rate, int processors, const fs::path& out) {
        GroupMediaUIOption* g = nullptr;
        createGroupMediaUIOptionForDVD(&g, disc_, "flv", 0);
        Output o;
        o.audio = "pcm_s16le", o.sampleRate = 44100, o.videoBitrate = 2000, o.size = "320x240";
        o.frameRate = float(rate);
        SetOutput(g, o, out);
        for (int c = from; c <= to; ++c) {
            MediaUIOption* m = createMediaUIOptionForDVD(g, &Record(title).chapters[c]);
            m->audioId = 0;
            m->subtitleId = -1;
        }
        int result;
        {
            Processors use(processors);
            result = converteToMedia(g, g->formatName, 0);
        }
        freeGroupMediaUIOption(&g);
        return result;
    }

    // Checks an output of `t` at `rate`: every picture shows what a player shows at its time
    // (or at the time of the output picture beside it), the output lasts as long as the
    // title, each stretch's tone plays from its first picture (within 40 ms) for as long as
    // its sound, and each still is silent.
    static void Check(const fs::path& out, const Title& t, double rate) {
        const Marks marks = MarksOf(out, 44100);
        const std::vector<int>& numbers = marks.numbers;
        const double frame = 1 / rate, length = Length(t);
        EXPECT_NEAR(numbers.size() * frame, length, frame + 0.002) << "the output's length";
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const double at = k * frame;
            // The fixture's pictures rise through each title.
            const int lo = ShownAt(t, std::max(0.0, at - frame)), hi = ShownAt(t, std::min(length - 1e-6, at + frame));
            if (numbers[k] < lo || numbers[k] > hi) {
                std::string around;
                for (std::size_t i = k < 5 ? 0 : k - 5; i < std::min(numbers.size(), k + 5); ++i) around += " " + std::to_string(numbers[i]);
                ADD_FAILURE() << "picture " << k << " (" << at << " s) shows source picture " << numbers[k] << " for "
                              << ShownAt(t, at) << "; around it:" << around;
                break;
            }
        }
        const std::vector<std::int16_t> sound = Sound(out, 0, length + 5);
        EXPECT_NEAR(sound.size() / double(kSoundRate), length, 0.05) << "the sound's length";
        auto loud = [&](double from, double seconds) {
            const std::size_t a = std::size_t(std::max(0.0, from) * kSoundRate);
            const std::size_t b = std::min(sound.size(), std::size_t((from + seconds) * kSoundRate));
            double power = 0;
            for (std::size_t i = a; i < b; ++i) power += double(sound[i]) * sound[i];
            return b > a ? std::sqrt(power / double(b - a)) : 0.0;
        };
        auto tone = [&](double from, double seconds) {
            const std::size_t a = std::size_t(std::max(0.0, from) * kSoundRate);
            const std::size_t b = std::min(sound.size(), std::size_t((from + seconds) * kSoundRate));
            int crossings = 0;
            for (std::size_t i = a + 1; i < b; ++i) crossings += (sound[i - 1] < 0) != (sound[i] < 0);
            return b > a + 1 ? crossings / 2.0 / (double(b - a) / kSoundRate) : 0.0;
        };
        const std::vector<double>& crossings = marks.crossings;
        double start = 0;
        const Stretch* previous = nullptr;
        for (const Stretch& p : t) {
            SCOPED_TRACE("the stretch at " + std::to_string(start) + " s");
            if (p.tone > 0) {
                // After silence its tone starts where the sound does, else where the tone changes.
                double begins = -1;
                if (!previous || previous->still > 0) {
                    for (double at = std::max(0.0, start - 0.1); at < start + 0.1 && begins < 0; at += 0.0025)
                        if (loud(at, 0.005) > 2000) begins = at;
                } else {
                    begins = start + ToneChangeLag(crossings, start, previous->tone, p.tone);
                }
                EXPECT_NEAR(begins, start, 0.04) << "where its tone starts";
                EXPECT_NEAR(tone(start + 0.05, p.sound - 0.1), p.tone, 30) << "its tone";
                EXPECT_GT(loud(start + p.sound - 0.1, 0.05), 2000) << "its tone at its end";
            } else {
                const double from = (p.first - kStreamFirst) / kNtsc;  // where the stretch starts in its stream
                for (int second = int(std::ceil(from + 0.2)); second < from + p.sound - 0.2; ++second)
                    EXPECT_NEAR(ToneChangeLag(crossings, start + second - from, 300 + 100 * (second - 1), 300 + 100 * second),
                                0.0, 0.04)
                        << "the tone at second " << second << " of the stream";
            }
            if (p.still > 0) EXPECT_LT(loud(start + p.sound + 0.04, p.still - 0.08), 300) << "its still is silent";
            start += p.sound + p.still;
            previous = &p;
        }
    }

    static DvdDisc* disc_;
    static std::vector<Title>* titles_;
    testsupport::TempDir tmp_;
};
DvdDisc* Slides::disc_ = nullptr;
std::vector<Title>* Slides::titles_ = nullptr;

// A photo album (one-picture cells, each its own program stream with 2 s of sound under
// it, a chapter each; and the same with a still of 2 s a cell): each slide shows for its
// cell's length with its sound, then for its still in silence. Before, the album came out
// as its five pictures within 0.2 s and the first slide's sound. Stills of 10 s, 6 s, 3 s
// and until the viewer goes on (5 s), after chapters of 5 and 10 s of pictures: FLV cut the
// first (15 s) into pieces on several processors, and the 10 s still came out half as long;
// the second is cut among its pictures, its last piece holding the still. A chapter whose
// first group is open, after a unit of 278 sectors (about 9 Mbit/s): its leading pictures
// were never shown, its key picture three times (the look-back before the chapter read
// less than the unit); also when the chapter ends on a still. A still in the middle of
// that stream, whose cell's sound ends in the sectors of the cell after it: silent from
// the cell's last picture, which it was not for 0.1 s. A slide of one picture with 6 s of
// sound and a still of 3 s inside a chapter, between clips: its picture showed for one
// output picture, the clip after it came 9 s early and the chapter's last picture held its
// place at its end (a step of the stamps longer than the chapter's longest still and 5 s
// was taken for a clock that jumped).
TEST_F(Slides, EachPictureShowsForItsCellAndItsStill) {
    constexpr double kFilm = 24000 / 1001.0;
    const struct {
        int title, from, to;  // chapters from .. to
        double rate;
        int processors;  // 0: every one (FLV cuts a chapter of 10 s or more into pieces)
    } cases[] = {
        {0, 0, 4, kNtsc, 1}, {1, 0, 4, kNtsc, 1}, {2, 0, 3, kNtsc, 1}, {3, 0, 1, kNtsc, 1}, {5, 0, 1, kNtsc, 1},
        {2, 0, 3, kNtsc, 0}, {4, 1, 1, kNtsc, 0},
        {1, 0, 4, 25, 0},    {2, 0, 0, 25, 0},    {3, 0, 1, 25, 0},    {5, 0, 1, 25, 0},
        {2, 2, 3, 25, 1},    {4, 1, 1, 25, 1},
        {1, 0, 4, 15, 0},    {2, 1, 1, 15, 0},    {4, 1, 1, 15, 0},
        {0, 0, 4, 15, 1},    {3, 0, 1, 15, 1},
        {0, 0, 4, kFilm, 0}, {5, 0, 0, kFilm, 0},
        {2, 1, 1, kFilm, 1},
        {6, 0, 0, 25, 0},    {6, 0, 0, 15, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("title " + std::to_string(c.title + 1) + ", chapters " + std::to_string(c.from + 1) + " to " +
                     std::to_string(c.to + 1) + " at " + std::to_string(c.rate) + " on " +
                     (c.processors == 1 ? "one processor" : "every processor"));
        const fs::path out = tmp_.path() / ("slides" + std::to_string(n++) + ".flv");
        ASSERT_EQ(Convert(c.title, c.from, c.to, c.rate, c.processors, out), 0);
        // A stretch a chapter, but for a title of one chapter (its stretches are cells).
        const Title& t = (*titles_)[std::size_t(c.title)];
        Check(out, Record(c.title).chapterCount == 1 ? t : Title(t.begin() + c.from, t.begin() + c.to + 1), c.rate);
    }
}

}  // namespace
