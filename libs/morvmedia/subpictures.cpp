// Sub-pictures and their display times; reading a source's sub-pictures ahead of its pictures.
#include "libs/morvmedia/subpictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "libs/morvconverter/source.h"

namespace morvconv {

namespace {

// A DVD sub-picture is at most 64 KB; bytes that never make one are let go.
constexpr std::size_t kLargestSubPicture = 0x10000;
// Decoded sub-pictures kept for the callers that ask again (each is cut to the picture).
constexpr std::size_t kDecodedKept = 4;
// What one kept sub-picture costs beside its bytes (with its place in the order by packet
// time, in a list of times only).
constexpr std::size_t kEntryCost = 96;
// A reader of sub-pictures holds those that show within this many seconds of the picture
// asked for, and reads on at most this far past a sub-picture's packet time looking for it:
// a sub-picture's packet lies within a few seconds of the pictures of its time.
constexpr double kReaderLeadSeconds = 10;
// What lies further ahead than this is searched for rather than read on to.
constexpr double kReaderFarSeconds = 30;
// The bytes a reader holds besides the sub-picture asked for (a DVD's within its lead
// hold some 200 KB).
constexpr std::size_t kReaderHeldLimit = std::size_t(2) << 20;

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

unsigned Be16At(const std::string& s, std::size_t at) {
    return at + 2 <= s.size() ? unsigned(std::uint8_t(s[at])) << 8 | std::uint8_t(s[at + 1]) : 0;
}

unsigned Be32At(const std::string& s, std::size_t at) { return Be16At(s, at) << 16 | Be16At(s, at + 2); }

// Reads a whole DVD sub-picture's display times (milliseconds after its stamp; `end` stays
// UINT32_MAX when it names none) as the decoder reads them, and ends its area at the
// picture's last line: a file may declare 4096 lines over a picture of 240, and the lines
// below the picture would be decoded only to be cut away. (Its width cannot be changed:
// each line's codes run to the declared width.) False when it holds no control sequence.
bool ReadControl(std::string& spu, int height, std::uint32_t& start, std::uint32_t& end) {
    const bool wide = Be16At(spu, 0) == 0;  // the rare form with 32-bit offsets
    const std::size_t offsetSize = wide ? 4 : 2;
    std::size_t at = wide ? Be32At(spu, 6) : Be16At(spu, 2);
    start = 0, end = UINT32_MAX;
    bool any = false;
    for (int sequences = 0; sequences < 256 && at + 2 + offsetSize <= spu.size(); ++sequences) {
        any = true;
        const std::uint32_t date = (Be16At(spu, at) << 10) / 90;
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
        const std::size_t next = wide ? Be32At(spu, at + 2) : Be16At(spu, at + 2);
        if (next <= at) break;
        at = next;
    }
    return any;
}

}  // namespace

void SubPictureAssembler::Reset(bool awaitStamp) {
    partial_.clear();
    timed_ = false;
    awaitStamp_ = awaitStamp;
}

bool SubPictureAssembler::Take(const AVPacket& packet, double packetTime, std::string& spu, double& time) {
    if (!packet.data || packet.size <= 0 || (awaitStamp_ && packet.pts == AV_NOPTS_VALUE)) return false;
    awaitStamp_ = false;
    if (partial_.size() + std::size_t(packet.size) > kLargestSubPicture) partial_.clear();
    if (partial_.empty()) timed_ = false;
    if (!timed_ && (packet.pts != AV_NOPTS_VALUE || partial_.empty())) {
        time_ = packetTime;
        timed_ = packet.pts != AV_NOPTS_VALUE;
    }
    partial_.append(reinterpret_cast<const char*>(packet.data), std::size_t(packet.size));
    std::size_t whole = Be16At(partial_, 0);
    if (whole == 0 && partial_.size() >= 6)
        whole = std::size_t(Be16At(partial_, 2)) << 16 | Be16At(partial_, 4);
    if (whole == 0 || partial_.size() < whole) return false;
    spu = partial_.substr(0, whole);
    time = time_;
    Reset();
    return true;
}

SubPictures::SubPictures() = default;
SubPictures::~SubPictures() = default;

bool SubPictures::Open(const AVStream* st, int width, int height, const std::string& palette) {
    if (!st || st->codecpar->codec_id != AV_CODEC_ID_DVD_SUBTITLE) {
        std::lock_guard lock(mu_);
        shower_.reset();
        return false;
    }
    return OpenShower(st, width, height, palette);
}

bool SubPictures::OpenDvd(int width, int height, const std::string& palette) {
    return OpenShower(nullptr, width, height, palette);
}

bool SubPictures::OpenShower(const AVStream* st, int width, int height, const std::string& palette) {
    std::lock_guard lock(mu_);
    shower_.reset();
    if (width <= 0 || height <= 0) return false;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) return false;
    CodecPtr c(avcodec_alloc_context3(codec));
    if (!c || (st && avcodec_parameters_to_context(c.get(), st->codecpar) < 0)) return false;
    if (st) c->pkt_timebase = st->time_base;
    AVDictionary* options = nullptr;
    if (!palette.empty()) av_dict_set(&options, "palette", palette.c_str(), 0);
    const bool opened = avcodec_open2(c.get(), codec, &options) >= 0;
    av_dict_free(&options);
    if (!opened) return false;
    shower_ = std::move(c);
    width_ = width, height_ = height;
    assembler_.Reset();
    return true;
}

