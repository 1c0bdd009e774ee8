/*
 * Opens a named file, or one relative to a folder descriptor, read-only and without blocking. It
 * then checks the open descriptor with fstat and keeps it only if it is a regular file no larger
 * than maxSize; otherwise it closes it and reports the reason in errno. ReadWhole sizes a buffer
 * from that fstat size and fills it by repeated reads. The two ReadRegularFile overloads run it
 * for a byte vector or a string.
 */
#include "platform/core/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Takes ownership of fd: on any failed check it closes fd and returns -1, so callers pass an
// open's result straight in. A negative fd leaves the open's own errno as it is.
int CheckedDescriptor(int fd, std::uint64_t& size, std::uintmax_t maxSize) {
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    else if (std::uintmax_t(st.st_size) > maxSize) error = EFBIG;
    if (error != 0) {
        ::close(fd);
        // Set after close, so close cannot overwrite the reason.
        errno = error;
        return -1;
    }
    size = std::uint64_t(st.st_size);
    return fd;
}

template <class Bytes>
bool ReadWhole(const std::string& fileName, Bytes& out, std::uintmax_t maxSize) {
    out.clear();
    std::uint64_t size = 0;
    int fd = OpenRegularFile(fileName, size, maxSize);
    if (fd < 0) return false;
    int error = 0;
    // The buffer is sized from fstat, not from what the reads deliver.
    out.resize(std::size_t(size));
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        // A read of 0 means the file ended before the fstat size, as when it shrank after the
        // check.
        if (n <= 0) break;
        got += std::size_t(n);
    }
    // Example: fstat reported 100 bytes, then reads return 60 and 0, so got is 60. That gives EIO,
    // and out is cleared below.
    if (error == 0 && got != out.size()) error = EIO;
    ::close(fd);
    if (error != 0) {
        out.clear();
        errno = error;
        return false;
    }
    return true;
}

}  // namespace

int OpenRegularFile(const std::string& fileName, std::uint64_t& size, std::uintmax_t maxSize) {
    size = 0;
    // An empty name fails with ENOENT without calling open.
    if (fileName.empty()) {
        errno = ENOENT;
        return -1;
    }
    return CheckedDescriptor(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), size, maxSize);
}

int OpenRegularFileAt(int folder, const std::string& name, std::uint64_t& size, std::uintmax_t maxSize,
                      bool noFollow) {
    size = 0;
    // With noFollow, the open fails when the last part of the name is a symbolic link.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0);
    return CheckedDescriptor(::openat(folder, name.c_str(), flags), size, maxSize);
}

bool ReadRegularFile(const std::string& fileName, std::vector<std::uint8_t>& out, std::uintmax_t maxSize) {
    return ReadWhole(fileName, out, maxSize);
}

bool ReadRegularFile(const std::string& fileName, std::string& out, std::uintmax_t maxSize) {
    return ReadWhole(fileName, out, maxSize);
}

}  // namespace platform
