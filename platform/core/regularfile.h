#pragma once
// The one rule for a file opened by a name the program was handed or stored (a picture, a
// font, a video, a skin, a template, the settings, a disc's files): only a regular file,
// opened without blocking and checked on the open descriptor, then read from that
// descriptor. An open of a named pipe waits for a writer that may never come, and a device
// may block or never end; a check of the name before the open leaves a window in which the
// name can be swapped. This piece depends on nothing but the C library, so that every
// library of the program folder (the player maker and its SWF writer, the converter, the
// DVD reader) and the program itself share it.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Opens a regular file for reading: open with O_NONBLOCK, then fstat on the descriptor.
// The descriptor (the caller's to close; reads from it block as for any regular file)
// with the file's size, or -1 with errno set (EINVAL: not a regular file; EFBIG: larger
// than maxSize; else the open's own error).
int OpenRegularFile(const std::string& fileName, std::uint64_t& size, std::uintmax_t maxSize = UINTMAX_MAX);
// The same relative to a folder's descriptor (openat), optionally without following a
// final symbolic link.
int OpenRegularFileAt(int folder, const std::string& name, std::uint64_t& size, std::uintmax_t maxSize = UINTMAX_MAX,
                      bool noFollow = false);

// Reads a whole regular file of at most maxSize bytes, opened as above. False on any
// failure, with errno set (as above; EIO: cut short).
bool ReadRegularFile(const std::string& fileName, std::vector<std::uint8_t>& out,
                     std::uintmax_t maxSize = UINTMAX_MAX);
bool ReadRegularFile(const std::string& fileName, std::string& out, std::uintmax_t maxSize = UINTMAX_MAX);

}  // namespace platform