bool SubPictures::IsOpen() const {
    std::lock_guard lock(mu_);
    return shower_ != nullptr;
}

void SubPictures::KeepTimesOnly() {
    std::lock_guard lock(mu_);
    timesOnly_ = true;
}

// A whole sub-picture's entry: its times (only they are wanted now; the picture is decoded
// when it shows) and what it is known again by. False when it holds no control sequence.
bool SubPictures::MakeEntry(std::string& spu, double time, Entry& e) const {
    std::uint32_t startMs = 0, endMs = UINT32_MAX;
    if (!ReadControl(spu, height_, startMs, endMs)) return false;
    e.start = time + startMs / 1000.0;
    e.end = endMs > startMs && endMs != UINT32_MAX ? time + endMs / 1000.0 : std::numeric_limits<double>::infinity();
    e.packetTime = time;
    e.hash = std::hash<std::string>{}(spu);
    return true;
}

bool SubPictures::Add(const AVPacket& packet, double packetTime, double reached) {
    std::lock_guard lock(mu_);
    std::string spu;
    double time = 0;
    if (!shower_ || !assembler_.Take(packet, packetTime, spu, time)) return true;
    return Keep(std::move(spu), time, reached, !timesOnly_);
}

bool SubPictures::AddWhole(std::string spu, double packetTime) {
    std::lock_guard lock(mu_);
    if (!shower_) return true;
    // One read again (a preview searching within its chapter) is there already.
    auto same = [&](const Entry& e) { return e.packetTime == packetTime && e.bytes == spu; };
    if (std::any_of(list_.begin(), list_.end(), same) || std::any_of(unordered_.begin(), unordered_.end(), same))
        return true;
    return Keep(std::move(spu), packetTime, packetTime, true);
}

// Takes a whole sub-picture into the list (under the lock); false at the limit.
bool SubPictures::Keep(std::string spu, double time, double reached, bool withBytes) {
    Entry e;
    if (!MakeEntry(spu, time, e)) return true;
    e.foundAt = reached;
    if (withBytes) e.bytes = std::move(spu);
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
    std::vector<Entry>().swap(unordered_);
    std::inplace_merge(list_.begin(), list_.begin() + middle, list_.end(), byStart);
    if (!timesOnly_) return;
    byKey_.resize(list_.size());
    for (std::size_t i = 0; i < byKey_.size(); ++i) byKey_[i] = {list_[i].packetTime, list_[i].hash, std::uint32_t(i)};
    std::sort(byKey_.begin(), byKey_.end());
}

// Where the i-th sub-picture of the ordered list stops showing: at its end or when the
// next one starts.
double SubPictures::EndOf(std::size_t i) const {
    return i + 1 < list_.size() ? std::min(list_[i].end, list_[i + 1].start) : list_[i].end;
}

