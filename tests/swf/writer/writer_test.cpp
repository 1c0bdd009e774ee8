// The SWF writer's files, checked tag by tag, by ffprobe/ffmpeg and by reading them back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.h"
#include "support/bounded.h"
#include "support/picture_bombs.h"
#include "swf/internal/objects.h"
#include "swf/internal/tags.h"
#include "swf/swf.h"

namespace {

using namespace swftest;
namespace fs = std::filesystem;
namespace tag = swf::detail::tag;

SWFAction Action(const Bytes& code) { return swf::detail::NewActionFromBytes(code.data(), code.size()); }

// Gives the square a right fill only, so DrawBox's outline must run in the direction that puts the
// inside on the right; the fill handle is released once the shape holds it.
SWFShape Square(double side) {
    SWFShape s = newSWFShape();
    SWFFill f = SWFShape_addSolidFill(s, 200, 10, 10, 255);
    SWFShape_setRightFill(s, f);
    DrawBox(s, side, side);
    destroySWFFill(f);
    return s;
}

// Tags of each frame (ShowFrame and End left out).
std::vector<std::vector<Tag>> Frames(const SwfFile& f) {
    // Starts with one open frame; each ShowFrame closes the current group and opens the next, so
    // tags before the first ShowFrame land in frame 0.
    std::vector<std::vector<Tag>> frames(1);
    for (const Tag& t : f.tags) {
        if (t.code == tag::ShowFrame) frames.emplace_back();
        else if (t.code != tag::End) frames.back().push_back(t);
    }
    // Drops the group opened by the last ShowFrame, which holds nothing but End. Any tags after
    // the last ShowFrame are dropped with it, and a file with only End yields no frames.
    frames.pop_back();
    return frames;
}

// Keeps only the tag codes, in order, so whole frames can be matched against code lists with
// ElementsAre.
std::vector<unsigned> Codes(const std::vector<Tag>& tags) {
    std::vector<unsigned> c;
    for (const Tag& t : tags) c.push_back(t.code);
    return c;
}

// Two nextFrame calls with nothing added must still count two frames in the header and put
// FileAttributes and the background ahead of everything else.
TEST(SwfMovie, HeaderFileAttributesBackgroundAndFrames) {
    TempDir dir;
    SWFMovie m = newSWFMovieWithVersion(8);
    // 25.5 can be stored exactly in the header's 8.8 fixed-point rate, so EXPECT_DOUBLE_EQ below
    // can compare it without tolerance.
    SWFMovie_setRate(m, 25.5f);
    SWFMovie_setDimension(m, 320, 280);
    SWFMovie_setBackground(m, 1, 2, 3);
    SWFMovie_nextFrame(m);
    SWFMovie_nextFrame(m);
    // The save returns the number of bytes written, which must match the file on disk and the
    // length field in the header.
    int n = SWFMovie_save(m, (dir / "m.swf").c_str());
    destroySWFMovie(m);
    Bytes data = ReadFile(dir / "m.swf");
    ASSERT_EQ(n, static_cast<int>(data.size()));
    SwfFile f = ParseSwf(data);
    EXPECT_EQ(f.version, 8);
    EXPECT_EQ(f.length, data.size());
    EXPECT_DOUBLE_EQ(f.rate, 25.5);
    EXPECT_EQ(f.frames, 2u);
    ASSERT_GE(f.tags.size(), 5u);
    EXPECT_EQ(f.tags[0].code, tag::FileAttributes);
    EXPECT_EQ(f.tags[1].code, tag::SetBackgroundColor);
    EXPECT_EQ(f.tags[1].body, (Bytes{1, 2, 3}));
    EXPECT_EQ(f.tags.back().code, tag::End);
    // Dereferencing the iterator needs at least one entry; the first entry must be the movie
    // itself and not a temporary name.
    EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "m.swf") << "no temporary file left";
}

TEST(SwfMovie, DisplayListChangesApplyWhenTheFrameCloses) {
    TempDir dir;
    SWFMovie m = newSWFMovieWithVersion(8);
    SWFShape s = Square(10);
    // a and b place the same shape at depths 1 and 2, which are checked in the first frame's two
    // PlaceObject2 tags.
    SWFDisplayItem a = SWFMovie_add(m, s);
    SWFDisplayItem b = SWFMovie_add(m, s);  // the same shape again: defined once
    SWFDisplayItem_setName(a, "first");
    SWFDisplayItem_moveTo(a, 5, 6);
    SWFDisplayItem gone = SWFMovie_add(m, s);
    SWFDisplayItem_remove(gone);  // placed and removed in one frame: never shown
    SWFMovie_nextFrame(m);
    // Only b changes in frame 2, so that frame must hold exactly one PlaceObject2 for depth 2 and
    // nothing for depth 1.
    SWFDisplayItem_scaleTo(b, 2, 3);
    SWFMovie_nextFrame(m);
    SWFDisplayItem_remove(a);
    SWFDisplayItem_moveTo(a, 50, 50);  // after remove: ignored
    SWFMovie_nextFrame(m);
    // Closes a fourth frame with no changes, which must come out as a frame holding no tags
    // between its ShowFrames.
    SWFMovie_nextFrame(m);
    ASSERT_GT(SWFMovie_save(m, (dir / "m.swf").c_str()), 0) << SWF_getLastError();
    destroySWFShape(s);
    destroySWFMovie(m);

    auto frames = Frames(ParseSwf(ReadFile(dir / "m.swf")));
    ASSERT_EQ(frames.size(), 4u);
    // Frame 1: FileAttributes, background, one DefineShape3, two placements (depths 1 and 2).
    EXPECT_THAT(Codes(frames[0]), testing::ElementsAre(tag::FileAttributes, tag::SetBackgroundColor, tag::DefineShape3,
                                                        tag::PlaceObject2, tag::PlaceObject2));
    // The first placement belongs to a, the only item that was given a name and a move.
    const Bytes& place = frames[0][3].body;
    EXPECT_EQ(place[0], 0x02 | 0x04 | 0x20);  // character, matrix, name
    EXPECT_EQ(place[1], 1);
    // The name is stored with a closing NUL, so the five bytes before the last one spell it:
    // end()-6 to end()-1.
    EXPECT_EQ(std::string(place.end() - 6, place.end() - 1), "first");
    EXPECT_EQ(frames[0][4].body[1], 2);
    // Frame 2: a move with a new matrix for depth 2; frame 3: depth 1 removed; frame 4: empty.
    EXPECT_THAT(Codes(frames[1]), testing::ElementsAre(tag::PlaceObject2));
    // A move flag plus a matrix and no character flag: the item already at depth 2 is changed, not
    // placed anew.
    EXPECT_EQ(frames[1][0].body[0], 0x01 | 0x04);
    EXPECT_EQ(frames[1][0].body[1], 2);
    EXPECT_THAT(Codes(frames[2]), testing::ElementsAre(tag::RemoveObject2));
    // RemoveObject2 holds only the depth, 16 bits little-endian: depth 1 is the bytes 1, 0.
    EXPECT_EQ(frames[2][0].body, (Bytes{1, 0}));
    EXPECT_TRUE(frames[3].empty());
}

// A saved file gets mode 0666 minus the umask, for example 0666 with 022 cleared gives 0644, and
// 077 gives 0600.
TEST(SwfMovie, SavedFileFollowsTheUmask) {
    TempDir dir;
    SWFMovie m = newSWFMovieWithVersion(8);
    const std::pair<mode_t, fs::perms> cases[] = {
        {022, fs::perms(0644)}, {077, fs::perms(0600)}, {002, fs::perms(0664)}, {027, fs::perms(0640)}};
    // Keeps the caller's umask to restore after the loop. The loop uses EXPECT, not ASSERT, so the
    // restore always runs.
    mode_t before = ::umask(022);
    for (auto [mask, want] : cases) {
        ::umask(mask);
        // Each mask gets its own file name, so a file left by an earlier case cannot keep its old
        // mode.
        std::string path = dir / ("m" + std::to_string(mask) + ".swf");
        EXPECT_GT(SWFMovie_save(m, path.c_str()), 0);
        EXPECT_EQ(fs::status(path).permissions(), want) << "umask " << std::oct << mask;
    }
    ::umask(before);
    destroySWFMovie(m);
}

TEST(SwfMovie, FrameCountBeyondTheFormatIsAnError) {
    TempDir dir;
    SWFMovie m = newSWFMovieWithVersion(8);
    // 65536 closed frames is one more than the 16-bit frame count in the header can hold, so the
    // save must refuse and quote the limit.
    for (int i = 0; i < 65536; ++i) SWFMovie_nextFrame(m);
    EXPECT_EQ(SWFMovie_save(m, (dir / "m.swf").c_str()), -1);
    EXPECT_THAT(SWF_getLastError(), testing::HasSubstr("65535"));
    // A refused save must leave the folder empty: no output and no temporary file.
    EXPECT_TRUE(fs::is_empty(dir.path()));
    destroySWFMovie(m);
}

