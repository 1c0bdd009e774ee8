// When the picture clock shows MPEG-2 pictures timed by their fields: a stamp that agrees
// with the fields to a field is followed, a lone one that does not (mplex's decode times
// 117 ms off) is not, a clock that moved is followed from its second stamp, a still's step
// at once, the decoder's guess only until the first stamp, and film's pictures of two
// fields after three come half a field early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/morvconverter/internal.h"

namespace {

constexpr double kTwo = 1001 / 30000.0;  // an NTSC picture of two fields
constexpr double kNone = -1e9;           // no stamp

struct Picture {
    double stamp;  // seconds, or kNone
    int repeat;    // AVFrame.repeat_pict
    double shows;  // the time expected
};

TEST(PictureClock, FieldsDecideBetweenDisagreeingStamps) {
    const struct {
        const char* name;
        double guess;  // the decoder's guess for the first picture
        std::vector<Picture> pictures;
    } cases[] = {
        {"a lone stamp 117 ms late", kNone,
         {{0, 0, 0}, {kNone, 0, kTwo}, {kNone, 0, 2 * kTwo}, {3 * kTwo + 0.117, 0, 3 * kTwo}, {kNone, 0, 4 * kTwo}}},
        {"a lone stamp 100 ms early", kNone, {{0, 0, 0}, {kNone, 0, kTwo}, {2 * kTwo - 0.1, 0, 2 * kTwo}, {3 * kTwo, 0, 3 * kTwo}}},
        {"a clock moved by 0.2 s", kNone,
         {{0, 0, 0}, {kTwo + 0.2, 0, kTwo}, {2 * kTwo + 0.2, 0, 2 * kTwo + 0.2}, {kNone, 0, 3 * kTwo + 0.2}}},
        {"a still of 2 s", kNone, {{0, 0, 0}, {kTwo + 2, 0, kTwo + 2}, {kNone, 0, 2 * kTwo + 2}}},
        {"a stamp within a field", kNone, {{0, 0, 0}, {kTwo + 0.008, 0, kTwo + 0.008}, {kNone, 0, 2 * kTwo + 0.008}}},
        {"film without stamps", kNone,
         {{0, 1, 0}, {kNone, 0, 1.25 * kTwo}, {kNone, 1, 2.5 * kTwo}, {kNone, 0, 3.75 * kTwo}, {kNone, 1, 5 * kTwo}}},
        // The decoder's guess times only the pictures before the first stamp, which it does
        // not outweigh.
        {"a first picture without a stamp", 0.5, {{kNone, 0, 0.5}, {kNone, 0, 0.5 + kTwo}, {0.6 + 2 * kTwo, 0, 0.6 + 2 * kTwo}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        morvconv::PictureClock clock;
        clock.byFields = true;
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            const Picture& p = c.pictures[i];
            EXPECT_NEAR(clock(p.stamp, kTwo, kTwo, p.repeat, i == 0 ? c.guess : kNone), p.shows, 1e-6) << "picture " << i;
        }
    }
}

}  // namespace
