#include "SknScanner.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace kelo {

namespace mesh_detail {

namespace {

// The application's toolkit may switch the process's C locale; the stream's is the classic
// one. Made before main and freed at exit, after every thread that parses has ended (the
// part threads are joined by an exit step registered later, so it runs first).
class ClassicLocale {
public:
    ClassicLocale() : m_locale(newlocale(LC_ALL_MASK, "C", nullptr)) {}
    ~ClassicLocale() {
        if (m_locale != nullptr) {
            freelocale(m_locale);
        }
    }
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

    [[nodiscard]] locale_t Get() const { return m_locale; }

private:
    locale_t m_locale;
};

const ClassicLocale g_classic;

}  // namespace

bool ConvertOutOfRange(const char* first, const char* last, float& out) {
    const std::string text(first, last);
    char* end = nullptr;
    const float value = strtof_l(text.c_str(), &end, g_classic.Get());
    if (end != text.c_str() + text.size() || std::isinf(value)) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace mesh_detail

}  // namespace kelo
