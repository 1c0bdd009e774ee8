/*
 * Checks how an item's option record becomes a player group record for the SWF builder. It covers
 * skin, effect and preloader files, hide flags, head and tail credits, a decoration overlay and
 * its copied picture, the media entries, slide-show groups, and a preview built from sample files
 * in the program folder. Group owns one KbnUIGroupOption, and Setting gives a record with a fixed
 * picture size and frame rate for a chosen player type. PreviewRun forks a child that builds a
 * preview and reports over a pipe, so two runs can live at once and their folders be compared. The
 * last test looks up installed TrueType faces.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "jobmodel/customsetting.h"
#include "jobmodel/fonts.h"
#include "jobmodel/playerbridge.h"
#include "support/tempdir.h"

namespace jobmodel {

namespace {

namespace fs = std::filesystem;

// Owns one group record so that every way out of a test, a failed ASSERT included, frees it
// through freeKbnUIGroupOption, which takes the pointer's address.
struct Group {
    KbnUIGroupOption* g;
    explicit Group(KbnUIGroupOption* group) : g(group) {}
    ~Group() { freeKbnUIGroupOption(&g); }
    KbnUIGroupOption* operator->() const { return g; }
};

// Starts from the InitCustomSetting defaults (Christmas_h40 skin, None effect and preloader,
// previous/next buttons hidden) and sets a 320x240 picture at 25 frames.
CustomSetting Setting(int swfType) {
    CustomSetting cs;
    InitCustomSetting(cs);
    cs.SwfType = swfType;
    cs.Width = 320;
    cs.Height = 240;
    cs.FrameRate = 25;
    std::strcpy(cs.FileExtension, "flv");
    return cs;
}

TEST(PlayerBridge, PlayerRecordFollowsTheOptionRecord) {
    const struct {
        const char* skin;
        const char* effect;
        const char* preloader;
        int swfType;
        int hideAll;
        const char* skinFile;
        const char* effectFile;
        const char* preloaderFile;
        int expectHideAll;
        int expectPreNext;
    } cases[] = {
        {"Christmas_h40", "None", "Ring", stProgressive, 0, "Christmas_h40.swf", "", "Ring.swf", 0, 1},
        {"Christmas_h40", "Snow", "Ring", stEmbedded, 0, "Christmas_h40.swf", "Snow.swf", "", 0, 1},
        {"None", "None", "None", stProgressive, 0, "None.swf", "", "", 1, 1},
        {"Dark_h30", "None", "None", stProgressive, 1, "Dark_h30.swf", "", "", 1, 0},
    };
    // A skin always gets .swf, even None, and a skin of None hides everything. An effect or
    // preloader of None gives an empty file name. An embedded player takes no preloader, as in the
    // second case. With hide all on, the separate hide flags stay 0 even though the default hides
    // previous/next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        CustomSetting cs = Setting(c.swfType);
        std::strcpy(cs.PlayerSkinPath, c.skin);
        std::strcpy(cs.EffectSkinPath, c.effect);
        std::strcpy(cs.PreloaderSkinPath, c.preloader);
        cs.IsHideAll = c.hideAll;
        cs.BackgrounColor = RGBColor{1, 2, 3};
        // The player's output is the media path with .swf in place of .flv; 60 is the item's
        // duration.
        Group g(MakeItemPlayerGroup(cs, "/out/job/Clip.flv", "Clip", 60));
        ASSERT_NE(g.g, nullptr);
        EXPECT_STREQ(g->outputPath, "/out/job/Clip.swf");
        EXPECT_EQ(g->generate->swfType, c.swfType);
        EXPECT_EQ(g->generate->playlistInScript, 1);
        EXPECT_STREQ(g->player->skinFile, c.skinFile);
        EXPECT_STREQ(g->player->effectFile, c.effectFile);
        EXPECT_STREQ(g->player->preloaderFile, c.preloaderFile);
        EXPECT_EQ(g->player->hideAll, c.expectHideAll);
        EXPECT_EQ(g->player->hidePreNextBtn, c.expectPreNext);  // hide flags only without "hide all"
        EXPECT_EQ(g->player->backgroundBlue, 3);
        EXPECT_EQ(g->player->width, 320);
        EXPECT_EQ(g->isPreview, 0);
    }
}

// Head credits appear only for an embedded player. Their size is Head_fontSize times dscale, so 12
// * 1.5 = 18, and they are centred on the 240-high picture.
TEST(PlayerBridge, CreditsOnlyForEmbeddedPlayersCentredOnTheOutput) {
    CustomSetting cs = Setting(stEmbedded);
    cs.IsCreditHead = 1;
    cs.Head_fontSize = 12;
    cs.dscale = 1.5;
    cs.Head_fontY = 7;
    cs.Head_duration = 3;
    std::strcpy(cs.Head_textContent, "Hello");
    {
        Group g(MakeItemPlayerGroup(cs, "/out/Clip.flv", "Clip", 60));
        ASSERT_NE(g->headCredit, nullptr);
        EXPECT_EQ(g->tailCredit, nullptr);
        EXPECT_EQ(g->headCredit->fontSize, 18);
        EXPECT_EQ(g->headCredit->y, 111);  // (240 - 18) / 2
        EXPECT_EQ(g->headCredit->duration, 3);
        EXPECT_STREQ(g->headCredit->text, "Hello");
    }
    // A 300-point face is taller than the 240-high picture, so centring is skipped and Head_fontY
    // is used as stored.
    cs.Head_fontSize = 300;
    cs.dscale = 1;
    {
        Group g(MakeItemPlayerGroup(cs, "/out/Clip.flv", "Clip", 60));
        EXPECT_EQ(g->headCredit->y, 7);  // taller than the picture: the stored position
    }
    // A progressive player gets neither credit, although both head and tail are switched on.
    cs.SwfType = stProgressive;
    cs.IsCreditTail = 1;
    Group g(MakeItemPlayerGroup(cs, "/out/Clip.flv", "Clip", 60));
    EXPECT_EQ(g->headCredit, nullptr);
    EXPECT_EQ(g->tailCredit, nullptr);
}

// The overlay and the copy of its picture exist only with IsDecorate set. The picture is copied
// beside the output and named in the overlay without a folder.
TEST(PlayerBridge, DecorationOnlyWhenSwitchedOnAndItsPictureGoesBesideTheProgressivePlayer) {
    testsupport::TempDir dir;
    std::string picture = dir.Write("pictures/logo.png", "png").string();
    fs::create_directories(dir.path() / "job");
    // The output has already been renamed to Clip(1).flv, and the media entries must follow that
    // name.
    const std::string output = dir.str() + "/job/Clip(1).flv";

    CustomSetting cs = Setting(stProgressive);
    cs.FileType = okImage;
    std::strcpy(cs.Dec_imagePath, picture.c_str());
    cs.Dec_X = 10;
    cs.dscale_X = 0.55;
    {
        Group g(MakeItemPlayerGroup(cs, output, "Clip", 60));
        EXPECT_EQ(g->overlay, nullptr);  // decoration off
        EXPECT_FALSE(fs::exists(dir.path() / "job" / "logo.png"));
    }
    cs.IsDecorate = 1;
    Group g(MakeItemPlayerGroup(cs, output, "Clip", 60));
    ASSERT_NE(g->overlay, nullptr);
    EXPECT_STREQ(g->overlay->file, "logo.png");
    EXPECT_TRUE(fs::exists(dir.path() / "job" / "logo.png"));
    // Dec_X times dscale_X gives 10 * 0.55 = 5.5, which is stored as 5. The overlay lasts the
    // item's 60 seconds, and its link comes from the Dec_URL default.
    EXPECT_EQ(g->overlay->x, 5);
    EXPECT_EQ(g->overlay->endTime, 60);
    EXPECT_STREQ(g->overlay->target, "_blank");
    EXPECT_STREQ(g->overlay->clickUrl, "http://");
    // The player plays the file as written, by its name beside the player.
    ASSERT_EQ(g->mediaCount, 1);
    EXPECT_STREQ(g->media[0]->flvPath, "Clip(1).flv");
    EXPECT_STREQ(g->media[0]->thumbnailPath, "Clip(1).jpg");
    EXPECT_STREQ(g->media[0]->title, "Clip");
    EXPECT_STREQ(g->outputPath, (dir.str() + "/job/Clip(1).swf").c_str());
}

// A decoration picture whose name is taken in the job folder (here by the job's own
// thumbnail) is copied under a name of its own, and the overlay names that copy.
TEST(PlayerBridge, DecorationPictureNeverReplacesAFileOfTheJob) {
    testsupport::TempDir dir;
    const std::string picture = dir.Write("pictures/Clip.jpg", "decoration").string();
    dir.Write("job/Clip.jpg", "thumbnail");
    dir.Write("job/Clip(1).jpg", "an earlier one");
    CustomSetting cs = Setting(stProgressive);
    cs.IsDecorate = 1;
    cs.FileType = okImage;
    std::strcpy(cs.Dec_imagePath, picture.c_str());
    Group g(MakeItemPlayerGroup(cs, dir.str() + "/job/Clip.flv", "Clip", 60));
    ASSERT_NE(g->overlay, nullptr);
    EXPECT_STREQ(g->overlay->file, "Clip(2).jpg");
    // Reads a job file whole; a missing file reads as an empty string.
    auto read = [&](const char* name) {
        std::ifstream in(dir.path() / "job" / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read("Clip.jpg"), "thumbnail");
    EXPECT_EQ(read("Clip(1).jpg"), "an earlier one");
    EXPECT_EQ(read("Clip(2).jpg"), "decoration");
}

// An embedded player keeps the media's full path and its real extension, mp4 here, while the
// thumbnail is the same path with .jpg.
TEST(PlayerBridge, EmbeddedMediaUseTheRealPathAndExtension) {
    CustomSetting cs = Setting(stEmbedded);
    Group g(MakeItemPlayerGroup(cs, "/out/job/Clip.mp4", "Clip", 60));
    ASSERT_EQ(g->mediaCount, 1);
    EXPECT_STREQ(g->media[0]->flvPath, "/out/job/Clip.mp4");
    EXPECT_STREQ(g->media[0]->thumbnailPath, "/out/job/Clip.jpg");
    EXPECT_EQ(g->media[0]->videoWidth, 320);
}

// A slide-show group made empty and filled by FillGroupPlayer has no duration, so the overlay ends
// at 0. AddGroupMedia returns the group while there is room and null once KBN_MAX_MEDIA entries
// are held, leaving the count unchanged.
TEST(PlayerBridge, SlideShowGroupGetsItsMembersAndNoMoreThanItHolds) {
    CustomSetting cs = Setting(stProgressive);
    cs.IsDecorate = 1;
    Group g(createKbnUIGroupOption(nullptr));
    ASSERT_EQ(FillGroupPlayer(cs, "/out/job/Show", g.g), g.g);
    EXPECT_STREQ(g->outputPath, "/out/job/Show.swf");
    EXPECT_EQ(g->overlay->endTime, 0);
    EXPECT_EQ(g->mediaCount, 0);
    for (int i = 0; i < KBN_MAX_MEDIA; ++i) ASSERT_EQ(AddGroupMedia(cs, "/out/job/m.flv", "m", g.g), g.g);
    EXPECT_EQ(AddGroupMedia(cs, "/out/job/m.flv", "m", g.g), nullptr);
    EXPECT_EQ(g->mediaCount, KBN_MAX_MEDIA);
}

// The preview plays sample files from the program's templates folder and writes its player under a
// preview folder in temp.
TEST(PlayerBridge, PreviewUsesTheSamplesAndScalesCreditsToTheBrowser) {
    testsupport::TempDir program;
    program.Write("templates/velmoraQent.flv", "flv");
    program.Write("templates/velmoraQent.jpg", "jpg");
    fs::create_directories(program.path() / "temp");
    const std::string folder = program.str() + "/";

    CustomSetting cs = Setting(stEmbedded);
    cs.Width = 640;
    cs.Height = 480;
    cs.IsCreditHead = 1;
    cs.Head_fontSize = 9;
    cs.Head_fontY = 13;
    cs.IsDecorate = 1;
    {
        Group g(MakePreviewPlayerGroup(cs, folder, 320, 240));
        EXPECT_EQ(PreviewFolder(folder).rfind(folder + "temp/preview-", 0), 0u) << PreviewFolder(folder);
        EXPECT_STREQ(g->outputPath, (PreviewFolder(folder) + "velmora.swf").c_str());
        EXPECT_EQ(PreviewPlayerPath(folder), PreviewFolder(folder) + "velmora.swf");
        EXPECT_EQ(g->isPreview, 1);
        // Credit sizes scale by the ratio of the player's area to the browser's: 640*480 over
        // 320*240 is 4, so 9 becomes 36, while the y position is left as stored.
        EXPECT_EQ(g->headCredit->fontSize, 36);  // four times: the player's area to the browser's
        EXPECT_EQ(g->headCredit->y, 13);
        EXPECT_EQ(g->overlay, nullptr);  // never a decoration in the preview
        // An embedded preview plays the sample by its full path in templates, at the browser's
        // width.
        EXPECT_STREQ(g->media[0]->flvPath, (folder + "templates/velmoraQent.flv").c_str());
        EXPECT_EQ(g->media[0]->videoWidth, 320);
    }
    // A progressive preview copies the samples into the preview folder and names the flv without a
    // folder. A copy already there is kept, not written again.
    cs.SwfType = stProgressive;
    std::ofstream(PreviewFolder(folder) + "velmoraQent.jpg") << "kept";
    Group g(MakePreviewPlayerGroup(cs, folder, 0, 0));  // a browser of no size scales nothing
    EXPECT_STREQ(g->media[0]->flvPath, "velmoraQent.flv");
    EXPECT_TRUE(fs::exists(PreviewFolder(folder) + "velmoraQent.flv"));
    std::ifstream kept(PreviewFolder(folder) + "velmoraQent.jpg");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "kept");  // an existing copy stays
}

// A link planted under a sample's name in the preview's folder is never written through,
// also when it points nowhere yet.
TEST(PlayerBridge, PreviewSamplesNeverFollowAPlantedLink) {
    // A symbolic link to a file that does not exist yet sits where the flv sample's copy would go.
    // Building must not create the link's target, and the jpg sample beside it must still arrive
    // as a regular file.
    testsupport::TempDir program;
    program.Write("templates/velmoraQent.flv", "flv");
    program.Write("templates/velmoraQent.jpg", "jpg");
    fs::create_directories(program.path() / "temp");
    const fs::path victim = program.path() / "victim.flv";
    const std::string preview = PreviewFolder(program.str() + "/");
    fs::create_symlink(victim, preview + "velmoraQent.flv");
    Group g(MakePreviewPlayerGroup(Setting(stProgressive), program.str() + "/", 320, 240));
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(fs::is_regular_file(preview + "velmoraQent.jpg"));
}

// A program folder without temp/ gets one before the preview is built, so the progressive
// samples are copied and the build has its folder.
TEST(PlayerBridge, PreviewMakesAMissingTempFolder) {
    // temp is missing at first and must exist afterwards, holding the copied progressive sample in
    // the preview folder.
    testsupport::TempDir program;
    program.Write("templates/velmoraQent.flv", "flv");
    program.Write("templates/velmoraQent.jpg", "jpg");
    ASSERT_FALSE(fs::exists(program.path() / "temp"));
    Group g(MakePreviewPlayerGroup(Setting(stProgressive), program.str() + "/", 320, 240));
    EXPECT_TRUE(fs::is_directory(program.path() / "temp"));
    EXPECT_TRUE(fs::is_regular_file(PreviewFolder(program.str() + "/") + "velmoraQent.flv"));
}

// One run of the program in a process of its own: it builds its preview in the program
// folder, reports "<result> <hash of the file> <path>" and, once told, ends the way the
// program does (its static objects destroyed).
struct PreviewRun {
    pid_t pid = -1;
    int report = -1, go = -1;
    int result = -1;
    std::size_t hash = 0;
    std::string path;

    // The up pipe carries the child's report to the parent, and the down pipe carries the parent's
    // go byte to the child.
    PreviewRun(const std::string& program, int width) {
        int up[2], down[2];
        // If a pipe cannot be made, pid and result stay -1, and the test's ASSERT on result fails.
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid = fork();
        // Child: it builds a preview at the given width, reports the result, a hash of its player
        // file and that file's path on one line, then waits for the go byte.
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            setFilePrefixPath(program.c_str());
            CustomSetting cs = Setting(stEmbedded);
            cs.Width = width;
            cs.Height = 480;
            int built = GeneratePreviewPlayer(cs, program, 320, 240);
            std::string mine = PreviewPlayerPath(program);
            std::string line = std::to_string(built) + " " + std::to_string(Hash(mine)) + " " + mine + "\n";
            (void)!write(up[1], line.data(), line.size());
            char c;
            (void)!read(down[0], &c, 1);
            // std::exit, not _exit, so the program's static objects are destroyed as at a normal
            // end, which is when a preview folder is expected to go.
            std::exit(0);
        }
        // The parent closes the child's ends so that reading the report ends at end of file should
        // the child die before writing a line.
        close(up[1]);
        close(down[0]);
        report = up[0];
        go = down[1];
        std::string line;
        char c;
        while (read(report, &c, 1) == 1 && c != '\n') line += c;
        std::istringstream in(line);
        in >> result >> hash;
        // The path is the rest of the line after the whitespace, so a path holding spaces
        // survives.
        std::getline(in >> std::ws, path);
    }
    // Tells the run to end; its exit status.
    int End() {
        // A byte, not only the end of the pipe: a run started later holds a copy of it.
        if (go >= 0) {
            (void)!write(go, "x", 1);
            close(go);
        }
        go = -1;
        int status = -1;
        // The raw wait status is returned; 0 means the child exited normally with code 0.
        if (pid > 0) waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
    ~PreviewRun() {
        End();
        if (report >= 0) close(report);
    }
    // Hashes a file's contents so a replaced preview shows as a changed value; a missing file
    // hashes as an empty string.
    static std::size_t Hash(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::hash<std::string>{}(std::string((std::istreambuf_iterator<char>(in)), {}));
    }
};

// Two programs at once: each builds its preview in a folder of its own, the second does not
// replace the first's file, each folder is closed to others and goes with its program; the
// folder left by a run that was killed goes too, that of a live one stays.
TEST(PlayerBridge, TwoRunsAtOnceKeepTheirOwnPreviewsAndTidyUpAtExit) {
    // The test needs LUMACAST_PROGRAM_DIR to point at a built program folder holding the
    // templates.
    const char* built = std::getenv("LUMACAST_PROGRAM_DIR");
    ASSERT_NE(built, nullptr);
    const std::string program = fs::path(built).string() + "/";
    fs::create_directories(program + "temp");
    // A child that exits at once and is reaped gives a process id that is no longer alive. The
    // folder named with it stands for one left by a killed run.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path killed = program + "temp/preview-" + std::to_string(gone) + "-ended";
    // This test process's own id names a folder of a run that is still alive.
    const fs::path alive = program + "temp/preview-" + std::to_string(getpid()) + "-alive";
    for (const fs::path& folder : {killed, alive}) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(folder / "velmora.swf") << "FWS";
    }

    // Both runs stay alive together, since each child waits for its go byte after reporting.
    PreviewRun first(program, 640);
    PreviewRun second(program, 400);
    ASSERT_EQ(first.result, 0) << first.path;
    ASSERT_EQ(second.result, 0) << second.path;
    EXPECT_NE(first.path, second.path);
    EXPECT_EQ(PreviewRun::Hash(first.path), first.hash) << "the second run replaced the first's preview";
    EXPECT_EQ(PreviewRun::Hash(second.path), second.hash);
    for (const PreviewRun* run : {&first, &second}) {
        fs::path folder = fs::path(run->path).parent_path();
        // Each preview folder is named preview-, the child's pid and a dash, lies directly in temp
        // and is open to its owner alone.
        EXPECT_EQ(folder.filename().string().rfind("preview-" + std::to_string(run->pid) + "-", 0), 0u) << folder;
        EXPECT_EQ(folder.parent_path(), fs::path(program + "temp"));
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    }
    // By now the dead run's folder has been removed and the live run's file kept.
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(alive / "velmora.swf"));

    const fs::path firstFolder = fs::path(first.path).parent_path(), secondFolder = fs::path(second.path).parent_path();
    // Ending the first run removes its folder and leaves the second's preview in place.
    EXPECT_EQ(first.End(), 0);
    EXPECT_FALSE(fs::exists(firstFolder));
    EXPECT_TRUE(fs::exists(second.path));
    EXPECT_EQ(second.End(), 0);
    EXPECT_FALSE(fs::exists(secondFolder));
    // The leftover folders are removed, since the alive one outlives both runs.
    fs::remove_all(alive);
    fs::remove_all(killed);
}

// The installed names are sorted. A name matches exactly, or else through the first name in sorted
// order that contains it. An empty, unknown or differently cased name gives an empty path.
TEST(Fonts, FacesAreFoundExactlyOrByTheFirstNameThatHoldsThem) {
    ASSERT_FALSE(InstalledFontNames().empty()) << "no TrueType fonts installed";
    EXPECT_TRUE(std::is_sorted(InstalledFontNames().begin(), InstalledFontNames().end()));
    std::string exact = FindFontFile("DejaVu Sans (TrueType)");
    EXPECT_NE(exact.find("DejaVuSans.ttf"), std::string::npos) << exact;
    std::string partial = FindFontFile("DejaVu Sans");
    EXPECT_EQ(partial, exact);  // "DejaVu Sans (TrueType)" sorts first of the names holding it
    EXPECT_EQ(FindFontFile("No Such Face"), "");
    EXPECT_EQ(FindFontFile(""), "");
    EXPECT_EQ(FindFontFile("dejavu sans"), "");  // letter case counts
}

}  // namespace

}  // namespace jobmodel
