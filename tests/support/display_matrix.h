#pragma once
// Test helper: a mirror written into an MP4's display matrix, as a front camera's clip may
// carry it. ffmpeg 5.1 writes turns only (`-metadata:s:v:0 rotate=`), so the matrix's first
// column (a, c and the x offset) is negated in the video track's header.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// Mirrors the matrix of the track whose header gives a width (the video's), after the turn
// it holds; false when the file has no such track header.
inline bool MirrorDisplayMatrix(const std::string& path) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto word = [&bytes](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    for (std::size_t at = bytes.find("tkhd"); at != std::string::npos; at = bytes.find("tkhd", at + 4)) {
        // The matrix follows the version and flags, the times, the track id, the duration,
        // the layer, the group and the volume: 40 bytes in, 52 in a version 1 header.
        const std::size_t matrix = at + 4 + (bytes[at + 4] == 1 ? 52 : 40);
        if (matrix + 44 > bytes.size() || word(matrix + 36) == 0) continue;
        for (std::size_t entry : {0, 3, 6}) {
            const std::uint32_t negated = ~word(matrix + 4 * entry) + 1;
            for (std::size_t b = 0; b < 4; ++b) bytes[matrix + 4 * entry + b] = char(negated >> (24 - 8 * b));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return true;
    }
    return false;
}

}  // namespace testsupport
