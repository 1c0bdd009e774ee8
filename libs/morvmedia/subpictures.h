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
#include "libs/morvconverter/source.h"

namespace morvconv {

using SubPicturePtr = std::shared_ptr<AVSubtitle>;

// What a list of sub-pictures may hold in their encoded form (with their times); a stream
// that holds more is refused by the converter, and the preview stops taking more until
// the ones shown are forgotten. A DVD's stream of a whole film holds a few megabytes. At
// the limit the list (its order made, the few decoded ones cut to the picture) stays
// within 64 MB, also for tiny sub-pictures, whose bookkeeping outweighs their bytes.
constexpr std::size_t kSubPictureHeldLimit = std::size_t(24) << 20;

// Puts a stream's packets together into whole sub-pictures (one may come in several).
class SubPictureAssembler {
public:
    // Takes a packet stamped `packetTime`; true when it completes a sub-picture, given in
    // `spu` with the time of its first stamped packet in `time`.
    bool Take(const AVPacket& packet, double packetTime, std::string& spu, double& time);
    // Forgets the packets taken; with `awaitStamp` (a read that starts amid a stream, where
    // the first packets may be the rest of a sub-picture) takes none before a stamped one.
    void Reset(bool awaitStamp = false);

private:
    std::string partial_;  // the packets of a sub-picture not yet whole
    double time_ = 0;
    bool timed_ = false;
    bool awaitStamp_ = false;
};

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
// A list of times only (`KeepTimesOnly`) keeps no bytes but where each sub-picture is found
// again: `SubPictureReader` reads them when they show. (Those taken whole by `AddWhole`
// keep their bytes: they come from where no reader looks.)
// Every operation may be called from any thread.
class SubPictures {
public:
    // A sub-picture as a reader finds it again in its source: the time of its packet (as
    // `Add` took it) and a hash of its bytes.
    struct Ref {
        std::uint64_t id = 0;
        double packetTime = 0;
        std::uint64_t hash = 0;
        double foundAt = 0;  // where its packet lies: the pictures' time line when it was read
    };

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
    // The same for a DVD's sub-picture stream not (yet) met among a chapter's packets.
    bool OpenDvd(int width, int height, const std::string& palette = {});
    bool IsOpen() const;
    // From now on the sub-pictures taken keep their times and where they are found again,
    // not their bytes.
    void KeepTimesOnly();
    // Takes a packet of the stream stamped `packetTime` on the caller's time line (a
    // sub-picture spread over several packets takes the time of its first stamped one),
    // read where the pictures' time line had `reached` (a reader looks for it there, however
    // far from its stamp the file holds it). False when the list already holds
    // kSubPictureHeldLimit: the packet is not kept.
    bool Add(const AVPacket& packet, double packetTime, double reached = 0);
    // Takes a whole sub-picture stamped `packetTime` and keeps its bytes, also in a list of
    // times only: one read from where a reader of the source never looks (the sectors
    // before a DVD chapter). One with the same stamp and bytes already in the list is not
    // taken again. False at kSubPictureHeldLimit.
    bool AddWhole(std::string spu, double packetTime);
    // The sub-picture on show at `t`, or null; its rectangles lie within the picture.
    // (Null in a list of times only: a reader shows those.)
    SubPicturePtr At(double t) const;
    // Forgets the sub-pictures that ended by `t` (a reader going forward keeps few).
    void ForgetBefore(double t);
    void Clear();
    bool Empty() const;
    // The bytes held for the sub-pictures not yet forgotten.
    std::size_t HeldBytes() const;

    // For a reader of a list of times only. Whether a sub-picture shows at `t`, and which.
    bool OnShow(double t, Ref& ref) const;
    // Which of the list's sub-pictures a whole one read again is (`spu`, stamped
    // `packetTime` as `Add` stamps it), with when it shows; false when none.
    bool Find(std::string& spu, double packetTime, Ref& ref, double& start, double& end) const;
    // The picture of `ref` decoded from `spu` (as Find left it), cut to the picture.
    // A few decoded ones are kept, for the pieces of an input that ask at different times.
    SubPicturePtr Picture(const Ref& ref, const std::string& spu) const;
    // The picture of `ref` when it is still kept decoded or the list keeps its bytes, else null.
    SubPicturePtr Decoded(const Ref& ref) const;

private:
    struct Entry {
        double start = 0, end = 0;
        double packetTime = 0;    // the time it was taken with
        double foundAt = 0;       // where the pictures' time line was when it was read
        std::uint64_t id = 0;     // the order taken in, which also names its decoded picture
        std::uint64_t hash = 0;   // of its bytes, to know it again
        std::string bytes;        // the sub-picture as the file holds it (none: times only, unless whole)
    };
    struct CodecFree {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

    bool OpenShower(const AVStream* st, int width, int height, const std::string& palette);
    bool MakeEntry(std::string& spu, double time, Entry& e) const;
    bool Keep(std::string spu, double time, double reached, bool withBytes);
    void Order() const;
    double EndOf(std::size_t i) const;
    SubPicturePtr Decode(std::uint64_t id, const std::string& bytes) const;

