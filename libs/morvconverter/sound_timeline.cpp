#include "libs/morvconverter/sound_timeline.h"

#include <algorithm>
#include <limits>
#include <memory>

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

int SoundTimeline::Place(const AVFrame& samples, std::int64_t at, std::int64_t end) {
    const std::int64_t jitter = exact_ ? 0 : std::int64_t(kJitterSeconds * rate_);
    exact_ = false;
    std::int64_t first = 0;
    if (at > placed_ + jitter) {
        const std::int64_t to = end >= 0 ? std::min(at, end) : at;
        if (int r = Silence(to - placed_)) return r;
    } else if (at < placed_ - jitter) {
        first = placed_ - at;  // what overlaps the sound placed
    }
    std::int64_t count = samples.nb_samples - first;
    if (end >= 0) count = std::min(count, end - placed_);
    if (count <= 0) return 0;
    return Append(samples, int(first), int(count));
}

int SoundTimeline::Append(const AVFrame& samples, int first, int count) {
    if (count <= 0) return 0;
    if (first < 0 || first + count > samples.nb_samples) return crInternalError;
    const int planes = av_sample_fmt_is_planar(format_) ? layout_.nb_channels : 1;
    const int bytes = av_get_bytes_per_sample(format_) * (planes == 1 ? layout_.nb_channels : 1);
    void* data[kMostPlanes];
    if (planes > kMostPlanes) return crInternalError;
    for (int p = 0; p < planes; ++p) data[p] = samples.extended_data[p] + std::ptrdiff_t(first) * bytes;
    if (av_audio_fifo_write(fifo_, data, count) < count) return crInternalError;
    placed_ += count;
    return 0;
}

int SoundTimeline::Silence(std::int64_t count) {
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
    const int frameSize = frameSize_ > 0 ? frameSize_ : 1024;
    const int queued = av_audio_fifo_size(fifo_);
    if (queued < frameSize && !(last && queued > 0)) return 0;
    const int n = std::min(frameSize, queued);
    f->format = format_;
    f->nb_samples = fixedFrames_ ? frameSize : n;
    if (av_channel_layout_copy(&f->ch_layout, &layout_) < 0 || av_frame_get_buffer(f, 0) < 0) return -crInternalError;
    av_samples_set_silence(f->extended_data, 0, f->nb_samples, layout_.nb_channels, format_);
    if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(f->extended_data), n) < n) return -crInternalError;
    f->sample_rate = rate_;
    f->pts = given_;
    given_ += f->nb_samples;
    return 1;
}

}  // namespace morvconv
