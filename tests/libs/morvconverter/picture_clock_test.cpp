// When the picture clock shows MPEG-2 pictures timed by their fields: a stamp that agrees
// with the fields to less than a field is followed, and one later than they say (a picture
// the decoder left out, a still); a lone one a whole field early or more is not, a clock
// that moved back is followed from its second stamp, and film's pictures of two fields
// after three come half a field early.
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
        std::vector<Picture> pictures;
    } cases[] = {
        {"a lone stamp 117 ms early",
         {{0, 0, 0}, {kNone, 0, kTwo}, {kNone, 0, 2 * kTwo}, {3 * kTwo - 0.117, 0, 3 * kTwo}, {kNone, 0, 4 * kTwo},
          {5 * kTwo, 0, 5 * kTwo}}},
        {"a clock moved back by 0.2 s",
         {{1, 0, 1}, {kNone, 0, 1 + kTwo}, {0.8 + 2 * kTwo, 0, 1 + 2 * kTwo}, {0.8 + 3 * kTwo, 0, 0.8 + 3 * kTwo},
          {kNone, 0, 0.8 + 4 * kTwo}}},
        {"a picture the decoder left out", {{0, 0, 0}, {kNone, 0, kTwo}, {3 * kTwo, 0, 3 * kTwo}, {kNone, 0, 4 * kTwo}}},
        {"a still of 2 s", {{0, 0, 0}, {kTwo + 2, 0, kTwo + 2}, {kNone, 0, 2 * kTwo + 2}}},
        {"stamps within a field",
         {{0, 0, 0}, {kTwo + 0.008, 0, kTwo + 0.008}, {2 * kTwo - 0.008, 0, 2 * kTwo - 0.008}, {kNone, 0, 3 * kTwo - 0.008}}},
        {"a stamp a whole field early where film's pattern starts again",
         {{0, 1, 0}, {kNone, 1, 1.5 * kTwo}, {kNone, 0, 2.75 * kTwo}, {3.5 * kTwo + 0.00005, 1, 4 * kTwo}, {kNone, 0, 5.25 * kTwo}}},
        {"film without stamps",
         {{0, 1, 0}, {kNone, 0, 1.25 * kTwo}, {kNone, 1, 2.5 * kTwo}, {kNone, 0, 3.75 * kTwo}, {kNone, 1, 5 * kTwo}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        morvconv::PictureClock clock;
        clock.byFields = true;
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            const Picture& p = c.pictures[i];
            EXPECT_NEAR(clock(p.stamp, kTwo, kTwo, p.repeat), p.shows, 1e-6) << "picture " << i;
        }
    }
}

}  // namespace
