// The harness itself: a hand-assembled movie must come back as trace lines and pixels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "harness/ruffle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

Bytes Tag(unsigned code, const Bytes& body) {
    Bytes t;
    Put16(t, (code << 6) | 0x3F);  // always the long form: simple and valid
    for (int i = 0; i < 4; ++i) t.push_back((body.size() >> (8 * i)) & 0xFF);
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

// ActionPush of a string, ActionTrace, and optionally ActionStop.
Bytes TraceAction(const std::string& text, bool stop) {
    Bytes a{0x96};
    Put16(a, static_cast<unsigned>(text.size() + 2));
    a.push_back(0);  // string type
    a.insert(a.end(), text.begin(), text.end());
    a.push_back(0);
    a.push_back(0x26);
    if (stop) a.push_back(0x07);
    a.push_back(0);
    return a;
}

// A 200 x 100 pixel movie at 12 frames a second on a green background, one action block a
// frame.
Bytes Movie(const std::vector<Bytes>& frames) {
    Bytes body;
    // RECT with 16-bit fields: 0, 4000, 0, 2000 twips.
    unsigned long long bits = 0;
    int n = 0;
    auto field = [&](unsigned v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bits = (bits << 1) | ((v >> i) & 1);
            if (++n == 8) {
                body.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                n = 0;
            }
        }
    };
    field(16, 5);
    for (unsigned v : {0u, 4000u, 0u, 2000u}) field(v, 16);
    if (n) field(0, 8 - n);
    Put16(body, 12 << 8);  // 12 frames a second
    Put16(body, static_cast<unsigned>(frames.size()));
    auto add = [&](const Bytes& t) { body.insert(body.end(), t.begin(), t.end()); };
    add(Tag(69, {0, 0, 0, 0}));
    add(Tag(9, {0, 160, 0}));
    for (const Bytes& actions : frames) {
        add(Tag(12, actions));
        add(Tag(1, {}));
    }
    add(Tag(0, {}));
    Bytes swf{'F', 'W', 'S', 8};
    std::uint32_t total = static_cast<std::uint32_t>(8 + body.size());
    for (int i = 0; i < 4; ++i) swf.push_back((total >> (8 * i)) & 0xFF);
    swf.insert(swf.end(), body.begin(), body.end());
    return swf;
}

// Traces one line in each of two frames and stops.
Bytes TwoFrameMovie() { return Movie({TraceAction("first frame", false), TraceAction("second frame", true)}); }

class Harness : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("lumacast-harness-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Writes the movie as movie.swf and gives a job that plays it on its 200 x 100 stage.
    harness::RuffleJob JobFor(const Bytes& swf) const {
        std::ofstream(dir_ / "movie.swf", std::ios::binary)
            .write(reinterpret_cast<const char*>(swf.data()), static_cast<std::streamsize>(swf.size()));
        harness::RuffleJob job;
        job.root = dir_.string();
        job.swf = "movie.swf";
        job.width = 200;
        job.height = 100;
        return job;
    }
    std::filesystem::path dir_;
};

// Held or not while its picture is taken, the movie plays on to its end, and the picture
// shows the stage alone (no play button over a paused player).
TEST_F(Harness, PlaysAMovieAndReportsTracesAndPixels) {
    RUFFLE_OR_SKIP();
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        harness::RuffleJob job = JobFor(TwoFrameMovie());
        job.hold = hold;
        job.shots = {{300, (dir_ / "shot.png").string()}};
        job.durationMs = 3000;
        job.untilTrace = "second frame";
        harness::RuffleResult r = harness::RunRuffle(job);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_THAT(r.traces, testing::ElementsAre("first frame", "second frame"));
        EXPECT_THAT(r.errors, testing::IsEmpty());
        ASSERT_EQ(r.screenshots.size(), 1u);
        harness::Image img = harness::ReadPng(r.screenshots[0]);
        ASSERT_EQ(img.width, 200);
        ASSERT_EQ(img.height, 100);
        for (auto [x, y] : {std::pair{0, 0}, {199, 99}, {100, 50}})
            EXPECT_TRUE(harness::Near(img.At(x, y), {0, 160, 0}))
                << x << "," << y << ": " << img.At(x, y).r << " " << img.At(x, y).g << " " << img.At(x, y).b;
    }
}

// A held movie's clock stands while it is held: a movie that traces getTimer() in every
// frame sees about a twelfth of a second pass from frame to frame, although the thirty
// pictures taken meanwhile, each while the movie was held, took longer than it played.
TEST_F(Harness, AHeldMovieSeesOnlyTheTimeItPlayed) {
    RUFFLE_OR_SKIP();
    const Bytes timeTrace{0x34, 0x26, 0};  // trace(getTimer())
    harness::RuffleJob job = JobFor(Movie({timeTrace, timeTrace}));
    job.hold = true;
    for (int i = 0; i < 30; ++i) job.shots.push_back({0, (dir_ / ("shot" + std::to_string(i) + ".png")).string(), {}});
    harness::RuffleResult r = harness::RunRuffle(job);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GE(r.traces.size(), 2u);
    const double first = std::stod(r.traces.front()), last = std::stod(r.traces.back());
    // As many twelfths of a second as frames ran, give or take a frame, with half as much
    // again to spare for frames run late; the held time would be several times that.
    const double frames = static_cast<double>(r.traces.size() - 1);
    EXPECT_LE(last - first, (frames + 1) * 1000 / 12 * 3 / 2)
        << r.traces.size() << " frames traced, from " << first << " to " << last << " ms";
}

