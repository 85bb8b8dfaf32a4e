/*
 * Picks the smallest name of each kind from a collected listing, without sorting it, and gives its
 * path, or an empty string when that kind has no entry.
 */
#include "scan/FirstSelection.h"

namespace kelo::scan {

namespace {

std::string PathOfFirst(const std::vector<HeadEntry>& entries) {
    const HeadEntry* first = FirstInListOrder(entries);
    return first != nullptr ? first->path : std::string();
}

}  // namespace

FirstSelection FirstSelectionOf(const HeadEntries& found) {
    return {PathOfFirst(found.textures), PathOfFirst(found.meshes)};
}

FirstSelection ScanFirstSelection(const std::string& directory) {
    return FirstSelectionOf(CollectHeadEntries(directory));
}

}  // namespace kelo::scan
