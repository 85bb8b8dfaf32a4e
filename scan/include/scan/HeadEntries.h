#pragma once
// The head textures and head meshes one enumeration of a directory found.

#include <string>
#include <string_view>
#include <vector>

#include "scan/EntryKind.h"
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

// What a scan of `directory` would list the entry `name` as if it enumerated now: Ignored
// when the name follows no rule or `directory` holds no such entry. For following one
// entry's changes without enumerating the whole directory again.
[[nodiscard]] EntryKind HeadEntryKindAt(const std::string& directory, std::string_view name);

}  // namespace kelo::scan
