// Conversions of the DVD fixture's chapters, checked by ffprobe and the ffmpeg command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/dvd_fixture.h"
#include "libs/morvdvdread/morvdvdread.h"
#include "morvconverter/media_check.h"
#include "support/fifo.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;
using lumacast::fixtures::DvdFixture;

namespace {

// The reader's records of a disc, made here from the fixture's description.
struct Disc {
    // Disc record handed to the converter. snprintf copies the root into the fixed-size path and
    // cuts it short if it does not fit.
    DvdDisc disc{};
    // Titles are held through unique_ptr, so each DvdTitle keeps its address as the vector grows.
    // That matters because every chapter stores ch.title = t.get().
    std::vector<std::unique_ptr<DvdTitle>> titles;
    // Holds one chapter vector per fixture title. Each title's chapters pointer is that vector's
    // data(), so none of these vectors may grow after the constructor.
    std::vector<std::vector<DvdChapter>> chapters;
    // Every IFO path is pushed in a first loop before any title takes c_str(). A later push_back
    // could move the strings and leave ifoPath pointing at freed text.
    std::vector<std::string> ifoPaths;

    Disc(const DvdFixture& fx, const std::string& root) {
        std::snprintf(disc.path, sizeof disc.path, "%s", root.c_str());
        for (auto& t : fx.titles) {
            char ifo[64];
            // For example, set 1 gives "/VIDEO_TS/VTS_01_0.IFO", appended to the root.
            std::snprintf(ifo, sizeof ifo, "/VIDEO_TS/VTS_%02d_0.IFO", t.set);
            ifoPaths.push_back(root + ifo);
        }
        // Sized once before the loop, so the inner vectors never move while titles point into
        // them.
        chapters.resize(fx.titles.size());
        for (size_t i = 0; i < fx.titles.size(); ++i) {
            auto& src = fx.titles[i];
            auto t = std::make_unique<DvdTitle>();
            t->present = 1;
            t->titleNumber = src.title;
            t->ifoPath = ifoPaths[i].c_str();
            t->titleSetNumber = src.set;
            t->titleSetTitle = src.setTitle;
            t->lengthSeconds = int(src.length);
            for (size_t c = 0; c < src.chapterLengths.size(); ++c) {
                DvdChapter ch{};
                ch.present = 1;
                // Chapter numbers are zero-based fixture indexes, the same ones Chapter() and the
                // fixture's chapterLengths use.
                ch.number = int(c);
                ch.lengthSeconds = int(src.chapterLengths[c]);
                // A 2.5 s fixture chapter gives lengthMs 2500, while lengthSeconds above truncates
                // it to 2.
                ch.lengthMs = int(src.chapterLengths[c] * 1000);
                ch.title = t.get();
                chapters[i].push_back(ch);
            }
            t->chapterCount = int(chapters[i].size());
            // data() is taken only after the inner loop has finished pushing, so the pointer stays
            // valid.
            t->chapters = chapters[i].data();
            titles.push_back(std::move(t));
        }
    }
    // Both indexes are zero-based positions in the fixture, with no bounds check: (0, 1) is the
    // second chapter of the first title.
    const DvdChapter* Chapter(int title, int chapter) const { return &chapters[size_t(title)][size_t(chapter)]; }
};

class DvdConversion : public ::testing::Test {
protected:
    // Loads the fixture and builds its Disc once for the whole suite. Disc reads fx_, so it must
    // come second, and TearDownTestSuite deletes the two in reverse order.
    static void SetUpTestSuite() {
        fx_ = new DvdFixture(lumacast::fixtures::LoadDvdFixture());
        disc_ = new Disc(*fx_, fx_->root);
    }
    static void TearDownTestSuite() {
        delete disc_;
        delete fx_;
    }
    // tmp_ is a member, so each test writes its outputs into its own directory.
    fs::path Out(const std::string& name) const { return tmp_.path() / name; }

    // A group of chapters of the fixture's disc with the given output.
    struct DvdGroup : Group {
        explicit DvdGroup(const Disc& d) : Group() {
            // Frees the group the Group base built, then rebuilds g as a DVD group for d's disc
            // with "flv" as the format.
            freeGroupMediaUIOption(&g);
            createGroupMediaUIOptionForDVD(&g, &d.disc, "flv", 0);
        }
        MediaUIOption* AddChapter(const DvdChapter* c) {
            MediaUIOption* m = createMediaUIOptionForDVD(g, c);
            // -1 is the value SubtitleIsBurnedIntoThePicture uses for its picture without a
            // subtitle.
            m->subtitleId = -1;
            return m;
        }
    };

