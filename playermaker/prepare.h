#pragma once
// The prepare step of every build: checks the records, then adjusts them in place
// (control-bar height from the skin name, font sizes, scale, preview fitting).
#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "playermaker/morvbrindle.h"

namespace morvbrindle {

// The preview stage every preview build is fitted into.
inline constexpr int kPreviewWidth = 340;
inline constexpr int kPreviewHeight = 255;

// Truncates toward zero into an int; out-of-range values saturate, NaN gives 0. Every
// floating value that becomes an int in the player maker and the job model goes through
// it: a plain conversion of a value outside int's range is undefined.
inline int TruncToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The frames a credit of `seconds` takes at `frameRate` (the rate as the movie holds it, in
// single precision); none for a negative product.
inline int CreditFrames(float frameRate, int seconds) {
    return TruncToInt(frameRate * static_cast<float>(seconds));
}

// The frames an embedded player takes besides its video: the preloader's, the credits',
// the frames that take the head credit and the video away and the last one.
inline long long FramesBesideVideo(float frameRate, bool preloader, const int* headSeconds, const int* tailSeconds) {
    long long frames = (preloader ? 1 : 0) + 2;
    if (headSeconds) frames += std::max(0, CreditFrames(frameRate, *headSeconds)) + 1;
    if (tailSeconds) frames += std::max(0, CreditFrames(frameRate, *tailSeconds));
    return frames;
}

// The control-bar height a skin file name gives: the number after "h" in the leftmost
// "_h" part of the base name (0 when no digits follow); `current` when there is no such part.
float ControlBarHeightFromSkin(std::string_view skinFile, float current);

// 0 when the records describe a player that can be built, else kbnErrBadOptions: a missing
// generate or player record, an empty output path, a size below 1, a frame rate that is
// not a positive finite number below 256, an embedded build without media, or a number
// that sets how many frames or entries the build makes past its bound (credit durations,
// the decoration's times, the media count; morvbrindle.h).
int CheckOptions(const KbnUIGroupOption& group);

// Adjusts the group's records in place; run CheckOptions first.
void PrepareOptions(KbnUIGroupOption& group);

}  // namespace morvbrindle
