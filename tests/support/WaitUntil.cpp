#include "WaitUntil.h"

#include <thread>

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // A short pause between checks leaves the core to the thread the test waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
