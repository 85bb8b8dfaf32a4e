// A file that declares far more records than it holds must fail before anything is
// allocated for them. The global allocator is replaced here to see the largest request.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "mesh/CMeshList.h"

using namespace kelo;

namespace {
std::atomic<size_t> g_largest{0};
}

// AddressSanitizer brings its own allocator; there the test is skipped.
#if !defined(__SANITIZE_ADDRESS__)
void* operator new(size_t size) {
    size_t seen = g_largest.load();
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return ::operator new(size);
}
// Both forms come from operator new above, which takes its memory from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
#endif

TEST(SknAllocation, CountsTheFileCannotHoldAllocateNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocator cannot be watched under AddressSanitizer";
#endif
    const std::string cases[] = {
        "a b 1 f 700000000 0 1 2 a b c d e f 3 0 0 0 0 0 0 p 0",
        "a b 1 f 0 a b c d e f 2000000000 0 0 0 0 0 0 p 0 ",
        "a b 1 f 0 a b c d e f 3 0 0 0 0 0 0 p 2000000000 1 2 3 4 5 6 ",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        CMeshList list;
        g_largest = 0;
        EXPECT_FALSE(list.ReadSknBytes(text));
        EXPECT_LT(g_largest.load(), size_t{4096});
    }
}
