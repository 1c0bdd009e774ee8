/*
 * TStream builds Size, ReadBuffer, WriteBuffer and CopyFrom on the Read, Write and Seek of each
 * kind of stream; the Buffer forms turn a short transfer into an exception. TMemoryStream keeps
 * its bytes in data_, with a position_ that may lie past the end. A write there grows the buffer.
 * TFileStream owns a POSIX descriptor. Its constructor opens the file, refuses anything but a
 * regular file, takes a non-waiting flock according to the share bits, and empties the file for
 * fmCreate only after that. The memory stream's file loading and saving go through a TFileStream.
 */
#include "platform/core/streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

// Seeks to the end for the size, then back to the saved position.
std::int64_t TStream::Size() {
    std::int64_t pos = Seek(0, soCurrent);
    std::int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A negative count throws; a zero count succeeds without calling Read.
    if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // A count of 0 copies the whole source from its start, and the returned count is that size.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Chunks hold min(count, 65536) + 1 bytes. Example: count 100000 copies 65537 bytes, then
    // 34463.
    std::vector<char> buf(size_t(std::min<std::int64_t>(count, 1 << 16)) + 1);
    std::int64_t left = count;
    while (left > 0) {
        std::int64_t n = std::min<std::int64_t>(left, std::int64_t(buf.size()));
        // Throws if the source ends early, leaving the chunks already written in this stream.
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

// --- memory -----------------------------------------------------------------------------

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // n is clamped to [0, count]. Example: size 10, position 7, count 5 gives 3 bytes; a position
    // past the end gives 0.
    std::int64_t n = std::clamp<std::int64_t>(Size() - position_, 0, std::max<std::int64_t>(count, 0));
    if (n > 0) std::memcpy(buffer, data_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    if (position_ + count > Size()) {
        try {
            data_.resize(size_t(position_ + count));
        } catch (const std::exception&) {
            return 0;  // WriteBuffer reports it
        }
    }
    std::memcpy(data_.data() + position_, buffer, size_t(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
    position_ = std::max<std::int64_t>(base + offset, 0);  // beyond the end is allowed, as in the library
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    try {
        data_.resize(size_t(std::max<std::int64_t>(size, 0)));
    } catch (const std::exception&) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
    // Shrinking below the position pulls the position back to the new end.
    position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    std::int64_t n = stream.Size();
    SetSize(n);
    // Reads straight into data_ after sizing it; a source that delivers less throws EReadError.
    stream.ReadBuffer(data_.data(), n);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(data_.data(), Size()); }

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

// --- files ------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : fileName_(fileName) {
    // All bits of fmCreate must be set. Otherwise the low two bits choose the access, and any
    // other value opens read-only.
    const bool create = (mode & fmCreate) == fmCreate;
    int flags = O_CLOEXEC;
    if (create) {
        flags |= O_RDWR | O_CREAT;  // truncated only once the lock is held
    } else {
        switch (mode & 3) {
            case fmOpenWrite: flags |= O_WRONLY; break;
            case fmOpenReadWrite: flags |= O_RDWR; break;
            default: flags |= O_RDONLY; break;
        }
    }
    // Opened without waiting and checked on the descriptor: a named pipe or a device
    // where a file was expected is refused at once instead of blocking the open for ever.
    fd_ = ::open(fileName.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    struct stat st {};
    // If fstat fails, st stays zeroed, so errno becomes EINVAL rather than EISDIR.
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    // Clears O_NONBLOCK once the descriptor has been checked, so later reads and writes wait as
    // usual.
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    const unsigned share = mode & 0xF0;
    // DenyNone and Compat take no lock; Exclusive takes LOCK_EX, the others LOCK_SH. LOCK_NB makes
    // a held lock fail at once, reported as EBUSY.
    if (fd_ >= 0 && share != fmShareDenyNone && share != fmShareCompat) {
        int how = share == fmShareExclusive ? LOCK_EX : LOCK_SH;
        if (flock(fd_, how | LOCK_NB) != 0) {
            int e = errno;
            ::close(fd_);
            fd_ = -1;
            errno = e == EWOULDBLOCK ? EBUSY : e;
        }
    }
    // Emptying only after the lock means a file whose lock could not be taken is left as it was.
    if (fd_ >= 0 && create && ::ftruncate(fd_, 0) != 0) {
        int e = errno;
        ::close(fd_);
        fd_ = -1;
        errno = e;
    }
    // The errno text goes into the exception, EFCreateError for fmCreate.
    if (fd_ < 0) {
        std::string reason = std::strerror(errno);
        if (create) throw EFCreateError("Cannot create file \"" + fileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    // Retries on EINTR and stops at end of file or on an error, returning the bytes done.
    // ReadBuffer turns a short count into an exception.
    while (done < count) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        // Same loop as Read; a short count makes WriteBuffer throw.
        ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, off_t(offset), whence);
    // A failed lseek returns -1.
    return r < 0 ? -1 : std::int64_t(r);
}

void TFileStream::SetSize(std::int64_t size) {
    if (::ftruncate(fd_, off_t(size)) != 0)
        throw EWriteError("Cannot set the size of \"" + fileName_ + "\". " + std::strerror(errno));
    // Keeps the position inside the truncated file.
    if (Position() > size) SetPosition(size);
}

}  // namespace platform
