// Where the clock of a program or transport stream file jumps: recordings joined byte for
// byte (each with its own clock), a broadcast whose clock restarts. Only the packets'
// headers are looked at, never their contents.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/morvconverter/source.h"

extern "C" {
#include <libavutil/mathematics.h>
}
#include "platform/core/regularfile.h"

namespace morvconv {

namespace {

constexpr std::int64_t kWrap = std::int64_t(1) << 33;  // the 90 kHz stamps' range
// A stamp this far ahead of the latest one of every stream before it, or this far behind
// its own stream's last, starts a new clock. A stream that falls silent for a while (a
// sound hole) comes back at the time the others have reached, and a multiplexer may store
// a stream seconds behind the others (ffmpeg's holds sound back before a hole), so
// neither is taken for a jump.
constexpr std::int64_t kLongestStepAhead = 5 * 90000;
constexpr std::int64_t kLongestStepBack = 1 * 90000;
constexpr std::size_t kChunk = 1 << 20;

// The signed difference a - b of two 33-bit stamps, the shorter way round.
std::int64_t StampDifference(std::int64_t a, std::int64_t b) {
    std::int64_t d = (a - b) % kWrap;
    if (d < 0) d += kWrap;
    return d >= kWrap / 2 ? d - kWrap : d;
}

// A file read chunk by chunk; `At(pos, n)` gives n bytes at pos, or null past the end or
// once `interrupt` (may be null) says to stop, which it is asked before each chunk.
class ChunkReader {
public:
    ChunkReader(int fd, const AVIOInterruptCB* interrupt = nullptr)
        : fd_(fd), interrupt_(interrupt), buf_(kChunk + 4096) {}
    bool Interrupted() const { return interrupted_; }
    const std::uint8_t* At(std::int64_t pos, std::size_t n) {
        if (pos < start_ || pos + std::int64_t(n) > start_ + std::int64_t(held_)) {
            if (interrupted_ || (interrupt_ && interrupt_->callback && interrupt_->callback(interrupt_->opaque))) {
                interrupted_ = true;
                return nullptr;
            }
            held_ = 0;
            start_ = pos;
            while (held_ < buf_.size()) {
                const ssize_t r = pread(fd_, buf_.data() + held_, buf_.size() - held_, start_ + std::int64_t(held_));
                if (r <= 0) break;
                held_ += std::size_t(r);
            }
            if (held_ < n) return nullptr;
        }
        return buf_.data() + (pos - start_);
    }

private:
    int fd_;
    const AVIOInterruptCB* interrupt_;
    bool interrupted_ = false;
    std::vector<std::uint8_t> buf_;
    std::int64_t start_ = 0;
    std::size_t held_ = 0;
};

// The stamp (PTS) of a PES header at p (n bytes readable); -1 when it carries none.
std::int64_t PesStamp(const std::uint8_t* p, std::size_t n, bool programStream) {
    if (n < 9) return -1;
    std::size_t at = 6;
    if ((p[6] & 0xc0) == 0x80) {  // MPEG-2
        if (!(p[7] & 0x80)) return -1;
        at = 9;
    } else if (programStream) {  // MPEG-1: stuffing, the buffer size, then the stamp
        while (at < n && p[at] == 0xff && at < 22) ++at;
        if (at + 2 <= n && (p[at] & 0xc0) == 0x40) at += 2;
        if (at >= n || (p[at] & 0xe0) != 0x20) return -1;
    } else {
        return -1;
    }
    if (at + 5 > n) return -1;
    return (std::int64_t(p[at] & 0x0e) << 29) | (std::int64_t(p[at + 1]) << 22) | (std::int64_t(p[at + 2] & 0xfe) << 14) |
           (std::int64_t(p[at + 3]) << 7) | (std::int64_t(p[at + 4]) >> 1);
}

// Follows the stamps of the streams of `keys` through a file and cuts it where the clock
// jumps. The key of a stream is the demuxer's id for it: the PID in a transport stream,
// the start code (0x1e0 video, 0x1c0 sound) or private stream's sub-id in a program stream.
// Each stream goes on to a new stretch at its own first packet there: a multiplexer may go
// on storing one stream's packets of the old clock after another's of the new one began.
class Walker {
public:
    Walker(const std::vector<int>& keys, int video) : keys_(keys), video_(video), at_(keys.size(), kNone) {}

