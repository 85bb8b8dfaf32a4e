#include "SknScanner.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace kelo {

namespace mesh_detail {

bool ConvertOutOfRange(const char* first, const char* last, float& out) {
    // The application's toolkit may switch the C locale; the stream's is the classic one.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string text(first, last);
    char* end = nullptr;
    const float value = strtof_l(text.c_str(), &end, classic);
    if (end != text.c_str() + text.size() || std::isinf(value)) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace mesh_detail

}  // namespace kelo
