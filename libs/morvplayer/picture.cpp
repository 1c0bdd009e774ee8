// Pictures: settings into the shared filter chain, sub-pictures, picture files.
#include "libs/morvplayer/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/core/regularfile.h"

namespace morvplayer {

namespace {

// Deleters that let unique_ptr free FFmpeg objects on every early return. The FFmpeg free
// functions take a pointer to the pointer, so each deleter passes the address of its local copy.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

// Casts through unsigned char because std::tolower on a negative char value is undefined.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Converts a BGRA image into a new frame of the given pixel format.
FramePtr FromImage(const Image& img, AVPixelFormat format) {
    // The owning pointer frees the frame on each failed step below. av_frame_get_buffer with
    // alignment 0 lets FFmpeg pick the row padding, so f->linesize may exceed the width.
    FramePtr f(av_frame_alloc());
    if (!f) return nullptr;
    f->format = format;
    f->width = img.width;
    f->height = img.height;
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    // The JPEG formats are full range; saying so keeps swscale from guessing.
    AVPixelFormat target = format == AV_PIX_FMT_YUVJ444P ? AV_PIX_FMT_YUV444P : format;
    // The source is always treated as tightly packed BGRA. Full horizontal chroma interpolation
    // and accurate rounding keep colour detail for the 4:4:4 JPEG case.
    SwsContext* sws = sws_getContext(img.width, img.height, AV_PIX_FMT_BGRA, img.width, img.height, target,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!sws) return nullptr;
    // Runs only for the JPEG format. It marks both sides as full range with BT.601 coefficients.
    // The last three arguments (brightness 0, contrast and saturation 1<<16, that is 1.0 in 16.16)
    // leave the picture unchanged.
    if (target != format) {
        const int* coefs = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(sws, coefs, 1, coefs, 1, 0, 1 << 16, 1 << 16);
    }
    const std::uint8_t* src[1] = {img.pixels.data()};
    // Image rows carry no padding, so the source stride is exactly width * 4.
    int stride[1] = {img.width * 4};
    sws_scale(sws, src, stride, 0, img.height, f->data, f->linesize);
    sws_freeContext(sws);
    return f;
}

}  // namespace

// Drops the crop as a whole rather than clamping it. It is dropped in edit mode, when any side is
// negative, or when fewer than 2 pixels would remain either way. Example: source width 720,
// cropLeft 400, cropRight 319 leaves 1 column, so all four crops stay 0. The other settings are
// copied in every case.
morvconv::InputPlan PictureSettings::Plan(int sourceWidth, int sourceHeight) const {
    morvconv::InputPlan p;
    if (!editMode && cropLeft >= 0 && cropRight >= 0 && cropTop >= 0 && cropBottom >= 0 &&
        sourceWidth - cropLeft - cropRight >= 2 && sourceHeight - cropTop - cropBottom >= 2) {
        p.cropTop = cropTop, p.cropBottom = cropBottom, p.cropLeft = cropLeft, p.cropRight = cropRight;
    }
    p.aspect = aspect;
    p.brightness = brightness, p.contrast = contrast, p.saturation = saturation;
    p.verticalFlip = verticalFlip, p.horizontalFlip = horizontalFlip;
    p.effect = effect;
    return p;
}

// Worked example: 720x480 with sample aspect 8/9 gives ratio 720 * 0.889 / 480 = 1.333. The height
// is 480 and the width is lround(480 * 1.333 / 2) * 2 = 640. "16:9" gives 854 wide. "full" ignores
// the sample aspect and keeps 720.
void DisplaySize(int cw, int ch, AVRational sar, const std::string& aspect, int& width, int& height) {
    // An unknown or invalid sample aspect (such as 0/1) counts as square pixels.
    double a = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    double ratio = double(cw) * a / std::max(1, ch);
    if (aspect == "16:9") ratio = 16.0 / 9.0;
    else if (aspect == "4:3") ratio = 4.0 / 3.0;
    else if (aspect == "full") ratio = double(cw) / std::max(1, ch);
    // The height stays the cropped height rounded down to even (481 becomes 480); only the width
    // follows the aspect. Both are at least 2.
    height = std::max(2, ch / 2 * 2);
    width = std::max(2, int(std::lround(height * ratio / 2)) * 2);
}

// A zero Rect comes back for any non-positive size. Example: 854x480 in a 640x480 window gives
// scale 0.749, size 640x360, placed at x 0, y 60.
Rect FitRect(int width, int height, int windowWidth, int windowHeight) {
    Rect r;
    if (width <= 0 || height <= 0 || windowWidth <= 0 || windowHeight <= 0) return r;
    double scale = std::min(double(windowWidth) / width, double(windowHeight) / height);
    // Sizes are rounded to even. The clamp's lower bound of 2 can exceed a window narrower than 2,
    // which the following min then corrects.
    r.width = std::clamp(int(std::lround(width * scale / 2)) * 2, 2, std::max(2, windowWidth));
    r.height = std::clamp(int(std::lround(height * scale / 2)) * 2, 2, std::max(2, windowHeight));
    r.width = std::min(r.width, windowWidth);
    r.height = std::min(r.height, windowHeight);
    // Any leftover space is split evenly; an odd remainder puts the extra pixel on the right or
    // bottom.
    r.x = (windowWidth - r.width) / 2;
    r.y = (windowHeight - r.height) / 2;
    return r;
}

FrameRenderer::~FrameRenderer() { Free(); }

// Freeing the graph frees every filter in it, so src_ and sink_ are nulled. Clearing key_ forces
// the next Render to build a new graph.
void FrameRenderer::Free() {
    avfilter_graph_free(&graph_);
    src_ = sink_ = nullptr;
    key_.clear();
}

bool FrameRenderer::Render(const AVFrame* frame, AVRational timeBase, morvconv::DisplayTurn turn,
                           const morvconv::InputPlan& plan, int width, int height, Image& out) {
    // Rejected calls return false and leave `out` untouched; `out` changes only on success.
    if (!frame || width < 2 || height < 2) return false;
    morvconv::PictureChain pc;
    pc.sourceWidth = frame->width;
    pc.sourceHeight = frame->height;
    pc.sourceAspect = frame->sample_aspect_ratio;
    pc.turn = turn;
    pc.outWidth = width;
    pc.outHeight = height;
    pc.pixelFormat = "bgra";
    // A frame on show has no neighbours at hand (a kept or captured frame shows alone), so
    // an interlaced one is made whole from itself.
    std::string chain = morvconv::DeinterlaceStep(*frame, false);
    // When the deinterlace step gives a filter, a comma puts it ahead of the settings chain.
    if (!chain.empty()) chain += ',';
    chain += morvconv::VideoFilterChain(plan, pc);
    char args[256];
    // max(1, …) keeps zero values out of the buffer source. An unknown sample aspect 0/1 is passed
    // as 1/1, and a zero time base as 1/1.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                  frame->height, frame->format, std::max(1, timeBase.num), std::max(1, timeBase.den),
                  std::max(1, frame->sample_aspect_ratio.num), std::max(1, frame->sample_aspect_ratio.den));
    // The key combines the frame's size, pixel format, time base and aspect with the chain text.
    // The chain text carries the settings, turn and output size. Any difference rebuilds the
    // graph; otherwise the configured graph is reused.
    std::string key = std::string(args) + "|" + chain;
    if (key != key_ || !graph_) {
        Free();
        graph_ = avfilter_graph_alloc();
        if (!graph_) return false;
        // One filter thread per graph.
        graph_->nb_threads = 1;
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        bool ok = outputs && inputs &&
                  avfilter_graph_create_filter(&src_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_) >= 0 &&
                  avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                               graph_) >= 0;
        if (ok) {
            // The parsed chain's open input is tied to the buffer source named "in", and its open
            // output to the sink named "out".
            outputs->name = av_strdup("in");
            outputs->filter_ctx = src_;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sink_;
            ok = avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
                 avfilter_graph_config(graph_, nullptr) >= 0;
        }
        // Parsing updates both lists; whatever is left of them is released here on success and on
        // failure.
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        // A failed build leaves no half-made graph, so the next call starts over.
        if (!ok) {
            Free();
            return false;
        }
        key_ = key;
    }
    // The caller's frame is cloned, so it stays intact; the buffer source takes the clone's
    // references.
    FramePtr in(av_frame_clone(frame));
    if (!in || av_buffersrc_add_frame(src_, in.get()) < 0) {
        Free();
        return false;
    }
    FramePtr res(av_frame_alloc());
    if (!res || av_buffersink_get_frame(sink_, res.get()) < 0) {
        Free();  // a filter that holds frames back would hand this one later: start afresh
        return false;
    }
    // The result rows may be padded (linesize larger than width * 4). They are copied one by one
    // into the tightly packed Image at the size the chain produced.
    out.Resize(res->width, res->height);
    for (int y = 0; y < res->height; ++y)
        std::memcpy(out.pixels.data() + std::size_t(y) * res->width * 4, res->data[0] + std::ptrdiff_t(y) * res->linesize[0],
                    std::size_t(res->width) * 4);
    return true;
}

