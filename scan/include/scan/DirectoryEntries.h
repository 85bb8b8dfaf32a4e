#pragma once
// A directory's entries as the file system reports them, and the paths built from them.

#include <string>
#include <string_view>
#include <vector>

namespace kelo::scan {

// Which entries a listing keeps.
enum class ListedEntries {
    All,
    // FIFOs, sockets and devices left out (links followed): none is a mesh or an image, and
    // reading one could wait for ever. Directories stay, listed like files as ever, and so
    // do names stat cannot follow (a dangling link, a loop of links): their loads say why.
    WithoutSpecialFiles,
};

// The entries of `directory` except "." and "..", in the file system's own order, as the
// bytes it reports. Empty when the directory cannot be read.
[[nodiscard]] std::vector<std::string> ListDirectoryEntries(
    const std::string& directory, ListedEntries which = ListedEntries::All);

// Whether `directory` holds an entry `name` now that a listing of `which` would keep: what
// the listing would say of that one name, without reading the whole directory.
[[nodiscard]] bool IsListedEntry(const std::string& directory, std::string_view name,
                                 ListedEntries which = ListedEntries::All);

// `directory` with one "/" after it; a directory that already ends in "/" (the root) is
// kept as it is, so paths built from it never hold "//".
[[nodiscard]] std::string DirectoryWithSeparator(std::string_view directory);

}  // namespace kelo::scan
