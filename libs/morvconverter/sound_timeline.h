#pragma once
// Where the sound stands in the output: the samples made for the sound encoder, each frame
// placed where its time stamp puts it, waiting in a queue until a whole encoder frame is
// there.
//
// The sound plays on as a player plays it unless its stamps mean a real change of time.
// Stamps in real files are not exact: a DVD's program stream gives an occasional frame the
// stamp of the next, recorders stamp sound as it arrives (12-20 ms off), a recorder's sound
// clock runs 0.1-0.2 % from its stamps. So:
// - a frame within kStepSeconds of where the sound placed so far ends follows on without a
//   break, whatever its stamp (jitter, a lone frame off);
// - the difference that stays (drift, or a constant offset past kSteadySeconds) is made up
//   smoothly, by resampling the sound a little (at most kMostCompensation), never by
//   cutting or padding;
// - a step of kStepSeconds or more (or kSuddenSeconds from the offset the frames before
//   kept) is a change of time only when the frame after it keeps in line with it: a hole (a recording that lost its sound for a while) becomes silence
//   in its place, sound stored twice loses what lies before the end of the sound placed.
//   A lone frame off by that much, the next back in line, follows on.
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

struct SwrContext;

namespace morvconv {

// Differences between a frame's stamp and the end of the sound before it that are smaller
// are never a hole or a repeat: above the jitter of one or two frames that real files show
// (a DVD's frame stamped a frame late: 32 ms of AC-3; recorders' 12-20 ms, twice that where
// two frames in a row are off) and the offset a drift builds before it is followed.
inline constexpr double kSoundStepSeconds = 0.1;

// Sound whose stamps count only its bytes or frames, and so tell no time of their own: an
// AVI's. Where its headers say constant rate and its frames vary (VBR MP3), the count
// strays hundreds of milliseconds either way while the sound itself plays on unbroken.
inline bool SoundStampsOnlyCount(const AVFormatContext& fmt) {
    return fmt.iformat && std::strcmp(fmt.iformat->name, "avi") == 0;
}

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

    // Samples placed so far: where the next one falls in the output (the frame held to be
    // judged by the next counted as following on).
    std::int64_t Placed() const;

    static constexpr double kStepSeconds = kSoundStepSeconds;
    // An offset between stamps and sound this small is left as it is: the mean of jitter
    // (15 ms on every other frame is 7.5 ms on the whole), well under what is seen as out
    // of sync; a file whose stamps are right is never resampled.
    static constexpr double kSteadySeconds = 0.010;
    // The most the sound is stretched or squeezed to follow its stamps: 0.5 %, over twice
    // the drift of recorders' sound clocks, 9 cents of pitch while it acts.
    static constexpr double kMostCompensation = 0.005;
    // An offset past kSteadySeconds is made up over about this long; the offset itself is
    // the mean over about kMeanSeconds of frames, so jitter does not steer it.
    static constexpr double kFollowSeconds = 1.0;
    // A sudden step from the offset the frames kept that the next frame confirms is a change
    // of time however small: above the jitter of one frame that a frame after it puts back in
    // line (12-20 ms, around a mean of 6-10), below the shortest frame (20 ms of Opus, 21 ms
    // of AAC), so that a frame lost, or an encoder's priming over the sound before, counts.
    static constexpr double kSuddenSeconds = 0.015;
    static constexpr double kMeanSeconds = 0.5;

    // The next frame placed is placed where its stamp says, to the sample: an input's first
    // sound starts exactly at its place, frames wholly before the sound placed are dropped
    // until one reaches past it. With `stampsOnlyCount` (SoundStampsOnlyCount) the frames
    // after it follow on whatever their stamps.
    void Start(bool stampsOnlyCount = false) {
        exact_ = true;
        slack_ = 0;
        counted_ = stampsOnlyCount;
        goOn_ = false;
    }
    // The next input's sound goes on from this input's where both are read from one stream
    // around the place they meet (a title's chapters one after the other): its first frame
    // is looked for among the last frames placed, its place moved by `shift` samples into
    // theirs, and found (within kSameFrameSeconds) is placed where that frame was, what was
    // placed of it already dropped; a frame after the last one found (or after the input
    // before's last, where the sound placed ends with it) follows it on. The sound then
    // plays on as the stream plays, whatever error its stamps have there (a DVD's 16-bit
    // LPCM stamps run up to 10 ms ahead of their sound, by a different amount at each
    // frame), and keeps the offset its stamps had. Not found, it is placed as Start places it.
    void GoOn(std::int64_t shift) {
        Start();
        goOn_ = true;
        goOnLooked_ = false;
        goOnShift_ = shift;
    }
    // Closer than the shortest frame (10 ms of a DVD's LPCM), farther than the rounding of
    // stamps through the sound filters.
    static constexpr double kSameFrameSeconds = 0.002;

