#pragma once
// Plays SWF files in a real Flash player (the npm package @ruffle-rs/ruffle running in
// headless Chromium) from GoogleTest, and hands back what the movie did.
//
//   #include "harness/ruffle.h"       // target ruffle_harness
//
//   TEST(Player, TracesAndPaints) {
//       RUFFLE_OR_SKIP();                               // skips when chromium/npm tools are absent
//       harness::RuffleJob job;
//       job.root = dir;                                 // served on 127.0.0.1; every URL the
//       job.swf = "player.swf";                         // movie loads resolves inside it
//       job.width = 320; job.height = 240;              // the player's size = the stage size
//       job.shots = {{500, dir + "/a.png"},              // ms after the movie started
//                    {900, dir + "/b.png",               // and once the picture moved on
//                     {harness::Until::ChangedFrom(0, {0, 0, 320, 200}, 500)}}};
//       job.clicks = {{300, 40, 20}};                   // click the stage at 40, 20 at 300 ms
//       job.untilTrace = "done";                        // optional: stop once this line is traced
//       harness::RuffleResult r = harness::RunRuffle(job);
//       ASSERT_TRUE(r.ok) << r.error;                   // false: the harness itself failed
//       EXPECT_THAT(r.traces, testing::Contains("done"));
//       harness::Image img = harness::ReadPng(r.screenshots[0]);
//       EXPECT_TRUE(harness::Near(img.At(10, 10), {255, 0, 0}));
//   }
//
// One run starts one browser (about 2-3 s): batch several checks into one movie where
// possible. Shots and clicks run in order, each no sooner than its time; one that happens
// late moves the later ones by as much. A loaded machine plays the movie late and slowly,
// so a shot that must show a state (playing, paused, the next entry) waits for it with
// `until` rather than trusting its time. The player is shown at scale 1, aligned top-left, without letterbox, splash or
// overlays, so a screenshot pixel (x, y) is the stage pixel (x, y). `job.html` opens a page
// below `root` instead (its <object>/<embed> are taken over by the player) and the
// screenshots then show the player element of the page. `job.page` opens a URL path below
// `root` (query included) as it stands: nothing is injected, the page loads its own copy of
// the player from `root`.
//
// trace() lines arrive in `traces` in order; the player's own ERROR lines (a frame it cannot
// decode, a tag it rejects), console errors and uncaught page errors in `errors`; every
// other console line in `console` (useful in failure messages).
// The runner is tests/harness/run.mjs; it finds the npm packages in $LUMACAST_NODE_DIR
// (<build>/node, filled by `scripts/setup <build>`) and the browser at /usr/bin/chromium.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harness {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A box of stage pixels, right and bottom exclusive; 0 there: to the edge of the shot.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What a shot waits for, so that it shows the state the test asks about however slowly the
// movie runs: a picture that moved on from an earlier shot, one that stands still, a colour
// shown (or gone), a line traced. Pixels match within `tolerance` a channel.
struct Until {
    enum Kind { kChanged, kMoving, kStill, kColour, kColours, kTrace } kind = kTrace;
    Box box;
    int shot = 0;       // kChanged: index of the earlier shot
    int pixels = 1;     // kChanged, kMoving, kColour: at least this many (kColour with fewer: under);
                        // kColours: this many colours
    int ms = 0;         // kStill: unchanged for this long
    Rgb colour;         // kColour
    bool fewer = false;  // kColour
    int tolerance = 24;
    std::string trace;  // kTrace

