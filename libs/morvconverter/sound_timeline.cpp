#include "libs/morvconverter/sound_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "libs/morvconverter/morvconverter.h"

namespace morvconv {

namespace {

struct SilenceDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using SilencePtr = std::unique_ptr<AVFrame, SilenceDeleter>;

// Silence is written in frames of at most this many samples, whatever its length.
constexpr int kSilenceChunk = 8192;
// The output's channels are few (one or two); the queue takes up to this many planes.
constexpr int kMostPlanes = 64;

}  // namespace

SoundTimeline::~SoundTimeline() {
    if (fifo_) av_audio_fifo_free(fifo_);
    av_frame_free(&held_);
    swr_free(&swr_);
    if (buffer_) av_freep(&buffer_[0]);
    av_freep(&buffer_);
    av_channel_layout_uninit(&layout_);
}

bool SoundTimeline::Open(AVSampleFormat format, const AVChannelLayout& layout, int rate, int frameSize,
                         bool fixedFrames) {
    format_ = format;
    rate_ = rate;
    frameSize_ = frameSize;
    fixedFrames_ = fixedFrames;
    if (av_channel_layout_copy(&layout_, &layout) < 0) return false;
    fifo_ = av_audio_fifo_alloc(format, layout.nb_channels, 4096);
    return fifo_ != nullptr;
}

std::int64_t SoundTimeline::Ends() const { return placed_ + (swr_ ? swr_get_delay(swr_, rate_) : 0); }

std::int64_t SoundTimeline::Placed() const {
    const std::int64_t ends = Ends();
    if (!held_) return ends;
    std::int64_t count = held_->nb_samples;
    if (heldEnd_ >= 0) count = std::min(count, heldEnd_ - ends);
    return ends + std::max<std::int64_t>(count, 0);
}

int SoundTimeline::Place(const AVFrame& samples, std::int64_t at, std::int64_t end) {
    // The frame held is judged by this one's stamp, unless this one starts anew.
    if (held_)
        if (int r = Judge(!exact_, at)) return r;
    if (exact_) return PlaceExactly(samples, at, end);
    held_ = av_frame_clone(&samples);
    if (!held_) return crInternalError;
    heldAt_ = at;
    heldEnd_ = end;
    return 0;
}

// An input's first sound, a stretch's after a join, or what follows sound stored twice: to
// the sample (within slack_), after silence or without what lies before the end of the
// sound placed.
int SoundTimeline::PlaceExactly(const AVFrame& samples, std::int64_t at, std::int64_t end) {
    if (int r = FlushResampler()) return r;
    const std::int64_t stamped = at;
    const std::int64_t before = goOn_ ? PlaceGoingOn(at + goOnShift_, samples.nb_samples) : -1;
    if (before >= 0) at = before;
    std::int64_t first = 0;
    if (at > placed_ + slack_) {
        if (int r = Pad((end >= 0 ? std::min(at, end) : at) - placed_)) return r;
    } else if (at < placed_ - slack_) {
        first = placed_ - at;
        if (first >= samples.nb_samples) return 0;  // wholly before: the next may reach past
    }
    // Going on, the stamps keep the offset from the sound they had before, seen from this
    // input; otherwise it is measured anew.
    if (before >= 0)
        offset_ -= double(goOnShift_);
    else
        offset_ = owed_ = 0;
    exact_ = goOn_ = false;
    laidCount_ = 0;  // what was laid before is another input's, or lies before a step
    std::int64_t count = samples.nb_samples - first;
    if (end >= 0) count = std::min(count, end - placed_);
    if (count <= 0) return 0;
    Laid(stamped, at, samples.nb_samples);
    return Append(samples, int(first), int(count));
}

// Where a frame of the input that goes on (GoOn) stamped for `there` (in the stamps of the
// input before) was placed before, or follows on from one that was; -1 when not found.
std::int64_t SoundTimeline::PlaceGoingOn(std::int64_t there, int count) {
    if (!goOnLooked_) {
        // The input before's last frame, if the sound placed ends with it (not cut, nor
        // silence after it): the next frame of the stream, stamped in line, follows it.
        goOnLooked_ = true;
        goOnHasLast_ = false;
        if (laidCount_ > 0) {
            goOnLast_ = laid_[(laidNext_ + kLaidKept - 1) % kLaidKept];
            goOnHasLast_ = std::abs(goOnLast_.placedAt + goOnLast_.count - placed_) <= 1;
        }
    }
    std::int64_t nearest = std::llround(kSameFrameSeconds * rate_), to = -1;
    for (int i = 0; i < laidCount_; ++i)
        if (std::abs(laid_[i].at - there) <= nearest) {
            nearest = std::abs(laid_[i].at - there);
            to = laid_[i].placedAt + (there - laid_[i].at);
        }
    if (to < 0 && goOnHasLast_ &&
        std::abs(there - (goOnLast_.at + goOnLast_.count)) < std::llround(kSuddenSeconds * rate_))
        to = goOnLast_.placedAt + goOnLast_.count;
    if (to >= 0) {
        goOnLast_ = {there, to, count};
        goOnHasLast_ = true;
    }
    return to;
}

// Places the held frame, judged by the stamp of the one after it (if any).
int SoundTimeline::Judge(bool hasNext, std::int64_t nextAt) {
    std::unique_ptr<AVFrame, SilenceDeleter> frame(held_);
    held_ = nullptr;
    const std::int64_t n = frame->nb_samples, ends = Ends();
    const std::int64_t off = counted_ ? 0 : heldAt_ - ends;
    const std::int64_t step = std::llround(kStepSeconds * rate_);
    // A step is a change of time when the next frame keeps in line with this one's stamp
    // rather than with the sound placed: one of kStepSeconds or more from the sound placed,
    // or one of kSuddenSeconds or more from the offset the frames before kept (a stream
    // coded anew whose first frame overlaps the sound before by its encoder's priming).
    const bool stepped = std::abs(off) >= step || std::abs(double(off) - offset_) >= kSuddenSeconds * rate_;
    if (stepped && hasNext && std::abs(nextAt - (heldAt_ + n)) < std::abs(nextAt - (ends + n))) {
        if (int r = FlushResampler()) return r;
        offset_ = owed_ = 0;
        std::int64_t first = 0;
        if (off > 0) {
            if (int r = Pad((heldEnd_ >= 0 ? std::min(heldAt_, heldEnd_) : heldAt_) - placed_)) return r;
        } else {
            // What the sound placed already holds; the frames after it, as far as they
            // repeat it too.
            first = std::min(-off, n);
            exact_ = true;
            slack_ = std::int64_t(kJoinSlackSeconds * rate_);
        }
        std::int64_t count = n - first;
        if (heldEnd_ >= 0) count = std::min(count, heldEnd_ - placed_);
        if (count <= 0) return 0;
        Laid(heldAt_, heldAt_, n);
        return Append(*frame, int(first), int(count));
    }
    // Follows on. The offset of the stamps, jitter averaged out, is followed by a little
    // resampling where it passes kSteadySeconds.
    if (std::abs(off) < step) offset_ += (double(off) - offset_) * std::min(1.0, double(n) / (kMeanSeconds * rate_));
    const double steady = kSteadySeconds * rate_;
    const double excess = std::abs(offset_) > steady ? offset_ - std::copysign(steady, offset_) : 0;
    owed_ += std::clamp(excess / (kFollowSeconds * rate_), -kMostCompensation, kMostCompensation) * double(n);
    const int delta = int(owed_);
    owed_ -= delta;
    std::int64_t count = n;
    if (heldEnd_ >= 0) count = std::min(count, heldEnd_ - ends);
    if (count <= 0) return 0;
    Laid(heldAt_, ends, n);
    if (!swr_ && delta == 0) return Append(*frame, 0, int(count));
    if (!swr_) {
        // Resampling from here on, until the sound breaks (a hole, its end).
        if (swr_alloc_set_opts2(&swr_, &layout_, format_, rate_, &layout_, format_, rate_, 0, nullptr) < 0 || !swr_)
            return crInternalError;
        av_opt_set_int(swr_, "flags", SWR_FLAG_RESAMPLE, 0);
        if (swr_init(swr_) < 0) return crInternalError;
    }
    if (delta != 0 && swr_set_compensation(swr_, delta, int(count)) < 0) return crInternalError;
    compensated_ += delta;
    frame->nb_samples = int(count);
    if (!HoldInBuffer(swr_get_out_samples(swr_, int(count)) + std::abs(delta) + 64)) return crInternalError;
    const int got = swr_convert(swr_, buffer_, bufferSize_, const_cast<const std::uint8_t**>(frame->extended_data),
                                int(count));
    if (got < 0) return crInternalError;
    return Write(buffer_, got);
}

void SoundTimeline::Laid(std::int64_t at, std::int64_t placedAt, std::int64_t count) {
    laid_[laidNext_] = {at, placedAt, count};
    laidNext_ = (laidNext_ + 1) % kLaidKept;
    laidCount_ = std::min(laidCount_ + 1, kLaidKept);
}

bool SoundTimeline::HoldInBuffer(int samples) {
    if (samples <= bufferSize_) return true;
    if (buffer_) av_freep(&buffer_[0]);
    av_freep(&buffer_);
    bufferSize_ = 0;
    if (av_samples_alloc_array_and_samples(&buffer_, nullptr, layout_.nb_channels, samples, format_, 0) < 0)
        return false;
    bufferSize_ = samples;
    return true;
}

int SoundTimeline::FlushResampler() {
    if (!swr_) return 0;
    while (true) {
        if (!HoldInBuffer(std::max(swr_get_out_samples(swr_, 0), 1))) return crInternalError;
        const int got = swr_convert(swr_, buffer_, bufferSize_, nullptr, 0);
        if (got < 0) return crInternalError;
        if (got == 0) break;
        if (int r = Write(buffer_, got)) return r;
    }
    swr_free(&swr_);
    return 0;
}

// The held frame follows on, and the resampler gives up what it holds: the sound placed
// so far ends where Placed() said.
int SoundTimeline::Settle() {
    if (held_)
        if (int r = Judge(false, 0)) return r;
    return FlushResampler();
}

int SoundTimeline::Append(const AVFrame& samples, int first, int count) {
    if (count <= 0) return 0;
    if (first < 0 || first + count > samples.nb_samples) return crInternalError;
    const int planes = av_sample_fmt_is_planar(format_) ? layout_.nb_channels : 1;
    const int bytes = av_get_bytes_per_sample(format_) * (planes == 1 ? layout_.nb_channels : 1);
    std::uint8_t* data[kMostPlanes];
    if (planes > kMostPlanes) return crInternalError;
    for (int p = 0; p < planes; ++p) data[p] = samples.extended_data[p] + std::ptrdiff_t(first) * bytes;
    return Write(data, count);
}

int SoundTimeline::Write(std::uint8_t* const* data, int count) {
    if (count <= 0) return 0;
    if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(const_cast<std::uint8_t**>(data)), count) < count) return crInternalError;
    placed_ += count;
    return 0;
}

