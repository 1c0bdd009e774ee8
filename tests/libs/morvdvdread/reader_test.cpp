// The reader's view of the generated DVD fixture, checked against the fixture's own
// description and against lsdvd; other ways to name the disc; failures; damaged copies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "fixtures/dvd_fixture.h"
#include "support/tempdir.h"
#include "libs/morvdvdread/morvdvdread.h"

namespace fs = std::filesystem;
using lumacast::fixtures::DvdFixture;
using lumacast::fixtures::LoadDvdFixture;

namespace {

// Titles of a disc in disc order, with the set they came from.
std::vector<const DvdTitle*> TitlesOf(const DvdDisc* disc) {
    std::vector<const DvdTitle*> titles;
    for (int s = 0; s < disc->titleSetCount; ++s)
        for (int t = 0; t < disc->titleSets[s].titleCount; ++t) titles.push_back(&disc->titleSets[s].titles[t]);
    return titles;
}

// A scratch folder of this test process, inside one temporary folder removed when the
// process ends (the same name gives the same folder throughout the process).
fs::path Scratch(const std::string& name) {
    // The TempDir is a function-local static, built on the first call and destroyed when the
    // process exits. Every test therefore shares one root, and a name reused within the process
    // gives back a folder that may still hold earlier files.
    static const testsupport::TempDir root;
    return root.path() / name;
}

// The ifo flag picks parseIFO, which takes a path to an IFO or BUP file, over parseDVD, which
// takes a disc folder. A failing code is recorded with EXPECT rather than ASSERT, so the test goes
// on. The failing cases further down show that the out pointer is left untouched, so disc is still
// nullptr here, and callers that dereference it ASSERT_NE first.
const DvdDisc* ParseOk(const std::string& path, bool ifo = false) {
    DvdDisc* disc = nullptr;
    const int32_t rc = ifo ? parseIFO(&disc, path.c_str(), 0) : parseDVD(&disc, path.c_str(), 0);
    EXPECT_EQ(rc, DVD_OK) << path << ": " << dvdReadErrorText(rc);
    return disc;
}

class DvdReader : public ::testing::Test {
protected:
    // The fixture is loaded afresh for each test; fx_ supplies the disc root, its VIDEO_TS folder
    // and the expected description of every title.
    void SetUp() override { fx_ = LoadDvdFixture(); }

    // A scratch copy of the fixture's IFO files (no VOBs) in a fresh folder.
    fs::path CopyIfos(const std::string& name) {
        fs::path dir = Scratch(name);
        // The folder is cleared first because Scratch gives the same folder for the same name.
        // copy_file with no options fails on a file that already exists, so a second
        // CopyIfos("other") in RecordsOutliveLaterParses would otherwise throw.
        fs::remove_all(dir);
        fs::create_directories(dir / "VIDEO_TS");
        for (const auto& e : fs::directory_iterator(fx_.videoTs)) {
            const auto ext = e.path().extension().string();
            // Only .IFO and .BUP files are copied. The tests below parse these copies with no VOB
            // files beside them and still expect the same titles, chapters and streams.
            if (ext == ".IFO" || ext == ".BUP") fs::copy_file(e.path(), dir / "VIDEO_TS" / e.path().filename());
        }
        return dir;
    }

