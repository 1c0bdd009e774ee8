/*
 * Reads template files and turns them into plain text with a keyed, position-dependent
 * XOR-and-rotate byte cipher. TemplateInput::Open accepts only regular files, and FromFile wraps a
 * seekable file in FileInput or a non-seekable stream in StreamInput. StreamInput buffers up to
 * kStreamCap bytes. ReadWhole learns the length by seeking to the end and back, then reads the
 * rest. ReadCipherFile joins open, read and ApplyCipher in place, returning the text or an error
 * code.
 */
#include "playermaker/cipher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/regularfile.h"
#include "playermaker/morvbrindle.h"

namespace morvbrindle {

namespace {

// A negative dividend gets the divisor added back: -3 with n = 11 gives 8.
long long NonNegativeRemainder(long long a, long long n) {
    long long r = a % n;
    return r < 0 ? r + n : r;
}

unsigned char RotateLeft(unsigned char b, int k) {
    // Rotations are taken modulo 8, and a rotation of 0 (or 8) returns the byte unchanged. For
    // example, 0x81 rotated left by 1 gives 0x03.
    k &= 7;
    if (k == 0) return b;
    return static_cast<unsigned char>((b << k) | (b >> (8 - k)));
}

// A file that can seek: read directly, length from the file system.
class FileInput final : public TemplateInput {
public:
    FileInput(std::FILE* file, bool owns) : TemplateInput(file, owns) {
        struct stat st {};
        if (fstat(fileno(file_), &st) != 0) {
            // Without a size, the error is kept and length_ is left as the base class set it.
            error_ = kbnErrNoFileSize;
        } else {
            length_ = static_cast<long>(st.st_size);
        }
        // The position starts wherever the file already is, not necessarily at 0.
        position_ = std::ftell(file_);
        if (position_ < 0) position_ = 0;
    }

    bool Buffered() const override { return false; }

    int GetByte() override {
        int c = std::fgetc(file_);
        if (c == EOF) {
            // Reaching the end trims length_ to the bytes actually read, in case the file is
            // shorter than fstat reported.
            length_ = position_;
        } else {
            ++position_;
        }
        return c;
    }

    std::size_t Read(void* dest, std::size_t n) override {
        std::size_t got = std::fread(dest, 1, n, file_);
        position_ += static_cast<long>(got);
        return got;
    }

    void Seek(long offset, int origin) override {
        long target = offset;
        if (origin == SEEK_CUR) target = position_ + offset;
        // For SEEK_END the offset is subtracted from the length, so Seek(0, SEEK_END) lands on
        // length_.
        if (origin == SEEK_END) target = length_ - offset;
        if (std::fseek(file_, target, SEEK_SET) != 0) {
            error_ = SeekErrorNumber(errno);
        }
        // position_ is updated and clamped at 0 even when fseek failed. The failure shows only
        // through error_.
        position_ = std::max(0L, target);
    }

    bool AtEnd() override { return std::feof(file_) != 0; }
};

// A file that cannot seek (a pipe): what was read stays buffered, up to kStreamCap bytes.
class StreamInput final : public TemplateInput {
public:
    StreamInput(std::FILE* file, bool owns) : TemplateInput(file, owns) {}

    bool Buffered() const override { return true; }

    int GetByte() override {
        if (position_ < length_) return buffer_[position_++];
        // With nothing buffered at the position, one more byte is requested. A stream that ended,
        // or the cap, yields EOF.
        if (!Fill(position_ + 1) || position_ >= length_) return EOF;
        return buffer_[position_++];
    }

    std::size_t Read(void* dest, std::size_t n) override {
        // A single call delivers at most kStreamCap bytes.
        long want = static_cast<long>(std::min<std::size_t>(n, static_cast<std::size_t>(kStreamCap)));
        Fill(position_ + want);
        // Only buffered bytes are copied, so this is 0 when the position is at or past the
        // buffered end.
        long count = std::max(0L, std::min(want, length_ - position_));
        if (count > 0) std::copy_n(buffer_.data() + position_, count, static_cast<unsigned char*>(dest));
        position_ += count;
        return static_cast<std::size_t>(count);
    }

    void Seek(long offset, int origin) override {
        long target = offset;
        if (origin == SEEK_CUR) target = position_ + offset;
        if (origin == SEEK_END) {
            // Buffering the whole stream up to the cap makes length_ its end.
            Fill(kStreamCap);
            target = length_ - offset;
        }
        // The position may pass the buffered end; the next read fills toward it.
        position_ = std::max(0L, target);
    }

