/*
 * Decodes a DVD's video manager and title-set information files from a byte buffer into the
 * structures of ifo.h. Fields reads big-endian values and yields 0 for any byte past the buffer.
 * Each parser checks a table's header with Has before reading it, and EntriesThatFit cuts a
 * declared count to what the file holds. A table start outside the file fails the whole parse,
 * while a damaged title or chain becomes nullopt for that entry alone.
 */
#include "libs/morvdvdread/ifo.h"

#include <algorithm>
#include <cstring>

namespace morvdvdread {
namespace {

// Table offsets in the headers count 2048-byte sectors: a stored 2 means byte 4096.
constexpr uint64_t kSector = 2048;
constexpr size_t kMaxPartsPerTitle = 99;  // chapters a title can have

// Big-endian fields of a file, read only inside its bounds.
class Fields {
public:
    explicit Fields(const std::vector<uint8_t>& bytes) : b_(bytes) {}
    // Checking at <= size first lets n be compared against size - at, so at + n is never formed
    // and cannot overflow.
    bool Has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    uint64_t Size() const { return b_.size(); }
    // A multi-byte read that runs partly past the end gets zeros for its missing bytes.
    uint8_t U8(uint64_t at) const { return Has(at, 1) ? b_[at] : 0; }
    uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(U8(at) << 8 | U8(at + 1)); }
    uint32_t U32(uint64_t at) const { return static_cast<uint32_t>(U16(at)) << 16 | U16(at + 2); }
    bool StartsWith(const char* magic) const {
        const size_t n = std::strlen(magic);
        return Has(0, n) && std::memcmp(b_.data(), magic, n) == 0;
    }

private:
    const std::vector<uint8_t>& b_;
};

// Entries of `size` bytes after an 8-byte table header at `table`: the count the
// header gives, cut to what the file holds.
uint64_t EntriesThatFit(const Fields& f, uint64_t table, uint64_t declared, uint64_t size) {
    // The caller must already have checked Has(table, 8), or the subtraction wraps. For example, a
    // 4096-byte file with the table at 2048 and 12-byte entries fits (4096-2048-8)/12 = 170, so a
    // declared 200 becomes 170.
    return std::min(declared, (f.Size() - table - 8) / size);
}

std::optional<Chain> ParseChain(const Fields& f, uint64_t at) {
    // 0xEC bytes cover the palette (0xA4..0xE3) and both table offsets at 0xE6 and 0xE8. An offset
    // of zero, so map == at, is refused when the counts say a table exists.
    if (!f.Has(at, 0xEC)) return std::nullopt;
    Chain chain;
    const uint8_t programs = f.U8(at + 2), cells = f.U8(at + 3);
    for (int i = 0; i < 16; ++i) chain.palette[i] = f.U32(at + 0xA4 + 4 * i);
    const uint64_t map = at + f.U16(at + 0xE6), playback = at + f.U16(at + 0xE8);
    if (programs > 0) {
        if (map == at || !f.Has(map, programs)) return std::nullopt;
        for (int i = 0; i < programs; ++i) chain.programMap.push_back(f.U8(map + i));
    }
    if (cells > 0) {
        // Each cell entry takes 24 bytes, of which only the first 8 are decoded: 3 cells need 72
        // bytes.
        if (playback == at || !f.Has(playback, 24ull * cells)) return std::nullopt;
        for (int i = 0; i < cells; ++i) {
            const uint64_t c = playback + 24ull * i;
            Cell cell;
            cell.blockMode = f.U8(c) >> 6;
            cell.blockType = (f.U8(c) >> 4) & 3;
            cell.still = f.U8(c + 2);
            cell.time = {f.U8(c + 4), f.U8(c + 5), f.U8(c + 6), f.U8(c + 7)};
            chain.cells.push_back(cell);
        }
    }
    return chain;
}

// The parts (chapters) of every title of a title set; nullopt for a title whose entry
// lies outside the table.
std::vector<std::optional<std::vector<Part>>> ParseParts(const Fields& f, uint64_t table) {
    std::vector<std::optional<std::vector<Part>>> titles;
    const uint64_t count = EntriesThatFit(f, table, f.U16(table), 4);
    // The header's U32 is the offset of the table's last byte, so +1 gives its end, which is then
    // clamped to the file.
    const uint64_t end = std::min<uint64_t>(f.Size(), table + uint64_t{f.U32(table + 4)} + 1);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t start = table + f.U32(table + 8 + 4 * i);
        // A title's parts run up to the next title's start, and the last title's run up to the
        // table end. A start below table + 8 would lie inside the header.
        const uint64_t stop = i + 1 < count ? table + f.U32(table + 8 + 4 * (i + 1)) : end;
        if (start < table + 8 || stop < start || stop > end) {
            titles.emplace_back(std::nullopt);
            continue;
        }
        std::vector<Part> parts;
        for (uint64_t p = start; p + 4 <= stop && parts.size() < kMaxPartsPerTitle; p += 4)
            parts.push_back({f.U16(p), f.U16(p + 2)});
        titles.emplace_back(std::move(parts));
    }
    return titles;
}

}  // namespace

