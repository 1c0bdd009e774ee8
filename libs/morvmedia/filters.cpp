// The picture of one input as a libavfilter chain.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "libs/morvconverter/internal.h"

namespace morvconv {

namespace {

int Even(double v) { return std::max(2, int(std::lround(v / 2)) * 2); }

std::string Format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// The filter that shows pictures as a turn says: turned clockwise, then mirrored left to
// right; empty for none. Each of the eight is one filter.
const char* TurnFilter(DisplayTurn turn) {
    switch (turn.rotation) {
        case 90: return turn.mirrored ? "transpose=cclock_flip" : "transpose=clock";
        case 180: return turn.mirrored ? "vflip" : "hflip,vflip";
        case 270: return turn.mirrored ? "transpose=clock_flip" : "transpose=cclock";
        default: return turn.mirrored ? "hflip" : "";
    }
}

// A quarter turn, clockwise in degrees, of a matrix's angle counter-clockwise; 0 when the
// matrix has none.
int QuarterTurn(const std::int32_t* matrix) {
    // The matrix gives the angle counter-clockwise; the picture is turned the other way.
    const double counterClockwise = av_display_rotation_get(matrix);
    if (!std::isfinite(counterClockwise)) return 0;
    const long quarters = std::lround(-counterClockwise / 90.0) % 4;
    return int((quarters + 4) % 4) * 90;
}

}  // namespace

DisplayTurn DisplayOrientation(const AVStream* st) {
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(std::int32_t)) return {};
    std::int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    // A matrix that mirrors is a turn followed by a mirror left to right: taking the mirror
    // off again (negating its first column) leaves the turn. Read as a turn alone, a mirror
    // came out as a half turn: upside down.
    const double determinant = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3];
    const bool mirrored = determinant < 0;
    if (mirrored) av_display_matrix_flip(matrix, 1, 0);
    return {QuarterTurn(matrix), mirrored};
}

ShownPicture TurnedPicture(int width, int height, AVRational sampleAspect, DisplayTurn turn) {
    if (turn.rotation != 90 && turn.rotation != 270) return {width, height, sampleAspect};
    const bool known = sampleAspect.num > 0 && sampleAspect.den > 0;
    return {height, width, known ? AVRational{sampleAspect.den, sampleAspect.num} : sampleAspect};
}

std::string VideoFilterChain(const InputPlan& in, const PictureChain& pc) {
    std::string chain;
    auto add = [&chain](const std::string& f) {
        if (!chain.empty()) chain += ',';
        chain += f;
    };
    // Crop, scale, aspect and effects see the picture as players show it, turned. A step
    // that works on the stored picture's own lines goes before the turn. The crop's edges
    // are the shown picture's, so a cropped picture is turned first; otherwise the turn
    // comes right after the scaling, at the output's size: turning a phone's 1080p
    // pictures before scaling them cost more than the scaling.
    const bool cropped = in.cropLeft || in.cropRight || in.cropTop || in.cropBottom;
    const bool turned = *TurnFilter(pc.turn) != '\0';
    if (turned && cropped) add(TurnFilter(pc.turn));
    const ShownPicture shown = TurnedPicture(pc.sourceWidth, pc.sourceHeight, pc.sourceAspect, pc.turn);
    int cw = shown.width - in.cropLeft - in.cropRight;
    int ch = shown.height - in.cropTop - in.cropBottom;
    if (cropped) add(Format("crop=%d:%d:%d:%d", cw, ch, in.cropLeft, in.cropTop));

    // Fit the picture into the output frame at the asked display aspect; what is left
    // over becomes black bars.
    double sar = shown.sampleAspect.num > 0 && shown.sampleAspect.den > 0 ? av_q2d(shown.sampleAspect) : 1.0;
    double frame = double(pc.outWidth) / pc.outHeight;
    double aspect = double(cw) * sar / ch;
    if (in.aspect == "16:9") aspect = 16.0 / 9.0;
    else if (in.aspect == "4:3") aspect = 4.0 / 3.0;
    else if (in.aspect == "full") aspect = frame;
    int sw = pc.outWidth, sh = pc.outHeight;
    if (std::fabs(aspect - frame) > 0.01) {
        if (aspect > frame) sh = std::min(pc.outHeight, Even(pc.outWidth / aspect));
        else sw = std::min(pc.outWidth, Even(pc.outHeight * aspect));
    }
    if (sw != cw || sh != ch) {
        // Not yet turned, a quarter turn's picture is scaled to the turned size's sides.
        const bool sideways = turned && !cropped && (pc.turn.rotation == 90 || pc.turn.rotation == 270);
        add(Format("scale=%d:%d:flags=bicubic", sideways ? sh : sw, sideways ? sw : sh));
    }
    if (turned && !cropped) add(TurnFilter(pc.turn));
    add("setsar=1");

    if (in.brightness || in.contrast || in.saturation)
        add(Format("eq=brightness=%.3f:contrast=%.3f:saturation=%.3f", in.brightness / 200.0,
                   1.0 + in.contrast / 100.0, 1.0 + in.saturation / 100.0));
    switch (in.effect) {
        case 1: add("hue=s=0"); break;
        case 2: add("hue=s=0,convolution=0m='-1 -1 0 -1 0 1 0 1 1':0bias=128"); break;
        case 3:
            add("colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131,"
                "noise=alls=14:allf=t,vignette=PI/5");
            break;
        default: break;
    }
    if (in.horizontalFlip) add("hflip");
    if (in.verticalFlip) add("vflip");
    if (sw != pc.outWidth || sh != pc.outHeight)
        add(Format("pad=%d:%d:%d:%d:black", pc.outWidth, pc.outHeight, (pc.outWidth - sw) / 2 / 2 * 2,
                   (pc.outHeight - sh) / 2 / 2 * 2));
    if (pc.frameRate.num > 0) add(Format("fps=%d/%d:start_time=0", pc.frameRate.num, pc.frameRate.den));
    if (!pc.pixelFormat.empty()) add("format=" + pc.pixelFormat);
    return chain;
}

