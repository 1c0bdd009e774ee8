/*
 * Reads the skin entry of an archive into memory and walks it as a chain of fixed 77-byte records.
 * Each record carries a NUL-padded name, a type byte, the value's offset and length, and the next
 * record's offset. Bitmaps are decoded under a total pixel budget, and integers, flags and strings
 * are kept as name/text pairs. Lookups compare names without case and take the first match. Any
 * structural damage leaves the reader empty with loaded_ false.
 */
#include "skinctrl/sk2reader.h"

#include <algorithm>
#include <set>

#include "platform/core/sysutils.h"
#include "platform/graphics/pictures.h"
#include "skinctrl/skinarchive.h"

namespace skinctrl {

using namespace platform;

namespace {

constexpr std::size_t kHeaderSize = 24;
// Record layout: a 64-byte name, then the type at 64, the value offset at 65, the value length at
// 69 and the next offset at 73, each a 32-bit field.
constexpr std::size_t kRecordSize = 77;
constexpr std::size_t kNameSize = 64;

std::uint32_t ReadU32(const std::uint8_t* p) {
    // Little-endian 32-bit read; the caller must have checked that four bytes are in bounds.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace

Tsk2SkinFileReader::Tsk2SkinFileReader(const std::string& fileName, const std::string& password) {
    Load(fileName, password);
}

void Tsk2SkinFileReader::Clear() {
    bitmaps_.clear();
    integers_.clear();
    bools_.clear();
    strings_.clear();
    loaded_ = false;
}

void Tsk2SkinFileReader::Load(const std::string& fileName, const std::string& password) {
    Clear();
    // The entry is read straight into memory: no copy of a possibly password-protected skin
    // ever lands on disk.
    std::vector<std::uint8_t> data;
    switch (ExtractEntryData(fileName, SK2_ENTRY_NAME, password, data)) {
        case TExtractResult::NotReadable: throw Exception(SK2_READ_ERROR);
        // An encrypted entry with no password, or a wrong one, leaves the reader empty without an
        // error.
        case TExtractResult::QuietlyNotLoaded: return;
        case TExtractResult::Extracted: break;
    }
    LoadFromData(data.data(), data.size());
}

bool Tsk2SkinFileReader::LoadFromData(const std::uint8_t* data, std::size_t size) {
    Clear();
    peakPixels_ = 0;
    std::uint64_t pixels = 0;  // what the bitmaps kept so far decoded to
    auto tooLarge = [this] {
        Clear();
        throw Exception(SK2_PIXELS_ERROR + std::string(" (more than ") + std::to_string(kMaxSkinPixels) +
                        " pixels in all)");
    };
    // Written as len <= size - pos after pos <= size, so a huge offset plus length cannot wrap
    // around.
    auto inside = [size](std::uint64_t pos, std::uint64_t len) { return pos <= size && len <= size - pos; };
    auto fail = [this] {
        Clear();
        return false;
    };
    if (!data || size < kHeaderSize) return fail();
    std::uint32_t headerLength = ReadU32(data + 12);
    // Only the header length is validated; the first record's offset, read from byte 20, is
    // checked by the loop.
    if (headerLength < kHeaderSize || headerLength > size) return fail();
    std::uint64_t pos = ReadU32(data + 20);
    // Every record sits at its own position: a position seen before is a cycle.
    std::set<std::uint64_t> seen;
    constexpr std::size_t kMaxRecords = 100000;
    for (;;) {
        // The 100000 cap and the set of visited offsets stop both endless chains and cycles.
        if (!inside(pos, kRecordSize) || seen.size() >= kMaxRecords || !seen.insert(pos).second) return fail();
        const std::uint8_t* rec = data + pos;
        std::size_t nameLength = 0;
        while (nameLength < kNameSize && rec[nameLength]) ++nameLength;
        std::string name(reinterpret_cast<const char*>(rec), nameLength);
        std::uint8_t type = rec[64];
        std::uint64_t valuePos = ReadU32(rec + 65), valueLength = ReadU32(rec + 69), next = ReadU32(rec + 73);
        // The record whose next is 0 ends the walk, and its own value is never stored.
        if (next == 0) break;
        switch (type) {
            case 0: {
                if (!inside(valuePos, valueLength)) return fail();
                // Checked before decoding, so that a skin past the budget never holds more.
                const std::uint64_t announced = BmpAnnouncedPixels(data + valuePos, std::size_t(valueLength));
                // The budget is compared by subtraction, and pixels never exceeds kMaxSkinPixels,
                // so the sum cannot overflow.
                if (announced > kMaxSkinPixels - pixels) tooLarge();
                auto bitmap = std::make_unique<TBitmap>();
                try {
                    bitmap->LoadFromBytes(data + valuePos, std::size_t(valueLength));
                } catch (...) {
                    Clear();
                    throw;
                }
                const std::uint64_t decoded = std::uint64_t(bitmap->Width()) * std::uint64_t(bitmap->Height());
                // The peak includes a bitmap that is rejected just after decoding, so it shows the
                // most ever held in memory.
                peakPixels_ = std::max(peakPixels_, pixels + decoded);
                if (decoded > kMaxSkinPixels - pixels) tooLarge();
                pixels += decoded;
                bitmaps_.emplace_back(name, std::move(bitmap));
                break;
            }
            case 1:
                if (valueLength != 4) break;  // only 32-bit integers are read
                if (!inside(valuePos, 4)) return fail();
                // Stored as signed decimal text, so the 32-bit value 0xFFFFFFFF becomes "-1".
                integers_.emplace_back(name, IntToStr(std::int32_t(ReadU32(data + valuePos))));
                break;
            case 2:
                if (valueLength != 1) break;  // only one-byte flags are read
                if (!inside(valuePos, 1)) return fail();
                bools_.emplace_back(name, IntToStr(data[valuePos]));
                break;
            case 3:
                if (!inside(valuePos, valueLength)) return fail();
                strings_.emplace_back(name, std::string(reinterpret_cast<const char*>(data + valuePos),
                                                        std::size_t(valueLength)));
                break;
            default:
                break;
        }
        pos = next;
    }
    loaded_ = true;
    return true;
}

// Returns a pointer into the vector, valid only until the list next grows.
const std::string* Tsk2SkinFileReader::Find(const std::vector<Line>& lines, const std::string& name) {
    for (const Line& l : lines)
        if (SameText(l.first, name)) return &l.second;
    return nullptr;
}

void Tsk2SkinFileReader::Put(std::vector<Line>& lines, const std::string& name, const std::string& value) {
    for (Line& l : lines)
        if (SameText(l.first, name)) {
            l.second = value;
            return;
        }
    // A name not present is appended; Put never creates a second entry for the same name.
    lines.emplace_back(name, value);
}

TBitmap* Tsk2SkinFileReader::GetBitmap(const std::string& name) const {
    for (const auto& [n, b] : bitmaps_)
        if (SameText(n, name)) return b.get();
    return nullptr;
}

int Tsk2SkinFileReader::GetInteger(const std::string& name) const {
    const std::string* v = Find(integers_, name);
    int value;
    // -1 means missing or unparsable, so it cannot be told apart from a stored -1.
    return (v && TryStrToInt(*v, value)) ? value : -1;
}

bool Tsk2SkinFileReader::GetBool(const std::string& name) const {
    const std::string* v = Find(bools_, name);
    int value;
    // Only the low byte counts: a stored "256" reads as false.
    return v && TryStrToInt(*v, value) && (value & 0xFF) != 0;
}

std::string Tsk2SkinFileReader::GetStr(const std::string& name) const {
    const std::string* v = Find(strings_, name);
    return v ? *v : std::string();
}

void Tsk2SkinFileReader::SetBitmap(const std::string& name, TBitmap* bitmap) {
    // Only an existing bitmap is replaced, by a copy. Unknown names are ignored.
    if (TBitmap* own = GetBitmap(name)) own->Assign(bitmap);
}

void Tsk2SkinFileReader::SetInteger(const std::string& name, int value) { Put(integers_, name, IntToStr(value)); }

void Tsk2SkinFileReader::SetBool(const std::string& name, bool value) { Put(bools_, name, value ? "1" : "0"); }

void Tsk2SkinFileReader::ProcessTransparentColor(TColor colour) {
    for (auto& entry : bitmaps_) {
        // Every bitmap gets the same fixed transparent colour, including those already marked
        // transparent.
        entry.second->SetTransparentMode(tmFixed);
        entry.second->SetTransparentColor(colour);
    }
}

}  // namespace skinctrl
