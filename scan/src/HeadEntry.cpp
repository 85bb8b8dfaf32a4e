#include "scan/HeadEntry.h"

#include <algorithm>

namespace kelo::scan {

bool ListOrderLess(const HeadEntry& a, const HeadEntry& b) {
    // std::string compares through char_traits<char>, which orders bytes as unsigned char.
    return a.name < b.name;
}

const HeadEntry* FirstInListOrder(const std::vector<HeadEntry>& entries) {
    // min_element gives the first of equal smallest names, the one a stable sort puts first.
    const auto first = std::min_element(entries.begin(), entries.end(), ListOrderLess);
    return first != entries.end() ? &*first : nullptr;
}

}  // namespace kelo::scan
