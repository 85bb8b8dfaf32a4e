#pragma once
// What a scan of a directory selects first, for callers that have no lists to fill (the
// command-line tool): the head texture made current and the head mesh loaded.

#include <string>

#include "scan/HeadEntries.h"

namespace kelo::scan {

// Full paths, each empty when the directory has no file of that kind.
struct FirstSelection {
    std::string texture;
    std::string mesh;
};

// The first texture and the first mesh of `found` in list order.
[[nodiscard]] FirstSelection FirstSelectionOf(const HeadEntries& found);

// Enumerates `directory` as a scan does and gives what it would select first; both empty
// when the directory cannot be read.
[[nodiscard]] FirstSelection ScanFirstSelection(const std::string& directory);

}  // namespace kelo::scan