TEST(SwfMovie, SpriteOrButtonHoldingItselfFailsTheSave) {
    TempDir dir;
    SWFMovieClip outer = newSWFMovieClip(), inner = newSWFMovieClip();
    SWFMovieClip_add(outer, inner);
    // Neither sprite holds itself directly; the save must still find the loop that goes through
    // both of them.
    SWFMovieClip_add(inner, outer);  // a cycle through two sprites
    SWFButton button = newSWFButton();
    SWFButton_addCharacter(button, button, SWFBUTTON_UP);
    // Both kinds are cast to SWFBlock so one loop can hand them to SWFMovie_add; each round builds
    // a fresh movie around one of them.
    for (SWFBlock b : {reinterpret_cast<SWFBlock>(outer), reinterpret_cast<SWFBlock>(button)}) {
        SWFMovie m = newSWFMovieWithVersion(8);
        SWFMovie_add(m, b);
        EXPECT_EQ(SWFMovie_save(m, (dir / "m.swf").c_str()), -1);
        EXPECT_THAT(SWF_getLastError(), testing::HasSubstr("cannot contain itself"));
        EXPECT_FALSE(fs::exists(dir / "m.swf"));
        destroySWFMovie(m);
    }
    destroySWFButton(button);
    destroySWFMovieClip(outer);
    destroySWFMovieClip(inner);
}

// --- readers and their errors ----------------------------------------------------------

struct ErrorCase {
    // Label shown through SCOPED_TRACE when a case fails.
    const char* name;
    // Builds the input file inside the case's temporary folder and returns its path, which may
    // name a file that does not exist.
    std::function<std::string(const TempDir&)> make;  // the file to read
    // Reads the file and hands whatever it got to the movie, so the movie records the failure and
    // the save must then refuse.
    std::function<bool(SWFMovie, const std::string&)> add;  // true when the reader refused
    // Text that the last error must contain after the failed save.
    const char* reason;
};

// Makes both streams from one input; the movie is given both results even when one is null, and
// the error case then expects the save to fail.
bool AddVideo(SWFMovie m, const std::string& path) {
    SWFInput in = newSWFInput_filename(path.c_str());
    SWFVideoStream v = newSWFVideoStream_fromInput(in);
    SWFSoundStream s = newSWFSoundStream_fromInput(in);
    // A refusal of either stream counts, since each of the bad FLVs breaks only one of the two.
    bool refused = !v || !s;
    SWFMovie_setSoundStream(m, s);
    SWFMovie_add(m, v);
    destroySWFVideoStream(v);
    destroySWFSoundStream(s);
    destroySWFInput(in);
    return refused;
}

// The bitmap goes into a fill of an otherwise empty shape, so a refused picture reaches the movie
// only through that shape.
bool AddPicture(SWFMovie m, const std::string& path) {
    SWFInput in = newSWFInput_filename(path.c_str());
    SWFBitmap b = newSWFJpegBitmap_fromInput(in);
    SWFShape s = newSWFShape();
    SWFFill f = SWFShape_addBitmapFill(s, b, 0x40);
    SWFMovie_add(m, s);
    destroySWFFill(f);
    destroySWFShape(s);
    destroySWFBitmap(b);
    destroySWFInput(in);
    // Only the pointer's nullness is read here, after the bitmap has been released.
    return !b;
}

// The clip is added and released straight away; the movie keeps what it needs, as in the other
// helpers.
bool AddClip(SWFMovie m, const std::string& path) {
    SWFPrebuiltClip c = newSWFPrebuiltClip_fromFile(path.c_str());
    SWFMovie_add(m, c);
    destroySWFPrebuiltClip(c);
    return !c;
}

// The font is used by a one-letter text, so a refused font reaches the movie through that text.
bool AddFont(SWFMovie m, const std::string& path) {
    SWFFont f = newSWFFont_fromFile(path.c_str());
    SWFText t = newSWFText();
    SWFText_setFont(t, f);
    SWFText_addString(t, "x");
    SWFMovie_add(m, t);
    destroySWFText(t);
    destroySWFFont(f);
    return !f;
}

// Keeps the first two thirds of a valid FLV, for example 3000 bytes become 2000, so the file ends
// in the middle of a tag.
std::string Truncated(const TempDir& d) {
    Bytes flv = ReadFile(MakeFlv(d, "full.flv", 1));
    flv.resize(flv.size() * 2 / 3);
    WriteFile(d / "cut.flv", flv);
    return d / "cut.flv";
}

std::string As3Clip(const TempDir& d) {
    // FileAttributes with the ActionScript 3 flag, then one frame.
    Bytes swf{'F', 'W', 'S', 9, 0, 0, 0, 0, 0x00, 0x00, 12, 1, 0, 0x44, 0x11, 0x08, 0, 0, 0, 0x40, 0, 0, 0};
    // Writes the file's total size into the header's length field; only one byte is filled because
    // the file is short.
    swf[4] = static_cast<std::uint8_t>(swf.size());
    WriteFile(d / "as3.swf", swf);
    return d / "as3.swf";
}

std::string Text(const TempDir& d, const std::string& name, const std::string& text) {
    WriteFile(d / name, Bytes(text.begin(), text.end()));
    return d / name;
}

// Halves a valid JPEG so that it still starts like a JPEG but cannot be decoded to the end.
std::string DamagedJpeg(const TempDir& d) {
    Bytes jpg = ReadFile(MakePicture(d, "p.jpg", "red", 64, 64));
    jpg.resize(jpg.size() / 2);
    WriteFile(d / "half.jpg", jpg);
    return d / "half.jpg";
}

// Each bad input must make its reader return null, make the save return -1 with the case's reason,
// and leave no output in the case's own folder.
TEST(SwfErrors, EveryBadInputIsRefusedWithAReasonAndNoFileIsWritten) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    const std::vector<ErrorCase> cases = {
        {"missing FLV", [](const TempDir& d) { return d / "none.flv"; }, AddVideo, "none.flv"},
        {"AAC sound", [](const TempDir& d) { return MakeFlv(d, "aac.flv", 1, 12, "flv", "aac"); }, AddVideo, "AAC"},
        {"48 kHz MP3", [](const TempDir& d) { return MakeFlv(d, "48k.flv", 1, 12, "flv", "libmp3lame", 48000); },
         AddVideo, "48000 Hz"},
        {"no sound", [](const TempDir& d) { return MakeFlv(d, "mute.flv", 1, 12, "flv", ""); }, AddVideo, "no sound"},
        {"H.264 video", [](const TempDir& d) { return MakeFlv(d, "avc.flv", 1, 12, "libx264"); }, AddVideo, "H.264"},
        {"truncated FLV", Truncated, AddVideo, "truncated"},
        {"not an FLV", [](const TempDir& d) { return Text(d, "x.flv", "hello"); }, AddVideo, "not an FLV"},
        {"ActionScript 3 clip", As3Clip, AddClip, "ActionScript 3"},
        {"missing clip", [](const TempDir& d) { return d / "none.swf"; }, AddClip, "none.swf"},
        {"garbage clip", [](const TempDir& d) { return Text(d, "g.swf", "FWS\x08garbage"); }, AddClip, "g.swf"},
        {"undecodable JPEG", DamagedJpeg, AddPicture, "JPEG"},
        {"neither JPEG nor PNG", [](const TempDir& d) { return Text(d, "pic.jpg", "GIF89a...."); }, AddPicture,
         "neither"},
        {"missing picture", [](const TempDir& d) { return d / "none.png"; }, AddPicture, "none.png"},
        {"not a font", [](const TempDir& d) { return Text(d, "f.ttf", "no font here"); }, AddFont, "font"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so the folder scan below only sees that case's files.
        TempDir dir;
        std::string input = c.make(dir);
        SWFMovie m = newSWFMovieWithVersion(8);
        // The helper reports whether the reader itself refused; the save failing alone would not
        // be enough.
        EXPECT_TRUE(c.add(m, input));
        std::string out = dir / "out.swf";
        EXPECT_EQ(SWFMovie_save(m, out.c_str()), -1);
        EXPECT_THAT(SWF_getLastError(), testing::HasSubstr(c.reason));
        // Besides the global last error, the movie itself must carry an error.
        EXPECT_THAT(SWFMovie_getError(m), testing::NotNull());
        EXPECT_FALSE(fs::exists(out));
        // Scans every entry, not only out.swf, so a leftover temporary file whose name contains
        // out.swf also fails the case.
        for (auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().string().find("out.swf"), std::string::npos) << e.path();
        destroySWFMovie(m);
    }
}

