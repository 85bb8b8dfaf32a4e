#pragma once
// Which directory entries the scan lists, decided by the name alone.

#include <string_view>

namespace kelo::scan {

enum class EntryKind { Ignored, HeadTexture, HeadMesh };

// Classifies a directory entry by its name alone, case-sensitively and byte for byte:
// "bmp"/"BMP" at the end and 'C'/'c' first is a head texture; "skn"/"SKN" at the end with
// "HEAD" strictly between the second and third '-' is a head mesh; anything else is ignored.
[[nodiscard]] EntryKind ClassifyEntryName(std::string_view name);

}  // namespace kelo::scan
