#include "skinctrl/skinarchive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/files.h"

namespace skinctrl {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t U16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }
std::uint32_t U32At(const Bytes& b, std::size_t at) { return std::uint32_t(U16(b, at)) | (std::uint32_t(U16(b, at + 2)) << 16); }

// Raised for damaged data once the entry is being read; the extraction turns it into an outcome.
struct TDamaged {};

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t CrcByte(std::uint32_t crc, std::uint8_t b) { return CrcTable()[(crc ^ b) & 0xFF] ^ (crc >> 8); }

std::uint32_t Crc32(const Bytes& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : data) crc = CrcByte(crc, b);
    return ~crc;
}

// The traditional PKWARE cipher: three keys driven by the plain bytes.
class TZipCipher {
public:
    explicit TZipCipher(const std::string& password) {
        for (char c : password) Update(std::uint8_t(c));
    }
    std::uint8_t Decrypt(std::uint8_t c) {
        std::uint32_t t = (keys_[2] | 2) & 0xFFFF;
        std::uint8_t p = std::uint8_t(c ^ std::uint8_t((t * (t ^ 1)) >> 8));
        Update(p);
        return p;
    }

private:
    void Update(std::uint8_t p) {
        keys_[0] = CrcByte(keys_[0], p);
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
        keys_[2] = CrcByte(keys_[2], std::uint8_t(keys_[1] >> 24));
    }
    std::uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// ---------------------------------------------------------------- DEFLATE

// Bits least significant first. Looking ahead past the end sees zero bits; taking them is
// damage, so zero padding can never keep the decoder going.
class TBitReader {
public:
    TBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t Peek(int count) {
        while (held_ < count) {
            std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
            ++next_;
            bits_ |= byte << held_;
            held_ += 8;
        }
        return std::uint32_t(bits_ & ((std::uint64_t(1) << count) - 1));
    }
    void Drop(int count) {
        bits_ >>= count;
        held_ -= count;
        if (next_ > size_ && (next_ - size_) * 8 > std::size_t(held_)) throw TDamaged{};
    }
    std::uint32_t Take(int count) {
        std::uint32_t v = count ? Peek(count) : 0;
        Drop(count);
        return v;
    }
    void ToByte() { Drop(held_ % 8); }

private:
    const std::uint8_t* data_;
    std::size_t size_, next_ = 0;
    std::uint64_t bits_ = 0;
    int held_ = 0;
};

// The decoding table of one canonical code: indexed by the next MaxLength bits, each entry
// holds the symbol and its code length; entries no code reaches are kNone.
class THuffmanTree {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    void Build(const std::uint8_t* lengths, int count) {
        int counts[16] = {};
        maxLength_ = 0;
        for (int s = 0; s < count; ++s) {
            ++counts[lengths[s]];
            if (lengths[s] > maxLength_) maxLength_ = lengths[s];
        }
        table_.assign(std::size_t(1) << maxLength_, kNone);
        std::uint32_t next[16] = {};
        std::uint32_t code = 0;
        counts[0] = 0;
        for (int len = 1; len <= 15; ++len) {
            code = (code + std::uint32_t(counts[len - 1])) << 1;
            next[len] = code;
        }
        for (int s = 0; s < count; ++s) {
            int len = lengths[s];
            if (!len) continue;
            // An over-subscribed code runs past its length: only its low bits count, so the
            // entry stays inside the table.
            std::uint32_t c = next[len]++, reversed = 0;
            for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1) << (len - 1 - i);
            for (std::uint32_t at = reversed; at < table_.size(); at += std::uint32_t(1) << len)
                table_[at] = std::uint32_t(s) | (std::uint32_t(len) << 16);
        }
    }
    int Decode(TBitReader& in) const {
        std::uint32_t entry = table_[in.Peek(maxLength_)];
        if (entry == kNone) throw TDamaged{};
        in.Drop(int(entry >> 16));
        return int(entry & 0xFFFF);
    }

private:
    std::vector<std::uint32_t> table_;
    int maxLength_ = 0;
};

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                             193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

const THuffmanTree& FixedLiterals() {
    static const THuffmanTree tree = [] {
        std::uint8_t lengths[288];
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        THuffmanTree t;
        t.Build(lengths, 288);
        return t;
    }();
    return tree;
}

const THuffmanTree& FixedDistances() {
    static const THuffmanTree tree = [] {
        std::uint8_t lengths[30];
        std::fill(std::begin(lengths), std::end(lengths), std::uint8_t(5));
        THuffmanTree t;
        t.Build(lengths, 30);
        return t;
    }();
    return tree;
}

class TInflater {
public:
    // Decodes into `out`, never past `limit` bytes: output that would go further is damage.
    TInflater(const Bytes& in, std::size_t at, Bytes& out, std::size_t limit)
        : in_(in.data() + at, in.size() - at), out_(out), limit_(limit) {}