// Video and sound made from one input are read together; each keeps its own reason, and a
// damaged file fails both.
TEST(SwfErrors, VideoAndSoundOfOneFileAreRefusedEachForItsOwnReason) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;
        const char* videoReason;  // empty: the stream is made
        const char* soundReason;
    };
    const std::vector<Case> cases = {
        {"AAC sound", [](const TempDir& d) { return MakeFlv(d, "aac.flv", 1, 12, "flv", "aac"); }, "", "AAC"},
        {"no sound", [](const TempDir& d) { return MakeFlv(d, "mute.flv", 1, 12, "flv", ""); }, "", "no sound"},
        {"H.264 video", [](const TempDir& d) { return MakeFlv(d, "avc.flv", 1, 12, "libx264"); }, "H.264", ""},
        {"truncated", Truncated, "truncated", "truncated"},
        {"both fine", [](const TempDir& d) { return MakeFlv(d, "ok.flv", 1); }, "", ""},
    };
    // Each case reads one FLV twice through the same input, once per order, so a stream made
    // second must not see a different result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = c.make(dir);
        SWFInput in = newSWFInput_filename(path.c_str());
        // Sound first in one order, video first in the other: the answers do not depend on it.
        for (bool soundFirst : {true, false}) {
            // Both start null so that destroying them after a refusal is done on null handles.
            SWFSoundStream s = nullptr;
            SWFVideoStream v = nullptr;
            std::string soundError, videoError;
            // The last error is copied at once, because the other stream's reader may overwrite it
            // before the checks.
            auto makeSound = [&] {
                s = newSWFSoundStream_fromInput(in);
                if (!s) soundError = SWF_getLastError();
            };
            auto makeVideo = [&] {
                v = newSWFVideoStream_fromInput(in);
                if (!v) videoError = SWF_getLastError();
            };
            // The comma operator runs both makers in the order given.
            if (soundFirst) makeSound(), makeVideo();
            else makeVideo(), makeSound();
            // A reason means the stream must be refused with that text; no reason means it must be
            // made.
            if (*c.videoReason) {
                EXPECT_EQ(v, nullptr);
                EXPECT_THAT(videoError, testing::HasSubstr(c.videoReason));
            } else {
                ASSERT_NE(v, nullptr) << videoError;
                // A one-second file here yields 12 pictures, the same count per unit that the
                // other media tests get from MakeFlv.
                EXPECT_EQ(SWFVideoStream_getNumFrames(v), 12);
            }
            if (*c.soundReason) {
                EXPECT_EQ(s, nullptr);
                EXPECT_THAT(soundError, testing::HasSubstr(c.soundReason));
            } else {
                EXPECT_NE(s, nullptr) << soundError;
            }
            destroySWFVideoStream(v);
            destroySWFSoundStream(s);
        }
        destroySWFInput(in);
    }
}

// A video file that changes after its streams were made fails the save with the reason, and
// leaves neither the movie nor its temporary file behind.
TEST(SwfErrors, VideoFileThatChangedSinceItsStreamsWereMadeFailsTheSave) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    struct Case {
        const char* name;
        // Alters the FLV on disk after both streams were made and the frames were laid out, so
        // only the save can notice it.
        std::function<void(const TempDir&, const std::string& flv)> change;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"cut inside a tag",
         [](const TempDir&, const std::string& flv) {
             // Cut a few bytes into the tag that starts past the middle of the file.
             Bytes b = ReadFile(flv);
             // The FLV header's bytes 5 to 8 give the offset of the first tag, big-endian; adding
             // 4 skips the size field of the previous tag that stands before it.
             size_t at = (size_t{b[5]} << 24 | b[6] << 16 | b[7] << 8 | b[8]) + 4;
             while (at < b.size() / 2) at += 11 + (b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]) + 4;
             // Keeps 14 bytes of that tag: its 11-byte header and 3 bytes of its data, so the file
             // ends inside a tag.
             b.resize(at + 14);
             WriteFile(flv, b);
         },
         "truncated"},
        {"replaced by a shorter file",
         [](const TempDir& d, const std::string& flv) {
             fs::copy_file(MakeFlv(d, "short.flv", 1), flv, fs::copy_options::overwrite_existing);
         },
         "changed"},
        {"replaced by a file with AAC sound",
         [](const TempDir& d, const std::string& flv) {
             fs::copy_file(MakeFlv(d, "aac.flv", 2, 12, "flv", "aac"), flv, fs::copy_options::overwrite_existing);
         },
         "AAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A two-second FLV, so that the cut past the middle falls in a tag the save has yet to
        // read.
        std::string flv = MakeFlv(dir, "v.flv", 2);
        SWFMovie m = newSWFMovieWithVersion(8);
        SWFInput in = newSWFInput_filename(flv.c_str());
        SWFSoundStream s = newSWFSoundStream_fromInput(in);
        SWFVideoStream v = newSWFVideoStream_fromInput(in);
        ASSERT_NE(s, nullptr) << SWF_getLastError();
        ASSERT_NE(v, nullptr) << SWF_getLastError();
        SWFMovie_setSoundStream(m, s);
        SWFMovie_add(m, v);
        // One movie frame per picture, counting down from the stream's picture count.
        for (int i = SWFVideoStream_getNumFrames(v); i > 0; --i) SWFMovie_nextFrame(m);
        c.change(dir, flv);
        std::string out = dir / "out.swf";
        EXPECT_EQ(SWFMovie_save(m, out.c_str()), -1);
        EXPECT_THAT(SWF_getLastError(), testing::HasSubstr(c.reason));
        // Neither the output nor a temporary file with out.swf in its name may remain.
        for (auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find("out.swf"), std::string::npos) << e.path();
        destroySWFVideoStream(v);
        destroySWFSoundStream(s);
        destroySWFInput(in);
        destroySWFMovie(m);
    }
}

// A write that fails half way (here the file size limit, as a full disk would) fails the
// save with the reason and removes what was written.
TEST(SwfErrors, WriteThatFailsHalfWayRemovesTheFile) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    std::string flv = MakeFlv(dir, "v.flv", 2);
    std::string out = dir / "out.swf";
    // The body runs under RunBounded with a limit of 60, and its return value comes back as the
    // exit code checked below: 0 passes, 3 and 4 mark setup failures.
    testsupport::Bounded r = testsupport::RunBounded(60, [&] {
        SWFMovie m = newSWFMovieWithVersion(8);
        SWFInput in = newSWFInput_filename(flv.c_str());
        SWFSoundStream s = newSWFSoundStream_fromInput(in);
        SWFVideoStream v = newSWFVideoStream_fromInput(in);
        if (!s || !v) return 3;
        SWFMovie_setSoundStream(m, s);
        SWFMovie_add(m, v);
        for (int i = SWFVideoStream_getNumFrames(v); i > 0; --i) SWFMovie_nextFrame(m);
        // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of killing
        // the process, which is what the save must report.
        signal(SIGXFSZ, SIG_IGN);
        // The movie of a two-second FLV is expected to grow past 20000 bytes, so the limit is hit
        // half way through the save.
        rlimit limit{20000, 20000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
        if (SWFMovie_save(m, out.c_str()) != -1) return 1;
        // The failure must be reported as a write failure, not as some other refusal.
        if (std::string(SWF_getLastError()).find("cannot write") == std::string::npos) return 2;
        return 0;
    });
    // The run must end within its bound; Describe gives details when it does not.
    EXPECT_TRUE(r.finished) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << "1: saved anyway, 2: another reason";
    for (auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("out.swf"), std::string::npos) << e.path();
}

TEST(SwfErrors, UnwritableOrMissingFolderFailsTheSave) {
    TempDir dir;
    fs::create_directory(dir.path() / "ro");
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // root can write into a folder without write permission, so for root the read-only target is
    // skipped.
    bool rootCanWrite = ::access((dir / "ro").c_str(), W_OK) == 0;
    SWFMovie m = newSWFMovieWithVersion(8);
    SWFShape s = Square(4);
    SWFMovie_add(m, s);
    for (std::string target : {dir / "missing/m.swf", dir / "ro/m.swf"}) {
        // Only the missing-folder target is tried when root can write everywhere.
        if (rootCanWrite && target.find("/ro/") != std::string::npos) continue;
        SCOPED_TRACE(target);
        EXPECT_EQ(SWFMovie_save(m, target.c_str()), -1);
        EXPECT_THAT(SWF_getLastError(), testing::HasSubstr("cannot create a file"));
        EXPECT_FALSE(fs::exists(target));
    }
    // Without root the read-only folder must also hold no temporary file.
    if (!rootCanWrite) {
        EXPECT_TRUE(fs::is_empty(dir.path() / "ro"));
    }
    // The movie is untouched by a failed save and can still be written elsewhere.
    EXPECT_GT(SWFMovie_save(m, (dir / "ok.swf").c_str()), 0);
    destroySWFShape(s);
    destroySWFMovie(m);
}

