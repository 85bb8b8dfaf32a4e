#pragma once
// Only regular files are read as meshes and textures: a FIFO or a device would block the
// read or never end, and a directory or socket holds no bytes to read.

#include <string>

namespace kelo::platform {

// Why a file of `mode` (a stat's st_mode) is not read, naming what it is ("a FIFO, not a
// regular file"); empty for a regular file.
[[nodiscard]] std::string NotRegularFileReason(unsigned mode);

// The same for what `path` names now, links followed; empty for a regular file and for a
// path that cannot be examined (the open that follows says why).
[[nodiscard]] std::string NotRegularFileReason(const std::string& path);

}  // namespace kelo::platform
