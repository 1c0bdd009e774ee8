#pragma once
// Sub-pictures (bitmap subtitles) and when they show: one rule for the converter, which
// burns them into the output, and the preview player, so that both show each sub-picture
// over the same pictures.
#include <deque>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "libs/morvconverter/internal.h"

namespace morvconv {

using SubPicturePtr = std::shared_ptr<AVSubtitle>;

// The sub-pictures of one stream, each with the time it shows from and to, in seconds on
// the caller's time line. A sub-picture shows from its start up to its end; one without
// an end shows until the next one starts, and a new one ends the one before it.
class SubPictures {
public:
    // Takes over a decoded sub-picture (the list frees it) whose packet is stamped
    // `packetTime` on the caller's time line.
    void Add(AVSubtitle& decoded, double packetTime);
    // The sub-picture on show at `t`, or null.
    SubPicturePtr At(double t) const;
    // Forgets the sub-pictures that ended by `t` (a reader going forward keeps few).
    void ForgetBefore(double t);
    void Clear() { list_.clear(); }
    bool Empty() const { return list_.empty(); }

private:
    struct Entry {
        SubPicturePtr picture;
        double start = 0, end = 0;
    };
    std::deque<Entry> list_;  // by start
};

// Reads every sub-picture of the input's chosen subtitle stream, from the source's start
// up to `until` seconds after it (the pictures' continuous time line, as the converter's
// TimeLine makes it), from a source of its own: a sub-picture's packet may lie anywhere
// among the pictures' packets, ahead of them or behind, and before a searched position.
// `keepGoing` is asked between packets; when it says no the read ends with crCancelled.
// Returns 0 or a ConvertResult of opening the source; a read that fails midway keeps
// what came before (the conversion's own reading reports the failure).
int ReadSubPictures(const InputPlan& in, const AVIOInterruptCB* interrupt, double until,
                    const std::function<bool()>& keepGoing, SubPictures& out);

}  // namespace morvconv