    static DvdFixture* fx_;
    static Disc* disc_;
    // Fresh per test, unlike the suite-wide fx_ and disc_.
    testsupport::TempDir tmp_;
};
DvdFixture* DvdConversion::fx_ = nullptr;
Disc* DvdConversion::disc_ = nullptr;

TEST_F(DvdConversion, ChapterToFlvHasTheAskedStreamsAndTheChapterLength) {
    DvdGroup g(*disc_);
    // Converts the second chapter of the first title.
    g.AddChapter(disc_->Chapter(0, 1));
    Output o;
    o.size = "320x240", o.frameRate = 25, o.sampleRate = 22050, o.channels = 1;
    SetOutput(g.g, o, Out("chapter.flv"));
    ASSERT_EQ(g.Convert(), 0);
    auto p = Probe(Out("chapter.flv"));
    EXPECT_EQ(p["v.codec"], "flv1");
    EXPECT_EQ(p["v.width"] + "x" + p["v.height"], "320x240");
    EXPECT_EQ(p["v.rate"], "25/1");
    EXPECT_EQ(p["a.codec"], "mp3");
    EXPECT_EQ(p["a.sample_rate"], "22050");
    EXPECT_EQ(p["a.channels"], "1");
    // The output must last as long as the chapter, within half a second.
    EXPECT_NEAR(Seconds(p), fx_->titles[0].chapterLengths[1], 0.5);
    const SoundBreaks breaks = Breaks(Out("chapter.flv"));
    EXPECT_TRUE(breaks.None()) << breaks.Describe();
}

// Each case sets the same trim on every chapter it adds. Its expected length is either the trimmed
// span (start 1, length 1 gives 1.0 s) or the sum of the parts.
TEST_F(DvdConversion, TrimsJoinedChaptersAndMergesGiveTheirLengths) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> chapters;  // title, chapter
        int trimStart, trimLength;
        bool addFile;
        double expected;
    } cases[] = {
        {"trimmed chapter", {{1, 0}}, 1, 1, false, 1.0},
        {"two chapters of a title", {{0, 0}, {0, 1}}, 0, 0, false,
         fx_->titles[0].chapterLengths[0] + fx_->titles[0].chapterLengths[1]},
        {"chapter and file", {{2, 1}}, 0, 0, true, fx_->titles[2].chapterLengths[1] + 2.0},
    };
    fs::path file = tmp_.path() / "file.mp4";
    // Makes a 2 s, 440 Hz clip, which is the 2.0 s added in the "chapter and file" case.
    ASSERT_EQ(MakeClip(file, 2.0, "320x240", "25", {440}, 44100), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DvdGroup g(*disc_);
        for (auto [t, ch] : c.chapters) {
            MediaUIOption* m = g.AddChapter(disc_->Chapter(t, ch));
            m->trimStart = c.trimStart;
            m->trimLength = c.trimLength;
        }
        if (c.addFile) g.AddFile(file);
        SetOutput(g.g, Output{}, Out("out.flv"));
        ASSERT_EQ(g.Convert(), 0);
        EXPECT_NEAR(Seconds(Probe(Out("out.flv"))), c.expected, 0.5);
        // Unbroken, but where the file's own tone begins after the chapter.
        SoundBreaks breaks = Breaks(Out("out.flv"));
        // With no file, the window lies around -1 s, before the output begins, so no break is
        // dropped.
        const double join = c.addFile ? fx_->titles[2].chapterLengths[1] : -1;
        // Removes breaks from 0.05 s before to 0.1 s after the join. A 3.0 s chapter, for example,
        // clears 2.95 to 3.1 s.
        for (auto* list : {&breaks.dropouts, &breaks.clicks})
            std::erase_if(*list, [&](double t) { return t > join - 0.05 && t < join + 0.1; });
        EXPECT_TRUE(breaks.None()) << breaks.Describe();
    }
}

TEST_F(DvdConversion, ChosenAudioStreamIsTheOneInTheOutput) {
    const auto& title = fx_->titles[1];
    // The loop below chooses audio ids 0 and 1, so the title needs at least two streams.
    ASSERT_GE(title.audio.size(), 2u);
    for (int id : {0, 1}) {
        SCOPED_TRACE(id);
        DvdGroup g(*disc_);
        g.AddChapter(disc_->Chapter(1, 0))->audioId = id;
        SetOutput(g.g, Output{}, Out("audio.flv"));
        ASSERT_EQ(g.Convert(), 0);
        // Measures the pitch from 0.5 s over 2 s; it must be within 40 Hz of the fixture tone for
        // that stream.
        EXPECT_NEAR(Tone(Out("audio.flv"), 0.5, 2.0), title.audio[size_t(id)].toneHz, 40);
        const SoundBreaks breaks = Breaks(Out("audio.flv"));
        EXPECT_TRUE(breaks.None()) << breaks.Describe();
    }
    DvdGroup missing(*disc_);
    // Id 5 is outside the two streams the loop used, so the conversion must fail with
    // crAudioStreamMissing.
    missing.AddChapter(disc_->Chapter(1, 0))->audioId = 5;
    SetOutput(missing.g, Output{}, Out("none.flv"));
    EXPECT_EQ(missing.Convert(), crAudioStreamMissing);
}