    // The sound of a stretch of a DVD chapter that begins where another ends (a join): as
    // Start, what it brings from before the join is dropped, to the sample; a start that
    // strays by less than kJoinSlackSeconds follows on without silence.
    void Join() {
        exact_ = true;
        slack_ = std::int64_t(kJoinSlackSeconds * rate_);
    }
    // Ten times the millisecond to which containers round their stamps: a stretch's sound
    // that starts this near the end of the one before follows it on, and a frame that runs
    // this little past a join is left whole.
    static constexpr double kJoinSlackSeconds = 0.010;

    // Places a frame of the output's sound whose first sample belongs at output sample `at`
    // (see above). Nothing is placed from output sample `end` on (-1: no end). The frame is
    // held until the next one is given, or the sound is ended (Silence, Next with `last`).
    // 0 or a result code.
    int Place(const AVFrame& samples, std::int64_t at, std::int64_t end = -1);

    // Places `count` samples of silence after the sound placed; 0 or a result code.
    int Silence(std::int64_t count);

    // The next frame for the encoder, stamped in samples from the output's start: 1 when one
    // is there (a whole encoder frame; with `last`, also what is left), 0 when none, or a
    // negative result code.
    int Next(AVFrame* frame, bool last);

    // How many samples the soft compensation has added (negative: taken) so far.
    std::int64_t Compensated() const { return compensated_; }

private:
    std::int64_t Ends() const;  // where the sound given to the queue and the resampler ends
    int Judge(bool hasNext, std::int64_t nextAt);
    int PlaceExactly(const AVFrame& samples, std::int64_t at, std::int64_t end);
    int Append(const AVFrame& samples, int first, int count);
    int Write(std::uint8_t* const* data, int count);
    int Pad(std::int64_t count);
    int Settle();
    // Notes where a frame of `count` samples stamped for `at` was placed (GoOn).
    void Laid(std::int64_t at, std::int64_t placedAt, std::int64_t count);
    std::int64_t PlaceGoingOn(std::int64_t there, int count);
    int FlushResampler();
    // Grows the resampler's output buffer to hold `samples` a channel; false when that fails.
    bool HoldInBuffer(int samples);

    AVAudioFifo* fifo_ = nullptr;
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout_{};
    int rate_ = 0, frameSize_ = 0;
    bool fixedFrames_ = false;
    bool exact_ = true, counted_ = false;
    std::int64_t slack_ = 0;  // how far an exact place may stray (Join)
    // The last frames placed: where their stamps put them, and where they went (GoOn).
    struct LaidFrame {
        std::int64_t at, placedAt, count;
    };
    static constexpr int kLaidKept = 8;
    LaidFrame laid_[kLaidKept] = {};
    int laidNext_ = 0, laidCount_ = 0;
    bool goOn_ = false, goOnLooked_ = false, goOnHasLast_ = false;
    std::int64_t goOnShift_ = 0;
    LaidFrame goOnLast_ = {};  // going on: the last frame found, or the input before's last
    std::int64_t placed_ = 0;  // samples taken into the queue
    std::int64_t given_ = 0;   // samples handed to the encoder
    // The frame waiting for the next to judge its stamp, with its place and end.
    AVFrame* held_ = nullptr;
    std::int64_t heldAt_ = 0, heldEnd_ = -1;
    // The soft compensation: the mean offset of the stamps from the sound (samples), the
    // part of a sample owed, and the resampler once it has been needed.
    double offset_ = 0, owed_ = 0;
    std::int64_t compensated_ = 0;
    SwrContext* swr_ = nullptr;
    std::uint8_t** buffer_ = nullptr;
    int bufferSize_ = 0;
};

}  // namespace morvconv
