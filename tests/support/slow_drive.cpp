// The held and counted reads of SlowDrive (slow_drive.h): pread and pread64 of the test
// program, which the libraries' calls reach before the C library's.
#include "support/slow_drive.h"

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}

namespace testsupport {
namespace {

struct Drive {
    std::mutex mu;
    std::condition_variable changed;
    std::string path;  // the watched file, canonical; empty: none
    std::int64_t below = 0;
    bool hold = false;
    std::int64_t reads = 0;
    int held = 0;
};

Drive& D() {
    static auto* d = new Drive;  // reads may come from threads that outlive statics
    return *d;
}

// Counts a read of `fd` at `offset` when it is watched, and waits while the drive holds it.
void Pass(int fd, std::int64_t offset) {
    Drive& d = D();
    {
        std::lock_guard lock(d.mu);
        if (d.path.empty() || offset >= d.below) return;
    }
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    target[n] = 0;
    std::unique_lock lock(d.mu);
    if (d.path != target || offset >= d.below) return;
    ++d.reads;
    ++d.held;
    d.changed.notify_all();
    d.changed.wait(lock, [&d] { return !d.hold; });
    --d.held;
    d.changed.notify_all();
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

SlowDrive::SlowDrive(const std::string& path, std::int64_t below) {
    std::lock_guard lock(D().mu);
    D().path = std::filesystem::canonical(path).string();
    D().below = below;
    D().reads = 0;
}

SlowDrive::~SlowDrive() {
    std::unique_lock lock(D().mu);
    D().path.clear();
    D().hold = false;
    D().changed.notify_all();
    D().changed.wait(lock, [] { return D().held == 0; });
}

void SlowDrive::Hold(bool hold) {
    std::lock_guard lock(D().mu);
    D().hold = hold;
    D().changed.notify_all();
}

std::int64_t SlowDrive::Reads() const {
    std::lock_guard lock(D().mu);
    return D().reads;
}

int SlowDrive::Held() const {
    std::lock_guard lock(D().mu);
    return D().held;
}

bool SlowDrive::WaitUntilHeld(int count, std::chrono::seconds limit) const {
    std::unique_lock lock(D().mu);
    return D().changed.wait_for(lock, limit, [count] { return D().held >= count; });
}

ChapterCell FirstCellOf(const std::string& discRoot, int titleSet, int title, int chapter) {
    ChapterCell found;
    dvd_reader_t* dvd = DVDOpen(discRoot.c_str());
    if (!dvd) return found;
    if (ifo_handle_t* ifo = ifoOpen(dvd, titleSet)) {
        const vts_ptt_srpt_t* ptt = ifo->vts_ptt_srpt;
        if (ptt && title >= 1 && title <= ptt->nr_of_srpts && chapter >= 0 && chapter < ptt->title[title - 1].nr_of_ptts) {
            const ptt_info_t& part = ptt->title[title - 1].ptt[chapter];
            const pgc_t* pgc = ifo->vts_pgcit && part.pgcn >= 1 && part.pgcn <= ifo->vts_pgcit->nr_of_pgci_srp
                                   ? ifo->vts_pgcit->pgci_srp[part.pgcn - 1].pgc
                                   : nullptr;
            if (pgc && part.pgn >= 1 && part.pgn <= pgc->nr_of_programs) {
                const int cell = pgc->program_map[part.pgn - 1];
                if (cell >= 1 && cell <= pgc->nr_of_cells) {
                    found.first = pgc->cell_playback[cell - 1].first_sector;
                    found.lastUnit = pgc->cell_playback[cell - 1].last_vobu_start_sector;
                }
            }
        }
        ifoClose(ifo);
    }
    DVDClose(dvd);
    return found;
}

}  // namespace testsupport

extern "C" {

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    static const auto next = testsupport::Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    testsupport::Pass(fd, offset);
    return next(fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
    static const auto next = testsupport::Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    testsupport::Pass(fd, offset);
    return next(fd, buf, count, offset);
}

}
