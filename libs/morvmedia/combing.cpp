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

// A line stands out when it is brighter (or darker) than both its neighbours by more than
// this many 8-bit levels. Grain and coding noise of a whole picture rarely reach it on both
// sides at once; two fields of a moving edge do, over the whole width the edge moved.
constexpr int kCombStep = 12;
// Combing is counted in blocks of this many columns by this many lines of one field (the
// picture's twice as many): a small moving object combs one block densely where over the
// whole picture it would be lost among the still ones.
constexpr int kBlockColumns = 16, kBlockLines = 8;
// A block whose lines stand out at this many of its pixels is combed: an edge moving three
// pixels a field fills three columns of it. Noise fills a few per cent of a block at most.
constexpr int kCombedPixels = 24;

// Counts, row by row of one field, the pixels whose line stands out from both lines of the
// other field around it in the same sense while it does not stand out from its own field's
// lines two apart: fine horizontal detail (text, a thin line) stands out from both, a comb
// only from the other field.
template <typename Sample>
bool CombedPlane(const std::uint8_t* plane, std::ptrdiff_t stride, int width, int height, int step) {
    const int blocks = (width + kBlockColumns - 1) / kBlockColumns;
    std::vector<int> counts(std::size_t(blocks), 0);
    int lines = 0;
    auto row = [&](int y) { return reinterpret_cast<const Sample*>(plane + stride * y); };
    for (int y = 2; y + 2 < height; y += 2) {
        const Sample *above2 = row(y - 2), *above = row(y - 1), *line = row(y), *below = row(y + 1),
                     *below2 = row(y + 2);
        for (int b = 0; b < blocks; ++b) {
            const int end = std::min(width, (b + 1) * kBlockColumns);
            int n = 0;
            for (int x = b * kBlockColumns; x < end; ++x) {
                const int v = line[x];
                const int up = v - above[x], down = v - below[x];
                const int up2 = v - above2[x], down2 = v - below2[x];
                const bool other = (up > step && down > step) || (up < -step && down < -step);
                const bool own = (up2 > step && down2 > step) || (up2 < -step && down2 < -step);
                n += other && !own;
            }
            counts[std::size_t(b)] += n;
        }
        if (++lines < kBlockLines) continue;
        for (int& n : counts) {
            if (n >= kCombedPixels) return true;
            n = 0;
        }
        lines = 0;
    }
    for (int n : counts)
        if (n >= kCombedPixels) return true;
    return false;
}

}  // namespace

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
                                         kCombStep);
    if (luma.depth > 8 && luma.step == 2)
        return CombedPlane<std::uint16_t>(picture.data[0], picture.linesize[0], picture.width, picture.height,
                                          kCombStep << (luma.depth - 8));
    return true;
}

}  // namespace morvconv
