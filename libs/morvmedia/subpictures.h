#pragma once
// Sub-pictures (bitmap subtitles) and when they show: one rule for the converter, which
// burns them into the output, and the preview player, so that both show each sub-picture
// over the same pictures.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "libs/morvconverter/internal.h"

namespace morvconv {

using SubPicturePtr = std::shared_ptr<AVSubtitle>;

// What a list of sub-pictures may hold in their encoded form (with their times); a stream
// that holds more is refused by the converter, and the preview stops taking more until
// the ones shown are forgotten. A DVD's stream of a whole film holds a few megabytes. At
// the limit the list (its order made, the few decoded ones cut to the picture) stays
// within 64 MB, also for tiny sub-pictures, whose bookkeeping outweighs their bytes.
constexpr std::size_t kSubPictureHeldLimit = std::size_t(24) << 20;

// The sub-pictures of one stream, each with the time it shows from and to, in seconds on
// the caller's time line. A sub-picture shows from its start up to its end; one without
// an end shows until the next one starts, and a new one ends the one before it.
//
// A file may declare a sub-picture of any size and any number of them, in any order: the
// list keeps each in the form the file holds it (a few bytes to a few KB) and decodes it
// when it is asked for near its time, cut to the picture it is burned into, so that what it
// costs follows what shows. The times are read from a sub-picture's control sequences when
// it is taken, as the decoder reads them. The order by start time is made when the
// list is next asked, so taking n of them costs n log n whatever order they come in.
// Every operation may be called from any thread.
class SubPictures {
public:
    SubPictures();
    ~SubPictures();
    SubPictures(const SubPictures&) = delete;
    SubPictures& operator=(const SubPictures&) = delete;

    // Prepares for the sub-picture stream `st` of a source whose pictures are `width` x
    // `height`, with the DVD title's colours `palette` ("rrggbb,..."; empty: the stream's).
    // False when the stream is not one whose sub-pictures are burned in: DVD sub-pictures
    // (also in files) are; other bitmap formats keep what they decode from one packet to
    // the next, so they cannot be decoded again near their time.
    bool Open(const AVStream* st, int width, int height, const std::string& palette = {});
    bool IsOpen() const;
    // Takes a packet of the stream stamped `packetTime` on the caller's time line (a
    // sub-picture spread over several packets takes the time of its first stamped one).
    // False when the list already holds kSubPictureHeldLimit: the packet is not kept.
    bool Add(const AVPacket& packet, double packetTime);
    // The sub-picture on show at `t`, or null; its rectangles lie within the picture.
    SubPicturePtr At(double t) const;
    // Forgets the sub-pictures that ended by `t` (a reader going forward keeps few).
    void ForgetBefore(double t);
    void Clear();
    bool Empty() const;
    // The bytes held for the sub-pictures not yet forgotten.
    std::size_t HeldBytes() const;

private:
    struct Entry {
        double start = 0, end = 0;
        std::uint64_t id = 0;  // the order taken in, which also names its decoded picture
        std::string bytes;     // the sub-picture as the file holds it
    };
    struct CodecFree {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

    void Order() const;
    double EndOf(std::size_t i) const;
    SubPicturePtr Decode(const Entry& e) const;

    mutable std::mutex mu_;
    int width_ = 0, height_ = 0;
    mutable CodecPtr shower_;  // decodes a sub-picture when it is asked for
    std::string partial_;      // the packets of a sub-picture not yet whole
    double partialTime_ = 0;
    bool partialTimed_ = false;
    std::uint64_t nextId_ = 0;
    std::size_t held_ = 0;
    mutable std::deque<Entry> list_;        // by start; equal starts in the order taken in
    mutable std::vector<Entry> unordered_;  // taken since the list was last ordered
    // The last few sub-pictures decoded (pieces of an input ask at different times).
    mutable std::vector<std::pair<std::uint64_t, SubPicturePtr>> decoded_;
};

// Reads every sub-picture of the input's chosen subtitle stream, from the source's start
// up to `until` seconds after it (the pictures' continuous time line, as the converter's
// TimeLine makes it), from a source of its own: a sub-picture's packet may lie anywhere
// among the pictures' packets, ahead of them or behind, and before a searched position.
// `keepGoing` is asked between packets with the time the read has reached; when it says
// no the read ends with crCancelled. Returns 0, a ConvertResult of opening the source, or
// crInternalError when the stream holds more than kSubPictureHeldLimit; a read that fails
// midway keeps what came before (the conversion's own reading reports the failure). A
// stream whose sub-pictures are not burned in leaves `out` empty.
int ReadSubPictures(const InputPlan& in, const AVIOInterruptCB* interrupt, double until,
                    const std::function<bool(double reached)>& keepGoing, SubPictures& out);

}  // namespace morvconv