    DvdFixture fx_;
};

TEST_F(DvdReader, FixtureMatchesItsDescription) {
    const DvdDisc* disc = ParseOk(fx_.root);
    ASSERT_NE(disc, nullptr);
    // The stored path is compared with the lexically normalised root, so the record keeps a
    // normalised form of the name it was given.
    EXPECT_STREQ(disc->path, fs::path(fx_.root).lexically_normal().string().c_str());
    // A repairs value of zero means the parse needed no repair; if it does not, repairText is
    // printed to show what was repaired.
    EXPECT_EQ(disc->repairs, 0) << disc->repairText;
    EXPECT_EQ(disc->titleSetCount, 2);
    const auto titles = TitlesOf(disc);
    ASSERT_EQ(titles.size(), fx_.titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        const DvdTitle& t = *titles[i];
        const auto& want = fx_.titles[i];
        SCOPED_TRACE("title " + std::to_string(i));
        EXPECT_EQ(t.present, 1);
        EXPECT_EQ(t.titleNumber, want.title);
        EXPECT_EQ(t.titleSetNumber, want.set);
        EXPECT_EQ(t.titleSetTitle, want.setTitle);
        char ifoName[32];
        // The %02d pads the set number to two digits, so set 1 gives "/VIDEO_TS/VTS_01_0.IFO", and
        // the title's ifoPath must end with that.
        std::snprintf(ifoName, sizeof ifoName, "/VIDEO_TS/VTS_%02d_0.IFO", want.set);
        EXPECT_TRUE(std::string(t.ifoPath).ends_with(ifoName)) << t.ifoPath;
        EXPECT_TRUE(fs::is_regular_file(t.ifoPath)) << t.ifoPath;
        // Whole-second lengths round to the nearest second: adding 0.5 before truncating turns 4.4
        // s into 4 and 4.6 s into 5.
        EXPECT_EQ(t.lengthSeconds, static_cast<int>(want.length + 0.5));
        ASSERT_EQ(t.chapterCount, static_cast<int>(want.chapterLengths.size()));
        for (int c = 0; c < t.chapterCount; ++c) {
            const DvdChapter& ch = t.chapters[c];
            EXPECT_EQ(ch.present, 1);
            // Chapter numbers count from zero, matching the index into chapters.
            EXPECT_EQ(ch.number, c);
            EXPECT_EQ(ch.title, &t);
            // Millisecond lengths and starts may differ from the fixture's seconds by at most 50
            // ms.
            EXPECT_NEAR(ch.lengthMs / 1000.0, want.chapterLengths[c], 0.05) << "chapter " << c;
            EXPECT_NEAR(ch.startMs / 1000.0, want.chapters[c], 0.05) << "chapter " << c;
            EXPECT_EQ(ch.lengthSeconds, static_cast<int>(want.chapterLengths[c] + 0.5));
        }
        ASSERT_EQ(t.audioCount, static_cast<int>(want.audio.size()));
        std::set<std::string> names;
        for (int a = 0; a < t.audioCount; ++a) {
            EXPECT_EQ(t.audio[a].id, a);
            const std::string name = t.audio[a].name;
            // The fixture's language code decides the expected word: "en" must appear as English
            // in the name, and any other code as German.
            EXPECT_NE(name.find(want.audio[a].language == "en" ? "English" : "German"), std::string::npos) << name;
            names.insert(name);
        }
        // The names are gathered in a set. If two streams of one language had the same name, the
        // set would come out smaller than the stream count.
        EXPECT_EQ(names.size(), want.audio.size()) << "two streams of one language must have different names";
        ASSERT_EQ(t.subtitleCount, static_cast<int>(want.subtitles.size()));
        for (int s = 0; s < t.subtitleCount; ++s) {
            EXPECT_EQ(t.subtitles[s].id, s);
            EXPECT_STREQ(t.subtitles[s].name, "1: English");
        }
    }
    // The first title's palette: dvdauthor's default white text colour (Y 235) first.
    EXPECT_GT(titles[0]->palette[0][0], 200);
    EXPECT_EQ(titles[0]->palette[1][0], titles[0]->palette[1][2]);  // grey: R == B
    // Length texts are hours:minutes:seconds. The first title's 4 s gives "00:00:04", and its
    // second chapter (index 1) gives "00:00:02".
    EXPECT_STREQ(titles[0]->lengthText, "00:00:04");
    EXPECT_STREQ(titles[0]->chapters[1].lengthText, "00:00:02");
}

// lsdvd reads the same disc with its own code: counts and lengths must agree.
TEST_F(DvdReader, AgreesWithLsdvd) {
    int status = 0;
    // Capture runs the command through the shell and stores its exit status. The root is
    // shell-quoted so a path with spaces survives, and stderr is discarded so only the listing is
    // parsed.
    std::istringstream listing(testsupport::Capture("lsdvd -x " + testsupport::ShellQuote(fx_.root) + " 2>/dev/null", &status));
    ASSERT_EQ(status, 0) << "lsdvd failed";
    // One entry is kept per title line of the listing, in listing order, and the chapter lines
    // that follow a title are attached to it.
    struct Title { int chapters, audio, subtitles; double length; std::vector<double> chapterLengths; };
    std::vector<Title> listed;
    std::string text;
    while (std::getline(listing, text)) {
        const char* line = text.c_str();
        int n, h, m, chapters, cells, audio, subs;
        double s;
        // A title line counts only when all eight fields match. Its length is hours, minutes and
        // fractional seconds: for example, 0:01:04.50 gives 0*3600 + 1*60 + 4.5 = 64.5 s.
        if (std::sscanf(line, "Title: %d, Length: %d:%d:%lf Chapters: %d, Cells: %d, Audio streams: %d, Subpictures: %d",
                        &n, &h, &m, &s, &chapters, &cells, &audio, &subs) == 8)
            listed.push_back({chapters, audio, subs, h * 3600 + m * 60 + s, {}});
        else if (std::sscanf(line, " Chapter: %d, Length: %d:%d:%lf", &n, &h, &m, &s) == 4 && !listed.empty())
            listed.back().chapterLengths.push_back(h * 3600 + m * 60 + s);
    }
    const auto titles = TitlesOf(ParseOk(fx_.root));
    ASSERT_EQ(titles.size(), listed.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE("title " + std::to_string(i));
        EXPECT_EQ(titles[i]->chapterCount, listed[i].chapters);
        EXPECT_EQ(titles[i]->audioCount, listed[i].audio);
        EXPECT_EQ(titles[i]->subtitleCount, listed[i].subtitles);
        // The whole-second length may differ from lsdvd's by up to 1 s because of rounding, while
        // millisecond chapter lengths must agree within 10 ms.
        EXPECT_NEAR(titles[i]->lengthSeconds, listed[i].length, 1.0);
        ASSERT_EQ(listed[i].chapterLengths.size(), static_cast<size_t>(titles[i]->chapterCount));
        for (int c = 0; c < titles[i]->chapterCount; ++c) {
            EXPECT_NEAR(titles[i]->chapters[c].lengthSeconds, listed[i].chapterLengths[c], 1.0);
            EXPECT_NEAR(titles[i]->chapters[c].lengthMs / 1000.0, listed[i].chapterLengths[c], 0.01);
        }
    }
}

// A chapter holds its programs up to the next chapter's first one (the last chapter up to
// the chain's end). The timing fixture's second title (tests/fixtures/make_timing_dvd.sh)
// has chapters of two, three and one program; lsdvd lists each program with its length.
TEST_F(DvdReader, ChapterHoldsItsProgramsUpToTheNextChapter) {
    // The timing fixture is found under the build directory named by the LUMACAST_BUILD_DIR
    // environment variable.
    const std::string root = std::string(std::getenv("LUMACAST_BUILD_DIR")) + "/fixtures/dvd_timing";
    int status = 0;
    // The -t 2 option lists disc title 2 alone, so every Chapter line read below belongs to that
    // title.
    std::istringstream listing(testsupport::Capture("lsdvd -x -t 2 " + testsupport::ShellQuote(root) + " 2>/dev/null", &status));
    ASSERT_EQ(status, 0) << "lsdvd failed";
    std::vector<double> programs;
    for (std::string text; std::getline(listing, text);) {
        int n, h, m;
        double s;
        if (std::sscanf(text.c_str(), " Chapter: %d, Length: %d:%d:%lf", &n, &h, &m, &s) == 4)
            programs.push_back(h * 3600 + m * 60 + s);
    }
    // The programs per chapter, 2, 3 and 1, add up to the six program lengths asserted next.
    const std::vector<int> programsOfChapter = {2, 3, 1};
    ASSERT_EQ(programs.size(), 6u);
    const DvdDisc* disc = ParseOk(root);
    ASSERT_NE(disc, nullptr);
    ASSERT_EQ(disc->titleSetCount, 2);
    // Disc title 2 is the first title of the second title set, index 1.
    const DvdTitle& title = disc->titleSets[1].titles[0];
    EXPECT_EQ(disc->repairs, 0) << disc->repairText;
    ASSERT_EQ(title.chapterCount, 3);
    double start = 0;
    size_t program = 0;
    for (int c = 0; c < title.chapterCount; ++c) {
        SCOPED_TRACE("chapter " + std::to_string(c + 1));
        double length = 0;
        // The program index moves forward across chapters: chapter 1 sums programs 0 and 1,
        // chapter 2 sums programs 2 to 4, and chapter 3 takes program 5.
        for (int k = 0; k < programsOfChapter[size_t(c)]; ++k) length += programs[program++];
        EXPECT_NEAR(title.chapters[c].lengthMs / 1000.0, length, 0.01);
        // Starts are running sums of the earlier lengths: with lengths 3, 4.5 and 2 s, the
        // chapters start at 0, 3 and 7.5 s.
        EXPECT_NEAR(title.chapters[c].startMs / 1000.0, start, 0.01);
        EXPECT_EQ(title.chapters[c].lengthSeconds, static_cast<int>(length + 0.5));
        start += length;
    }
    // After the loop, start holds the sum of all chapter lengths, so the title length is that sum
    // rounded to whole seconds.
    EXPECT_EQ(title.lengthSeconds, static_cast<int>(start + 0.5));
}

// A cell's still time counts in its chapter's length as a player counts it: the authored
// fixture's slide show (tests/fixtures/make_authored_dvd.sh, title set 3 title 2: five cells
// of 3 pictures, each still for 3 s, written by dvdauthor's pause) and its cell still until
// the viewer goes on (title 3, counted 5 s). lsdvd lists the cells' playback times alone.
// The slide show was listed as its pictures' half second.
TEST_F(DvdReader, StillTimesCountInTheLengths) {
    const std::string root = std::string(std::getenv("LUMACAST_BUILD_DIR")) + "/fixtures/dvd_authored";
    const DvdDisc* disc = ParseOk(root);
    ASSERT_NE(disc, nullptr);
    // Set 3 sits at index 2, and it needs at least three titles because the cases address its
    // titles 2 and 3.
    ASSERT_GE(disc->titleSetCount, 3);
    ASSERT_GE(disc->titleSets[2].titleCount, 3);
    const struct {
        int setTitle, discTitle;  // the title within set 3, and on the disc (lsdvd's number)
        double stills;            // seconds of still in all
    } cases[] = {{2, 6, 5 * 3.0}, {3, 7, 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("title " + std::to_string(c.setTitle) + " of set 3");
        int status = 0;
        std::istringstream listing(testsupport::Capture(
            "lsdvd -x -t " + std::to_string(c.discTitle) + " " + testsupport::ShellQuote(root) + " 2>/dev/null", &status));
        ASSERT_EQ(status, 0) << "lsdvd failed";
        // The cell lengths are summed from lsdvd's Cell lines. Those leave the still time out, so
        // the reader's length must equal this sum plus the stills.
        double cells = 0;
        for (std::string text; std::getline(listing, text);) {
            int n, h, m;
            double sec;
            if (std::sscanf(text.c_str(), " Cell: %d, Length: %d:%d:%lf", &n, &h, &m, &sec) == 4) cells += h * 3600 + m * 60 + sec;
        }
        ASSERT_GT(cells, 0);
        // setTitle counts from 1, so title 2 of set 3 is titles[1] of titleSets[2].
        const DvdTitle& title = disc->titleSets[2].titles[c.setTitle - 1];
        ASSERT_EQ(title.chapterCount, 1);
        // For example, if the slide show's cells add up to 0.5 s, the chapter must last 0.5 + 15 =
        // 15.5 s, and its whole-second length is then 16.
        EXPECT_NEAR(title.chapters[0].lengthMs / 1000.0, cells + c.stills, 0.01);
        EXPECT_EQ(title.chapters[0].lengthSeconds, static_cast<int>(cells + c.stills + 0.5));
        EXPECT_EQ(title.lengthSeconds, static_cast<int>(cells + c.stills + 0.5));
    }
}

// Every way to name the disc gives the same disc record; the IFO path of a title names
// the disc it came from.
TEST_F(DvdReader, EveryNameOfTheDiscGivesTheSameRecord) {
    const DvdDisc* folder = ParseOk(fx_.root);
    ASSERT_NE(folder, nullptr);
    // The names cover trailing slashes, "." and "..", doubled slashes, paths relative to the
    // working directory, and IFO or BUP files given to either parser.
    const struct { std::string path; bool ifo; } names[] = {
        {fx_.root + "/", false},
        {fx_.videoTs, false},
        {fx_.videoTs + "/", false},
        {fx_.videoTs + "/VTS_01_0.IFO", true},
        {fx_.videoTs + "/VTS_02_0.IFO", true},
        {fx_.videoTs + "/VIDEO_TS.BUP", true},
        {fx_.videoTs + "/VTS_01_0.IFO", false},
        {fx_.root + "/VIDEO_TS/../VIDEO_TS", false},
        {fx_.root + "//VIDEO_TS/./", false},
        {fx_.root + "/VIDEO_TS/..", false},
        {fs::relative(fx_.root).string(), false},
        {fs::relative(fx_.videoTs + "/VTS_01_0.IFO").string(), true},
    };
    // EXPECT_EQ here compares pointers: every name must give back the very record the folder parse
    // returned, not just an equal one.
    for (const auto& n : names) EXPECT_EQ(ParseOk(n.path, n.ifo), folder) << n.path;
}

// Copies in other folder layouts read like the original; the IFO path names the file
// as it is on disk.
TEST_F(DvdReader, OtherFolderLayoutsReadLikeTheOriginal) {
    const DvdDisc* original = ParseOk(fx_.root);
    ASSERT_NE(original, nullptr);

    // For the lower-case layout, the folder is renamed first and then each file inside it is
    // renamed to its lower-cased name.
    const fs::path lower = CopyIfos("lower");  // lower-case folder and file names
    fs::rename(lower / "VIDEO_TS", lower / "video_ts");
    for (const auto& e : fs::directory_iterator(lower / "video_ts")) {
        std::string name = e.path().filename().string();
        // Each char is cast to unsigned char before tolower, because passing tolower a negative
        // value other than EOF is undefined.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::rename(e.path(), lower / "video_ts" / name);
    }
    // For the flat layout, the IFO files lie directly in a folder called "disc", with no VIDEO_TS
    // level.
    const fs::path flat = CopyIfos("flat");  // the IFO files directly in a folder of any name
    fs::rename(flat / "VIDEO_TS", flat / "disc");

    // The expected ifoPath is the file's spelling on disk: the lower-case copy must report
    // vts_01_0.ifo, not the upper-case name.
    const struct { fs::path open; bool ifo; fs::path ifoPath; } layouts[] = {
        {lower / "video_ts/vts_01_0.ifo", true, lower / "video_ts/vts_01_0.ifo"},
        {lower, false, lower / "video_ts/vts_01_0.ifo"},
        {flat / "disc", false, flat / "disc/VTS_01_0.IFO"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.open.string());
        const DvdDisc* copy = ParseOk(layout.open.string(), layout.ifo);
        ASSERT_NE(copy, nullptr);
        // Only the first title's IFO path is checked. Titles are then compared on chapter count,
        // first chapter length, whole length and first audio name.
        EXPECT_STREQ(copy->titleSets[0].titles[0].ifoPath, layout.ifoPath.c_str());
        const auto a = TitlesOf(original), b = TitlesOf(copy);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i]->chapterCount, b[i]->chapterCount);
            EXPECT_EQ(a[i]->chapters[0].lengthMs, b[i]->chapters[0].lengthMs);
            EXPECT_EQ(a[i]->lengthSeconds, b[i]->lengthSeconds);
            EXPECT_STREQ(a[i]->audio[0].name, b[i]->audio[0].name);
        }
    }
}

