// The job runner: every input of a job is decoded, trimmed, sent through its filter graph
// and encoded into one output, written under a temporary name that becomes the output's
// name only when the whole job succeeded.
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "libs/morvconverter/pieces.h"
#include "libs/morvconverter/sound_timeline.h"
#include "libs/morvconverter/source.h"
#include "libs/morvmedia/subpictures.h"

namespace morvconv {

int WriteFailure(const AVFormatContext* out, int otherwise) {
    return out && out->pb && out->pb->error < 0 ? int(crOutputUnwritable) : otherwise;
}

namespace {

using Clock = std::chrono::steady_clock;

// The library's own text for an error code, after the step that met it.
std::string LibraryError(const char* step, int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return std::string(step) + ": " + text;
}

struct FilterGraph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    FilterGraph() = default;
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;
    ~FilterGraph() { avfilter_graph_free(&graph); }

    // `threads`: the slice threads of the filters (the scaler's among them), which meet at
    // the end of every frame.
    int Build(const char* srcName, const std::string& srcArgs, const char* sinkName, const std::string& chain,
              int threads) {
        graph = avfilter_graph_alloc();
        if (!graph) return AVERROR(ENOMEM);
        graph->nb_threads = threads;
        int r = avfilter_graph_create_filter(&src, avfilter_get_by_name(srcName), "in", srcArgs.c_str(), nullptr, graph);
        if (r < 0) return r;
        r = avfilter_graph_create_filter(&sink, avfilter_get_by_name(sinkName), "out", nullptr, nullptr, graph);
        if (r < 0) return r;
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            return AVERROR(ENOMEM);
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        r = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        if (r < 0) return r;
        return avfilter_graph_config(graph, nullptr);
    }
};

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

constexpr char kPartSuffix[] = ".part";
constexpr std::size_t kPartRandomLetters = 8;

// "<pid>-<start>" of a running process, its start being clock ticks after boot as
// /proc/<pid>/stat gives it (a later process under a reused id starts later); empty when
// no such process runs or /proc cannot tell. It names the writer of a part file for a
// person looking at the folder; whether that writer still runs is told by the lock.
std::string RunningMark(long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return {};
    text[n] = 0;
    const char* fields = std::strrchr(text, ')');  // the command name before it may hold anything
    char state = 0;
    unsigned long long start = 0;
    if (!fields || std::sscanf(fields + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                               &state, &start) != 2 ||
        state == 'Z' || state == 'X')
        return {};
    return std::to_string(pid) + "-" + std::to_string(start);
}

// Whether a name is a part file's, "<output>.<pid>-<start>-<random>.part".
bool IsPartFileName(const std::string& name) {
    const std::size_t suffix = sizeof kPartSuffix - 1;
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kPartSuffix) != 0) return false;
    const std::size_t dot = name.rfind('.', name.size() - suffix - 1);
    if (dot == std::string::npos || dot == 0) return false;
    const std::string tag = name.substr(dot + 1, name.size() - suffix - dot - 1);
    const std::size_t dash1 = tag.find('-'), dash2 = tag.rfind('-');
    if (dash1 == std::string::npos || dash1 == dash2 || tag.size() - dash2 - 1 != kPartRandomLetters) return false;
    // A process id has at most 7 digits (the kernel's limit is 2^22), a start time at most 20.
    auto digits = [](const std::string& t, std::size_t most) {
        return !t.empty() && t.size() <= most && t.find_first_not_of("0123456789") == std::string::npos;
    };
    return digits(tag.substr(0, dash1), 7) && digits(tag.substr(dash1 + 1, dash2 - dash1 - 1), 20);
}

