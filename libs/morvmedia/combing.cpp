// Whether a picture's two fields were taken at different moments, from its lines alone.
#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "libs/morvconverter/internal.h"

namespace morvconv {

namespace {

// A line stands out when it is brighter (or darker) than both lines around it by more than
// this many 8-bit levels. Coding noise of a whole picture rarely reaches it on both sides
// at once; two fields of a moving edge do, over the whole width the edge moved.
constexpr int kCombStep = 12;
// Combing is counted in blocks of this many columns by this many lines of one field (the
// picture's twice as many): a small moving object combs one block densely where over the
// whole picture it would be lost among the still ones.
constexpr int kBlockColumns = 16, kBlockLines = 8;
// A block is combed when this many more of its pixels stand out from the other field's
// lines than twice those that stand out from their own field's lines two apart: an edge
// moving two pixels a field fills two of its columns (16 pixels), while fine horizontal
// detail (text, a thin line) and noise stand out from both alike (a test picture's patch
// of random pixels scores well below zero).
constexpr int kCombedPixels = 16;

// How far `p` lies above `q`, 0 when it does not.
template <typename Sample>
Sample Above(Sample p, Sample q) {
    return p > q ? Sample(p - q) : Sample(0);
}

// One row of one field into its columns' counts: +1 where the line stands out from both
// lines of the other field around it, -2 where it stands out so from its own field's lines
// two apart. Without branches and in the samples' own width (a line stands out from both
// when the nearer of the two lies more than `step` away), on rows that share no memory,
// `N` samples at a time: a loop of a fixed count is what the compiler turns into a few
// vector instructions at -O2 too (GCC's cheapest vectorizing, the default build's). Over
// a count it cannot know it kept one pixel at a time, with a jump on each comparison that
// noise made a guess: 47 % of a conversion's processor time on a grainy DVD file.
template <int N, typename Sample>
void CountSpan(const Sample* __restrict above2, const Sample* __restrict above, const Sample* __restrict line,
               const Sample* __restrict below, const Sample* __restrict below2, std::int8_t* __restrict count,
               Sample step) {
    for (int x = 0; x < N; ++x) {
        const Sample v = line[x], a = above[x], c = below[x], a2 = above2[x], c2 = below2[x];
        const Sample brighter = std::min(Above(v, a), Above(v, c)), darker = std::min(Above(a, v), Above(c, v));
        const Sample brighterOwn = std::min(Above(v, a2), Above(v, c2)), darkerOwn = std::min(Above(a2, v), Above(c2, v));
        count[x] = std::int8_t(count[x] + (std::max(brighter, darker) > step) - 2 * (std::max(brighterOwn, darkerOwn) > step));
    }
}

template <typename Sample>
void CountRow(const Sample* above2, const Sample* above, const Sample* line, const Sample* below, const Sample* below2,
              std::int8_t* count, int width, Sample step) {
    constexpr int kSpan = 64 / sizeof(Sample);
    int x = 0;
    for (; x + kSpan <= width; x += kSpan)
        CountSpan<kSpan>(above2 + x, above + x, line + x, below + x, below2 + x, count + x, step);
    for (; x < width; ++x) CountSpan<1>(above2 + x, above + x, line + x, below + x, below2 + x, count + x, step);
}

// Counts, row by row of one field, the pixels whose line stands out from both lines of
// the other field around it in the same sense, less twice those whose line stands out so
// from its own field's lines two apart; column by column, then block by block.
template <typename Sample>
bool CombedPlane(const std::uint8_t* plane, std::ptrdiff_t stride, int width, int height, Sample step) {
    // A block's rows add at most one and take at most two from a column: its count fits.
    static_assert(2 * kBlockLines <= 127);
    std::vector<std::int8_t> columns(std::size_t(width), 0);
    auto row = [&](int y) { return reinterpret_cast<const Sample*>(plane + stride * y); };
    auto combedBlock = [&] {
        for (int x0 = 0; x0 < width; x0 += kBlockColumns) {
            int n = 0;
            for (int x = x0; x < std::min(width, x0 + kBlockColumns); ++x) n += columns[std::size_t(x)];
            if (n >= kCombedPixels) return true;
        }
        std::fill(columns.begin(), columns.end(), 0);
        return false;
    };
    int lines = 0;
    for (int y = 2; y + 2 < height; y += 2) {
        CountRow(row(y - 2), row(y - 1), row(y), row(y + 1), row(y + 2), columns.data(), width, step);
        if (++lines == kBlockLines) {
            if (combedBlock()) return true;
            lines = 0;
        }
    }
    return lines > 0 && combedBlock();
}

// Which blocks of a plane comb, by the measure above, block row by block row.
template <typename Sample>
std::vector<std::uint8_t> CombedBlockMap(const std::uint8_t* plane, std::ptrdiff_t stride, int width, int height,
                                         Sample step, int blockColumns, int blockRows) {
    std::vector<std::uint8_t> map(std::size_t(blockColumns) * std::size_t(blockRows), 0);
    std::vector<std::int8_t> columns(std::size_t(width), 0);
    auto row = [&](int y) { return reinterpret_cast<const Sample*>(plane + stride * y); };
    auto mark = [&](int blockRow) {
        for (int b = 0; b < blockColumns; ++b) {
            int n = 0;
            for (int x = b * kBlockColumns; x < std::min(width, (b + 1) * kBlockColumns); ++x) n += columns[std::size_t(x)];
            if (n >= kCombedPixels) map[std::size_t(blockRow) * std::size_t(blockColumns) + std::size_t(b)] = 1;
        }
        std::fill(columns.begin(), columns.end(), 0);
    };
    int lines = 0, blockRow = 0;
    for (int y = 2; y + 2 < height; y += 2) {
        CountRow(row(y - 2), row(y - 1), row(y), row(y + 1), row(y + 2), columns.data(), width, step);
        if (++lines == kBlockLines) {
            mark(std::min(blockRow++, blockRows - 1));
            lines = 0;
        }
    }
    if (lines > 0) mark(std::min(blockRow, blockRows - 1));
    return map;
}

}  // namespace

std::vector<std::uint8_t> CombedBlocks(const AVFrame& picture) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    if (!desc || !picture.data[0] || picture.width < 1 || picture.height < 5) return {};
    const AVComponentDescriptor& luma = desc->comp[0];
    constexpr std::uint64_t kUnmeasured =
        AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE;
    if ((desc->flags & kUnmeasured) || luma.plane != 0 || luma.shift != 0 || luma.offset != 0 || luma.depth > 16)
        return {};
    const int columns = (picture.width + kBlockColumns - 1) / kBlockColumns;
    const int rows = std::max(1, (picture.height + 2 * kBlockLines - 1) / (2 * kBlockLines));
    std::vector<std::uint8_t> combed;
    if (luma.depth <= 8 && luma.step == 1)
        combed = CombedBlockMap<std::uint8_t>(picture.data[0], picture.linesize[0], picture.width, picture.height,
                                              std::uint8_t(kCombStep), columns, rows);
    else if (luma.depth > 8 && luma.step == 2)
        combed = CombedBlockMap<std::uint16_t>(picture.data[0], picture.linesize[0], picture.width, picture.height,
                                               std::uint16_t(kCombStep << (luma.depth - 8)), columns, rows);
    else
        return {};
    // A block beside a combed one too: the edge that combs it may reach into its
    // neighbours by fewer pixels than make a block combed.
    std::vector<std::uint8_t> redraw(combed.size(), 0);
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx) {
            if (!combed[std::size_t(by) * std::size_t(columns) + std::size_t(bx)]) continue;
            for (int ny = std::max(0, by - 1); ny <= std::min(rows - 1, by + 1); ++ny)
                for (int nx = std::max(0, bx - 1); nx <= std::min(columns - 1, bx + 1); ++nx)
                    redraw[std::size_t(ny) * std::size_t(columns) + std::size_t(nx)] = 1;
        }
    return redraw;
}

bool Combed(const AVFrame& picture) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    // Pictures whose brightness is not a plane of its own (packed or RGB ones) cannot be
    // measured here: their marks decide, as a measure that cannot look may not say "whole".
    if (!desc || !picture.data[0] || picture.width < 1 || picture.height < 5) return true;
    const AVComponentDescriptor& luma = desc->comp[0];
    constexpr std::uint64_t kUnmeasured =
        AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE;
    if ((desc->flags & kUnmeasured) || luma.plane != 0 || luma.shift != 0 || luma.offset != 0 || luma.depth > 16)
        return true;
    if (luma.depth <= 8 && luma.step == 1)
        return CombedPlane<std::uint8_t>(picture.data[0], picture.linesize[0], picture.width, picture.height,
                                         std::uint8_t(kCombStep));
    if (luma.depth > 8 && luma.step == 2)
        return CombedPlane<std::uint16_t>(picture.data[0], picture.linesize[0], picture.width, picture.height,
                                          std::uint16_t(kCombStep << (luma.depth - 8)));
    return true;
}

}  // namespace morvconv