// Records of an earlier parse stay valid and unchanged while other discs are parsed.
TEST_F(DvdReader, RecordsOutliveLaterParses) {
    fs::path other = CopyIfos("other");
    const DvdDisc* first = ParseOk(other.string());
    ASSERT_NE(first, nullptr);
    const DvdTitle* title = &first->titleSets[0].titles[0];
    const DvdChapter* chapter = &title->chapters[1];
    // The strings are copied now, so the later checks compare the record against its earlier
    // contents rather than against itself.
    const std::string path = first->path, ifoPath = title->ifoPath;
    // The chapter is copied by value, giving a snapshot to compare with after the other parses.
    const DvdChapter before = *chapter;
    // Three rounds of parses of other discs, by folder and by IFO file, run between taking the
    // snapshot and checking it.
    for (int i = 0; i < 3; ++i) {
        ParseOk(fx_.root);
        ParseOk(fx_.videoTs + "/VTS_02_0.IFO", true);
    }
    // Removing the copied folder checks that the record does not depend on the files it was read
    // from.
    fs::remove_all(other);  // also when the disc itself is gone
    EXPECT_EQ(first->path, path);
    EXPECT_EQ(title->ifoPath, ifoPath);
    EXPECT_EQ(chapter->title, title);
    EXPECT_EQ(chapter->lengthMs, before.lengthMs);
    EXPECT_STREQ(chapter->lengthText, before.lengthText);
    // Copying the same IFO files into the same folder again must give back the same record
    // pointer.
    EXPECT_EQ(ParseOk(CopyIfos("other").string()), first) << "an unchanged disc reuses its record";
}

