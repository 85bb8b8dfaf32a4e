#pragma once
// The UV layout's line colour as the settings file keeps it, beside the recent directories:
// "UvLineColor=RRGGBBAA" in its "[View]" group, in hexadecimal as kelotool uvmap --line
// takes it. Read at start; written when the user picks a colour.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace kelo {

struct UvLineColour {
    uint32_t colour = 0;  // 0x00RRGGBB
    uint8_t opacity = 0xFF;
    friend bool operator==(const UvLineColour&, const UvLineColour&) = default;
};

// RRGGBBAA, or RRGGBB (opaque), in hexadecimal of either case; nothing for anything else.
[[nodiscard]] std::optional<UvLineColour> ParseUvLineColour(std::string_view text);
// RRGGBBAA in lower-case hexadecimal.
[[nodiscard]] std::string UvLineColourText(const UvLineColour& colour);

// The colour the settings file at `path` keeps; nothing when it keeps none that can be read
// (no file, no entry, a value of another form): the program's own colour stays. What the file
// holds besides is not looked at here.
[[nodiscard]] std::optional<UvLineColour> ReadUvLineColour(const std::string& path);
// Keeps `colour` in the settings file at `path`, read again first and every other line left
// as it was; a file that cannot be read is not written over. Why not, when it is not kept.
platform::Result SaveUvLineColour(const std::string& path, const UvLineColour& colour);

}  // namespace kelo