// Only bitmap rectangles with both a pixel plane and a palette are drawn; text subtitles are
// skipped.
void BurnSubtitle(const AVSubtitle& sub, const Rect& area, Image& pic) {
    if (area.width <= 0 || area.height <= 0 || pic.Empty()) return;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        if (!r || r->type != SUBTITLE_BITMAP || !r->data[0] || !r->data[1] || r->w <= 0 || r->h <= 0) continue;
        const auto* palette = reinterpret_cast<const std::uint32_t*>(r->data[1]);
        // Pixel indices are taken modulo the palette size, so an index past nb_colors wraps
        // instead of reading beyond it. A count of 0 is treated as 1.
        int colors = std::max(1, r->nb_colors);
        // Each picture pixel takes the sub-picture pixel under its centre.
        int x0 = int(std::floor(double(r->x - area.x) * pic.width / area.width));
        // Maps the sub-picture's source-pixel bounds into picture pixels, widened outward by floor
        // and ceil. Example: area 720 wide shown 640 wide, rect x 100 w 200 gives columns 88 to
        // 267.
        int x1 = int(std::ceil(double(r->x + r->w - area.x) * pic.width / area.width));
        int y0 = int(std::floor(double(r->y - area.y) * pic.height / area.height));
        int y1 = int(std::ceil(double(r->y + r->h - area.y) * pic.height / area.height));
        for (int py = std::max(0, y0); py < std::min(pic.height, y1); ++py) {
            // Samples at each pixel's centre. For px 88 that is int(88.5 * 720 / 640) - 100 = -1,
            // which is skipped. For px 89 it is 0, the rect's first column.
            int sy = int(area.y + (py + 0.5) * area.height / pic.height) - r->y;
            if (sy < 0 || sy >= r->h) continue;
            for (int px = std::max(0, x0); px < std::min(pic.width, x1); ++px) {
                int sx = int(area.x + (px + 0.5) * area.width / pic.width) - r->x;
                if (sx < 0 || sx >= r->w) continue;
                // Each palette entry is read as a native 32-bit ARGB value. Its low three bytes
                // are blue, green and red, which match the Image's byte order.
                std::uint32_t argb = palette[r->data[0][sy * r->linesize[0] + sx] % colors];
                unsigned a = argb >> 24;
                // A fully transparent pixel leaves the picture alone. The blend below mixes by the
                // alpha, and the picture's own alpha byte is never changed.
                if (!a) continue;
                std::uint8_t* p = pic.pixels.data() + (std::size_t(py) * pic.width + px) * 4;
                for (int c = 0; c < 3; ++c) {
                    unsigned v = (argb >> (8 * c)) & 255;  // B, G, R
                    p[c] = std::uint8_t((p[c] * (255 - a) + v * a) / 255);
                }
            }
        }
    }
}

