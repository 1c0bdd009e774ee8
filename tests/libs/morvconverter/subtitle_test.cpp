// Sub-pictures burned into converted DVD titles: every event of the chosen stream shows
// from its start to its end, whatever the disc's video rate (which moves the sub-picture
// packets among the pictures' packets), converted whole or in pieces, and from the first
// picture of an input that starts in the middle of an event.
#include <sched.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "libs/morvdvdread/morvdvdread.h"
#include "morvconverter/media_check.h"
#include "support/slow_drive.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

// The sub-picture fixture (tests/fixtures/make_subtitle_dvd.sh) as its subtitles.txt
// describes it, with the reader's records of its titles (one chapter each).
struct SubtitleDisc {
    struct Title {
        int set = 0;
        double length = 0;
        std::vector<std::pair<double, double>> events;  // seconds from the title's start
        std::string ifo;
        DvdTitle title{};
        DvdChapter chapter{};
    };
    std::string root;
    DvdDisc disc{};
    std::vector<std::unique_ptr<Title>> titles;

    SubtitleDisc() {
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        if (!build) throw std::runtime_error("LUMACAST_BUILD_DIR is not set");
        root = std::string(build) + "/fixtures/dvd_subtitles";
        std::snprintf(disc.path, sizeof disc.path, "%s", root.c_str());
        std::ifstream in(root + "/subtitles.txt");
        if (!in) throw std::runtime_error("sub-picture DVD fixture missing: " + root);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("set=", 0) != 0) continue;
            auto t = std::make_unique<Title>();
            std::istringstream words(line);
            for (std::string word; words >> word;) {
                const std::string key = word.substr(0, word.find('=')), value = word.substr(word.find('=') + 1);
                if (key == "set") t->set = std::stoi(value);
                else if (key == "length") t->length = std::stod(value);
                else if (key == "events") {
                    std::istringstream list(value);
                    for (std::string event; std::getline(list, event, ',');)
                        t->events.emplace_back(std::stod(event.substr(0, event.find('-'))),
                                               std::stod(event.substr(event.find('-') + 1)));
                }
            }
            char ifo[64];
            std::snprintf(ifo, sizeof ifo, "/VIDEO_TS/VTS_%02d_0.IFO", t->set);
            t->ifo = root + ifo;
            t->title.present = 1;
            t->title.ifoPath = t->ifo.c_str();
            t->title.titleSetNumber = t->set;
            t->title.titleSetTitle = 1;
            t->title.lengthSeconds = int(t->length);
            t->chapter.present = 1;
            t->chapter.lengthSeconds = int(t->length);
            t->chapter.lengthMs = int(t->length * 1000);
            t->chapter.title = &t->title;
            t->title.chapterCount = 1;
            t->title.chapters = &t->chapter;
            titles.push_back(std::move(t));
        }
        if (titles.size() != 2) throw std::runtime_error("subtitles.txt does not describe two titles");
    }
    std::string Vob(const Title& t) const {
        char name[32];
        std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d_1.VOB", t.set);
        return root + name;
    }
};

// Where the sub-pictures sit in the 320x240 output of a 16:9 title (its picture fills
// rows 30 to 210): rows 150 to 210, taken as gray at half the size.
constexpr int kStripWidth = 160, kStripHeight = 30;

// The strip of every picture of a file, in order.
std::vector<std::vector<std::uint8_t>> Strips(const fs::path& path) {
    const std::string raw = Run("ffmpeg -nostdin -loglevel error -i " + Quote(path.string()) +
                                " -map 0:v:0 -vsync passthrough -vf crop=320:60:0:150,scale=" +
                                std::to_string(kStripWidth) + ":" + std::to_string(kStripHeight) +
                                ",format=gray -f rawvideo - 2>/dev/null");
    std::vector<std::vector<std::uint8_t>> strips;
    const std::size_t size = kStripWidth * kStripHeight;
    for (std::size_t at = 0; at + size <= raw.size(); at += size)
        strips.emplace_back(raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + size));
    return strips;
}

// The threads the converted pictures were handed over on: more than one when the input
// was encoded in pieces.
struct PreviewThreads {
    std::mutex lock;
    std::set<std::thread::id> threads;
    static void Sink(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, double, void* self) {
        auto* p = static_cast<PreviewThreads*>(self);
        std::lock_guard l(p->lock);
        p->threads.insert(std::this_thread::get_id());
    }
    PreviewThreads() {
        setPreviewSink(&Sink, this);
        setUsingPreview(1);
    }
    ~PreviewThreads() {
        setUsingPreview(0);
        setPreviewSink(nullptr, nullptr);
    }
};

