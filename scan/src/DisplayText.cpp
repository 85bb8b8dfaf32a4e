/*
 * Walks the bytes from the front, copying each well-formed UTF-8 sequence whole and putting U+FFFD
 * in place of a byte that starts none. ValidSequenceLength judges only the front of what remains,
 * and every turn removes at least one byte, so the loop ends.
 */
#include "scan/DisplayText.h"

#include <cstddef>
#include <cstdint>

namespace kelo::scan {

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one
// (stray continuation bytes, overlong forms, surrogates and values past U+10FFFF).
size_t ValidSequenceLength(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const auto continuation = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        const uint8_t second = byte(1);
        // After E0 a second byte below A0 would be an overlong form, and after ED one from A0 up
        // would encode a surrogate.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        const uint8_t second = byte(1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

}  // namespace

std::string DisplayText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t length = ValidSequenceLength(bytes);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            // Only the lead byte is dropped, so valid text right after it survives: C3 28 gives
            // U+FFFD and then "(", while a cut-off E2 82 gives two U+FFFD.
            bytes.remove_prefix(1);
        } else {
            text += bytes.substr(0, length);
            bytes.remove_prefix(length);
        }
    }
    return text;
}

}  // namespace kelo::scan
