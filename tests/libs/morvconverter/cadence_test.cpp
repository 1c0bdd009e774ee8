// Titles whose 3:2 pulldown is not steady, on the broken-cadence fixture
// (tests/fixtures/make_cadence_dvd.sh): film, interlaced video and film joined in one
// stream, film whose pattern restarts at cuts (each run pulled down on its own, and the
// flags of one stream rewritten), titles whose last picture shows three fields, steady
// film whose last group's stamps round short, and chapters that end on a still. Each
// source picture shows its number as bars and the tone steps by 100 Hz each second: every
// picture must show at its time (when its fields show), none left out or shown twice
// beyond what the output's rate forces, the last one kept, and the tone must change
// within 20 ms of each second, the sound unbroken where the title's own is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "libs/morvdvdread/morvdvdread.h"
#include "morvconverter/media_check.h"
#include "morvconverter/picture_marks.h"
#include "morvconverter/processors.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

constexpr double kFieldRate = 60000 / 1001.0;  // fields a second of an NTSC picture

// A title as cadence.txt describes it: when each of its pictures starts showing, and when
// the last ends (seconds), by the fields each shows (film: 3 and 2 in turn from each run's
// first; video: 2).
struct CadenceTitle {
    struct Run {
        bool film = false;
        int first = 0, count = 0;
    };
    std::vector<Run> runs;
    std::vector<double> starts;  // one per picture, and the end
    double Length() const { return starts.back(); }
};

std::vector<CadenceTitle> ReadTitles(const fs::path& description) {
    std::ifstream in(description);
    std::vector<CadenceTitle> titles;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("runs=");
        if (line.rfind("title=", 0) != 0 || at == std::string::npos) continue;
        CadenceTitle t;
        std::istringstream list(line.substr(at + 5));
        int fields = 0, first = 0;
        for (std::string run; std::getline(list, run, ',');) {
            const CadenceTitle::Run r{run.rfind("film", 0) == 0, first, std::stoi(run.substr(run.find(':') + 1))};
            for (int i = 0; i < r.count; ++i) {
                t.starts.push_back(fields / kFieldRate);
                fields += r.film && i % 2 == 0 ? 3 : 2;
            }
            first += r.count;
            t.runs.push_back(r);
        }
        t.starts.push_back(fields / kFieldRate);
        titles.push_back(t);
    }
    return titles;
}

// Title `title` (from 1) of title set 1 as a player reads it, its cells one after the other,
// written to `to`: the reference its output's sound is judged against.
bool WriteTitle(const fs::path& root, int title, const fs::path& to) {
    dvd_reader_t* dvd = DVDOpen(root.c_str());
    ifo_handle_t* vts = dvd ? ifoOpen(dvd, 1) : nullptr;
    dvd_file_t* vobs = dvd ? DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS) : nullptr;
    bool whole = vts && vobs && vts->vts_ptt_srpt && title <= vts->vts_ptt_srpt->nr_of_srpts;
    if (whole) {
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[vts->vts_ptt_srpt->title[title - 1].ptt[0].pgcn - 1].pgc;
        std::ofstream out(to, std::ios::binary);
        unsigned char block[DVD_VIDEO_LB_LEN];
        for (int c = 0; whole && c < pgc->nr_of_cells; ++c)
            for (std::uint32_t s = pgc->cell_playback[c].first_sector; whole && s <= pgc->cell_playback[c].last_sector; ++s) {
                whole = DVDReadBlocks(vobs, int(s), 1, block) == 1;
                out.write(reinterpret_cast<const char*>(block), sizeof block);
            }
    }
    if (vobs) DVDCloseFile(vobs);
    if (vts) ifoClose(vts);
    if (dvd) DVDClose(dvd);
    return whole;
}

// A title converted at a rate, to FLV or to the MP4 profile's codecs, on some processors.
struct Case {
    int title;  // from 0
    double rate;
    bool mp4;
    int processors;  // 0: all
};

