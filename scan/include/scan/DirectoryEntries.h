#pragma once
// A directory's entries as the file system reports them, and the paths built from them.

#include <string>
#include <string_view>
#include <vector>

namespace kelo::scan {

// Every entry of `directory` except "." and "..", files and subdirectories alike, in the
// file system's own order, as the bytes it reports. Empty when the directory cannot be read.
[[nodiscard]] std::vector<std::string> ListDirectoryEntries(const std::string& directory);

// `directory` with one "/" after it; a directory that already ends in "/" (the root) is
// kept as it is, so paths built from it never hold "//".
[[nodiscard]] std::string DirectoryWithSeparator(std::string_view directory);

}  // namespace kelo::scan