enum class Source { Chapter, VobFile, MkvFile };
enum class Processors { One, Two };

class BurnedSubtitles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { disc_ = new SubtitleDisc; }
    static void TearDownTestSuite() { delete disc_; }

    // Converts a title (or its VOB, or the VOB's streams in an MKV) to FLV with the given
    // subtitle stream and trim, on one processor or on two (then in two pieces); returns
    // the strips of the output's pictures.
    std::vector<std::vector<std::uint8_t>> Convert(const SubtitleDisc::Title& t, Source source, Processors processors,
                                                   int subtitle, int trimStart = 0, int trimLength = 0) {
        Group g;
        MediaUIOption* m = nullptr;
        if (source == Source::Chapter) {
            freeGroupMediaUIOption(&g.g);
            createGroupMediaUIOptionForDVD(&g.g, &disc_->disc, "flv", 0);
            m = createMediaUIOptionForDVD(g.g, &t.chapter);
        } else {
            fs::path file = disc_->Vob(t);
            if (source == Source::MkvFile) {
                file = tmp_.path() / ("set" + std::to_string(t.set) + ".mkv");
                if (!fs::exists(file))
                    convtest::Run("ffmpeg -nostdin -loglevel error -y -i " + Quote(disc_->Vob(t)) +
                        " -map 0:v -map 0:a -map 0:s -c copy " + Quote(file.string()));
            }
            m = g.AddFile(file);
        }
        if (!m) {
            ADD_FAILURE() << "no input";
            return {};
        }
        m->subtitleId = subtitle;
        m->trimStart = trimStart;
        m->trimLength = trimLength;
        Output o;
        o.videoBitrate = 2000;
        const fs::path out = tmp_.path() / "out.flv";
        SetOutput(g.g, o, out.string());

        cpu_set_t all, some;
        if (sched_getaffinity(0, sizeof all, &all) != 0) {
            ADD_FAILURE() << "no processor set";
            return {};
        }
        CPU_ZERO(&some);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < (processors == Processors::One ? 1 : 2); ++cpu)
            if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++n;
        sched_setaffinity(0, sizeof some, &some);
        PreviewThreads previews;
        const int r = g.Convert();
        sched_setaffinity(0, sizeof all, &all);
        EXPECT_EQ(r, 0);
        if (processors == Processors::Two && CPU_COUNT(&some) == 2)
            EXPECT_GE(previews.threads.size(), 2u) << "not converted in pieces";
        return r ? std::vector<std::vector<std::uint8_t>>{} : Strips(out);
    }

    // Checks an output against the same conversion without a subtitle: at the middle of
    // every event the input covers (and at its first picture when the input starts inside
    // an event) the sub-picture shows, halfway between two events it does not.
    void Check(const SubtitleDisc::Title& t, Source source, Processors processors, int trimStart = 0,
               int trimLength = 0) {
        const auto with = Convert(t, source, processors, 0, trimStart, trimLength);
        const auto without = Convert(t, source, processors, -1, trimStart, trimLength);
        const double from = trimStart, to = trimLength > 0 ? trimStart + trimLength : t.length;
        ASSERT_NEAR(double(with.size()), (to - from) * 25, 2);
        ASSERT_EQ(with.size(), without.size());
        auto shows = [&](double at) {
            const auto i = std::size_t(std::llround((at - from) * 25));
            return i < with.size() ? Psnr(with[i], without[i]) < 33 : false;
        };
        for (std::size_t e = 0; e < t.events.size(); ++e) {
            const auto [start, end] = t.events[e];
            if (end <= from || start >= to) continue;
            const double first = std::max(start, from), middle = (first + end) / 2;
            if (middle < to) EXPECT_TRUE(shows(middle)) << "event " << e + 1 << " is not shown at " << middle << " s";
            if (start < from) EXPECT_TRUE(shows(from)) << "event " << e + 1 << " is not shown at the first picture";
            if (e + 1 < t.events.size()) {
                const double between = (end + t.events[e + 1].first) / 2;
                if (between >= from && between < to)
                    EXPECT_FALSE(shows(between)) << "a sub-picture shows at " << between << " s, between events";
            }
        }
    }

    static SubtitleDisc* disc_;
    testsupport::TempDir tmp_;
};
SubtitleDisc* BurnedSubtitles::disc_ = nullptr;