TEST(SwfErrors, ActionThatDoesNotCompileFailsTheMovieWithTheCompilerMessage) {
    TempDir dir;
    // A script that fails to compile still gives an action; the compiler's message stays on it and
    // only fails the movie that uses it.
    SWFAction bad = newSWFAction("x = ;");
    ASSERT_NE(bad, nullptr);
    ASSERT_NE(SWFAction_getError(bad), nullptr);
    EXPECT_THAT(SWFAction_getError(bad), testing::HasSubstr("line 1"));
    SWFButton b = newSWFButton();
    SWFShape s = Square(4);
    SWFButton_addCharacter(b, s, SWFBUTTON_UP | SWFBUTTON_HIT);
    SWFButton_addAction(b, bad, SWFBUTTON_MOUSEDOWN);
    // The broken action reaches the movie once directly and once through a button's mouse-down
    // action; both routes must fail the save with the same message.
    for (bool onButton : {false, true}) {
        SWFMovie m = newSWFMovieWithVersion(8);
        if (onButton) {
            SWFMovie_add(m, b);
        } else {
            SWFMovie_add(m, bad);
        }
        EXPECT_EQ(SWFMovie_save(m, (dir / "m.swf").c_str()), -1);
        EXPECT_THAT(SWF_getLastError(), testing::HasSubstr("ActionScript error at line 1"));
        EXPECT_FALSE(fs::exists(dir / "m.swf"));
        destroySWFMovie(m);
    }
    destroySWFShape(s);
    destroySWFButton(b);
    destroySWFAction(bad);
}

// Cut and flipped pictures and fonts: each is refused with a reason or makes a movie that
// saves; nothing reads out of bounds (the sanitizers watch) and nothing hangs.
TEST(SwfErrors, DamagedPicturesAndFontsAreRefusedOrUsedSafely) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    struct Source {
        std::string path;
        bool font;
    };
    Bytes font = ReadFile(SansFont());
    // Keeps at most 200000 bytes of the font, so each damaged copy stays small enough to write 60
    // times.
    font.resize(std::min<size_t>(font.size(), 200000));  // the tables up front and some glyphs
    WriteFile(dir / "font.ttf", font);
    for (const Source& src : {Source{MakePicture(dir, "p.png", "teal", 33, 17), false},
                              Source{MakePicture(dir, "p.jpg", "teal", 33, 17), false},
                              Source{dir / "font.ttf", true}}) {
        SCOPED_TRACE(src.path);
        Bytes good = ReadFile(src.path);
        int refused = 0;
        // Of the 60 variants, every third (k = 0, 3, ..., 57) is a cut to k/60 of the file, k = 0
        // giving an empty file; the other 40 flip 4 bytes each.
        for (int k = 0; k < 60; ++k) {
            Bytes bad = good;
            if (k % 3 == 0) {
                bad.resize(bad.size() * k / 60);
            } else {
                // The byte positions are spread over the file by modulo its size, and each flip
                // uses a mask that changes with k.
                for (int j = 0; j < 4; ++j) bad[(k * 7919u + j * 104729u) % bad.size()] ^= 0x5A + k;
            }
            // Every variant overwrites the same file, so no damaged copy is left for the next.
            std::string path = dir / (src.font ? "bad.ttf" : "bad.pic");
            WriteFile(path, bad);
            SWFMovie m = newSWFMovieWithVersion(8);
            if (src.font) {
                refused += AddFont(m, path);
            } else {
                refused += AddPicture(m, path);
            }
            // The save must fail exactly when the movie already held an error after the add, and
            // must succeed otherwise.
            bool failed = SWFMovie_getError(m) != nullptr;
            int n = SWFMovie_save(m, (dir / "m.swf").c_str());
            EXPECT_EQ(n < 0, failed) << SWF_getLastError();
            destroySWFMovie(m);
        }
        // At least one variant per source must be refused; the empty file at k = 0 gives every
        // reader one.
        EXPECT_GT(refused, 0);
    }
}

// --- media read back by ffprobe ----------------------------------------------------------

std::map<std::string, std::string> Probe(const std::string& file, const std::string& stream) {
    std::string out;
    // Asks ffprobe to decode and count the frames of the selected stream, v or a, and print one
    // key=value line per entry with no section wrappers.
    EXPECT_EQ(swftest::Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                   "stream=codec_name,width,height,nb_read_frames,sample_rate", "-of", "default=nw=1", file},
                  &out),
              0)
        << out;
    std::map<std::string, std::string> kv;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        // Lines without '=' are skipped; a key printed twice keeps its last value.
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return kv;
}

TEST(SwfMedia, EmbeddedFlvKeepsItsPictureAndSoundAndDecodesCleanly) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    struct Case {
        const char* encoder;  // ffmpeg's
        const char* codec;    // as ffprobe names it
        int rate;
    };
    // Two sound rates with Sorenson pictures and a lower rate with Screen Video pictures; each
    // case reuses the same folder and output name.
    for (const Case& c : {Case{"flv", "flv1", 44100}, Case{"flv", "flv1", 22050}, Case{"flashsv", "flashsv", 11025}}) {
        int rate = c.rate;
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(rate));
        // Two seconds of pictures, the count checked below as 24.
        std::string flv = MakeFlv(dir, "v.flv", 2, 12, c.encoder, "libmp3lame", rate);
        SWFMovie m = newSWFMovieWithVersion(8);
        SWFMovie_setRate(m, 12);
        SWFInput in = newSWFInput_filename(flv.c_str());
        SWFSoundStream snd = newSWFSoundStream_fromInput(in);
        SWFVideoStream vid = newSWFVideoStream_fromInput(in);
        ASSERT_NE(vid, nullptr) << SWF_getLastError();
        SWFMovie_setSoundStream(m, snd);
        SWFMovie_add(m, vid);
        int n = SWFVideoStream_getNumFrames(vid);
        // Two seconds at 12 frames per second.
        EXPECT_EQ(n, 24);
        for (int i = 0; i < n; ++i) SWFMovie_nextFrame(m);
        std::string out = dir / "m.swf";
        ASSERT_GT(SWFMovie_save(m, out.c_str()), 0) << SWF_getLastError();
        destroySWFVideoStream(vid);
        destroySWFSoundStream(snd);
        destroySWFInput(in);
        destroySWFMovie(m);

        auto v = Probe(out, "v");
        EXPECT_EQ(v["codec_name"], c.codec);
        EXPECT_EQ(v["width"], "160");
        EXPECT_EQ(v["height"], "120");
        EXPECT_EQ(v["nb_read_frames"], "24");
        // The sound stream must keep the FLV's sample rate.
        EXPECT_EQ(Probe(out, "a")["sample_rate"], std::to_string(rate));
        std::string log;
        // A full decode to the null muxer must succeed and print nothing at error level.
        EXPECT_EQ(swftest::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", out, "-f", "null", "-"}, &log), 0);
        EXPECT_EQ(log, "");

        // Sound keeps pace with the picture: by the end of each frame the blocks carry whole
        // MP3 frames covering that frame's time, never a frame's worth ahead.
        auto frames = Frames(ParseSwf(ReadFile(out)));
        // Samples per movie frame, for example 44100 / 12 = 3675.
        double perFrame = rate / 12.0;
        int perMp3 = rate == 44100 ? 1152 : 576;  // MPEG-1 layer III, else MPEG-2 or 2.5
        // Running total of the sample counts of all blocks written so far.
        long sent = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            for (const Tag& t : frames[i]) {
                if (t.code != tag::SoundStreamBlock) continue;
                // Each SoundStreamBlock starts with its sample count, 16 bits little-endian, then
                // 16 bits of seek samples, so the MP3 data starts at byte 4.
                sent += t.body[0] | (t.body[1] << 8);
                EXPECT_EQ(t.body[4], 0xFF) << "a block starts on an MP3 frame";
            }
            // For frame 0 at 44100 Hz: due is 3675, so the total must be at least 3674 and less
            // than 3675 + 1152 = 4827.
            double due = (i + 1) * perFrame;
            EXPECT_GE(sent, due - 1) << "frame " << i;
            EXPECT_LT(sent, due + perMp3) << "frame " << i;
        }

        // Each picture, numbered in order, comes with a move of the video's item to that
        // number, which is what advances the picture in a player.
        int pictures = 0;
        // Depth of the video's item, taken from the placement that carries a character.
        std::optional<Bytes> depth;
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            for (const Tag& t : frames[i]) {
                // Flag 0x02 marks a placement with a character; bytes 1 and 2 then hold the depth.
                if (t.code == tag::PlaceObject2 && (t.body[0] & 0x02)) depth = Bytes{t.body[1], t.body[2]};
                if (t.code != tag::VideoFrame) continue;
                ASSERT_TRUE(depth) << "a picture before the video is placed";
                // A VideoFrame body holds the stream id and then the picture number, both 16 bits
                // little-endian; the numbers must run 0, 1, 2, ...
                EXPECT_EQ(t.body[2] | (t.body[3] << 8), pictures++);
                // Flags 0x01 and 0x10 make a move that sets only the ratio, here the picture's
                // number, at the video's depth.
                Bytes move{0x11, (*depth)[0], (*depth)[1], t.body[2], t.body[3]};
                EXPECT_THAT(frames[i], testing::Contains(testing::Field(&Tag::body, move)));
            }
        }
        // Every picture of the stream is written once.
        EXPECT_EQ(pictures, n);
    }
}

