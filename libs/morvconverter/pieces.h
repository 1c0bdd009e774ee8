#pragma once
// An input's pictures split into pieces, each encoded at the same time by a job of its own
// on a worker thread, and written into the output in their order behind the pictures
// written before them, so that the time line runs on without a gap or a repeat.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace morvconv {

class SubPictures;

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// One piece of an input's pictures: planned by the job, encoded by a worker.
struct Piece {
    std::int64_t first = 0;   // the input's first output picture it holds
    std::int64_t frames = 0;  // output pictures planned
    std::vector<PacketPtr> packets;  // encoded, time stamps in pictures from 0
    std::int64_t made = 0;    // pictures encoded
    std::int64_t whole = 0;   // of them, decoded without damage
    int result = 0;
    std::string error;
    bool done = false;
};

// A split input: its pieces, the workers that encode them and how far they are written.
class Pieces {
public:
    // An encoder that uses one processor can have an input's pictures split into pieces.
    // A piece shorter than this leaves the encoder's rate control too little time to
    // settle, so an input shorter than two of them is encoded whole; `costly`: an encoder
    // whose pictures cost several times their decoding (see Plan).
    static double LeastSeconds(bool costly);

    // Plans the pieces of an input of `total` output pictures at `fps`, for `processors`,
    // cut among its first `pictures` (`length` seconds): what follows them (a still that
    // ends a DVD chapter, with no pictures of its own to search for) goes to the last
    // piece. `keyFrameBefore(first)` gives the first output picture at or after the
    // source's last key frame at or before output picture `first` (-1: the source cannot
    // tell). Null when fewer than two pieces come out.
    static std::unique_ptr<Pieces> Plan(double length, std::int64_t pictures, std::int64_t total, double fps,
                                        int processors, bool costly,
                                        const std::function<std::int64_t(std::int64_t)>& keyFrameBefore);

    Pieces() = default;
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;
    ~Pieces() { Stop(); }

    // Starts the workers: each takes the next piece and encodes it with `encode` (a result
    // code; the failure's text into its second argument), until none is left. A worker
    // stays at most two pieces a worker ahead of the writing, so that the pieces waiting
    // for their turn stay few. The workers run below the job's priority.
    void Start(const std::function<int(Piece&, std::string&)>& encode);

    // Writes the pieces encoded so far in their order with `write` (the piece and the
    // output picture it begins at). With `all`, waits for every piece, asking `cancelled`
    // (crCancelled when it says so) and calling `waiting` meanwhile. A piece's failure is
    // the result, its text in `error` when that is empty.
    int Write(bool all, const std::function<bool()>& cancelled, const std::function<void()>& waiting,
              const std::function<int(Piece&, std::int64_t)>& write, std::string& error);

    // Ends the workers (those still at work stop as if cancelled).
    void Stop();

    std::vector<Piece> list;  // fixed before the workers start
    std::int64_t firstFrame = 0;  // the job's pictures before the input
    std::size_t workerCount = 0;
    std::int64_t writtenFrames = 0, whole = 0;  // the job's thread only
    bool silent = false;                        // the input has no sound: silence follows the writing
    std::atomic<std::int64_t> encoded{0};       // pictures the workers encoded so far
    std::atomic<bool> abandoned{false};         // the job ends: the pieces stop
    std::mutex previewLock;                     // one preview call at a time
    const SubPictures* subPictures = nullptr;   // the input's, to burn in (null: none)

private:
    void Work(const std::function<int(Piece&, std::string&)>& encode);

    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t taken_ = 0, written_ = 0;  // under lock_
    bool stop_ = false;                    // under lock_
};

}  // namespace morvconv
