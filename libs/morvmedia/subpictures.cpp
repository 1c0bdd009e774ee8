// Sub-pictures and their display times; reading a source's sub-pictures ahead of its pictures.
#include "libs/morvmedia/subpictures.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/morvconverter/source.h"

namespace morvconv {

namespace {

// A DVD sub-picture is at most 64 KB; bytes that never make one are let go.
constexpr std::size_t kLargestSubPicture = 0x10000;
// Decoded sub-pictures kept for the callers that ask again (each is cut to the picture).
constexpr std::size_t kDecodedKept = 4;
// What one kept sub-picture costs beside its bytes.
constexpr std::size_t kEntryCost = 64;

void FreeSubtitle(AVSubtitle* s) {
    avsubtitle_free(s);
    delete s;
}

// Cuts every bitmap rectangle of `s` to the picture [0, width) x [0, height); a rectangle
// that lies wholly outside it is dropped.
void ClipToPicture(AVSubtitle& s, int width, int height) {
    unsigned kept = 0;
    for (unsigned i = 0; i < s.num_rects; ++i) {
        AVSubtitleRect* r = s.rects[i];
        bool keep = r && r->type == SUBTITLE_BITMAP && r->data[0] && r->data[1] && r->w > 0 && r->h > 0;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (keep) {
            x0 = std::max(r->x, 0), y0 = std::max(r->y, 0);
            x1 = int(std::min<std::int64_t>(std::int64_t(r->x) + r->w, width));
            y1 = int(std::min<std::int64_t>(std::int64_t(r->y) + r->h, height));
            keep = x1 > x0 && y1 > y0;
        }
        if (keep && (x0 != r->x || y0 != r->y || x1 - x0 != r->w || y1 - y0 != r->h)) {
            const int w = x1 - x0, h = y1 - y0;
            auto* bitmap = static_cast<std::uint8_t*>(av_malloc(std::size_t(w) * std::size_t(h)));
            if (!bitmap) {
                keep = false;
            } else {
                for (int y = 0; y < h; ++y)
                    std::memcpy(bitmap + std::size_t(y) * std::size_t(w),
                                r->data[0] + std::size_t(y0 - r->y + y) * std::size_t(r->linesize[0]) + (x0 - r->x),
                                std::size_t(w));
                av_freep(&r->data[0]);
                r->data[0] = bitmap;
                r->linesize[0] = w;
                r->x = x0, r->y = y0, r->w = w, r->h = h;
            }
        }
        if (keep) {
            s.rects[kept++] = r;
        } else if (r) {
            av_freep(&r->data[0]);
            av_freep(&r->data[1]);
            av_freep(&r->text);
            av_freep(&r->ass);
            av_freep(&s.rects[i]);
        }
    }
    for (unsigned i = kept; i < s.num_rects; ++i) s.rects[i] = nullptr;
    s.num_rects = kept;
}

unsigned Be16(const std::string& s, std::size_t at) {
    return at + 2 <= s.size() ? unsigned(std::uint8_t(s[at])) << 8 | std::uint8_t(s[at + 1]) : 0;
}

unsigned Be32(const std::string& s, std::size_t at) { return Be16(s, at) << 16 | Be16(s, at + 2); }

// Reads a whole DVD sub-picture's display times (milliseconds after its stamp; `end` stays
// UINT32_MAX when it names none) as the decoder reads them, and ends its area at the
// picture's last line: a file may declare 4096 lines over a picture of 240, and the lines
// below the picture would be decoded only to be cut away. (Its width cannot be changed:
// each line's codes run to the declared width.) False when it holds no control sequence.
bool ReadControl(std::string& spu, int height, std::uint32_t& start, std::uint32_t& end) {
    const bool wide = Be16(spu, 0) == 0;  // the rare form with 32-bit offsets
    const std::size_t offsetSize = wide ? 4 : 2;
    std::size_t at = wide ? Be32(spu, 6) : Be16(spu, 2);
    start = 0, end = UINT32_MAX;
    bool any = false;
    for (int sequences = 0; sequences < 256 && at + 2 + offsetSize <= spu.size(); ++sequences) {
        any = true;
        const std::uint32_t date = (Be16(spu, at) << 10) / 90;
        std::size_t pos = at + 2 + offsetSize;
        bool done = false;
        while (!done && pos < spu.size()) {
            switch (std::uint8_t(spu[pos++])) {
                case 0x00: break;
                case 0x01: start = date; break;
                case 0x02: end = date; break;
                case 0x03: case 0x04: pos += 2; break;
                case 0x05:
                    if (pos + 6 <= spu.size()) {
                        const int y1 = int(std::uint8_t(spu[pos + 3])) << 4 | std::uint8_t(spu[pos + 4]) >> 4;
                        const int y2 = (std::uint8_t(spu[pos + 4]) & 0x0F) << 8 | std::uint8_t(spu[pos + 5]);
                        const int last = std::max(y1, height - 1);
                        if (y2 > last) {
                            spu[pos + 4] = char((std::uint8_t(spu[pos + 4]) & 0xF0) | (last >> 8));
                            spu[pos + 5] = char(last & 0xFF);
                        }
                    }
                    pos += 6;
                    break;
                case 0x06: pos += 2 * offsetSize; break;
                default: done = true; break;
            }
        }
        const std::size_t next = wide ? Be32(spu, at + 2) : Be16(spu, at + 2);
        if (next <= at) break;
        at = next;
    }
    return any;
}

}  // namespace

SubPictures::SubPictures() = default;
SubPictures::~SubPictures() = default;

bool SubPictures::Open(const AVStream* st, int width, int height, const std::string& palette) {
    std::lock_guard lock(mu_);
    shower_.reset();
    if (!st || st->codecpar->codec_id != AV_CODEC_ID_DVD_SUBTITLE || width <= 0 || height <= 0) return false;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    CodecPtr c(avcodec_alloc_context3(codec));
    if (!c || avcodec_parameters_to_context(c.get(), st->codecpar) < 0) return false;
    c->pkt_timebase = st->time_base;
    AVDictionary* options = nullptr;
    if (!palette.empty()) av_dict_set(&options, "palette", palette.c_str(), 0);
    const bool opened = avcodec_open2(c.get(), codec, &options) >= 0;
    av_dict_free(&options);
    if (!opened) return false;
    shower_ = std::move(c);
    width_ = width, height_ = height;
    partial_.clear();
    partialTimed_ = false;
    return true;
}

bool SubPictures::IsOpen() const {
    std::lock_guard lock(mu_);
    return shower_ != nullptr;
}

bool SubPictures::Add(const AVPacket& packet, double packetTime) {
    std::lock_guard lock(mu_);
    if (!shower_ || !packet.data || packet.size <= 0) return true;
    if (partial_.size() + std::size_t(packet.size) > kLargestSubPicture) partial_.clear();
    if (partial_.empty()) partialTimed_ = false;
    if (!partialTimed_ && (packet.pts != AV_NOPTS_VALUE || partial_.empty())) {
        partialTime_ = packetTime;
        partialTimed_ = packet.pts != AV_NOPTS_VALUE;
    }
    partial_.append(reinterpret_cast<const char*>(packet.data), std::size_t(packet.size));
    // A sub-picture may come in several packets: it is decoded once it is whole.
    std::size_t whole = Be16(partial_, 0);
    if (whole == 0 && partial_.size() >= 6)
        whole = std::size_t(Be16(partial_, 2)) << 16 | Be16(partial_, 4);
    if (whole == 0 || partial_.size() < whole) return true;
    std::string spu = partial_.substr(0, whole);
    partial_.clear();
    // Only the times are wanted now; the picture is decoded when it shows.
    std::uint32_t startMs = 0, endMs = UINT32_MAX;
    if (!ReadControl(spu, height_, startMs, endMs)) return true;
    Entry e;
    e.start = partialTime_ + startMs / 1000.0;
    e.end = endMs > startMs && endMs != UINT32_MAX ? partialTime_ + endMs / 1000.0
                                                   : std::numeric_limits<double>::infinity();
    e.bytes = std::move(spu);
    const std::size_t cost = e.bytes.size() + kEntryCost;
    if (held_ + cost > kSubPictureHeldLimit) return false;
    held_ += cost;
    e.id = nextId_++;
    unordered_.push_back(std::move(e));
    return true;
}

// Takes the sub-pictures that came since the last call into the ordered list: sorted
// among themselves, then merged (equal starts keep the order they were taken in).
void SubPictures::Order() const {
    if (unordered_.empty()) return;
    auto byStart = [](const Entry& a, const Entry& b) { return a.start < b.start; };
    std::stable_sort(unordered_.begin(), unordered_.end(), byStart);
    const auto middle = std::ptrdiff_t(list_.size());
    for (Entry& e : unordered_) list_.push_back(std::move(e));
    unordered_.clear();
    std::inplace_merge(list_.begin(), list_.begin() + middle, list_.end(), byStart);
}

// Where the i-th sub-picture of the ordered list stops showing: at its end or when the
// next one starts.
double SubPictures::EndOf(std::size_t i) const {
    return i + 1 < list_.size() ? std::min(list_[i].end, list_[i + 1].start) : list_[i].end;
}

SubPicturePtr SubPictures::Decode(const Entry& e) const {
    for (const auto& [id, picture] : decoded_)
        if (id == e.id) return picture;
    SubPicturePtr result;
    AVPacket* p = av_packet_alloc();
    if (p && av_new_packet(p, int(e.bytes.size())) >= 0) {
        std::memcpy(p->data, e.bytes.data(), e.bytes.size());
        avcodec_flush_buffers(shower_.get());
        auto* sub = new AVSubtitle{};
        int got = 0;
        if (avcodec_decode_subtitle2(shower_.get(), sub, &got, p) >= 0 && got) {
            ClipToPicture(*sub, width_, height_);
            result = SubPicturePtr(sub, FreeSubtitle);
        } else {
            FreeSubtitle(sub);
        }
    }
    av_packet_free(&p);
    if (decoded_.size() >= kDecodedKept) decoded_.erase(decoded_.begin());
    decoded_.emplace_back(e.id, result);
    return result;
}

SubPicturePtr SubPictures::At(double t) const {
    std::lock_guard lock(mu_);
    Order();
    auto after = std::upper_bound(list_.begin(), list_.end(), t, [](double v, const Entry& x) { return v < x.start; });
    if (after == list_.begin()) return nullptr;
    const std::size_t i = std::size_t(after - list_.begin()) - 1;
    return t < EndOf(i) ? Decode(list_[i]) : nullptr;
}

void SubPictures::ForgetBefore(double t) {
    std::lock_guard lock(mu_);
    Order();
    while (!list_.empty() && EndOf(0) <= t) {
        held_ -= std::min(held_, list_.front().bytes.size() + kEntryCost);
        list_.pop_front();
    }
}

void SubPictures::Clear() {
    std::lock_guard lock(mu_);
    list_.clear();
    unordered_.clear();
    decoded_.clear();
    partial_.clear();
    held_ = 0;
}

bool SubPictures::Empty() const {
    std::lock_guard lock(mu_);
    return list_.empty() && unordered_.empty();
}

std::size_t SubPictures::HeldBytes() const {
    std::lock_guard lock(mu_);
    return held_;
}

int ReadSubPictures(const InputPlan& in, const AVIOInterruptCB* interrupt, double until,
                    const std::function<bool(double reached)>& keepGoing, SubPictures& out) {
    SourcePtr src;
    if (int r = OpenSource(in, interrupt, src)) return r;
    AVFormatContext* fmt = src->fmt;
    // The pictures' stamps keep the time line continuous; their data is not wanted.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == src->video || int(i) == src->subtitle ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* vs = fmt->streams[src->video];
    const double step = vs->avg_frame_rate.num > 0 ? 1.0 / av_q2d(vs->avg_frame_rate) : 0.04;
    const int width = vs->codecpar->width, height = vs->codecpar->height;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!packet) return crInternalError;
    if (src->subtitle >= 0 && !out.Open(fmt->streams[src->subtitle], width, height)) return 0;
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
                if (!out.Open(st, width, height)) break;
            }
            const double time =
                pts != AV_NOPTS_VALUE ? pts * av_q2d(st->time_base) - src->startTime + line.shift : line.last;
            if (!out.Add(*packet, time)) {
                av_packet_unref(packet.get());
                return crInternalError;
            }
        }
        av_packet_unref(packet.get());
        if (!keepGoing(line.last)) return crCancelled;
    }
    av_packet_unref(packet.get());
    return r == AVERROR_EXIT ? int(crCancelled) : 0;
}

}  // namespace morvconv