TEST_F(DvdReader, PathsThatAreNoDvdFail) {
    const fs::path scratch = Scratch("nodvd");
    fs::remove_all(scratch);
    fs::create_directories(scratch / "empty" / "VIDEO_TS");
    std::ofstream(scratch / "notes.txt") << "not a disc";
    // This file has an IFO name and some text but no real structure, so parseIFO must reject it
    // even though it names an IFO file.
    std::ofstream(scratch / "VTS_01_0.IFO") << "DVDVIDEO-VTS but nothing else";
    const struct { const char* what; std::string path; bool ifo; int32_t rc; } cases[] = {
        {"empty path", "", false, DVD_ERR_NOT_FOUND},
        {"empty IFO path", "", true, DVD_ERR_NOT_FOUND},
        {"missing folder", (scratch / "missing").string(), false, DVD_ERR_NOT_FOUND},
        {"missing IFO", (scratch / "missing/VTS_01_0.IFO").string(), true, DVD_ERR_NOT_FOUND},
        {"folder without DVD", scratch.string(), false, DVD_ERR_NOT_A_DVD},
        {"empty VIDEO_TS", (scratch / "empty").string(), false, DVD_ERR_NOT_A_DVD},
        {"IFO dialog given a folder", fx_.videoTs, true, DVD_ERR_NOT_A_DVD},
        {"IFO dialog given a VOB", fx_.videoTs + "/VTS_01_1.VOB", true, DVD_ERR_NOT_A_DVD},
        {"text file as image", (scratch / "notes.txt").string(), false, DVD_ERR_NOT_A_DVD},
        {"IFO without its disc", (scratch / "VTS_01_0.IFO").string(), true, DVD_ERR_NOT_A_DVD},
        {"unknown drive", "W:\\", false, DVD_ERR_NOT_FOUND},
    };
    // A non-null sentinel, which is never dereferenced, shows whether a failing parse writes to
    // the out parameter; starting from nullptr could not tell "untouched" from "set to null".
    DvdDisc* const sentinel = reinterpret_cast<DvdDisc*>(0x1234);
    for (const auto& c : cases) {
        DvdDisc* disc = sentinel;
        const int32_t rc = c.ifo ? parseIFO(&disc, c.path.c_str(), 0) : parseDVD(&disc, c.path.c_str(), 0);
        EXPECT_EQ(rc, c.rc) << c.what << ": " << dvdReadErrorText(rc);
        EXPECT_EQ(disc, sentinel) << c.what << ": the result must stay untouched";
    }
    DvdDisc* disc = sentinel;
    // A null path fails like an empty path, as not found, whereas a null out pointer is an
    // argument error.
    EXPECT_EQ(parseDVD(&disc, nullptr, 0), DVD_ERR_NOT_FOUND);
    EXPECT_EQ(parseIFO(&disc, nullptr, 0), DVD_ERR_NOT_FOUND);
    EXPECT_EQ(disc, sentinel);
    EXPECT_EQ(parseDVD(nullptr, fx_.root.c_str(), 0), DVD_ERR_ARGUMENT);
    EXPECT_EQ(parseIFO(nullptr, fx_.root.c_str(), 0), DVD_ERR_ARGUMENT);
}

