// Sub-picture streams that declare far more than they show, converted with the stream:
// each conversion runs in a child process of its own, and with the stream it may hold at
// most 64 MB more than the same conversion without it, whatever the stream's length.
#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "morvconverter/media_check.h"
#include "support/bounded.h"
#include "support/subpicture_bombs.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

// Started again as the measured child: "subtitle input output" in the variable; converts
// and exits with the converter's result before any test runs.
int ConvertAsChild(const char* job) {
    std::istringstream words(job);
    int subtitle = -1;
    std::string input, output;
    words >> subtitle >> input >> output;
    Group g;
    MediaUIOption* m = g.AddFile(input);
    if (!m) return 100;
    m->subtitleId = subtitle;
    SetOutput(g.g, Output{}, output);
    return g.Convert();
}
const int kChild = [] {
    if (const char* job = std::getenv("LUMACAST_SUBPICTURE_CONVERT")) std::_Exit(ConvertAsChild(job));
    return 0;
}();

class SubPictureBombs : public ::testing::Test {
protected:
    testsupport::TempDir tmp_;

    // Converts `input` with its sub-picture stream and without, each in a child; the
    // output with it is left at `withPath`.
    void ExpectBounded(const fs::path& input, const fs::path& withPath) {
        auto run = [&](int subtitle, const fs::path& out) {
            return testsupport::RunSelfBounded(
                100, {"LUMACAST_SUBPICTURE_CONVERT=" + std::to_string(subtitle) + " " + input.string() + " " + out.string()});
        };
        const auto without = run(-1, tmp_.path() / "without.flv");
        ASSERT_TRUE(without.finished && without.exitCode == 0) << without.Describe();
        const auto with = run(0, withPath);
        ASSERT_TRUE(with.finished) << "with the sub-pictures: " << with.Describe();
        ASSERT_EQ(with.exitCode, 0);
        EXPECT_LT(with.peakKb - without.peakKb, 64 * 1024)
            << "peak with the sub-pictures " << with.peakKb << " KB, without " << without.peakKb << " KB";
    }
};

// 100 sub-pictures, each declared 4096 x 4096 and fully opaque (4 KB each in the file),
// over 3 s of 320x240 video: what shows is the picture, white wherever a sub-picture shows.
TEST_F(SubPictureBombs, HugeDeclaredSubPicturesCostWhatTheyShow) {
    const fs::path input = tmp_.path() / "huge.mkv", output = tmp_.path() / "with.flv";
    ASSERT_EQ(testsupport::MakeSubPictureFile(input.string(), 3, {100, 4096, 0.03, false}), "");
    ExpectBounded(input, output);
    // Every event shows for a second: the whole picture is white, to its corners.
    const auto rgb = Picture(output, 1.5, "", 32, 24);
    ASSERT_EQ(rgb.size(), 32u * 24u * 3u);
    for (std::size_t i : {std::size_t(0), rgb.size() / 2, rgb.size() - 1}) EXPECT_GT(int(rgb[i]), 220) << i;
}

// 200,000 tiny sub-pictures whose start times alternate between now and ten minutes on,
// ahead of 3 s of video in a program stream.
TEST_F(SubPictureBombs, ManyEventsOutOfOrder) {
    constexpr int kMany = 200000;
    const fs::path input = tmp_.path() / "many.mpg", output = tmp_.path() / "with.flv";
    ASSERT_EQ(testsupport::MakeSubPictureProgramStream(input.string(), 3, {kMany, 2, 2.0 / kMany, true}), "");
    ExpectBounded(input, output);
    EXPECT_NEAR(Seconds(Probe(output)), 3.0, 0.5);
}

