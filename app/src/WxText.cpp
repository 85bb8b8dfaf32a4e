/*
 * Converts between the program's UTF-8 bytes and the toolkit's strings.
 */
#include "app/WxText.h"

namespace kelo {

wxString ToWx(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 gives an empty string for malformed input; Latin-1 has a character for every byte.
    if (text.empty()) {
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    }
    return text;
}

std::string FromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

}  // namespace kelo