// ---------------------------------------------------------------------------------
// Damaged discs: copies of the fixture's IFO files with one structure broken. The IFO
// and its backup (.BUP) are patched alike, or the backup would be read instead.
// ---------------------------------------------------------------------------------

struct IfoBytes {
    std::vector<uint8_t> b;
    // Values are read big-endian, with the byte at 'at' as the high byte. b.at throws on an offset
    // past the end, so a wrong offset fails the test instead of reading beyond the file.
    uint32_t Get16(size_t at) const { return b.at(at) << 8 | b.at(at + 1); }
    // Two 16-bit halves make a 32-bit value: bytes 00 00 08 00 give 0x800, which is 2048.
    uint32_t Get32(size_t at) const { return Get16(at) << 16 | Get16(at + 2); }
    void Set8(size_t at, uint8_t v) { b.at(at) = v; }
    // The high byte is written first, and only the low 16 bits of v are kept.
    void Set16(size_t at, uint32_t v) { b.at(at) = static_cast<uint8_t>(v >> 8); b.at(at + 1) = static_cast<uint8_t>(v); }
    // Offsets inside a title set's IFO.
    size_t PttTable() const { return Get32(0xC8) * 2048; }
    size_t ChainTable() const { return Get32(0xCC) * 2048; }
    // Chain numbers count from 1. Each chain has an 8-byte entry starting 8 bytes into the table,
    // and the entry's second 32-bit word is the chain's offset from the table start. For chain 2,
    // that word is read at table + 20.
    size_t Chain(int pgcn) const { return ChainTable() + Get32(ChainTable() + 8 + 8 * (pgcn - 1) + 4); }
    size_t ProgramMap(int pgcn) const { return Chain(pgcn) + Get16(Chain(pgcn) + 0xE6); }
    // Cell records are 24 bytes each, following a 16-bit offset held in the chain, so cell 3
    // starts 48 bytes after cell 1.
    size_t Cell(int pgcn, int cell) const { return Chain(pgcn) + Get16(Chain(pgcn) + 0xE8) + 24 * (cell - 1); }
    // Each title has a 32-bit offset read at PttTable + 8 + 4*(ttn-1), and its chapters follow in
    // 4-byte entries. Part(1, 3) therefore lies 8 bytes past title 1's first entry.
    size_t Part(int ttn, int chapter) const { return PttTable() + Get32(PttTable() + 8 + 4 * (ttn - 1)) + 4 * (chapter - 1); }
    // Offsets inside VIDEO_TS.IFO.
    size_t TitleInfo(int title) const { return Get32(0xC4) * 2048 + 8 + 12 * (title - 1); }
};

