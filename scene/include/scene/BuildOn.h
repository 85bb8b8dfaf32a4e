#pragma once
// Where a large mesh's overlay structure (the picker's trees, the seams) is built.

namespace kelo {

enum class BuildOn {
    // Shared out to the part threads (platform::ParallelFor), the calling thread among them.
    Parts,
    // On the calling thread alone: the same answers, for a caller that must leave the part
    // threads to others, and what the shared build is held to.
    CallingThread,
};

}  // namespace kelo