class Cadence : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        root_ = new fs::path(fs::path(build) / "fixtures" / "dvd_cadence");
        titles_ = new std::vector<CadenceTitle>(ReadTitles(*root_ / "cadence.txt"));
        ASSERT_EQ(titles_->size(), 5u);
        ASSERT_EQ(parseDVD(&disc_, root_->c_str(), 0), DVD_OK);
        ASSERT_EQ(disc_->titleSetCount, 2);
        ASSERT_EQ(disc_->titleSets[0].titleCount, 5);
        references_ = new testsupport::TempDir;
        for (int title = 1; title <= 5; ++title)
            ASSERT_TRUE(WriteTitle(*root_, title, Reference(title - 1))) << "title " << title;
    }
    static void TearDownTestSuite() {
        delete root_;
        delete titles_;
        delete references_;
    }
    static fs::path Reference(int title) { return references_->path() / ("title" + std::to_string(title) + ".vob"); }

    // Checks the pictures an output shows (`shown`, see MarksOf) of the title at `rate` a
    // second: each output picture one on the screen within an output picture of its time, as
    // many output pictures as the title lasts, its last picture last, and in each run no
    // picture left out nor shown twice beyond what the rate forces there.
    static void CheckPictures(const std::vector<int>& shown, const CadenceTitle& t, double rate) {
        ASSERT_FALSE(shown.empty());
        const int last = int(t.starts.size()) - 2;
        const double frame = 1 / rate, slack = 0.002;
        EXPECT_EQ(int(shown.size()), int(std::lround(t.Length() * rate))) << Joined(shown);
        EXPECT_EQ(shown.back(), last) << "the last picture";
        // Nor is the picture before the last held in its place: at the film's rate it shows once.
        if (std::abs(rate - 24000 / 1001.0) < 0.01) {
            EXPECT_EQ(std::count(shown.begin(), shown.end(), last - 1), 1) << "the picture before the last";
        }
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const double place = double(k) * frame;
            ASSERT_TRUE(shown[k] >= 0 && shown[k] <= last) << "output picture " << k << " shows " << shown[k];
            const double begins = t.starts[std::size_t(shown[k])], ends = t.starts[std::size_t(shown[k]) + 1];
            if (begins > place + frame + slack || ends < place - frame - slack) {
                ADD_FAILURE() << "output picture " << k << " (" << place << " s) shows picture " << shown[k] << ", from "
                              << begins << " s: " << Joined(shown);
                break;
            }
        }
        for (const CadenceTitle::Run& r : t.runs) {
            const double from = t.starts[std::size_t(r.first)], to = t.starts[std::size_t(r.first + r.count)];
            const int slots = int(std::ceil(to * rate - 1e-6)) - int(std::ceil(from * rate - 1e-6));
            int lost = 0, twice = 0;
            for (int n = r.first; n < r.first + r.count; ++n) {
                const auto times = std::count(shown.begin(), shown.end(), n);
                lost += times == 0;
                twice += std::max<int>(0, int(times) - 1);
            }
            SCOPED_TRACE("the run of pictures " + std::to_string(r.first) + " to " + std::to_string(r.first + r.count - 1));
            // One more either way where the run's first picture shares its slot with the
            // one before.
            EXPECT_LE(lost, std::max(0, r.count - slots) + 1) << Joined(shown);
            EXPECT_LE(twice, std::max(0, slots - r.count) + 1) << Joined(shown);
            if (r.film && rate >= 23.976) {
                EXPECT_EQ(lost, 0) << Joined(shown);
            }
        }
    }

    // The tone changes within 20 ms of each second of the title (`crossings` of the output,
    // see MarksOf), and the sound has no dropout or click that the title's own (`reference`)
    // has not.
    static void CheckSound(const fs::path& out, const std::vector<double>& crossings, const CadenceTitle& t,
                           const fs::path& reference) {
        const SoundBreaks breaks = Breaks(out, reference);
        EXPECT_TRUE(breaks.None()) << breaks.Describe();
        ASSERT_FALSE(crossings.empty());
        EXPECT_NEAR(crossings.back(), t.Length(), 0.05) << "the sound's end";
        for (int second = 1; second < t.Length() - 0.2; ++second) {
            SCOPED_TRACE("the tone at second " + std::to_string(second));
            EXPECT_NEAR(ToneChangeLag(crossings, second, 200 + 100 * second, 300 + 100 * second), 0.0, 0.02);
        }
    }

    // Converts each case's title of title set 1 and checks its pictures and its sound.
    void CheckTitles(const std::vector<Case>& cases);

    // Converts title `title` of title set `set` (from 0), an input a chapter, at `rate` a
    // second, on `processors` (0: all), to FLV or to the MP4 profile's codecs.
    fs::path Convert(int set, int title, double rate, bool mp4, int processors) {
        const DvdTitle& t = disc_->titleSets[set].titles[title];
        const fs::path out = tmp_.path() / ("cadence" + std::to_string(converted_++) + (mp4 ? ".mp4" : ".flv"));
        GroupMediaUIOption* g = nullptr;
        createGroupMediaUIOptionForDVD(&g, disc_, mp4 ? "mp4" : "flv", 0);
        Output o;
        if (mp4) o.format = "mp4", o.video = "libx264", o.audio = "aac", o.sampleRate = 44100;
        else o.audio = "pcm_s16le", o.sampleRate = 44100;
        o.videoBitrate = 3000, o.frameRate = float(rate);
        SetOutput(g, o, out);
        for (int ch = 0; ch < t.chapterCount; ++ch) {
            MediaUIOption* m = createMediaUIOptionForDVD(g, &t.chapters[ch]);
            m->audioId = 0;
            m->subtitleId = -1;
        }
        int result;
        {
            Processors use(processors);
            result = converteToMedia(g, o.format.c_str(), 0);
        }
        freeGroupMediaUIOption(&g);
        EXPECT_EQ(result, 0);
        return result == 0 ? out : fs::path();
    }

    static fs::path* root_;
    static std::vector<CadenceTitle>* titles_;
    static DvdDisc* disc_;
    static testsupport::TempDir* references_;
    testsupport::TempDir tmp_;
    int converted_ = 0;
};
fs::path* Cadence::root_ = nullptr;
std::vector<CadenceTitle>* Cadence::titles_ = nullptr;
DvdDisc* Cadence::disc_ = nullptr;
testsupport::TempDir* Cadence::references_ = nullptr;