// Shots wait for what they ask of the stage: the conditions that hold on the still green
// movie are met, the ones that cannot hold give up after their bound and say so.
TEST_F(Harness, ShotsWaitForTheirConditions) {
    RUFFLE_OR_SKIP();
    using harness::Until;
    const harness::Rgb green{0, 160, 0};
    struct Case {
        std::vector<Until> until;
        const char* gaveUp;  // what the error says, or nothing
    } cases[] = {
        {{}, nullptr},
        {{Until::Still(300), Until::Shows(green, {}, 200 * 100)}, nullptr},
        {{Until::Traced("second frame")}, nullptr},
        {{Until::ChangedFrom(0, {10, 10, 50, 50}, 1)}, "shot 3: gave up waiting for 1 pixels changed from shot 0"},
        {{Until::Lacks(green, {}, 10)}, "shot 4: gave up waiting for under 10 pixels"},
        {{Until::Traced("no such line")}, "shot 5: gave up waiting for the trace \"no such line\""},
        {{Until::Moving({}, 1)}, "shot 6: gave up waiting for 1 pixels moving"},
    };
    harness::RuffleJob job = JobFor(TwoFrameMovie());
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        job.shots.push_back({100, (dir_ / ("shot" + std::to_string(job.shots.size()) + ".png")).string(), c.until, 1500});
        if (c.gaveUp) expected.push_back(c.gaveUp);
    }
    harness::RuffleResult r = harness::RunRuffle(job);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.screenshots.size(), std::size(cases));
    std::vector<testing::Matcher<std::string>> starts;
    for (const std::string& e : expected) starts.push_back(testing::StartsWith(e));
    EXPECT_THAT(r.errors, testing::ElementsAreArray(starts));
    EXPECT_TRUE(harness::Near(harness::ReadPng(r.screenshots[1]).At(100, 50), green));
}

TEST_F(Harness, PlaysTheMovieThatAPageEmbeds) {
    RUFFLE_OR_SKIP();
    Bytes swf = TwoFrameMovie();
    std::ofstream(dir_ / "movie.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(swf.data()), static_cast<std::streamsize>(swf.size()));
    std::ofstream(dir_ / "page.html")
        << "<html><head><title>t</title></head><body style=\"margin:0\">"
           "<object classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\" width=\"200\" height=\"100\">"
           "<param name=\"movie\" value=\"movie.swf\">"
           "<embed src=\"movie.swf\" width=\"200\" height=\"100\" type=\"application/x-shockwave-flash\">"
           "</embed></object></body></html>";
    harness::RuffleJob job;
    job.root = dir_.string();
    job.html = "page.html";
    job.shots = {{300, (dir_ / "shot.png").string()}};
    job.durationMs = 3000;
    job.untilTrace = "second frame";
    harness::RuffleResult r = harness::RunRuffle(job);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_THAT(r.traces, testing::ElementsAre("first frame", "second frame"));
    harness::Image img = harness::ReadPng(r.screenshots.at(0));
    EXPECT_EQ(img.width, 200);
    EXPECT_TRUE(harness::Near(img.At(100, 50), {0, 160, 0}));
}

// A browser that does not answer (one left behind by a session cut short) costs a run
// nothing: it plays in a browser of its own.
TEST_F(Harness, ABrowserThatDoesNotAnswerIsReplacedByOneOfTheRunsOwn) {
    RUFFLE_OR_SKIP();
    harness::RuffleJob job = JobFor(TwoFrameMovie());
    job.browser = "ws://127.0.0.1:9/gone";
    job.durationMs = 3000;
    job.untilTrace = "second frame";
    harness::RuffleResult r = harness::RunRuffle(job);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_THAT(r.traces, testing::ElementsAre("first frame", "second frame"));
}

TEST_F(Harness, AMovieThatNeverLoadsIsAHarnessFailure) {
    RUFFLE_OR_SKIP();
    harness::RuffleJob job;
    job.root = dir_.string();
    job.swf = "missing.swf";
    job.timeoutMs = 6000;
    harness::RuffleResult r = harness::RunRuffle(job);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

// Without a browser or without the npm packages the harness says what is missing.
TEST(HarnessSetup, NamesWhatIsMissing) {
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto chromium = saved("LUMACAST_CHROMIUM"), nodeDir = saved("LUMACAST_NODE_DIR");
    ::setenv("LUMACAST_CHROMIUM", "/nonexistent/chromium", 1);
    auto why = harness::RuffleUnavailable();
    ASSERT_TRUE(why.has_value());
    EXPECT_THAT(*why, testing::HasSubstr("/nonexistent/chromium"));
    ::setenv("LUMACAST_CHROMIUM", "/bin/sh", 1);  // any executable will do for this check
    ::setenv("LUMACAST_NODE_DIR", "/nonexistent/node", 1);
    why = harness::RuffleUnavailable();
    if (std::system("command -v node >/dev/null 2>&1") == 0) {
        ASSERT_TRUE(why.has_value());
        EXPECT_THAT(*why, testing::HasSubstr("scripts/setup"));
    }
    for (auto& [name, value] : {std::pair{"LUMACAST_CHROMIUM", chromium}, {"LUMACAST_NODE_DIR", nodeDir}}) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}

}  // namespace
