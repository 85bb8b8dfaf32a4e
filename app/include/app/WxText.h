#pragma once
// The program's strings are bytes; the toolkit wants Unicode. Valid UTF-8 converts as it is,
// other bytes as Latin-1, so a name the file system gave never turns into an empty label.

#include <wx/string.h>

#include <string>
#include <string_view>

namespace kelo {

[[nodiscard]] wxString ToWx(std::string_view bytes);
[[nodiscard]] std::string FromWx(const wxString& text);

}  // namespace kelo