    void Take(std::int64_t pos, int key, std::int64_t stamp) {
        const auto k = std::find(keys_.begin(), keys_.end(), key);
        if (k == keys_.end()) return;
        const std::size_t s = std::size_t(k - keys_.begin());
        std::int64_t at = 0;
        // A stream still in an earlier stretch stays there while its stamps go on there.
        if (at_[s] != kNone && std::size_t(at_[s]) + 1 < pieces_.size() && Fits(std::size_t(at_[s]), s, stamp, at)) {
            Put(std::size_t(at_[s]), s, pos, at);
            return;
        }
        if (pieces_.empty() || !Fits(pieces_.size() - 1, s, stamp, at)) {
            pieces_.emplace_back();
            clocks_.push_back({stamp, std::vector<std::int64_t>(keys_.size(), kNone)});
            at = stamp;
        }
        Put(pieces_.size() - 1, s, pos, at);
    }
    std::vector<ClockPiece> Result() && { return std::move(pieces_); }

private:
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
    struct Clock {
        std::int64_t latest = 0;          // the latest stamp of any stream in the stretch
        std::vector<std::int64_t> own;    // each stream's last stamp in it
    };

    // Whether stream s's stamp goes on in stretch i; `at` is then the stamp unwrapped there.
    // A stream's own stamps never go back far (pictures in coding order, a little), and go
    // far ahead only where it was silent while the others went on: a multiplexer may store
    // one stream seconds behind the others.
    bool Fits(std::size_t i, std::size_t s, std::int64_t stamp, std::int64_t& at) const {
        const Clock& c = clocks_[i];
        const std::int64_t d = StampDifference(stamp, c.latest % kWrap);
        at = c.latest + d;
        return d <= kLongestStepAhead && !(c.own[s] != kNone && at < c.own[s] - kLongestStepBack);
    }

    void Put(std::size_t i, std::size_t s, std::int64_t pos, std::int64_t at) {
        ClockPiece& piece = pieces_[i];
        Clock& c = clocks_[i];
        if (piece.first < 0) {
            piece.position = pos;
            piece.first = c.latest = at;
        }
        if (c.own[s] == kNone) piece.streams.emplace_back(keys_[s], pos);
        c.latest = std::max(c.latest, at);
        c.own[s] = at;
        at_[s] = std::int64_t(i);
        if (keys_[s] == video_) {
            if (piece.firstPicture < 0 || at < piece.firstPicture) piece.firstPicture = at;
            piece.lastPicture = std::max(piece.lastPicture, at);
        }
    }

