/*
 * Millisecond readings for measuring elapsed time, unmoved by changes to the system date.
 */
#include "platform/Clock.h"

#include <ctime>

namespace kelo::platform {

uint32_t TimeGetTime() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                        static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Wraps to 0 after 4294967295 ms (about 49.7 days); unsigned subtraction of readings survives
    // one wrap.
    return static_cast<uint32_t>(ms);
}

}  // namespace kelo::platform