void Damage(const fs::path& videoTs, const std::string& stem, const std::function<void(IfoBytes&)>& patch) {
    for (const char* ext : {".IFO", ".BUP"}) {
        const fs::path file = videoTs / (stem + ext);
        std::ifstream in(file, std::ios::binary);
        // The file is read whole, byte for byte, into the vector; binary mode keeps line endings
        // from being translated.
        IfoBytes ifo{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
        in.close();
        patch(ifo);
        // Opening with trunc means a patch that shrinks the bytes leaves no old tail behind.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(ifo.b.data()), static_cast<std::streamsize>(ifo.b.size()));
    }
}

// A damaged IFO whose backup is intact reads like the original, without repairs.
TEST_F(DvdReader, IntactBackupStandsInForADamagedIfo) {
    const fs::path dir = CopyIfos("backup");
    // Both main IFOs are cut to 100 bytes while their BUPs stay whole. Repairs must still come out
    // zero, because the backups are read in their place.
    for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO"}) fs::resize_file(dir / "VIDEO_TS" / name, 100);
    const DvdDisc* disc = ParseOk(dir.string());
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->repairs, 0) << disc->repairText;
    const auto titles = TitlesOf(disc);
    ASSERT_EQ(titles.size(), fx_.titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(titles[i]->present, 1);
        EXPECT_EQ(titles[i]->chapterCount, static_cast<int>(fx_.titles[i].chapters.size()));
    }
}

