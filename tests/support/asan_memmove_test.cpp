// The test programs' memmove under AddressSanitizer (asan_memmove.cpp): it moves what the
// C library's moves, overlapping either way, and a range that runs past its block is still
// reported. It is reached as the libraries reach it, through the dynamic linker, so that
// the compiler cannot put the sanitizer's own call in its place.
#include <dlfcn.h>

#include <cstddef>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMACAST_TEST_ASAN 1
#endif
#endif

#ifdef LUMACAST_TEST_ASAN

namespace {

using Move = void* (*)(void*, const void*, std::size_t);

Move LinkedMove() { return reinterpret_cast<Move>(dlsym(RTLD_DEFAULT, "memmove")); }

TEST(AsanMemmove, MovesOverlappingRangesEitherWay) {
    const Move move = LinkedMove();
    ASSERT_NE(move, nullptr);
    // Sizes on both sides of where it stops taking the sanitizer's byte loop.
    for (std::size_t size : {std::size_t(1), std::size_t(63), std::size_t(64), std::size_t(4096), std::size_t(100000)})
        for (std::ptrdiff_t shift : {-7, -1, 1, 13, 4096}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", shift " + std::to_string(shift));
            std::vector<unsigned char> bytes(size + 2 * 4096 + 64);
            std::iota(bytes.begin(), bytes.end(), 0);
            std::vector<unsigned char> expected = bytes;
            const std::size_t from = 4096 + 32, to = std::size_t(std::ptrdiff_t(from) + shift);
            for (std::size_t i = 0; i < size; ++i)
                expected[shift > 0 ? to + size - 1 - i : to + i] = bytes[shift > 0 ? from + size - 1 - i : from + i];
            EXPECT_EQ(move(bytes.data() + to, bytes.data() + from, size), bytes.data() + to);
            EXPECT_EQ(bytes, expected);
        }
}

TEST(AsanMemmoveDeathTest, AMoveOnePastItsBlockIsStillReported) {
    const Move move = LinkedMove();
    ASSERT_NE(move, nullptr);
    for (std::size_t size : {std::size_t(16), std::size_t(4096)}) {
        SCOPED_TRACE(size);
        EXPECT_DEATH(
            {
                auto block = std::make_unique<unsigned char[]>(size);
                std::vector<unsigned char> target(size + 1);
                move(target.data(), block.get(), size + 1);
            },
            "heap-buffer-overflow");
        EXPECT_DEATH(
            {
                auto block = std::make_unique<unsigned char[]>(size);
                std::vector<unsigned char> source(size + 1);
                move(block.get(), source.data(), size + 1);
            },
            "heap-buffer-overflow");
    }
}

}  // namespace

#endif
