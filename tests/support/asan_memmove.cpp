// Linked into every test program of the AddressSanitizer build (tests/CMakeLists.txt).
//
// The sanitizer answers a memmove called from the libraries it does not instrument (the
// demuxer and decoder libraries among them) with its own: it checks both ranges, as it
// must, and then copies one byte at a time. The demuxer library inserts each out-of-order
// stamp into its seek index with a memmove of every entry after it, so a test that feeds it
// thousands of such stamps spent most of its processor time in that loop (the sub-picture
// bomb tests: about a twentieth of the whole test stage).
//
// This memmove takes the sanitizer's place (its own is a weak symbol): it checks both
// ranges the same way, then copies with the C library's. A range that is not wholly
// addressable, or a call before the C library's is known, goes to the sanitizer's own,
// which reports it exactly as before. Nothing is checked less.
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstddef>

extern "C" void* __interceptor_memmove(void* to, const void* from, std::size_t size);

namespace {

using Move = void* (*)(void*, const void*, std::size_t);
std::atomic<Move> gLibcMove{nullptr};

// Looked up once at start; dlsym may itself move bytes, which then take the sanitizer's path.
__attribute__((constructor)) void FindLibcMove() {
    gLibcMove.store(reinterpret_cast<Move>(dlsym(RTLD_NEXT, "memmove")), std::memory_order_release);
}

}  // namespace

extern "C" void* memmove(void* to, const void* from, std::size_t size) {
    // Below this the byte loop costs no more than the checks.
    constexpr std::size_t kSmall = 64;
    if (size >= kSmall) {
        const Move move = gLibcMove.load(std::memory_order_acquire);
        if (move && !__asan_region_is_poisoned(to, size) && !__asan_region_is_poisoned(const_cast<void*>(from), size))
            return move(to, from, size);
    }
    return __interceptor_memmove(to, from, size);
}