TEST_F(DvdReader, DamagedDiscsGiveErrorsOrRepairsNeverCrashes) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(IfoBytes&)> patch;
        int32_t rc;
        int32_t repairs;             // flags expected in DvdDisc.repairs (on success)
        std::vector<int> chapters;   // chapter count per title, -1 = title not present
    };
    // Each case breaks one IFO together with its BUP in a fresh copy. The chapters vector lists
    // titles in disc order: {-1, -1, 3} means the first two titles are absent and the third has 3
    // chapters.
    const std::vector<Case> cases = {
        {"truncated title set IFO", "VTS_01_0", [](IfoBytes& f) { f.b.resize(100); },
         DVD_OK, DVD_REPAIR_BAD_TITLE_SET, {-1, -1, 3}},
        {"truncated disc IFO", "VIDEO_TS", [](IfoBytes& f) { f.b.resize(100); }, DVD_ERR_DAMAGED, 0, {}},
        {"zeroed title table", "VIDEO_TS",
         [](IfoBytes& f) { std::fill(f.b.begin() + 0x800, f.b.begin() + 0x1000, 0); }, DVD_ERR_NO_TITLES, 0, {}},
        {"zeroed chapter table", "VTS_02_0",
         [](IfoBytes& f) { std::fill(f.b.begin() + f.PttTable(), f.b.begin() + f.PttTable() + 2048, 0); },
         DVD_OK, DVD_REPAIR_TITLE_WITHOUT_CHAPTERS, {2, 1, -1}},
        // Chapter 1 ends where chapter 2 starts: both are lost, and with them the title.
        {"program map beyond the cells", "VTS_01_0", [](IfoBytes& f) { f.Set8(f.ProgramMap(1) + 1, 9); },
         DVD_OK, DVD_REPAIR_BAD_CHAPTER | DVD_REPAIR_TITLE_WITHOUT_CHAPTERS, {-1, 1, 3}},
        {"chapter names a missing chain", "VTS_02_0", [](IfoBytes& f) { f.Set16(f.Part(1, 2), 40); },
         DVD_OK, DVD_REPAIR_BAD_CHAPTER, {2, 1, 2}},
        {"chapter names a missing program", "VTS_02_0", [](IfoBytes& f) { f.Set16(f.Part(1, 3) + 2, 7); },
         DVD_OK, DVD_REPAIR_BAD_CHAPTER, {2, 1, 2}},
        {"invalid cell time", "VTS_01_0", [](IfoBytes& f) { f.Set8(f.Cell(1, 1) + 4 + 2, 0xAA); },
         DVD_OK, DVD_REPAIR_BAD_TIME, {2, 1, 3}},
        {"nine audio streams", "VTS_01_0", [](IfoBytes& f) { f.Set8(0x203, 9); },
         DVD_OK, DVD_REPAIR_AUDIO_CLAMPED, {2, 1, 3}},
        {"255 audio streams", "VTS_02_0", [](IfoBytes& f) { f.Set8(0x203, 255); },
         DVD_OK, DVD_REPAIR_AUDIO_CLAMPED, {2, 1, 3}},
        {"200 subtitle streams", "VTS_01_0", [](IfoBytes& f) { f.Set8(0x255, 200); },
         DVD_OK, DVD_REPAIR_SUBTITLES_CLAMPED, {2, 1, 3}},
        {"title names a missing title set", "VIDEO_TS", [](IfoBytes& f) { f.Set8(f.TitleInfo(2) + 6, 7); },
         DVD_OK, DVD_REPAIR_BAD_TITLE_SET, {2, 3}},
        {"title names a missing title of its set", "VIDEO_TS", [](IfoBytes& f) { f.Set8(f.TitleInfo(1) + 7, 9); },
         DVD_OK, DVD_REPAIR_TITLE_WITHOUT_CHAPTERS, {-1, 1, 3}},
        {"chapter counts disagree", "VIDEO_TS", [](IfoBytes& f) { f.Set16(f.TitleInfo(3) + 2, 30); },
         DVD_OK, DVD_REPAIR_CHAPTER_COUNT, {2, 1, 3}},
        {"every title names a missing title set", "VIDEO_TS",
         [](IfoBytes& f) { for (int t = 1; t <= 3; ++t) f.Set8(f.TitleInfo(t) + 6, 0); }, DVD_ERR_NO_TITLES, 0, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case its own folder, so the damage from one case never carries
        // into the next.
        const fs::path dir = CopyIfos("damaged" + std::to_string(n++));
        Damage(dir / "VIDEO_TS", c.file, c.patch);
        DvdDisc* disc = nullptr;
        const int32_t rc = parseDVD(&disc, dir.c_str(), 0);
        ASSERT_EQ(rc, c.rc) << dvdReadErrorText(rc);
        // A failing case checks only its code, since there is no record to inspect.
        if (rc != DVD_OK) continue;
        // Repairs are compared as a mask: every expected flag must be set, and extra flags are
        // allowed.
        EXPECT_EQ(disc->repairs & c.repairs, c.repairs) << disc->repairText;
        EXPECT_NE(disc->repairText[0], '\0');
        std::vector<int> chapters;
        for (const DvdTitle* t : TitlesOf(disc)) {
            // Absent titles are recorded as -1 and skip the chapter checks, but the stream clamps
            // are checked on every title.
            chapters.push_back(t->present ? t->chapterCount : -1);
            EXPECT_LE(t->audioCount, 8);
            EXPECT_LE(t->subtitleCount, 32);
            if (!t->present) continue;
            EXPECT_NE(t->chapters, nullptr);
            int sum = 0;
            for (int i = 0; i < t->chapterCount; ++i) {
                EXPECT_EQ(t->chapters[i].title, t);
                EXPECT_GE(t->chapters[i].lengthMs, 0);
                sum += t->chapters[i].lengthMs;
            }
            // The chapters' millisecond sum may differ from the rounded title length by half a
            // second plus 1 ms per chapter, so three chapters allow 0.503 s.
            EXPECT_NEAR(sum / 1000.0, t->lengthSeconds, 0.5 + t->chapterCount * 0.001);
        }
        EXPECT_EQ(chapters, c.chapters);
    }
}

}  // namespace