// More than 24 MB of sub-pictures in a short title (400 of 64,000 bytes, each in 32 packets
// of 2 KB as a DVD holds them, one every 0.24 s showing for 0.16 s in one of four places)
// over 100 s of black, converted on one processor and on all of them (in pieces, each
// reading the bytes near its own pictures): the peak memory stays within 64 MB of the
// same conversion without them, and every event shows at its middle in its own place
// and is gone before the next.
TEST_F(SubPictureBombs, ManyMegabytesOfSubPicturesShowEachInTurn) {
    constexpr int kEvents = 400, kSide = 60, kPlaces = 4;
    constexpr double kSpacing = 0.24;
    const fs::path input = tmp_.path() / "large.mpg", output = tmp_.path() / "with.flv";
    testsupport::SubPictureEvents events{kEvents, kSide, kSpacing};
    events.showing = 0.16;
    events.columns = kPlaces;
    events.size = 64000;
    events.atTheirTime = true;
    ASSERT_GT(std::size_t(kEvents) * events.size, std::size_t(24) << 20);
    ASSERT_EQ(testsupport::MakeSubPictureProgramStream(input.string(), 100, events, "color=c=black:size=320x240:rate=25"),
              "");
    // The output's time line starts at the first picture, which the muxer placed after 0.
    const double first = std::stod("0" + convtest::Run("ffprobe -v error -show_entries format=start_time -of csv=p=0 " +
                                                       Quote(input.string())));
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    for (const cpu_set_t* processors : {&one, &all}) {
        SCOPED_TRACE(processors == &one ? "one processor" : "every processor");
        sched_setaffinity(0, sizeof *processors, processors);
        ExpectBounded(input, output);
        sched_setaffinity(0, sizeof all, &all);
        // The top 60 rows of every picture, as gray; pictures 25 a second from 0. The one
        // nearest an instant shows the source within 0.02 s of it, or a picture late (the
        // frame rate's rounding may repeat one).
        const std::string raw = convtest::Run("ffmpeg -nostdin -loglevel error -i " + Quote(output.string()) +
                                    " -vsync passthrough -vf crop=320:60:0:0,format=gray -f rawvideo - 2>/dev/null");
        constexpr std::size_t kPicture = 320 * 60;
        auto brightness = [&](std::size_t picture, int place) {
            const std::size_t at = picture * kPicture + 30 * 320 + std::size_t(place * kSide + kSide / 2);
            return at < raw.size() ? int(std::uint8_t(raw[at])) : -1;
        };
        ASSERT_GE(raw.size(), kPicture * std::size_t(std::llround((1 + kEvents * kSpacing - first) * 25)));
        for (int i = 0; i < kEvents; ++i) {
            const double start = 1 + i * kSpacing - first;
            const auto middle = std::size_t(std::llround((start + events.showing / 2) * 25));
            const auto after = std::size_t(std::llround((start + events.showing + 0.04) * 25));
            for (int place = 0; place < kPlaces; ++place) {
                if (place == i % kPlaces) EXPECT_GT(brightness(middle, place), 200) << "event " << i << " at its middle";
                else EXPECT_LT(brightness(middle, place), 60) << "event " << i << " at its middle, place " << place;
            }
            EXPECT_LT(brightness(after, i % kPlaces), 60) << "event " << i << " after its end";
            if (HasFailure()) return;
        }
    }
}

// A stream of more sub-pictures than the list may keep the times of (270,000 tiny ones; a
// film's stream holds a few thousand) is refused with the reason, and leaves no output.
TEST_F(SubPictureBombs, AStreamBeyondWhatIsKeptIsRefusedWithItsReason) {
    constexpr int kTooMany = 270000;
    const fs::path input = tmp_.path() / "beyond.mpg", output = tmp_.path() / "beyond.flv";
    ASSERT_EQ(testsupport::MakeSubPictureProgramStream(input.string(), 3, {kTooMany, 2, 2.0 / kTooMany, false}), "");
    Group g;
    MediaUIOption* m = g.AddFile(input);
    ASSERT_NE(m, nullptr);
    m->subtitleId = 0;
    SetOutput(g.g, Output{}, output.string());
    EXPECT_EQ(g.Convert(), crInternalError);
    char text[256] = {};
    getConvertFailureText(g.g, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("reading the sub-pictures", 0), 0u) << text;
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