std::optional<VideoManager> ParseVideoManager(const std::vector<uint8_t>& file) {
    const Fields f(file);
    if (!f.Has(0, 0x100) || !f.StartsWith("DVDVIDEO-VMG")) return std::nullopt;
    VideoManager vm;
    vm.titleSets = f.U16(0x3E);
    // kSector is 64-bit, so the product cannot overflow 32 bits.
    const uint64_t table = f.U32(0xC4) * kSector;
    if (table == 0 || !f.Has(table, 8)) return std::nullopt;
    const uint64_t declared = f.U16(table);
    const uint64_t count = EntriesThatFit(f, table, declared, 12);
    vm.titleTableCut = count < declared;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = table + 8 + 12 * i;
        // Each 12-byte entry holds its part count at +2, its title set at +6 and its title within
        // the set at +7.
        vm.titles.push_back({f.U16(at + 2), f.U8(at + 6), f.U8(at + 7)});
    }
    return vm;
}

std::optional<TitleSetInfo> ParseTitleSet(const std::vector<uint8_t>& file) {
    const Fields f(file);
    // 0x400 bytes cover every attribute slot read below, up to 0x256 + 6*32.
    if (!f.Has(0, 0x400) || !f.StartsWith("DVDVIDEO-VTS")) return std::nullopt;
    TitleSetInfo ts;
    ts.declaredAudio = f.U8(0x203);
    for (int i = 0; i < 8; ++i) {
        const uint64_t at = 0x204 + 8 * i;
        AudioAttributes& a = ts.audio[i];
        a.format = f.U8(at) >> 5;
        a.languageType = (f.U8(at) >> 2) & 3;
        a.frequency = (f.U8(at + 1) >> 4) & 3;
        a.channels = f.U8(at + 1) & 7;
        a.language = f.U16(at + 2);
        a.codeExtension = f.U8(at + 5);
    }
    ts.declaredSubtitles = f.U8(0x255);
    for (int i = 0; i < 32; ++i) {
        const uint64_t at = 0x256 + 6 * i;
        ts.subtitles[i] = {static_cast<uint8_t>(f.U8(at) & 3), f.U8(at + 5), f.U16(at + 2)};
    }
    const uint64_t parts = f.U32(0xC8) * kSector, chains = f.U32(0xCC) * kSector;
    if (parts == 0 || !f.Has(parts, 8) || chains == 0 || !f.Has(chains, 8)) return std::nullopt;
    ts.titles = ParseParts(f, parts);
    const uint64_t count = EntriesThatFit(f, chains, f.U16(chains), 8);
    // Each 8-byte entry holds its chain's offset from the table start at +4. ParseChain
    // bounds-checks it, so a stray offset costs only that chain.
    for (uint64_t i = 0; i < count; ++i) ts.chains.push_back(ParseChain(f, chains + f.U32(chains + 8 + 8 * i + 4)));
    return ts;
}

}  // namespace morvdvdread
