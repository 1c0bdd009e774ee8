#include "platform/core/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/threads.h"

namespace platform {
namespace {

// The handler only writes the signal's number into a pipe (all it may safely do); a thread
// reads it and makes the request. A zero byte stops that thread.
int gPipe[2] = {-1, -1};

void Handler(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] ssize_t n = write(gPipe[1], &byte, 1);
    errno = saved;
}

class TTerminationWatch {
public:
    void Set(std::function<void()> request) {
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = std::move(request);
        if (thread_.joinable()) return;
        if (gPipe[0] < 0 && pipe2(gPipe, O_CLOEXEC) != 0) return;
        // A full pipe already holds a request: one more byte would change nothing.
        fcntl(gPipe[1], F_SETFL, fcntl(gPipe[1], F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { Loop(); });
        pthread_setname_np(thread_.native_handle(), "termination");
        AtPlatformThreadsEnd([this] { Stop(); });
        Install(Handler);
    }

private:
    static void Install(void (*handler)(int)) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }

    void Loop() {
        for (;;) {
            char byte = 0;
            const ssize_t n = read(gPipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || byte == 0) return;
            std::function<void()> request;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                request = request_;
            }
            if (request) request();
        }
    }

    void Stop() {
        Install(SIG_DFL);
        const char stop = 0;
        // The pipe may be full of requests: the byte waits for room, which the thread makes.
        int flags = fcntl(gPipe[1], F_GETFL);
        fcntl(gPipe[1], F_SETFL, flags & ~O_NONBLOCK);
        while (write(gPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        fcntl(gPipe[1], F_SETFL, flags);
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            thread.swap(thread_);
        }
        if (thread.joinable()) thread.join();
    }

    std::mutex mutex_;
    std::function<void()> request_;
    std::thread thread_;
};

TTerminationWatch& Watch() {
    static auto* watch = new TTerminationWatch;
    return *watch;
}

}  // namespace

void OnTerminationSignal(std::function<void()> request) { Watch().Set(std::move(request)); }

}  // namespace platform