// Removes from `folder` the temporary outputs whose writers no longer run: a conversion
// killed while it wrote leaves its part file behind. A writer holds its file locked from
// its creation until the output has its final name, so a file that nobody holds locked
// has no writer; the lock alone tells, as the writer's process may be one this process
// cannot see (another process-id space, a second machine sharing the folder).
void RemoveDeadPartFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int at = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsPartFileName(name)) continue;
        const int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(at, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A new file beside `target`, named "<target>.<pid>-<start>-<random>.part" after the
// process that writes it (see RunningMark), made with O_EXCL so that a link planted under
// a guessable name is never followed; its mode follows the umask as any new file's. It is
// held locked until the output has its final name, the mark of a living writer. Returns
// the descriptor (or -1) and sets `path`.
int CreatePartFile(const std::string& target, std::string& path) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string mark = RunningMark(long(getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kPartRandomLetters];
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
        std::string name = target + "." + (mark.empty() ? "" : mark + "-");
        for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
        name += kPartSuffix;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return -1;
        if (fd < 0) continue;
        // Another job's clean-up may find the new file before it is locked and take it for
        // a dead writer's: then the lock is the other's, or the file has lost its name.
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            path = name;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// The output's bytes into a descriptor, as an AVIOContext for the muxer.
struct FileWriter {
    int fd = -1;
    // A second descriptor of the file, so that its lock (held by the open file, not by a
    // descriptor) outlasts the writing descriptor, whose close reports late write errors.
    int lock = -1;
    AVIOContext* avio = nullptr;

    static int Write(void* opaque, std::uint8_t* buf, int size) {
        auto* w = static_cast<FileWriter*>(opaque);
        for (int done = 0; done < size;) {
            ssize_t n = ::write(w->fd, buf + done, size_t(size - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
            done += int(n);
        }
        return size;
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* w = static_cast<FileWriter*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(w->fd, &st) == 0 ? std::int64_t(st.st_size) : AVERROR(errno);
        }
        off_t to = ::lseek(w->fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return to < 0 ? AVERROR(errno) : std::int64_t(to);
    }

    // Opens the context over `descriptor`, which it then owns; false when out of memory or
    // descriptors.
    bool Open(int descriptor) {
        fd = descriptor;
        lock = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (lock < 0) return false;
        constexpr int kBuffer = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        if (!buffer) return false;
        avio = avio_alloc_context(buffer, kBuffer, 1, this, nullptr, &FileWriter::Write, &FileWriter::Seek);
        if (!avio) av_free(buffer);
        return avio != nullptr;
    }
    // Writes out what is buffered and closes; false when any write failed. The file stays
    // locked until Release.
    bool Close() {
        bool ok = true;
        if (avio) {
            avio_flush(avio);
            ok = avio->error == 0;
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        fd = -1;
        return ok;
    }
    // Lets go of the file's lock: once the output has its final name, or has been given up.
    void Release() {
        if (lock >= 0) ::close(lock);
        lock = -1;
    }
    ~FileWriter() {
        Close();
        Release();
    }
};

// Frame rates given as decimals mean the usual broadcast fractions.
AVRational RateOf(double fps) {
    for (int base : {24, 30, 60})
        if (std::fabs(fps - base * 1000.0 / 1001.0) < 0.005) return {base * 1000, 1001};
    return av_d2q(fps, 100000);
}

int Even(int v) { return std::max(2, v / 2 * 2); }

// Whether a decoded picture came out of its bytes whole, not patched up by the decoder's
// error concealment.
bool Whole(const AVFrame& f) { return !(f.flags & AV_FRAME_FLAG_CORRUPT) && f.decode_error_flags == 0; }

// The picture filters' slice threads. Left to the library there is one per processor, and
// for pictures of web-video size their meeting at every frame costs more than the scaling
// they share (about a quarter of a DVD chapter's processor time to FLV); two keep most of
// the scaling off the converting thread for little hand-over. A piece's filters run on one:
// the pieces already keep every processor busy, and a second thread there only waits for
// a processor at each of the frame's meetings (the deinterlacer meets once a plane): an
// interlaced DVD title to FLV on two processors took 5 % more processor time and 9 % more
// wall time with two.
constexpr int kPictureFilterThreads = 2, kPieceFilterThreads = 1;

// `threads`: 0 = as many as the library finds processors.
int OpenDecoder(const AVStream* st, CodecPtr& out, int threads = 0) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return crUnknownCodec;
    CodecPtr c(avcodec_alloc_context3(codec));
    if (!c || avcodec_parameters_to_context(c.get(), st->codecpar) < 0) return crInternalError;
    c->pkt_timebase = st->time_base;
    c->thread_count = threads;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) return crUnknownCodec;
    out = std::move(c);
    return 0;
}

// The sample rate nearest to the asked one that the encoder and the container can carry.
int ChooseSampleRate(int asked, const AVCodec* codec, const std::string& format) {
    std::vector<int> allowed;
    if (format == "flv") allowed = {44100, 22050, 11025};  // all a Flash player can play
    else if (codec->supported_samplerates)
        for (const int* r = codec->supported_samplerates; *r; ++r) allowed.push_back(*r);
    if (allowed.empty()) return asked;
    int best = allowed.front();
    for (int r : allowed)
        if (std::abs(r - asked) < std::abs(best - asked)) best = r;
    return best;
}

// A bitmap sub-picture burned into a decoded 4:2:0 picture. Each colour's opacity and
// luma and chroma are worked out once per rectangle, not once per pixel: a page of text
// covers a third of a DVD picture, on every picture it shows.
void BurnSubPicture(const AVSubtitle& sub, AVFrame* f) {
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) return;
    struct Colour {
        int a = 0, y = 0, u = 0, v = 0;
    };
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        if (r->type != SUBTITLE_BITMAP || !r->data[0] || !r->data[1]) continue;
        const auto* palette = reinterpret_cast<const std::uint32_t*>(r->data[1]);
        const int colours = std::clamp(r->nb_colors, 1, 256);
        Colour table[256];
        for (int c = 0; c < 256; ++c) {
            const std::uint32_t argb = palette[c % colours];
            const int R = (argb >> 16) & 255, G = (argb >> 8) & 255, B = argb & 255;
            table[c] = {int(argb >> 24), (66 * R + 129 * G + 25 * B + 128) / 256 + 16,
                        (-38 * R - 74 * G + 112 * B + 128) / 256 + 128, (112 * R - 94 * G - 18 * B + 128) / 256 + 128};
        }
        const int y0 = std::max(0, -r->y), y1 = std::min(r->h, f->height - r->y);
        const int x0 = std::max(0, -r->x), x1 = std::min(r->w, f->width - r->x);
        for (int y = y0; y < y1; ++y) {
            const int fy = r->y + y;
            const std::uint8_t* line = r->data[0] + std::ptrdiff_t(y) * r->linesize[0];
            for (int x = x0; x < x1; ++x) {
                const Colour& c = table[line[x]];
                if (!c.a) continue;
                const int fx = r->x + x, a = c.a;
                std::uint8_t& py = f->data[0][fy * f->linesize[0] + fx];
                py = std::uint8_t((py * (255 - a) + c.y * a) / 255);
                if ((fx | fy) & 1) continue;
                std::uint8_t& pu = f->data[1][(fy / 2) * f->linesize[1] + fx / 2];
                std::uint8_t& pv = f->data[2][(fy / 2) * f->linesize[2] + fx / 2];
                pu = std::uint8_t((pu * (255 - a) + c.u * a) / 255);
                pv = std::uint8_t((pv * (255 - a) + c.v * a) / 255);
            }
        }
    }
}

// Encodes the frames of one output stream on a thread of its own, so that decoding,
// filtering and the encoders of picture and sound run side by side. Packets reach the
// muxer under a lock shared by the streams of one output, or, for a piece of the picture
// encoded apart from the output, a list kept in the encoder's time base.
class StreamEncoder {
public:
    StreamEncoder(AVCodecContext* enc, AVStream* st, AVFormatContext* out, std::mutex* muxLock,
                  std::vector<PacketPtr>* kept = nullptr)
        : enc_(enc), st_(st), out_(out), muxLock_(muxLock), kept_(kept), packet_(av_packet_alloc()) {
        thread_ = std::thread([this] { Loop(); });
    }
    ~StreamEncoder() {
        {
            std::lock_guard l(lock_);
            stop_ = true;
        }
        ready_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    // Queues a frame (a new reference is taken); nullptr flushes the encoder. While the
    // queue is full, `cancelled` is still asked, so that a slow encoder cannot hold up a
    // cancel.
    int Submit(const AVFrame* f, const std::function<bool()>& cancelled) {
        FramePtr copy(f ? av_frame_clone(f) : nullptr);
        if (f && !copy) return crInternalError;
        std::unique_lock l(lock_);
        while (!space_.wait_for(l, std::chrono::milliseconds(20),
                                [this] { return queue_.size() < kDepth || result_ != 0 || done_; }))
            if (cancelled()) return crCancelled;
        if (result_ || done_) return result_ ? result_ : int(crInternalError);
        queue_.push_back(std::move(copy));
        if (Ready()) ready_.notify_one();
        return 0;
    }

    // Flushes the encoder and waits until every packet is written.
    int Finish() {
        int r = Submit(nullptr, [] { return false; });
        if (thread_.joinable()) thread_.join();
        std::lock_guard l(lock_);
        return r ? r : result_;
    }

    // The library's text of the failure that stopped the encoder (empty: none).
    std::string Error() {
        std::lock_guard l(lock_);
        return error_;
    }

private:
    static constexpr size_t kDepth = 8;
    // The thread is woken when a few frames wait (or the last has come) and then takes them
    // all, rather than once for every frame: fewer thread switches for the same work.
    static constexpr size_t kBatch = 4;

    // Whether the thread has work to take; under lock_.
    bool Ready() const { return queue_.size() >= kBatch || (!queue_.empty() && !queue_.back()) || stop_; }

    void Loop() {
        std::deque<FramePtr> batch;
        bool end = false;
        while (!end) {
            {
                std::unique_lock l(lock_);
                ready_.wait(l, [this] { return Ready(); });
                if (queue_.empty()) break;
                batch.swap(queue_);
            }
            space_.notify_one();
            for (FramePtr& f : batch) {
                std::string error;
                int r = Encode(f.get(), error);
                if (r || !f) {
                    std::lock_guard l(lock_);
                    result_ = r;
                    error_ = std::move(error);
                    end = true;
                    break;
                }
            }
            batch.clear();
        }
        std::lock_guard l(lock_);
        done_ = true;
        space_.notify_all();
    }

    int Encode(AVFrame* f, std::string& error) {
        if (!packet_) return crInternalError;
        int r = avcodec_send_frame(enc_, f);
        // The settings were taken when the encoder opened: a failure now is the encoder's.
        if (r < 0) return error = LibraryError("encoding", r), crConverterFault;
        AVPacket* p = packet_.get();
        while (true) {
            r = avcodec_receive_packet(enc_, p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
            if (r < 0) return error = LibraryError("encoding", r), crConverterFault;
            if (!out_) {
                PacketPtr copy(av_packet_alloc());
                if (!copy) return crInternalError;
                av_packet_move_ref(copy.get(), p);
                kept_->push_back(std::move(copy));
                continue;
            }
            av_packet_rescale_ts(p, enc_->time_base, st_->time_base);
            p->stream_index = st_->index;
            std::lock_guard l(*muxLock_);
            if ((r = av_interleaved_write_frame(out_, p)) < 0)
                return error = LibraryError("writing the output", r), WriteFailure(out_, crConverterFault);
        }
    }

    AVCodecContext* enc_;
    AVStream* st_;
    AVFormatContext* out_;
    std::mutex* muxLock_;
    std::vector<PacketPtr>* kept_;
    PacketPtr packet_;
    std::mutex lock_;
    std::condition_variable ready_, space_;
    std::deque<FramePtr> queue_;
    int result_ = 0;
    std::string error_;
    bool stop_ = false, done_ = false;
    std::thread thread_;
};

// Decodes the pictures of one input on a thread of its own, so that reading, the sound and
// the picture filters go on while a picture is decoded. Packets reach it through a short
// queue; its pictures come back in the decoder's order.
class PictureDecoder {
public:
    explicit PictureDecoder(AVCodecContext* dec) : dec_(dec) { thread_ = std::thread([this] { Loop(); }); }
    ~PictureDecoder() {
        {
            std::lock_guard l(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Queues a packet (a new reference is taken); nullptr ends the input. While the queue is
    // full, `cancelled` is still asked.
    int Send(const AVPacket* p, const std::function<bool()>& cancelled) {
        PacketPtr copy(p ? av_packet_clone(p) : nullptr);
        if (p && !copy) return crInternalError;
        std::unique_lock l(lock_);
        while (!changed_.wait_for(l, std::chrono::milliseconds(20), [this] { return packets_.size() < kDepth; }))
            if (cancelled()) return crCancelled;
        packets_.push_back(std::move(copy));
        changed_.notify_all();
        return 0;
    }

    // Moves the next decoded picture into f: 1, or 0 when none is there; with `wait`, waits
    // for one unless the decoder has given its last. -1 when `cancelled` said so meanwhile.
    int Receive(AVFrame* f, bool wait, const std::function<bool()>& cancelled) {
        std::unique_lock l(lock_);
        while (wait && !changed_.wait_for(l, std::chrono::milliseconds(20),
                                          [this] { return !pictures_.empty() || ended_; }))
            if (cancelled()) return -1;
        if (pictures_.empty()) return 0;
        av_frame_move_ref(f, pictures_.front().get());
        pictures_.pop_front();
        return 1;
    }

private:
    static constexpr size_t kDepth = 8;

    // Pictures are not bounded here: the decoder makes them only from the queued packets,
    // and the converting thread takes them after each packet it sends.
    void Loop() {
        while (true) {
            PacketPtr p;
            {
                std::unique_lock l(lock_);
                changed_.wait(l, [this] { return stop_ || !packets_.empty(); });
                if (stop_) return;
                p = std::move(packets_.front());
                packets_.pop_front();
            }
            changed_.notify_all();
            // A packet the decoder refuses (damage) gives no picture, as when decoded in place.
            if (avcodec_send_packet(dec_, p.get()) >= 0) {
                while (true) {
                    FramePtr f(av_frame_alloc());
                    if (!f || avcodec_receive_frame(dec_, f.get()) < 0) break;
                    std::lock_guard l(lock_);
                    pictures_.push_back(std::move(f));
                    changed_.notify_all();
                }
            }
            if (!p) {
                std::lock_guard l(lock_);
                ended_ = true;
                changed_.notify_all();
                return;
            }
        }
    }

    AVCodecContext* dec_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<PacketPtr> packets_;
    std::deque<FramePtr> pictures_;
    bool stop_ = false, ended_ = false;
    std::thread thread_;
};

// Processors this process may run on (taskset and the like narrow them).
int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The sub-pictures of a trimmed input are read until its pictures' packets run this far
// past its end: a sub-picture's packet lies within a few seconds of the pictures of its
// time, and one that starts after the end is never shown.
constexpr double kSubPictureLeadSeconds = 10;
// The rate control of a piece's encoder keeps within this many seconds' worth of the bit
// rate. The encoders' default (several seconds' worth) is made for a whole film: a piece of
// a few seconds would spend its start's overshoot unchecked and come out some 20 % larger
// (and better) than the same pictures in one pass; one and a half seconds keep the pieces
// within a few per cent of one pass in size and a few tenths of a decibel in quality.
constexpr double kPieceRateToleranceSeconds = 1.5;
// A piece's picture decoder works alone: the pieces already keep the processors busy, and
// a decoder's own threads would only add the cost of handing pictures between them (a
// quarter more processor time for H.264). (Where a file's key frames lie far apart and
// fewer pieces than processors come out, giving each piece's decoder the idle processors
// was tried: it cost 5 to 12 % more processor time and gained no wall time that a busy
// machine showed, so it was left.)
constexpr int kPieceDecoderThreads = 1;
// The limiter after a mix down: peaks above 0.98 of full scale are taken down over 5 ms and
// let back over 50 ms; below, every sample passes as it is. It looks 5 ms ahead and gives
// its sound back at its own time (latency), without moving the level as a whole (level).
constexpr char kDownmixLimiter[] = "alimiter=limit=0.98:attack=5:release=50:level=0:latency=1";

// Encoders that run threads of their own and are split into pieces all the same, each
// piece's encoder on one thread. VP8's threads wait for each other by spinning: beside other
// work they lose most of their time (a conversion took ten times as long on eight busy
// processors as on two), and on a quiet machine they gain little past two. A picture costs
// such an encoder several times what decoding it does, and its rate control settles within
// a second or two, so its pieces may be shorter and are cut where they come out even rather
// than at the source's key frames (Pieces::Plan).
bool SpinningEncoder(const AVCodec* codec) { return std::strcmp(codec->name, "libvpx") == 0; }
// Such an encoder, when it encodes an input whole, gets at most this many threads: past two
// they gain little on a quiet machine and lose much beside other work.
constexpr int kSpinningEncoderThreads = 2;
// A VP8 piece's encoder searches a little less than the encoder's default (1): a sixth less
// processor time for about 0.2 dB, which the pieces' single threads make up (one thread
// codes VP8 some 0.3 dB better at the same rate than two do, 0.8 dB better than eight).
constexpr char kPieceVp8Speed[] = "2";

class Job {
public:
    Job(const JobPlan& plan, const Hooks& hooks) : plan_(plan), hooks_(hooks) {}
    ~Job() {
        StopPieces();
        // The encoder threads write into the output: they end before it is closed.
        videoWorker_.reset();
        audioWorker_.reset();
        if (out_) {
            out_->pb = nullptr;  // the writer's
            avformat_free_context(out_);
        }
        writer_.Close();
        if (!tempPath_.empty()) std::remove(tempPath_.c_str());
    }

    // The library's text of the failure Run returned, when a library call failed.
    std::string Error() const {
        if (!error_.empty()) return error_;
        for (StreamEncoder* worker : {videoWorker_.get(), audioWorker_.get()})
            if (worker && !worker->Error().empty()) return worker->Error();
        return {};
    }

    int Run(const std::vector<const InputPlan*>& inputs) {
        if (inputs.empty() || plan_.outputPath.empty()) return crIncompleteJob;
        interrupt_.callback = &Job::Interrupt;
        interrupt_.opaque = this;
        packet_.reset(av_packet_alloc());
        if (!packet_) return crInternalError;
        const std::size_t slash = plan_.outputPath.rfind('/');
        RemoveDeadPartFiles(slash == std::string::npos ? "." : slash == 0 ? "/" : plan_.outputPath.substr(0, slash));
        if (plan_.thumbnail || plan_.format == "image2") return Thumbnail(*inputs.front());
        for (const InputPlan* in : inputs) {
            SourcePtr src;
            int r = OpenSource(*in, &interrupt_, src, true);
            if (!r && !out_) r = OpenOutput(*src, *in);
            if (!r) r = Convert(*src, *in);
            if (r) return cancelled_.load() ? int(crCancelled) : r;
        }
        int r = Finish();
        // A cancel that lands while the job finishes ends it as cancelled, whatever the
        // finish gave: nothing is left under the output's name.
        if (Cancelled(true)) return crCancelled;
        if (r) return r;
        if (std::rename(tempPath_.c_str(), plan_.outputPath.c_str()) != 0) return crOutputUnwritable;
        tempPath_.clear();
        writer_.Release();
        return 0;
    }

private:
    // Keeps the library's text of the first failure beside the code the job returns.
    int Fail(int result, const char* step, int averror) {
        if (error_.empty()) error_ = LibraryError(step, averror);
        return result;
    }

    // Asked by the demuxer while it waits for data, and by the loop between packets.
    static int Interrupt(void* opaque) { return static_cast<Job*>(opaque)->Cancelled() ? 1 : 0; }

    // Whether the job is to stop. The caller's query is asked only on the thread that runs
    // the job (at most every 20 ms, or now when `force`); other threads see its last answer.
    bool Cancelled(bool force = false) {
        if (cancelled_.load()) return true;
        if (!hooks_.cancelled || std::this_thread::get_id() != owner_) return false;
        auto now = Clock::now();
        if (force || now - lastCancelQuery_ >= std::chrono::milliseconds(20)) {
            lastCancelQuery_ = now;
            if (hooks_.cancelled()) cancelled_.store(true);
        }
        return cancelled_.load();
    }

    void Progress(bool force) {
        const std::int64_t frames = videoFrames_ + (pieces_ ? pieces_->encoded.load() : 0);
        ProgressTo(double(frames) / av_q2d(rate_), force);
    }
    // Reports `seconds` of the output as converted (the receiver never goes backwards).
    void ProgressTo(double seconds, bool force = false) {
        auto now = Clock::now();
        if (!hooks_.progress || (!force && now - lastProgress_ < std::chrono::milliseconds(200))) return;
        lastProgress_ = now;
        hooks_.progress(seconds, knownLength_);
    }

    // Output settings come from the job, and where the job leaves them open from the
    // first input.
    int OpenOutput(const Source& src, const InputPlan& in) {
        int r = avformat_alloc_output_context2(&out_, nullptr, plan_.format.empty() ? nullptr : plan_.format.c_str(),
                                               plan_.outputPath.c_str());
        if (r < 0 || !out_) return Fail(crUnknownOutputFormat, "choosing the output format", r < 0 ? r : AVERROR(EINVAL));
        const AVStream* vs = src.fmt->streams[src.video];
        if (plan_.frameRate > 0) {
            rate_ = RateOf(plan_.frameRate);
        } else {
            AVRational r = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
            rate_ = r.num > 0 && r.den > 0 && av_q2d(r) <= 120 ? r : AVRational{25, 1};
        }
        width_ = plan_.width, height_ = plan_.height;
        if (width_ <= 0 || height_ <= 0) {
            const ShownPicture shown = TurnedPicture(vs->codecpar->width, vs->codecpar->height,
                                                     vs->codecpar->sample_aspect_ratio, src.turn);
            int cw = shown.width - in.cropLeft - in.cropRight;
            int ch = shown.height - in.cropTop - in.cropBottom;
            AVRational sar = shown.sampleAspect;
            width_ = Even(sar.num > 0 && sar.den > 0 ? int(std::lround(cw * av_q2d(sar))) : cw);
            height_ = Even(ch);
        }
        width_ = Even(width_), height_ = Even(height_);

        const AVCodec* vcodec = plan_.videoEncoder.empty() ? avcodec_find_encoder(out_->oformat->video_codec)
                                                           : avcodec_find_encoder_by_name(plan_.videoEncoder.c_str());
        if (!vcodec || vcodec->type != AVMEDIA_TYPE_VIDEO) return crEncoderMissing;
        if ((r = OpenVideoEncoder(vcodec, out_->oformat->flags & AVFMT_GLOBALHEADER))) return r;
        vstream_ = avformat_new_stream(out_, nullptr);
        if (!vstream_ || avcodec_parameters_from_context(vstream_->codecpar, venc_.get()) < 0) return crInternalError;
        vstream_->time_base = venc_->time_base;
        vstream_->avg_frame_rate = rate_;

        AVCodecID aid = out_->oformat->audio_codec;
        const AVCodec* acodec = plan_.audioEncoder.empty()
                                    ? (aid == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(aid))
                                    : avcodec_find_encoder_by_name(plan_.audioEncoder.c_str());
        if (!plan_.audioEncoder.empty() && (!acodec || acodec->type != AVMEDIA_TYPE_AUDIO)) return crEncoderMissing;
        if (acodec) {
            const AVCodecParameters* ap = src.audio >= 0 ? src.fmt->streams[src.audio]->codecpar : nullptr;
            int channels = plan_.channels > 0 ? plan_.channels : ap ? ap->ch_layout.nb_channels : 2;
            channels = std::clamp(channels, 1, 2);
            int asked = plan_.sampleRate > 0 ? plan_.sampleRate : ap && ap->sample_rate > 0 ? ap->sample_rate : 44100;
            aenc_.reset(avcodec_alloc_context3(acodec));
            if (!aenc_) return crInternalError;
            aenc_->sample_rate = ChooseSampleRate(asked, acodec, plan_.format);
            av_channel_layout_default(&aenc_->ch_layout, channels);
            aenc_->sample_fmt = acodec->sample_fmts ? acodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            if (plan_.audioBitrate > 0) aenc_->bit_rate = std::int64_t(plan_.audioBitrate) * 1000;
            aenc_->time_base = {1, aenc_->sample_rate};
            if (out_->oformat->flags & AVFMT_GLOBALHEADER) aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if ((r = avcodec_open2(aenc_.get(), acodec, nullptr)) < 0)
                return Fail(crEncoderRefused, "opening the audio encoder", r);
            astream_ = avformat_new_stream(out_, nullptr);
            if (!astream_ || avcodec_parameters_from_context(astream_->codecpar, aenc_.get()) < 0)
                return crInternalError;
            astream_->time_base = aenc_->time_base;
            const bool fixedFrames = aenc_->frame_size > 0 &&
                                     !(acodec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) &&
                                     !(acodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
            if (!sound_.Open(aenc_->sample_fmt, aenc_->ch_layout, aenc_->sample_rate, aenc_->frame_size, fixedFrames))
                return crInternalError;
            char layout[64];
            av_channel_layout_describe(&aenc_->ch_layout, layout, sizeof layout);
            audioLayout_ = layout;
        }
        if (!(out_->oformat->flags & AVFMT_NOFILE)) {
            int fd = CreatePartFile(plan_.outputPath, tempPath_);
            if (fd < 0) return crOutputUnwritable;
            if (!writer_.Open(fd)) return crInternalError;
            out_->pb = writer_.avio;
        }
        if ((r = avformat_write_header(out_, nullptr)) < 0)
            return Fail(WriteFailure(out_, crEncoderRefused), "writing the output header", r);
        videoWorker_ = std::make_unique<StreamEncoder>(venc_.get(), vstream_, out_, &muxLock_);
        if (aenc_) audioWorker_ = std::make_unique<StreamEncoder>(aenc_.get(), astream_, out_, &muxLock_);
        return 0;
    }

    // The picture encoder at the job's size and rate (rate_, width_, height_).
    // `toleranceSeconds`: how far (in seconds' worth of the bit rate) its rate control may
    // stray from the bit rate; 0 = the encoder's default.
    int OpenVideoEncoder(const AVCodec* vcodec, bool globalHeader, double toleranceSeconds = 0) {
        venc_.reset(avcodec_alloc_context3(vcodec));
        if (!venc_) return crInternalError;
        venc_->width = width_;
        venc_->height = height_;
        venc_->time_base = av_inv_q(rate_);
        venc_->framerate = rate_;
        venc_->sample_aspect_ratio = {1, 1};
        venc_->pix_fmt = vcodec->pix_fmts ? vcodec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        if (plan_.videoBitrate > 0) venc_->bit_rate = std::int64_t(plan_.videoBitrate) * 1000;
        if (toleranceSeconds > 0 && venc_->bit_rate > 0)
            venc_->bit_rate_tolerance = int(std::min<double>(double(venc_->bit_rate) * toleranceSeconds, INT_MAX));
        // A piece's encoder works alone: the pieces keep the processors busy.
        venc_->thread_count = piece_                   ? 1
                              : SpinningEncoder(vcodec) ? std::min(kSpinningEncoderThreads, UsableProcessors())
                                                        : 0;
        if (globalHeader) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (piece_ && SpinningEncoder(vcodec)) av_opt_set(venc_->priv_data, "cpu-used", kPieceVp8Speed, 0);
        if (int r = avcodec_open2(venc_.get(), vcodec, nullptr); r < 0)
            return Fail(crEncoderRefused, "opening the video encoder", r);
        return 0;
    }

    // The part of an input the job takes: checks crop and trim against the source.
    int CheckInput(const Source& src, const InputPlan& in, double& start, double& length) const {
        const AVCodecParameters* vp = src.fmt->streams[src.video]->codecpar;
        // The crop is of the picture as it shows.
        const ShownPicture shown = TurnedPicture(vp->width, vp->height, vp->sample_aspect_ratio, src.turn);
        if (in.cropTop < 0 || in.cropBottom < 0 || in.cropLeft < 0 || in.cropRight < 0 ||
            shown.width - in.cropLeft - in.cropRight < 2 || shown.height - in.cropTop - in.cropBottom < 2)
            return crCropTooLarge;
        start = std::max(0.0, in.trimStart);
        if (src.duration > 0 && start >= src.duration) return crTrimBeyondEnd;
        length = std::max(0.0, in.trimLength);
        if (src.duration > 0) length = length > 0 ? std::min(length, src.duration - start) : src.duration - start;
        return 0;
    }

    // A file whose pictures begin less than an output picture after its start (a muxer that
    // moves every stream by the sound encoder's priming puts the first picture 21 ms after
    // the first AAC sound) is taken from its first picture: rounded to the output's frames,
    // its pictures all fell a frame late, its first shown twice and its last left out. Its
    // sound keeps to its pictures; the bit of it before the first picture is cut.
    void StartAtFirstPicture(Source& src) const {
        if (src.isDvd) return;
        const AVStream* vs = src.fmt->streams[src.video];
        if (vs->start_time == AV_NOPTS_VALUE) return;
        const double lead = double(vs->start_time) * av_q2d(vs->time_base) - src.startTime;
        if (lead <= 0 || lead >= 1 / av_q2d(rate_)) return;
        src.startTime += lead;
        if (src.duration > lead) src.duration -= lead;
    }

    int Convert(Source& src, const InputPlan& in) {
        StartAtFirstPicture(src);
        double start = 0, length = 0;
        int r = CheckInput(src, in, start, length);
        if (r) return r;
        // The input's pictures: where its end falls in the output, less where its start
        // does, so that inputs (a title's chapters) follow each other at their exact times
        // and the roundings to whole pictures do not add up.
        const double fps = av_q2d(rate_);
        const std::int64_t frames = std::llround((knownLength_ + length) * fps) - std::llround(knownLength_ * fps);
        knownLength_ += length;
        CodecPtr vdec, adec;
        if (src.audio >= 0 && aenc_ && OpenDecoder(src.fmt->streams[src.audio], adec)) src.audio = -1;
        for (unsigned i = 0; i < src.fmt->nb_streams; ++i)
            src.fmt->streams[i]->discard =
                int(i) == src.video || int(i) == src.audio || src.isDvd ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        Segment seg;
        seg.src = &src;
        seg.in = &in;
        seg.soundBefore = std::exchange(soundBefore_, {});
        seg.firstFrame = videoFrames_;
        seg.targetFrames = length > 0 ? frames : -1;
        seg.length = length;
        // A DVD cell's still, or a slide of one picture that plays on for seconds, leaves its
        // time free in the stamps: a step forward that long is the still or the slide, not a
        // clock that jumped.
        if (src.dvd) {
            seg.videoTime.line.ahead += DvdStreamLongestStep(*src.dvd);
            seg.audioTime.ahead += DvdStreamLongestStep(*src.dvd);
            seg.picturesRead.ahead += DvdStreamLongestStep(*src.dvd);
            seg.endStill = DvdStreamEndStill(*src.dvd);
        }
        // The times of the sub-pictures to burn in are all read before the pictures: their
        // packets lie anywhere among the pictures' (behind them at a low video rate) and may
        // come before the input's searched start while they still show there. A piece takes
        // those its whole input read. (Kept until the pieces' workers have ended.) Their
        // bytes are read again near the pictures that show them, by each reader of pictures.
        SubPictures subPictures;
        if (piece_) {
            seg.subPictures = pieceSubPictures_;
        } else if (src.subtitle >= 0 || (src.isDvd && src.wantedSubtitle >= 0)) {
            const double until = in.trimLength > 0 ? start + length + kSubPictureLeadSeconds
                                                   : std::numeric_limits<double>::infinity();
            // The read counts as the first tenth of the input on the progress bar.
            const double before = double(videoFrames_) / av_q2d(rate_);
            r = ReadSubPictures(in, &interrupt_, until, [&](double reached) {
                ProgressTo(before + 0.1 * std::clamp(reached - start, 0.0, length > 0 ? length : 0.0));
                return !Cancelled();
            }, subPictures);
            if (r == crInternalError) return Fail(r, "reading the sub-pictures", AVERROR(ENOMEM));
            if (r) return r;
            seg.subPictures = &subPictures;
        }
        if (seg.subPictures && !seg.subPictures->Empty())
            seg.subPictureReader = std::make_unique<SubPictureReader>(in, &interrupt_, *seg.subPictures);
        // The workers of a split input end with it, whichever way it ends.
        struct PiecesEnd {
            Job* job;
            ~PiecesEnd() { job->StopPieces(); }
        } piecesEnd{this};
        if (piece_) {
            start += double(piece_->first) / av_q2d(rate_);
            seg.targetFrames = piece_->frames;
            if (seg.length > 0) seg.length -= double(piece_->first) / av_q2d(rate_);
        } else if (SplitInput(src, in, start, length, seg.targetFrames, seg.subPictures)) {
            // The pieces' workers encode the pictures; this pass takes the sound alone.
            seg.videoDone = true;
            pieces_->silent = !adec;
            if ((r = StartPieces(in))) return r;
        }
        // A split input's pictures are the pieces' to decode (a decoder that cannot be
        // opened fails the first of them, with the same result).
        if (!seg.videoDone &&
            (r = OpenDecoder(src.fmt->streams[src.video], vdec, piece_ ? kPieceDecoderThreads : 0)))
            return r;
        seg.start = start;
        if (src.dvd)
            for (double join : DvdStreamJoins(*src.dvd)) seg.joins.push_back(join - src.startTime - start);
        // A chapter whose clock may start anew inside it cannot be searched by time stamp:
        // it is read from its start and what lies before the trim is dropped on the way.
        // Elsewhere the search lands before a key frame no later than the start, so that the
        // first pictures are all there (a program stream's search lands on any packet).
        // So is a file whose clock jumps: a stamp may be in more than one of its stretches.
        if (start > 0 && !(src.dvd && DvdStreamMayRestartClock(*src.dvd)) && src.clock.empty())
            src.SearchAt(src.SearchPoint(start));

        FramePtr frame(av_frame_alloc());
        if (!frame) return crInternalError;
        // Pictures are decoded beside the reading.
        std::unique_ptr<PictureDecoder> pictures;
        if (!seg.videoDone) pictures = std::make_unique<PictureDecoder>(vdec.get());
        bool readError = false;
        while (!seg.videoDone || (adec && !seg.audioDone)) {
            if (Cancelled()) return crCancelled;
            Progress(false);
            if (pieces_ && (r = WritePieces(false))) return r;
            int rr = av_read_frame(src.fmt, packet_.get());
            if (rr < 0) {
                readError = rr != AVERROR_EOF;
                break;
            }
            src.FollowClock(packet_.get());
            int si = packet_->stream_index;
            // How far the pictures have come, as read: the sound may leave a hole up to
            // there, however long (a split input's pictures are read here only for this).
            if (si == src.video) {
                const std::int64_t ts = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
                if (ts != AV_NOPTS_VALUE)
                    seg.audioTime.company = seg.picturesRead(TimeOf(src, si, ts, seg.start), 1 / av_q2d(rate_));
            }
            if (si == src.video && !seg.videoDone) {
                // A decode time after the picture's own presentation is none: mplex writes
                // such times (83 ms after it) on the key pictures of interlaced video joined
                // to film in one stream, and the decoder, timing the picture it gives out
                // by them, held the one before each key picture 160 ms and lost the next
                // four. The picture is then timed by its fields (PictureClock).
                const AVCodecID codec = src.fmt->streams[si]->codecpar->codec_id;
                if ((codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG1VIDEO) &&
                    packet_->pts != AV_NOPTS_VALUE && packet_->dts != AV_NOPTS_VALUE && packet_->dts > packet_->pts)
                    packet_->dts = AV_NOPTS_VALUE;
                if (pictures) {
                    r = pictures->Send(packet_.get(), cancelCheck_);
                    if (!r) r = DrainVideo(seg, *pictures, frame.get(), false);
                } else if (avcodec_send_packet(vdec.get(), packet_.get()) >= 0) {
                    r = DrainVideo(seg, vdec.get(), frame.get());
                }
            } else if (si == src.audio && adec && !seg.audioDone) {
                if (avcodec_send_packet(adec.get(), packet_.get()) >= 0) r = DrainAudio(seg, adec.get(), frame.get());
            }
            av_packet_unref(packet_.get());
            // A source without sound gets its silence as its pictures are made: left to its
            // end, the muxer would have to hold every picture until then.
            if (!r && !adec) r = PadAudio();
            if (r) return r;
        }
        if (cancelled_.load()) return crCancelled;
        // Flush what the decoders and filters still hold.
        seg.flushing = true;
        if (pictures && !seg.videoDone) {
            if ((r = pictures->Send(nullptr, cancelCheck_)) || (r = DrainVideo(seg, *pictures, frame.get(), true)))
                return r;
        } else if (!pictures && !seg.videoDone && avcodec_send_packet(vdec.get(), nullptr) >= 0 &&
                   (r = DrainVideo(seg, vdec.get(), frame.get()))) {
            return r;
        }
        if ((r = CloseVideo(seg))) return r;
        if (adec && !seg.audioDone && avcodec_send_packet(adec.get(), nullptr) >= 0 &&
            (r = DrainAudio(seg, adec.get(), frame.get())))
            return r;
        if (seg.audio.src && !seg.audioDone) {
            if (av_buffersrc_add_frame(seg.audio.src, nullptr) < 0) return crInternalError;
            if ((r = PullAudio(seg))) return r;
        }
        if (pieces_) {
            if ((r = WritePieces(true))) return r;
            videoFrames_ += pieces_->writtenFrames;
            seg.wholePictures = pieces_->whole;
            StopPieces();
        }
        // Sectors of the chapter that cannot be read fail the job, even when a part of it
        // was converted: a silently shortened chapter would pass for a good one.
        if (src.dvd && DvdStreamFailed(*src.dvd)) return crDvdUnreadable;
        std::int64_t made = videoFrames_ - seg.firstFrame;
        if (made == 0) {
            if (readError) return crInputUnreadable;
            if (piece_) return 0;  // a piece past the source's end: the whole job judges
            return start > 0 && src.duration <= 0 ? crTrimBeyondEnd : crNoWholePicture;
        }
        // Pictures the decoder only patched up (a stream cut before its first picture was
        // whole) are no film: an output of them alone would pass for a converted source.
        // A piece counts its own; the input is judged by all of them.
        if (seg.wholePictures == 0 && !piece_) return crNoWholePicture;
        // A source that ends a little early is held on its last picture, so that the
        // inputs of a merge follow each other at their stated lengths. (A split input's
        // pieces hold their own.) A DVD chapter holds it to its end, as a player holds it
        // until the last cell ends: through the cell's still, and where the cell plays on
        // past its pictures (a slide of one picture with seconds of sound under it).
        if (seg.last && seg.targetFrames > made &&
            (src.dvd || seg.targetFrames - made <= std::llround(av_q2d(rate_)))) {
            while (videoFrames_ - seg.firstFrame < seg.targetFrames)
                if ((r = EncodeVideo(seg.last.get()))) return r;
        }
        if (piece_) {
            piece_->made = videoFrames_ - seg.firstFrame;
            piece_->whole = seg.wholePictures;
        }
        return PadAudio();
    }

    // Whether the input's pictures are split into pieces encoded at the same time, each by a
    // job of its own on a worker thread; when so, the pieces are planned. Only for an
    // encoder that uses one processor, an input long enough for two pieces, and where a
    // piece can be found by time stamp: not in a chapter whose clock starts anew, nor in a
    // file whose clock jumps anywhere (the job opens its sources so that their clock is
    // walked whole: a jump a quicker look missed made pieces found by stamp overlap or
    // leave a gap). The pieces make `total` pictures and burn in the input's sub-pictures
    // `subPictures` (null: none).
    bool SplitInput(const Source& src, const InputPlan& in, double start, double length, std::int64_t total,
                    const SubPictures* subPictures) {
        constexpr int kThreaded = AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS;
        const int processors = UsableProcessors();
        const bool costly = SpinningEncoder(venc_->codec);
        // A still that ends a DVD chapter has no pictures of its own to search for: the
        // pieces are cut among the pictures, and the last one holds what the input takes of
        // the still.
        const double still =
            src.dvd ? std::clamp(start + length - (src.duration - DvdStreamEndStill(*src.dvd)), 0.0, length) : 0;
        const std::int64_t pictures = total - std::llround(still * av_q2d(rate_));
        length -= still;
        if (processors < 2 || length < 2 * Pieces::LeastSeconds(costly) ||
            ((venc_->codec->capabilities & kThreaded) && !costly) || (src.dvd && DvdStreamMayRestartClock(*src.dvd)) ||
            !src.clock.empty())
            return false;
        // A piece best starts at a key frame of the source, so that it decodes nothing it
        // drops: a file's are looked up in a source of its own (a chapter's lie close).
        // The pieces (and the look for key frames) open the file anew: what the job's
        // opening found of its streams spares them looking again.
        if (!src.isDvd) known_ = SnapshotStreams(src);
        SourcePtr probe;
        if (!src.isDvd && OpenSource(in, &interrupt_, probe, true, Known()) == 0) {
            StartAtFirstPicture(*probe);
            for (unsigned i = 0; i < probe->fmt->nb_streams; ++i)
                probe->fmt->streams[i]->discard = int(i) == probe->video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        pieces_ = Pieces::Plan(length, pictures, total, av_q2d(rate_), processors, costly, [&](std::int64_t first) {
            return probe ? KeyFrameBefore(*probe, start, first) : -1;
        });
        if (!pieces_) return false;
        pieces_->firstFrame = videoFrames_;
        pieces_->subPictures = subPictures;
        // The sound is encoded whole beside them and runs ahead of the pictures written:
        // the muxer holds it until the pictures of its time are there.
        out_->max_interleave_delta = 0;
        return true;
    }

    // Starts the workers of the planned pieces, once the pictures this job encoded whole
    // before the input are all in the output: its pieces are written from this thread, and
    // any of them would otherwise reach the muxer before those pictures' last packets, which
    // the job's encoder still holds (queued for its thread, or in the encoder's own delay)
    // until more pictures come or it is flushed. The muxer refuses time stamps that go back.
    int StartPieces(const InputPlan& in) {
        if (int r = RestartVideoEncoder()) return r;
        pieces_->Start([this, &in](Piece& piece, std::string& error) { return EncodeOnWorker(in, piece, error); });
        return 0;
    }

    // Flushes the job's picture encoder, when it encoded anything, until every packet is
    // written, and opens a new one for the pictures encoded whole after the pieces; like each
    // piece's encoder, it starts with a key frame.
    int RestartVideoEncoder() {
        if (!wholePicturesEncoded_) return 0;
        if (int r = videoWorker_->Finish()) return r;
        videoWorker_.reset();
        const AVCodec* codec = venc_->codec;
        const bool globalHeader = venc_->flags & AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int r = OpenVideoEncoder(codec, globalHeader)) return r;
        videoWorker_ = std::make_unique<StreamEncoder>(venc_.get(), vstream_, out_, &muxLock_);
        wholePicturesEncoded_ = false;
        return 0;
    }

    // The first output picture at or after the source's last key frame at or before output
    // picture `first` of the input; -1 when the source cannot tell.
    std::int64_t KeyFrameBefore(Source& probe, double start, std::int64_t first) {
        const double at = start + double(first) / av_q2d(rate_);
        const double key = probe.KeyFrameAfterSearch(std::int64_t((at + probe.startTime) * AV_TIME_BASE));
        if (key < 0) return -1;
        return std::max<std::int64_t>(0, std::llround(std::ceil((key - start) * av_q2d(rate_) - 1e-6)));
    }

    // On a worker: a piece encoded in a job of its own.
    int EncodeOnWorker(const InputPlan& in, Piece& piece, std::string& error) {
        Hooks hooks;
        hooks.cancelled = [this] { return cancelled_.load() || pieces_->abandoned.load(); };
        if (hooks_.preview)
            hooks.preview = [this, &piece](const AVFrame* f, double seconds) {
                std::lock_guard l(pieces_->previewLock);
                hooks_.preview(f, double(pieces_->firstFrame + piece.first) / av_q2d(rate_) + seconds);
            };
        Job job(plan_, hooks);
        const int r = job.EncodePiece(*this, in, piece);
        if (r) error = job.Error();
        return r;
    }

    // In a piece's own job: the piece's pictures of the input into its packets.
    int EncodePiece(const Job& whole, const InputPlan& in, Piece& piece) {
        interrupt_.callback = &Job::Interrupt;
        interrupt_.opaque = this;
        packet_.reset(av_packet_alloc());
        if (!packet_) return crInternalError;
        rate_ = whole.rate_, width_ = whole.width_, height_ = whole.height_;
        piece_ = &piece;
        encodedCount_ = &whole.pieces_->encoded;
        pieceSubPictures_ = whole.pieces_->subPictures;
        SourcePtr src;
        int r = OpenSource(in, &interrupt_, src, true, whole.Known());
        if (!r)
            r = OpenVideoEncoder(whole.venc_->codec, whole.venc_->flags & AV_CODEC_FLAG_GLOBAL_HEADER,
                                 kPieceRateToleranceSeconds);
        if (r) return r;
        videoWorker_ = std::make_unique<StreamEncoder>(venc_.get(), nullptr, nullptr, nullptr, &piece.packets);
        if ((r = Convert(*src, in))) return r;
        return videoWorker_->Finish();
    }

    // Writes the pieces encoded so far in their order (Pieces::Write). With `all`, waits
    // for every piece, asking the cancel query meanwhile.
    int WritePieces(bool all) {
        return pieces_->Write(all, [this] { return Cancelled(); }, [this] { Progress(false); },
                              [this](Piece& piece, std::int64_t offset) {
                                  for (PacketPtr& p : piece.packets) {
                                      if (p->pts != AV_NOPTS_VALUE) p->pts += offset;
                                      if (p->dts != AV_NOPTS_VALUE) p->dts += offset;
                                      av_packet_rescale_ts(p.get(), venc_->time_base, vstream_->time_base);
                                      p->stream_index = vstream_->index;
                                      std::lock_guard l(muxLock_);
                                      if (int r = av_interleaved_write_frame(out_, p.get()); r < 0)
                                          return Fail(WriteFailure(out_, crConverterFault), "writing the output", r);
                                  }
                                  return pieces_->silent ? PadAudio(offset + piece.made) : 0;
                              }, error_);
    }

    // What the job's opening of a split input found of its streams; null when none.
    const StreamSnapshot* Known() const { return known_.streams.empty() ? nullptr : &known_; }

    // Ends the workers of a split input (those still at work stop as if cancelled) and
    // forgets its pieces.
    void StopPieces() {
        if (!pieces_) return;
        pieces_->Stop();
        pieces_.reset();
    }

    // An input whose sound started: where its time 0 fell in the output's sound (samples),
    // and the source time of its time 0 (seconds).
    struct SoundBefore {
        const InputPlan* in = nullptr;
        std::int64_t origin = 0;
        double base = 0;
    };

    // Whether the source's sound is a DVD's LPCM, whose stamps run up to 10 ms ahead of its
    // samples, by a different amount at each packet (other sound on a disc is stamped
    // true): where such a title's chapters meet, the place a stamp gives is not enough.
    static bool LeadingStamps(const Source& src) {
        return src.isDvd && src.audio >= 0 && src.fmt->streams[src.audio]->codecpar->codec_id == AV_CODEC_ID_PCM_DVD;
    }

    // Whether `in` is the chapter that follows `before` in the same title, both whole, with
    // the same sound stream: the disc plays the one on from the other.
    static bool GoesOn(const InputPlan* before, const InputPlan& in) {
        if (!before || !before->dvd || !in.dvd || before->dvd->leadIn || in.dvd->leadIn) return false;
        const DvdLocation &a = *before->dvd, &b = *in.dvd;
        return a.discRoot == b.discRoot && a.titleSet == b.titleSet && a.titleSetTitle == b.titleSetTitle &&
               b.chapter == a.chapter + 1 && before->audioId == in.audioId && before->trimStart <= 0 &&
               before->trimLength <= 0 && in.trimStart <= 0;
    }

    struct Segment {
        Source* src = nullptr;
        const InputPlan* in = nullptr;
        SoundBefore soundBefore;  // the input's before it, if its sound started
        double start = 0;
        std::int64_t firstFrame = 0;
        std::int64_t targetFrames = -1;
        double length = 0;  // seconds the input lasts (0: to its end)
        bool videoDone = false, audioDone = false;
        FilterGraph video, audio;
        bool videoClosed = false;  // the picture filters were told the pictures' end
        bool deinterlacing = false;  // combed pictures are made whole: by the deinterlacer heading the filters,
        bool firstFieldOnly = false;  // or, for an output no taller than a field and a quarter, from their first field
        bool rateAfterDeinterlacer = false;  // and the frame rate, which drops pictures, follows it
        bool rateBeforeFirstField = false;  // or it heads the filters, after the first field is taken
        FramePtr held;  // then: the last picture taken, given to the filters when the next comes
        double heldTime = 0;  // its time, for its sub-picture
        bool heldGiven = false;  // a held picture was given
        FramePtr last;  // the last picture encoded, for holding
        std::int64_t videoEnd = 0;  // where the last picture given to the filters ends (stream time base)
        std::int64_t wholePictures = 0;  // pictures taken that decoded without damage
        bool audioStarted = false;
        std::vector<double> joins;  // a DVD chapter's: where its stretches of cells meet (source time)
        double endStill = 0;        // a DVD chapter's: the still of its last cell (seconds)
        std::int64_t audioOrigin = 0;  // the output sample where the input's time 0 falls
        double audioEnd = -1e9;        // where the last sound frame's stamp ends (source time)
        int audioStretch = 0, audioJumps = 0;  // the clock's stretch and mended jumps of the last sound frame
        const SubPictures* subPictures = nullptr;  // to burn in; times on the source's time line
        std::unique_ptr<SubPictureReader> subPictureReader;  // their bytes, read near the pictures
        PictureClock videoTime;
        TimeLine audioTime;
        TimeLine picturesRead;  // the pictures' packets' stamps as read, before decoding
        bool keySeen = false;  // a piece's: the first key frame decoded, shown at keyTime
        bool flushing = false;  // the source is read to its end: the decoder gives what it holds
        double keyTime = 0;
    };

    double TimeOf(const Source& src, int stream, std::int64_t ts, double start) const {
        return ts == AV_NOPTS_VALUE ? -1e9 : ts * av_q2d(src.fmt->streams[stream]->time_base) - src.startTime - start;
    }

    int DrainVideo(Segment& seg, AVCodecContext* dec, AVFrame* f) {
        while (avcodec_receive_frame(dec, f) >= 0)
            if (int r = TakePicture(seg, f)) return r;
        return 0;
    }

    // The pictures the decoder thread has made so far; with `last`, all up to its end.
    int DrainVideo(Segment& seg, PictureDecoder& pictures, AVFrame* f, bool last) {
        int got;
        while ((got = pictures.Receive(f, last, cancelCheck_)) > 0)
            if (int r = TakePicture(seg, f)) return r;
        return got < 0 ? int(crCancelled) : 0;
    }

    // One decoded picture (unreferenced here) into the filters and on to the encoder.
    int TakePicture(Segment& seg, AVFrame* f) {
        const double frameTime = 1.0 / av_q2d(rate_);
        const AVStream* vs = seg.src->fmt->streams[seg.src->video];
        double step = vs->avg_frame_rate.num > 0 ? 1.0 / av_q2d(vs->avg_frame_rate) : frameTime;
        const double duration = double(std::max<std::int64_t>(0, f->pkt_duration)) * av_q2d(vs->time_base);
        // MPEG-1/2 pictures are timed by their fields where their stamps disagree (PictureClock).
        const AVCodecID codec = vs->codecpar->codec_id;
        seg.videoTime.byFields = codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG1VIDEO;
        double t = seg.videoTime(TimeOf(*seg.src, seg.src->video, f->best_effort_timestamp, seg.start), step, duration,
                                 f->repeat_pict);
        // The decoder's last picture comes without a stamp where the multiplexer left out the
        // program's last coded one (mplex drops it): it is the input's last picture in any
        // case, so it shows up to the input's end, and none before it is displaced.
        // (Up to the still that ends a DVD chapter: the still shows it from its own time.)
        // A picture timed by its fields ends no later than the input's own length, as long
        // as its fields show: put a picture of the video format before the end of the
        // output's last whole picture, a last picture of three fields that the output's
        // rounding lengthened left the one before it shown twice.
        if (seg.flushing && f->best_effort_timestamp == AV_NOPTS_VALUE && seg.targetFrames >= 0) {
            double end = double(seg.targetFrames) * frameTime - seg.endStill - step;
            if (seg.videoTime.byFields && seg.length > 0)
                end = std::min(end, seg.length - seg.endStill - seg.videoTime.shows);
            t = std::max(t, end);
        }
        // The input's last pictures, given out as the decoder is drained, are kept in its
        // last output picture when their time rounds past it (a film picture that starts in
        // the last output picture of 15 a second, and lasts to the input's end).
        if (seg.flushing && seg.targetFrames > 0 && t < double(seg.targetFrames) * frameTime)
            t = std::min(t, (double(seg.targetFrames) - 0.5) * frameTime - 1e-3);
        // A piece reads from a searched position: what the decoder makes before the first
        // key frame, and the pictures shown before that key frame (whose references lie
        // before the search), are patched-up guesses.
        if (piece_ && !seg.keySeen && f->key_frame) {
            seg.keySeen = true;
            seg.keyTime = t;
        }
        if (t < -frameTime / 2 || seg.videoDone || (piece_ && (!seg.keySeen || t < seg.keyTime))) {
            av_frame_unref(f);
            return 0;
        }
        if (seg.targetFrames >= 0 && t >= seg.targetFrames * frameTime + frameTime) {
            av_frame_unref(f);
            const int r = CloseVideo(seg);
            seg.videoDone = true;
            return r;
        }
        if (!seg.video.graph) {
            PictureChain pc;
            pc.sourceWidth = f->width;
            pc.sourceHeight = f->height;
            pc.sourceAspect = f->sample_aspect_ratio.num ? f->sample_aspect_ratio
                                                        : seg.src->fmt->streams[seg.src->video]->codecpar->sample_aspect_ratio;
            pc.turn = seg.src->turn;
            pc.outWidth = width_;
            pc.outHeight = height_;
            pc.frameRate = rate_;
            pc.pixelFormat = av_get_pix_fmt_name(venc_->pix_fmt);
            const ShownPicture shown = TurnedPicture(pc.sourceWidth, pc.sourceHeight, pc.sourceAspect, pc.turn);
            if (shown.width - seg.in->cropLeft - seg.in->cropRight < 2 ||
                shown.height - seg.in->cropTop - seg.in->cropBottom < 2)
                return crCropTooLarge;
            char args[256];
            AVRational tb = seg.src->fmt->streams[seg.src->video]->time_base;
            std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                          f->width, f->height, f->format, tb.num, tb.den, std::max(1, pc.sourceAspect.num),
                          std::max(1, pc.sourceAspect.den));
            // Pictures the frame rate drops need no scaling: when the source has more
            // pictures a second than the output, the rate comes first. The old film
            // effect's noise changes from picture to picture, so there it stays last.
            AVRational sourceRate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
            // An interlaced source is made whole first, while its pictures still follow
            // each other as its fields did.
            std::string chain = DeinterlaceStep(*f, true, vs->codecpar);
            seg.deinterlacing = !chain.empty();
            // An output no taller than a field and a quarter keeps few more lines: a combed
            // picture's lines are taken from its first field (FirstFieldOnly, below), and
            // the chain scales it as any whole picture, without the deinterlacer's work
            // on every line at the source's size.
            seg.firstFieldOnly = seg.deinterlacing && OneFieldIsEnough(*seg.in, pc);
            if (seg.firstFieldOnly) chain.clear();
            if (!chain.empty()) chain += ',';
            if (seg.in->effect != 3 && sourceRate.num > 0 && sourceRate.den > 0 && av_cmp_q(sourceRate, rate_) > 0) {
                chain += "fps=" + std::to_string(rate_.num) + "/" + std::to_string(rate_.den) + ":start_time=0,";
                pc.frameRate = {0, 1};
                seg.rateAfterDeinterlacer = seg.deinterlacing && !seg.firstFieldOnly;
                seg.rateBeforeFirstField = seg.firstFieldOnly;
            }
            chain += VideoFilterChain(*seg.in, pc);
            if (int b = seg.video.Build("buffer", args, "buffersink", chain,
                                        piece_ ? kPieceFilterThreads : kPictureFilterThreads);
                b < 0)
                return Fail(crInternalError, "building the picture filters", b);
        }
        if (Whole(*f)) ++seg.wholePictures;
        // Judged by the lines as decoded, before a sub-picture is drawn over them. On the
        // first-field route the picture is judged where it is made whole (FirstFieldOnly),
        // once, and not at all when the frame rate leaves it out.
        if (seg.deinterlacing && !seg.firstFieldOnly) KeepWholePicture(*f);
        const AVRational tb = seg.src->fmt->streams[seg.src->video]->time_base;
        f->pts = std::llround(t / av_q2d(tb));
        // Where the picture ends: a picture timed by its fields ends with its last field (a
        // last picture of film that repeats one shows 50 ms: ended a picture of the video
        // format after its start, it fell before its output slot and was lost).
        std::int64_t end = f->pts + std::max<std::int64_t>(1, std::llround(step / av_q2d(tb)));
        if (seg.videoTime.byFields)
            end = std::max<std::int64_t>(
                f->pts + 1, std::llround((std::max(t, seg.videoTime.fieldTime) + seg.videoTime.shows) / av_q2d(tb)));
        seg.videoEnd = std::max(seg.videoEnd, end);
        const AVRational outputTime = av_inv_q(rate_);
        constexpr auto kNear = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
        // The frame rate heading the filters drops a picture when the next one falls in the
        // same output frame, or an earlier one (stamps rounded to the output's rate, as the
        // filter rounds them): the first field of such a picture is not worth taking, half
        // of a DVD's pictures at 15 a second. The picture is held until the next comes and
        // left out when it would be dropped; the filter would have dropped it anyway, and
        // then does with the others as it would have.
        if (seg.rateBeforeFirstField) {
            if (seg.held && seg.held->buf[0] &&
                av_rescale_q_rnd(f->pts, tb, outputTime, kNear) <= av_rescale_q_rnd(seg.held->pts, tb, outputTime, kNear))
                av_frame_unref(seg.held.get());
            return HoldPicture(seg, f, t);
        }
        if (!seg.rateAfterDeinterlacer) {
            if (int r = FinishPicture(seg, f, t)) {
                av_frame_unref(f);
                return r;
            }
            const int r = av_buffersrc_add_frame_flags(seg.video.src, f, AV_BUFFERSRC_FLAG_KEEP_REF);
            av_frame_unref(f);
            if (r < 0) return Fail(crInternalError, "filtering the picture", r);
            return PullVideo(seg);
        }
        // The frame rate after the deinterlacer drops a picture when the next one falls in
        // the same output frame (its stamp rounded to the output's rate, as the filter
        // rounds it): such a picture is given to the deinterlacer unmarked, which passes
        // it on as it is rather than make it whole for nothing, and still takes its fields
        // as the neighbours of the pictures around it. A sixth of a DVD's pictures at 25.
        // The deinterlacer's first picture keeps its mark: it makes the first picture it
        // makes whole from its own field alone, and one passed on would leave that to the
        // next, which has neighbours. One that repeats a field keeps it too: the
        // deinterlacer would pass on its neighbours as they are.
        if (seg.held && seg.heldGiven && !seg.held->repeat_pict &&
            av_rescale_q_rnd(f->pts, tb, outputTime, kNear) <= av_rescale_q_rnd(seg.held->pts, tb, outputTime, kNear))
            seg.held->interlaced_frame = 0;
        return HoldPicture(seg, f, t);
    }

    // `f` (at `t`) held back, and the one held before given to the filters.
    int HoldPicture(Segment& seg, AVFrame* f, double t) {
        if (seg.held) {
            if (int r = GiveHeldPicture(seg)) {
                av_frame_unref(f);
                return r;
            }
        } else if (!(seg.held = FramePtr(av_frame_alloc()))) {
            av_frame_unref(f);
            return crInternalError;
        }
        av_frame_move_ref(seg.held.get(), f);
        seg.heldTime = t;
        return 0;
    }

    // A picture's lines as the filters take them: made whole from its first field where it
    // combs (on that route), and its sub-picture at `t` drawn over them.
    int FinishPicture(Segment& seg, AVFrame* f, double t) {
        if (seg.firstFieldOnly)
            if (const int r = FirstFieldOnly(*f); r < 0) return Fail(crInternalError, "taking the first field", r);
        if (seg.subPictureReader) {
            if (SubPicturePtr sub = seg.subPictureReader->At(seg.start + t); sub && av_frame_make_writable(f) >= 0)
                BurnSubPicture(*sub, f);
            if (int failure = seg.subPictureReader->Failure()) return failure;
        }
        return 0;
    }

    // The picture held back (see TakePicture) into the filters, and on to the encoder.
    int GiveHeldPicture(Segment& seg) {
        if (!seg.held || !seg.held->buf[0]) return 0;
        seg.heldGiven = true;
        if (int r = FinishPicture(seg, seg.held.get(), seg.heldTime)) {
            av_frame_unref(seg.held.get());
            return r;
        }
        if (int r = av_buffersrc_add_frame_flags(seg.video.src, seg.held.get(), 0); r < 0) {
            av_frame_unref(seg.held.get());
            return Fail(crInternalError, "filtering the picture", r);
        }
        return PullVideo(seg);
    }

    // Tells the picture filters that no picture follows, at the end of the last one given,
    // and takes what they still hold: the deinterlacer keeps one picture back, and the
    // frame-rate filter needs the last picture's end to keep it.
    int CloseVideo(Segment& seg) {
        if (!seg.video.src || seg.videoClosed) return 0;
        if (int r = GiveHeldPicture(seg)) return r;
        seg.videoClosed = true;
        // A still that ends the chapter shows its last picture on: ended with its own fields,
        // that picture fell after the rate's last output picture where the rate rounds it
        // into the next one (at 25 and 15 a second), and the still held the one before it.
        const AVRational tb = seg.src->fmt->streams[seg.src->video]->time_base;
        const std::int64_t end = seg.videoEnd + std::llround(seg.endStill / av_q2d(tb));
        if (av_buffersrc_close(seg.video.src, end, AV_BUFFERSRC_FLAG_PUSH) < 0) return crInternalError;
        return PullVideo(seg);
    }

    int PullVideo(Segment& seg) {
        FramePtr out(av_frame_alloc());
        if (!out) return crInternalError;
        while (av_buffersink_get_frame(seg.video.sink, out.get()) >= 0) {
            if (seg.targetFrames >= 0 && videoFrames_ - seg.firstFrame >= seg.targetFrames) {
                seg.videoDone = true;
                av_frame_unref(out.get());
                continue;
            }
            int r = EncodeVideo(out.get());
            if (r) return r;
            seg.last.reset(av_frame_clone(out.get()));
            av_frame_unref(out.get());
        }
        return 0;
    }

    int EncodeVideo(AVFrame* f) {
        if (!f) return crInternalError;
        f->pts = videoFrames_++;
        wholePicturesEncoded_ = true;
        if (encodedCount_) ++*encodedCount_;
        f->pict_type = AV_PICTURE_TYPE_NONE;
        if (hooks_.preview) hooks_.preview(f, double(f->pts) / av_q2d(rate_));
        return videoWorker_->Submit(f, cancelCheck_);
    }

    int DrainAudio(Segment& seg, AVCodecContext* dec, AVFrame* f) {
        while (avcodec_receive_frame(dec, f) >= 0) {
            double length = f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate : 0;
            double t = seg.audioTime(TimeOf(*seg.src, seg.src->audio, f->best_effort_timestamp, seg.start), length);
            if (t + length <= 0 || seg.audioDone) {
                av_frame_unref(f);
                continue;
            }
            // A frame of a DVD's LPCM stamped a little past the input's end may still hold
            // its last sound (its stamps run ahead of it), and follows on up to the end.
            // Other sound, stamped true, stops at its end as stamped, as it always did.
            if (seg.targetFrames >= 0 &&
                t >= seg.targetFrames / av_q2d(rate_) + (LeadingStamps(*seg.src) ? SoundTimeline::kStepSeconds : 0)) {
                seg.audioDone = true;
                av_frame_unref(f);
                continue;
            }
            if (!seg.audio.graph) {
                char layout[64], args[256];
                av_channel_layout_describe(&f->ch_layout, layout, sizeof layout);
                std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                              f->sample_rate, f->sample_rate, av_get_sample_fmt_name(AVSampleFormat(f->format)), layout);
                std::string chain;
                if (plan_.volume != 255 && plan_.volume >= 0)
                    chain += "volume=" + std::to_string(std::min(plan_.volume, 510) / 255.0) + ",";
                chain += "aresample=" + std::to_string(aenc_->sample_rate);
                // More channels than the output's are mixed down in floating point, where
                // the resampler keeps its mix whole (front channels whole, centre and
                // surrounds 3 dB down into each side); into integer samples it divides the
                // mix so that every channel at full scale at once could not clip, and a
                // 5.1 film came out 8 dB quieter into MP3 (whose encoder takes integers)
                // than into AAC (floats). Where the mix would still pass full scale, a
                // limiter takes the peaks down alone, and what stays below is untouched.
                if (f->ch_layout.nb_channels > aenc_->ch_layout.nb_channels)
                    chain += std::string(",aformat=sample_fmts=fltp:channel_layouts=") + audioLayout_ + "," + kDownmixLimiter;
                chain += std::string(",aformat=sample_fmts=") + av_get_sample_fmt_name(aenc_->sample_fmt) +
                         ":channel_layouts=" + audioLayout_;
                if (int b = seg.audio.Build("abuffer", args, "abuffersink", chain, 1); b < 0)
                    return Fail(crInternalError, "building the sound filters", b);
            }
            // Where a DVD chapter's stretches meet, the sound of the one before ends: a frame
            // that runs past the join (the end of a clip's sound, or the start of the cell
            // that follows on the disc and is not played) loses what lies past it.
            // The stamps going back from a join to before it begin the later stretch's sound,
            // which is placed after the sound before, without what it brings from before.
            constexpr double slack = SoundTimeline::kJoinSlackSeconds;
            bool joined = false;
            for (double join : seg.joins) {
                joined = joined || (seg.audioEnd >= join - slack && t < join && t < seg.audioEnd - slack);
                if (t < join - slack && t + length > join + slack) {
                    f->nb_samples = int(std::clamp<std::int64_t>(std::llround((join - t) * f->sample_rate), 1, f->nb_samples));
                    length = double(f->nb_samples) / f->sample_rate;
                }
            }
            seg.audioEnd = t + length;
            // So does a stretch of a file whose clock jumps (recordings joined byte for byte),
            // whose sound is coded on its own: its first frame, the encoder's start, may
            // begin before the sound before ends.
            const int stretch = seg.src->clock.empty() ? 0 : int(seg.src->clockPiece);
            if (seg.audioStarted && (stretch != seg.audioStretch || seg.audioTime.jumps != seg.audioJumps)) joined = true;
            seg.audioStretch = stretch;
            seg.audioJumps = seg.audioTime.jumps;
            if (!seg.audioStarted) {
                // The sound starts at the first picture: what comes before it is cut, a
                // late start is preceded by silence, to the sample.
                // A title's chapter after the one before it goes on from that one's sound
                // (SoundTimeline::GoOn): the sound at their meeting is read by both.
                seg.audioStarted = true;
                seg.audioOrigin = sound_.Placed();
                const double base = seg.start + seg.src->startTime;
                // Only where the stamps alone cannot place the meeting, and the output plays
                // the one straight on from the other as the source does (no still between
                // them, no cells out of order): going on from sound placed 3 s back, before
                // a still, dropped 3 s of this chapter's sound.
                const std::int64_t shift = seg.soundBefore.origin - seg.audioOrigin +
                                           std::llround((base - seg.soundBefore.base) * aenc_->sample_rate);
                if (GoesOn(seg.soundBefore.in, *seg.in) && LeadingStamps(*seg.src) &&
                    std::abs(shift) < std::llround(SoundTimeline::kStepSeconds * aenc_->sample_rate))
                    sound_.GoOn(shift);
                else
                    sound_.Start(SoundStampsOnlyCount(*seg.src->fmt));
                soundBefore_ = {seg.in, seg.audioOrigin, base};
            } else if (joined) {
                sound_.Join();
            }
            // The frame keeps its time through the filters: the sound timeline places it there.
            f->pts = std::llround(t * f->sample_rate);
            int r = av_buffersrc_add_frame(seg.audio.src, f);
            av_frame_unref(f);
            if (r < 0) return Fail(crInternalError, "filtering the sound", r);
            if ((r = PullAudio(seg))) return r;
        }
        return 0;
    }

    // Samples the output should hold once the pictures made so far are matched.
    std::int64_t AudioTarget(const Segment* seg) const {
        std::int64_t frames = seg && seg->targetFrames >= 0 ? seg->firstFrame + seg->targetFrames : videoFrames_;
        return av_rescale_q(frames, av_inv_q(rate_), {1, aenc_->sample_rate});
    }

    int PullAudio(Segment& seg) {
        FramePtr out(av_frame_alloc());
        if (!out) return crInternalError;
        const AVRational tb = av_buffersink_get_time_base(seg.audio.sink);
        while (av_buffersink_get_frame(seg.audio.sink, out.get()) >= 0) {
            const std::int64_t at = out->pts == AV_NOPTS_VALUE
                                        ? sound_.Placed()
                                        : seg.audioOrigin + av_rescale_q(out->pts, tb, {1, aenc_->sample_rate});
            const int placed = sound_.Place(*out, at, seg.targetFrames >= 0 ? AudioTarget(&seg) : -1);
            av_frame_unref(out.get());
            if (placed) return placed;
            int r = EncodeAudio(false);
            if (r) return r;
        }
        return 0;
    }

    // Silence up to the pictures made so far (a source without sound, or a short one), or
    // up to the first `frames` pictures.
    int PadAudio(std::int64_t frames = -1) {
        if (!aenc_) return 0;
        const std::int64_t target =
            frames < 0 ? AudioTarget(nullptr) : av_rescale_q(frames, av_inv_q(rate_), {1, aenc_->sample_rate});
        if (int r = sound_.Silence(target - sound_.Placed())) return r;
        return EncodeAudio(false);
    }

    // Encodes whole encoder frames from the queue; at the end also the rest.
    int EncodeAudio(bool last) {
        while (true) {
            FramePtr f(av_frame_alloc());
            if (!f) return crInternalError;
            const int got = sound_.Next(f.get(), last);
            if (got < 0) return -got;
            if (got == 0) return 0;
            if (int r = audioWorker_->Submit(f.get(), cancelCheck_)) return r;
        }
    }

    int Finish() {
        int r = 0;
        if (aenc_ && (r = EncodeAudio(true))) return r;
        if ((r = videoWorker_->Finish())) return r;
        if (aenc_ && (r = audioWorker_->Finish())) return r;
        if ((r = av_write_trailer(out_)) < 0)
            return Fail(WriteFailure(out_, crConverterFault), "writing the output trailer", r);
        out_->pb = nullptr;
        if (!writer_.Close()) return crOutputUnwritable;
        Progress(true);
        return 0;
    }

    // One JPEG picture of the input, at the job's frame size or the source's.
    int Thumbnail(const InputPlan& in) {
        SourcePtr src;
        int r = OpenSource(in, &interrupt_, src);
        if (r) return r;
        double start = 0, length = 0;
        if ((r = CheckInput(*src, in, start, length))) return r;
        CodecPtr vdec;
        if ((r = OpenDecoder(src->fmt->streams[src->video], vdec))) return r;
        const AVCodecParameters* vp = src->fmt->streams[src->video]->codecpar;
        // A picture a little into the clip says more than its first, often dark, frame.
        double at = start + (length > 0 ? std::min(1.0, length / 2) : 0);
        FramePtr f(av_frame_alloc()), chosen;
        if (!f) return crInternalError;
        auto take = [&]() {
            while (avcodec_receive_frame(vdec.get(), f.get()) >= 0) {
                if (!Whole(*f)) {
                    av_frame_unref(f.get());
                    continue;
                }
                double t = TimeOf(*src, src->video, f->best_effort_timestamp, 0);
                chosen.reset(av_frame_clone(f.get()));
                av_frame_unref(f.get());
                if (t >= at) return true;
            }
            return false;
        };
        bool found = false;
        while (!found) {
            if (Cancelled()) return crCancelled;
            if (av_read_frame(src->fmt, packet_.get()) < 0) break;
            if (packet_->stream_index == src->video && avcodec_send_packet(vdec.get(), packet_.get()) >= 0) found = take();
            av_packet_unref(packet_.get());
        }
        if (!found && avcodec_send_packet(vdec.get(), nullptr) >= 0) take();
        if (!chosen) return crNoWholePicture;

        const AVCodec* mjpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        if (!mjpeg) return crEncoderMissing;
        CodecPtr enc(avcodec_alloc_context3(mjpeg));
        if (!enc) return crInternalError;
        PictureChain pc;
        pc.sourceWidth = chosen->width;
        pc.sourceHeight = chosen->height;
        pc.sourceAspect = vp->sample_aspect_ratio;
        pc.turn = src->turn;
        AVRational sar = pc.sourceAspect.num > 0 ? pc.sourceAspect : AVRational{1, 1};
        const ShownPicture shown = TurnedPicture(chosen->width, chosen->height, sar, pc.turn);
        int cw = shown.width - in.cropLeft - in.cropRight, ch = shown.height - in.cropTop - in.cropBottom;
        pc.outWidth = plan_.width > 0 && plan_.height > 0 ? Even(plan_.width)
                                                          : Even(int(std::lround(cw * av_q2d(shown.sampleAspect))));
        pc.outHeight = plan_.width > 0 && plan_.height > 0 ? Even(plan_.height) : Even(ch);
        pc.pixelFormat = "yuvj420p";
        FilterGraph g;
        char args[256];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=%d/%d", chosen->width,
                      chosen->height, chosen->format, sar.num, sar.den);
        std::string chain = DeinterlaceStep(*chosen, false);
        if (!chain.empty()) chain += ',';
        if ((r = g.Build("buffer", args, "buffersink", chain + VideoFilterChain(in, pc), 1)) < 0)
            return Fail(crInternalError, "building the picture filters", r);
        chosen->pts = 0;
        if (av_buffersrc_add_frame(g.src, chosen.get()) < 0 || av_buffersrc_add_frame(g.src, nullptr) < 0)
            return crInternalError;
        FramePtr picture(av_frame_alloc());
        if (!picture || av_buffersink_get_frame(g.sink, picture.get()) < 0) return crInternalError;
        enc->width = picture->width;
        enc->height = picture->height;
        enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
        enc->time_base = {1, 25};
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * 3;
        if ((r = avcodec_open2(enc.get(), mjpeg, nullptr)) < 0) return Fail(crEncoderRefused, "opening the picture encoder", r);
        picture->quality = enc->global_quality;
        picture->pict_type = AV_PICTURE_TYPE_I;
        if (avcodec_send_frame(enc.get(), picture.get()) < 0 || avcodec_send_frame(enc.get(), nullptr) < 0 ||
            avcodec_receive_packet(enc.get(), packet_.get()) < 0)
            return crEncoderRefused;
        int fd = CreatePartFile(plan_.outputPath, tempPath_);
        if (fd < 0) return crOutputUnwritable;
        if (!writer_.Open(fd)) return crInternalError;
        avio_write(writer_.avio, packet_->data, packet_->size);
        bool ok = writer_.Close();
        av_packet_unref(packet_.get());
        if (Cancelled(true)) return crCancelled;
        if (!ok || std::rename(tempPath_.c_str(), plan_.outputPath.c_str()) != 0) return crOutputUnwritable;
        tempPath_.clear();
        writer_.Release();
        return 0;
    }

    const JobPlan& plan_;
    const Hooks& hooks_;
    std::string error_;  // the library's text of the first failure
    AVIOInterruptCB interrupt_{};
    std::function<bool()> cancelCheck_ = [this] { return Cancelled(); };
    std::atomic<bool> cancelled_{false};
    const std::thread::id owner_ = std::this_thread::get_id();  // the thread that runs the job
    Clock::time_point lastCancelQuery_{};  // the owner's only
    Clock::time_point lastProgress_ = Clock::now();
    AVFormatContext* out_ = nullptr;
    std::string tempPath_;  // the output while it is written
    FileWriter writer_;
    CodecPtr venc_, aenc_;
    std::mutex muxLock_;
    std::unique_ptr<StreamEncoder> videoWorker_, audioWorker_;
    AVStream* vstream_ = nullptr;
    AVStream* astream_ = nullptr;
    SoundTimeline sound_;  // the output's sound, placed for the encoder
    SoundBefore soundBefore_;  // the last input whose sound started
    std::string audioLayout_;
    PacketPtr packet_;
    AVRational rate_{25, 1};
    int width_ = 0, height_ = 0;
    std::int64_t videoFrames_ = 0;   // pictures encoded
    bool wholePicturesEncoded_ = false;  // the job's own picture encoder has been given pictures
    double knownLength_ = 0;

    // A split input: its pieces, the workers that encode them and how far they are written.
    std::unique_ptr<Pieces> pieces_;
    Piece* piece_ = nullptr;  // in a piece's own job: the piece it encodes
    std::atomic<std::int64_t>* encodedCount_ = nullptr;  // in a piece's own job: the count to add to
    const SubPictures* pieceSubPictures_ = nullptr;       // in a piece's own job: its input's sub-pictures
    StreamSnapshot known_;  // the streams of the input being split, for its pieces' openings
};

}  // namespace

int RunJob(const JobPlan& job, const std::vector<const InputPlan*>& inputs, const Hooks& hooks) {
    Job j(job, hooks);
    const int result = j.Run(inputs);
    if (result != 0 && result != crCancelled && hooks.failure) {
        const std::string text = j.Error();
        if (!text.empty()) hooks.failure(text);
    }
    return result;
}

}  // namespace morvconv
