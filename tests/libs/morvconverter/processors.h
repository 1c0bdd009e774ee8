#pragma once
// Pins the calling thread, and the converter's threads it starts, to some processors.
#include <sched.h>

namespace convtest {

// Runs the rest of the scope on the first `count` processors the test may use (0: all).
class Processors {
public:
    explicit Processors(int count) {
        sched_getaffinity(0, sizeof all_, &all_);
        if (count <= 0) return;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < count; ++cpu)
            if (CPU_ISSET(cpu, &all_)) CPU_SET(cpu, &some), ++n;
        sched_setaffinity(0, sizeof some, &some);
    }
    ~Processors() { sched_setaffinity(0, sizeof all_, &all_); }
    Processors(const Processors&) = delete;
    Processors& operator=(const Processors&) = delete;
    static int Usable() {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }

private:
    cpu_set_t all_{};
};

}  // namespace convtest
