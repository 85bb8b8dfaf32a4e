#pragma once
// Entry names as text a list can show.

#include <string>
#include <string_view>

namespace kelo::scan {

// `bytes` as valid UTF-8 for display: each byte that does not start a valid sequence
// becomes U+FFFD. The entry keeps the original bytes for loading.
[[nodiscard]] std::string DisplayText(std::string_view bytes);

}  // namespace kelo::scan
