#pragma once
// What an output shows of a source whose pictures carry their numbers as bars and whose
// tone steps each second: each picture's number, and where the tone changes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "morvconverter/media_check.h"

namespace convtest {

// The number a picture shows: `bars` vertical bars across a gray picture of `width` x
// `height`, bar i (from the left) white when bit i is set.
inline int NumberShown(const unsigned char* gray, int width, int height, int bars) {
    const int bar = width / bars;
    int n = 0;
    for (int b = 0; b < bars; ++b) {
        long sum = 0, count = 0;
        for (int y = height / 3; y < 2 * height / 3; ++y)
            for (int x = b * bar + bar / 4; x < (b + 1) * bar - bar / 4; ++x, ++count)
                sum += gray[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        if (sum / count > 128) n |= 1 << b;
    }
    return n;
}

// Upward zero crossings of mono samples at `rate`, in seconds (interpolated).
inline std::vector<double> CrossingsOf(const std::int16_t* s, std::size_t count, int rate) {
    std::vector<double> at;
    for (std::size_t i = 1; i < count; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) at.push_back((double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1])) / rate);
    return at;
}

// Reads the gray 320x240 pictures an ffmpeg command writes to its standard output one at a
// time, so that a long file is never held whole: each start of the checker and each large
// block the sanitizer maps cost more than the reading. The number each picture shows.
inline std::vector<int> NumbersFrom(const std::string& command, int bars) {
    constexpr int kWidth = 320, kHeight = 240;
    std::vector<int> numbers;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return numbers;
    std::vector<unsigned char> picture(std::size_t(kWidth) * kHeight);
    while (std::fread(picture.data(), 1, picture.size(), p) == picture.size())
        numbers.push_back(NumberShown(picture.data(), kWidth, kHeight, bars));
    pclose(p);
    return numbers;
}

// The ffmpeg output that NumbersFrom reads: every coded picture of the first video stream.
constexpr const char* kGrayPictures = "-map 0:v:0 -vsync passthrough -vf scale=320:240,format=gray -f rawvideo pipe:1";

// The number each picture of a file shows, in the file's order, one per coded picture
// (see NumberShown).
inline std::vector<int> FrameNumbers(const std::filesystem::path& file, int bars = 10) {
    return NumbersFrom("ffmpeg -nostdin -loglevel error -i " + Quote(file.string()) + " " + kGrayPictures +
                           " 2>/dev/null",
                       bars);
}

// Where the sound's upward zero crossings fall, in seconds (mono at `rate`, interpolated).
inline std::vector<double> Crossings(const std::filesystem::path& file, int rate = 44100) {
    const std::string raw = Run("ffmpeg -nostdin -loglevel error -i " + Quote(file.string()) + " -vn -ac 1 -ar " +
                                std::to_string(rate) + " -f s16le - 2>/dev/null");
    std::vector<std::int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return CrossingsOf(s.data(), s.size(), rate);
}

// Both of the above from one ffmpeg run, byte for byte what the two separate reads give:
// the pictures through a pipe, the sound through a file beside `file`, removed after.
struct Marks {
    std::vector<int> numbers;
    std::vector<double> crossings;
};
inline Marks MarksOf(const std::filesystem::path& file, int rate = 44100, int bars = 10) {
    const std::filesystem::path sound = file.string() + ".marks.s16";
    Marks m;
    m.numbers = NumbersFrom("ffmpeg -nostdin -loglevel error -i " + Quote(file.string()) + " " + kGrayPictures +
                                " -vn -ac 1 -ar " + std::to_string(rate) + " -f s16le -y " + Quote(sound.string()) +
                                " 2>/dev/null",
                            bars);
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(sound, ec);
    std::vector<std::int16_t> s(ec ? 0 : std::size_t(bytes / 2));
    std::ifstream in(sound, std::ios::binary);
    in.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * 2));
    s.resize(std::size_t(in.gcount()) / 2);
    in.close();
    std::filesystem::remove(sound, ec);
    m.crossings = CrossingsOf(s.data(), s.size(), rate);
    return m;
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
