#pragma once
// File names as text that is safe to show: in a terminal line, the status bar, a box or a
// list. A name is any bytes but "/" and NUL, so one could end a line early, move the cursor
// or recolour a terminal, or not be text at all.

#include <string>
#include <string_view>

namespace kelo::platform {

// `bytes` as valid UTF-8 on one line: control characters escaped the way C writes them
// ("\n", "\t", "\x1b"; the C1 controls and the line, paragraph and direction marks that
// reorder or break a line as "\u009b", "\u2028", "\u202e"), and each byte that does not
// start a valid UTF-8 sequence as U+FFFD. The original bytes stay what is opened.
[[nodiscard]] std::string ShownName(std::string_view bytes);

}  // namespace kelo::platform
