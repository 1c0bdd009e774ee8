// The player library in the headless backend: pictures in its window, snapshots against
// FFmpeg's frames, seeks by a frame counter, time reports, the DVD fixture's streams.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fixtures/dvd_fixture.h"
#include "libs/morvconverter/media_check.h"
#include "libs/morvdvdread/morvdvdread.h"
#include "libs/morvplayer/host.h"
#include "libs/morvplayer/morvplayer.h"
#include "platform/controls/forms.h"
#include "platform/windows/backend.h"
#include "platform/windows/input.h"
#include "support/bounded.h"
#include "support/display_matrix.h"
#include "support/media_tsan.h"
#include "support/fifo.h"
#include "support/play_to_end.h"
#include "support/process.h"
#include "support/slow_drive.h"
#include "support/subpicture_bombs.h"
#include "support/tempdir.h"

// Under AddressSanitizer: SDL keeps an error text per thread that it never frees when its
// sound thread ends, and libdvdread loses a little when a disc cannot be opened. Neither is ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdvdread.so\n"; }

namespace fs = std::filesystem;
using namespace platform;

namespace {

testsupport::TempDir* gDir = nullptr;
std::string gCounter, gCamcorder, gBars, gBack, gRestartDvd, gPhone, gMirrored;

void Shell(const std::string& cmd) {
    int status = 0;
    std::string out = testsupport::Capture(cmd + " 2>&1", &status);
    ASSERT_EQ(status, 0) << cmd << "\n" << out;
}

class Env : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetBackend(CreateHeadlessBackend(1024, 768));
        PlayerHost host = PlatformPlayerHost();
        setPlayerHost(&host);
        gDir = new testsupport::TempDir;
        // The clips are made once per build (each case runs in a process of its own).
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        std::string media = build ? std::string(build) + "/fixtures/player" : gDir->str();
        fs::create_directories(media);
        auto make = [&](const std::string& name, const std::string& args) {
            std::string path = media + "/" + name;
            if (!fs::exists(path)) {
                std::string temp = gDir->str() + "/" + name;
                Shell("ffmpeg -nostdin -loglevel error -y " + args + " " + temp);
                fs::copy_file(temp, path + ".tmp" + std::to_string(getpid()), fs::copy_options::overwrite_existing);
                fs::rename(path + ".tmp" + std::to_string(getpid()), path);
            }
            return path;
        };
        // Eight stripes spell the frame number in binary (least bit on the left), 25 fps,
        // a key frame every second, with a tone.
        gCounter = make("counter.mp4",
                        "-f lavfi -i \"color=black:s=320x240:r=25:d=8,"
                        "geq=lum='255*mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)':cb=128:cr=128\" "
                        "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=8 -c:v libx264 -g 25 -crf 12 "
                        "-pix_fmt yuv420p -c:a aac -shortest");
        // The same as a camcorder stores it: H.264 and AAC in a transport stream, key frames
        // at 0 and 4 s only. Searched by its stamps, it lands after the key frame asked for.
        gCamcorder = make("counter.mts",
                          "-f lavfi -i \"color=black:s=320x240:r=25:d=8,"
                          "geq=lum='255*mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)':cb=128:cr=128\" "
                          "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=8 -c:v libx264 -g 100 "
                          "-keyint_min 100 -sc_threshold 0 -crf 12 -pix_fmt yuv420p -c:a aac -shortest -f mpegts");
        gBars = make("bars.mp4", "-f lavfi -i testsrc2=s=320x240:r=25:d=4 -c:v libx264 -crf 10 -pix_fmt yuv420p");
        gBack = make("back.bmp", "-f lavfi -i color=0x00ff00:s=64x48 -frames:v 1");
        // A clip filmed upright on a phone (blue, a red band at its top, a yellow block at
        // its left), stored as landscape pictures with a quarter turn clockwise in its
        // display matrix; ffmpeg 5.1 writes the tag's angle counter-clockwise when copying.
        gPhone = media + "/phone90.mov";
        if (!fs::exists(gPhone)) {
            const std::string raw = make("phone-stored.mp4",
                                         "-f lavfi -i \"color=c=blue:s=180x320:r=25:d=2,drawbox=x=0:y=0:w=180:h=40:"
                                         "color=red:t=fill,drawbox=x=0:y=70:w=54:h=70:color=yellow:t=fill,"
                                         "transpose=cclock\" -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
            const std::string temp = gPhone + ".tmp" + std::to_string(getpid()) + ".mov";
            Shell("ffmpeg -nostdin -loglevel error -y -i " + raw + " -c copy -metadata:s:v:0 rotate=270 " + temp);
            fs::rename(temp, gPhone);
        }
        // The same picture stored transposed, with a transposing matrix (a quarter turn and
        // a mirror), as a front camera may store it.
        gMirrored = media + "/mirrored90.mp4";
        if (!fs::exists(gMirrored)) {
            const std::string raw = make("mirror-stored.mp4",
                                         "-f lavfi -i \"color=c=blue:s=180x320:r=25:d=2,drawbox=x=0:y=0:w=180:h=40:"
                                         "color=red:t=fill,drawbox=x=0:y=70:w=54:h=70:color=yellow:t=fill,"
                                         "transpose=cclock_flip\" -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
            const std::string temp = gMirrored + ".tmp" + std::to_string(getpid()) + ".mp4";
            Shell("ffmpeg -nostdin -loglevel error -y -i " + raw + " -c copy -metadata:s:v:0 rotate=270 " + temp);
            ASSERT_TRUE(testsupport::MirrorDisplayMatrix(temp));
            fs::rename(temp, gMirrored);
        }
        // A DVD whose one chapter is two separately made programs, so that its stamps
        // restart 3 s in: frames 0-74 then 75-149 (the counter's stripes), 440 Hz then 880 Hz.
        gRestartDvd = media + "/restart";
        if (!fs::exists(gRestartDvd + "/VIDEO_TS/VIDEO_TS.IFO")) {
            std::string work = gDir->str() + "/restart";
            fs::create_directories(work);
            for (int part = 0; part < 2; ++part)
                Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=black:size=8x2:rate=25:duration=3,"
                      "format=yuv420p,geq=lum='if(mod(floor((N+" + std::to_string(75 * part) +
                      ")/pow(2\\,X))\\,2)\\,235\\,16)':cb=128:cr=128,scale=720:576:flags=neighbor\" -f lavfi -i "
                      "sine=frequency=" + std::to_string(440 * (part + 1)) + ":sample_rate=48000:duration=3 -map 0:v "
                      "-map 1:a -target pal-dvd -aspect 4:3 -g 15 -flags +cgop -sc_threshold 1000000000 -b:v 2000k "
                      "-ac 2 -threads 2 " + work + "/part" + std::to_string(part) + ".mpg");
            std::ofstream(work + "/dvd.xml") << "<dvdauthor dest=\"" << work << "/dvd\"><vmgm/><titleset><titles>"
                                              << "<video format=\"pal\" aspect=\"4:3\"/><audio lang=\"en\"/><pgc>"
                                              << "<vob file=\"" << work << "/part0.mpg\" chapters=\"0\"/>"
                                              << "<vob file=\"" << work << "/part1.mpg\"/></pgc></titles></titleset>"
                                              << "</dvdauthor>";
            Shell("VIDEO_FORMAT=PAL dvdauthor -x " + work + "/dvd.xml");
            // Each case runs in a process of its own, so another may have placed the disc
            // meanwhile: the rename is atomic, and the disc already there stands.
            std::error_code error;
            fs::rename(work + "/dvd", gRestartDvd, error);
            if (error) {
                ASSERT_TRUE(fs::exists(gRestartDvd + "/VIDEO_TS/VIDEO_TS.IFO")) << gRestartDvd << ": " << error.message();
            }
        }
    }
    void TearDown() override {
        close_sdl();
        delete gDir;
    }
};
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new Env);

// The back picture's green, through the encoders' rounding.
bool IsBack(COLORREF c) { return GetGValue(c) > 240 && GetRValue(c) < 16 && GetBValue(c) < 16; }

// Runs the window thread's messages until the condition holds (false after 90 s). The
// bound only ends a wait for what never comes: a clip played to its end under a thread
// checker on two busy processors takes several times its length.
template <typename F>
bool PumpUntil(F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < end) {
        Application->ProcessMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

HWND OpenWindow(int width = 320, int height = 240, const std::string& back = "") {
    EXPECT_EQ(initPlayOption("", back.c_str(), 0, 0, width, height), 0);
    HWND h = FindWindowA("SDL_app", nullptr);
    if (h) ShowWindow(h, SW_SHOW);
    Application->ProcessMessages();
    return h;
}

struct Bmp {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
// Reads a 24-bit bottom-up BMP as written by the player.
Bmp ReadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
    Bmp b;
    if (d.size() < 54) return b;
    auto u32 = [&d](int o) { return int(d[o] | d[o + 1] << 8 | d[o + 2] << 16 | d[o + 3] << 24); };
    int offset = u32(10);
    b.width = u32(18);
    int h = u32(22);
    b.height = std::abs(h);
    int stride = (b.width * 3 + 3) / 4 * 4;
    b.rgb.resize(std::size_t(b.width) * b.height * 3);
    for (int y = 0; y < b.height; ++y) {
        int sy = h > 0 ? b.height - 1 - y : y;
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < 3; ++c) {
                std::size_t at = std::size_t(offset) + std::size_t(sy) * stride + x * 3 + (2 - c);
                b.rgb[(std::size_t(y) * b.width + x) * 3 + c] = at < d.size() ? d[at] : 0;
            }
    }
    return b;
}

