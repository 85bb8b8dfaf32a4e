#pragma once
// Waiting on a condition another thread or process brings about, with a deadline.

#include <chrono>
#include <functional>

// Long enough for a loaded machine under a sanitizer; only a failing wait runs into it.
inline constexpr int kWaitDeadlineMs = 20000;
inline constexpr std::chrono::milliseconds kWaitDeadline{kWaitDeadlineMs};

// Checks `condition` until it holds or `timeout` has passed; true when it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kWaitDeadline);