// Each title whole, to FLV at 25 and 29.97 and to the MP4 profile's codecs at the film's
// 23.976, on one processor and on every one (split into pieces). The steady film of 60
// pictures (title 5) lost its last picture's time at every rate: its cell was measured
// half a tick short of 75 pictures of the video format, as 74.
TEST_F(Cadence, EveryPictureShowsWhenItsFieldsShow) {
    CheckTitles({
        {0, 25, false, 1}, {0, 25, false, 0}, {0, 30000 / 1001.0, false, 1},
        {1, 25, false, 1}, {1, 25, false, 0}, {1, 24000 / 1001.0, true, 1}, {1, 24000 / 1001.0, true, 0},
        {2, 25, false, 1}, {2, 24000 / 1001.0, true, 1},
        {4, 25, false, 1}, {4, 24000 / 1001.0, false, 1},
    });
}

// Title 4, whose flags restart the pattern inside one stream, at every rate on one
// processor and on every one: it lost pictures 328 at 23.976 and 448 at 25 (mplex stamps
// some a field early), and its last picture at both.
TEST_F(Cadence, PatternRestartedInsideOneStreamLosesNoPicture) {
    CheckTitles({
        {3, 24000 / 1001.0, true, 1}, {3, 24000 / 1001.0, true, 0}, {3, 25, false, 1}, {3, 25, false, 0},
        {3, 15, false, 1}, {3, 15, false, 0}, {3, 30000 / 1001.0, false, 1}, {3, 30000 / 1001.0, false, 0},
    });
}

void Cadence::CheckTitles(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("title " + std::to_string(c.title + 1) + " at " + std::to_string(c.rate) +
                     (c.mp4 ? " to MP4" : " to FLV") + " on " + std::to_string(c.processors) + " processors");
        const fs::path out = Convert(0, c.title, c.rate, c.mp4, c.processors);
        if (out.empty()) continue;
        const CadenceTitle& t = (*titles_)[std::size_t(c.title)];
        const Marks marks = MarksOf(out);
        CheckPictures(marks.numbers, t, c.rate);
        CheckSound(out, marks.crossings, t, Reference(c.title));
    }
}

// Chapters that end on a still (title set 2: two clips of 148 pictures, stills of 2 and
// 3 s), an input a chapter: every picture where its time falls, and each clip's last
// picture held through its still. At 25 and 15 a second the stills held the picture
// before it (146 for 147, 294 for 295), which then never showed.
TEST_F(Cadence, ChapterEndStillsHoldTheLastPicture) {
    struct Cell {
        int pictures;
        double still;
    };
    std::vector<Cell> cells;
    {
        std::ifstream in(*root_ / "cadence.txt");
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find("cells=");
            if (line.rfind("stills", 0) != 0 || at == std::string::npos) continue;
            std::istringstream list(line.substr(at + 6));
            for (std::string cell; std::getline(list, cell, ',');)
                cells.push_back({std::stoi(cell), std::stod(cell.substr(cell.find(':') + 1))});
        }
    }
    ASSERT_EQ(cells.size(), 2u);
    // Where each picture shows: its own time, and a cell's last picture on to its still's end.
    constexpr double kPicture = 1001 / 30000.0;
    std::vector<std::pair<double, double>> spans;
    double length = 0;
    for (const Cell& c : cells) {
        for (int k = 0; k < c.pictures; ++k, length += kPicture) spans.emplace_back(length, length + kPicture);
        spans.back().second += c.still;
        length += c.still;
    }
    for (double rate : {25.0, 15.0, 30000 / 1001.0, 24000 / 1001.0}) {
        for (int processors : {1, 0}) {
            SCOPED_TRACE("at " + std::to_string(rate) + " on " + std::to_string(processors) + " processors");
            const fs::path out = Convert(1, 0, rate, false, processors);
            if (out.empty()) continue;
            const std::vector<int> shown = FrameNumbers(out);
            const double frame = 1 / rate, slack = 0.002;
            EXPECT_NEAR(double(shown.size()) * frame, length, frame + slack) << "the output's length";
            int first = 0;
            for (const Cell& c : cells) {
                first += c.pictures;
                const int last = first - 1;
                EXPECT_GE(std::count(shown.begin(), shown.end(), last), std::lround(c.still * rate))
                    << "the still of picture " << last << ": " << Joined(shown);
            }
            for (std::size_t k = 0; k < shown.size(); ++k) {
                const double place = double(k) * frame;
                ASSERT_TRUE(shown[k] >= 0 && std::size_t(shown[k]) < spans.size()) << "output picture " << k << " shows " << shown[k];
                const auto [begins, ends] = spans[std::size_t(shown[k])];
                if (begins > place + frame + slack || ends < place - frame - slack) {
                    ADD_FAILURE() << "output picture " << k << " (" << place << " s) shows picture " << shown[k]
                                  << ", from " << begins << " s: " << Joined(shown);
                    break;
                }
            }
        }
    }
}

}  // namespace
