#pragma once
// The head textures and head meshes one enumeration of a directory found.

#include <string>
#include <vector>

#include "scan/HeadEntry.h"

namespace kelo::scan {

// What one enumeration found, each kind in the order it was met.
struct HeadEntries {
    std::vector<HeadEntry> textures;
    std::vector<HeadEntry> meshes;
};

// Enumerates `directory` and classifies each entry but the special files (see
// ListedEntries::WithoutSpecialFiles). An unreadable directory gives none.
[[nodiscard]] HeadEntries CollectHeadEntries(const std::string& directory);

}  // namespace kelo::scan
