#include "libs/morvconverter/pieces.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include <sys/resource.h>
#include <unistd.h>

#include "libs/morvconverter/morvconverter.h"

namespace morvconv {

namespace {

// A piece shorter than this leaves the encoder's rate control too little time to settle.
constexpr double kLeastPieceSeconds = 5;
// A long input gets more pieces than processors, so that the pieces encoded ahead of their
// turn to be written hold little memory.
constexpr double kLongestPieceSeconds = 30;
// The pieces' workers run this much below the job's priority. The sound, read and encoded
// whole beside them, cannot be split, and the job ends only when it is done: when the
// processors are short it is the longest road, so it goes first and the pieces take what
// it leaves. (The threads a worker starts, its decoder's and encoder's, inherit it.)
constexpr int kPieceNiceness = 4;
// A costly encoder's pictures cost several times what decoding them does, and its rate
// control settles within a second or two, so its pieces may be shorter and are cut where
// they come out even rather than at the source's key frames (a piece decodes from the key
// frame before its start and drops those pictures); a key frame close before the cut,
// within kKeyFrameReachOfPiece of a piece, is still taken.
constexpr double kLeastCostlyPieceSeconds = 2.5;
constexpr double kKeyFrameReachOfPiece = 0.25;

}  // namespace

double Pieces::LeastSeconds(bool costly) { return costly ? kLeastCostlyPieceSeconds : kLeastPieceSeconds; }

std::unique_ptr<Pieces> Pieces::Plan(double length, std::int64_t pictures, std::int64_t total, double fps,
                                     int processors, bool costly,
                                     const std::function<std::int64_t(std::int64_t)>& keyFrameBefore) {
    const std::int64_t least = std::llround(LeastSeconds(costly) * fps);
    const std::int64_t count = std::min<std::int64_t>(
        std::max<std::int64_t>(processors, std::llround(std::ceil(length / kLongestPieceSeconds))), pictures / least);
    // A piece best starts at a key frame of the source, so that it decodes nothing it
    // drops.
    std::vector<std::int64_t> firsts{0};
    for (std::int64_t i = 1; i < count; ++i) {
        std::int64_t first = pictures * i / count;
        const std::int64_t key = keyFrameBefore(first);
        if (key >= 0 && (!costly || double(first - key) <= kKeyFrameReachOfPiece * double(total) / double(count)))
            first = key;
        if (first - firsts.back() >= least && pictures - first >= least) firsts.push_back(first);
    }
    if (firsts.size() < 2) return nullptr;
    auto pieces = std::make_unique<Pieces>();
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        Piece& p = pieces->list.emplace_back();
        p.first = firsts[i];
        p.frames = (i + 1 < firsts.size() ? firsts[i + 1] : total) - firsts[i];
    }
    pieces->workerCount = std::min<std::size_t>(std::size_t(processors), firsts.size());
    return pieces;
}

void Pieces::Start(const std::function<int(Piece&, std::string&)>& encode) {
    for (std::size_t i = 0; i < workerCount; ++i) workers_.emplace_back([this, encode] { Work(encode); });
}

void Pieces::Work(const std::function<int(Piece&, std::string&)>& encode) {
    errno = 0;
    if (const int own = getpriority(PRIO_PROCESS, 0); errno == 0)  // the calling thread's
        setpriority(PRIO_PROCESS, id_t(gettid()), std::min(own + kPieceNiceness, 19));
    while (true) {
        Piece* piece = nullptr;
        {
            std::unique_lock l(lock_);
            changed_.wait(l, [&] { return stop_ || taken_ >= list.size() || taken_ < written_ + 2 * workerCount; });
            if (stop_ || taken_ >= list.size()) return;
            piece = &list[taken_++];
        }
        std::string error;
        const int r = encode(*piece, error);
        std::lock_guard l(lock_);
        piece->result = r;
        if (r) piece->error = std::move(error);
        piece->done = true;
        changed_.notify_all();
    }
}

int Pieces::Write(bool all, const std::function<bool()>& cancelled, const std::function<void()>& waiting,
                  const std::function<int(Piece&, std::int64_t)>& write, std::string& error) {
    while (true) {
        Piece* next = nullptr;
        {
            std::unique_lock l(lock_);
            if (written_ == list.size()) return 0;
            if (list[written_].done) next = &list[written_];
            else if (!all) return 0;
            else changed_.wait_for(l, std::chrono::milliseconds(20));
        }
        if (!next) {
            if (cancelled()) return crCancelled;
            waiting();
            continue;
        }
        if (next->result) {
            if (error.empty()) error = next->error;
            return next->result;
        }
        if (int r = write(*next, firstFrame + writtenFrames)) return r;
        next->packets.clear();
        writtenFrames += next->made;
        whole += next->whole;
        std::lock_guard l(lock_);
        ++written_;
        changed_.notify_all();
    }
}

void Pieces::Stop() {
    abandoned = true;
    {
        std::lock_guard l(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

}  // namespace morvconv