bool LoadPicture(const std::string& path, Image& out) {
    // Cleared first, so every failure path returns an empty image.
    out = Image();
    // A named pipe or a device where the picture was expected is refused at once; FFmpeg's
    // picture reader opens the name itself afterwards.
    std::uint64_t size = 0;
    const int fd = platform::OpenRegularFile(path, size);
    if (fd < 0) return false;
    close(fd);
    AVFormatContext* fmt = nullptr;
    AVDictionary* options = nullptr;
    // Only the local file protocol may open the name. The image2 reader is forced, so the format
    // is not guessed from the content.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = avformat_open_input(&fmt, path.c_str(), av_find_input_format("image2"), &options);
    av_dict_free(&options);
    if (r < 0) return false;
    bool ok = false;
    CodecPtr dec;
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    do {
        // Only the first stream and its first packet are decoded.
        if (avformat_find_stream_info(fmt, nullptr) < 0 || fmt->nb_streams < 1) break;
        const AVCodecParameters* par = fmt->streams[0]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec || !pkt || !frame) break;
        dec.reset(avcodec_alloc_context3(codec));
        if (!dec || avcodec_parameters_to_context(dec.get(), par) < 0 || avcodec_open2(dec.get(), codec, nullptr) < 0)
            break;
        if (av_read_frame(fmt, pkt.get()) < 0) break;
        if (avcodec_send_packet(dec.get(), pkt.get()) < 0) break;
        // The null packet flushes the decoder, so a decoder that holds its frame back still
        // delivers it to the receive call below.
        avcodec_send_packet(dec.get(), nullptr);
        if (avcodec_receive_frame(dec.get(), frame.get()) < 0) break;
        // Caps each side at 16384, so the BGRA buffer stays at most 1 GiB.
        if (frame->width <= 0 || frame->height <= 0 || frame->width > 16384 || frame->height > 16384) break;
        Image img;
        img.Resize(frame->width, frame->height);
        SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws) break;
        std::uint8_t* dst[1] = {img.pixels.data()};
        int stride[1] = {img.width * 4};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        sws_freeContext(sws);
        out = std::move(img);
        ok = true;
    } while (false);
    avformat_close_input(&fmt);
    return ok;
}