// The frame number the stripes of a picture spell; -1 when there is no picture.
int CounterOf(int width, const std::function<int(int x)>& luma) {
    if (width <= 0) return -1;
    int n = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (luma(int((bit + 0.5) * width / 8)) > 128) n |= 1 << bit;
    return n;
}

int CapturedCounter(const std::string& path) {
    if (morvCapture(path.c_str()) != 0) return -1;
    Bmp b = ReadBmp(path);
    return CounterOf(b.width, [&b](int x) { return b.rgb[(std::size_t(b.height / 2) * b.width + x) * 3 + 1]; });
}

int PanelCounter(HWND h) {
    return CounterOf(320, [h](int x) { return int(GetGValue(GetWindowSurfacePixel(h, x, 120))); });
}

// Time reports, as the callback saw them.
std::mutex gReportsMutex;
std::vector<PlayTimeInfo> gReports;
std::int32_t Record(PlayTimeInfo* t) {
    std::lock_guard lock(gReportsMutex);
    gReports.push_back(*t);
    return 0;
}
PlayerTimeCallback gRecord = &Record;
int EndReports() {
    std::lock_guard lock(gReportsMutex);
    int n = 0;
    for (auto& r : gReports) n += r.ended;
    return n;
}
void ClearReports() {
    std::lock_guard lock(gReportsMutex);
    gReports.clear();
}

// How long after the clip's start (its first stamp, of any stream) its pictures begin: a
// transport stream's sound may begin a little before them.
double PictureLead(const std::string& clip) {
    auto start = [&](const std::string& what) {
        return std::atof(testsupport::Capture("ffprobe -v error -select_streams v:0 -show_entries " + what +
                                              "=start_time -of csv=p=0 '" + clip + "'")
                             .c_str());
    };
    return start("stream") - start("format");
}

// Opening shows the first frame and each seek its target, in a file with an index of key
// frames and in a transport stream, which has none (a camcorder's clip): before its second
// key frame, between and after.
TEST(PreviewPlayer, SeeksLandOnTheTargetFrame) {
    HWND h = OpenWindow();
    ASSERT_TRUE(h);
    for (const std::string& clip : {gCounter, gCamcorder}) {
        SCOPED_TRACE(clip);
        const double lead = PictureLead(clip);
        ASSERT_EQ(openMediaFile(clip.c_str(), 0, 0), 0);
        std::string shot = gDir->str() + "/seek.bmp";
        ASSERT_TRUE(PumpUntil([&] { return CapturedCounter(shot) == 0; }))
            << "the first frame does not show on opening: " << CapturedCounter(shot);
        for (double target : {0.0, 3.0, 4.52, 1.0, 7.0, 0.0, 7.96}) {
            findDvdTimePlay(target);
            int want = std::max(0, int(std::lround((target - lead) * 25)));
            EXPECT_TRUE(PumpUntil([&] { return CapturedCounter(shot) == want && PanelCounter(h) == want; }))
                << "target " << target << " shows " << CapturedCounter(shot) << " on the panel " << PanelCounter(h);
        }
        ClearReports();
        setPlayerHandle(&gRecord);
        findDvdTimePlay(8.5);  // beyond the end: the stream ends
        EXPECT_TRUE(PumpUntil([] { return EndReports() == 1; }));
        setPlayerHandle(nullptr);
        stopPlay(1);
    }
}

// A list that played to its end stays open: a seek into it (a bar let go after the end
// came while it was held) shows the target and plays on from there to a second end,
// paused or playing as it was; a seek beyond the end still shows nothing.
TEST(PreviewPlayer, ASeekAfterTheEndPlaysFromTheTarget) {
    HWND h = OpenWindow();
    ASSERT_TRUE(h);
    std::string shot = gDir->str() + "/again.bmp";
    ClearReports();
    setPlayerHandle(&gRecord);
    ASSERT_EQ(openMediaFile(gCounter.c_str(), 6, 8), 0);
    startPlay(0);
    ASSERT_TRUE(PumpUntil([] { return EndReports() == 1; }));
    pausePlay();
    findDvdTimePlay(1);  // on the list's time line: 7 s into the clip
    EXPECT_TRUE(PumpUntil([&] { return CapturedCounter(shot) == 175 && PanelCounter(h) == 175; }))
        << "shows " << CapturedCounter(shot) << ", on the panel " << PanelCounter(h);
    startPlay(0);
    EXPECT_TRUE(PumpUntil([] { return EndReports() == 2; }));
    const int last = CapturedCounter(shot);
    EXPECT_GT(last, 175);
    findDvdTimePlay(2.5);
    EXPECT_EQ(CapturedCounter(shot), last) << "a seek beyond the end";
    setPlayerHandle(nullptr);
    stopPlay(1);
}

TEST(PreviewPlayer, SnapshotsByExtension) {
    OpenWindow();
    ASSERT_EQ(openMediaFile(gBars.c_str(), 0, 0), 0);
    findDvdTimePlay(2);
    std::string probe = gDir->str() + "/probe.bmp";
    // A capture waits until the seek's own picture is on show.
    ASSERT_TRUE(PumpUntil([&] { return morvCapture(probe.c_str()) == 0; }));
    Application->ProcessMessages();
    std::string ref = gDir->str() + "/ref.png";
    Shell("ffmpeg -nostdin -loglevel error -y -ss 2 -i " + gBars + " -frames:v 1 " + ref);
    struct Case {
        const char* name;
        const char* format;  // as identify names it; nullptr: refused
    } cases[] = {{"a.jpg", "JPEG"}, {"b.JPEG", "JPEG"}, {"c.bmp", "BMP"}, {"d.Png", "PNG"}, {"e.gif", nullptr},
                 {"noext", nullptr}};
    for (const Case& c : cases) {
        std::string path = gDir->str() + "/" + c.name;
        int r = morvCapture(path.c_str());
        if (!c.format) {
            EXPECT_NE(r, 0) << c.name;
            EXPECT_FALSE(fs::exists(path)) << c.name;
            continue;
        }
        ASSERT_EQ(r, 0) << c.name;
        std::string id = testsupport::Capture("identify -format '%m %w %h' " + testsupport::ShellQuote(path));
        EXPECT_EQ(id.substr(0, id.find(' ')).substr(0, std::strlen(c.format)), c.format) << c.name << ": " << id;
        EXPECT_EQ(id.substr(id.find(' ')), " 320 240") << c.name;
        std::string psnr = testsupport::Capture("compare -metric PSNR " + testsupport::ShellQuote(path) + " " + ref +
                                                " null: 2>&1");
        EXPECT_GT(std::atof(psnr.c_str()), 30.0) << c.name << " PSNR " << psnr;
    }
    for (const auto& e : fs::directory_iterator(gDir->path()))
        EXPECT_NE(e.path().extension(), ".part") << "a temporary name was left: " << e.path();
    EXPECT_NE(morvCapture((gDir->str() + "/no/such/folder/x.jpg").c_str()), 0);
    stopPlay(1);
    EXPECT_NE(morvCapture((gDir->str() + "/after-stop.jpg").c_str()), 0) << "nothing on show after a stop";
}

// Gray, flips, aspect and brightness, seen in the panel's pixels.
TEST(PreviewPlayer, PictureSettingsShowInThePanel) {
    HWND h = OpenWindow(400, 240, gBack);
    ASSERT_EQ(openMediaFile(gBars.c_str(), 0, 0), 0);
    auto px = [h](int x, int y) { return GetWindowSurfacePixel(h, x, y); };
    // 4:3 in a 400 x 240 panel: 320 x 240 in the middle, the back picture (green) beside it.
    ASSERT_TRUE(PumpUntil([&] { return px(200, 120) != px(10, 120); }));
    EXPECT_TRUE(IsBack(px(10, 120)));
    EXPECT_TRUE(IsBack(px(390, 120)));
    COLORREF left = px(60, 60), right = px(339, 60);
    auto settle = [&](auto done) { return PumpUntil(done); };

    horiFlipFlim();
    EXPECT_TRUE(settle([&] { return px(339, 60) == left && px(60, 60) == right; })) << "horizontal flip";
    noFlipFlim();
    EXPECT_TRUE(settle([&] { return px(60, 60) == left; }));

    grayFlim();
    EXPECT_TRUE(settle([&] {
        for (int x = 50; x < 350; x += 20) {
            COLORREF c = px(x, 100);
            if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c)) return false;
        }
        return true;
    })) << "gray";
    noEffectFlim();

    setPlayAspectRatio("16:9");  // 400 x 226 across the panel: the back picture above and below
    EXPECT_TRUE(settle([&] { return IsBack(px(200, 2)) && !IsBack(px(10, 120)); }));
    setPlayAspectRatio("original");
    leftCropFlim(160);  // the right half of the picture, shown at 160 x 240 scaled into the panel
    EXPECT_TRUE(settle([&] { return IsBack(px(100, 120)) && !IsBack(px(200, 120)); }));
    cropFlim();

    auto sum = [&] {
        long s = 0;
        for (int x = 50; x < 350; x += 10) s += GetRValue(px(x, 200)) + GetGValue(px(x, 200)) + GetBValue(px(x, 200));
        return s;
    };
    ASSERT_TRUE(settle([&] { return px(60, 60) == left; }));
    long before = sum();
    setBrightness(60);
    EXPECT_TRUE(settle([&] { return sum() > before + 3000; })) << "brighter";
    setBrightness(0);
    stopPlay(1);
    EXPECT_TRUE(settle([&] { return px(200, 120) == RGB(0, 0, 0); })) << "the idle picture (none given: black)";
}

