/*
 * Small helpers that probe whether a path opens for reading, narrow 64-bit seconds to 32 bits and
 * format a time in the local zone.
 */
#include "platform/FileTime.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace kelo::platform {

bool CanOpenForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// Saturates instead of wrapping: 3000000000 gives 2147483647, and every negative input gives -1.
int32_t ToCalendarSeconds(int64_t seconds) {
    if (seconds < 0) {
        return -1;
    }
    if (seconds > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(seconds);
}

std::string FormatLocalTime(int64_t t, const char* format) {
    const time_t value = static_cast<time_t>(t);
    tm local{};
    if (localtime_r(&value, &local) == nullptr) {
        return {};
    }
    char buffer[256];
    // strftime returns 0 when the text does not fit the buffer, which yields an empty string.
    const size_t n = strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

}  // namespace kelo::platform
