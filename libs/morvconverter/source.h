#pragma once
// An open input: its demuxer and the streams chosen for the job.
#include <limits>

#include "libs/morvconverter/internal.h"

namespace morvconv {

struct MemorySource;

// A stretch of a program or transport stream file on one clock, in 90 kHz ticks (unwrapped
// within it), as ScanClock finds it.
struct ClockPiece {
    std::int64_t position = 0;  // the byte where its first packet begins
    std::int64_t first = -1;    // its first stamp, of any stream
    std::int64_t firstPicture = -1, lastPicture = -1;  // its pictures' earliest and latest stamps; -1 none
    // Per stream (the demuxer's id), the byte where its first packet of the stretch
    // begins: a multiplexer may still store a stream's packets of the old clock after
    // another's of the new one began.
    std::vector<std::pair<int, std::int64_t>> streams;
    // The byte from which a packet of stream `key` belongs to this stretch (or a later one).
    std::int64_t From(int key) const;
};
// Where the clock of a program (`programStream`) or transport stream file jumps: the file's
// stretches on one clock, in its order (one when the clock never jumps; none when the file
// cannot be read). A stamp of one of the streams `keys` (the demuxer's ids: PIDs, or
// program stream ids) more than 5 s ahead of the latest stamp of any of them, or a second
// behind its own stream's last, begins a new stretch: a stream that falls silent for a
// while (a hole in the sound) comes back at the time the others have reached, and one
// stored seconds behind the others is not out of its order. Each stream goes from one
// stretch to the next at its own first packet of the new clock: packets of the old one
// that come after another stream's new ones stay in the old stretch. `video` names the
// pictures'. Reads only the packets' headers: of the whole file when `whole` (a
// conversion, which reads it whole anyway) or when it is small; a larger one is first
// looked at in a few places and walked whole only where their stamps do not go on at a
// steady pace. `interrupt` (may be null) is asked before each megabyte: a scan it cuts
// short answers with what it found so far. The process keeps the last few files' answers
// (a job opens its source several times).
std::vector<ClockPiece> ScanClock(const std::string& path, bool programStream, std::vector<int> keys, int video,
                                  bool whole, const AVIOInterruptCB* interrupt = nullptr);

// Where the last picture of an MPEG-1/2 stream (PID `video`) in a transport stream file
// ends, as a 90 kHz stamp: its last stamped picture's time and the pictures coded after it,
// each in its place by its temporal reference, `step` ticks each. A multiplexer need stamp
// only some pictures, and the stamps alone end the stream at its last stamped one. -1 when
// the file's end does not tell.
std::int64_t LastPictureEnd(const std::string& path, int video, std::int64_t step);

// SearchPoint's answer when only the source's start lies before a key frame.
constexpr std::int64_t kFromTheStart = std::numeric_limits<std::int64_t>::min();

struct Source {
    AVFormatContext* fmt = nullptr;
    DvdStreamPtr dvd;
    MemorySource* memory = nullptr;
    AVIOContext* memoryIo = nullptr;
    AVIOContext* fileIo = nullptr;  // a file's bytes, opened here so the demuxer is chosen first
    bool isDvd = false;
    int video = -1;
    DisplayTurn turn;         // DisplayOrientation of the video stream
    int audio = -1;           // -1 none
    int subtitle = -1;        // -1 none (yet)
    int wantedSubtitle = -1;  // the asked subtitle id
    double startTime = 0;     // seconds of the first timestamp
    double duration = 0;      // seconds; 0 unknown
    // A program or transport stream file whose clock jumps (recordings joined byte for
    // byte, a broadcast whose clock restarts): its stretches on one clock. It plays them
    // one after another, each for its own length (`duration` is their sum), and is never
    // searched by time stamp (a stamp may be in several of them). Empty when one clock.
    std::vector<ClockPiece> clock;
    std::int64_t clockStep = 3600;  // one picture's time in 90 kHz ticks
    std::int64_t clockOrigin = 0;   // the first picture's stamp as the demuxer gives it, in those ticks
    std::size_t clockPiece = 0;     // the stretch the last packet came from
    std::vector<std::int64_t> clockShift;  // per stretch, once a packet of it is read: ticks added
    std::vector<std::int64_t> clockEnd;    // per stretch: where its pictures read so far end, moved

    // Moves a packet read from the file onto the time line on which its stretches follow
    // each other: each from where the pictures of the one before it end, sound and
    // pictures by the same step; a packet belongs to the stretch its bytes lie in.
    // Untouched where the clock never jumps.
    void FollowClock(AVPacket* p);

    // Where the converter and the preview search the source for its pictures from `start`
    // (seconds after the source's start) on, in AV_TIME_BASE units of its clock: the latest
    // of a few points before it after which the first key frame comes no later than
    // `start`, else kFromTheStart. Not every search by time stamp lands before a key frame:
    // a program or transport stream's lands on the last packet stamped at or before the
    // time asked (a camcorder's clip may hold one key frame in ten seconds), and with B
    // pictures the packet after a key frame is stamped with the key frame's own time, so a
    // search for a key frame's time lands just after it; what is read must not begin with
    // pictures whose key frame it has not got.
    std::int64_t SearchPoint(double start);
    // Searches the source for `ts`, SearchPoint's answer. False when the search failed.
    bool SearchAt(std::int64_t ts);
    // Goes back to the start, so that the first picture read is the first key frame. A
    // demuxer that searches by reading stamps (program and transport streams) goes to its
    // first byte: a search for the first stamp lands after the first key frame there, as
    // any search for a key frame's time does. One with an index goes to the key frame
    // nearest the first stamp, its first. False when the search failed.
    bool SearchFromStart();
    // Searches the source for `ts` (AV_TIME_BASE units of its clock) and reads on to the
    // pictures' first key frame: its time in seconds after the source's start, or -1 when
    // the search failed or no key frame came.
    double KeyFrameAfterSearch(std::int64_t ts);

    // The index of the stream of a type with the given id (DVD: the disc's stream number;
    // file: the n-th stream of that type); -1 for id -1; -2 when absent and required.
    int PickStream(AVMediaType type, int id, bool required) const;
    // A DVD sub-picture stream that appeared after probing and is the one asked for.
    bool IsWantedSubtitle(const AVStream* st) const;
};

}  // namespace morvconv