// A list of two pieces of 1 s reports its time at least every 250 ms while it plays (5
// reports or more over its 2 s), on one time line of 2 s, and ends with one end report,
// the last. A busy machine may hold the playing thread back past several reports while
// the time goes on, so the list plays again (up to five times) when too few came: a
// player that reports less often never shows enough. Every round is judged whole.
TEST(PreviewPlayer, TimeReportsOfAListOfTwo) {
    OpenWindow();
    TitlePlayRecord r[2]{};
    for (auto& e : r) e.info.ifoPath = gCounter.c_str();
    r[0].startSecond = 1, r[0].endSecond = 2;
    r[1].startSecond = 5, r[1].endSecond = 6;
    std::size_t most = 0;
    for (int round = 0; round < 5 && most < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ClearReports();
        setPlayerHandle(&gRecord);
        ASSERT_EQ(openMultiTitleFile(r, 2), 0);
        startPlay(0);
        ASSERT_TRUE(PumpUntil([] { return EndReports() == 1; }));
        stopPlay(0);  // waits for the list's thread: whatever it reports after its end is in
        setPlayerHandle(nullptr);
        std::lock_guard lock(gReportsMutex);
        most = std::max(most, gReports.size());
        int last = -1, ends = 0;
        for (const auto& t : gReports) {
            ends += t.ended;
            EXPECT_EQ(t.lengthHours * 3600 + t.lengthMinutes * 60 + t.lengthSeconds, 2);
            int pos = t.hours * 3600 + t.minutes * 60 + t.seconds;
            EXPECT_GE(pos, last);
            EXPECT_LE(pos, 2);
            last = pos;
        }
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(gReports.back().ended, 1);
    }
    EXPECT_GE(most, 5u) << "reports in the round with the most";
}

std::atomic<int> gStopCalls{0};
std::int32_t StopInside(PlayTimeInfo* t) {
    if (!t->ended) stopPlay(1);
    ++gStopCalls;
    return 0;
}
PlayerTimeCallback gStopInside = &StopInside;

TEST(PreviewPlayer, ACallbackMayStopThePlayer) {
    OpenWindow();
    gStopCalls = 0;
    setPlayerHandle(&gStopInside);
    ASSERT_EQ(openMediaFile(gCounter.c_str(), 0, 3), 0);
    startPlay(0);
    EXPECT_TRUE(PumpUntil([] { return gStopCalls >= 1; }));
    // Stopped: no more reports, and the player opens the next list as usual.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(gStopCalls.load(), 1);
    setPlayerHandle(nullptr);
    std::string shot = gDir->str() + "/after.bmp";
    ASSERT_EQ(openMediaFile(gCounter.c_str(), 2, 3), 0);
    EXPECT_TRUE(PumpUntil([&] { return CapturedCounter(shot) == 50; }));
    stopPlay(1);
}

// A callback that stops the list: nothing of the stopped list shows after the stop and
// nothing of it can be captured (a frame due as the report came must not follow it).
std::atomic<int> gLateStops{0};
std::int32_t StopOnReport(PlayTimeInfo* t) {
    if (t->ended) return 0;
    stopPlay(1);
    ++gLateStops;
    return 0;
}
PlayerTimeCallback gStopOnReport = &StopOnReport;

TEST(PreviewPlayer, NoFrameShowsAfterACallbackStoppedTheList) {
    std::string idle = gDir->str() + "/idle-red.bmp";
    Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=0xff0000:s=32x24 -frames:v 1 " + idle);
    ASSERT_EQ(initPlayOption(idle.c_str(), "", 0, 0, 320, 240), 0);
    HWND h = FindWindowA("SDL_app", nullptr);
    ASSERT_TRUE(h);
    ShowWindow(h, SW_SHOW);
    auto isIdle = [h] {
        COLORREF c = GetWindowSurfacePixel(h, 160, 120);
        return GetRValue(c) > 240 && GetGValue(c) < 16 && GetBValue(c) < 16;
    };
    setPlayerHandle(&gStopOnReport);
    int shown = 0, captured = 0;
    const int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        int stops = gLateStops.load();
        ASSERT_EQ(openMediaFile(gBars.c_str(), 0, 0), 0);
        startPlay(0);
        ASSERT_TRUE(PumpUntil([&] { return gLateStops.load() > stops; })) << "round " << round;
        // Time for a frame rendered after the stop to reach the panel.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Application->ProcessMessages();
        shown += !isIdle();
        captured += morvCapture((gDir->str() + "/stopped.bmp").c_str()) == 0;
    }
    setPlayerHandle(nullptr);
    EXPECT_EQ(shown, 0) << "rounds of " << kRounds << " with a frame over the idle picture";
    EXPECT_EQ(captured, 0) << "rounds of " << kRounds << " whose stopped list could be captured";
    stopPlay(1);
}

// The idle and background pictures are named by the program: named pipes there are
// refused at once (the window shows no picture), never waited on.
TEST(PreviewPlayer, PicturesThatAreNamedPipesAreRefusedAtOnce) {
    const std::string idle = gDir->str() + "/idle.fifo", back = gDir->str() + "/back.fifo";
    ASSERT_EQ(mkfifo(idle.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(back.c_str(), 0600), 0);
    bool waited = false;
    EXPECT_EQ(testsupport::RunReleasingPipes({idle, back}, waited,
                                             [&] { return initPlayOption(idle.c_str(), back.c_str(), 0, 0, 160, 120); }),
              0);
    EXPECT_FALSE(waited) << "the player waited in an open of a pipe";
    fs::remove(idle);
    fs::remove(back);
}

// Nothing of what cannot be played plays for a moment: the idle picture shows and the end
// is reported.
TEST(PreviewPlayer, WhatCannotPlayShowsTheIdlePictureAndEnds) {
    std::string idle = gDir->str() + "/idle.bmp";
    Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=0x0000ff:s=32x24 -frames:v 1 " + idle);
    ASSERT_EQ(initPlayOption(idle.c_str(), "", 0, 0, 160, 120), 0);
    HWND h = FindWindowA("SDL_app", nullptr);
    ShowWindow(h, SW_SHOW);
    std::string garbage = gDir->Write("garbage.mp4", std::string(5000, 'x')).string();
    std::string truncated = gDir->str() + "/truncated.mp4";
    fs::copy_file(gCounter, truncated);
    fs::resize_file(truncated, 3000);
    // A playlist that names a clip of another folder is no film of its own: it ends like
    // any file that cannot be played, without playing that clip for a moment.
    std::string list = gDir->Write("movie.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:8\n#EXTINF:8,\n" + gCounter +
                                                    "\n#EXT-X-ENDLIST\n").string();
    setPlayerHandle(&gRecord);
    struct Case {
        const char* what;
        std::string path;
        int start, end;
    } cases[] = {{"missing", gDir->str() + "/none.mp4", 0, 2}, {"garbage", garbage, 0, 2},
                 {"truncated", truncated, 0, 2},           {"start after end", gCounter, 3, 2},
                 {"a folder", gDir->str(), 0, 2},          {"a list naming another file", list, 0, 2}};
    for (const Case& c : cases) {
        ClearReports();
        openMediaFile(c.path.c_str(), c.start, c.end);
        startPlay(0);
        EXPECT_TRUE(PumpUntil([&] {
            COLORREF px = GetWindowSurfacePixel(h, 80, 60);
            return EndReports() == 1 && GetBValue(px) > 240 && GetRValue(px) < 16 && GetGValue(px) < 16;
        })) << c.what << ": " << EndReports() << " end reports, pixel " << std::hex << GetWindowSurfacePixel(h, 80, 60);
        std::lock_guard lock(gReportsMutex);
        for (const PlayTimeInfo& r : gReports)
            EXPECT_EQ(r.ended, 1) << c.what << ": a time report while playing, at " << r.seconds << " s";
    }
    ClearReports();
    DvdChapter chapter{};
    chapter.lengthMs = 2000;
    DvdPlaybackInfo info{};
    info.titleNumberPlus1 = 1;
    info.ifoPath = "/nowhere/VIDEO_TS/VTS_01_0.IFO";
    info.titleSetNumber = info.titleSetTitle = 1;
    info.chapterCount = 1;
    info.chapters = &chapter;
    openDvdFile(&info, 0, 0);
    EXPECT_TRUE(PumpUntil([] { return EndReports() == 1; })) << "missing IFO";
    openMultiTitleFile(nullptr, 3);
    startPlay(0);
    pausePlay();
    findDvdTimePlay(1e300);
    stopPlay(0);
    stopPlay(1);
    setPlayerHandle(nullptr);
}

TEST(PreviewPlayer, InitAndCloseLeaveOneWindow) {
    HWND previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(initPlayOption("", "", 0, 0, 100 + i, 80), 0);
        HWND h = FindWindowA("SDL_app", nullptr);
        ASSERT_TRUE(h);
        if (previous) {
            EXPECT_FALSE(IsWindow(previous)) << "a second call replaces the window";
        }
        RECT rc{};
        GetClientRect(h, &rc);
        EXPECT_EQ(rc.right, 100 + i);
        previous = h;
        if (i % 2) {
            close_sdl();
            close_sdl();
            EXPECT_FALSE(IsWindow(h));
            EXPECT_EQ(FindWindowA("SDL_app", nullptr), nullptr);
            previous = nullptr;
        }
    }
    // A window of size 0 is made and paints nothing.
    ASSERT_EQ(initPlayOption("", "", 0, 0, 0, 0), 0);
    ASSERT_EQ(openMediaFile(gBars.c_str(), 0, 1), 0);
    startPlay(0);
    Application->ProcessMessages();
    close_sdl();
    startPlay(0);  // after close: nothing happens
    EXPECT_EQ(FindWindowA("SDL_app", nullptr), nullptr);
}

