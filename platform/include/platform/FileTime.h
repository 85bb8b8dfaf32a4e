#pragma once
// File times as the watcher and the scan need them.

#include <cstdint>
#include <string>

namespace kelo::platform {

// What stat() says of a file: modification time at full precision, and size.
struct FileStamp {
    int64_t seconds = 0;      // whole seconds since 1970-01-01 00:00:00 UTC
    int64_t nanoseconds = 0;  // the fraction of that second
    int64_t size = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// True when the file can be opened for reading now. It opens without waiting (a FIFO with no
// writer is not waited for) and never as a controlling terminal.
[[nodiscard]] bool CanOpenForReading(const std::string& path);

// Calendar seconds clamped to a signed 32-bit value: -1 for a time before 1970.
[[nodiscard]] int32_t ToCalendarSeconds(int64_t seconds);

// `t` (seconds since 1970, UTC) as local time with strftime `format`; empty when the time
// cannot be expressed as local time.
[[nodiscard]] std::string FormatLocalTime(int64_t t, const char* format);

}  // namespace kelo::platform
