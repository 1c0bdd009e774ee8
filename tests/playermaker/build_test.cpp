// Player builds through the library's exports, checked by reading the written SWF back
// (header, display list per frame) and by ffprobe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>

#include "playermaker/swf_walk.h"
#include "playermaker/world.h"
#include "support/fifo.h"

namespace {

using namespace pmtest;

// Passed to OfTag, these codes pick out display-list items by the tag that defined their
// character, so a test can find the video or a picture button among a frame's other items.
constexpr int kVideoTag = 60;   // DefineVideoStream
constexpr int kButtonTag = 34;  // DefineButton2

// ffprobe's view of one stream: codec, size or rate, frames.
std::string Probe(const std::string& file, const char* stream) {
    // Only the values are printed, comma-separated and without a section name, and stderr is
    // folded in so that an ffprobe error shows in a failed expectation instead of an empty string.
    std::string out = Capture("ffprobe -v error -count_frames -select_streams " + std::string(stream) +
                              " -show_entries stream=codec_name,width,height,sample_rate,nb_read_frames -of csv=p=0 " +
                              Quote(file) + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

int FlvFrames(const std::string& flv) {
    const std::string probe = Probe(flv, "v");
    // The frame count is the last field, so "flv1,320,240,50" gives 50. With no comma, rfind
    // returns npos and npos + 1 wraps to 0, so the whole text goes to stoi, which throws if it
    // holds no number.
    return std::stoi(probe.substr(probe.rfind(',') + 1));
}

// A credit with a text (one without anything to show makes no frames) of `seconds`.
KbnUIInsertAdOption& TextCredit(Group& g, bool head, int seconds) {
    KbnUIInsertAdOption& c = g.AddCredit(head);
    Set(c.text, "The end");
    // The duration is in seconds: at the test movies' 10 frames a second, a credit of 2 s takes 20
    // frames.
    c.duration = seconds;
    return c;
}

// Each case starts from a fresh group built on green10.flv and changes one thing. It must then get
// its own error number, with the output folder still empty.
TEST(Build, FailuresReturnTheirNumberAndWriteNothing) {
    World& w = World::Get();
    TempDir out;
    // One root has a player script that cannot compile, for the bad-script case; the other is made
    // without templates, for the missing-template case.
    const std::string brokenRoot = w.MakeRoot("broken", true, true, "function initPlayer( {");
    const std::string bareRoot = w.MakeRoot("bare", false, false, "");
    struct Case {
        const char* name;
        std::function<void(Group&)> change;
        int error;
    };
    // All four broken-video cases expect the no-sound number. The test makes no difference between
    // a file that is absent, silent, has AAC sound or is not an FLV.
    const Case cases[] = {
        {"missing FLV", [&](Group& g) { Set(g.g->media[0]->flvPath, w.Path("none.flv")); }, kbnErrNoSoundStream},
        {"FLV without sound", [&](Group& g) { Set(g.g->media[0]->flvPath, w.Path("silent.flv")); }, kbnErrNoSoundStream},
        {"FLV with AAC sound", [&](Group& g) { Set(g.g->media[0]->flvPath, w.Path("aac.flv")); }, kbnErrNoSoundStream},
        {"not an FLV", [&](Group& g) { Set(g.g->media[0]->flvPath, w.Path("garbage.flv")); }, kbnErrNoSoundStream},
        {"FLV without video", [&](Group& g) { Set(g.g->media[0]->flvPath, w.Path("soundonly.flv")); },
         kbnErrNoVideoStream},
        {"video overlay without video",
         [&](Group& g) { Set(g.AddOverlay(okVideo).file, w.Path("soundonly.flv")); }, kbnErrNoVideoStream},
        {"no font at all",
         [&](Group& g) {
             Set(g.AddCredit(true).text, "Hello");
             // An unreadable font falls back to the template folder's, so the template root is
             // swapped too; only then does the missing font refuse the build.
             Set(g.g->headCredit->fontFile, "/no/such/font.ttf");
             setFilePrefixPath(w.MakeRoot("nofont", true, false, World::PlayerTemplate()).c_str());
         },
         kbnErrNoFont},
        {"no script templates", [&](Group&) { setFilePrefixPath(bareRoot.c_str()); }, kbnErrNoTemplate},
        {"template root unset", [&](Group&) { setFilePrefixPath(""); }, kbnErrBadClip},
        {"output folder missing", [&](Group& g) { Set(g.g->outputPath, out / "no/such/dir/p.swf"); },
         kbnErrCannotWrite},
        {"overlay picture is text",
         [&](Group& g) {
             KbnUIOverlayADOption& o = g.AddOverlay(okImage);
             // A text file under a picture's name must be refused as a bad picture.
             Set(o.file, w.Path("text.png"));
         },
         kbnErrBadPicture},
        {"credit picture missing", [&](Group& g) { Set(g.AddCredit(false).image, w.Path("none.jpg")); },
         kbnErrBadPicture},
        {"script does not compile", [&](Group&) { setFilePrefixPath(brokenRoot.c_str()); }, kbnErrBadScript},
        {"skin missing", [&](Group& g) { Set(g.player().skinFile, "Missing_h40.swf"); }, kbnErrBadClip},
        {"skin is not a clip", [&](Group& g) { Set(g.player().skinFile, "NotAClip.swf"); }, kbnErrBadClip},
        {"effect missing", [&](Group& g) { Set(g.player().effectFile, "Missing.swf"); }, kbnErrBadClip},
        {"preloader missing", [&](Group& g) { Set(g.player().preloaderFile, "Missing.swf"); }, kbnErrBadClip},
        {"progressive skin missing",
         [&](Group& g) {
             // Setting the progressive type checks that a missing skin is refused on that path
             // too.
             g.g->generate->swfType = stProgressive;
             Set(g.player().skinFile, "Missing.swf");
         },
         kbnErrBadClip},
        {"preview of width 0",
         [&](Group& g) {
             // These size checks are made on a preview: a width of 0 or a negative height is
             // refused as bad options.
             g.g->isPreview = 1;
             g.player().width = 0;
         },
         kbnErrBadOptions},
        {"preview of negative height",
         [&](Group& g) {
             g.g->isPreview = 1;
             g.player().height = -5;
         },
         kbnErrBadOptions},
        {"no player record", [&](Group& g) { freeKbnUIPlayerOption(&g.g->player); }, kbnErrBadOptions},
        {"embedded without media",
         [&](Group& g) {
             // Freeing the only media record and setting the count to 0 leaves an embedded player
             // with no video to embed.
             freeKbnUIMediaOption(&g.g->media[0]);
             g.g->mediaCount = 0;
         },
         kbnErrBadOptions},
    };
    for (const Case& c : cases) {
        // A fresh group per case, so that one case's change never leaks into the next.
        Group g(out / "p.swf", w.Path("green10.flv"));
        c.change(g);
        EXPECT_EQ(generateFLVPlayer(g.g), c.error) << c.name;
        // A refused build leaves no file at all, not even a partial one.
        EXPECT_THAT(out.Entries(), testing::IsEmpty()) << c.name;
        std::filesystem::remove(out / "p.swf");  // keep one failure from hiding the next
        // Several cases move the template root with setFilePrefixPath, and that setting outlives
        // the group, so it must be reset before the next case runs.
        World::Get();                            // back to the sound template root
    }
    // A null record is refused with the bad-options number as well.
    EXPECT_EQ(generateFLVPlayer(nullptr), kbnErrBadOptions);
}

// The numbers that set how many frames or entries a build makes are bounded before any
// is made: past the bound the records cannot describe a player, and no file is written.
// Each refusal is fatal to the test, smallest first: unrefused, the last would make about
// 2^31 frames.
TEST(Build, CountsPastTheirBoundsAreRefused) {
    World& w = World::Get();
    TempDir out;
    struct Case {
        const char* name;
        std::function<void(Group&)> change;
    };
    // 301 s is one past the head credit's bound, KBN_MAX_CREDIT_SECONDS, which is 300 s as the
    // frame test below counts it. The last case, INT_MAX / 10 = 214,748,364 s at 10 frames a
    // second, would come to 2,147,483,640 frames.
    const Case cases[] = {
        {"head credit of 301 s", [&](Group& g) { TextCredit(g, true, 301); }},
        {"tail credit of a negative time", [&](Group& g) { TextCredit(g, false, -1); }},
        {"decoration ending past four weeks",
         [](Group& g) { g.AddOverlay(okText).endTime = KBN_MAX_SECONDS + 1; }},
        {"decoration starting before the film", [](Group& g) { g.AddOverlay(okText).startTime = -1; }},
        {"more media than a player holds", [](Group& g) { g.g->mediaCount = KBN_MAX_MEDIA + 1; }},
        {"a negative number of media",
         [](Group& g) {
             // With the progressive type and the media record freed, no entry stands behind the
             // count of -1.
             g.g->generate->swfType = stProgressive;
             freeKbnUIMediaOption(&g.g->media[0]);
             g.g->mediaCount = -1;
         }},
        {"head credit of 2^31 frames", [&](Group& g) { TextCredit(g, true, INT_MAX / 10); }},
    };
    for (const Case& c : cases) {
        Group g(out / "p.swf", w.Path("green10.flv"));
        c.change(g);
        // Whichever bound is passed, the refusal is the same bad-options number.
        ASSERT_EQ(generateFLVPlayer(g.g), kbnErrBadOptions) << c.name;
        EXPECT_THAT(out.Entries(), testing::IsEmpty()) << c.name;
    }
    // At the bounds the build goes on.
    Group g(out / "p.swf", w.Path("green10.flv"));
    // Exactly at each bound the record builds: a head credit of KBN_MAX_CREDIT_SECONDS, a tail
    // credit of 0 s and a decoration ending at KBN_MAX_SECONDS. The bounds are inclusive; only
    // values beyond them are refused.
    TextCredit(g, true, KBN_MAX_CREDIT_SECONDS);
    TextCredit(g, false, 0);
    g.AddOverlay(okText).endTime = KBN_MAX_SECONDS;
    // 0 is success.
    EXPECT_EQ(generateFLVPlayer(g.g), 0);
}

// Every file a build opens by a name it was handed (the video, a credit or decoration
// picture, a font, a video decoration, the script templates, the cipher's input) may be a
// named pipe: the build refuses it at once as what it is, instead of waiting in the open
// for a writer that never comes. A call that waited is released after a minute and fails
// the case.
TEST(Build, NamedPipesAmongItsInputsAreRefusedAtOnce) {
    World& w = World::Get();
    TempDir out, pipes;
    const std::string fifo = pipes / "pipe";
    // mkfifo returns 0 on success. Without the pipe, every case would only be testing an ordinary
    // missing file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A template root whose player script template is a named pipe.
    const std::string pipedRoot = w.MakeRoot("piped", true, true, World::PlayerTemplate());
    // mkfifo fails on an existing path, so the real template is deleted first and a pipe is made
    // under its name.
    std::filesystem::remove(pipedRoot + "/templates/Players/templete.dat");
    ASSERT_EQ(mkfifo((pipedRoot + "/templates/Players/templete.dat").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void(Group&)> change;
        int error;
    };
    // Each expected number is the one that the missing or unreadable file of the same kind gives
    // in the failure test above.
    const Case cases[] = {
        {"the video", [&](Group& g) { Set(g.g->media[0]->flvPath, fifo); }, kbnErrNoSoundStream},
        {"the credit picture", [&](Group& g) { Set(g.AddCredit(true).image, fifo); }, kbnErrBadPicture},
        {"the decoration picture", [&](Group& g) { Set(g.AddOverlay(okImage, 0, 0, 10, 10).file, fifo); },
         kbnErrBadPicture},
        {"the video decoration", [&](Group& g) { Set(g.AddOverlay(okVideo).file, fifo); }, kbnErrNoVideoStream},
        // A font that cannot be read gives way to the template folder's.
        {"the credit font", [&](Group& g) { Set(TextCredit(g, false, 1).fontFile, fifo); }, 0},
        {"the decoration font",
         [&](Group& g) {
             KbnUIOverlayADOption& o = g.AddOverlay(okText);
             Set(o.text, "Decoration");
             Set(o.fontFile, fifo);
         },
         0},
        {"the player script template", [&](Group&) { setFilePrefixPath(pipedRoot.c_str()); }, kbnErrNoTemplate},
    };
    for (const Case& c : cases) {
        Group g(out / "p.swf", w.Path("green10.flv"));
        c.change(g);
        bool waited = false;
        // Both pipes are passed, so whichever one the build blocks on can be released. The call's
        // return value is what the case checks.
        EXPECT_EQ(testsupport::RunReleasingPipes({fifo, pipedRoot + "/templates/Players/templete.dat"}, waited,
                                                 [&] { return generateFLVPlayer(g.g); }),
                  c.error)
            << c.name;
        // The returned number alone does not show whether the open blocked; `waited` does.
        EXPECT_FALSE(waited) << c.name << ": the build waited in an open of the pipe";
        std::filesystem::remove(out / "p.swf");
        // The last case leaves the piped root set, and it must not stay for the cipher call or for
        // later tests.
        World::Get();  // back to the sound template root
    }
    bool waited = false;
    // The cipher's input is the pipe. The call must fail with the no-template number without
    // waiting.
    EXPECT_EQ(testsupport::RunReleasingPipes({fifo}, waited,
                                             [&] { return generateCryptFile(1, "key", fifo.c_str(), (out / "d").c_str()); }),
              kbnErrNoTemplate);
    EXPECT_FALSE(waited) << "the cipher waited in an open of the pipe";
}

// Each credit within its bound, both together can need more frames at a high frame rate
// than a Flash movie holds: the record is refused for its credits, and a video that with
// its credits would pass the count is refused for that; no file is written.
TEST(Build, PlayersPastTheFramesAMovieHoldsAreRefused) {
    World& w = World::Get();
    TempDir out;
    {
        // 255 frames a second and two credits of 300 s: 153,000 frames of credits.
        Group g(out / "p.swf", w.Path("green10.flv"), 255);
        // A Flash movie stores its frame count in a 16-bit header field, so it holds at most
        // 65,535 frames. 255 × 600 s = 153,000 is refused for the credits alone.
        TextCredit(g, true, KBN_MAX_CREDIT_SECONDS);
        TextCredit(g, false, KBN_MAX_CREDIT_SECONDS);
        EXPECT_EQ(generateFLVPlayer(g.g), kbnErrCreditsTooLong);
        EXPECT_THAT(out.Entries(), testing::IsEmpty());
    }
    {
        // 250 frames a second, 262 s of credits (65,503 frames with the player's own) and
        // a video of 50 frames.
        Group g(out / "p.swf", w.Path("green10.flv"), 250);
        // 250 × 262 = 65,500 credit frames. With the player's three frames that makes 65,503,
        // which still fits, but the video's 50 frames bring the total to 65,553, past 65,535, so
        // the video is the one refused.
        TextCredit(g, true, 200);
        TextCredit(g, false, 62);
        EXPECT_EQ(generateFLVPlayer(g.g), kbnErrVideoTooLong);
        EXPECT_THAT(out.Entries(), testing::IsEmpty());
    }
    // A progressive player has no credits of its own frames: the same record makes one.
    Group g(out / "p.swf", w.Path("green10.flv"), 255);
    g.g->generate->swfType = stProgressive;
    TextCredit(g, true, KBN_MAX_CREDIT_SECONDS);
    TextCredit(g, false, KBN_MAX_CREDIT_SECONDS);
    EXPECT_EQ(generateFLVPlayer(g.g), 0);
}

TEST(Build, DamagedFlvFailsWithoutAFile) {
    World& w = World::Get();
    TempDir out;
    Group g(out / "p.swf", w.Path("truncated.flv"));
    const int error = generateFLVPlayer(g.g);
    // Which check the cut-off file trips first is left open. Any of the three refusals passes, as
    // long as nothing is written.
    EXPECT_THAT(error, testing::AnyOf(kbnErrNoSoundStream, kbnErrNoVideoStream, kbnErrBadFlv));
    EXPECT_THAT(out.Entries(), testing::IsEmpty());
}

TEST(Build, FailedBuildKeepsAnEarlierFile) {
    World& w = World::Get();
    TempDir out;
    // A file from an earlier run sits at the output path.
    WriteFile(out / "p.swf", "earlier");
    Group g(out / "p.swf", w.Path("none.flv"));
    EXPECT_EQ(generateFLVPlayer(g.g), kbnErrNoSoundStream);
    // The failed build must leave that file as it was and add no other file beside it.
    EXPECT_EQ(ReadFile(out / "p.swf"), "earlier");
    EXPECT_EQ(out.Entries(), std::vector<std::string>{"p.swf"});
}

TEST(Build, MovieSizeAndFrameCounts) {
    World& w = World::Get();
    // The expected counts below are built from n, so the source must have exactly 50 frames by
    // ffprobe's own count.
    const int n = FlvFrames(w.Path("green10.flv"));
    ASSERT_EQ(n, 50);
    struct Case {
        const char* name;
        std::function<void(Group&)> change;
        double width, height;
        int frames;
    };
    // Width and height are the movie's stage: 320 x 240 for the video, plus 40 in height for the
    // control bar, which hideAll and a skin giving no height leave out. At 10 frames a second, a 2
    // s head gives 20 frames plus a removal frame, then come 50 video frames and their removal
    // frame, then the tail's 10 frames and the last frame: 83 in all. An empty credit, a 0 s
    // credit or a preloader adds one frame, giving 53.
    const Case cases[] = {
        {"video only: video frames, removal frame, last frame", [](Group&) {}, 320, 280, n + 2},
        {"hideAll: no control bar", [](Group& g) { g.player().hideAll = 1; }, 320, 240, n + 2},
        {"skin without height", [](Group& g) { Set(g.player().skinFile, "../Effect/Fx.swf"); }, 320, 240, n + 2},
        {"head 2 s and tail 1 s",
         [](Group& g) {
             g.AddCredit(true).duration = 2;
             Set(g.g->headCredit->text, "Head");
             KbnUIInsertAdOption& tail = g.AddCredit(false);
             tail.duration = 1;
             tail.cardRed = 255;
             Set(tail.text, "Tail");
         },
         320, 280, 20 + 1 + n + 1 + 10 + 1},
        {"empty credit: no frames of its own", [](Group& g) { g.AddCredit(true).duration = 3; }, 320, 280, 1 + n + 2},
        {"credit of 0 seconds", [](Group& g) { Set(g.AddCredit(true).text, "Zero"); }, 320, 280, 1 + n + 2},
        {"preloader frame",
         [](Group& g) { Set(g.player().preloaderFile, "Pre.swf"); }, 320, 280, 1 + n + 2},
        {"progressive: one frame",
         [](Group& g) { g.g->generate->swfType = stProgressive; }, 320, 240, 1},
        {"progressive with preloader: two frames",
         [](Group& g) {
             g.g->generate->swfType = stProgressive;
             Set(g.player().preloaderFile, "Pre.swf");
         },
         320, 240, 2},
    };
    for (const Case& c : cases) {
        TempDir out;
        Group g(out / "p.swf", w.Path("green10.flv"));
        c.change(g);
        // A failed build leaves no file to read, so the case stops here.
        ASSERT_EQ(generateFLVPlayer(g.g), 0) << c.name;
        const SwfMovie movie = ReadSwf(out / "p.swf");
        ASSERT_TRUE(movie.ok) << c.name << ": " << movie.error;
        EXPECT_EQ(movie.version, 8) << c.name;
        EXPECT_EQ(movie.width, c.width) << c.name;
        EXPECT_EQ(movie.height, c.height) << c.name;
        EXPECT_EQ(movie.frameRate, 10.0) << c.name;
        EXPECT_EQ(movie.frameCount, c.frames) << c.name;
        // The frames read from the tags must agree with the count the header states.
        EXPECT_EQ(static_cast<int>(movie.frames.size()), c.frames) << c.name;
        EXPECT_EQ(out.Entries(), std::vector<std::string>{"p.swf"}) << c.name;
    }
}

TEST(Build, EmbeddedVideoAndSoundSeenByFfprobe) {
    World& w = World::Get();
    TempDir out;
    {
        Group g(out / "full.swf", w.Path("test25.flv"), 25);
        ASSERT_EQ(generateFLVPlayer(g.g), 0);
        // The embedded video stream keeps the source's codec, its 320 x 240 size and every one of
        // its frames.
        EXPECT_EQ(Probe(out / "full.swf", "v"), "flv1,320,240," + std::to_string(FlvFrames(w.Path("test25.flv"))));
        const std::string audio = Probe(out / "full.swf", "a");
        // Only the start is checked, because ffprobe's row goes on with more fields after the
        // rate.
        EXPECT_THAT(audio, testing::StartsWith("mp3,44100")) << audio;
    }
    {
        Group g(out / "preview.swf", w.Path("test25.flv"), 25);
        g.g->isPreview = 1;
        g.player().width = 640;
        g.player().height = 480;
        ASSERT_EQ(generateFLVPlayer(g.g), 0);
        // The build writes the preview size back into the record: 640 x 480 becomes 340 x 255,
        // which keeps the 4:3 shape (340 / 255 = 4 / 3).
        EXPECT_EQ(g.player().width, 340);
        EXPECT_EQ(g.player().height, 255);
        EXPECT_EQ(Probe(out / "preview.swf", "v"), "flv1,320,240,100");  // trunc(25 x 4) frames
        const SwfMovie movie = ReadSwf(out / "preview.swf");
        EXPECT_EQ(movie.width, 340);
        // The movie is the preview height plus 40 for the control bar: 255 + 40 = 295. Its 102
        // frames are the 100 video frames plus a removal frame and a last frame, the n + 2 of the
        // size test.
        EXPECT_EQ(movie.height, 295);
        EXPECT_EQ(movie.frameCount, 102);
    }
}

TEST(Build, LetterboxFit) {
    World& w = World::Get();
    struct Case {
        int videoWidth, videoHeight;
        double scale, x, y;
    };
    // The video area is 320 x 240, the scale is the smaller of 320 / w and 240 / h, and the result
    // is centred. 640 x 360 scales by 0.5 to 320 x 180, leaving (240 - 180) / 2 = 30 above. 480 x
    // 480 gives 240 x 240 at x 40. 160 x 160 grows by 1.5 to the same size. A width of 0 leaves
    // the video unscaled at 0, 0.
    const Case cases[] = {
        {640, 480, 0.5, 0, 0}, {640, 360, 0.5, 0, 30}, {480, 480, 0.5, 40, 0},
        {0, 480, 1, 0, 0},     {320, 240, 1, 0, 0},    {160, 160, 1.5, 40, 0},
    };
    for (const Case& c : cases) {
        TempDir out;
        Group g(out / "p.swf", w.Path("green10.flv"));
        // Only the record's stated size changes while the file stays green10.flv, so the matrix
        // follows the record, not the stream.
        g.g->media[0]->videoWidth = c.videoWidth;
        g.g->media[0]->videoHeight = c.videoHeight;
        ASSERT_EQ(generateFLVPlayer(g.g), 0);
        const SwfMovie movie = ReadSwf(out / "p.swf");
        // Without credits, the video is placed in frame 0, and exactly once.
        const auto videos = movie.OfTag(0, kVideoTag);
        ASSERT_EQ(videos.size(), 1u) << c.videoWidth << "x" << c.videoHeight;
        const SwfMatrix& m = videos[0].matrix;
        const std::string name = std::to_string(c.videoWidth) + "x" + std::to_string(c.videoHeight);
        EXPECT_NEAR(m.scaleX, c.scale, 1e-4) << name;
        EXPECT_NEAR(m.scaleY, c.scale, 1e-4) << name;
        EXPECT_NEAR(m.x, c.x, 0.05) << name;
        EXPECT_NEAR(m.y, c.y, 0.05) << name;
        // Frame 50 comes after the 50 video frames, 0..49.
        EXPECT_TRUE(movie.OfTag(50, kVideoTag).empty()) << name << ": the video is gone after its frames";
    }
}

TEST(Build, OverlayRemovedAfterItsEndTime) {
    World& w = World::Get();
    struct Case {
        int endTime;
        int lastFrameWithOverlay;  // video frames run 0..49
    };
    // An end time of 2 s at 10 frames a second keeps the picture through frame 20. An end time of
    // 0 keeps it to the video's last frame, 49. So does 9 s, because its frame 90 lies past the
    // 50-frame video.
    const Case cases[] = {{2, 20}, {0, 49}, {9, 49}};
    for (const Case& c : cases) {
        TempDir out;
        Group g(out / "p.swf", w.Path("green10.flv"));
        // The box is 40 x 20, the picture's own size, so the button keeps a scale of 1.
        KbnUIOverlayADOption& o = g.AddOverlay(okImage, 7, 9, 40, 20);
        Set(o.file, w.Path("magenta.png"));
        o.endTime = c.endTime;
        ASSERT_EQ(generateFLVPlayer(g.g), 0);
        const SwfMovie movie = ReadSwf(out / "p.swf");
        auto buttons = [&](int frame) { return movie.OfTag(frame, kButtonTag); };
        ASSERT_EQ(buttons(c.lastFrameWithOverlay).size(), 1u) << c.endTime;
        EXPECT_EQ(buttons(c.lastFrameWithOverlay)[0].matrix.x, 7) << c.endTime;
        EXPECT_EQ(buttons(c.lastFrameWithOverlay)[0].matrix.scaleX, 1) << "same size as the picture: not scaled";
        // The button must be gone in the very next frame.
        EXPECT_TRUE(buttons(c.lastFrameWithOverlay + 1).empty()) << c.endTime;
    }
}

TEST(Build, CreditsAndPictureButtons) {
    World& w = World::Get();
    TempDir out;
    Group g(out / "p.swf", w.Path("green10.flv"));
    KbnUIInsertAdOption& head = g.AddCredit(true);
    Set(head.image, w.Path("magenta.png"));  // 40 x 20 stretched over 320 x 240
    Set(head.text, "Welcome");
    head.x = 30;
    head.y = 50;
    head.duration = 1;
    Set(g.player().effectFile, "Fx.swf");
    KbnUIInsertAdOption& tail = g.AddCredit(false);
    Set(tail.image, w.Path("cyan-jpeg.png"));  // a JPEG whatever its name
    tail.duration = 1;
    ASSERT_EQ(generateFLVPlayer(g.g), 0);
    const SwfMovie movie = ReadSwf(out / "p.swf");
    const auto card = movie.OfTag(0, kButtonTag);
    ASSERT_EQ(card.size(), 1u);
    // The 40 x 20 picture is stretched to 320 x 240: 320 / 40 = 8 across and 240 / 20 = 12 down.
    EXPECT_DOUBLE_EQ(card[0].matrix.scaleX, 8);
    EXPECT_DOUBLE_EQ(card[0].matrix.scaleY, 12);
    // The test counts tags 11 and 33 as text definitions, and exactly one of them must stand for
    // the credit's text.
    EXPECT_EQ(movie.OfTag(0, 11).size() + movie.OfTag(0, 33).size(), 1u) << "the credit text";
    EXPECT_TRUE(movie.Named(0, "play_layer"));
    EXPECT_TRUE(movie.Named(0, "effect_mc"));
    // One second of head credit is frames 0..9, and frame 10 is its removal frame.
    EXPECT_TRUE(movie.OfTag(10, kButtonTag).empty()) << "head credit gone in the frame after its 10";
    EXPECT_TRUE(movie.Named(11, "effect_mc")) << "the video's own effect clip";
    // Video frames run from 11 to 60 and 61 is their removal frame, so the tail card starts at 62.
    const auto tailCard = movie.OfTag(11 + 50 + 1, kButtonTag);
    ASSERT_EQ(tailCard.size(), 1u);
    // 64 / 320 and 48 / 240 are both a fifth, so the scale is 5 either way.
    EXPECT_DOUBLE_EQ(tailCard[0].matrix.scaleX, 5);  // 64 x 48 to 320 x 240
    EXPECT_DOUBLE_EQ(tailCard[0].matrix.scaleY, 5);
}

TEST(Build, ProgressiveDisplayItems) {
    World::Get();
    TempDir out;
    // No FLV path is given: a progressive player only names its media, which AddMedia adds below.
    Group g(out / "p.swf", "");
    g.g->generate->swfType = stProgressive;
    Set(g.player().preloaderFile, "Pre.swf");
    Set(g.player().effectFile, "Fx.swf");
    g.AddMedia("one.flv", "One");
    ASSERT_EQ(generateFLVPlayer(g.g), 0);
    const SwfMovie movie = ReadSwf(out / "p.swf");
    // Frame 0 holds the preloader alone, and frame 1 holds the player.
    ASSERT_EQ(movie.frames.size(), 2u);
    EXPECT_TRUE(movie.Named(0, "loading"));
    EXPECT_FALSE(movie.Named(0, "play_layer"));
    for (const char* name : {"movie_mc", "slider_mc", "play_layer", "effect_mc", "loading"}) {
        EXPECT_TRUE(movie.Named(1, name)) << name;
    }
    // The preloader is placed again on top of everything else.
    int loadingDepth = 0, topDepth = 0;
    // The display list maps depth to item, so the highest depth seen is the top of the stack.
    for (const auto& [depth, item] : movie.frames[1]) {
        topDepth = std::max(topDepth, depth);
        if (item.name == "loading") loadingDepth = depth;
    }
    EXPECT_EQ(loadingDepth, topDepth);
    EXPECT_EQ(movie.actionsPerFrame[0], 1) << "the preloader script";
    EXPECT_EQ(movie.actionsPerFrame[1], 1) << "the player script";
}

}  // namespace

namespace {

using namespace pmtest;

TEST(Build, DecorationKinds) {
    World& w = World::Get();
    struct Case {
        const char* name;
        std::function<void(KbnUIOverlayADOption&)> fill;
        int tag;  // defining tag of the decoration's character; -1: a text; 0: no decoration
        double scaleX, scaleY, x, y;
    };
    const Case cases[] = {
        {"video: a small clip at a fixed place",
         [&](KbnUIOverlayADOption& o) {
             // The video decoration ignores the place and width it is given: the case expects a
             // scale of 0.1 at 200, 200 whatever x and width say.
             o.kind = okVideo;
             Set(o.file, w.Path("green10.flv"));
             o.x = 5;
             o.width = 999;
         },
         39, 0.1, 0.1, 200, 200},
        {"text with a missing font uses the fallback",
         [](KbnUIOverlayADOption& o) {
             o.kind = okText;
             Set(o.text, "Caption");
             // The font path does not exist, yet the build succeeds and the text is placed
             // unscaled at the given 12, 34.
             Set(o.fontFile, "/no/such/font.ttf");
             o.fontSize = 20;
             o.x = 12;
             o.y = 34;
         },
         -1, 1, 1, 12, 34},
        {"picture scaled to its box",
         [&](KbnUIOverlayADOption& o) {
             o.kind = okImage;
             Set(o.file, w.Path("magenta.png"));
             // The 40 x 20 picture goes into a 20 x 40 box: 20 / 40 = 0.5 across and 40 / 20 = 2
             // down.
             o.width = 20;
             o.height = 40;
             // The link holds a double quote, to show that it reaches the button's action as
             // written.
             Set(o.clickUrl, "http://example.com/a\"b");
             Set(o.target, "_self");
         },
         kButtonTag, 0.5, 2, 0, 0},
        {"picture without a file", [](KbnUIOverlayADOption& o) { o.kind = okImage; }, 0, 0, 0, 0, 0},
        {"text without text", [](KbnUIOverlayADOption& o) { o.kind = okText; }, 0, 0, 0, 0, 0},
        {"kind none", [&](KbnUIOverlayADOption& o) { Set(o.file, w.Path("magenta.png")); }, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TempDir out;
        Group g(out / "p.swf", w.Path("green10.flv"));
        // Every overlay starts as okNone and the case sets its kind. The last case keeps okNone
        // with a picture file and must place nothing.
        c.fill(g.AddOverlay(okNone));
        ASSERT_EQ(generateFLVPlayer(g.g), 0) << c.name;
        const SwfMovie movie = ReadSwf(out / "p.swf");
        // Frame 0 holds the skin (a sprite), the video and the decoration.
        std::vector<SwfItem> found;
        // at(0) throws if the movie has no frames.
        for (const auto& [depth, item] : movie.frames.at(0)) {
            const bool text = item.characterTag == 11 || item.characterTag == 33;
            // Named items and the video are left out. What remains must be text for -1 or the
            // expected tag otherwise; for 0 any item counts, and none may exist.
            if (item.name.empty() && item.characterTag != kVideoTag && (c.tag == -1 ? text : c.tag == 0 || item.characterTag == c.tag)) {
                found.push_back(item);
            }
        }
        if (c.tag == 0) {
            EXPECT_TRUE(found.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.name;
        if (c.tag == kButtonTag) {
            // The press action opens the link: both texts are in the button's actions.
            const auto button = std::find_if(movie.tags.begin(), movie.tags.end(), [&](const SwfTag& t) {
                // A button tag's body opens with its character id as two little-endian bytes:
                // bytes 0x05, 0x00 read as 5. That id is matched against the placed item's
                // character.
                return t.code == kButtonTag && t.body.size() >= 2 && (t.body[0] | (t.body[1] << 8)) == found[0].character;
            });
            ASSERT_NE(button, movie.tags.end());
            const std::string body(button->body.begin(), button->body.end());
            // The length of 29 keeps the embedded zero bytes. The URL and the target are each
            // followed by a zero, and the URL's quote stays unescaped.
            EXPECT_NE(body.find(std::string("http://example.com/a\"b\0_self\0", 29)), std::string::npos) << c.name;
        }
        EXPECT_NEAR(found[0].matrix.scaleX, c.scaleX, 1e-4) << c.name;
        EXPECT_NEAR(found[0].matrix.scaleY, c.scaleY, 1e-4) << c.name;
        EXPECT_NEAR(found[0].matrix.x, c.x, 0.05) << c.name;
        EXPECT_NEAR(found[0].matrix.y, c.y, 0.05) << c.name;
    }
}

}  // namespace