// A long movie that is mostly sound: its blocks are written out of the writer's buffer
// while they are being filled, and their sample counts and lengths are written in after.
// Each block must hold whole MP3 frames, count exactly their samples and end where the next
// tag begins.
TEST(SwfMedia, SoundBlocksOfALongMovieCountTheFramesTheyCarry) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    // 60 seconds of 320 kbps stereo MP3 at 44100 Hz, with small 5-frame-per-second pictures, so
    // the file is mostly sound.
    std::string flv = Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100", "-t", "60", "-c:v", "flv", "-c:a",
                              "libmp3lame", "-b:a", "320k", "-ac", "2", "-f", "flv"},
                             dir / "loud.flv");
    SWFMovie m = newSWFMovieWithVersion(8);
    SWFMovie_setRate(m, 5);
    SWFInput in = newSWFInput_filename(flv.c_str());
    SWFSoundStream s = newSWFSoundStream_fromInput(in);
    SWFVideoStream v = newSWFVideoStream_fromInput(in);
    ASSERT_NE(v, nullptr) << SWF_getLastError();
    SWFMovie_setSoundStream(m, s);
    SWFMovie_add(m, v);
    // 60 seconds at 5 frames per second gives 300 movie frames.
    for (int i = SWFVideoStream_getNumFrames(v); i > 0; --i) SWFMovie_nextFrame(m);
    int n = SWFMovie_save(m, (dir / "m.swf").c_str());
    ASSERT_GT(n, 0) << SWF_getLastError();
    destroySWFVideoStream(v);
    destroySWFSoundStream(s);
    destroySWFInput(in);
    destroySWFMovie(m);

    Bytes data = ReadFile(dir / "m.swf");
    // 2 MiB; about 2.4 MB of sound alone pushes the movie past it.
    ASSERT_GT(data.size(), 2u << 20) << "the movie must outgrow the writer's buffer";
    SwfFile f = ParseSwf(data);
    EXPECT_EQ(f.length, data.size());
    EXPECT_EQ(f.tags.back().code, tag::End);
    // Bitrate in kbps for each value of the MP3 header's bitrate field, indexed by the top four
    // bits of the third header byte.
    static const int kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    long blocks = 0, samples = 0;
    for (const Tag& t : f.tags) {
        if (t.code != tag::SoundStreamBlock) continue;
        SCOPED_TRACE("block " + std::to_string(blocks));
        ++blocks;
        ASSERT_GE(t.body.size(), 4u);
        int frames = 0;
        size_t at = 4;
        // Steps from MP3 frame to MP3 frame while a whole 4-byte header still fits in the block.
        while (at + 4 <= t.body.size()) {
            const std::uint8_t* h = t.body.data() + at;
            ASSERT_EQ(h[0], 0xFF);
            // The sync byte and then the MPEG-1 layer III bits, with the protection bit masked
            // out.
            ASSERT_EQ(h[1] & 0xFE, 0xFA) << "MPEG-1 layer III";
            // Frame length is 144000 x kbps / 44100 plus the padding bit: at 320 kbps, 46080000 /
            // 44100 = 1044, or 1045 with padding.
            at += static_cast<size_t>(144000 * kKbps[h[2] >> 4] / 44100 + ((h[2] >> 1) & 1));
            ++frames;
        }
        // The last frame must end exactly at the end of the block, with no partial frame left
        // over.
        EXPECT_EQ(at, t.body.size()) << "whole frames only";
        // Each MPEG-1 layer III frame holds 1152 samples, so the block's count must be its frames
        // times 1152.
        EXPECT_EQ(t.body[0] | (t.body[1] << 8), frames * 1152);
        // The seek samples must be zero; OR-ing both bytes is zero only when both are.
        EXPECT_EQ(t.body[2] | t.body[3], 0);
        samples += frames * 1152;
    }
    // The 300 frames of the movie must almost all carry a block.
    EXPECT_GE(blocks, 299);
    // The blocks together must cover the 60 seconds, 2646000 samples, short of at most one MP3
    // frame.
    EXPECT_GE(samples, 60 * 44100 - 1152);
}

// The FLV with its tags in another order: all video tags first or all sound tags first
// (script data stays in front), each type keeping its own order.
Bytes RegroupFlv(const Bytes& flv, bool videoFirst) {
    // First tag offset from the FLV header, plus 4 for the size field of the previous tag.
    size_t start = (size_t{flv[5]} << 24 | flv[6] << 16 | flv[7] << 8 | flv[8]) + 4;
    // Group 0 keeps script and any other tags in front; groups 1 and 2 take video and sound in the
    // order asked for.
    std::vector<Bytes> groups(3);  // script, first, second
    // Stops when fewer than 11 bytes remain, so an incomplete header at the end is dropped.
    for (size_t at = start; at + 11 <= flv.size();) {
        // 11-byte tag header, its 24-bit big-endian data size, and the 4-byte size field that
        // follows the tag.
        size_t len = 11 + (flv[at + 1] << 16 | flv[at + 2] << 8 | flv[at + 3]) + 4;
        // The low five bits of the first byte give the tag type: 9 for video, 8 for sound.
        int type = flv[at] & 0x1F;
        int g = type == 9 ? (videoFirst ? 1 : 2) : type == 8 ? (videoFirst ? 2 : 1) : 0;
        groups[g].insert(groups[g].end(), flv.begin() + static_cast<long>(at),
                         flv.begin() + static_cast<long>(at + len));
        at += len;
    }
    // Keeps the FLV header and the first previous-tag size as they were.
    Bytes out(flv.begin(), flv.begin() + static_cast<long>(start));
    for (const Bytes& g : groups) out.insert(out.end(), g.begin(), g.end());
    return out;
}

// Video and sound of one file are written the same whether they lie side by side in it or
// far apart: a large file of sharp pictures, with its sound before or after all of them.
TEST(SwfMedia, EmbeddingDoesNotDependOnHowTheFileInterleavesItsStreams) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    // Noise on every picture, best quality and a keyframe for each, so every picture is large; 3
    // seconds at 25 fps is 75 pictures.
    std::string flv = Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100", "-t", "3", "-vf", "noise=alls=60:allf=t", "-c:v",
                              "flv", "-q:v", "1", "-g", "1", "-c:a", "libmp3lame", "-f", "flv"},
                             dir / "sharp.flv");
    Bytes original = ReadFile(flv);
    // 6 MiB of pictures, so in the regrouped files the sound lies far from the pictures it goes
    // with.
    ASSERT_GT(original.size(), 6u << 20) << "the pictures alone must outweigh what is read ahead";
    WriteFile(dir / "video-first.flv", RegroupFlv(original, true));
    WriteFile(dir / "sound-first.flv", RegroupFlv(original, false));
    // Embeds one FLV and returns the movie's bytes; all three inputs must give the same bytes.
    auto embed = [&](const std::string& path) {
        SWFMovie m = newSWFMovieWithVersion(8);
        SWFMovie_setRate(m, 25);
        SWFInput in = newSWFInput_filename(path.c_str());
        SWFSoundStream snd = newSWFSoundStream_fromInput(in);
        SWFVideoStream vid = newSWFVideoStream_fromInput(in);
        SWFMovie_setSoundStream(m, snd);
        SWFMovie_add(m, vid);
        for (int i = SWFVideoStream_getNumFrames(vid); i > 0; --i) SWFMovie_nextFrame(m);
        std::string out = path + ".swf";
        int n = SWFMovie_save(m, out.c_str());
        EXPECT_GT(n, 0) << SWF_getLastError();
        destroySWFVideoStream(vid);
        destroySWFSoundStream(snd);
        destroySWFInput(in);
        destroySWFMovie(m);
        return ReadFile(out);
    };
    // The reference is the movie made from the file as ffmpeg interleaved it.
    Bytes want = embed(flv);
    auto frames = Frames(ParseSwf(want));
    ASSERT_EQ(frames.size(), 75u);
    // Both the first and the last frame must carry a picture and a block of sound.
    for (const auto& f : {frames[0], frames[74]})
        EXPECT_THAT(Codes(f), testing::IsSupersetOf({tag::VideoFrame, tag::SoundStreamBlock}));
    for (const char* name : {"video-first.flv", "sound-first.flv"}) {
        SCOPED_TRACE(name);
        // Byte-for-byte equality with the reference, not only the same tag codes.
        EXPECT_TRUE(embed(dir / name) == want);
    }
}

