/*
 * Joins the listing and the name rules, for a whole directory or for one entry. Both functions
 * leave out special files and use ClassifyEntryName, so they must keep the same filter to agree.
 */
#include "scan/HeadEntries.h"

#include <utility>

#include "scan/DirectoryEntries.h"
#include "scan/EntryKind.h"

namespace kelo::scan {

HeadEntries CollectHeadEntries(const std::string& directory) {
    HeadEntries found;
    const std::string prefix = DirectoryWithSeparator(directory);
    for (std::string& name : ListDirectoryEntries(directory, ListedEntries::WithoutSpecialFiles)) {
        const EntryKind kind = ClassifyEntryName(name);
        if (kind == EntryKind::Ignored) {
            continue;
        }
        // The path is built before the name is moved into the entry below.
        std::string path = prefix + name;
        auto& list = kind == EntryKind::HeadTexture ? found.textures : found.meshes;
        list.push_back({std::move(name), std::move(path)});
    }
    return found;
}

EntryKind HeadEntryKindAt(const std::string& directory, std::string_view name) {
    const EntryKind kind = ClassifyEntryName(name);
    // The entries CollectHeadEntries keeps.
    if (kind == EntryKind::Ignored ||
        !IsListedEntry(directory, name, ListedEntries::WithoutSpecialFiles)) {
        return EntryKind::Ignored;
    }
    return kind;
}

}  // namespace kelo::scan
