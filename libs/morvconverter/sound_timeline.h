#pragma once
// Where the sound stands in the output: the samples made for the sound encoder, each frame
// placed where its time stamp puts it, waiting in a queue until a whole encoder frame is
// there.
//
// The sound follows its time stamps, so that every second of it stays with the pictures of
// its time: a frame stamped later than where the sound placed so far ends (a hole: a
// recording that lost its sound for a while, a damaged stretch of a file) is preceded by
// silence up to its place; one stamped earlier (sound stored twice, or run on past where
// the next begins) loses what lies before the end of the sound already placed, so what
// follows is not pushed later. Stamps that stray from the placed sound by less than
// kJitterSeconds are taken as jitter: the frame follows on without a break, as the
// containers that round their stamps to the millisecond (Matroska, FLV) need.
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

    // Sound that strays from its place by less than this follows on without a break: well
    // under the shortest frame of the usual codecs (20 ms of Opus, 21 ms of AAC at 48 kHz,
    // 24 to 32 ms of MPEG audio and AC-3), so that a single frame lost is silence in its
    // place, and ten times the millisecond a container's rounding may put on a stamp.
    static constexpr double kJitterSeconds = 0.010;

    // The next frame placed is placed where its stamp says, to the sample, without taking
    // any difference for jitter: an input's first sound starts exactly at its place.
    void Start() { exact_ = true; }
    // Places a frame of the output's sound whose first sample belongs at output sample `at`:
    // after silence up to there (a hole), or without the samples that lie before the end of
    // the sound placed so far (an overlap), or, for less than kJitterSeconds either way,
    // right after the sound placed. Nothing is placed from output sample `end` on (-1: no
    // end). 0 or a result code.
    int Place(const AVFrame& samples, std::int64_t at, std::int64_t end = -1);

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
    bool exact_ = true;
    std::int64_t placed_ = 0;  // samples taken into the queue
    std::int64_t given_ = 0;   // samples handed to the encoder
};

}  // namespace morvconv
