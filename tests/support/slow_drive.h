#pragma once
// A drive that keeps the program waiting, for the tests of what waits for a disc: the reads
// (pread) of one file that start below a given byte are counted, and held while the drive
// is held, as a slow drive holds them. The program's own code reads as it always does: the
// test program's pread stands in front of the C library's (slow_drive.cpp, linked into the
// test programs that use it). Reads of other files, or above the byte, pass untouched.
#include <chrono>
#include <cstdint>
#include <string>

namespace testsupport {

class SlowDrive {
public:
    // Watches the reads of `path` that start below byte `below`.
    SlowDrive(const std::string& path, std::int64_t below);
    // Lets every held read go and watches nothing more.
    ~SlowDrive();
    SlowDrive(const SlowDrive&) = delete;
    SlowDrive& operator=(const SlowDrive&) = delete;

    // Holds the watched reads from now on (true) or lets them go (false).
    void Hold(bool hold);
    // The watched reads so far, and those being held now.
    std::int64_t Reads() const;
    int Held() const;
    // Waits until at least `count` reads are held (false after `limit`).
    bool WaitUntilHeld(int count, std::chrono::seconds limit = std::chrono::seconds(20)) const;
};

// The first cell of a chapter (from 0) of a title of a title set (both from 1), from the
// disc's information file: its first sector and that of its last video object unit, in the
// title set's video objects (sector n lies at byte n x 2048 of the first file of a small
// disc); -1 when unknown.
struct ChapterCell {
    std::int64_t first = -1, lastUnit = -1;
};
ChapterCell FirstCellOf(const std::string& discRoot, int titleSet, int title, int chapter);

}  // namespace testsupport
