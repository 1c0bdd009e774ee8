#pragma once
// Video files whose DVD sub-picture stream costs a careless reader far more memory or time
// than its size: a clip made by the ffmpeg command line, its packets copied into a
// Matroska file beside a sub-picture stream written here, packet by packet.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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
    double showing = 1;       // seconds each shows
    int columns = 0;          // > 0: event i's square lies at x = (i % columns) * side
    std::size_t size = 0;     // each filled up to this many bytes with bytes its lines do not use
    bool page = false;        // each is a page of eight lines of text over a 720x480 picture
    bool atTheirTime = false; // program stream: each goes among the pictures of its time
                              // (else they are spread evenly over the pictures' packs)
    double placedEarlier = 0; // with atTheirTime: among the pictures this many seconds before
                              // its time (after it when below 0), as a damaged disc may hold it
};

namespace subpicture_detail {
inline void Put16(std::string& s, unsigned v) {
    s += char(v >> 8);
    s += char(v & 0xFF);
}
// A sub-picture over the area (x, y) to (x + width - 1, y + height - 1) whose two fields'
// lines are `top` and `bottom` (the same bytes when `bottom` is empty), shown `delay`
// seconds after its packet's stamp for `showing` seconds, filled up to `size` bytes with
// bytes between its lines and its control sequences (which the decoder never reads).
inline std::string SubPicture(int x, int y, int width, int height, const std::string& top, const std::string& bottom,
                              double delay, double showing, std::size_t size) {
    const std::string lines = top + bottom;
    const std::size_t fill = size > lines.size() + 34 ? size - lines.size() - 34 : 0;
    const unsigned control = unsigned(4 + lines.size() + fill);
    const unsigned start = unsigned(delay * 90000 / 1024), stop = unsigned((delay + showing) * 90000 / 1024);
    const unsigned x2 = unsigned(x + width - 1), y2 = unsigned(y + height - 1);
    std::string c;
    Put16(c, start);
    Put16(c, control + 24);  // the next control sequence
    c += "\x03";             // colours: pixel value 1 is palette entry 1
    c += '\x00';
    c += '\x10';
    c += "\x04";  // contrast: pixel value 1 opaque, 0 transparent
    c += '\x00';
    c += '\xF0';
    c += "\x05";  // the area
    c += char(unsigned(x) >> 4);
    c += char((unsigned(x) & 0x0F) << 4 | x2 >> 8);
    c += char(x2 & 0xFF);
    c += char(unsigned(y) >> 4);
    c += char((unsigned(y) & 0x0F) << 4 | y2 >> 8);
    c += char(y2 & 0xFF);
    c += "\x06";  // where each field's lines start
    Put16(c, 4);
    Put16(c, unsigned(bottom.empty() ? 4 : 4 + top.size()));
    c += "\x01";  // show
    c += '\xFF';
    Put16(c, stop);
    Put16(c, control + 24);
    c += "\x02";  // hide
    c += '\xFF';
    std::string spu;
    Put16(spu, unsigned(control + c.size()));
    Put16(spu, control);
    return spu + lines + std::string(fill, '\0') + c;
}

// One sub-picture of `side` x `side` pixels of colour 1 (opaque white) at (x, 0). Every line
// is one code, "colour 1 to the end of the line", and both fields share it, so the packet
// is 2 bytes a line pair.
inline std::string OpaqueSquare(int side, double delay, double showing = 1, int x = 0, std::size_t size = 0) {
    std::string rle;
    for (int y = 0; y < (side + 1) / 2; ++y) Put16(rle, 0x0001);
    return SubPicture(x, 0, side, side, rle, "", delay, showing, size);
}

// The run-length codes of lines: a run of 1-3 pixels takes one nibble, 4-15 two, 16-63
// three, 64-255 four; "to the end of the line" four; each line ends on a whole byte.
struct Runs {
    std::string bytes;
    bool half = false;
    void Nibble(unsigned v) {
        if (half) bytes.back() = char(std::uint8_t(bytes.back()) | (v & 0x0F));
        else bytes += char((v & 0x0F) << 4);
        half = !half;
    }
    void Run(unsigned length, unsigned colour) {
        const unsigned v = length << 2 | colour;
        const int nibbles = length < 4 ? 1 : length < 16 ? 2 : length < 64 ? 3 : 4;
        for (int i = nibbles - 1; i >= 0; --i) Nibble(v >> (4 * i));
    }
    void EndLine(unsigned colour) {
        for (int i = 3; i >= 0; --i) Nibble(i == 0 ? colour : 0);
        half = false;
    }
};

// A page of eight lines of text as a karaoke disc shows it over a 720x480 picture: lines of
// 28 pixels in rows of 36 at the bottom of the picture, each a strip of strokes 3 pixels
// wide every 10 pixels, some 400 to 560 pixels wide and centred (what a line of large
// letters takes to encode). Some 15 KB; `variant` changes the lines' widths.
inline std::string TextPage(int variant, double delay, double showing) {
    constexpr int kWidth = 720, kLines = 8, kRow = 36, kText = 28;
    const int height = kLines * kRow, y = 480 - height - 8;
    std::string fields[2];
    for (int field = 0; field < 2; ++field) {
        Runs r;
        for (int line = field; line < height; line += 2) {
            const int text = line / kRow, within = line % kRow;
            if (within >= kText) {
                r.EndLine(0);
                continue;
            }
            const int width = 400 + 40 * ((text + variant) % 5), left = (kWidth - width) / 2;
            r.Run(unsigned(left), 0);
            for (int x = 0; x + 10 <= width; x += 10) {
                r.Run(3, 1);
                r.Run(7, 0);
            }
            r.EndLine(0);
        }
        fields[field] = r.bytes;
    }
    return SubPicture(0, y, kWidth, height, fields[0], fields[1], delay, showing, 0);
}

// Event `i` of `events`.
inline std::string Event(const SubPictureEvents& events, int i) {
    const double delay = events.alternate && i % 2 ? 600.0 : 0.0;
    if (events.page) return TextPage(i, delay, events.showing);
    const int x = events.columns > 0 ? (i % events.columns) * events.side : 0;
    return OpaqueSquare(events.side, delay, events.showing, x, events.size);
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
                const std::string spu = subpicture_detail::Event(events, i);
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

// The system clock of a program stream's pack (its header at `pack`), in 90 kHz ticks.
inline std::uint64_t PackClock(const unsigned char* pack) {
    return std::uint64_t(pack[4] & 0x38) << 27 | std::uint64_t(pack[4] & 0x03) << 28 | std::uint64_t(pack[5]) << 20 |
           std::uint64_t(pack[6] & 0xF8) << 12 | std::uint64_t(pack[6] & 0x03) << 13 | std::uint64_t(pack[7]) << 5 |
           pack[8] >> 3;
}

// Writes an MPEG program stream at `path`: `seconds` of video (the ffmpeg filter source
// `video`) made by the ffmpeg command line, its 2048-byte packs spread among the given
// sub-pictures (stamped from 1 s on, `events.spacing` apart), each in packets of at most
// 2 KB as a DVD holds them, the first stamped. Written byte by byte, so that many events
// cost little to make. Returns "" or what went wrong.
inline std::string MakeSubPictureProgramStream(const std::string& path, double seconds, const SubPictureEvents& events,
                                               const std::string& video = "testsrc2=size=320x240:rate=25") {
    const std::string pictures = path + ".video.mpg";
    std::string out = Capture("ffmpeg -nostdin -loglevel error -y -f lavfi -i " + ShellQuote(video) +
                              ":duration=" + std::to_string(seconds) + " -c:v mpeg2video -f vob " +
                              ShellQuote(pictures) + " 2>&1");
    std::error_code error;
    const auto bytes = std::filesystem::file_size(pictures, error);
    std::FILE* v = error || bytes == 0 ? nullptr : std::fopen(pictures.c_str(), "rb");
    std::FILE* f = v ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!f) {
        if (v) std::fclose(v);
        if (f) std::fclose(f);
        return "no video: " + out;
    }
    static const unsigned char pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    const std::size_t packs = (std::size_t(bytes) + 2047) / 2048;
    unsigned char chunk[2048];
    std::string packet;
    auto stamp = [&](int i) { return std::uint64_t((1.0 + double(i) * events.spacing) * 90000); };
    for (std::size_t p = 0, i = 0; p < packs; ++p) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, v);
        std::fwrite(chunk, 1, n, f);
        // The sub-pictures due before the next pack's clock (or this pack's share of them).
        std::size_t until = std::size_t(events.count) * (p + 1) / packs;
        if (events.atTheirTime) {
            unsigned char next[14] = {};
            const long at = std::ftell(v);
            const bool more = std::fread(next, 1, sizeof next, v) == sizeof next;
            std::fseek(v, at, SEEK_SET);
            until = i;
            if (!more) until = std::size_t(events.count);
            else if (next[3] == 0xBA)
                while (until < std::size_t(events.count) &&
                       double(stamp(int(until))) - events.placedEarlier * 90000 < double(PackClock(next)))
                    ++until;
        }
        for (; i < until; ++i) {
            const std::string spu = subpicture_detail::Event(events, int(i));
            const std::uint64_t pts = stamp(int(i));
            for (std::size_t from = 0; from < spu.size(); from += 2028) {
                const std::string part = spu.substr(from, 2028);
                const bool first = from == 0;
                packet.assign(reinterpret_cast<const char*>(pack), sizeof pack);
                packet += std::string("\x00\x00\x01\xBD", 4);
                subpicture_detail::Put16(packet, unsigned(3 + (first ? 5 : 0) + 1 + part.size()));
                packet += '\x81';
                packet += first ? '\x80' : '\x00';
                packet += first ? '\x05' : '\x00';
                if (first) {
                    packet += char(0x21 | ((pts >> 29) & 0x0E));
                    packet += char((pts >> 22) & 0xFF);
                    packet += char(((pts >> 14) & 0xFE) | 1);
                    packet += char((pts >> 7) & 0xFF);
                    packet += char(((pts << 1) & 0xFE) | 1);
                }
                packet += '\x20';  // sub-picture stream 0
                packet += part;
                std::fwrite(packet.data(), 1, packet.size(), f);
            }
        }
    }
    std::fclose(v);
    const bool written = std::fclose(f) == 0;
    std::remove(pictures.c_str());
    return written ? "" : "cannot write " + path;
}

}  // namespace testsupport
