/*
 * Waits until one of several descriptors is readable and returns its index, keeping to one overall
 * time limit even when signals interrupt the poll.
 */
#include "platform/Wait.h"

#include <poll.h>

#include <cerrno>
#include <vector>

#include "platform/Clock.h"

namespace kelo::platform {

int RemainingTimeout(uint32_t startMs, int timeoutMs) {
    if (timeoutMs == kWaitInfinite) {
        return kWaitInfinite;
    }
    // Unsigned subtraction stays right when the millisecond counter wraps: a start of 0xFFFFFFF0
    // and a present time of 0x10 give 32 elapsed, so a timeout of 100 has 68 left.
    const uint32_t elapsed = TimeGetTime() - startMs;
    return elapsed >= static_cast<uint32_t>(timeoutMs) ? 0 : timeoutMs - static_cast<int>(elapsed);
}

int WaitForFirstReadable(std::span<const int> descriptors, int timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(descriptors.size());
    for (const int fd : descriptors) {
        if (fd < 0) {
            return kWaitFailed;
        }
        fds.push_back(pollfd{fd, POLLIN, 0});
    }
    const uint32_t start = TimeGetTime();
    for (;;) {
        const int r = poll(fds.data(), fds.size(), RemainingTimeout(start, timeoutMs));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return kWaitFailed;
        }
        if (r == 0) {
            return kWaitTimedOut;
        }
        // The lowest index wins. POLLIN is tested before the error flags, so data still buffered
        // after the other end hung up is reported as readable.
        for (size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) != 0) {
                return static_cast<int>(i);
            }
            // A broken descriptor would be reported readable-or-not forever; waiting on it
            // again would spin, so it fails the wait instead.
            if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return kWaitFailed;
            }
        }
    }
}

}  // namespace kelo::platform
