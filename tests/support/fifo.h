#pragma once
// Running a call that may wait for ever in an open of a named pipe, without hanging the
// test. The call runs on the calling thread (it may be window code); a watcher thread
// waits a minute for it and then opens the pipes for writing (which never waits) until
// it has returned. `released` tells the test that the call waited; the result is the call's.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace testsupport {

class PipeReleaser {
public:
    explicit PipeReleaser(std::vector<std::string> pipes) : pipes_(std::move(pipes)), watcher_([this] { Watch(); }) {}
    ~PipeReleaser() { Finish(); }
    PipeReleaser(const PipeReleaser&) = delete;
    PipeReleaser& operator=(const PipeReleaser&) = delete;

    // The call has returned: stops the watcher; true when it had to release the call.
    bool Finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (watcher_.joinable()) watcher_.join();
        return released_;
    }

private:
    void Watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
        released_ = true;
        while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }))
            for (const std::string& pipe : pipes_)
                if (int fd = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); fd >= 0) close(fd);
    }

    std::vector<std::string> pipes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool released_ = false;
    std::thread watcher_;
};

template <class F>
auto RunReleasingPipes(const std::vector<std::string>& pipes, bool& released, F call) {
    PipeReleaser releaser(pipes);
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        released = releaser.Finish();
    } else {
        auto result = call();
        released = releaser.Finish();
        return result;
    }
}

}  // namespace testsupport
