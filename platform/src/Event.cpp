#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/Clock.h"
#include "platform/Wait.h"

namespace kelo::platform {

// The eventfd counter holds 0 (not signalled) or more (signalled); every Set() adds one, so
// racing sets can leave it above 1, and a reset or an auto-reset wait drains it whole.
Event::Event(ResetMode mode, bool initiallySignalled) : m_mode(mode) {
    m_fd = eventfd(initiallySignalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Event::~Event() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void Event::Set() {
    if (m_fd < 0) {
        return;
    }
    const uint64_t one = 1;
    // Any non-zero count means signalled, so adding to one already signalled changes nothing.
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

void Event::Reset() {
    if (m_fd < 0) {
        return;
    }
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = read(m_fd, &value, sizeof value);
}

bool Event::TryConsume() {
    if (m_fd < 0) {
        return false;
    }
    if (m_mode == ResetMode::Auto) {
        uint64_t value = 0;
        return read(m_fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

bool Event::Wait(int timeoutMs) {
    if (m_fd < 0) {
        return false;
    }
    const uint32_t start = TimeGetTime();
    const int descriptor[] = {m_fd};
    for (;;) {
        const int remaining = RemainingTimeout(start, timeoutMs);
        if (WaitForFirstReadable(descriptor, remaining) != 0) {
            return false;
        }
        // Another waiter may have taken an auto-reset signal first: wait on for the rest.
        if (TryConsume()) {
            return true;
        }
        if (remaining == 0) {
            return false;
        }
    }
}

}  // namespace kelo::platform
