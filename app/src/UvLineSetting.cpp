/*
 * Reads and writes the UV line colour and its opacity as one hexadecimal entry of the settings
 * file. Parsing takes six digits (colour, full opacity) or eight (colour, then opacity), while
 * saving writes eight, so a saved value reads back the same.
 */
#include "app/UvLineSetting.h"

#include <cstdio>

#include "app/SettingsFile.h"

namespace kelo {

namespace {

constexpr const char* kGroup = "View";
constexpr std::string_view kKey = "UvLineColor";

bool IsHex(std::string_view text) {
    // Empty text passes too; the caller's length check rules it out.
    return text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace

std::optional<UvLineColour> ParseUvLineColour(std::string_view text) {
    if ((text.size() != 6 && text.size() != 8) || !IsHex(text)) {
        return std::nullopt;
    }
    // Cannot throw: the text is 6 or 8 hex digits by now, which fit an unsigned long.
    const unsigned long value = std::stoul(std::string(text), nullptr, 16);
    if (text.size() == 6) {
        return UvLineColour{static_cast<uint32_t>(value), 0xFF};
    }
    // "11223380" gives colour 0x112233 and opacity 0x80.
    return UvLineColour{static_cast<uint32_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
}

std::string UvLineColourText(const UvLineColour& colour) {
    // Eight digits and the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%06x%02x", colour.colour & 0xFFFFFFu,
                  static_cast<unsigned>(colour.opacity));
    return text;
}

std::optional<UvLineColour> ReadUvLineColour(const std::string& path) {
    const SettingsFile file = SettingsFile::Read(path);
    std::optional<UvLineColour> kept;
    // The last entry wins, as a reader of the file would take it.
    for (const SettingsFile::Entry& entry : file.Entries(kGroup)) {
        if (entry.first == kKey) {
            // A malformed last entry also clears an earlier good one, and the result is then none.
            kept = ParseUvLineColour(entry.second);
        }
    }
    return kept;
}

platform::Result SaveUvLineColour(const std::string& path, const UvLineColour& colour) {
    MakeSettingsFolder(path);
    SettingsFile file = SettingsFile::Read(path);
    // Stops before the write, so a file that could not be read properly is not replaced.
    if (!file.Problem().empty()) {
        return platform::Result::Failure(file.Problem());
    }
    file.ReplaceEntries(kGroup, [](std::string_view key) { return key == kKey; },
                        {{std::string(kKey), UvLineColourText(colour)}});
    return file.Write(path);
}

}  // namespace kelo