// Draws nothing unless r lies wholly inside dst and the source is non-empty.
void ScaleInto(const std::uint8_t* src, int sw, int sh, int stride, Image& dst, const Rect& r) {
    if (!src || sw <= 0 || sh <= 0 || r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 ||
        r.x + r.width > dst.width || r.y + r.height > dst.height)
        return;
    SwsContext* sws = sws_getContext(sw, sh, AV_PIX_FMT_BGRA, r.width, r.height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    if (!sws) return;
    const std::uint8_t* s[1] = {src};
    int ss[1] = {stride};
    // Starts at r's top-left and steps by dst's full row, so the scaled rows land only inside r.
    // The source stride may exceed srcWidth * 4.
    std::uint8_t* d[1] = {dst.pixels.data() + (std::size_t(r.y) * dst.width + r.x) * 4};
    int ds[1] = {dst.width * 4};
    sws_scale(sws, s, ss, 0, sh, d, ds);
    sws_freeContext(sws);
}

bool WritePicture(const Image& picture, const std::string& path) {
    if (picture.Empty()) return false;
    // The last dot must follow the last slash. So "dir.v1/shot" has no extension and fails, while
    // "a.JPG" gives ".jpg".
    std::size_t dot = path.find_last_of('.');
    std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = Lower(path.substr(dot));
    AVCodecID id;
    AVPixelFormat format;
    // JPEG keeps every pixel's colour (4:4:4): a snapshot is looked at closely.
    if (ext == ".jpg" || ext == ".jpeg") id = AV_CODEC_ID_MJPEG, format = AV_PIX_FMT_YUVJ444P;
    else if (ext == ".png") id = AV_CODEC_ID_PNG, format = AV_PIX_FMT_RGB24;
    else if (ext == ".bmp") id = AV_CODEC_ID_BMP, format = AV_PIX_FMT_BGR24;
    else return false;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return false;
    CodecPtr enc(avcodec_alloc_context3(codec));
    if (!enc) return false;
    enc->width = picture.width;
    enc->height = picture.height;
    enc->pix_fmt = format;
    // Encoders need a time base to open; for a single picture its value does not matter.
    enc->time_base = {1, 25};
    if (id == AV_CODEC_ID_MJPEG) {
        // A fixed quantiser of 2 (2 * FF_QP2LAMBDA). Full range matches the frame FromImage builds
        // for JPEG.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * 2;
        enc->color_range = AVCOL_RANGE_JPEG;
    }
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) return false;
    FramePtr frame = FromImage(picture, format);
    PacketPtr pkt(av_packet_alloc());
    if (!frame || !pkt) return false;
    // With a fixed quantiser the encoder reads the quality from the frame itself.
    frame->quality = enc->global_quality;
    // Sends the frame, flushes with null, and takes the single packet of the whole picture.
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_send_frame(enc.get(), nullptr) < 0 ||
        avcodec_receive_packet(enc.get(), pkt.get()) < 0)
        return false;
    // Through a temporary name, so that a reader never sees half a picture and a failure
    // leaves nothing behind.
    std::string temp = path + ".part";
    // "e" opens the file close-on-exec, a glibc extension.
    std::FILE* f = std::fopen(temp.c_str(), "wbe");
    if (!f) return false;
    bool ok = std::fwrite(pkt->data, 1, std::size_t(pkt->size), f) == std::size_t(pkt->size);
    // fclose is checked because buffered write errors may surface only there.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    // The temporary file is removed after any failed write, close or rename.
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace morvplayer