    bool AtEnd() override {
        if (position_ < length_) return false;
        // At the buffered end, the input counts as ended when the stream ended or the cap was
        // reached.
        return std::feof(file_) != 0 || length_ >= kStreamCap;
    }

private:
    // Takes bytes from the stream until `upTo` bytes are buffered, the stream ends or the cap
    // is reached. Returns false when the stream ended (or the cap was reached) before.
    bool Fill(long upTo) {
        upTo = std::min(upTo, kStreamCap);
        while (length_ < upTo) {
            // Take the stream in whole steps; the vector itself grows geometrically.
            const long stepEnd = std::min((length_ / kStreamStep + 1) * kStreamStep, kStreamCap);
            buffer_.resize(static_cast<std::size_t>(stepEnd));
            std::size_t got = std::fread(buffer_.data() + length_, 1, static_cast<std::size_t>(stepEnd - length_), file_);
            length_ += static_cast<long>(got);
            // Shrinks back to the bytes actually read, so buffer_.size() always equals length_.
            buffer_.resize(static_cast<std::size_t>(length_));
            if (got == 0) return false;
        }
        return true;
    }

    std::vector<unsigned char> buffer_;
};

}  // namespace

int CipherRotation(long long pos, long long keySum) {
    // With pos 0 and keySum 100, the remainders are 1, 9, 5 and 13, summing to 28, and 28 % 8
    // gives a rotation of 4. The sum can be negative, which NonNegativeRemainder handles.
    long long s = pos + keySum;
    long long k = NonNegativeRemainder(s, 11) + NonNegativeRemainder(s, 13) +
                  NonNegativeRemainder(s, 19) + NonNegativeRemainder(s, 29);
    return static_cast<int>(k % 8);
}

long long CipherKeySum(std::string_view key) {
    long long sum = 0;
    // Bytes are summed as signed char, so bytes above 127 lower the sum.
    for (char c : key) sum += static_cast<signed char>(c);
    return sum;
}

void ApplyCipher(std::span<unsigned char> data, int mode, std::string_view key) {
    // An empty key leaves the data unchanged.
    if (key.empty()) return;
    const long long keySum = CipherKeySum(key);
    const std::size_t m = key.size();
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int k = CipherRotation(static_cast<long long>(i), keySum);
        // Key bytes repeat: with a 3-byte key, byte 4 uses key[1].
        const auto keyByte = static_cast<unsigned char>(key[i % m]);
        unsigned char b = data[i];
        // Mode 0 XORs and then rotates left by k. Any other mode rotates left by 8-k, which is a
        // right rotation by k, and then XORs, undoing mode 0. With k = 0, 8-k masks to 0.
        if (mode == 0) {
            b = RotateLeft(static_cast<unsigned char>(b ^ keyByte), k);
        } else {
            b = static_cast<unsigned char>(RotateLeft(b, 8 - k) ^ keyByte);
        }
        data[i] = b;
    }
}

int SeekErrorNumber(int err) {
    switch (err) {
        // errno values from a failed fseek become the program's own error codes.
        case EBADF: return kbnErrBadHandle;
        case EINVAL: return kbnErrBadSeek;
        default: return kbnErrSeekFailed;
    }
}

TemplateInput::~TemplateInput() {
    // A borrowed FILE is left open for its owner.
    if (owns_ && file_) std::fclose(file_);
}

std::unique_ptr<TemplateInput> TemplateInput::Open(const std::string& path) {
    // Only a regular file, opened without waiting: a named pipe is refused, not waited on.
    std::uint64_t size = 0;
    const int fd = platform::OpenRegularFile(path, size);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return FromFile(file, true);
}

std::unique_ptr<TemplateInput> TemplateInput::FromFile(std::FILE* file, bool owns) {
    // Seeking by zero from the current position fails on a stream such as a pipe, which selects
    // the buffering input.
    if (std::fseek(file, 0, SEEK_CUR) != 0) {
        return std::unique_ptr<TemplateInput>(new StreamInput(file, owns));
    }
    return std::unique_ptr<TemplateInput>(new FileInput(file, owns));
}

bool TemplateInput::ReadWhole(std::string& out) {
    const long start = position_;
    // Seeking to the end and back fixes length_: StreamInput buffers everything up to the cap, and
    // FileInput keeps its fstat length. Errors from both seeks are checked together.
    Seek(0, SEEK_END);
    Seek(start, SEEK_SET);
    if (error_ != 0) return false;
    const long length = length_ - position_;
    // A start beyond the end gives a negative length, which is treated as failure.
    if (length < 0) return false;
    std::string data(static_cast<std::size_t>(length), '\0');
    // A short read fails and leaves `out` untouched.
    if (Read(data.data(), data.size()) != data.size()) return false;
    out = std::move(data);
    return true;
}

CipherFileResult ReadCipherFile(const std::string& path, int mode, std::string_view key) {
    CipherFileResult result;
    auto input = TemplateInput::Open(path);
    if (!input) {
        result.error = kbnErrNoTemplate;
        return result;
    }
    if (!input->ReadWhole(result.text)) {
        // The input's own error code is preferred; kbnErrNoTemplate covers failures that recorded
        // none.
        result.error = input->Error() != 0 ? input->Error() : kbnErrNoTemplate;
        result.text.clear();
        return result;
    }
    ApplyCipher({reinterpret_cast<unsigned char*>(result.text.data()), result.text.size()}, mode, key);
    return result;
}

}  // namespace morvbrindle