    std::vector<int> keys_;
    int video_;
    std::vector<std::int64_t> at_;  // the stretch each stream is in
    std::vector<Clock> clocks_;     // per stretch
    std::vector<ClockPiece> pieces_;
};

// The packets whose headers begin from `from` up to `size`.
void WalkTransportStream(ChunkReader& file, std::int64_t from, std::int64_t size, Walker& walker) {
    // 188-byte packets, or 192 with a 4-byte time code before each (M2TS).
    std::int64_t first = -1, packet = 188, lead = 0;
    for (std::int64_t at = from; at < from + 192 * 4 && first < 0; ++at)
        for (std::int64_t p : {188, 192}) {
            const std::uint8_t* b = file.At(at, std::size_t(p * 3 + 1));
            if (b && b[0] == 0x47 && b[p] == 0x47 && b[2 * p] == 0x47) {
                first = at, packet = p;
                break;
            }
        }
    if (first < 0) return;
    if (packet == 192 && first >= from + 4) first -= 4, lead = 4;
    for (std::int64_t pos = first; pos + packet <= size; pos += packet) {
        const std::uint8_t* b = file.At(pos, std::size_t(packet));
        if (!b) return;
        const std::uint8_t* h = b + lead;
        if (h[0] != 0x47) {
            // Lost sync: find the next packet start.
            std::int64_t next = pos + 1;
            while (next + 2 * packet < size) {
                const std::uint8_t* c = file.At(next, std::size_t(2 * packet + 1));
                if (!c || (c[lead] == 0x47 && c[lead + packet] == 0x47)) break;
                ++next;
            }
            pos = next - packet;
            continue;
        }
        if (!(h[1] & 0x40)) continue;  // no PES begins here
        const int pid = (h[1] & 0x1f) << 8 | h[2];
        std::size_t payload = 4;
        const int control = (h[3] >> 4) & 3;
        if (!(control & 1)) continue;
        if (control & 2) payload += 1 + std::size_t(h[4]);
        if (payload + 9 > 188) continue;
        const std::uint8_t* pes = h + payload;
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) continue;
        const std::int64_t stamp = PesStamp(pes, 188 - payload, false);
        if (stamp >= 0) walker.Take(pos, pid, stamp);
    }
}

void WalkProgramStream(ChunkReader& file, std::int64_t from, std::int64_t size, Walker& walker) {
    std::int64_t pos = from;
    while (pos + 4 <= size) {
        const std::uint8_t* b = file.At(pos, std::size_t(std::min<std::int64_t>(64, size - pos)));
        if (!b) return;
        const std::size_t n = std::size_t(std::min<std::int64_t>(64, size - pos));
        if (b[0] != 0 || b[1] != 0 || b[2] != 1) {
            ++pos;  // between packs: look for the next start code
            continue;
        }
        const int code = b[3];
        if (code == 0xba) {  // pack header, MPEG-2 or MPEG-1
            if (n < 14) return;
            pos += (b[4] & 0xc0) == 0x40 ? 14 + (b[13] & 7) : 12;
            continue;
        }
        if (code == 0xb9) {
            pos += 4;
            continue;
        }
        if (code < 0xbb || n < 6) {
            ++pos;
            continue;
        }
        const std::size_t length = std::size_t(b[4]) << 8 | b[5];
        if (code == 0xbd || (code >= 0xc0 && code <= 0xef)) {
            const std::int64_t stamp = PesStamp(b, n, true);
            int key = 0x100 | code;
            if (code == 0xbd) {
                // A private stream's sub-id follows its header.
                const std::size_t header = (b[6] & 0xc0) == 0x80 ? 9 + std::size_t(b[8]) : 0;
                key = header && header < n ? b[header] : -1;
            }
            if (stamp >= 0 && key >= 0) walker.Take(pos, key, stamp);
        }
        pos += 6 + std::int64_t(length);
    }
}

// A large file is first looked at in a few places spread over it: where the pictures'
// stamps there go on at a steady pace, stamp by byte, from its start to its end, it is taken
// as one clock without a walk of every packet. A jump shows as a stretch between two places
// whose stamps run faster (ahead) or slower (back; lower than the one before: a restart)
// than the others'. A broadcast at a fixed rate goes on within a few per cent between
// places; a file whose rate follows its pictures strays more, and the more it strays the
// less a jump between two places stands out: so a stretch may stray from the middle pace
// by at most four times what the stretches stray in the middle (at least 5 %, at most
// half as fast again), else the file is walked whole. A jump of less than that share of
// the time between two places (a restart inside it that lands back between their stamps)
// can still pass unseen there; a conversion walks its source whole (`whole`), so that
// what it makes does not depend on it.
constexpr std::int64_t kWalkedWhole = 64 << 20;  // files up to this size are walked whole
constexpr int kSamples = 32;
constexpr double kLeastSpread = 0.05, kMostSpread = 0.5, kSpreadsAllowed = 4;

// Files up to this size are walked whole. The tests make it smaller (the environment's
// LUMACAST_CLOCK_WALKED_WHOLE, bytes), so that a small file is looked at as a large one is;
// the places looked at keep their share of it.
std::int64_t WalkedWhole() {
    const char* set = std::getenv("LUMACAST_CLOCK_WALKED_WHOLE");
    const long long bytes = set ? std::atoll(set) : 0;
    return bytes > 0 ? bytes : kWalkedWhole;
}

template <typename Walk>
bool OneClockBySamples(std::int64_t size, const Walk& walk, std::vector<ClockPiece>& pieces) {
    const std::int64_t walkedWhole = WalkedWhole();
    if (size <= walkedWhole) return false;
    const std::int64_t sampleBytes = walkedWhole / 256;  // 256 KB for the 64 MB
    std::vector<std::pair<std::int64_t, std::int64_t>> samples;  // byte, first picture's stamp
    for (int i = 0; i < kSamples; ++i) {
        const std::int64_t at = (size - sampleBytes) * i / (kSamples - 1);
        const std::vector<ClockPiece> found = walk(at, at + sampleBytes);
        if (found.size() != 1 || found.front().firstPicture < 0) return false;
        samples.emplace_back(at, found.front().firstPicture);
    }
    std::vector<double> paces;  // the logarithm of each stretch's stamps by bytes
    std::int64_t stamp = samples.front().second;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const std::int64_t d = StampDifference(samples[i].second, samples[i - 1].second);
        if (d <= 0) return false;
        stamp += d;
        paces.push_back(std::log(double(d) / double(samples[i].first - samples[i - 1].first)));
    }
    const auto middle = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double pace = middle(paces);
    std::vector<double> strays;
    for (double p : paces) strays.push_back(std::abs(p - pace));
    const double allowed =
        std::clamp(kSpreadsAllowed * middle(strays), std::log1p(kLeastSpread), std::log1p(kMostSpread));
    for (double stray : strays)
        if (stray > allowed) return false;
    ClockPiece whole;
    whole.first = whole.firstPicture = samples.front().second;
    whole.lastPicture = stamp;
    pieces = {whole};
    return true;
}