// Many threads calling in any order: no crash, hang or leak.
TEST(PreviewPlayer, CallsFromSeveralThreads) {
    OpenWindow();
    std::atomic<bool> go{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t, &go] {
            for (int i = 0; go && i < 6; ++i) {
                openMediaFile(gBars.c_str(), 0, 2);
                startPlay(0);
                setBrightness(10 * t);
                findDvdTimePlay(1.0);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                pausePlay();
                stopPlay(i % 2);
            }
        });
    for (auto& th : threads) th.join();
    Application->ProcessMessages();
    stopPlay(1);
    SUCCEED();
}


// A title as the program hands it over, filled from the reader's record.
DvdPlaybackInfo InfoOf(const DvdTitle& d, int audioId, int subtitleId) {
    DvdPlaybackInfo info{};
    info.titleNumberPlus1 = d.titleNumber + 1;
    info.ifoPath = d.ifoPath;
    info.titleSetNumber = d.titleSetNumber;
    info.titleSetTitle = d.titleSetTitle;
    info.chapterCount = d.chapterCount;
    info.chapters = d.chapters;
    info.audioId = audioId;
    info.subtitleId = subtitleId;
    std::memcpy(info.palette, d.palette, sizeof info.palette);
    return info;
}

// The fixture's title as the program hands it over.
DvdPlaybackInfo FixtureTitle(int title, int audioId, int subtitleId) {
    static DvdDisc* disc = nullptr;
    if (!disc) {
        auto fx = lumacast::fixtures::LoadDvdFixture();
        EXPECT_EQ(parseDVD(&disc, fx.root.c_str(), 0), DVD_OK);
    }
    DvdPlaybackInfo info{};
    if (!disc) return info;
    int n = 0;
    for (int s = 0; s < disc->titleSetCount; ++s)
        for (int t = 0; t < disc->titleSets[s].titleCount; ++t, ++n) {
            const DvdTitle& d = disc->titleSets[s].titles[t];
            if (d.titleNumber == title) info = InfoOf(d, audioId, subtitleId);
        }
    return info;
}

// A chapter whose stamps restart plays on one time line: every picture in turn, positions
// that only grow, the whole length; seeks behind the restart land on their frame.
TEST(PreviewPlayerDvd, StampsRestartingInsideAChapterKeepOneTimeLine) {
    DvdDisc* disc = nullptr;
    ASSERT_EQ(parseDVD(&disc, gRestartDvd.c_str(), 0), DVD_OK);
    ASSERT_TRUE(disc->titleSetCount >= 1 && disc->titleSets[0].titleCount >= 1);
    const DvdTitle& title = disc->titleSets[0].titles[0];
    ASSERT_EQ(title.chapterCount, 1);
    DvdPlaybackInfo info = InfoOf(title, 0, -1);

    HWND h = OpenWindow();
    // A report in the last second shows the time line went on past the restart. A busy
    // machine may hold the playing thread back over that whole second, so the chapter
    // plays again (up to three times) when none came there; every round is judged whole.
    int reached = 0;
    for (int round = 0; round < 3 && reached < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ClearReports();
        setPlayerHandle(&gRecord);
        ASSERT_EQ(openDvdFile(&info, 0, 0), 0);
        // The chapter opens on the first program's first picture.
        std::vector<int> shown;
        ASSERT_TRUE(PumpUntil([&] { return PanelCounter(h) == 0; })) << PanelCounter(h);
        shown.push_back(0);
        startPlay(0);
        auto read = [&] {
            int n = PanelCounter(h);
            if (shown.back() != n) shown.push_back(n);
            return n;
        };
        ASSERT_TRUE(PumpUntil([&] {
            read();
            return EndReports() == 1;
        }));
        // On to the second program's last picture, which may reach the panel after the end
        // report (its paint is a message of the window's thread).
        EXPECT_TRUE(PumpUntil([&] { return read() == 149; })) << "the last picture shown: " << shown.back();
        setPlayerHandle(nullptr);
        {
            std::lock_guard lock(gReportsMutex);
            int last = -1;
            for (const auto& t : gReports) {
                int pos = t.hours * 3600 + t.minutes * 60 + t.seconds;
                EXPECT_GE(pos, last);
                last = pos;
                if (!t.ended) reached = std::max(reached, pos);
                EXPECT_EQ(t.lengthSeconds, 6);
            }
        }
        int backwards = 0;
        for (std::size_t i = 1; i < shown.size(); ++i) backwards += shown[i] < shown[i - 1];
        EXPECT_EQ(backwards, 0) << "the pictures show in their order";
    }
    EXPECT_GE(reached, 5) << "the pictures after the restart play too";

    ASSERT_EQ(openDvdFile(&info, 0, 0), 0);
    std::string shot = gDir->str() + "/restart.bmp";
    for (double target : {4.52, 1.0, 3.2, 5.4}) {
        findDvdTimePlay(target);
        int want = int(std::lround(target * 25));
        EXPECT_TRUE(PumpUntil([&] { return CapturedCounter(shot) == want; }))
            << "target " << target << " shows " << CapturedCounter(shot);
    }
    stopPlay(1);
}

// A forward seek past a restart that has not played yet lands on its frame: chapter 1 of
// the timing fixture's second title (tests/fixtures/make_timing_dvd.sh) is two separately
// made programs of 1.2 s, whose stamps alone do not give the restart away at opening.
TEST(PreviewPlayerDvd, ForwardSeekPastARestartNotYetPlayedLandsOnItsFrame) {
    DvdDisc* disc = nullptr;
    const std::string root = std::string(std::getenv("LUMACAST_BUILD_DIR")) + "/fixtures/dvd_timing";
    ASSERT_EQ(parseDVD(&disc, root.c_str(), 0), DVD_OK);
    ASSERT_GE(disc->titleSetCount, 2);
    const DvdTitle& title = disc->titleSets[1].titles[0];
    ASSERT_EQ(title.chapterCount, 3);
    DvdPlaybackInfo info = InfoOf(title, 0, -1);
    OpenWindow();
    const std::string shot = gDir->str() + "/forward.bmp";
    for (double target : {1.8, 2.2}) {
        ASSERT_EQ(openDvdFile(&info, 1, 0), 0);
        findDvdTimePlay(target);
        const int want = int(std::lround(target * 25));
        EXPECT_TRUE(PumpUntil([&] { return CapturedCounter(shot) == want; }))
            << "target " << target << " shows " << CapturedCounter(shot);
    }
    stopPlay(1);
}

// ImageMagick's PSNR of two pictures of one size (0 when they cannot be compared).
double Psnr(const std::string& a, const std::string& b) {
    std::string out = testsupport::Capture("compare -metric PSNR " + testsupport::ShellQuote(a) + " " +
                                           testsupport::ShellQuote(b) + " null: 2>&1");
    if (out.rfind("inf", 0) == 0) return 1000;
    return std::atof(out.c_str());
}

