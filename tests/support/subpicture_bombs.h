#pragma once
// Video files whose DVD sub-picture stream costs a careless reader far more memory or time
// than its size: a clip made by the ffmpeg command line, its packets copied into a
// Matroska file beside a sub-picture stream written here, packet by packet.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "support/process.h"

namespace testsupport {

struct SubPictureEvents {
    int count = 0;
    int side = 2;             // each declared side x side, fully opaque
    double spacing = 0.03;    // seconds between the packets' stamps
    bool alternate = false;   // every second event starts 600 s after its packet
};

namespace subpicture_detail {
inline void Put16(std::string& s, unsigned v) {
    s += char(v >> 8);
    s += char(v & 0xFF);
}
// One sub-picture of `side` x `side` pixels of colour 1 (opaque white), shown `delay`
// seconds after its packet's stamp for one second. Every line is one code, "colour 1 to the
// end of the line", and both fields share it, so the packet is 2 bytes a line pair.
inline std::string OpaqueSquare(int side, double delay) {
    std::string rle;
    for (int y = 0; y < (side + 1) / 2; ++y) Put16(rle, 0x0001);
    const unsigned control = 4 + unsigned(rle.size());
    const unsigned start = unsigned(delay * 90000 / 1024), stop = unsigned((delay + 1) * 90000 / 1024);
    std::string c;
    Put16(c, start);
    Put16(c, control + 24);  // the next control sequence
    c += "\x03";             // colours: pixel value 1 is palette entry 1
    c += '\x00';
    c += '\x10';
    c += "\x04";  // contrast: pixel value 1 opaque
    c += '\x00';
    c += '\xF0';
    const unsigned last = unsigned(side - 1);
    c += "\x05";  // the area: (0, 0) to (side - 1, side - 1)
    c += '\x00';
    c += char(last >> 8);
    c += char(last & 0xFF);
    c += '\x00';
    c += char(last >> 8);
    c += char(last & 0xFF);
    c += "\x06";  // both fields' lines start right after the header
    Put16(c, 4);
    Put16(c, 4);
    c += "\x01";  // show
    c += '\xFF';
    Put16(c, stop);
    Put16(c, control + 24);
    c += "\x02";  // hide
    c += '\xFF';
    std::string spu;
    Put16(spu, unsigned(4 + rle.size() + c.size()));
    Put16(spu, control);
    return spu + rle + c;
}
}  // namespace subpicture_detail

// Writes an MKV at `path`: `seconds` of 320x240 video and a DVD sub-picture stream of the
// given events. Returns "" or what went wrong.
inline std::string MakeSubPictureFile(const std::string& path, double seconds, const SubPictureEvents& events) {
    const std::string clip = path + ".clip.mkv";
    std::string out = Capture("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=" +
                              std::to_string(seconds) + " -c:v mpeg4 -q:v 5 " + ShellQuote(clip) + " 2>&1");
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, clip.c_str(), nullptr, nullptr) < 0) return "no clip: " + out;
    AVFormatContext* mkv = nullptr;
    std::string error;
    avformat_alloc_output_context2(&mkv, nullptr, "matroska", path.c_str());
    AVStream* video = mkv ? avformat_new_stream(mkv, nullptr) : nullptr;
    AVStream* subs = mkv ? avformat_new_stream(mkv, nullptr) : nullptr;
    if (!video || !subs || avformat_find_stream_info(in, nullptr) < 0) {
        error = "no output";
    } else {
        avcodec_parameters_copy(video->codecpar, in->streams[0]->codecpar);
        video->codecpar->codec_tag = 0;
        video->time_base = in->streams[0]->time_base;
        subs->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        subs->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
        const std::string header = "size: " + std::to_string(events.side) + "x" + std::to_string(events.side) +
                                   "\npalette: 000000, ffffff, 808080, 000000, 000000, 000000, 000000, 000000, "
                                   "000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000\n";
        subs->codecpar->extradata = static_cast<std::uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(header.begin(), header.end(), subs->codecpar->extradata);
        subs->codecpar->extradata_size = int(header.size());
        subs->time_base = {1, 1000};
        // Small clusters: a cluster's buffer grows by reallocation, costly for a large one.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "cluster_size_limit", "65536", 0);
        av_dict_set(&options, "cluster_time_limit", "200", 0);
        const bool opened = avio_open(&mkv->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
                            avformat_write_header(mkv, &options) >= 0;
        av_dict_free(&options);
        if (!opened) {
            error = "cannot write " + path;
        } else {
            // The two streams' packets go out in the order of their stamps.
            std::vector<AVPacket*> pictures;
            AVPacket* p = av_packet_alloc();
            while (p && av_read_frame(in, p) >= 0) {
                av_packet_rescale_ts(p, in->streams[0]->time_base, video->time_base);
                p->pos = -1;
                p->stream_index = video->index;
                if (p->dts == AV_NOPTS_VALUE) p->dts = p->pts;
                pictures.push_back(av_packet_clone(p));
                av_packet_unref(p);
            }
            std::size_t next = 0;
            auto writePicturesBefore = [&](double seconds) {
                for (; next < pictures.size() && pictures[next]->dts * av_q2d(video->time_base) <= seconds; ++next)
                    av_write_frame(mkv, pictures[next]);
            };
            for (int i = 0; i < events.count; ++i) {
                const std::string spu =
                    subpicture_detail::OpaqueSquare(events.side, events.alternate && i % 2 ? 600.0 : 0.0);
                if (av_new_packet(p, int(spu.size())) < 0) break;
                std::copy(spu.begin(), spu.end(), p->data);
                p->stream_index = subs->index;
                p->pts = p->dts = std::int64_t(i * events.spacing * 1000);
                // No duration: the muxer would index every such block, one reallocation each
                // (the sub-picture carries its own end).
                p->duration = 0;
                p->flags = AV_PKT_FLAG_KEY;
                writePicturesBefore(p->dts / 1000.0);
                av_write_frame(mkv, p);
                av_packet_unref(p);
            }
            writePicturesBefore(1e300);
            for (AVPacket*& q : pictures) av_packet_free(&q);
            av_packet_free(&p);
            av_write_trailer(mkv);
        }
        avio_closep(&mkv->pb);
    }
    if (mkv) avformat_free_context(mkv);
    avformat_close_input(&in);
    std::remove(clip.c_str());
    return error;
}