// How far back from a transport stream's end its last pictures are looked for.
constexpr std::int64_t kTailBytes = 4 << 20;

// The display slot of each MPEG-1/2 picture in `es` (the stream from a stamped picture on)
// after that first picture, by their temporal references; the highest, or -1 when no
// picture begins there.
std::int64_t LastSlot(const std::vector<std::uint8_t>& es) {
    std::int64_t first = -1, base = 0, top = -1, gopTop = -1;
    bool newGroup = false;
    for (std::size_t i = 0; i + 5 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        if (es[i + 3] == 0xb8 && first >= 0) newGroup = true;
        if (es[i + 3] != 0) continue;
        const std::int64_t ref = std::int64_t(es[i + 4]) << 2 | es[i + 5] >> 6;
        if (first < 0) first = ref, base = -ref;
        if (newGroup) base = gopTop + 1, newGroup = false;
        gopTop = std::max(gopTop, base + ref);
        top = std::max(top, gopTop);
    }
    return top;
}

}  // namespace

std::int64_t LastPictureEnd(const std::string& path, int video, std::int64_t step) {
    std::uint64_t size = 0;
    const int fd = platform::OpenRegularFile(path, size);
    if (fd < 0) return -1;
    ChunkReader file(fd);
    const std::int64_t from = std::max<std::int64_t>(0, std::int64_t(size) - kTailBytes);
    std::int64_t first = -1;
    for (std::int64_t at = from; at < from + 188 && first < 0; ++at) {
        const std::uint8_t* b = file.At(at, 188 * 2 + 1);
        if (b && b[0] == 0x47 && b[188] == 0x47 && b[376] == 0x47) first = at;
    }
    std::int64_t stamp = -1;
    std::vector<std::uint8_t> es;  // the pictures' bytes from the last stamped one on
    for (std::int64_t pos = first; first >= 0 && pos + 188 <= std::int64_t(size); pos += 188) {
        const std::uint8_t* h = file.At(pos, 188);
        if (!h || h[0] != 0x47) break;
        if (((h[1] & 0x1f) << 8 | h[2]) != video || !(h[3] & 0x10)) continue;
        std::size_t payload = 4 + ((h[3] & 0x20) ? 1 + std::size_t(h[4]) : 0);
        if (payload >= 188) continue;
        if (h[1] & 0x40) {
            const std::uint8_t* pes = h + payload;
            if (payload + 9 > 188 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) continue;
            if (const std::int64_t pts = PesStamp(pes, 188 - payload, false); pts >= 0) stamp = pts, es.clear();
            payload += 9 + std::size_t(pes[8]);
            if (payload >= 188) continue;
        }
        if (stamp >= 0) es.insert(es.end(), h + payload, h + 188);
    }
    close(fd);
    const std::int64_t slot = LastSlot(es);
    return stamp < 0 || slot < 0 ? -1 : (stamp + (slot + 1) * step) % kWrap;
}

namespace {

struct CachedScan {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    std::vector<int> keys;
    bool whole;  // walked whole, not only looked at in places
    std::vector<ClockPiece> pieces;
};

// What the last scans found, by file: a job opens its source more than once.
std::mutex cacheLock;
std::list<CachedScan> cache;
constexpr std::size_t kCachedScans = 8;

}  // namespace

std::int64_t ClockPiece::From(int key) const {
    for (const auto& [k, byte] : streams)
        if (k == key) return byte;
    return position;
}