// The low-rate title (an event each second) and the default-rate one (an event every
// 2 s), each converted on one processor and in pieces.
TEST_F(BurnedSubtitles, EveryEventOfAChapterShowsWholeAndInPieces) {
    for (const auto& t : disc_->titles)
        for (Processors p : {Processors::One, Processors::Two}) {
            SCOPED_TRACE("title set " + std::to_string(t->set) + (p == Processors::One ? ", whole" : ", in pieces"));
            Check(*t, Source::Chapter, p);
        }
}

// A file's DVD sub-picture stream: the low-rate title's VOB (an MKV of the same streams
// follows in the segments below).
TEST_F(BurnedSubtitles, EveryEventOfAFileShowsWholeAndInPieces) {
    for (Processors p : {Processors::One, Processors::Two}) {
        SCOPED_TRACE(p == Processors::One ? "whole" : "in pieces");
        Check(*disc_->titles[0], Source::VobFile, p);
    }
}

// A segment that starts inside an event shows it from its first picture; in two pieces
// the second starts inside an event too (at 13 s, inside the event from 12.5 to 13.5 s).
TEST_F(BurnedSubtitles, SegmentStartingInsideAnEventShowsItFromItsFirstPicture) {
    const auto& normal = *disc_->titles[1];
    ASSERT_LT(normal.events[1].first, 3.0);
    ASSERT_GT(normal.events[1].second, 3.0);
    struct Case {
        const char* name;
        Source source;
        Processors processors;
    } cases[] = {
        {"chapter, whole", Source::Chapter, Processors::One},
        {"chapter, in pieces", Source::Chapter, Processors::Two},
        {"MKV, in pieces", Source::MkvFile, Processors::Two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check(normal, c.source, c.processors, 3, 20);
    }
}

// The chapter-joins fixture (tests/fixtures/make_join_dvd.sh; chapters at 0, 2, 16 and
// 19 s, an event from 1 to 17 s) converted chapter by chapter with its subtitle, as the
// worker converts a title: each chapter walks back over the sectors before it for the
// event still showing at its start, and a sector once walked is not read again for it,
// neither for the same chapter converted again nor for the next one, whose walk reads only
// the chapter between. Each chapter read all of its way back again (a 20-minute title of
// one-minute chapters converted in 768 s at 20 MB/s, 169 s without the walks).
TEST(WalkBack, EachSectorBeforeAChapterIsWalkedOnce) {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string root = std::string(build) + "/fixtures/dvd_joins";
    DvdDisc* disc = nullptr;
    ASSERT_EQ(parseDVD(&disc, root.c_str(), 0), DVD_OK);
    const DvdTitle& title = disc->titleSets[0].titles[0];
    ASSERT_EQ(title.chapterCount, 4);
    // Each chapter's own stream reads a few seconds of sectors before it for its first sound,
    // every time; the walks go back to the event's start at 1 s, before the second chapter
    // (2 s), where only they read.
    const std::int64_t second = testsupport::FirstCellOf(root, 1, 1, 1).first;
    ASSERT_GT(second, 0);
    testsupport::SlowDrive drive(root + "/VIDEO_TS/VTS_01_1.VOB", second * 2048);
    testsupport::TempDir tmp;
    auto convert = [&](int chapter) {
        GroupMediaUIOption* g = nullptr;
        createGroupMediaUIOptionForDVD(&g, disc, "flv", 0);
        MediaUIOption* m = createMediaUIOptionForDVD(g, &title.chapters[chapter]);
        m->subtitleId = 0;
        Output o;
        o.size = "160x90", o.videoBitrate = 200;
        SetOutput(g, o, (tmp.path() / "chapter.flv").string());
        const int r = converteToMedia(g, "flv", 0);
        freeGroupMediaUIOption(&g);
        return r;
    };
    ASSERT_EQ(convert(2), 0);
    const std::int64_t walked = drive.Reads();
    EXPECT_GT(walked, 0) << "the third chapter's walk read nothing before it";
    ASSERT_EQ(convert(2), 0);
    EXPECT_EQ(drive.Reads(), walked) << "the third chapter converted again";
    ASSERT_EQ(convert(3), 0);
    EXPECT_EQ(drive.Reads(), walked) << "the fourth chapter";
}

}  // namespace
