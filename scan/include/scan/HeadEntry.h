#pragma once
// One listed head file and the order the Tool Box lists keep.

#include <string>
#include <vector>

namespace kelo::scan {

// A listed file: its name as the file system gave it, and the full path built from it.
struct HeadEntry {
    std::string name;
    std::string path;
};

// The order of the Tool Box lists: ascending by the names' bytes (unsigned), so upper case
// sorts before lower case and names that are not valid UTF-8 still have a fixed place.
[[nodiscard]] bool ListOrderLess(const HeadEntry& a, const HeadEntry& b);

// The entry a list in that order shows first (of equal names, the one met first, as a stable
// sort keeps them), or null when there are none.
[[nodiscard]] const HeadEntry* FirstInListOrder(const std::vector<HeadEntry>& entries);

}  // namespace kelo::scan