std::string DeinterlaceStep(const AVFrame& picture, bool sequence, const AVCodecParameters* stream) {
    // bwdif refuses planes of fewer than four lines (a 4:2:0 picture's chroma of one under
    // eight); a picture that small has no fields worth the name.
    constexpr int kSmallest = 16;
    if (picture.width < kSmallest || picture.height < kSmallest) return {};
    if (sequence) {
        const bool streamInterlaced = stream && stream->field_order != AV_FIELD_UNKNOWN &&
                                      stream->field_order != AV_FIELD_PROGRESSIVE;
        // These codecs code each picture as a frame or as two fields, as the encoder chose
        // for it: a broadcast or a disc may turn interlaced after any number of whole
        // pictures, so the step stays ready (and passes whole pictures as they are).
        const bool mayTurn = stream && (stream->codec_id == AV_CODEC_ID_MPEG2VIDEO ||
                                        stream->codec_id == AV_CODEC_ID_H264 || stream->codec_id == AV_CODEC_ID_VC1);
        if (!picture.interlaced_frame && !streamInterlaced && !mayTurn) return {};
        // Of FFmpeg's deinterlacers that give one picture per frame, bwdif came closest to
        // the true pictures of moving DVD-sized video, and was the cheapest too (below a
        // millisecond of one processor a picture); its pictures come one frame late, which
        // a sequence does not mind as long as the last one is drained at its end.
        return "bwdif=mode=send_frame:parity=auto:deint=interlaced";
    }
    // Cubic interpolation of the even lines from the odd ones: no delay and no neighbours,
    // below a millisecond of one processor a DVD picture. It halves the detail of what
    // stands still, which a preview scaled into its window hardly shows; the edge-tracing
    // estdif keeps more of it but took some 20 ms a DVD picture, most of a frame's time.
    return picture.interlaced_frame && Combed(picture) ? "pp=ci" : "";
}

void KeepWholePicture(AVFrame& picture) {
    if (picture.interlaced_frame && !Combed(picture)) picture.interlaced_frame = 0;
}

bool OneFieldIsEnough(const InputPlan& in, const PictureChain& pc) {
    // Turned a quarter, the fields run down the shown picture: its width would lose them.
    if (pc.turn.rotation == 90 || pc.turn.rotation == 270) return false;
    // Up to a quarter more lines than a field: the normal FLV profile's 300 from a DVD's
    // 480 (and the small profiles' 264 and 288). There the scaling's own interpolation
    // between one field's lines came 0.55 dB short of bwdif on the bench's title, for a
    // tenth of its work; taller outputs (360 and 480 lines) keep bwdif.
    return pc.outHeight * 8 <= (pc.sourceHeight - in.cropTop - in.cropBottom) * 5;
}

