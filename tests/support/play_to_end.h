#pragma once
// Plays a file to its end in a window-less player (the picture is still made, sub-pictures
// burnt in), for a child process whose memory and time are measured.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "libs/morvplayer/morvplayer.h"

namespace playtest {

namespace play_detail {
inline std::mutex endMutex;
inline std::condition_variable endChanged;
inline bool ended = false;
inline std::int32_t NoteEnd(PlayTimeInfo* t) {
    if (t->ended != 1) return 0;
    std::lock_guard lock(endMutex);
    ended = true;
    endChanged.notify_all();
    return 0;
}
inline PlayerTimeCallback noteEnd = &NoteEnd;
}  // namespace play_detail

// 0 when the end was reported within `limit`; the file's `subtitle`-th subtitle stream
// (-1 none) is shown.
inline int PlayToEnd(const std::string& path, int subtitle, std::chrono::seconds limit) {
    using namespace play_detail;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    initPlayOption("", "", 0, 0, 320, 240);
    setPlayerHandle(&noteEnd);
    TitlePlayRecord record{};
    record.info.ifoPath = path.c_str();
    record.info.subtitleId = subtitle;
    if (openMultiTitleFile(&record, 1) != 0) return 100;
    startPlay(0);
    std::unique_lock lock(endMutex);
    const bool done = endChanged.wait_for(lock, limit, [] { return ended; });
    lock.unlock();
    close_sdl();
    return done ? 0 : 101;
}

}  // namespace playtest