std::vector<ClockPiece> ScanClock(const std::string& path, bool programStream, std::vector<int> keys, int video,
                                  bool whole, const AVIOInterruptCB* interrupt) {
    keys.push_back(video);
    std::uint64_t size = 0;
    const int fd = platform::OpenRegularFile(path, size);
    if (fd < 0) return {};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return {};
    }
    {
        std::lock_guard l(cacheLock);
        for (auto i = cache.begin(); i != cache.end(); ++i)
            if (i->device == st.st_dev && i->inode == st.st_ino && i->size == st.st_size &&
                i->modified.tv_sec == st.st_mtim.tv_sec && i->modified.tv_nsec == st.st_mtim.tv_nsec &&
                i->keys == keys && (i->whole || !whole)) {
                cache.splice(cache.begin(), cache, i);
                close(fd);
                return cache.front().pieces;
            }
    }
    ChunkReader file(fd, interrupt);
    const auto walk = [&](std::int64_t from, std::int64_t to) {
        Walker walker(keys, video);
        if (programStream)
            WalkProgramStream(file, from, to, walker);
        else
            WalkTransportStream(file, from, to, walker);
        return std::move(walker).Result();
    };
    std::vector<ClockPiece> pieces;
    const bool sampled = !whole && OneClockBySamples(std::int64_t(size), walk, pieces);
    if (!sampled) pieces = walk(0, std::int64_t(size));
    close(fd);
    if (file.Interrupted()) return pieces;  // cut short: not the file's answer
    std::lock_guard l(cacheLock);
    cache.push_front({st.st_dev, st.st_ino, st.st_size, st.st_mtim, keys, !sampled, pieces});
    if (cache.size() > kCachedScans) cache.pop_back();
    return pieces;
}

void Source::FollowClock(AVPacket* p) {
    if (clock.size() < 2 || p->stream_index < 0 || unsigned(p->stream_index) >= fmt->nb_streams) return;
    const AVStream* st = fmt->streams[p->stream_index];
    // A packet belongs to the stretch its stream's packets have reached at its bytes.
    std::size_t k = clockPiece;
    if (p->pos >= 0) {
        k = 0;
        while (k + 1 < clock.size() && clock[k + 1].From(st->id) <= p->pos) ++k;
    }
    clockPiece = k;
    constexpr AVRational kTicks{1, 90000};
    constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::min();
    if (clockShift.size() != clock.size()) clockShift.assign(clock.size(), kUnknown);
    if (clockEnd.size() != clock.size()) clockEnd.assign(clock.size(), kUnknown);
    if (clockShift[k] == kUnknown) {
        const std::int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (ts == AV_NOPTS_VALUE) return;
        // The demuxer's stamps are the file's, give or take whole turns of the 33-bit
        // clock (it unwraps them): the turns are those of any stamp of the stretch. The
        // stretch starts where the pictures of those before it end, counted from the
        // first picture of the first (the file's time line as it was opened).
        const ClockPiece& piece = clock[k];
        const std::int64_t read = av_rescale_q(ts, st->time_base, kTicks);
        const std::int64_t turns = std::llround(double(read - piece.first) / double(kWrap)) * kWrap;
        // Where the stretch before was read, its pictures' end as read decides: a program
        // stream stamps only the packets a picture begins in, and the last pictures of a
        // stretch may share one, so its headers alone tell its end a few pictures short.
        std::int64_t start = clockOrigin;
        for (std::size_t j = 0; j < k; ++j)
            if (clock[j].firstPicture >= 0) start += clock[j].lastPicture - clock[j].firstPicture + clockStep;
        if (k > 0 && clockEnd[k - 1] != kUnknown) start = std::max(start, clockEnd[k - 1]);
        clockShift[k] = start - ((piece.firstPicture >= 0 ? piece.firstPicture : piece.first) + turns);
    }
    const std::int64_t shift = av_rescale_q(clockShift[k], kTicks, st->time_base);
    if (p->pts != AV_NOPTS_VALUE) p->pts += shift;
    if (p->dts != AV_NOPTS_VALUE) p->dts += shift;
    if (p->stream_index == video && p->pts != AV_NOPTS_VALUE) {
        const std::int64_t end = av_rescale_q(p->pts + std::max<std::int64_t>(0, p->duration), st->time_base, kTicks) +
                                 (p->duration > 0 ? 0 : clockStep);
        if (clockEnd[k] == kUnknown || end > clockEnd[k]) clockEnd[k] = end;
    }
}

}  // namespace morvconv