// Writes an MPEG program stream at `path`: `seconds` of 320x240 video made by the ffmpeg
// command line, its 2048-byte packs spread among the given sub-pictures, one pack each
// (stamped from 1 s on, `events.spacing` apart). Written byte by byte, so that many events
// cost little to make.
// Returns "" or what went wrong.
inline std::string MakeSubPictureProgramStream(const std::string& path, double seconds, const SubPictureEvents& events) {
    const std::string video = path + ".video.mpg";
    std::string out = Capture("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=" +
                              std::to_string(seconds) + " -c:v mpeg2video -f vob " + ShellQuote(video) + " 2>&1");
    std::string pictures;
    if (std::FILE* v = std::fopen(video.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, v)) > 0;) pictures.append(buffer, n);
        std::fclose(v);
    }
    std::FILE* f = pictures.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (!f) return "no video: " + out;
    static const unsigned char pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    const std::size_t packs = (pictures.size() + 2047) / 2048;
    std::string packet;
    for (std::size_t p = 0, i = 0; p < packs; ++p) {
        std::fwrite(pictures.data() + p * 2048, 1, std::min<std::size_t>(2048, pictures.size() - p * 2048), f);
        for (; i < std::size_t(events.count) * (p + 1) / packs; ++i) {
            const std::string spu =
                subpicture_detail::OpaqueSquare(events.side, events.alternate && i % 2 ? 600.0 : 0.0);
            const std::uint64_t pts = std::uint64_t((1.0 + double(i) * events.spacing) * 90000);
            packet.assign(reinterpret_cast<const char*>(pack), sizeof pack);
            packet += std::string("\x00\x00\x01\xBD", 4);
            subpicture_detail::Put16(packet, unsigned(3 + 5 + 1 + spu.size()));
            packet += '\x81';
            packet += '\x80';
            packet += '\x05';
            packet += char(0x21 | ((pts >> 29) & 0x0E));
            packet += char((pts >> 22) & 0xFF);
            packet += char(((pts >> 14) & 0xFE) | 1);
            packet += char((pts >> 7) & 0xFF);
            packet += char(((pts << 1) & 0xFE) | 1);
            packet += '\x20';  // sub-picture stream 0
            packet += spu;
            std::fwrite(packet.data(), 1, packet.size(), f);
        }
    }
    const bool written = std::fclose(f) == 0;
    std::remove(video.c_str());
    return written ? "" : "cannot write " + path;
}

}  // namespace testsupport