TEST(SwfMedia, JpegIsStoredByteForByte) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    std::string jpg = MakePicture(dir, "p.jpg", "orange", 48, 32);
    SWFInput in = newSWFInput_filename(jpg.c_str());
    SWFBitmap b = newSWFJpegBitmap_fromInput(in);
    ASSERT_NE(b, nullptr) << SWF_getLastError();
    EXPECT_EQ(SWFBitmap_getWidth(b), 48);
    EXPECT_EQ(SWFBitmap_getHeight(b), 32);
    SWFShape s = newSWFShape();
    // 0x41 is the clipped bitmap fill, where the other tests use 0x40, the repeating one.
    SWFFill f = SWFShape_addBitmapFill(s, b, 0x41);
    SWFShape_setLeftFill(s, f);
    DrawBox(s, 48, 32);
    SWFMovie m = newSWFMovieWithVersion(8);
    SWFMovie_add(m, s);
    std::string out = dir / "m.swf";
    ASSERT_GT(SWFMovie_save(m, out.c_str()), 0) << SWF_getLastError();
    destroySWFMovie(m);
    destroySWFFill(f);
    destroySWFShape(s);
    destroySWFBitmap(b);
    destroySWFInput(in);
    std::string log;
    // Copies the movie's first video stream out as a single image without re-encoding, so the
    // bytes written back are the ones stored in the movie.
    ASSERT_EQ(swftest::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", out, "-map", "0:v:0", "-c", "copy",
                   "-frames:v", "1", "-f", "image2", dir / "back.jpg"},
                  &log),
              0)
        << log;
    // The extracted picture must match the source JPEG byte for byte.
    EXPECT_EQ(ReadFile(dir / "back.jpg"), ReadFile(jpg));
}

// --- tags -------------------------------------------------------------------------------

// One table of named tags with their bodies as they stand in a file. The writer must write
// exactly these for the movie of WriterWritesTheTableOfTags; a clip made of them must carry
// each that a clip keeps into a movie byte for byte, and leave its file's settings behind.
struct TagRow {
    // Code of the tag as it stands in the file.
    tag::Code code;
    // Body of the tag, without its header.
    Bytes body;
    bool carried;  // kept by a clip (its file's settings are not)
};

// The rows run in file order, End left out; both tag tests below compare against them position by
// position.
std::vector<TagRow> TagTable() {
    return {
        {tag::FileAttributes, {0, 0, 0, 0}, false},
        {tag::SetBackgroundColor, {1, 2, 3}, false},
        {tag::DefineSprite, {1, 0, 1, 0, 0x40, 0x00, 0x00, 0x00}, true},  // id 1: one empty frame
        {tag::PlaceObject2, {0x06, 1, 0, 1, 0, 0x00}, true},  // character 1 at depth 1, identity
        {tag::DoAction, TraceAction("row") + Bytes{0}, true},  // with its closing ActionEnd
        {tag::ShowFrame, {}, true},
        {tag::RemoveObject2, {1, 0}, true},
        {tag::ShowFrame, {}, true},
    };
}

// The tags inside a DefineSprite body, End left out.
std::vector<Tag> SpriteTags(const Bytes& body) {
    // Parses a DefineSprite body; SWF tag headers put the code in the top 10 bits and the length
    // in the low 6.
    std::vector<Tag> tags;
    // Skips the sprite's id and frame count, 2 bytes each, and stops when a tag header no longer
    // fits.
    for (size_t at = 4; at + 2 <= body.size();) {
        unsigned head = body[at] | (body[at + 1] << 8);
        size_t len = head & 0x3F;
        at += 2;
        // A length of 0x3F means the real length follows as 32 bits little-endian.
        if (len == 0x3F) {
            len = body[at] | (body[at + 1] << 8) | (body[at + 2] << 16) | (size_t{body[at + 3]} << 24);
            at += 4;
        }
        // Stops at End, and also at a tag whose length runs past the body, so a cut body yields
        // the tags before the cut.
        if (head >> 6 == tag::End || at + len > body.size()) break;
        tags.push_back({head >> 6, Bytes(body.begin() + static_cast<long>(at), body.begin() + static_cast<long>(at + len))});
        at += len;
    }
    return tags;
}

// Sprites of several megabytes get their lengths written in after their start has long left
// memory; what follows them stays as written.
TEST(SwfMovie, LargeSpritesKeepTheirLengthsAndWhatFollows) {
    TempDir dir;
    // 700 frames of 4000 bytes make the first sprite about 2.8 MB, well past what stays in memory
    // while it is written.
    const Bytes code(4000, 0x07);  // ActionStop, over and over
    SWFMovie m = newSWFMovieWithVersion(8);
    SWFMovieClip clips[2] = {newSWFMovieClip(), newSWFMovieClip()};
    // The long sprite comes first so that the short one and the End tag follow a length written in
    // late.
    const int frames[2] = {700, 3};
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames[c]; ++i) {
            // A fresh action per frame, released once the sprite holds it.
            SWFAction a = Action(code);
            SWFMovieClip_add(clips[c], a);
            destroySWFAction(a);
            SWFMovieClip_nextFrame(clips[c]);
        }
        SWFMovie_add(m, clips[c]);
    }
    SWFMovie_nextFrame(m);
    int n = SWFMovie_save(m, (dir / "m.swf").c_str());
    ASSERT_GT(n, 0) << SWF_getLastError();
    for (SWFMovieClip c : clips) destroySWFMovieClip(c);
    destroySWFMovie(m);

    Bytes data = ReadFile(dir / "m.swf");
    // The returned byte count must still match the file after the late writes.
    ASSERT_EQ(static_cast<size_t>(n), data.size());
    SwfFile f = ParseSwf(data);
    EXPECT_EQ(f.length, data.size());
    std::vector<const Tag*> sprites;
    for (const Tag& t : f.tags)
        if (t.code == tag::DefineSprite) sprites.push_back(&t);
    ASSERT_EQ(sprites.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        std::vector<Tag> inner = SpriteTags(sprites[c]->body);
        // Each frame of a sprite holds one DoAction and one ShowFrame.
        ASSERT_EQ(inner.size(), 2u * frames[c]) << "sprite " << c;
        for (size_t i = 0; i < inner.size(); i += 2) {
            EXPECT_EQ(inner[i].code, tag::DoAction);
            // One more byte than the code: the ActionEnd that closes the action.
            EXPECT_EQ(inner[i].body.size(), code.size() + 1);  // with its closing ActionEnd
            EXPECT_EQ(inner[i + 1].code, tag::ShowFrame);
        }
    }
    EXPECT_EQ(f.tags.back().code, tag::End);
}

// Builds the movie that the table describes: background, an empty sprite placed with a trace, then
// the sprite removed in the second frame.
TEST(SwfTags, WriterWritesTheTableOfTags) {
    TempDir dir;
    SWFMovie m = newSWFMovieWithVersion(8);
    SWFMovie_setBackground(m, 1, 2, 3);
    SWFMovieClip sprite = newSWFMovieClip();
    SWFDisplayItem item = SWFMovie_add(m, sprite);
    SWFAction action = Action(TraceAction("row"));
    SWFMovie_add(m, action);
    SWFMovie_nextFrame(m);
    SWFDisplayItem_remove(item);
    SWFMovie_nextFrame(m);
    ASSERT_GT(SWFMovie_save(m, (dir / "m.swf").c_str()), 0) << SWF_getLastError();
    destroySWFAction(action);
    destroySWFMovieClip(sprite);
    destroySWFMovie(m);

    std::vector<Tag> tags = ParseSwf(ReadFile(dir / "m.swf")).tags;
    std::vector<TagRow> table = TagTable();
    // The table has every tag but End.
    ASSERT_EQ(tags.size(), table.size() + 1);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(tags[i].code, table[i].code) << "tag " << i;
        EXPECT_EQ(tags[i].body, table[i].body) << "tag " << i << " (" << table[i].code << ")";
    }
    EXPECT_EQ(tags.back().code, tag::End);
}