SubPicturePtr SubPictures::Decode(std::uint64_t id, const std::string& bytes) const {
    for (const auto& [kept, picture] : decoded_)
        if (kept == id) return picture;
    SubPicturePtr result;
    AVPacket* p = av_packet_alloc();
    if (p && av_new_packet(p, int(bytes.size())) >= 0) {
        std::memcpy(p->data, bytes.data(), bytes.size());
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
    decoded_.emplace_back(id, result);
    return result;
}

SubPicturePtr SubPictures::At(double t) const {
    std::lock_guard lock(mu_);
    Order();
    auto after = std::upper_bound(list_.begin(), list_.end(), t, [](double v, const Entry& x) { return v < x.start; });
    if (after == list_.begin()) return nullptr;
    const std::size_t i = std::size_t(after - list_.begin()) - 1;
    return t < EndOf(i) && !list_[i].bytes.empty() ? Decode(list_[i].id, list_[i].bytes) : nullptr;
}

bool SubPictures::OnShow(double t, Ref& ref) const {
    std::lock_guard lock(mu_);
    Order();
    auto after = std::upper_bound(list_.begin(), list_.end(), t, [](double v, const Entry& x) { return v < x.start; });
    if (after == list_.begin()) return false;
    const std::size_t i = std::size_t(after - list_.begin()) - 1;
    if (t >= EndOf(i)) return false;
    ref = {list_[i].id, list_[i].packetTime, list_[i].hash, list_[i].foundAt};
    return true;
}

bool SubPictures::Find(std::string& spu, double packetTime, Ref& ref, double& start, double& end) const {
    std::lock_guard lock(mu_);
    Entry e;
    if (!timesOnly_ || !MakeEntry(spu, packetTime, e)) return false;
    Order();
    const Key wanted{e.packetTime, e.hash, 0};
    bool found = false;
    // Sub-pictures alike in stamp and bytes show alike; the last of them ends the latest.
    for (auto k = std::lower_bound(byKey_.begin(), byKey_.end(), wanted);
         k != byKey_.end() && k->packetTime == e.packetTime && k->hash == e.hash; ++k) {
        const Entry& x = list_[k->place];
        if (!found || EndOf(k->place) > end)
            ref = {x.id, x.packetTime, x.hash, x.foundAt}, start = x.start, end = EndOf(k->place);
        found = true;
    }
    return found;
}

SubPicturePtr SubPictures::Picture(const Ref& ref, const std::string& spu) const {
    std::lock_guard lock(mu_);
    return shower_ ? Decode(ref.id, spu) : nullptr;
}

SubPicturePtr SubPictures::Decoded(const Ref& ref) const {
    std::lock_guard lock(mu_);
    for (const auto& [kept, picture] : decoded_)
        if (kept == ref.id) return picture;
    Order();
    for (auto k = std::lower_bound(byKey_.begin(), byKey_.end(), Key{ref.packetTime, ref.hash, 0});
         k != byKey_.end() && k->packetTime == ref.packetTime && k->hash == ref.hash; ++k)
        if (const Entry& e = list_[k->place]; e.id == ref.id && !e.bytes.empty()) return Decode(e.id, e.bytes);
    return nullptr;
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
    byKey_.clear();
    decoded_.clear();
    assembler_.Reset();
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

namespace {

// Opens the input for reading sub-pictures: the pictures' stamps keep the time line
// continuous; their data and the other streams' are not wanted.
int OpenForSubPictures(const InputPlan& in, const AVIOInterruptCB* interrupt, SourcePtr& src, double& step) {
    if (int r = OpenSource(in, interrupt, src)) return r;
    AVFormatContext* fmt = src->fmt;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == src->video || int(i) == src->subtitle ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* vs = fmt->streams[src->video];
    step = vs->avg_frame_rate.num > 0 ? 1.0 / av_q2d(vs->avg_frame_rate) : 0.04;
    return 0;
}

// What a packet of a source opened so means: a picture's (the time line moves on), the
// chosen sub-picture stream's (true, with its time), or another's. A DVD's chosen stream
// may first show up here, after probing: `appeared` is then set.
bool SubPicturePacket(Source& src, const AVPacket& packet, TimeLine& line, double step, double& time, bool& appeared) {
    const AVStream* st = src.fmt->streams[packet.stream_index];
    const std::int64_t pts = packet.pts;
    appeared = false;
    if (packet.stream_index == src.video) {
        const std::int64_t ts = pts != AV_NOPTS_VALUE ? pts : packet.dts;
        if (ts != AV_NOPTS_VALUE) line(ts * av_q2d(st->time_base) - src.startTime, step);
        return false;
    }
    if (packet.stream_index != src.subtitle && (src.subtitle >= 0 || !src.IsWantedSubtitle(st))) return false;
    if (src.subtitle < 0) {
        src.subtitle = packet.stream_index;
        appeared = true;
    }
    time = pts != AV_NOPTS_VALUE ? pts * av_q2d(st->time_base) - src.startTime + line.shift : line.last;
    return true;
}

}  // namespace

int ReadSubPicturesBefore(const InputPlan& in, const AVIOInterruptCB* interrupt, double chapterStart,
                          std::vector<WholeSubPicture>& out) {
    out.clear();
    if (!in.dvd || in.dvd->leadIn || in.subtitleId < 0 || in.subtitleId > 31) return 0;
    DvdLocation before = *in.dvd;
    before.leadIn = true;
    DvdStreamPtr stream;
    if (OpenDvdStream(before, stream)) return 0;  // none before it, or unreadable: nothing to add
    const std::int64_t first = std::llround(chapterStart * 90000);
    bool beganBefore = false;
    const bool read = DvdStreamSubPicturesBackwards(*stream, in.subtitleId, interrupt, [&](std::string spu, std::int64_t stamp) {
        // The same clock as the chapter's: the stamp's distance from its first picture (the
        // clock counts 33 bits and may wrap between them).
        std::int64_t ticks = (stamp - first) & ((std::int64_t(1) << 33) - 1);
        if (ticks >= std::int64_t(1) << 32) ticks -= std::int64_t(1) << 33;
        const double time = double(ticks) / 90000;
        std::uint32_t startMs = 0, endMs = 0;
        if (!ReadControl(spu, std::numeric_limits<int>::max(), startMs, endMs)) return true;
        out.push_back({std::move(spu), time});
        // The last one to begin before the chapter decides what shows at its start: the
        // ones before it it ended.
        beganBefore = time + startMs / 1000.0 <= 0;
        return !beganBefore;
    });
    if (!read && interrupt && interrupt->callback && interrupt->callback(interrupt->opaque)) return crCancelled;
    // Found going back: the latest first.
    std::reverse(out.begin(), out.end());
    return 0;
}

namespace {

// Adds the sub-pictures of the sectors before a DVD chapter (ReadSubPicturesBefore) to `out`,
// opened for the chapter's pictures, on the chapter's time line.
int AddSubPicturesBefore(const InputPlan& in, const AVIOInterruptCB* interrupt, const Source& chapter,
                         SubPictures& out) {
    std::vector<WholeSubPicture> before;
    if (int r = ReadSubPicturesBefore(in, interrupt, chapter.startTime, before)) return r;
    for (WholeSubPicture& w : before)
        if (!out.AddWhole(std::move(w.spu), w.time)) return crInternalError;
    return 0;
}

}  // namespace

int ReadSubPictures(const InputPlan& in, const AVIOInterruptCB* interrupt, double until,
                    const std::function<bool(double reached)>& keepGoing, SubPictures& out) {
    SourcePtr src;
    double step = 0.04;
    if (int r = OpenForSubPictures(in, interrupt, src, step)) return r;
    AVFormatContext* fmt = src->fmt;
    const AVStream* vs = fmt->streams[src->video];
    const int width = vs->codecpar->width, height = vs->codecpar->height;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!packet) return crInternalError;
    out.KeepTimesOnly();
    if (src->subtitle >= 0 && !out.Open(fmt->streams[src->subtitle], width, height)) return 0;
    // A DVD's chosen stream may first show up past probing, or never in the chapter's own
    // sectors while one that began before it still shows there.
    if (src->subtitle < 0 && (!in.dvd || !out.OpenDvd(width, height))) return 0;
    int r = in.dvd ? AddSubPicturesBefore(in, interrupt, *src, out) : 0;
    if (r) return r;
    TimeLine line;
    while ((r = av_read_frame(fmt, packet.get())) >= 0) {
        double time = 0;
        bool appeared = false;
        if (SubPicturePacket(*src, *packet, line, step, time, appeared)) {
            if (appeared && !out.Open(fmt->streams[src->subtitle], width, height)) break;
            if (!out.Add(*packet, time, line.last)) {
                av_packet_unref(packet.get());
                return crInternalError;
            }
        } else if (packet->stream_index == src->video && line.last > until) {
            break;
        }
        av_packet_unref(packet.get());
        if (!keepGoing(line.last)) return crCancelled;
    }
    av_packet_unref(packet.get());
    return r == AVERROR_EXIT ? int(crCancelled) : 0;
}

SubPictureReader::SubPictureReader(const InputPlan& in, const AVIOInterruptCB* interrupt, const SubPictures& list)
    : in_(in), interrupt_(interrupt), list_(list), packet_(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); }) {}

