#pragma once
// A broken invariant stops the run the way a sanitizer finding does, so libFuzzer keeps
// the input that broke it.

#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