TEST(SwfTags, ClipCarriesTheTableOfTags) {
    // The table, then a picture whose JPEG tables stand apart: carried as one DefineBitsJPEG2
    // with the tables between its id and its data.
    const Bytes tables = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x07, 0xFF, 0xD9};
    const Bytes data = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9};
    Bytes tags;
    // Builds the clip's tags from every row of the table, with their headers.
    for (const TagRow& row : TagTable()) tags = tags + TagBytes(row.code, row.body);
    // The picture's DefineBits body is its id 2 followed by data; its JPEG tables come in the
    // separate tag before it.
    tags = tags + TagBytes(tag::JPEGTables, tables) + TagBytes(tag::DefineBits, Bytes{2, 0} + data);
    TempDir dir;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        // The same tags are tried once in a plain file and once in a compressed one.
        WriteFile(dir / "clip.swf", SwfOfTags(tags, {}, 0, {}, compressed));
        SWFPrebuiltClip clip = newSWFPrebuiltClip_fromFile((dir / "clip.swf").c_str());
        ASSERT_NE(clip, nullptr) << SWF_getLastError();
        SWFMovie m = newSWFMovieWithVersion(8);
        SWFMovie_add(m, clip);
        ASSERT_GT(SWFMovie_save(m, (dir / "m.swf").c_str()), 0) << SWF_getLastError();
        destroySWFPrebuiltClip(clip);
        destroySWFMovie(m);

        // The clip's definitions keep their ids (the movie has none of its own), its timeline
        // becomes sprite 3.
        std::vector<Tag> out = ParseSwf(ReadFile(dir / "m.swf")).tags;
        ASSERT_GE(out.size(), 5u);
        EXPECT_EQ(out[1].code, tag::SetBackgroundColor);
        // White comes from the movie that takes the clip; the clip's own background of 1, 2, 3 is
        // left behind.
        EXPECT_EQ(out[1].body, (Bytes{255, 255, 255}));  // the movie's, not the clip's
        EXPECT_EQ(out[2].code, tag::DefineSprite);
        // The empty sprite keeps id 1, so its body is unchanged.
        EXPECT_EQ(out[2].body, TagTable()[2].body);
        EXPECT_EQ(out[3].code, tag::DefineBitsJPEG2);
        // The carried picture is one tag: id, then the JPEG tables, then the picture's own data.
        EXPECT_EQ(out[3].body, (Bytes{2, 0} + tables + data));
        ASSERT_EQ(out[4].code, tag::DefineSprite);
        std::vector<Tag> timeline = SpriteTags(out[4].body);
        std::vector<Tag> want;
        // The clip's timeline must hold every carried row in order, except the sprite definition,
        // which stays ahead of it in the movie.
        for (const TagRow& row : TagTable())
            if (row.carried && row.code != tag::DefineSprite) want.push_back({row.code, row.body});
        ASSERT_EQ(timeline.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(timeline[i].code, want[i].code) << "timeline tag " << i;
            EXPECT_EQ(timeline[i].body, want[i].body) << "timeline tag " << i;
        }
    }
}

// --- prebuilt clips ----------------------------------------------------------------------

// A clip with a picture fill, a text in an embedded font, a sprite, a button and a line too
// long for one edge record: every kind of id reference.
std::string RichClip(const TempDir& dir, const std::string& name) {
    SWFMovie m = newSWFMovieWithVersion(8);
    SWFInput in = newSWFInput_filename(MakePicture(dir, "c.png", "blue", 8, 8).c_str());
    SWFBitmap pic = newSWFBitmap_fromInput(in);
    SWFShape shape = newSWFShape();
    SWFFill fill = SWFShape_addBitmapFill(shape, pic, 0x40);
    SWFShape_setLeftFill(shape, fill);
    // A line of width 2 gives the shape a line style as well as the bitmap fill.
    SWFShape_setLine(shape, 2, 0, 0, 0, 255);
    // 5000 units is the long line from the comment above; the curve and the line back to 0, 0
    // close the outline.
    SWFShape_drawLine(shape, 5000, 0);
    SWFShape_drawCurve(shape, 0, 3000, -5000, 0);
    SWFShape_drawLineTo(shape, 0, 0);
    SWFFont font = newSWFFont_fromFile(SansFont().c_str());
    SWFText text = newSWFText();
    SWFText_setFont(text, font);
    // A Latin-1 byte, a UTF-8 character and a four-byte UTF-8 emoji in one string, so the font
    // gets glyphs of each kind of input.
    SWFText_addString(text, "Ab\xE9\xC3\xA9 \xF0\x9F\x98\x80");  // Latin-1 byte, UTF-8, emoji
    SWFMovieClip sprite = newSWFMovieClip();
    SWFMovieClip_add(sprite, shape);
    SWFMovieClip_add(sprite, text);
    SWFButton button = newSWFButton();
    SWFButton_addCharacter(button, shape, SWFBUTTON_UP | SWFBUTTON_HIT);
    SWFAction act = Action(TraceAction("hit"));
    SWFButton_addAction(button, act, SWFBUTTON_MOUSEUP);
    SWFMovie_add(m, sprite);
    SWFMovie_add(m, button);
    SWFMovie_nextFrame(m);
    // The same text is placed again in the second frame, after the sprite already holds it.
    SWFMovie_add(m, text);
    std::string path = dir / name;
    // EXPECT, not ASSERT, since gtest's ASSERT cannot be used in a function that returns a value.
    EXPECT_GT(SWFMovie_save(m, path.c_str()), 0) << SWF_getLastError();
    destroySWFAction(act);
    destroySWFButton(button);
    destroySWFMovieClip(sprite);
    destroySWFText(text);
    destroySWFFont(font);
    destroySWFFill(fill);
    destroySWFShape(shape);
    destroySWFBitmap(pic);
    destroySWFInput(in);
    destroySWFMovie(m);
    return path;
}

// Writes a compressed copy of a plain file, so each clip test can read the same content both ways.
std::string Compressed(const TempDir& dir, const std::string& plain) {
    WriteFile(dir / "packed.swf", Packed(ReadFile(plain)));
    return dir / "packed.swf";
}

TEST(SwfClip, ImportedClipsGetFreshIdsThatEveryReferenceFollows) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    std::string plain = RichClip(dir, "rich.swf");
    std::string packed = Compressed(dir, plain);
    SWFMovie m = newSWFMovieWithVersion(8);
    SWFShape own = Square(20);
    // The movie's own shape comes first, so every id the clip brings must be renumbered.
    SWFMovie_add(m, own);  // takes id 1, which the clip uses too
    // The plain file is imported twice, so the same clip must also get fresh ids on its second
    // import.
    for (const std::string& path : {plain, packed, plain}) {
        SWFPrebuiltClip c = newSWFPrebuiltClip_fromFile(path.c_str());
        ASSERT_NE(c, nullptr) << SWF_getLastError();
        SWFDisplayItem_setName(SWFMovie_add(m, c), "clip");
        destroySWFPrebuiltClip(c);
    }
    std::string out = dir / "m.swf";
    ASSERT_GT(SWFMovie_save(m, out.c_str()), 0) << SWF_getLastError();
    destroySWFShape(own);
    destroySWFMovie(m);

    // Reading the result as a clip checks every id: each defined once and before its use.
    Bytes data = ReadFile(out);
    // Reading the result back as a clip checks every reference the way the reader checks a clip.
    SWFPrebuiltClip back = swf::detail::ReadPrebuiltClip(data.data(), data.size(), "result");
    EXPECT_NE(back, nullptr) << SWF_getLastError();
    destroySWFPrebuiltClip(back);
    std::map<unsigned, int> count;
    for (const Tag& t : ParseSwf(data).tags) ++count[t.code];
    // Three imports, each bringing its picture once.
    EXPECT_EQ(count[tag::DefineBitsLossless2], 3);  // the clip's picture, once per import
    EXPECT_EQ(count[tag::DefineFont2], 3);
    // Two per import: the clip's own sprite and the sprite that wraps its timeline.
    EXPECT_EQ(count[tag::DefineSprite], 6);  // its sprite and the sprite wrapping its timeline
    EXPECT_EQ(count[tag::DefineButton2], 3);
}

// A bitbuffer for hand-made shape records.
struct Bits {
    // The bytes written so far; the last one may be partly filled.
    Bytes out;
    // Number of bits written, counting from the first bit of the first byte.
    int n = 0;
    // Writes the width low bits of v, most significant first, starting each byte at its top bit.
    void Put(unsigned v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            // Opens a new zero byte whenever the bit count reaches a byte boundary.
            if (n % 8 == 0) out.push_back(0);
            if ((v >> i) & 1) out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
            ++n;
        }
    }
    // Skips the unused bits of the last byte, so the next bit starts a new byte; a count already
    // on a boundary is kept.
    void Align() { n = static_cast<int>(out.size()) * 8; }
    // Writes a whole byte at the next byte boundary.
    void Byte(unsigned v) {
        Align();
        Put(v, 8);
    }
};

