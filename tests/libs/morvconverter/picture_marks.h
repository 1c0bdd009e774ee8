#pragma once
// What an output shows of a source whose pictures carry their numbers as bars and whose
// tone steps each second: each picture's number, and where the tone changes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "morvconverter/media_check.h"

namespace convtest {

// The number each picture of a file shows, in the file's order, one per coded picture:
// `bars` vertical bars across the picture, bar i (from the left) white when bit i is set.
inline std::vector<int> FrameNumbers(const std::filesystem::path& file, int bars = 10) {
    constexpr int kWidth = 320, kHeight = 240;
    const std::string raw = Run("ffmpeg -nostdin -loglevel error -i " + Quote(file.string()) +
                                " -map 0:v:0 -vsync passthrough -vf scale=" + std::to_string(kWidth) + ":" +
                                std::to_string(kHeight) + ",format=gray -f rawvideo - 2>/dev/null");
    const std::size_t size = std::size_t(kWidth) * kHeight;
    const int bar = kWidth / bars;
    std::vector<int> numbers;
    for (std::size_t at = 0; at + size <= raw.size(); at += size) {
        int n = 0;
        for (int b = 0; b < bars; ++b) {
            long sum = 0, count = 0;
            for (int y = kHeight / 3; y < 2 * kHeight / 3; ++y)
                for (int x = b * bar + bar / 4; x < (b + 1) * bar - bar / 4; ++x, ++count)
                    sum += static_cast<unsigned char>(raw[at + std::size_t(y) * kWidth + std::size_t(x)]);
            if (sum / count > 128) n |= 1 << b;
        }
        numbers.push_back(n);
    }
    return numbers;
}

// Where the sound's upward zero crossings fall, in seconds (mono at `rate`, interpolated).
inline std::vector<double> Crossings(const std::filesystem::path& file, int rate = 44100) {
    const std::string raw = Run("ffmpeg -nostdin -loglevel error -i " + Quote(file.string()) + " -vn -ac 1 -ar " +
                                std::to_string(rate) + " -f s16le - 2>/dev/null");
    std::vector<std::int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    std::vector<double> at;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) at.push_back((double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1])) / rate);
    return at;
}

// Where the tone changes from `before` to `after` Hz near `expected` (seconds of the
// output), less `expected`: the crossing that best splits the periods around it into
// those of the one tone and those of the other. NaN when the tones are not there.
inline double ToneChangeLag(const std::vector<double>& crossings, double expected, double before, double after) {
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i)
        if (std::abs(crossings[i] - expected) < 0.15) near.push_back(i);
    if (near.size() < 20) return NAN;
    std::vector<bool> late;  // each period: of the later tone
    for (std::size_t i : near) {
        const double f = 1 / (crossings[i + 1] - crossings[i]);
        late.push_back(std::abs(f - after) < std::abs(f - before));
    }
    std::size_t best = 0, wrong = late.size() + 1;
    for (std::size_t split = 0; split <= late.size(); ++split) {
        std::size_t w = 0;
        for (std::size_t k = 0; k < late.size(); ++k) w += (k < split) == late[k];
        if (w < wrong) wrong = w, best = split;
    }
    if (wrong > late.size() / 5 || best == 0 || best == late.size()) return NAN;
    return crossings[near[best]] - expected;
}

}  // namespace convtest