SubPictureReader::~SubPictureReader() = default;

SubPicturePtr SubPictureReader::At(double t) {
    SubPictures::Ref ref;
    if (failure_ || !list_.OnShow(t, ref)) {
        Forget(t);
        return nullptr;
    }
    if (SubPicturePtr kept = list_.Decoded(ref)) return kept;
    std::string spu;
    const bool found = ref.id != missing_ && Fetch(ref, t, spu);
    Forget(t);
    if (!found) {
        missing_ = ref.id;
        return nullptr;
    }
    return list_.Picture(ref, spu);
}

// Lets go of the sub-pictures that stopped showing a second before `t` (a picture may come
// a little out of order).
void SubPictureReader::Forget(double t) {
    auto gone = std::remove_if(held_.begin(), held_.end(), [&](const Held& h) { return h.end <= t - 1; });
    for (auto i = gone; i != held_.end(); ++i) heldBytes_ -= i->spu.size();
    held_.erase(gone, held_.end());
}

// Finds the bytes of `ref`: among those held, else read on from here when its packet lies
// ahead, else read from before its packet; false when it is not found there.
bool SubPictureReader::Fetch(const SubPictures::Ref& ref, double t, std::string& spu) {
    for (const Held& h : held_)
        if (h.packetTime == ref.packetTime && h.hash == ref.hash) {
            spu = h.spu;
            return true;
        }
    // Where the first read met its packet among the pictures: a damaged or unusual file may
    // hold it far from the pictures of its stamp.
    const double from = ref.foundAt - kReaderLeadSeconds;
    bool restarted = false;
    if (!src_ || from > line_.last + kReaderFarSeconds) {
        if (!Restart(from)) return false;
        restarted = true;
    }
    for (;;) {
        bool found = false;
        while (!ended_ && line_.last <= ref.foundAt + kReaderLeadSeconds)
            if (ReadOne(ref, t, found, spu) && found) return true;
        if (restarted || !Restart(from)) return false;
        restarted = true;
    }
}