    // At least `pixels` pixels of the box differ from shot `shot` (the movie moved on).
    static Until ChangedFrom(int shot, Box box, int pixels, int tolerance = 24) {
        Until u;
        u.kind = kChanged, u.shot = shot, u.box = box, u.pixels = pixels, u.tolerance = tolerance;
        return u;
    }
    // At least `pixels` pixels of the box differ between two pictures taken one after the
    // other: the movie plays, caught however briefly it does (a preview's few seconds).
    static Until Moving(Box box, int pixels, int tolerance = 24) {
        Until u;
        u.kind = kMoving, u.box = box, u.pixels = pixels, u.tolerance = tolerance;
        return u;
    }
    // No pixel of the box changed for `ms` (a paused or stopped movie).
    static Until Still(int ms, Box box = {}) {
        Until u;
        u.kind = kStill, u.ms = ms, u.box = box, u.tolerance = 0;
        return u;
    }
    // At least (or, with `fewer`, under) `pixels` pixels of the box have about the colour.
    static Until Shows(Rgb colour, Box box, int pixels, int tolerance = 24, bool fewer = false) {
        Until u;
        u.kind = kColour, u.colour = colour, u.box = box, u.pixels = pixels, u.tolerance = tolerance, u.fewer = fewer;
        return u;
    }
    static Until Lacks(Rgb colour, Box box, int pixels, int tolerance = 24) {
        return Shows(colour, box, pixels, tolerance, true);
    }
    // At least `colours` different colours among every fourth pixel of every fourth row of
    // the box: a picture shows, not a blank player.
    static Until Varied(int colours, Box box = {}) {
        Until u;
        u.kind = kColours, u.pixels = colours, u.box = box;
        return u;
    }
    static Until Traced(std::string line) {
        Until u;
        u.kind = kTrace, u.trace = std::move(line);
        return u;
    }
};

struct RuffleShot {
    int atMs = 0;      // no sooner than this after the movie started
    std::string path;  // PNG written here
    std::vector<Until> until;  // taken once all of these hold (a wait that runs out of
    int boundMs = 20000;       // its bound is reported in the result's errors)
};

struct RuffleClick {
    int atMs = 0;  // time after the movie started
    int x = 0, y = 0;  // stage pixels
};

struct RuffleJob {
    std::string root;  // folder served over HTTP
    std::string swf;   // SWF below root to play (or:)
    std::string html;  // HTML page below root to open (or:)
    std::string page;  // URL path below root, e.g. "/a/page.html?x=1", opened as it stands
    int width = 550;
    int height = 400;
    std::vector<RuffleShot> shots;
    std::vector<RuffleClick> clicks;
    // The movie plays only while the harness lets it, the rest of the time its clock stands:
    // paused as it starts (a page's own player too), it plays up to each shot's or click's
    // time and a quarter second between two pictures of a wait, each span timed in the page
    // itself, and is paused again before the picture is taken. A screenshot taking seconds on
    // a busy machine, or the harness's own slow start, then costs it no play time: a movie
    // that plays for a limited time (a preview) is seen from its first frames however slow
    // the machine. The page's clock (the movie's getTimer()) stands with it, so that what
    // the movie times by itself (a bar that hides after a few seconds) runs on play time
    // too. Shot times and bounds count the time it played.
    bool hold = false;
    int durationMs = -1;  // play time after the start; -1: last shot + 200 ms
    std::optional<std::string> untilTrace;
    int timeoutMs = 120000;
    // A running browser to play in (its endpoint); empty: the test session's, when one runs.
    // A browser that does not answer is replaced by one of the run's own.
    std::string browser;
};

struct RuffleResult {
    bool ok = false;
    std::string error;  // why the harness failed (not the movie)
    std::vector<std::string> traces;
    std::vector<std::string> errors;
    std::vector<std::string> console;
    std::vector<std::string> screenshots;
    std::vector<std::string> requests;  // URL paths the page asked for, in order
};

// Why the player cannot run here (no chromium, no node, no npm packages), or nothing.
std::optional<std::string> RuffleUnavailable();

RuffleResult RunRuffle(const RuffleJob& job);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top-down
    Rgb At(int x, int y) const;
};

// Reads a PNG (any colour type, flattened to 8-bit RGB); an empty image when unreadable.
Image ReadPng(const std::string& path);

// Colours from a renderer differ by a few steps of anti-aliasing and blending.
bool Near(Rgb a, Rgb b, int tolerance = 12);

}  // namespace harness

#define RUFFLE_OR_SKIP()                                                   \
    do {                                                                   \
        if (auto ruffleWhy = ::harness::RuffleUnavailable())               \
            GTEST_SKIP() << "Flash player harness unavailable: " << *ruffleWhy; \
    } while (0)