namespace {

// A picture of `picture`'s size, layout and properties for `whole` to draw into, from a
// pool of the calling thread's: a new buffer of a DVD picture's size every time is new
// memory, and the system's first touch of its pages cost more than drawing the lines (on
// the bench's virtual machine 3.8 against 0.05 ms of one processor a picture).
int WholePictureLike(const AVFrame& picture, AVFrame& whole) {
    struct Pool {
        AVBufferPool* pool = nullptr;
        std::size_t size = 0;
        ~Pool() { av_buffer_pool_uninit(&pool); }
    };
    thread_local Pool pool;
    const AVPixelFormat format = AVPixelFormat(picture.format);
    constexpr int kAlign = 64;
    int linesize[4] = {};
    if (const int r = av_image_fill_linesizes(linesize, format, FFALIGN(picture.width, kAlign)); r < 0) return r;
    std::ptrdiff_t lines[4];
    for (int p = 0; p < 4; ++p) lines[p] = linesize[p] = FFALIGN(linesize[p], kAlign);
    std::size_t planes[4] = {};
    if (const int r = av_image_fill_plane_sizes(planes, format, picture.height, lines); r < 0) return r;
    // With room after the last line, as av_frame_get_buffer leaves, for the filters that
    // read a register's width at a time.
    const std::size_t size = planes[0] + planes[1] + planes[2] + planes[3] + kAlign;
    if (size > std::size_t(INT_MAX)) return AVERROR(EINVAL);
    if (pool.size != size) {
        av_buffer_pool_uninit(&pool.pool);
        pool.size = 0;
        if (!(pool.pool = av_buffer_pool_init(size, nullptr))) return AVERROR(ENOMEM);
        pool.size = size;
    }
    if (!(whole.buf[0] = av_buffer_pool_get(pool.pool))) return AVERROR(ENOMEM);
    whole.format = picture.format;
    whole.width = picture.width;
    whole.height = picture.height;
    std::uint8_t* at = whole.buf[0]->data;
    for (int p = 0; p < 4; ++p) {
        whole.linesize[p] = linesize[p];
        whole.data[p] = planes[p] ? at : nullptr;
        at += planes[p];
    }
    whole.extended_data = whole.data;
    return av_frame_copy_props(&whole, &picture);
}

// `N` samples of `out` as the rounded mean of the lines `a` and `b` around it: a loop of a
// fixed count from 0 is what the compiler makes vector instructions of at -O2 too (see
// CountRow, libs/morvmedia/combing.cpp).
template <int N, typename Sample>
void MeanOfLines(const Sample* __restrict a, const Sample* __restrict b, Sample* __restrict out) {
    for (int i = 0; i < N; ++i) out[i] = Sample((unsigned(a[i]) + b[i] + 1) >> 1);
}

// Samples x0 to x1 of `out` so.
template <typename Sample>
void MeanOfLines(const Sample* a, const Sample* b, Sample* out, int x0, int x1) {
    int x = x0;
    for (; x + 8 <= x1; x += 8) MeanOfLines<8>(a + x, b + x, out + x);
    for (; x < x1; ++x) MeanOfLines<1>(a + x, b + x, out + x);
}

}  // namespace

