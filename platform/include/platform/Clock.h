#pragma once
#include <cstdint>

namespace kelo::platform {

// Milliseconds of the monotonic clock, wrapping at 2^32 like the multimedia timer.
[[nodiscard]] uint32_t TimeGetTime();

}  // namespace kelo::platform