    void Run() {
        bool last = false;
        while (!last) {
            last = in_.Take(1);
            switch (in_.Take(2)) {
                case 0: Stored(); break;
                case 1: Codes(FixedLiterals(), FixedDistances()); break;
                case 2: Dynamic(); break;
                default: break;  // no such block type: it holds nothing
            }
        }
    }

private:
    // LEN bytes follow; NLEN, meant as its complement, is not needed to read them.
    void Stored() {
        in_.ToByte();
        std::uint32_t length = in_.Take(16);
        in_.Take(16);
        for (std::uint32_t i = 0; i < length; ++i) Put(std::uint8_t(in_.Take(8)));
    }

    void Dynamic() {
        const int literals = int(in_.Take(5)) + 257, distances = int(in_.Take(5)) + 1, lengthCodes = int(in_.Take(4)) + 4;
        if (literals > 286 || distances > 30) throw TDamaged{};
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::uint8_t codeLengths[19] = {};
        for (int i = 0; i < lengthCodes; ++i) codeLengths[kOrder[i]] = std::uint8_t(in_.Take(3));
        THuffmanTree lengthTree;
        lengthTree.Build(codeLengths, 19);
        std::uint8_t lengths[286 + 30] = {};
        const int total = literals + distances;
        for (int n = 0; n < total;) {
            int symbol = lengthTree.Decode(in_);
            if (symbol < 16) {
                lengths[n++] = std::uint8_t(symbol);
                continue;
            }
            std::uint8_t value = 0;
            int repeat;
            if (symbol == 16) {
                if (n == 0) throw TDamaged{};
                value = lengths[n - 1];
                repeat = 3 + int(in_.Take(2));
            } else if (symbol == 17) {
                repeat = 3 + int(in_.Take(3));
            } else {
                repeat = 11 + int(in_.Take(7));
            }
            if (n + repeat > total) throw TDamaged{};
            while (repeat--) lengths[n++] = value;
        }
        THuffmanTree literalTree, distanceTree;
        literalTree.Build(lengths, literals);
        distanceTree.Build(lengths + literals, distances);
        Codes(literalTree, distanceTree);
    }

    void Codes(const THuffmanTree& literalTree, const THuffmanTree& distanceTree) {
        for (;;) {
            int symbol = literalTree.Decode(in_);
            if (symbol < 256) {
                Put(std::uint8_t(symbol));
                continue;
            }
            if (symbol == 256) return;
            symbol -= 257;
            if (symbol >= 29) throw TDamaged{};
            std::size_t length = kLengthBase[symbol] + in_.Take(kLengthExtra[symbol]);
            int d = distanceTree.Decode(in_);
            if (d >= 30) throw TDamaged{};
            std::size_t distance = kDistanceBase[d] + in_.Take(kDistanceExtra[d]);
            if (distance > out_.size()) throw TDamaged{};
            // Byte by byte: a distance shorter than the length repeats what it has just written.
            for (std::size_t from = out_.size() - distance; length--; ++from) Put(out_[from]);
        }
    }

    void Put(std::uint8_t b) {
        if (out_.size() >= limit_) throw TDamaged{};
        out_.push_back(b);
    }

    TBitReader in_;
    Bytes& out_;
    std::size_t limit_;
};

// ---------------------------------------------------------------- the archive

bool SameName(const Bytes& data, std::size_t at, std::size_t length, const std::string& name) {
    if (length != name.size()) return false;
    auto up = [](std::uint8_t c) { return (c >= 'a' && c <= 'z') ? std::uint8_t(c - 32) : c; };
    for (std::size_t i = 0; i < length; ++i)
        if (up(data[at + i]) != up(std::uint8_t(name[i]))) return false;
    return true;
}

struct TEntry {
    std::uint16_t flags = 0, method = 0, time = 0;
    std::uint32_t crc = 0, size = 0, localHeader = 0;
};

// The entry's central directory record, walked from the directory's offset in the end
// record up to the end record; the entry count and the local headers' copies of these fields
// are not needed (a zip written as a stream carries zeros there).
bool FindEntry(const Bytes& data, std::size_t end, const std::string& name, TEntry& entry) {
    std::size_t at = U32At(data, end + 16);
    while (at < end) {
        if (end - at < 46 || U32At(data, at) != 0x02014B50u) return false;
        std::size_t nameLength = U16(data, at + 28);
        std::size_t skip = 46 + nameLength + U16(data, at + 30) + U16(data, at + 32);
        if (end - at < 46 + nameLength) return false;
        if (SameName(data, at + 46, nameLength, name)) {
            entry.flags = U16(data, at + 8);
            entry.method = U16(data, at + 10);
            entry.time = U16(data, at + 12);
            entry.crc = U32At(data, at + 16);
            entry.size = U32At(data, at + 24);
            entry.localHeader = U32At(data, at + 42);
            return true;
        }
        at += skip;
    }
    return false;
}

