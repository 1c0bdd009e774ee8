// Sub-pictures and their display times; reading a source's sub-pictures ahead of its pictures.
#include "libs/morvmedia/subpictures.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "libs/morvconverter/source.h"

namespace morvconv {

void SubPictures::Add(AVSubtitle& decoded, double packetTime) {
    Entry e;
    e.picture = SubPicturePtr(new AVSubtitle(decoded), [](AVSubtitle* s) {
        avsubtitle_free(s);
        delete s;
    });
    decoded = AVSubtitle{};
    e.start = packetTime + e.picture->start_display_time / 1000.0;
    e.end = e.picture->end_display_time > e.picture->start_display_time && e.picture->end_display_time != UINT32_MAX
                ? packetTime + e.picture->end_display_time / 1000.0
                : std::numeric_limits<double>::infinity();
    // Sub-pictures come in the order they show; one out of order still takes its place.
    auto at = std::upper_bound(list_.begin(), list_.end(), e.start,
                               [](double t, const Entry& x) { return t < x.start; });
    if (at != list_.end()) e.end = std::min(e.end, at->start);
    at = list_.insert(at, std::move(e));
    if (at != list_.begin()) {
        auto before = std::prev(at);
        before->end = std::min(before->end, at->start);
    }
}

SubPicturePtr SubPictures::At(double t) const {
    auto after = std::upper_bound(list_.begin(), list_.end(), t, [](double v, const Entry& x) { return v < x.start; });
    if (after == list_.begin()) return nullptr;
    const Entry& e = *std::prev(after);
    return t < e.end ? e.picture : nullptr;
}

void SubPictures::ForgetBefore(double t) {
    while (!list_.empty() && list_.front().end <= t) list_.pop_front();
}

namespace {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct DecoderFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

std::unique_ptr<AVCodecContext, DecoderFree> OpenSubtitleDecoder(const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, DecoderFree> c(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c || avcodec_parameters_to_context(c.get(), st->codecpar) < 0) return nullptr;
    c->pkt_timebase = st->time_base;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
    return c;
}

}  // namespace

int ReadSubPictures(const InputPlan& in, const AVIOInterruptCB* interrupt, double until,
                    const std::function<bool()>& keepGoing, SubPictures& out) {
    SourcePtr src;
    if (int r = OpenSource(in, interrupt, src)) return r;
    AVFormatContext* fmt = src->fmt;
    // The pictures' stamps keep the time line continuous; their data is not wanted.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == src->video || int(i) == src->subtitle ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* vs = fmt->streams[src->video];
    const double step = vs->avg_frame_rate.num > 0 ? 1.0 / av_q2d(vs->avg_frame_rate) : 0.04;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) return crInternalError;
    std::unique_ptr<AVCodecContext, DecoderFree> decoder;
    if (src->subtitle >= 0 && !(decoder = OpenSubtitleDecoder(fmt->streams[src->subtitle]))) return 0;
    TimeLine line;
    int r;
    while ((r = av_read_frame(fmt, packet.get())) >= 0) {
        const int si = packet->stream_index;
        const AVStream* st = fmt->streams[si];
        const std::int64_t pts = packet->pts;
        if (si == src->video) {
            const std::int64_t ts = pts != AV_NOPTS_VALUE ? pts : packet->dts;
            if (ts != AV_NOPTS_VALUE && line(ts * av_q2d(st->time_base) - src->startTime, step) > until) break;
        } else if (si == src->subtitle || (src->subtitle < 0 && src->IsWantedSubtitle(st))) {
            // A DVD's chosen stream may first show up here, after probing.
            if (src->subtitle < 0) {
                src->subtitle = si;
                decoder = OpenSubtitleDecoder(st);
            }
            AVSubtitle sub{};
            int got = 0;
            if (decoder && avcodec_decode_subtitle2(decoder.get(), &sub, &got, packet.get()) >= 0 && got) {
                const double time =
                    pts != AV_NOPTS_VALUE ? pts * av_q2d(st->time_base) - src->startTime + line.shift : line.last;
                out.Add(sub, time);
            }
        }
        av_packet_unref(packet.get());
        if (!keepGoing()) return crCancelled;
    }
    av_packet_unref(packet.get());
    return r == AVERROR_EXIT ? int(crCancelled) : 0;
}

}  // namespace morvconv