TEST_F(DvdConversion, SubtitleIsBurnedIntoThePicture) {
    // Indexed by id + 1: slot 0 holds the picture without a subtitle (-1), slot 1 the picture with
    // subtitle 0.
    std::vector<std::uint8_t> pictures[2];
    for (int id : {-1, 0}) {
        DvdGroup g(*disc_);
        g.AddChapter(disc_->Chapter(1, 0))->subtitleId = id;
        Output o;
        o.format = "mp4", o.video = "mpeg4", o.audio = "aac", o.videoBitrate = 4000, o.size = "360x240";
        SetOutput(g.g, o, Out("sub.mp4"));
        ASSERT_EQ(g.Convert(), 0);
        pictures[id + 1] = Picture(Out("sub.mp4"), 0.5, "", 360, 240);
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    ASSERT_FALSE(pictures[0].empty());
    // The subtitle sits at the bottom: there the pictures differ, above they agree.
    auto strip = [](const std::vector<std::uint8_t>& p, int from, int to) {
        // Rows of 360 RGB pixels at 3 bytes each. Rows 150 to 180 fall in neither strip, leaving a
        // margin between the part that must match and the part that must differ.
        return std::vector<std::uint8_t>(p.begin() + from * 360 * 3, p.begin() + to * 360 * 3);
    };
    // High PSNR means the top rows agree.
    EXPECT_GT(Psnr(strip(pictures[0], 0, 150), strip(pictures[1], 0, 150)), 35.0);
    // Low PSNR means the bottom rows differ, where the subtitle is drawn.
    EXPECT_LT(Psnr(strip(pictures[0], 180, 240), strip(pictures[1], 180, 240)), 25.0);
}

// A file may carry DVD sub-pictures too: its n-th subtitle stream is burned in; a file
// without subtitles has none to burn, whatever id the row holds.
TEST_F(DvdConversion, FileSubtitlesAreBurnedByTheirNumber) {
    fs::path withSubs = tmp_.path() / "subs.mkv", without = tmp_.path() / "plain.mkv";
    // Quoted because the path goes through a shell command line.
    std::string vob = Quote(fx_->videoTs + "/VTS_01_1.VOB");
    // withSubs keeps the VOB's first subtitle stream; without, built below, drops all subtitle
    // streams.
    convtest::Run("ffmpeg -nostdin -loglevel error -y -i " + vob + " -map 0:v:0 -map 0:a:0 -map 0:s:0 -c copy " +
                  Quote(withSubs.string()));
    convtest::Run("ffmpeg -nostdin -loglevel error -y -i " + vob + " -map 0:v:0 -map 0:a:0 -c copy " +
                  Quote(without.string()));
    auto convert = [&](const fs::path& in, int subtitle, std::vector<std::uint8_t>* picture) {
        Group g;
        g.AddFile(in)->subtitleId = subtitle;
        Output o;
        o.format = "mp4", o.video = "mpeg4", o.audio = "aac", o.videoBitrate = 4000, o.size = "360x240";
        SetOutput(g.g, o, Out("file.mp4"));
        int r = g.Convert();
        // Grabs the picture only when the conversion succeeded and the caller asked for one.
        if (!r && picture) *picture = Picture(Out("file.mp4"), 0.5, "", 360, 240);
        return r;
    };
    std::vector<std::uint8_t> burned, plain;
    ASSERT_EQ(convert(withSubs, 0, &burned), 0);
    ASSERT_EQ(convert(without, 0, &plain), 0);
    ASSERT_EQ(burned.size(), plain.size());
    // Compares rows 180 to 240, where the burned subtitle shows.
    EXPECT_LT(Psnr(std::vector<std::uint8_t>(burned.begin() + 180 * 360 * 3, burned.end()),
                   std::vector<std::uint8_t>(plain.begin() + 180 * 360 * 3, plain.end())),
              25.0);
    // withSubs holds a single subtitle stream, so number 3 names none.
    EXPECT_EQ(convert(withSubs, 3, nullptr), crSubtitleStreamMissing);
}

// A chapter made of two separately encoded programs: the clock of the second cell starts
// again at zero. The output plays both cells in order, at their full length.
TEST_F(DvdConversion, ChapterWhoseClockRestartsPlaysOnInOrder) {
    OneChapterDisc disc(tmp_.path() / "cells", {2, 2}, 2000);
    ASSERT_TRUE(disc.made);
    DvdGroup g(*disc_);
    g.AddChapter(&disc.chapter);
    Output o;
    o.format = "mp4", o.video = "mpeg4", o.audio = "aac", o.videoBitrate = 4000;
    SetOutput(g.g, o, Out("cells.mp4"));
    ASSERT_EQ(g.Convert(), 0);
    // The two cells together must give 4 s, within half a second.
    EXPECT_NEAR(Seconds(Probe(Out("cells.mp4"))), 4.0, 0.5);
    // Both cells show the same moving picture: second 3 is second 1 again, not a still.
    auto at = [&](double t) { return Picture(Out("cells.mp4"), t, "", 320, 240); };
    // Second 3 matching second 1 shows the second cell replayed the moving picture from its start.
    EXPECT_GT(Psnr(at(3.0), at(1.0)), 30.0);
    // Second 3 differing from 3.5 shows that part is moving and not a still frame.
    EXPECT_LT(Psnr(at(3.0), at(3.5)), 30.0);
    // The sound plays on over the join as the programs played one after the other do.
    const SoundBreaks breaks = Breaks(Out("cells.mp4"), "concat:" + (tmp_.path() / "cells/part0.mpg").string() + "|" +
                                                            (tmp_.path() / "cells/part1.mpg").string());
    // The breaks are judged against the two parts played back to back through FFmpeg's concat
    // protocol.
    EXPECT_TRUE(breaks.None()) << breaks.Describe();
}

TEST_F(DvdConversion, PropertiesOfAChapter) {
    GroupMediaUIOption* g = nullptr;
    // No output format is given, since this only reads properties.
    createGroupMediaUIOptionForDVD(&g, &disc_->disc, nullptr, 0);
    MediaUIOption* m = createMediaUIOptionForDVD(g, disc_->Chapter(2, 0));
    m->subtitleId = 0;
    m->audioId = 0;
    MediaInfo info{};
    info.group = g;
    ASSERT_EQ(getDVDProperties(&info), 0);
    // Frees the group before the checks. They read only the fields getDVDProperties wrote into
    // info, and freeing must reset g to null.
    freeGroupMediaUIOption(&g);
    EXPECT_EQ(g, nullptr);
    EXPECT_NEAR(info.duration, fx_->titles[2].chapterLengths[0], 0.1);
    // A 720x576 picture at 25 fps with 48 kHz stereo sound is what this test expects of chapter 1
    // of title 3.
    EXPECT_EQ(info.width, 720);
    EXPECT_EQ(info.height, 576);
    EXPECT_NEAR(info.frameRate, 25.0, 0.01);
    EXPECT_EQ(info.audioChannels, 2);
    EXPECT_EQ(info.audioSampleRate, 48000);
}

// The DVD reader's own records of the fixture lead the converter to each chapter.
TEST_F(DvdConversion, ReaderRecordsFindTheirChapters) {
    DvdDisc* disc = nullptr;
    // Reads the fixture disc with the library's own parser, unlike the hand-built Disc.
    ASSERT_EQ(parseDVD(&disc, fx_->root.c_str(), 0), DVD_OK);
    size_t expected = 0, checked = 0;
    // Counts every chapter in the fixture, for the check at the end.
    for (auto& t : fx_->titles) expected += t.chapterLengths.size();
    for (int s = 0; s < disc->titleSetCount; ++s) {
        const DvdTitleSet& set = disc->titleSets[s];
        for (int t = 0; t < set.titleCount; ++t) {
            const DvdTitle& title = set.titles[t];
            // Slots the parser marks absent have no chapters to check.
            if (!title.present) continue;
            // The fixture is indexed by title number. at() throws if the parser reports a number
            // beyond the fixture, failing the test instead of reading out of range.
            const auto& fixture = fx_->titles.at(size_t(title.titleNumber));
            for (int c = 0; c < title.chapterCount; ++c) {
                const DvdChapter& chapter = title.chapters[c];
                SCOPED_TRACE(std::to_string(title.titleNumber) + "/" + std::to_string(chapter.number));
                GroupMediaUIOption* g = nullptr;
                createGroupMediaUIOptionForDVD(&g, disc, nullptr, 0);
                createMediaUIOptionForDVD(g, &chapter);
                MediaInfo info{};
                info.group = g;
                EXPECT_EQ(getDVDProperties(&info), 0);
                freeGroupMediaUIOption(&g);
                EXPECT_NEAR(info.duration, fixture.chapterLengths.at(size_t(chapter.number)), 0.1);
                // PAL titles must come out 576 lines high, others 480.
                EXPECT_EQ(info.height, fixture.format == "pal" ? 576 : 480);
                ++checked;
            }
        }
    }
    // Equal counts show the walk reached as many chapters as the fixture describes.
    EXPECT_EQ(checked, expected);
}

// A damaged or missing disc gives its own code, never a crash, a hang or an output.
TEST_F(DvdConversion, DamagedDiscGivesItsOwnCode) {
    auto copyDisc = [&](const std::string& name) {
        // Each case gets its own copy of VIDEO_TS named after the case, so damage never reaches
        // the shared fixture.
        fs::path root = tmp_.path() / name;
        fs::create_directories(root);
        fs::copy(fx_->root + "/VIDEO_TS", root / "VIDEO_TS");
        return root;
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path& vob)> damage;
        int code;
    } cases[] = {
        {"truncated VOB", [](const fs::path& vob) { fs::resize_file(vob, 64 * 1024); }, crDvdUnreadable},
        {"VOB of zeros",
         [](const fs::path& vob) {
             // The file keeps its size but every byte becomes zero.
             auto size = fs::file_size(vob);
             std::ofstream(vob, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
         },
         crDamagedInput},
        {"missing disc", [](const fs::path& vob) { fs::remove_all(vob.parent_path()); }, crDvdUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path root = copyDisc(c.name);
        // The damage hits the first title set's VOB; "missing disc" removes its parent, the whole
        // VIDEO_TS copy.
        c.damage(root / "VIDEO_TS/VTS_01_1.VOB");
        // Built on the damaged copy's root, so the title IFO paths point into that copy.
        Disc disc(*fx_, root.string());
        DvdGroup g(disc);
        g.AddChapter(disc.Chapter(1, 0));
        SetOutput(g.g, Output{}, Out("out.flv"));
        EXPECT_EQ(g.Convert(), c.code);
        // A failed conversion must leave no output file behind.
        EXPECT_FALSE(fs::exists(Out("out.flv")));
    }
}

// A disc file that is no regular file (a named pipe, a device) is never opened: the
// chapter cannot be read, and that is known at once.
TEST_F(DvdConversion, DiscFilesThatAreNoFilesAreNeverOpened) {
    const struct {
        const char* name;
        const char* file;
        const char* device;  // linked to; a named pipe when null
    } cases[] = {
        {"video object as a pipe", "VTS_01_1.VOB", nullptr},
        {"title set's information file as a pipe", "VTS_01_0.IFO", nullptr},
        {"video object linked to a device", "VTS_01_1.VOB", "/dev/zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = tmp_.path() / c.name;
        fs::create_directories(root / "VIDEO_TS");
        for (const auto& e : fs::directory_iterator(fx_->videoTs))
            if (e.path().filename() != c.file) fs::create_symlink(e.path(), root / "VIDEO_TS" / e.path().filename());
        const fs::path odd = root / "VIDEO_TS" / c.file;
        // The file becomes a symlink to the device, or a named pipe when no device is given.
        if (c.device) fs::create_symlink(c.device, odd);
        else ASSERT_EQ(mkfifo(odd.c_str(), 0600), 0);

        Disc disc(*fx_, root.string());
        DvdGroup g(disc);
        g.AddChapter(disc.Chapter(1, 0));
        MediaInfo info{};
        info.group = g.g;
        // RunReleasingPipes fills this in; the messages below read true as the call having blocked
        // on the pipe.
        bool waited = false;
        // Both the property read and the conversion must report crDvdUnreadable for the odd file.
        EXPECT_EQ(testsupport::RunReleasingPipes({odd}, waited, [&] { return getDVDProperties(&info); }),
                  crDvdUnreadable);
        EXPECT_FALSE(waited) << "the properties waited on the pipe";
        SetOutput(g.g, Output{}, Out("out.flv"));
        EXPECT_EQ(testsupport::RunReleasingPipes({odd}, waited, [&] { return g.Convert(); }), crDvdUnreadable);
        EXPECT_FALSE(waited) << "the conversion waited on the pipe";
        EXPECT_FALSE(fs::exists(Out("out.flv")));
        // Clears the output name before the next case.
        fs::remove(Out("out.flv"));
    }
}

}  // namespace
