// Where the sound timeline puts each stamped frame: a hole that the frames after it confirm
// becomes silence in its place, sound stored twice is cut rather than pushed later, jitter
// and a lone frame off follow on unbroken, a drift is followed by resampling a little, an
// input's first sound starts exactly at its place, and nothing passes the end.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "libs/morvconverter/sound_timeline.h"

namespace {

using morvconv::SoundTimeline;

// A rate of 1000 samples a second: one sample is a millisecond.
constexpr int kRate = 1000;

struct Stamped {
    std::int64_t at;  // the output sample its stamp puts its first sample at
    int count;
};

// A run of equal samples: 0 is silence, n the n-th frame given (from 1).
struct Run {
    int value;
    int count;
    bool operator==(const Run& o) const { return value == o.value && count == o.count; }
};

std::ostream& operator<<(std::ostream& s, const Run& r) { return s << r.value << "x" << r.count; }

struct Case {
    const char* name;
    std::vector<Stamped> frames;
    std::int64_t end;    // the end given with every frame (-1: none)
    std::int64_t padTo;  // silence up to here afterwards (the pictures' end)
    std::vector<Run> expected;
};

// A frame of `count` mono 16-bit samples, to fill; null when it cannot be made.
AVFrame* MonoFrame(int count) {
    AVFrame* f = av_frame_alloc();
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = count;
    av_channel_layout_copy(&f->ch_layout, &mono);
    if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
    return f;
}

// Every sample the timeline gives, as runs of equal values, read frame by frame as the
// encoder takes them (frames of 64, the last one as it is).
std::vector<Run> Runs(SoundTimeline& t) {
    std::vector<Run> runs;
    std::int64_t expectedPts = 0;
    while (true) {
        AVFrame* f = av_frame_alloc();
        const int got = t.Next(f, true);
        EXPECT_GE(got, 0);
        if (got <= 0) {
            av_frame_free(&f);
            break;
        }
        EXPECT_EQ(f->pts, expectedPts) << "the frames follow one another";
        expectedPts += f->nb_samples;
        const auto* s = reinterpret_cast<const std::int16_t*>(f->data[0]);
        for (int i = 0; i < f->nb_samples; ++i) {
            if (runs.empty() || runs.back().value != s[i]) runs.push_back({s[i], 0});
            ++runs.back().count;
        }
        av_frame_free(&f);
    }
    return runs;
}

TEST(SoundTimeline, PlacesEachFrameByItsStamp) {
    // At 1000 samples a second a step is 100 samples.
    const std::vector<Case> cases = {
        {"frames that follow each other", {{0, 100}, {100, 100}}, -1, 0, {{1, 100}, {2, 100}}},
        {"a hole that the next frame confirms becomes silence of its length",
         {{0, 50}, {50, 50}, {250, 50}, {300, 50}}, -1, 0, {{1, 50}, {2, 50}, {0, 150}, {3, 50}, {4, 50}}},
        {"a frame lost, the next in line with the one after it, is silence in its place",
         {{0, 50}, {50, 50}, {150, 50}, {200, 50}}, -1, 0, {{1, 50}, {2, 50}, {0, 50}, {3, 50}, {4, 50}}},
        {"sound coded anew over the end of the sound before loses what overlaps",
         {{0, 50}, {50, 50}, {80, 50}, {130, 50}}, -1, 0, {{1, 50}, {2, 50}, {3, 30}, {4, 50}}},
        {"a lone frame off, the next back in line, follows on", {{0, 50}, {50, 50}, {250, 50}, {150, 50}}, -1, 0,
         {{1, 50}, {2, 50}, {3, 50}, {4, 50}}},
        {"a frame stamped a frame late, the next with its stamp, follows on",
         {{0, 32}, {32, 32}, {96, 32}, {96, 32}, {128, 32}}, -1, 0, {{1, 32}, {2, 32}, {3, 32}, {4, 32}, {5, 32}}},
        {"jitter never cuts nor pads", {{0, 50}, {65, 50}, {100, 50}, {165, 50}, {200, 50}, {230, 50}}, -1, 0,
         {{1, 50}, {2, 50}, {3, 50}, {4, 50}, {5, 50}, {6, 50}}},
        {"a frame stored twice is left out", {{0, 100}, {100, 100}, {100, 100}, {200, 100}}, -1, 0,
         {{1, 100}, {2, 100}, {4, 100}}},
        {"a stretch stored twice is left out to its last sample",
         {{0, 50}, {50, 50}, {100, 50}, {0, 50}, {50, 50}, {100, 50}, {150, 50}}, -1, 0,
         {{1, 50}, {2, 50}, {3, 50}, {7, 50}}},
        {"a late start is silence before it", {{300, 100}, {400, 100}}, -1, 0, {{0, 300}, {1, 100}, {2, 100}}},
        {"a start a few samples late is exact", {{5, 100}}, -1, 0, {{0, 5}, {1, 100}}},
        {"sound before the start is cut", {{-20, 100}, {80, 100}}, -1, 0, {{1, 80}, {2, 100}}},
        {"frames wholly before the start are left out", {{-150, 100}, {-50, 100}, {50, 100}}, -1, 0, {{2, 50}, {3, 100}}},
        {"an early end is silence to the pictures' end", {{0, 100}}, -1, 300, {{1, 100}, {0, 200}}},
        {"nothing passes the end", {{0, 100}, {100, 100}}, 150, 150, {{1, 100}, {2, 50}}},
        {"a hole that reaches past the end", {{0, 100}, {400, 100}, {500, 100}}, 250, 250, {{1, 100}, {0, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundTimeline t;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        ASSERT_TRUE(t.Open(AV_SAMPLE_FMT_S16, mono, kRate, 64, false));
        t.Start();
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            AVFrame* f = MonoFrame(c.frames[i].count);
            ASSERT_TRUE(f);
            auto* s = reinterpret_cast<std::int16_t*>(f->data[0]);
            for (int k = 0; k < f->nb_samples; ++k) s[k] = std::int16_t(i + 1);
            EXPECT_EQ(t.Place(*f, c.frames[i].at, c.end), 0);
            av_frame_free(&f);
        }
        EXPECT_EQ(t.Silence(c.padTo - t.Placed()), 0);
        EXPECT_EQ(Runs(t), c.expected);
    }
}

// A title's chapter after the one before it goes on from that one's sound, which both read
// around their meeting: however far the stamps run ahead of their sound there (a DVD's
// 16-bit LPCM: up to 10 ms, more at each frame, then back), no stretch is heard twice and
// none is lost. Frames of 12 samples; the chapters meet at sample 100, inside a frame.
TEST(SoundTimeline, AChapterGoesOnFromTheOneBefore) {
    struct GoOnCase {
        const char* name;
        int (*lead)(int frame);  // how far frame k's stamp runs ahead of its sound
        std::int64_t shift;      // the second chapter's stamps, less the first's
    };
    const GoOnCase cases[] = {
        {"stamps that run further ahead at each frame", [](int k) { return k % 9; }, 0},
        {"stamps that fall back where the chapters meet", [](int k) { return k > 0 && k < 9 ? 8 : 0; }, 0},
        {"true stamps: the last frame ends at the meeting", [](int) { return 0; }, 0},
        {"the second chapter's stamps counted from elsewhere", [](int k) { return k % 9; }, -7},
    };
    constexpr int kFrame = 12, kMeet = 100, kEnd = 204;
    for (const GoOnCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoundTimeline t;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        ASSERT_TRUE(t.Open(AV_SAMPLE_FMT_S16, mono, kRate, 64, false));
        const auto place = [&](int k, std::int64_t shift, std::int64_t end) {
            AVFrame* f = MonoFrame(kFrame);
            ASSERT_TRUE(f);
            auto* s = reinterpret_cast<std::int16_t*>(f->data[0]);
            for (int i = 0; i < kFrame; ++i) s[i] = std::int16_t(k + 1);
            EXPECT_EQ(t.Place(*f, kFrame * k + c.lead(k) + shift, end), 0);
            av_frame_free(&f);
        };
        // Each chapter is given the frames its stamps put within it (a little past its end
        // too), and ends in silence where its sound falls short.
        t.Start();
        for (int k = 0; kFrame * k + c.lead(k) < kMeet + kFrame * 5; ++k) place(k, 0, kMeet);
        ASSERT_EQ(t.Silence(kMeet - t.Placed()), 0);
        t.GoOn(-c.shift);
        for (int k = 0; kFrame * k + c.lead(k) < kEnd; ++k)
            if (kFrame * k + c.lead(k) + kFrame > kMeet) place(k, c.shift, kEnd);
        ASSERT_EQ(t.Silence(kEnd - t.Placed()), 0);
        std::vector<::Run> expected;
        for (int k = 0; k < kEnd / kFrame; ++k) expected.push_back({k + 1, kFrame});
        EXPECT_EQ(Runs(t), expected);
    }
}

// The encoder's frames are whole where it needs them so: the last one is filled up with
// silence.
TEST(SoundTimeline, FixedEncoderFramesEndInSilence) {
    SoundTimeline t;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    ASSERT_TRUE(t.Open(AV_SAMPLE_FMT_FLTP, stereo, kRate, 64, true));
    ASSERT_EQ(t.Silence(100), 0);
    std::vector<int> sizes;
    AVFrame* f = av_frame_alloc();
    while (t.Next(f, false) > 0) sizes.push_back(f->nb_samples), av_frame_unref(f);
    EXPECT_EQ(sizes, std::vector<int>{64}) << "only whole frames while more may come";
    ASSERT_EQ(t.Next(f, true), 1);
    EXPECT_EQ(f->nb_samples, 64);
    EXPECT_EQ(f->pts, 64);
    av_frame_free(&f);
}


// Stamps that drift from the sound (a recorder's sound clock 0.2 % off, either way) are
// followed by resampling a little: the sound stays within the steady offset and a frame of
// it of its stamps, unbroken (no sample jumps as a cut or silence would make it), while
// jittery stamps around their place are never resampled.
TEST(SoundTimeline, FollowsADriftSmoothly) {
    constexpr int kDriftRate = 8000, kFrame = 256;
    struct DriftCase {
        const char* name;
        double pace;  // stamp time per sample
        int jitter;   // samples added to every other stamp
        bool resampled;
    };
    for (const DriftCase& c : {DriftCase{"stamps ahead", 1.002, 0, true}, DriftCase{"stamps behind", 0.998, 0, true},
                               DriftCase{"jitter", 1.0, 120, false}}) {
        SCOPED_TRACE(c.name);
        SoundTimeline t;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        ASSERT_TRUE(t.Open(AV_SAMPLE_FMT_S16, mono, kDriftRate, 1024, false));
        t.Start();
        std::vector<std::int16_t> out;
        std::int64_t lastAt = 0;
        const int frames = 30 * kDriftRate / kFrame;  // 30 s
        for (int i = 0; i < frames; ++i) {
            AVFrame* f = MonoFrame(kFrame);
            ASSERT_TRUE(f);
            auto* s = reinterpret_cast<std::int16_t*>(f->data[0]);
            for (int k = 0; k < kFrame; ++k) s[k] = std::int16_t(8000 * std::sin(2 * M_PI * 300 * (i * kFrame + k) / kDriftRate));
            lastAt = std::llround(i * kFrame * c.pace) + (i % 2) * c.jitter;
            ASSERT_EQ(t.Place(*f, lastAt), 0);
            av_frame_free(&f);
            AVFrame* e = av_frame_alloc();
            while (t.Next(e, false) > 0) {
                out.insert(out.end(), reinterpret_cast<std::int16_t*>(e->data[0]),
                           reinterpret_cast<std::int16_t*>(e->data[0]) + e->nb_samples);
                av_frame_unref(e);
            }
            av_frame_free(&e);
        }
        // Where the last frame is placed against its stamp.
        const std::int64_t lastPlaced = t.Placed() - kFrame;
        EXPECT_NEAR(double(lastPlaced), double(lastAt), (SoundTimeline::kSteadySeconds + 0.01) * kDriftRate);
        EXPECT_EQ(t.Compensated() != 0, c.resampled) << t.Compensated();
        // A 300 Hz tone of 8000 at 8 kHz steps at most 1900 between samples.
        int jumps = 0;
        for (std::size_t i = 1; i < out.size(); ++i) jumps += std::abs(out[i] - out[i - 1]) > 2000;
        EXPECT_EQ(jumps, 0);
    }
}

}  // namespace