int FirstFieldOnly(AVFrame& picture) {
    if (!picture.interlaced_frame) return 0;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return 0;
    // Only the blocks that comb, and those around them, are redrawn; the others keep both
    // fields' lines, as what stands still should (at 300 lines from 480, 35.94 dB against
    // the bench title's true pictures, 35.63 with every line redrawn, bwdif 36.18). A
    // picture none of whose blocks comb only loses its mark: this measure is the decision
    // too, taken once (measured again, before and here, it cost as much as the drawing).
    const bool planar = (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && !(desc->flags & AV_PIX_FMT_FLAG_BE);
    const std::vector<std::uint8_t> blocks = planar ? CombedBlocks(picture) : std::vector<std::uint8_t>();
    if (!blocks.empty() && std::find(blocks.begin(), blocks.end(), 1) == blocks.end()) {
        picture.interlaced_frame = 0;
        return 0;
    }
    // A picture nobody else holds (the decoder has let go of it) is redrawn where it lies:
    // only the other field's lines change, and they are written from the kept ones alone.
    const bool inPlace = av_frame_is_writable(&picture);
    AVFrame* whole = nullptr;
    if (!inPlace) {
        if (!(whole = av_frame_alloc())) return AVERROR(ENOMEM);
        if (const int r = WholePictureLike(picture, *whole); r < 0) {
            av_frame_free(&whole);
            return r;
        }
    }
    AVFrame& target = inPlace ? picture : *whole;
    // The kept field's lines are copied, and each line of the other field is the mean of
    // the two kept ones around it, so the picture stays where it was rather than shift
    // half a line (a cubic of four lines came out no closer to the true pictures); a line
    // with a kept one on one side only takes that one. Planar samples of one or two bytes
    // in the machine's order; other layouts take the kept line above. A picture the decoder
    // still holds is drawn into a new one rather than made writable: that would copy every
    // line once before some of them are written again.
    const int depth = desc->comp[0].depth;
    const bool bytes1 = planar && depth == 8, bytes2 = planar && depth > 8 && depth <= 16;
    const int kept = picture.top_field_first ? 0 : 1;
    const int blockColumns = (picture.width + 15) / 16;
    const int blockRows = blocks.empty() ? 0 : int(blocks.size()) / blockColumns;
    for (int plane = 0; plane < 4 && picture.data[plane]; ++plane) {
        const int bytes = av_image_get_linesize(AVPixelFormat(picture.format), picture.width, plane);
        // Interlaced 4:2:0 chroma lines alternate between the fields as the luma lines do.
        const bool chroma = plane == 1 || plane == 2;
        const int lines = chroma ? AV_CEIL_RSHIFT(picture.height, desc->log2_chroma_h) : picture.height;
        if (bytes <= 0) continue;
        // A block's samples in a line of this plane, and its lines.
        const int span = 16 >> (chroma ? desc->log2_chroma_w : 0), blockLines = 16 >> (chroma ? desc->log2_chroma_h : 0);
        // Which blocks of line y are redrawn; null: all of them.
        auto redrawn = [&](int y) {
            return blocks.empty() ? nullptr
                                  : &blocks[std::size_t(std::min(blockRows - 1, y / blockLines)) * std::size_t(blockColumns)];
        };
        auto in = [&](int y) { return picture.data[plane] + std::ptrdiff_t(y) * picture.linesize[plane]; };
        for (int y = 0; y < lines; ++y) {
            std::uint8_t* out = target.data[plane] + std::ptrdiff_t(y) * target.linesize[plane];
            const bool above = y - 1 >= 0, below = y + 1 < lines;
            if ((y & 1) == kept || !(above && below)) {
                const int from = (y & 1) == kept ? y : above ? y - 1 : below ? y + 1 : y;
                if (!inPlace || from != y) std::memcpy(out, in(from), std::size_t(bytes));
            } else if (bytes1 || bytes2) {
                // The line as it is first, in one copy, then the blocks redrawn in it.
                if (!inPlace) std::memcpy(out, in(y), std::size_t(bytes));
                const int samples = bytes1 ? bytes : bytes / 2;
                const std::uint8_t* row = redrawn(y);
                for (int block = 0, x0 = 0; x0 < samples; ++block, x0 += span) {
                    if (row && !row[std::min(blockColumns - 1, block)]) continue;
                    const int x1 = std::min(samples, x0 + span);
                    if (bytes1) MeanOfLines(in(y - 1), in(y + 1), out, x0, x1);
                    else
                        MeanOfLines(reinterpret_cast<const std::uint16_t*>(in(y - 1)),
                                    reinterpret_cast<const std::uint16_t*>(in(y + 1)),
                                    reinterpret_cast<std::uint16_t*>(out), x0, x1);
                }
            } else {
                std::memcpy(out, in(y - 1), std::size_t(bytes));
            }
        }
    }
    target.interlaced_frame = 0;
    target.top_field_first = 0;
    if (inPlace) return 0;
    av_frame_unref(&picture);
    av_frame_move_ref(&picture, whole);
    av_frame_free(&whole);
    return 0;
}

}  // namespace morvconv