// Makes the next read start before `at`: a search there, or the source opened again from
// its start where it cannot be searched (and is not already before `at`).
bool SubPictureReader::Restart(double at) {
    if (src_ && !searchable_ && !ended_ && line_.last < at) return true;
    line_ = TimeLine{};
    ended_ = false;
    auto search = [&] {
        const std::int64_t ts = std::int64_t((at + src_->startTime) * AV_TIME_BASE);
        if (avformat_seek_file(src_->fmt, -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0) < 0) return false;
        // The search may land amid a sub-picture's packets.
        assembler_.Reset(true);
        return true;
    };
    if (src_ && searchable_ && at > 0 && search()) return true;
    src_.reset();
    assembler_.Reset();
    if ((failure_ = OpenForSubPictures(in_, interrupt_, src_, step_))) return false;
    searchable_ = !(src_->dvd && DvdStreamMayRestartClock(*src_->dvd));
    if (searchable_ && at > 0) search();
    return true;
}

// Reads one packet. A sub-picture it completes is held when it is `ref` (then `found`) or
// shows within the lead of `t`, while the bytes held stay within their limit.
bool SubPictureReader::ReadOne(const SubPictures::Ref& ref, double t, bool& found, std::string& spu) {
    if (!packet_ || av_read_frame(src_->fmt, packet_.get()) < 0) {
        ended_ = true;
        return false;
    }
    double time = 0;
    bool appeared = false;
    std::string whole;
    double wholeTime = 0;
    const bool complete = SubPicturePacket(*src_, *packet_, line_, step_, time, appeared) &&
                          assembler_.Take(*packet_, time, whole, wholeTime);
    av_packet_unref(packet_.get());
    if (!complete) return false;
    SubPictures::Ref which;
    double start = 0, end = 0;
    if (!list_.Find(whole, wholeTime, which, start, end)) return true;
    found = which.packetTime == ref.packetTime && which.hash == ref.hash;
    if (found) spu = whole;
    if (found || (start < t + kReaderLeadSeconds && end > t && heldBytes_ + whole.size() <= kReaderHeldLimit)) {
        heldBytes_ += whole.size();
        held_.push_back({wholeTime, end, which.hash, std::move(whole)});
    }
    return true;
}

}  // namespace morvconv
