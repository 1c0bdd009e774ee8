// Sub-picture streams that declare far more than they show, converted with the stream:
// each conversion runs in a child process of its own, and with the stream it may hold at
// most 64 MB more than the same conversion without it.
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

// A stream that holds more than the list may keep (6,500 sub-pictures of 4 KB, 26 MB) is
// refused with the reason, and leaves no output.
TEST_F(SubPictureBombs, AStreamBeyondWhatIsKeptIsRefusedWithItsReason) {
    const fs::path input = tmp_.path() / "beyond.mpg", output = tmp_.path() / "beyond.flv";
    ASSERT_EQ(testsupport::MakeSubPictureProgramStream(input.string(), 3, {6500, 4096, 2.0 / 6500, false}), "");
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
