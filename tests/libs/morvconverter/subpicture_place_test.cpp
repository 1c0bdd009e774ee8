// Sub-pictures whose packets a file holds far from the pictures of their time (a damaged
// or unusual disc): each is burned in over its own pictures, converted whole and in
// pieces, wherever its packet lies.
#include <sched.h>

#include <cmath>

#include <gtest/gtest.h>

#include "morvconverter/media_check.h"
#include "support/subpicture_bombs.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

// 30 s of black 320x240 in a program stream with three events, stamped at 1, 13 and 25 s and
// shown for 2 s each as a white square of 60 pixels in a place of its own, their packets
// 15 s ahead of their pictures or 15 s behind them (the first then comes after the last
// picture of its time's search window, the last after the last picture of all). The
// reader of a piece once searched for a packet near its stamp only, and burned nothing.
TEST(SubPicturePlaces, APacketFarFromItsPicturesIsBurnedAtItsTime) {
    constexpr int kEvents = 3, kSide = 60;
    constexpr double kSpacing = 12, kShowing = 2;
    testsupport::TempDir tmp;
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    for (double earlier : {15.0, -15.0}) {
        SCOPED_TRACE(earlier > 0 ? "packets ahead of their pictures" : "packets behind their pictures");
        const fs::path input = tmp.path() / "far.mpg";
        testsupport::SubPictureEvents events{kEvents, kSide, kSpacing};
        events.showing = kShowing;
        events.columns = kEvents;
        events.atTheirTime = true;
        events.placedEarlier = earlier;
        ASSERT_EQ(testsupport::MakeSubPictureProgramStream(input.string(), 30, events, "color=c=black:size=320x240:rate=25"),
                  "");
        // The output's time line starts at the first picture, which the muxer placed after 0.
        const double first = std::stod("0" + convtest::Run("ffprobe -v error -show_entries format=start_time -of csv=p=0 " +
                                                 Quote(input.string())));
        for (const cpu_set_t* processors : {&one, &all}) {
            SCOPED_TRACE(processors == &one ? "whole, on one processor" : "in pieces, on every processor");
            const fs::path output = tmp.path() / "far.flv";
            Group g;
            MediaUIOption* m = g.AddFile(input);
            ASSERT_NE(m, nullptr);
            m->subtitleId = 0;
            SetOutput(g.g, Output{}, output.string());
            sched_setaffinity(0, sizeof *processors, processors);
            const int r = g.Convert();
            sched_setaffinity(0, sizeof all, &all);
            ASSERT_EQ(r, 0);
            // The top rows of every picture, as gray, 25 a second from 0.
            const std::string raw = convtest::Run("ffmpeg -nostdin -loglevel error -i " + Quote(output.string()) +
                                        " -vsync passthrough -vf crop=320:60:0:0,format=gray -f rawvideo - 2>/dev/null");
            constexpr std::size_t kPicture = 320 * 60;
            auto brightness = [&](double at, int place) {
                const std::size_t i = std::size_t(std::llround((at - first) * 25)) * kPicture + 30 * 320 +
                                      std::size_t(place * kSide + kSide / 2);
                return i < raw.size() ? int(std::uint8_t(raw[i])) : -1;
            };
            for (int i = 0; i < kEvents; ++i) {
                const double start = 1 + i * kSpacing;
                EXPECT_GT(brightness(start + kShowing / 2, i), 200) << "event " << i + 1 << " at its middle";
                EXPECT_LT(brightness(start + kShowing + 0.5, i), 60) << "event " << i + 1 << " after its end";
            }
        }
    }
}

}  // namespace
