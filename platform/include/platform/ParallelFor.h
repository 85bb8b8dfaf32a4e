#pragma once
// Runs body(0) .. body(n - 1) at once, one thread each (the caller's thread takes the
// first and any that no new thread could be made for), and returns when all have
// finished: true, or false when a body threw (its exception is dropped).

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace kelo::platform {

template <typename Body>
bool ParallelFor(unsigned n, const Body& body) {
    std::atomic<bool> threw{false};
    const auto guarded = [&body, &threw](unsigned k) {
        try {
            body(k);
        } catch (...) {
            threw = true;
        }
    };
    std::vector<std::thread> workers;
    try {
        workers.reserve(n > 0 ? n - 1 : 0);
    } catch (...) {
        // No room to hold threads: every body runs here, in turn.
        for (unsigned k = 0; k < n; ++k) {
            guarded(k);
        }
        return !threw.load();
    }
    for (unsigned k = 1; k < n; ++k) {
        try {
            workers.emplace_back(guarded, k);
        } catch (const std::system_error&) {
            guarded(k);
        }
    }
    if (n > 0) {
        guarded(0);
    }
    for (std::thread& t : workers) {
        t.join();
    }
    return !threw.load();
}

}  // namespace kelo::platform
