#pragma once
// Where the sound stands in the output: the samples made for the sound encoder, placed one
// after another, waiting in a queue until a whole encoder frame is there.
#include <cstdint>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace morvconv {

class SoundTimeline {
public:
    SoundTimeline() = default;
    SoundTimeline(const SoundTimeline&) = delete;
    SoundTimeline& operator=(const SoundTimeline&) = delete;
    ~SoundTimeline();

    // The output's sound: its sample format, channels and rate, and the encoder's frame size
    // (0: any) and whether every frame must hold that many samples (the last one padded with
    // silence). False when out of memory.
    bool Open(AVSampleFormat format, const AVChannelLayout& layout, int rate, int frameSize, bool fixedFrames);

    // Samples placed so far: where the next one falls in the output.
    std::int64_t Placed() const { return placed_; }

    // Places `count` samples of `samples` (in the output's format, from its first sample on)
    // after those placed; 0 or a result code.
    int Append(const AVFrame& samples, int first, int count);
    // Places `count` samples of silence; 0 or a result code.
    int Silence(std::int64_t count);

    // The next frame for the encoder, stamped in samples from the output's start: 1 when one
    // is there (a whole encoder frame; with `last`, also what is left), 0 when none, or a
    // negative result code.
    int Next(AVFrame* frame, bool last);

private:
    AVAudioFifo* fifo_ = nullptr;
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout_{};
    int rate_ = 0, frameSize_ = 0;
    bool fixedFrames_ = false;
    std::int64_t placed_ = 0;  // samples taken into the queue
    std::int64_t given_ = 0;   // samples handed to the encoder
};

}  // namespace morvconv
