#pragma once
// Which file a path names now and what it looked like: enough to tell any save from none,
// also a new file renamed over the old one with the same size and time stamp (file systems
// stamp new files from a clock that may not have moved since the last save).

#include <cstdint>
#include <string>

#include "platform/FileTime.h"

struct stat;

namespace kelo::platform {

struct FileVersion {
    FileStamp stamp;
    uint64_t device = 0;
    uint64_t inode = 0;

    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// Fills `version` from one stat() and returns true, or returns false when the file cannot be
// examined.
bool ReadFileVersion(const std::string& path, FileVersion& version);
// The same from what stat() or fstat() filled in.
FileVersion FileVersionOf(const struct ::stat& st);

}  // namespace kelo::platform