    mutable std::mutex mu_;
    int width_ = 0, height_ = 0;
    bool timesOnly_ = false;
    mutable CodecPtr shower_;  // decodes a sub-picture when it is asked for
    SubPictureAssembler assembler_;
    std::uint64_t nextId_ = 0;
    std::size_t held_ = 0;
    mutable std::deque<Entry> list_;        // by start; equal starts in the order taken in
    mutable std::vector<Entry> unordered_;  // taken since the list was last ordered
    // A list of times only: the places in list_ by packet time and hash.
    struct Key {
        double packetTime = 0;
        std::uint64_t hash = 0;
        std::uint32_t place = 0;
        bool operator<(const Key& o) const {
            return packetTime < o.packetTime || (packetTime == o.packetTime && hash < o.hash);
        }
    };
    mutable std::vector<Key> byKey_;
    // The last few sub-pictures decoded (pieces of an input ask at different times).
    mutable std::vector<std::pair<std::uint64_t, SubPicturePtr>> decoded_;
};

// A sub-picture read whole, stamped in seconds from a DVD chapter's first picture.
struct WholeSubPicture {
    std::string spu;
    double time = 0;
};

// A DVD chapter that goes on from others in its title does not carry again a sub-picture
// that began in them and still shows at its start. This finds it: it walks back from the
// chapter's first sector through the sectors played before it (its program chain's
// earlier chapters, as far as they share its first video object, whose clock the
// chapter's times follow), reading only the packs' headers, and stops at the last
// sub-picture of the input's stream to begin before the chapter, however long before.
// `out` gets that one and those found after it (which begin in the chapter but lie before
// it), in their order, on the time line of the chapter whose first picture is stamped
// `chapterStart` seconds (Source::startTime). What it costs follows how far back that
// sub-picture lies. Not a DVD chapter, none before it, or sectors that cannot be read:
// nothing. Returns 0, or crCancelled when `interrupt` said stop.
int ReadSubPicturesBefore(const InputPlan& in, const AVIOInterruptCB* interrupt, double chapterStart,
                          std::vector<WholeSubPicture>& out);

// Reads every sub-picture of the input's chosen subtitle stream, from the source's start
// up to `until` seconds after it (the pictures' continuous time line, as the converter's
// TimeLine makes it), from a source of its own, into a list of times only: a sub-picture's
// packet may lie anywhere among the pictures' packets, ahead of them or behind, and before
// a searched position. `keepGoing` is asked between packets with the time the read has
// reached; when it says no the read ends with crCancelled. A DVD chapter that goes on from
// others also has the sub-pictures before it that still show at its start
// (ReadSubPicturesBefore; kept whole: a reader of the chapter does not find them). Returns
// 0, a ConvertResult of opening the source, or crInternalError when the list would hold
// more than kSubPictureHeldLimit; a read that fails midway keeps what came before (the
// conversion's own reading reports the failure). A stream whose sub-pictures are not burned
// in leaves `out` empty.
int ReadSubPictures(const InputPlan& in, const AVIOInterruptCB* interrupt, double until,
                    const std::function<bool(double reached)>& keepGoing, SubPictures& out);

// Shows the sub-pictures of a list of times only (made by ReadSubPictures for the same
// input) over pictures going forward, reading their bytes again from a source of its own
// as the pictures ask for them: it holds those on show and the few that show within
// seconds, so that what a title's sub-pictures cost follows the pictures near the one
// converted, not the title's length. It looks for each where the first read found its
// packet among the pictures, however far from its stamp: it reads on from where it is
// when that lies ahead, and searches (or reads again from the start, in a source whose
// clock may start anew) when it lies behind or far ahead. One per reader of pictures: each piece of
// a split input has its own; the list may be shared.
class SubPictureReader {
public:
    SubPictureReader(const InputPlan& in, const AVIOInterruptCB* interrupt, const SubPictures& list);
    ~SubPictureReader();
    SubPictureReader(const SubPictureReader&) = delete;
    SubPictureReader& operator=(const SubPictureReader&) = delete;

    // The sub-picture on show at `t` (the list's time line), or null.
    SubPicturePtr At(double t);
    // 0, or the ConvertResult of a source that could not be opened again.
    int Failure() const { return failure_; }

private:
    struct Held {
        double packetTime = 0, end = 0;
        std::uint64_t hash = 0;
        std::string spu;
    };
    bool Fetch(const SubPictures::Ref& ref, double t, std::string& spu);
    bool Restart(double at);
    bool ReadOne(const SubPictures::Ref& ref, double t, bool& found, std::string& spu);
    void Forget(double t);

    const InputPlan& in_;
    const AVIOInterruptCB* interrupt_;
    const SubPictures& list_;
    SourcePtr src_;
    bool searchable_ = false, ended_ = false;
    int failure_ = 0;
    double step_ = 0.04;
    TimeLine line_;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_;
    SubPictureAssembler assembler_;
    std::vector<Held> held_;
    std::size_t heldBytes_ = 0;
    std::uint64_t missing_ = UINT64_MAX;  // the last one looked for in vain
};

}  // namespace morvconv
