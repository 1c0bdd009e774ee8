/*
 * Checks how a conversion job names its files and folders. A row's destination becomes a file name
 * cut to a count of characters, and job names, time text and sibling paths are derived from it.
 * PrepareGroupOutput and PrepareChapterOutput make a job folder under ConvertOutputDir and fill a
 * group or input record. Row builds a MediaItem, FixedClock pins the local time so folder names
 * are predictable, and FreeTexts frees the texts a filled group record holds. ConvertOutputDir and
 * ConvertJobDir are globals shared by the tests, so each test sets ConvertOutputDir before
 * preparing and reads ConvertJobDir after.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "jobmodel/convertstate.h"
#include "jobmodel/outputnames.h"
#include "libs/morvmessage/morvmessage.h"
#include "platform/core/clock.h"
#include "support/tempdir.h"

namespace jobmodel {

namespace {

namespace fs = std::filesystem;

// Owns one MediaItem for a test: initialised, given a fresh option record with extension flv,
// named, and given its row's columns; the destructor hands it back through ReleaseMediaItem.
struct Row {
    MediaItem item{};
    Row(const char* name, const char* destination) {
        InitMediaItem(item);
        item.customSetting = NewCustomSetting();
        std::strcpy(item.customSetting->FileExtension, "flv");
        std::strcpy(item.name, name);
        // The name doubles as the source column; the two nulls leave both length columns empty,
        // and 2, 2 are the check type and check state.
        SetItemRow(item.row, name, nullptr, nullptr, destination, 2, 2);
    }
    ~Row() { ReleaseMediaItem(item); }
};

// A filled group record holds these four texts on the heap; on a zeroed record they are null, and
// free of null does nothing, so this may run whether or not preparing succeeded.
void FreeTexts(GroupMediaUIOption& g) {
    for (char* p : {g.formatName, g.videoEncoder, g.frameSize, g.audioEncoder}) std::free(p);
}

// 9 February 2010, 08:05:03 on a virtual clock.
struct FixedClock {
    // Member order matters: scope is built from clock, so clock must be declared first; while a
    // FixedClock lives, TimeText reads this time, as JobNamesAndTimeText shows.
    platform::TVirtualClock clock;
    platform::TScopedClock scope{clock};
    FixedClock() {
        platform::SYSTEMTIME t;
        t.wYear = 2010, t.wMonth = 2, t.wDay = 9, t.wHour = 8, t.wMinute = 5, t.wSecond = 3;
        clock.SetLocalTime(t);
    }
};

// A destination keeps to its count of characters, its extension whole, and always fits a
// row's destination field, however many bytes the characters take.
TEST(OutputNames, DestinationsCountCharactersAndFitTheirField) {
    std::string wide;
    for (int i = 0; i < 400; ++i) wide += "字";
    // The field's byte capacity less its terminating zero: the bound every name must meet whatever
    // the limit in characters.
    const std::size_t field = sizeof(ItemRow::destination) - 1;
    const struct {
        std::size_t limit;
        std::string stem, name;
    } cases[] = {
        {50, "Прогулка", "Прогулка.flv"},
        {12, "Прогулка в парке", "Прогулка.flv"},
        {field, wide, wide.substr(0, 165 * 3) + ".flv"},  // 499 bytes
        {3, "clip", ".flv"},
    };
    // In the second case the limit of 12 less the four characters of .flv leaves 8 for the stem,
    // which keeps exactly "Прогулка". In the third the byte bound rules: 165 three-byte characters
    // make 495 bytes, and with .flv the name is 499 bytes. In the last the limit of 3 leaves no
    // room for any stem, yet the extension stays whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const std::string name = DestinationName(c.stem, nullptr, c.limit);
        EXPECT_EQ(name, c.name);
        EXPECT_LE(name.size(), field);
    }
}

TEST(OutputNames, JobNamesAndTimeText) {
    const struct {
        const char* name;
        const char* destination;
        const char* job;
    } cases[] = {
        {"item", "My.Clip.flv", "My.Clip"},  // the file the row names: only the extension goes
        {"item", "My.Clip.mp4", "My.Clip"},
        {"item", "Plain", "Plain"},
        {"item", ".flv", "item"},  // nothing before the dot: the item name
        {"item", "", "item"},
    };
    for (const auto& c : cases) {
        Row row(c.name, c.destination);
        EXPECT_EQ(JobName(row.item), c.job) << c.destination;
    }
    // TimeText writes year, month, day, hour, minute and second joined by dashes with no leading
    // zeros, so 08:05:03 becomes 8-5-3.
    FixedClock clock;
    EXPECT_EQ(TimeText(), "2010-2-9-8-5-3");
    // Only the last extension goes; the dot inside the folder name a.b is kept.
    EXPECT_EQ(BasePath("/out/a.b/My.flv"), "/out/a.b/My");
    EXPECT_EQ(ThumbnailPath("/out/My.flv"), "/out/My.jpg");
    EXPECT_EQ(PagePath("/out/job/", "My"), "/out/job/My.html");
}

// Two rows of the same name in the same second get two folders; names already taken in
// a folder get "(n)" with the item name.
TEST(OutputNames, FoldersAndOutputsAreNeverReused) {
    testsupport::TempDir dir;
    FixedClock clock;
    // The job folder is appended to this directly, so it must end in a slash.
    ConvertOutputDir = dir.str() + "/";
    Row row("Item", "Name.flv");

    GroupMediaUIOption first{}, second{};
    ASSERT_EQ(PrepareGroupOutput(row.item, first), 0);
    // The folder is the job name (the destination without its extension), a dash and the time
    // text, with a trailing slash.
    EXPECT_EQ(ConvertJobDir, dir.str() + "/Name-2010-2-9-8-5-3/");
    EXPECT_EQ(std::string(first.outputPath), ConvertJobDir + "Name.flv");
    // A file is written in the first output, then the job is prepared again in the same fixed
    // second; the second folder must then carry (1) after the time.
    std::ofstream(first.outputPath) << "x";
    ASSERT_EQ(PrepareGroupOutput(row.item, second), 0);
    EXPECT_EQ(ConvertJobDir, dir.str() + "/Name-2010-2-9-8-5-3(1)/");
    EXPECT_TRUE(fs::is_directory(ConvertJobDir));

    // With Name.flv and Item(1).flv both taken, the renamed output is built from the item's name,
    // not the destination's, and counts past the taken (1) to Item(2).
    std::ofstream(ConvertJobDir + "Name.flv") << "x";
    std::ofstream(ConvertJobDir + "Item(1).flv") << "x";
    EXPECT_EQ(UniqueOutputPath(row.item, ConvertJobDir + "Name.flv"), ConvertJobDir + "Item(2).flv");
    // A name not yet taken comes back unchanged.
    EXPECT_EQ(UniqueOutputPath(row.item, ConvertJobDir + "Other.flv"), ConvertJobDir + "Other.flv");
    FreeTexts(first);
    FreeTexts(second);
}

// Names given by the user become one component of a path: the job folder, the output, a
// renamed output and the page all stay where they belong, and none is hidden.
TEST(OutputNames, NamesNeverLeaveTheirFolder) {
    testsupport::TempDir dir;
    FixedClock clock;
    ConvertOutputDir = dir.str() + "/";
    const struct {
        const char* name;
        const char* destination;
    } cases[] = {{"../../x", "../../x.flv"}, {"a/b", "a/b.flv"}, {"..", "/etc/passwd"}, {".hidden", ".hidden"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Row row(c.name, c.destination);
        GroupMediaUIOption group{};
        ASSERT_EQ(PrepareGroupOutput(row.item, group), 0);
        // ConvertJobDir ends in a slash, so parent_path yields the job folder itself, whose parent
        // must be the output directory.
        const fs::path folder = fs::path(ConvertJobDir).parent_path();
        EXPECT_EQ(folder.parent_path(), dir.path());
        std::ofstream(group.outputPath) << "x";
        // The prepared output, its renamed form once the output exists, and the page: each must
        // sit directly in the job folder and must not start with a dot.
        for (const fs::path& p : {fs::path(group.outputPath), fs::path(UniqueOutputPath(row.item, group.outputPath)),
                                  fs::path(PagePath(ConvertJobDir, JobName(row.item)))}) {
            EXPECT_EQ(p.parent_path(), folder) << p;
            EXPECT_NE(p.filename().string().front(), '.') << p;
        }
        EXPECT_NE(folder.filename().string().front(), '.');
        FreeTexts(group);
    }
    // Slashes become underscores and so does a leading dot, while the dots after it stay:
    // "../../x" turns into "_._.._x". Spaces are kept.
    EXPECT_EQ(PathPart("../../x"), "_._.._x");
    EXPECT_EQ(PathPart("My Clip"), "My Clip");
}

TEST(OutputNames, GroupValuesComeFromTheOptionRecord) {
    testsupport::TempDir dir;
    ConvertOutputDir = dir.str() + "/";
    Row row("Item", "Clip.flv");
    CustomSetting& cs = *row.item.customSetting;
    std::strcpy(cs.FormatName, "flv");
    cs.FormatNumber = 1;
    std::strcpy(cs.VideoEncoder, "flv");
    std::strcpy(cs.AudioEncoder, "libmp3lame");
    cs.VideoBitRate = 512, cs.AudioBitrate = 64, cs.Channel = 2, cs.SimpleRate = 44100;
    cs.Width = 320, cs.Height = 240, cs.FrameRate = 29.97f;
    // InitMediaItem gave the item a fresh effect record, so the volume can be set straight away.
    row.item.effect->volume = 300;

    GroupMediaUIOption g{};
    ASSERT_EQ(PrepareGroupOutput(row.item, g), 0);
    // The frame size text is built from Width and Height as width, x, height.
    EXPECT_STREQ(g.frameSize, "320x240");
    EXPECT_STREQ(g.formatName, "flv");
    EXPECT_STREQ(g.videoEncoder, "flv");
    EXPECT_STREQ(g.audioEncoder, "libmp3lame");
    EXPECT_EQ(g.videoBitrate, 512);
    EXPECT_EQ(g.audioSampleRate, 44100);
    EXPECT_EQ(g.audioChannels, 2);
    EXPECT_FLOAT_EQ(g.frameRate, 29.97f);
    EXPECT_EQ(g.volume, 300);
    EXPECT_EQ(g.prepared, 1);
    EXPECT_EQ(g.formatNumber, 1);
    // Filling again replaces the texts without leaking them.
    FillConvertGroupOption(cs, g);
    FreeTexts(g);
}

// Preparing must fail with prJobFolderFailed and leave the group record, the job folder global and
// the disk untouched.
TEST(OutputNames, AFolderThatCannotBeMadeSetsNothing) {
    testsupport::TempDir dir;
    Row row("Item", "");
    std::string longName = std::string(300, 'n') + ".flv";  // longer than a file name may be
    // memcpy skips the 50-character cut SetItemRow would make, putting 300 n's and .flv straight
    // into the destination field.
    std::memcpy(row.item.row.destination, longName.c_str(), longName.size() + 1);
    // Two ways to fail: an output directory that does not exist, and an existing one in which the
    // folder name is too long.
    const std::string outputs[] = {dir.str() + "/missing/", dir.str() + "/"};
    for (const std::string& out : outputs) {
        ConvertOutputDir = out;
        GroupMediaUIOption g{};
        // No parent folder, or a name longer than a file name may be.
        EXPECT_EQ(PrepareGroupOutput(row.item, g), prJobFolderFailed) << out;
        EXPECT_EQ(g.prepared, 0);
        EXPECT_EQ(g.outputPath[0], 0);
        EXPECT_EQ(g.formatName, nullptr);
        // ConvertJobDir must be empty afterwards whatever an earlier test left in it.
        EXPECT_TRUE(ConvertJobDir.empty());
    }
}

TEST(OutputNames, ChapterInputTakesTrimCropEffectAndStreams) {
    testsupport::TempDir dir;
    ConvertOutputDir = dir.str() + "/";
    Row row("Chapter 1", "Title1.flv");
    row.item.timeRange->start = 100;
    row.item.timeRange->end = 300;
    row.item.crop->left = 8;
    std::strcpy(row.item.crop->aspect, "16:9");
    row.item.effect->effect = ekGray;
    row.item.effect->horizontalFlip = 1;
    row.item.audioId = 1;
    row.item.subtitleId = -1;
    row.item.mediaInfo = NewMediaInfo();
    row.item.mediaInfo->durationSeconds = 420;

    // With trimming, start 100 and length 300 - 100 = 200; without it, start 0 and the whole 420
    // seconds from the media information.
    for (bool useTrim : {true, false}) {
        GroupMediaUIOption g{};
        MediaUIOption in{};
        ASSERT_EQ(PrepareChapterOutput(row.item, g, in, false, useTrim), 0);
        EXPECT_EQ(in.trimStart, useTrim ? 100 : 0);
        EXPECT_EQ(in.trimLength, useTrim ? 200 : 420);
        EXPECT_EQ(in.cropLeft, 8);
        EXPECT_STREQ(in.aspect, "16:9");
        EXPECT_EQ(in.effect, ekGray);
        EXPECT_EQ(in.horizontalFlip, 1);
        EXPECT_EQ(in.audioId, 1);
        EXPECT_EQ(in.subtitleId, -1);
        // The input record's aspect text is a heap copy that the caller frees.
        std::free(in.aspect);
        FreeTexts(g);
    }
    // keepFolder: the current job folder, no new one.
    std::string folder = ConvertJobDir;
    GroupMediaUIOption g{};
    MediaUIOption in{};
    ASSERT_EQ(PrepareChapterOutput(row.item, g, in, true, true), 0);
    EXPECT_EQ(ConvertJobDir, folder);
    // rfind with position 0 is a prefix test: the output lies inside the kept folder.
    EXPECT_EQ(std::string(g.outputPath).rfind(folder, 0), 0u);
    std::free(in.aspect);
    FreeTexts(g);
}

}  // namespace

}  // namespace jobmodel