int SoundTimeline::Silence(std::int64_t count) {
    if (int r = Settle()) return r;
    return Pad(count);
}

int SoundTimeline::Pad(std::int64_t count) {
    if (count <= 0) return 0;
    SilencePtr silence(av_frame_alloc());
    if (!silence) return crInternalError;
    silence->format = format_;
    silence->nb_samples = int(std::min<std::int64_t>(count, kSilenceChunk));
    if (av_channel_layout_copy(&silence->ch_layout, &layout_) < 0 || av_frame_get_buffer(silence.get(), 0) < 0)
        return crInternalError;
    av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, layout_.nb_channels, format_);
    while (count > 0) {
        const int n = int(std::min<std::int64_t>(count, silence->nb_samples));
        if (int r = Append(*silence, 0, n)) return r;
        count -= n;
    }
    return 0;
}

int SoundTimeline::Next(AVFrame* f, bool last) {
    if (last)
        if (int r = Settle()) return -r;
    const int frameSize = frameSize_ > 0 ? frameSize_ : 1024;
    const int queued = av_audio_fifo_size(fifo_);
    if (queued < frameSize && !(last && queued > 0)) return 0;
    const int n = std::min(frameSize, queued);
    f->format = format_;
    f->nb_samples = fixedFrames_ ? frameSize : n;
    if (av_channel_layout_copy(&f->ch_layout, &layout_) < 0 || av_frame_get_buffer(f, 0) < 0) return -crInternalError;
    if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(f->extended_data), n) < n) return -crInternalError;
    // A last frame the encoder takes only whole ends in silence.
    av_samples_set_silence(f->extended_data, n, f->nb_samples - n, layout_.nb_channels, format_);
    f->sample_rate = rate_;
    f->pts = given_;
    given_ += f->nb_samples;
    return 1;
}

}  // namespace morvconv