// Reads 16 bits little-endian at the given offset, as ids and counts are stored.
std::uint16_t U16At(const Bytes& b, size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(SwfClip, BitmapFillInNewStylesWithinShapeRecordsFollowsItsPicture) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    // Borrow a DefineBitsLossless2 (id 1) from a movie of our own.
    SWFMovie src = newSWFMovieWithVersion(8);
    SWFInput in = newSWFInput_filename(MakePicture(dir, "p.png", "navy", 4, 4).c_str());
    SWFBitmap pic = newSWFBitmap_fromInput(in);
    SWFShape user = newSWFShape();
    SWFFill f = SWFShape_addBitmapFill(user, pic, 0x40);
    SWFMovie_add(src, user);
    ASSERT_GT(SWFMovie_save(src, (dir / "src.swf").c_str()), 0);
    destroySWFFill(f);
    destroySWFShape(user);
    destroySWFBitmap(pic);
    destroySWFInput(in);
    destroySWFMovie(src);
    Tag lossless{};
    for (const Tag& t : ParseSwf(ReadFile(dir / "src.swf")).tags)
        if (t.code == tag::DefineBitsLossless2) lossless = t;
    // The hand-made shape refers to the picture as character 1, so the borrowed tag must carry
    // that id.
    ASSERT_EQ(U16At(lossless.body, 0), 1);

    // DefineShape3 (id 2) whose only fill arrives as a new style inside its records.
    Bits b;
    b.Byte(2), b.Byte(0);                       // id
    // The first field gives each bound a width of 5 bits; the four bounds then run 0 to 20 across
    // and 0 to 20 down.
    b.Put(5, 5), b.Put(0, 5), b.Put(20, 5), b.Put(0, 5), b.Put(20, 5);  // bounds
    // Fill and line style counts of zero before the records.
    b.Byte(0), b.Byte(0);                       // no fill or line styles up front
    b.Put(0, 4), b.Put(0, 4);
    // A non-edge record whose only flag set is new styles.
    b.Put(0, 1), b.Put(0x10, 5);                // style change: new styles
    b.Byte(1), b.Byte(0x41);                    // one clipped bitmap fill...
    // Position of the fill's character id, used below to find the renumbered id in the movie's
    // copy.
    size_t idAt = b.out.size();
    b.Byte(1), b.Byte(0);                       // ...of character 1
    // One zero byte: no scale, no rotation and translation fields of zero bits.
    b.Byte(0);                                  // identity matrix (no scale, rotate, move)
    b.Byte(0);                                  // no line styles
    b.Put(1, 4), b.Put(0, 4);                   // one fill bit, no line bits
    // A move-to with fill style 0 set, coordinates 2 bits wide and both zero, then fill index 1 in
    // its one-bit field.
    b.Put(0, 1), b.Put(0x03, 5), b.Put(2, 5), b.Put(0, 2), b.Put(0, 2), b.Put(1, 1);  // move to 0,0, fill0 = 1
    for (auto [dx, dy] : {std::pair{20, 0}, {0, 20}, {-20, 0}, {0, -20}}) {
        // Edge record, straight, bit width stored less two (5 means 7 bits), general line with
        // both deltas.
        b.Put(1, 1), b.Put(1, 1), b.Put(7 - 2, 4), b.Put(1, 1);  // general straight edge, 7-bit fields
        // Deltas in 7-bit two's complement: -20 becomes 108.
        b.Put(static_cast<unsigned>(dx) & 0x7F, 7), b.Put(static_cast<unsigned>(dy) & 0x7F, 7);
    }
    // The end record: a zero type bit and five zero flags.
    b.Put(0, 6);
    b.Align();
    Bytes swf{'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0x00, 12, 1, 0};
    for (const Bytes& t : {TagBytes(tag::DefineBitsLossless2, lossless.body, true), TagBytes(tag::DefineShape3, b.out, true),
                           TagBytes(tag::PlaceObject2, {0x02, 1, 0, 2, 0}, true),  // place character 2 at depth 1
                           TagBytes(tag::ShowFrame, {}, true), TagBytes(tag::End, {}, true)})
        swf.insert(swf.end(), t.begin(), t.end());
    // The file's length goes into the header's two low length bytes; the rest stay zero, as the
    // file is small.
    swf[4] = static_cast<std::uint8_t>(swf.size());
    swf[5] = static_cast<std::uint8_t>(swf.size() >> 8);
    WriteFile(dir / "clip.swf", swf);

    SWFMovie m = newSWFMovieWithVersion(8);
    SWFShape own = Square(5);
    // The movie's own shape and the empty sprite take the low ids first, so the clip's ids 1 and 2
    // must be renumbered.
    SWFMovie_add(m, own);  // takes ids 1 and 2 first
    SWFMovie_add(m, own);
    SWFMovieClip empty = newSWFMovieClip();
    SWFMovie_add(m, empty);
    SWFPrebuiltClip clip = newSWFPrebuiltClip_fromFile((dir / "clip.swf").c_str());
    ASSERT_NE(clip, nullptr) << SWF_getLastError();
    SWFMovie_add(m, clip);
    ASSERT_GT(SWFMovie_save(m, (dir / "m.swf").c_str()), 0) << SWF_getLastError();
    destroySWFPrebuiltClip(clip);
    destroySWFMovieClip(empty);
    destroySWFShape(own);
    destroySWFMovie(m);

    std::uint16_t picture = 0;
    int shapes = 0;
    for (const Tag& t : ParseSwf(ReadFile(dir / "m.swf")).tags) {
        if (t.code == tag::DefineBitsLossless2) picture = U16At(t.body, 0);
        // The clip's shape is found by its body size, which renumbering leaves the same since ids
        // are fixed 16-bit fields.
        if (t.code == tag::DefineShape3 && t.body.size() == b.out.size()) {
            ++shapes;
            // The picture may no longer carry id 1, which the movie already uses.
            EXPECT_NE(picture, 1);
            // The fill inside the new styles must name the picture most recently defined before
            // the shape.
            EXPECT_EQ(U16At(t.body, idAt), picture);
        }
    }
    // Exactly one shape of the clip's size may appear in the movie.
    EXPECT_EQ(shapes, 1);
}

TEST(SwfClip, DamagedClipsAreRefusedWithoutReadingOutOfBounds) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    Bytes good = ReadFile(RichClip(dir, "rich.swf"));
    // Every cut of the file, and every byte flipped in its first part: refused or read, never a crash.
    int refused = 0;
    // Cuts at every seventh length from 0, each read straight from memory.
    for (size_t n = 0; n < good.size(); n += 7) {
        SWFPrebuiltClip c = swf::detail::ReadPrebuiltClip(good.data(), n, "cut");
        refused += c == nullptr;
        destroySWFPrebuiltClip(c);
    }
    EXPECT_GT(refused, 0);
    // Flips each byte from 8 up to 600, leaving the signature, version and length alone, so the
    // reader's tag parsing meets the damage.
    for (size_t i = 8; i < std::min<size_t>(good.size(), 600); ++i) {
        Bytes bad = good;
        bad[i] ^= 0xA5;
        SWFPrebuiltClip c = swf::detail::ReadPrebuiltClip(bad.data(), bad.size(), "flipped");
        // The result is not checked: only crashes and out-of-bounds reads, which the sanitizers
        // catch, fail this loop.
        destroySWFPrebuiltClip(c);
    }
}

TEST(SwfClip, HostileClipsAreRefusedWithinBoundedMemoryAndTime) {
    // Each bomb is a file with a name and the reason its refusal must give.
    for (const ClipBomb& bomb : ClipBombs()) {
        SCOPED_TRACE(bomb.name + " (" + std::to_string(bomb.file.size()) + " bytes)");
        auto run = testsupport::RunBounded(60, [&] {
            SWFPrebuiltClip c = swf::detail::ReadPrebuiltClip(bomb.file.data(), bomb.file.size(), "bomb.swf");
            if (c) {
                destroySWFPrebuiltClip(c);
                return 1;
            }
            std::string why = SWF_getLastError();
            // The refusal must name the file passed in and give the bomb's reason; anything else
            // returns 2.
            return why.find("bomb.swf") != std::string::npos && why.find(bomb.reason) != std::string::npos ? 0 : 2;
        });
        EXPECT_TRUE(run.finished) << run.Describe();
        EXPECT_EQ(run.exitCode, 0) << "1: accepted, 2: refused for another reason; " << run.Describe();
        // Peak memory growth during the read must stay under 64 MiB.
        EXPECT_LT(run.peakGrowthKb, 64 * 1024) << run.Describe();
    }
}

TEST(SwfErrors, HostileJpegPicturesAreRefusedWithinBoundedMemoryAndTime) {
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"10 components", testsupport::JpegManyComponents(), "10 colour components"},
        {"10,000 empty scans", testsupport::JpegManyScans(4096, 10000), "Corrupt JPEG data"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "bomb.jpg", c.file);
        // A limit of 20 for each JPEG; the reader is the general picture reader, which must
        // recognise the file as a JPEG on its own.
        auto run = testsupport::RunBounded(20, [&] {
            SWFInput in = newSWFInput_filename((dir / "bomb.jpg").c_str());
            SWFBitmap b = newSWFBitmap_fromInput(in);
            destroySWFInput(in);
            if (b) {
                destroySWFBitmap(b);
                return 1;
            }
            // Accepting the file returns 1; a refusal without the expected reason returns 2.
            return std::string(SWF_getLastError()).find(c.reason) != std::string::npos ? 0 : 2;
        });
        EXPECT_TRUE(run.finished) << run.Describe();
        EXPECT_EQ(run.exitCode, 0) << "1: accepted, 2: refused for another reason; " << run.Describe();
        EXPECT_LT(run.peakGrowthKb, 64 * 1024) << run.Describe();
    }
}

}  // namespace
