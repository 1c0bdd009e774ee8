#pragma once
// The converter's inner pieces: what a job and an input are once taken from the records,
// how sources are opened, and the job runner.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "libs/morvconverter/morvconverter.h"

namespace morvconv {

// Where an input's bytes come from.
struct DvdLocation {
    std::string discRoot;   // what DVDOpen takes: a folder, a device node or an image
    int titleSet = 0;       // from 1
    int titleSetTitle = 0;  // from 1
    int chapter = 0;        // from 0
    double lengthSeconds = 0;  // the chapter's length as the reader gives it (0 unknown)
    // Instead of the chapter, the sectors that play before it in its title: the chapters
    // before it in its program chain, as far back as they belong to the chapter's first
    // video object (one clock). None when the chapter goes on from no other.
    bool leadIn = false;
};

// Source time stamps that jump are made continuous: a DVD chapter whose cells come from
// separately made programs restarts its clock at each. A step back of more than a second,
// or forward of more than five (`ahead`), continues from the previous stamp; so does a frame without
// a stamp after one with it (mplex leaves the last pictures of a program without one).
// A longer step forward of the sound is a hole, taken as it is, where the pictures read
// with it have come as far (`company`): a recording that lost its sound for a while, and
// not its pictures. Where the whole stream jumps, the sound runs ahead of them.
// Shared by the converter and the preview player, so both see the same time line.
struct TimeLine {
    double shift = 0, last = 0;
    bool seen = false;
    int jumps = 0;  // how many jumps were mended
    double ahead = 5.0;  // the longest step forward taken as it is (a DVD's stills make longer ones)
    double company = -1e9;  // the time the pictures have reached on their own time line; -1e9 not known
    double operator()(double t, double step) {
        if (t < -1e8) return seen ? last += step : t;  // no stamp
        t += shift;
        if (seen && (t < last - 1.0 || (t > last + ahead && !(company > -1e8 && t <= company + ahead)))) {
            shift += last + step - t;
            t = last + step;
            ++jumps;
        }
        last = t;
        seen = true;
        return t;
    }
};

// When each decoded picture shows, on the source's time line (TimeLine), in seconds. Film
// on NTSC discs is stored as 23.976 progressive pictures flagged to repeat a field every
// other picture (3:2 pulldown): shown as the fields come, they last 3 and 2 fields in turn
// (50 and 33 ms), so a change of rate picks them unevenly, leaving some out and showing
// others twice. On the film's own clock, one picture every 1/23.976 s as it was shot, a
// picture of two fields that follows one of three starts half a field earlier: so every
// such picture is timed. A picture without a time stamp (a multiplexer that stamps only
// some pictures leaves the stream's last one, given out when the decoder is drained,
// without any) follows the one before it, however long that one shows.
//
// MPEG-1 and MPEG-2 pictures (`byFields`) are timed by the fields they show where their
// stamps disagree with them: a picture starts where the one before it ends, or where its
// stamp says. A stamp later than the fields say shows pictures the decoder could not make
// (a program's last coded picture, which mplex leaves out: the decoder's time for the
// picture after it, from the stream's decode times, is the only word on it) and is taken;
// one earlier by a whole field or more (and less than kDoubtedStep), which would show the
// picture before the one before it ends, is doubted: the pictures keep the fields' time
// until a second stamp disagrees by as much, which shows that the stream's clock moved. A
// larger step back (a clock that restarts) is taken at once.
struct PictureClock {
    static constexpr double kDoubtedStep = 0.5;  // seconds
    // A stamp earlier than the fields say by less than a field is taken (film's pictures of
    // two fields come half a field early on its own clock); one a whole field early, to
    // the stamps' rounding (mplex's came 0.05 ms short of it), is doubted: mplex stamps a
    // picture so where the 3:2 pattern starts again inside one stream (three fields after
    // three), and taken it cut the picture before it short by a field, which 23.976 and 25
    // a second then left out.
    static constexpr double kStampRounding = 0.0003;  // seconds
    TimeLine line;
    bool byFields = false;
    double fieldTime = 0, shows = 0;  // the last picture's time on the field clock, and how long it shows
    int repeat = -1;                  // its fields repeated (AVFrame.repeat_pict); -1: no picture yet
    double twoFields = 0;             // how long a picture without a repeated field shows; 0: not known yet
    double doubted = 0;               // byFields: what the last stamp disagreed by, while doubted (0: none)
    // `stamp`: the picture's time stamp in seconds (below -1e8: none); `step`: the stream's
    // usual step between pictures; `duration`: its packet's duration in seconds (0: none;
    // demuxers differ in whether it counts a repeated field); `repeatPict`:
    // AVFrame.repeat_pict.
    double operator()(double stamp, double step, double duration, int repeatPict) {
        if (repeatPict == 0 && duration > 0) twoFields = duration;
        const double two = twoFields > 0 ? twoFields : step;
        double t = stamp > -1e8 ? line(stamp, step) : repeat >= 0 ? fieldTime + shows : stamp;
        if (byFields && repeat >= 0 && stamp > -1e8) {
            const double off = t - (fieldTime + shows), field = two / 2 + 1e-4;
            if (off > -two / 2 + kStampRounding || off <= -kDoubtedStep || (doubted != 0 && std::abs(off - doubted) <= field)) {
                doubted = 0;
            } else {
                doubted = off;
                t = fieldTime + shows;
            }
        }
        if (t < -1e8) return t;
        const bool film = repeatPict == 0 && repeat == 1 && std::abs(t - fieldTime - 1.5 * two) < two / 4;
        fieldTime = t;
        shows = two * (1 + repeatPict / 2.0);
        repeat = repeatPict;
        return film ? t - two / 4 : t;
    }
};

struct InputPlan {
    std::string path;                 // a file; empty for DVD inputs
    std::unique_ptr<DvdLocation> dvd; // a DVD chapter
    const std::vector<std::uint8_t>* memory = nullptr;  // bytes in memory (probing only)
    int audioId = 0;                  // -1 none
    int subtitleId = -1;              // -1 none
    double trimStart = 0;             // seconds
    double trimLength = 0;            // seconds; 0 = to the end
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
    std::string aspect = "original";
    int brightness = 0, contrast = 0, saturation = 0;
    bool verticalFlip = false, horizontalFlip = false;
    int effect = 0;
};

struct JobPlan {
    std::string format;        // muxer name
    std::string videoEncoder;  // empty = the format's default
    int videoBitrate = 0;      // kbit/s; 0 = the encoder's default
    int width = 0, height = 0; // 0 = the first input's (cropped) size
    double frameRate = 0;      // 0 = the first input's
    std::string audioEncoder;  // empty = the format's default
    int audioBitrate = 0;
    int channels = 0;
    int sampleRate = 0;
    int volume = 255;
    bool thumbnail = false;
    std::string outputPath;
};

struct Hooks {
    std::function<bool()> cancelled;                         // asked often; true = stop
    std::function<void(double seconds, double total)> progress;  // output seconds so far
    std::function<void(const AVFrame* frame, double seconds)> preview;  // converted frames, or empty
    // The library's own text of the failure the job ends with ("opening the video
    // encoder: Invalid argument"), when a library call failed; not called otherwise.
    std::function<void(const std::string& text)> failure;
};

// What probing a source found.
struct ProbeResult {
    double duration = 0;
    int width = 0, height = 0;
    int videoBitrate = 0;  // kbit/s
    double frameRate = 0;
    int audioBitrate = 0, channels = 0, sampleRate = 0;
};

// An open source: demuxer plus the chosen streams.
struct Source;
struct SourceDeleter {
    void operator()(Source* s) const;
};
using SourcePtr = std::unique_ptr<Source, SourceDeleter>;

// What finding an open source's streams told about them (SnapshotStreams), so that the
// same source opens again without that look: it decodes a few of every stream's packets,
// some 20 ms of a file that a split input's pieces each open anew.
struct StreamSnapshot {
    struct Stream {
        AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
        AVCodecID codec = AV_CODEC_ID_NONE;
        std::shared_ptr<AVCodecParameters> parameters;
        AVRational averageRate{0, 1}, rate{0, 1};
        std::int64_t start = 0, duration = 0;
    };
    std::vector<Stream> streams;
    std::int64_t start = 0, duration = 0, bitRate = 0;
};
// The snapshot of `src`'s streams as they are now (empty when a copy failed).
StreamSnapshot SnapshotStreams(const Source& src);

// Opens an input and finds its streams; returns 0 or a ConvertResult. `readWhole`: the
// source is to be read whole (a conversion), so a file whose clock may jump is walked whole
// to find where (ScanClock), rather than looked at in places. `known`: what an earlier
// opening of the same input found (null: none); an MP4 file (and its kin), whose header
// describes its streams, takes it for the look at the streams, where the header shows the same.
int OpenSource(const InputPlan& in, const AVIOInterruptCB* interrupt, SourcePtr& out, bool readWhole = false,
               const StreamSnapshot* known = nullptr);
// Opens and describes an input.
int Probe(const InputPlan& in, ProbeResult& result);

// The result of a packet, header or trailer the muxer did not take. When writing the
// output's bytes failed (no room, no right: the output's I/O context keeps the writer's
// error), crOutputUnwritable; otherwise the muxer refused what the converter gave it (time
// stamps that go back, say), a fault no output folder would mend: `otherwise`.
int WriteFailure(const AVFormatContext* out, int otherwise);

// Runs one job: every input in order into one output. Returns 0 or a ConvertResult.
int RunJob(const JobPlan& job, const std::vector<const InputPlan*>& inputs, const Hooks& hooks);

// How players show a stream's pictures, by its display matrix: turned clockwise by a
// quarter turn (0, 90, 180 or 270 degrees, the matrix's rotation to the nearest quarter
// turn), then, when the matrix mirrors (its determinant is negative), flipped left to
// right. A phone stores a clip filmed upright as landscape pictures with a turn of 90 or
// 270; a front camera's clip may be stored mirrored. Every turn and mirror of a picture
// is one of these eight.
struct DisplayTurn {
    int rotation = 0;
    bool mirrored = false;
};
DisplayTurn DisplayOrientation(const AVStream* st);

// A picture's size and sample aspect as it shows once turned: a quarter turn swaps the
// sides and inverts the sample aspect (a mirror changes neither).
struct ShownPicture {
    int width = 0, height = 0;
    AVRational sampleAspect{0, 1};
};
ShownPicture TurnedPicture(int width, int height, AVRational sampleAspect, DisplayTurn turn);

// The filter chain of an input's picture: turn, crop, scale into the output frame with the
// asked aspect, picture settings, effect, flips, frame rate and pixel format. Crop, aspect
// and output size are those of the turned picture.
struct PictureChain {
    int sourceWidth = 0, sourceHeight = 0;  // of the decoded pictures, before the turn
    AVRational sourceAspect{1, 1};  // sample aspect of the source
    DisplayTurn turn;               // DisplayOrientation of the source
    int outWidth = 0, outHeight = 0;
    AVRational frameRate{0, 1};     // {0,1} = keep the timing
    std::string pixelFormat;        // the encoder's
};
std::string VideoFilterChain(const InputPlan& in, const PictureChain& pc);

// Whether a picture's lines show combing: its two fields taken at different moments, so
// that an edge that moved between them stands out line by line. Measured on the brightness
// plane, block by block; a picture whose brightness is no plane of its own counts as combed.
bool Combed(const AVFrame& picture);
// Which blocks of a picture comb by the same measure, with the blocks around each such
// one: blocks of 16 columns by 16 lines, row by row, (width + 15) / 16 a row; 1 where the
// block combs or touches one that does. Empty where its brightness cannot be measured.
std::vector<std::uint8_t> CombedBlocks(const AVFrame& picture);

// The step before that chain which makes interlaced pictures whole, so that no picture
// shows two fields taken at different moments; empty where no picture will need it, and
// the chain stays as it is. Only pictures marked interlaced whose lines show combing are
// made whole: discs mark many whole pictures interlaced (film, much television), and those
// pass untouched. A `sequence` of pictures gets bwdif, which touches only the pictures
// still marked interlaced when they reach it (KeepWholePicture clears the mark of those
// that show no combing), each in its own field order, with each missing line taken from
// its neighbours in the field and in the fields before and after; it is there from the
// first picture when that one, the stream's field order or its codec (one that codes each
// picture as a frame or as fields) says interlaced pictures may come. A picture on its own
// (a preview's, a snapshot, a thumbnail) has no neighbours and never waits for one: the
// lines of one field are interpolated from the other's.
std::string DeinterlaceStep(const AVFrame& picture, bool sequence, const AVCodecParameters* stream = nullptr);
// Clears the interlaced mark of a picture whose lines show no combing.
void KeepWholePicture(AVFrame& picture);
// Whether the picture chain's output is no taller than one field of the source and a
// quarter (as it stands in the output, after the crop): the output's lines can then come
// from one field alone, and a combed picture needs no deinterlacer (see FirstFieldOnly).
bool OneFieldIsEnough(const InputPlan& in, const PictureChain& pc);
// Makes a picture still marked interlaced whole from the field shown first (the top for
// top-field-first pictures, the bottom otherwise): its lines are kept, the other field's
// drawn between them in the blocks that comb and those around them (CombedBlocks), in
// every plane, and the mark is cleared; one whose lines show no combing only loses its
// mark (as KeepWholePicture would clear it, by the same measure). The moment bwdif's one
// picture per frame shows, at a fraction of its work, for an output that keeps few more
// lines than a field anyway. 0 or an AVERROR (the picture is then unchanged).
int FirstFieldOnly(AVFrame& picture);

// Where a seek of a custom reader over `size` bytes at `position` lands: the new position,
// the size for AVSEEK_SIZE, or a negative error.
std::int64_t SeekTarget(std::int64_t offset, int whence, std::int64_t position, std::int64_t size);

// A reader over one DVD chapter's cells, as an AVIOContext for the demuxer.
struct DvdStream;
void CloseDvdStream(DvdStream* s);
struct DvdStreamDeleter {
    void operator()(DvdStream* s) const { CloseDvdStream(s); }
};
using DvdStreamPtr = std::unique_ptr<DvdStream, DvdStreamDeleter>;
// Returns 0 or crDvdUnreadable.
int OpenDvdStream(const DvdLocation& where, DvdStreamPtr& out);
AVIOContext* DvdStreamContext(DvdStream& s);
double DvdStreamLength(const DvdStream& s);  // seconds, from the cells' playback times
bool DvdStreamFailed(const DvdStream& s);    // a read of the disc failed
// The stream's bytes up to the end of the chapter's last own sectors (what follows is read
// for its sound alone).
std::int64_t DvdStreamChapterBytes(const DvdStream& s);
// Whether the chapter's cells come from more than one video object: each was multiplexed
// on its own, so the clock may start anew inside the chapter, and a search by time stamp
// cannot be trusted there.
bool DvdStreamMayRestartClock(const DvdStream& s);
// When the chapter's first picture shows, on the 90 kHz clock of its first video object
// (its first unit's navigation pack); -1 when not known. The stream may begin with the
// pictures of the group before the chapter (from which an open first group decodes),
// shown before that time.
std::int64_t DvdStreamFirstPicture(const DvdStream& s);
// The longest step forward of the chapter's stamps from a picture to the next, in seconds:
// a cell's still (its last picture kept on the screen for its still time; the stream's
// stamps after it are moved on by it, so its pictures and sound leave its time free), or a
// stretch of cells that plays on past its last picture, as a slide of one picture with
// seconds of sound under it does, and its still.
double DvdStreamLongestStep(const DvdStream& s);
// The still of the chapter's last cell, which ends the chapter (seconds).
double DvdStreamEndStill(const DvdStream& s);
// Where the chapter's stretches of cells meet (a cell played out of the disc's order, a clip
// whose clock starts anew, the end of a still), in seconds of the stream's stamps: each
// stretch brings the sound frame that spans its first picture, and the sound of the one
// before it ends there.
const std::vector<double>& DvdStreamJoins(const DvdStream& s);
// Walks a lead-in stream (DvdLocation::leadIn) from its end back to its start, handing each
// whole sub-picture of DVD sub-picture stream `stream` (0-31) to `take`, the latest first,
// with its stamp (90 kHz ticks of the video object's clock), until `take` says no. Reads
// the sectors alone, no demuxer: only the packs' headers are looked at. False when a
// sector could not be read or `interrupt` said stop.
bool DvdStreamSubPicturesBackwards(DvdStream& s, int stream, const AVIOInterruptCB* interrupt,
                                   const std::function<bool(std::string spu, std::int64_t stamp)>& take);

}  // namespace morvconv
