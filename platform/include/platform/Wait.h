#pragma once
// Waiting on several descriptors at once, lowest index first.

#include <cstdint>
#include <span>

#include "platform/Event.h"

namespace kelo::platform {

inline constexpr int kWaitTimedOut = -2;
inline constexpr int kWaitFailed = -1;

// Waits up to `timeoutMs` (kWaitInfinite: no limit) until one of `descriptors` is readable
// and returns the lowest readable index. kWaitTimedOut on time-out; kWaitFailed when the
// wait cannot be made or a descriptor is invalid or broken. Interrupted waits are resumed.
[[nodiscard]] int WaitForFirstReadable(std::span<const int> descriptors, int timeoutMs);

// What is left of `timeoutMs` since `startMs` (a TimeGetTime reading): kWaitInfinite stays
// kWaitInfinite, a spent time-out gives 0.
[[nodiscard]] int RemainingTimeout(uint32_t startMs, int timeoutMs);

}  // namespace kelo::platform