// A capture right after opening an item, or right after a seek, holds the picture asked
// for, as ffmpeg decodes it: never the picture from before the seek, and on a DVD not a
// later key frame's either.
TEST(PreviewPlayer, ACaptureRightAfterASeekShowsTheTarget) {
    auto fx = lumacast::fixtures::LoadDvdFixture();
    DvdPlaybackInfo title0 = FixtureTitle(0, 0, -1);  // NTSC, 4 s, a key frame every 0.5 s
    ASSERT_TRUE(title0.ifoPath);
    struct Case {
        const char* what;
        std::function<int()> open;
        std::string source;  // what ffmpeg decodes: the frames from the start
        double fps;
        std::vector<double> targets;
    } cases[] = {
        {"file", [] { return openMediaFile(gBars.c_str(), 0, 0); }, gBars, 25, {2.0, 0.6, 3.2, 1.36, 2.52, 0.2}},
        {"DVD title", [&title0] { return openDvdFile(&title0, 0, 0); }, fx.videoTs + "/VTS_01_1.VOB", 30000.0 / 1001,
         {1.3, 3.4, 0.7, 2.8}},
    };
    OpenWindow();
    for (const Case& c : cases) {
        ASSERT_EQ(c.open(), 0) << c.what;
        std::string shot = gDir->str() + "/after-seek.png";
        // First the capture right after opening (the item's first picture), then one
        // right after each seek.
        for (std::size_t i = 0; i <= c.targets.size(); ++i) {
            const double target = i == 0 ? 0 : c.targets[i - 1];
            if (i > 0) findDvdTimePlay(target);
            // A capture waits a bounded time for the picture asked for and is refused while
            // a busy machine has not shown it yet: asked again, it never gives another.
            ASSERT_TRUE(PumpUntil([&] { return morvCapture(shot.c_str()) == 0; }))
                << c.what << (i == 0 ? std::string(" right after opening") : " at " + std::to_string(target));
            std::string id = testsupport::Capture("identify -format '%w:%h' " + shot);
            int frame = int(std::lround(target * c.fps));
            std::string ref = gDir->str() + "/ref.png";
            Shell("ffmpeg -nostdin -loglevel error -y -i " + c.source + " -vf 'select=eq(n\\," +
                  std::to_string(frame) + "),scale=" + id + "' -frames:v 1 " + ref);
            double psnr = Psnr(shot, ref);
            EXPECT_GT(psnr, 30.0) << c.what << " at " << target << " s (frame " << frame << "): " << psnr << " dB";
        }
        stopPlay(1);
    }
}

// What the bar of the interlaced fixture (tests/fixtures/make_interlaced.sh) looks like
// across the middle third of a picture, column by column (the mean of its rows): bright
// columns (the bar) and columns between bright and dark (a second field's ghost, or an edge).
struct BarRow {
    int bright = 0, ghost = 0;
};
BarRow BarsOf(int width, int height, const std::function<int(int x, int y)>& luma) {
    BarRow r;
    for (int x = 0; x < width; ++x) {
        long sum = 0;
        for (int y = height / 3; y < 2 * height / 3; ++y) sum += luma(x, y);
        const double mean = double(sum) / (2 * height / 3 - height / 3);
        r.bright += mean > 180;
        r.ghost += mean > 60 && mean <= 180;
    }
    return r;
}

// An interlaced DVD shows one field's moment in every picture, in the panel and in a
// snapshot (the bar once, without the ghost of the other field), and a snapshot is the
// picture ffmpeg's same deinterlacer makes; a file that says its pictures are whole is
// shown as it is, however woven its lines look.
TEST(PreviewPlayerDvd, InterlacedPicturesShowOneMoment) {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string root = std::string(build) + "/fixtures/interlaced";
    DvdDisc* disc = nullptr;
    ASSERT_EQ(parseDVD(&disc, root.c_str(), 0), DVD_OK);
    DvdPlaybackInfo title = InfoOf(disc->titleSets[0].titles[0], 0, -1);
    const std::string woven = root + "/woven.mpg";
    struct Case {
        const char* what;
        std::function<int()> open;
        std::string source;
        bool interlaced;
        std::vector<double> targets;
    } cases[] = {
        {"interlaced DVD", [&title] { return openDvdFile(&title, 0, 0); }, root + "/VIDEO_TS/VTS_01_1.VOB", true,
         {0.5, 1.2}},
        {"progressive file of woven lines", [&woven] { return openMediaFile(woven.c_str(), 0, 0); }, woven, false,
         {0.5}},
    };
    HWND h = OpenWindow();
    ASSERT_TRUE(h);
    for (const Case& c : cases) {
        ASSERT_EQ(c.open(), 0) << c.what;
        for (double target : c.targets) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(target) + " s");
            findDvdTimePlay(target);
            const std::string shot = gDir->str() + "/interlaced.bmp";
            ASSERT_EQ(morvCapture(shot.c_str()), 0);
            Bmp b = ReadBmp(shot);
            ASSERT_EQ(b.width, 640);
            ASSERT_EQ(b.height, 480);
            BarRow snapshot = BarsOf(b.width, b.height, [&b](int x, int y) {
                return int(b.rgb[(std::size_t(y) * b.width + x) * 3 + 1]);
            });
            // The panel shows the same picture at 320 x 240 once it is painted.
            BarRow panel;
            auto panelBars = [h] {
                return BarsOf(320, 240, [h](int x, int y) { return int(GetGValue(GetWindowSurfacePixel(h, x, y))); });
            };
            EXPECT_TRUE(PumpUntil([&] { return (panel = panelBars()).bright > 0; }));
            const std::string ref = gDir->str() + "/interlaced-ref.png";
            Shell("ffmpeg -nostdin -loglevel error -y -i " + c.source + " -vf 'select=eq(n\\," +
                  std::to_string(std::lround(target * 30000 / 1001)) + ")" + (c.interlaced ? ",pp=ci" : "") +
                  ",scale=640:480' -frames:v 1 " + ref);
            EXPECT_GT(Psnr(shot, ref), 30.0);
            if (c.interlaced) {
                EXPECT_LE(snapshot.ghost, 3) << "bright " << snapshot.bright;
                EXPECT_NEAR(snapshot.bright, 64 * 640 / 720, 3);
                EXPECT_LE(panel.ghost, 3) << "bright " << panel.bright;
            } else {
                EXPECT_GE(snapshot.ghost, 30) << "bright " << snapshot.bright;
                EXPECT_GE(panel.ghost, 15) << "bright " << panel.bright;
            }
        }
        stopPlay(1);
    }
}

// The length in a time report is rounded to the nearest second, as the DVD reader rounds
// a chapter's length.
TEST(PreviewPlayerDvd, ReportedLengthRoundsAsTheDvdReaderDoes) {
    DvdDisc* disc = nullptr;
    ASSERT_EQ(parseDVD(&disc, gRestartDvd.c_str(), 0), DVD_OK);
    const DvdTitle& title = disc->titleSets[0].titles[0];
    ASSERT_EQ(title.chapterCount, 1);
    OpenWindow();
    setPlayerHandle(&gRecord);
    for (int ms : {4800, 4400, 4500, 5499}) {
        DvdChapter chapter = title.chapters[0];
        chapter.lengthMs = ms;
        DvdPlaybackInfo info = InfoOf(title, 0, -1);
        info.chapters = &chapter;
        ClearReports();
        ASSERT_EQ(openDvdFile(&info, 1, 0), 0);
        findDvdTimePlay(100);  // beyond the end: the end report
        ASSERT_TRUE(PumpUntil([] { return EndReports() == 1; })) << ms;
        std::lock_guard lock(gReportsMutex);
        EXPECT_EQ(gReports.back().lengthSeconds, (ms + 500) / 1000) << ms << " ms";
    }
    setPlayerHandle(nullptr);
    stopPlay(1);
}

