/*
 * Sorts names by suffix first, then by the first letter for textures or the dash-separated fields
 * for meshes, without touching the file system.
 */
#include "scan/EntryKind.h"

namespace kelo::scan {

namespace {

bool IsHeadMeshName(std::string_view name) {
    const size_t first = name.find('-');
    if (first == std::string_view::npos) {
        return false;
    }
    const size_t second = name.find('-', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    const size_t third = name.find('-', second + 1);
    if (third == std::string_view::npos) {
        return false;
    }
    // In "a-b-HEAD-c.skn" the dashes are at 1, 3 and 8, so substr(4, 4) gives "HEAD"; later dashes
    // do not matter.
    return name.substr(second + 1, third - second - 1) == "HEAD";
}

}  // namespace

EntryKind ClassifyEntryName(std::string_view name) {
    if (name.ends_with("bmp") || name.ends_with("BMP")) {
        // The matched suffix means the name is not empty, which front() requires.
        const bool head = name.front() == 'C' || name.front() == 'c';
        return head ? EntryKind::HeadTexture : EntryKind::Ignored;
    }
    if ((name.ends_with("SKN") || name.ends_with("skn")) && IsHeadMeshName(name)) {
        return EntryKind::HeadMesh;
    }
    return EntryKind::Ignored;
}

}  // namespace kelo::scan
