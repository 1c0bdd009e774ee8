#pragma once
// Helpers shared by the tree's source files.
#include <cstdint>
#include <string>

#include "platform/core/exceptions.h"

namespace treeview {

// A violated precondition: raises the assertion error with its fixed message.
inline void Require(bool condition, const char* message) {
    if (!condition) throw platform::EAssertionFailed(message);
}

// Little-endian 32-bit values in the bytes of a clipboard block or a stream chunk.
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

}  // namespace treeview
