#pragma once
// Runs body(0) .. body(n - 1) on the calling thread and a set of part threads that the whole
// program shares, and returns when all have finished: true, or false when a body threw (its
// exception is dropped). The threads (named "kelo-parts") are made once, on first use, and
// wait between calls: making threads for each call (three a frame for a large mesh) cost more
// than the parts. They are joined at exit, each once it has finished the part it holds. The
// caller takes parts too, so every call finishes even with no part thread to help (none could
// be made, they are all busy with another call's parts, or the exit has joined them); parts
// must not wait for each other.

#include <atomic>

namespace kelo::platform {

// Makes the part threads now rather than at the first call. A thread cannot be made while
// another thread loads a shared library (the loader holds a lock that both need), so a program
// about to load a large one (the software renderer) beside a parallel read starts them first.
void StartPartThreads();

namespace detail {
// Runs run(context, k) for every k in [0, n) as ParallelFor does; run must not throw.
void RunInParts(unsigned n, void (*run)(const void* context, unsigned k), const void* context);
}  // namespace detail

template <typename Body>
bool ParallelFor(unsigned n, const Body& body) {
    struct Context {
        const Body* body;
        std::atomic<bool>* threw;
    };
    std::atomic<bool> threw{false};
    const Context context{&body, &threw};
    detail::RunInParts(
        n,
        [](const void* p, unsigned k) {
            const auto& c = *static_cast<const Context*>(p);
            try {
                (*c.body)(k);
            } catch (...) {
                c.threw->store(true);
            }
        },
        &context);
    return !threw.load();
}

}  // namespace kelo::platform