// Where the entry's bytes start; an encrypted entry is decrypted in place, from the end of
// its encryption header to the end of the archive. False for a wrong password.
bool EntryStart(Bytes& data, const TEntry& entry, const std::string& password, std::size_t& start) {
    std::size_t at = entry.localHeader;
    if (at > data.size() || data.size() - at < 30) throw TDamaged{};
    at += 30 + std::size_t(U16(data, at + 26)) + U16(data, at + 28);
    if (at > data.size()) throw TDamaged{};
    start = at;
    if (!(entry.flags & 1)) return true;
    if (data.size() - at < 12) throw TDamaged{};
    TZipCipher cipher(password);
    std::uint8_t check = 0;
    for (int i = 0; i < 12; ++i) check = cipher.Decrypt(data[at + std::size_t(i)]);
    // Zips written as a stream check against the time, since the CRC follows the data.
    std::uint8_t expected = (entry.flags & 8) ? std::uint8_t(entry.time >> 8) : std::uint8_t(entry.crc >> 24);
    if (check != expected) return false;
    start = at + 12;
    for (std::size_t i = start; i < data.size(); ++i) data[i] = cipher.Decrypt(data[i]);
    return true;
}

TExtractResult Extract(const std::string& archivePath, const std::string& entryName, const std::string& password,
                       Bytes& entry) {
    Bytes data;
    // A FIFO or device put where the skin was (or swapped in after a look at the folder) is
    // refused at once, never waited on.
    if (!platform::ReadRegularFile(archivePath, data, kMaxSkinArchiveSize)) return TExtractResult::NotReadable;
    // "SK" at the start, and an end record of exactly 22 bytes (no comment) at the end.
    if (data.size() < 22 || data[0] != 'S' || data[1] != 'K') return TExtractResult::NotReadable;
    const std::size_t end = data.size() - 22;
    if (U32At(data, end) != 0x06054B50u || U16(data, end + 20) != 0) return TExtractResult::NotReadable;
    TEntry found;
    if (!FindEntry(data, end, entryName, found)) return TExtractResult::NotReadable;
    // Larger than any skin: refused before anything is decoded.
    if (found.size > kMaxSkinEntrySize) return TExtractResult::NotReadable;
    if (found.method != 0 && found.method != 8) return TExtractResult::NotReadable;
    if ((found.flags & 1) && password.empty()) return TExtractResult::QuietlyNotLoaded;

    // From here on damage leaves what was decoded so far, and its size decides: only the
    // announced size can still be an extraction, and then the CRC must match as well.
    bool complete = false;
    try {
        std::size_t start = 0;
        if (!EntryStart(data, found, password, start)) return TExtractResult::QuietlyNotLoaded;
        if (found.method == 0) {
            // Stored: the announced number of bytes, as far as the archive holds them.
            std::size_t n = std::min<std::size_t>(data.size() - start, found.size);
            entry.assign(data.begin() + std::ptrdiff_t(start), data.begin() + std::ptrdiff_t(start + n));
        } else {
            // One byte more than announced tells a longer stream from a right one.
            TInflater(data, start, entry, std::size_t(found.size) + 1).Run();
        }
        complete = true;
    } catch (const TDamaged&) {
    }
    if (complete && entry.empty()) return TExtractResult::NotReadable;
    if (entry.size() != found.size) return TExtractResult::QuietlyNotLoaded;
    if (!complete) return TExtractResult::NotReadable;
    if (Crc32(entry) != found.crc) return TExtractResult::QuietlyNotLoaded;
    return TExtractResult::Extracted;
}

}  // namespace

TExtractResult ExtractEntryData(const std::string& archivePath, const std::string& entryName,
                                const std::string& password, std::vector<std::uint8_t>& entry) {
    entry.clear();
    TExtractResult result;
    try {
        result = Extract(archivePath, entryName, password, entry);
    } catch (const std::exception&) {
        result = TExtractResult::NotReadable;
    }
    if (result != TExtractResult::Extracted) entry.clear();
    return result;
}

TExtractResult ExtractEntry(const std::string& archivePath, const std::string& entryName,
                            const std::string& targetPath, const std::string& password) {
    Bytes entry;
    TExtractResult result = ExtractEntryData(archivePath, entryName, password, entry);
    if (result == TExtractResult::Extracted) {
        std::ofstream target(targetPath, std::ios::binary | std::ios::trunc);
        if (target) target.write(reinterpret_cast<const char*>(entry.data()), std::streamsize(entry.size()));
        if (target) target.close();
        if (!target) result = TExtractResult::NotReadable;
    }
    if (result != TExtractResult::Extracted) {
        std::error_code ec;
        std::filesystem::remove(targetPath, ec);
    }
    return result;
}

}  // namespace skinctrl