// Plays `r` to its end through SDL's disk driver, which keeps in `raw` the sound queued on
// the device, then puts the dummy driver back: the samples played (48 kHz stereo 16-bit, as
// bytes). `delayMs`: how long the device waits for each block (0: the driver's own pace).
std::string PlayedSound(TitlePlayRecord& r, const std::string& raw, int delayMs = 0) {
    close_sdl();  // the sound device is made anew with the disk driver
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (delayMs > 0) setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
    OpenWindow();
    ClearReports();
    setPlayerHandle(&gRecord);
    const bool opened = openMultiTitleFile(&r, 1) == 0;
    EXPECT_TRUE(opened);
    if (opened) {
        startPlay(0);
        EXPECT_TRUE(PumpUntil([] { return EndReports() == 1; }));
    }
    setPlayerHandle(nullptr);
    close_sdl();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIODELAY");
    std::ifstream in(raw, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The chosen audio stream is the one heard: the disk driver keeps what was played.
TEST(PreviewPlayerDvd, TheChosenAudioStreamIsHeard) {
    for (auto [audioId, tone] : {std::pair{1, 880}, std::pair{0, 440}}) {
        TitlePlayRecord r{};
        r.info = FixtureTitle(0, audioId, -1);
        ASSERT_TRUE(r.info.ifoPath);
        r.startSecond = 1;  // across the chapter boundary at 2 s
        r.endSecond = 3;
        const std::string bytes = PlayedSound(r, gDir->str() + "/sound" + std::to_string(tone) + ".raw");
        std::vector<std::int16_t> left;
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
            left.push_back(std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
        // The tone from the distance of rises through zero within unbroken sound (a slow
        // machine may leave gaps where the device ran dry).
        std::vector<int> periods;
        std::size_t lastRise = 0, lastSilence = 0;
        for (std::size_t i = 1; i < left.size(); ++i) {
            if (left[i] == 0 && left[i - 1] == 0) lastSilence = i;
            if (left[i - 1] < 0 && left[i] >= 0) {
                if (lastRise > lastSilence) periods.push_back(int(i - lastRise));
                lastRise = i;
            }
        }
        ASSERT_GE(periods.size(), std::size_t(tone / 2)) << "at least half a second of sound";
        std::sort(periods.begin(), periods.end());
        double rises = 48000.0 / periods[periods.size() / 2];
        EXPECT_NEAR(rises, tone, tone * 0.03) << "audio stream " << audioId;
    }
}

// Sound stamped 15 ms early on every other frame (as screen recorders stamp it on arrival)
// plays on unbroken: the sound queued on the device, kept by the disk driver, has no
// dropout and no click (its tone has none of its own; 15 ms is no whole number of its
// periods, so a cut shows).
TEST(PreviewPlayer, JitteredSoundStampsPlayOnUnbroken) {
    const std::string jitter = gDir->str() + "/jitter.mkv", raw = gDir->str() + "/jitter.raw";
    Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=160x120:r=25:d=3 -f lavfi -i "
          "sine=frequency=440:sample_rate=48000:duration=3 -c:v libx264 -preset ultrafast -c:a aac "
          "-bsf:a 'setts=ts=TS-15*mod(N\\,2)' " + jitter);
    // A busy machine may hold the player back until the device ran dry, which breaks the
    // sound whatever its stamps: the clip plays again (up to three times) when a round was
    // broken. Stamps that cut the sound break every round.
    convtest::SoundBreaks breaks;
    for (int round = 0; round < 3 && (round == 0 || !breaks.None()); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TitlePlayRecord r{};
        r.info.ifoPath = jitter.c_str();
        r.startSecond = 0;
        r.endSecond = 3;
        // The device takes its blocks at about half the real pace, so that it never runs dry
        // on a slow machine: the player keeps to the sound's own clock.
        std::string bytes = PlayedSound(r, raw, 40);
        // The sound queued, from its first sample to its last (the device plays silence
        // before and after), as a WAV file (48 kHz stereo 16-bit) for the check.
        const std::size_t first = bytes.find_first_not_of('\0') / 4 * 4, last = bytes.find_last_not_of('\0') / 4 * 4 + 4;
        ASSERT_NE(bytes.find_first_not_of('\0'), std::string::npos) << "no sound";
        bytes = bytes.substr(first, last - first);
        ASSERT_GT(bytes.size(), 48000u * 4 * 2) << "at least two seconds of sound";
        std::string wav = "RIFF";
        const auto put = [&wav](std::uint32_t v, int size) {
            for (int i = 0; i < size; ++i) wav += char(v >> (8 * i) & 0xff);
        };
        put(std::uint32_t(36 + bytes.size()), 4);
        wav += "WAVEfmt ";
        put(16, 4), put(1, 2), put(2, 2), put(48000, 4), put(48000 * 4, 4), put(4, 2), put(16, 2);
        wav += "data";
        put(std::uint32_t(bytes.size()), 4);
        std::ofstream(gDir->str() + "/jitter.wav", std::ios::binary) << wav << bytes;
        breaks = convtest::Breaks(gDir->str() + "/jitter.wav");
    }
    EXPECT_TRUE(breaks.None()) << breaks.Describe();
}

// A chosen sub-picture stream shows in the picture, in the title's colours.
TEST(PreviewPlayerDvd, TheChosenSubtitleShows) {
    HWND h = OpenWindow();
    std::vector<COLORREF> pictures[2];
    Bmp snapshots[2];
    for (int subtitleId : {-1, 0}) {
        DvdPlaybackInfo info = FixtureTitle(0, 0, subtitleId);
        ASSERT_EQ(openDvdFile(&info, 0, 0), 0);
        std::string probe = gDir->str() + "/sub.bmp";
        ASSERT_TRUE(PumpUntil([&] { return morvCapture(probe.c_str()) == 0; }));
        findDvdTimePlay(1.5);  // "Subtitle 2" shows from 1.1 to 1.9 s
        // The snapshot (taken once the seek's picture is on show) holds what the panel
        // shows, the sub-picture included.
        std::string shot = gDir->str() + "/sub" + std::to_string(subtitleId + 1) + ".bmp";
        ASSERT_EQ(morvCapture(shot.c_str()), 0);
        snapshots[subtitleId + 1] = ReadBmp(shot);
        // The panel follows with its next repaint. Without the sub-picture it is sampled as
        // it stands (should the repaint still be on its way, the picture from before the
        // seek could only differ more from the second); with it, until the text shows.
        auto sample = [&] {
            std::vector<COLORREF> pic;
            for (int y = 150; y < 240; y += 2)
                for (int x = 0; x < 320; x += 2) pic.push_back(GetWindowSurfacePixel(h, x, y));
            return pic;
        };
        auto differing = [&](const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
            std::size_t n = 0;
            for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
            return n;
        };
        Application->ProcessMessages();
        if (subtitleId < 0) {
            pictures[0] = sample();
        } else {
            EXPECT_TRUE(PumpUntil([&] { return differing(pictures[0], pictures[1] = sample()) > 50; }))
                << "the text of the sub-picture: " << differing(pictures[0], pictures[1]) << " samples differ";
        }
    }
    ASSERT_EQ(snapshots[0].rgb.size(), snapshots[1].rgb.size());
    std::size_t snapshotDiffer = 0;
    for (std::size_t i = 0; i < snapshots[0].rgb.size(); i += 3)
        snapshotDiffer += std::abs(int(snapshots[0].rgb[i]) - int(snapshots[1].rgb[i])) > 40;
    EXPECT_GT(snapshotDiffer, 50u) << "the sub-picture in the snapshot";
    stopPlay(1);
}

// The chapter-joins fixture (tests/fixtures/make_join_dvd.sh): chapters at 0, 2, 16 and
// 19 s of pictures that show their numbers as ten bars, full height; a sub-picture event
// from 1 to 17 s and one from 20 to 21 s, drawn near the bottom.
struct JoinShot {
    int number = -1;        // the picture's number, from its bars
    long differing = 0;     // pixels near the bottom unlike their bar
};

// What a snapshot of the fixture shows.
JoinShot ReadJoinShot(const std::string& path) {
    JoinShot shot;
    if (morvCapture(path.c_str()) != 0) return shot;
    const Bmp b = ReadBmp(path);
    if (b.width < 10 || b.height < 10) return shot;
    auto green = [&b](int x, int y) { return int(b.rgb[(std::size_t(y) * b.width + x) * 3 + 1]); };
    const int barRow = b.height / 3;
    shot.number = 0;
    for (int bar = 0; bar < 10; ++bar)
        if (green(int((bar + 0.5) * b.width / 10), barRow) > 128) shot.number |= 1 << bar;
    for (int y = b.height * 3 / 4; y < b.height * 24 / 25; ++y)
        for (int x = 0; x < b.width; ++x) shot.differing += std::abs(green(x, y) - green(x, barRow)) > 96;
    return shot;
}

// What the 320x240 panel shows of the fixture, as the window thread last painted it: the
// number its bars spell, and the pixels near the bottom of the 16:9 picture (which fills
// rows 30 to 210) unlike their bar. Cheap enough to read at every turn of the message loop.
JoinShot PanelShot(HWND h) {
    auto green = [h](int x, int y) { return int(GetGValue(GetWindowSurfacePixel(h, x, y))); };
    JoinShot shot;
    shot.number = 0;
    for (int bar = 0; bar < 10; ++bar)
        if (green(int((bar + 0.5) * 32), 100) > 128) shot.number |= 1 << bar;
    for (int y = 165; y < 202; ++y)
        for (int x = 0; x < 320; ++x) shot.differing += std::abs(green(x, y) - green(x, 100)) > 96;
    return shot;
}

// An event that began in the first chapter still shows after the join into the third, 15 s
// after it began: played across the join, with the chapter opened alone, and searched to in
// the title, also again after it was forgotten; once it ended, nothing shows. The preview
// emptied its sub-pictures at each chapter, and a search empties them too.
TEST(PreviewPlayerDvd, AnEventAcrossAJoinStaysOnScreen) {
    DvdDisc* disc = nullptr;
    const std::string root = std::string(std::getenv("LUMACAST_BUILD_DIR")) + "/fixtures/dvd_joins";
    ASSERT_EQ(parseDVD(&disc, root.c_str(), 0), DVD_OK);
    const DvdTitle& title = disc->titleSets[0].titles[0];
    ASSERT_EQ(title.chapterCount, 4);
    const double rate = 30000.0 / 1001, join = title.chapters[2].startMs / 1000.0, ends = 17;
    auto frame = [&](double seconds) { return int(std::lround(seconds * rate)); };
    const int joinFrame = frame(join), endFrame = frame(ends), nextEvent = frame(20);
    const std::string shot = gDir->str() + "/join.bmp";
    HWND h = OpenWindow();
    // Without the subtitle nothing differs from the bars.
    DvdPlaybackInfo plain = InfoOf(title, 0, -1), info = InfoOf(title, 0, 0);
    long quiet = 0;
    // Where it shows, over a thousand pixels of its text differ from the bars.
    auto shows = [&](const JoinShot& s) { return s.differing > quiet + 300; };
    // The picture a search or an opening shows, read once it is on show with what belongs
    // on it: the event still showing there is found by a walk back beside the playing
    // thread, which puts it on the paused picture when done (late on a busy machine).
    auto searched = [&](int number, bool event) {
        JoinShot s;
        PumpUntil([&] { return std::abs((s = ReadJoinShot(shot)).number - number) <= 2 && (!event || shows(s)); });
        return s;
    };
    ASSERT_EQ(openDvdFile(&plain, 0, 0), 0);
    findDvdTimePlay(join + 0.5);
    const JoinShot none = searched(frame(join + 0.5), false);
    ASSERT_NEAR(none.number, frame(join + 0.5), 2);
    quiet = none.differing;

    // Played over the join: every picture shown from the join to the event's end carries
    // it, and none after. The panel is read at every turn of the message loop, as the
    // window thread painted it, each picture with the number its bars spell: a busy
    // machine that paints late only shows fewer of the pictures, and a play that showed
    // none of the event's last second is played again, from the title opened afresh (a
    // pause may land after the next search, which would then play on). On the panel the
    // event shows when more pixels differ than half-way between the plain title's picture
    // and the event's picture before the join.
    auto panelAt = [&](int number) {
        JoinShot p;
        EXPECT_TRUE(PumpUntil([&] { return std::abs((p = PanelShot(h)).number - number) <= 2; }))
            << "the panel shows picture " << p.number << " for " << number;
        return p;
    };
    ASSERT_EQ(openDvdFile(&plain, 0, 0), 0);
    findDvdTimePlay(join + 0.5);
    const long panelQuiet = panelAt(frame(join + 0.5)).differing;
    int within = 0, after = 0;
    for (int attempt = 0; attempt < 10 && (within == 0 || after == 0); ++attempt) {
        ASSERT_EQ(openDvdFile(&info, 0, 0), 0);
        findDvdTimePlay(join - 0.7);
        JoinShot s = searched(frame(join - 0.7), true);
        ASSERT_NEAR(s.number, frame(join - 0.7), 2) << "the search's picture";
        EXPECT_TRUE(shows(s)) << "in the second chapter, searched to: " << s.differing;
        const long panelEvent = panelAt(frame(join - 0.7)).differing;
        ASSERT_GT(panelEvent, panelQuiet + 50) << "the event on the panel before the join";
        auto panelShows = [&](const JoinShot& p) { return p.differing > (panelQuiet + panelEvent) / 2; };
        startPlay(0);
        std::vector<JoinShot> shown;
        EXPECT_TRUE(PumpUntil([&] {
            shown.push_back(PanelShot(h));
            return shown.back().number >= endFrame + 10;
        })) << "played to picture " << shown.back().number;
        pausePlay();
        for (const JoinShot& p : shown) {
            // The pictures next to the event's end may show it or not.
            if (p.number >= joinFrame && p.number < endFrame - 1) {
                ++within;
                EXPECT_TRUE(panelShows(p)) << "after the join, picture " << p.number << ": " << p.differing
                                           << " against " << panelQuiet << " and " << panelEvent;
            } else if (p.number > endFrame + 1 && p.number < nextEvent) {
                ++after;
                EXPECT_FALSE(panelShows(p)) << "after the event's end, picture " << p.number << ": " << p.differing
                                            << " against " << panelQuiet << " and " << panelEvent;
            }
        }
    }
    EXPECT_GT(within, 0) << "no picture between the join and the event's end was painted while playing";
    EXPECT_GT(after, 0) << "no picture after the event's end was painted while playing";
    JoinShot s;
    // Searched back to just after the join: the event was forgotten meanwhile.
    findDvdTimePlay(join + 0.3);
    s = searched(frame(join + 0.3), true);
    EXPECT_NEAR(s.number, frame(join + 0.3), 2);
    EXPECT_TRUE(shows(s)) << "searched back, picture " << s.number << ": " << s.differing;

    // Searched to from the title's start.
    ASSERT_EQ(openDvdFile(&info, 0, 0), 0);
    findDvdTimePlay(join + 0.6);
    s = searched(frame(join + 0.6), true);
    EXPECT_NEAR(s.number, frame(join + 0.6), 2);
    EXPECT_TRUE(shows(s)) << "searched to, picture " << s.number << ": " << s.differing;

    // The third chapter alone, from its first picture.
    ASSERT_EQ(openDvdFile(&info, 3, 0), 0);
    s = searched(joinFrame, true);
    EXPECT_NEAR(s.number, joinFrame, 2);
    EXPECT_TRUE(shows(s)) << "the chapter's first picture: " << s.differing;
    stopPlay(1);
}

// The third chapter of the joins fixture opened with its subtitle from a drive that holds
// every read of the sectors before it: the walk back that looks there for the event still
// showing at its start waits for the drive, and nothing else does. Its first picture
// shows, and Stop returns while the walk still waits (the walk ran on the playing thread,
// which Stop and every open wait for: 57 s over a 20-minute title read at 20 MB/s). Once
// the drive lets the reads go, the event shows on the paused picture; opened again, the
// chapter shows it at once, from what the walk learnt, without reading there again.
TEST(PreviewPlayerDvd, WalkBackOnASlowDriveKeepsNoOneWaiting) {
    DvdDisc* disc = nullptr;
    const std::string root = std::string(std::getenv("LUMACAST_BUILD_DIR")) + "/fixtures/dvd_joins";
    ASSERT_EQ(parseDVD(&disc, root.c_str(), 0), DVD_OK);
    const DvdTitle& title = disc->titleSets[0].titles[0];
    ASSERT_EQ(title.chapterCount, 4);
    // The chapter's own stream reads a few seconds of sectors before it for its first sound;
    // the walk goes back to the event's start at 1 s, before the second chapter (2 s), where
    // only the walk reads.
    const std::int64_t walkByte = testsupport::FirstCellOf(root, 1, 1, 1).first * 2048;
    ASSERT_GT(walkByte, 0);
    const int joinFrame = int(std::lround(title.chapters[2].startMs / 1000.0 * 30000.0 / 1001));
    const std::string shot = gDir->str() + "/slow.bmp";
    OpenWindow();
    DvdPlaybackInfo plain = InfoOf(title, 0, -1), info = InfoOf(title, 0, 0);
    ASSERT_EQ(openDvdFile(&plain, 3, 0), 0);
    const JoinShot none = ReadJoinShot(shot);
    ASSERT_NEAR(none.number, joinFrame, 2);
    auto shows = [&](const JoinShot& s) { return s.differing > none.differing + 300; };

    testsupport::SlowDrive drive(root + "/VIDEO_TS/VTS_01_1.VOB", walkByte);
    drive.Hold(true);
    ASSERT_EQ(openDvdFile(&info, 3, 0), 0);
    ASSERT_TRUE(drive.WaitUntilHeld(1)) << "the walk back never read before the chapter";
    // A capture refused after its bounded wait (a busy machine) is asked again; the drive
    // holds the walk all along, so a picture that waited for it never comes.
    JoinShot s;
    EXPECT_TRUE(PumpUntil([&] { return (s = ReadJoinShot(shot)).number >= 0; }));
    EXPECT_NEAR(s.number, joinFrame, 2) << "the first picture, while the walk waits";
    auto stop = std::async(std::launch::async, [] { stopPlay(1); });
    const bool stopped = stop.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(stopped) << "Stop waits for the walk";
    EXPECT_EQ(drive.Held(), 1) << "the walk's read was let go before Stop returned";
    if (!stopped) drive.Hold(false);
    stop.wait();

    // Opened again while the drive still holds the reads, then let go.
    drive.Hold(true);
    ASSERT_EQ(openDvdFile(&info, 3, 0), 0);
    EXPECT_TRUE(PumpUntil([&] { return (s = ReadJoinShot(shot)).number >= 0; }));
    EXPECT_NEAR(s.number, joinFrame, 2);
    drive.Hold(false);
    EXPECT_TRUE(PumpUntil([&] { return shows(s = ReadJoinShot(shot)); }))
        << "the event found by the walk does not show: " << s.differing << " against " << none.differing;

    const std::int64_t reads = drive.Reads();
    ASSERT_EQ(openDvdFile(&info, 3, 0), 0);
    // The walk runs again beside the opening, from what it read before: its event may
    // reach the picture a moment after the picture itself.
    EXPECT_TRUE(PumpUntil([&] { return shows(s = ReadJoinShot(shot)); })) << "opened again: " << s.differing;
    EXPECT_NEAR(s.number, joinFrame, 2);
    EXPECT_EQ(drive.Reads(), reads) << "the sectors before the chapter were read again";
    stopPlay(1);
}

// Started again as the measured child of PreviewPlayer.SubPictureBombsCostWhatTheyShow:
// "subtitle path" in the variable; plays the file to its end and exits before any test runs.
// Its bound is the processor time the parent gives it; the wall-clock limit only keeps a
// player that never ends from hanging the run, and a busy machine may take minutes.
int PlayAsChild(const char* job) {
    std::istringstream words(job);
    int subtitle = -1;
    std::string path;
    words >> subtitle >> path;
    return playtest::PlayToEnd(path, subtitle, std::chrono::seconds(300));
}
const int kPlayChild = [] {
    if (const char* job = std::getenv("LUMACAST_SUBPICTURE_PLAY")) std::_Exit(PlayAsChild(job));
    return 0;
}();

// Files whose sub-picture stream declares far more than it shows, over 3 s of 320x240
// video: 100 sub-pictures of 4096 x 4096 (4 KB each in the file) in an MKV, and 200,000
// tiny ones whose start times alternate between now and ten minutes on in a program
// stream. Played with the stream, the player holds at most 64 MB more than without it.
TEST(PreviewPlayer, SubPictureBombsCostWhatTheyShow) {
    const testsupport::SubPictureEvents cases[] = {{100, 4096, 0.03, false}, {200000, 2, 2.0 / 200000, true}};
    for (const auto& events : cases) {
        SCOPED_TRACE(std::to_string(events.count) + " events of " + std::to_string(events.side) + " pixels square");
        const bool many = events.count > 1000;
        const std::string file = gDir->str() + (many ? "/bomb.mpg" : "/bomb.mkv");
        ASSERT_EQ(many ? testsupport::MakeSubPictureProgramStream(file, 3, events)
                       : testsupport::MakeSubPictureFile(file, 3, events),
                  "");
        auto play = [&](int subtitle) {
            return testsupport::RunSelfBounded(100, {"LUMACAST_SUBPICTURE_PLAY=" + std::to_string(subtitle) + " " + file});
        };
        const auto without = play(-1);
        ASSERT_TRUE(without.finished && without.exitCode == 0) << without.Describe();
        const auto with = play(0);
        ASSERT_TRUE(with.finished && with.exitCode == 0) << "with the sub-pictures: " << with.Describe();
#if !defined(__SANITIZE_THREAD__)
        // ThreadSanitizer keeps shadow memory several times what the program holds: the bound
        // is checked in the other builds, this one checks that both plays end.
        EXPECT_LT(with.peakKb - without.peakKb, 64 * 1024)
            << "peak with the sub-pictures " << with.peakKb << " KB, without " << without.peakKb << " KB";
#endif
    }
}

std::mutex gCropMutex;
std::vector<PlayerCropInfo> gCrops;
std::int32_t RecordCrop(PlayerCropInfo* c) {
    std::lock_guard lock(gCropMutex);
    gCrops.push_back(*c);
    return 0;
}
PlayerCropCallback gRecordCrop = &RecordCrop;

// Edit mode shows the whole picture with the crop as a frame; dragging an edge and
// releasing reports the crop in source pixels.
TEST(PreviewPlayer, EditModeCropFrameIsDragged) {
    HWND h = OpenWindow(320, 240);
    setEditWindow(1);
    setCropHandle(&gRecordCrop);
    cropFlim();
    leftCropFlim(40);  // 40 source pixels = 40 panel pixels at this size
    ASSERT_EQ(openMediaFile(gBars.c_str(), 0, 0), 0);
    findDvdTimePlay(1);
    auto px = [h](int x, int y) { return GetWindowSurfacePixel(h, x, y); };
    auto white = [](COLORREF c) { return c == RGB(255, 255, 255); };
    auto black = [](COLORREF c) { return c == RGB(0, 0, 0); };
    // The frame's left edge at x 40 in dashes of four; the picture left of it still shows.
    ASSERT_TRUE(PumpUntil([&] { return (white(px(40, 8)) && black(px(40, 12))) || (black(px(40, 8)) && white(px(40, 12))); }));
    fs::create_directories(std::string(std::getenv("LUMACAST_BUILD_DIR") ? std::getenv("LUMACAST_BUILD_DIR") : ".") + "/artifacts");
    std::string shots = std::string(std::getenv("LUMACAST_BUILD_DIR") ? std::getenv("LUMACAST_BUILD_DIR") : ".") + "/artifacts/";
    SaveWindowImage(h, shots + "player-edit-before.png");
    // Drag the left edge from 40 to 100, then the bottom edge up by 30.
    InputMouseMove(h, 40, 120);
    InputMouseButton(h, 40, 120, MouseButton::Left, true);
    InputMouseMove(h, 70, 120);
    InputMouseMove(h, 100, 120);
    InputMouseButton(h, 100, 120, MouseButton::Left, false);
    InputMouseMove(h, 200, 239);
    InputMouseButton(h, 200, 239, MouseButton::Left, true);
    InputMouseMove(h, 200, 209);
    InputMouseButton(h, 200, 209, MouseButton::Left, false);
    ASSERT_TRUE(PumpUntil([] {
        std::lock_guard lock(gCropMutex);
        return gCrops.size() >= 2;
    }));
    Application->ProcessMessages();
    SaveWindowImage(h, shots + "player-edit-after.png");
    {
        std::lock_guard lock(gCropMutex);
        ASSERT_EQ(gCrops.size(), 2u) << "one report per release";
        EXPECT_EQ(gCrops[0].left, 100);
        EXPECT_EQ(gCrops[0].right, 0);
        EXPECT_EQ(gCrops[0].top, 0);
        EXPECT_EQ(gCrops[1].left, 100);
        EXPECT_EQ(gCrops[1].bottom, 30);
    }
    // Out of edit mode the crop applies: the picture is 220 x 210 fitted into the panel.
    setEditWindow(0);
    EXPECT_TRUE(PumpUntil([&] { return black(px(5, 120)) && !black(px(160, 120)); }));
    SaveWindowImage(h, shots + "player-cropped.png");
    setCropHandle(nullptr);
    cropFlim();
    stopPlay(1);
}

// A phone's clip stored sideways with a turn in its display matrix shows upright, at the
// upright aspect, in the panel and in a snapshot; the crop is of the upright picture.
TEST(PreviewPlayer, APhoneClipShowsUprightAndCropsTheUprightPicture) {
    HWND h = OpenWindow(320, 240, gBack);
    ASSERT_EQ(openMediaFile(gPhone.c_str(), 0, 0), 0);
    auto px = [h](int x, int y) { return GetWindowSurfacePixel(h, x, y); };
    auto red = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60; };
    auto yellow = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 60; };
    auto blue = [](COLORREF c) { return GetBValue(c) > 200 && GetRValue(c) < 60 && GetGValue(c) < 60; };
    // 180 x 320 fitted into 320 x 240: 134 x 240 in the middle (x 93 to 227), the back picture beside.
    ASSERT_TRUE(PumpUntil([&] { return red(px(160, 10)); })) << "the band is not at the top";
    EXPECT_TRUE(yellow(px(105, 78)));
    EXPECT_TRUE(blue(px(215, 78)));
    EXPECT_TRUE(blue(px(160, 200)));
    EXPECT_TRUE(IsBack(px(85, 120)));
    EXPECT_TRUE(IsBack(px(235, 120)));
    const std::string shot = gDir->str() + "/phone.bmp";
    ASSERT_EQ(morvCapture(shot.c_str()), 0);
    Bmp b = ReadBmp(shot);
    ASSERT_EQ(b.width, 180);
    ASSERT_EQ(b.height, 320);
    auto at = [&b](int x, int y) { return RGB(b.rgb[(std::size_t(y) * b.width + x) * 3], b.rgb[(std::size_t(y) * b.width + x) * 3 + 1],
                                              b.rgb[(std::size_t(y) * b.width + x) * 3 + 2]); };
    EXPECT_TRUE(red(at(90, 20)));
    EXPECT_TRUE(yellow(at(27, 105)));
    EXPECT_TRUE(blue(at(150, 105)));

    // The edit dialog's view: the whole upright picture with the crop as a frame.
    setEditWindow(1);
    leftCropFlim(90);
    // The frame's left edge halfway across the picture (x 92 + 68), in white and black dashes.
    auto dashes = [&](int x) {
        bool white = false, black = false;
        for (int y = 100; y < 108; ++y) white |= px(x, y) == RGB(255, 255, 255), black |= px(x, y) == RGB(0, 0, 0);
        return white && black;
    };
    const bool framed = PumpUntil([&] { return yellow(px(105, 78)) && red(px(190, 10)) && (dashes(159) || dashes(160) || dashes(161)); });
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    fs::create_directories(std::string(build ? build : ".") + "/artifacts");
    SaveWindowImage(h, std::string(build ? build : ".") + "/artifacts/player-phone-edit.png");
    ASSERT_TRUE(framed);
    // Out of edit mode the right half of the upright picture shows: 90 x 320 fitted, its band on top.
    setEditWindow(0);
    EXPECT_TRUE(PumpUntil([&] { return IsBack(px(120, 120)) && red(px(160, 10)) && blue(px(160, 78)); }));
    SaveWindowImage(h, std::string(build ? build : ".") + "/artifacts/player-phone-cropped.png");
    cropFlim();
    stopPlay(1);

    // A transposing matrix: upright, and not mirrored (read as a turn alone, the block
    // showed at the right).
    ASSERT_EQ(openMediaFile(gMirrored.c_str(), 0, 0), 0);
    EXPECT_TRUE(PumpUntil([&] { return red(px(160, 10)) && yellow(px(105, 78)) && blue(px(215, 78)); }));
    SaveWindowImage(h, std::string(build ? build : ".") + "/artifacts/player-mirrored.png");
    stopPlay(1);
}

}  // namespace
