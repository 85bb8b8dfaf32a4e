/*
 * Lists a directory and sorts its names into head textures, head meshes and ignored entries by
 * spelling alone, without opening a file. CollectHeadEntries reads the names, classifies each and
 * stores the wanted ones with their full paths in the order readdir gave them; ListOrderLess is
 * the comparison for sorting them. Names stay raw bytes throughout, and DisplayText makes valid
 * UTF-8 of such bytes.
 */
#include "app/DirectoryScan.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>

namespace {

bool EndsWith(std::string_view name, std::string_view tail) {
    return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
}

// The part between the second and third hyphen must be exactly HEAD: "a-b-HEAD-c.skn" passes,
// while "a-b-HEAD.skn" has no third hyphen and fails.
bool IsHeadMeshName(std::string_view name) {
    const size_t first = name.find('-');
    if (first == std::string_view::npos) {
        return false;
    }
    const size_t second = name.find('-', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    const size_t third = name.find('-', second + 1);
    if (third == std::string_view::npos) {
        return false;
    }
    return name.substr(second + 1, third - second - 1) == "HEAD";
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one
// (stray continuation bytes, overlong forms, surrogates and values past U+10FFFF).
size_t ValidSequenceLength(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const auto continuation = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
    // The first byte is read without a length check, so `s` must not be empty; the loop in
    // DisplayText sees to that.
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
        // After E0, a second byte below A0 would encode a value that fits two bytes; after ED, one
        // from A0 up would be a surrogate.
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
        // After F0, a second byte below 90 would encode a value that fits three bytes; after F4,
        // one from 90 up would pass U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

}  // namespace

EntryKind ClassifyEntryName(std::string_view name) {
    // Endings match in all lower or all upper case, so "c1.Bmp" is ignored. A match means at least
    // three characters, so front() has one to read.
    if (EndsWith(name, "bmp") || EndsWith(name, "BMP")) {
        const bool head = name.front() == 'C' || name.front() == 'c';
        return head ? EntryKind::HeadTexture : EntryKind::Ignored;
    }
    if ((EndsWith(name, "SKN") || EndsWith(name, "skn")) && IsHeadMeshName(name)) {
        return EntryKind::HeadMesh;
    }
    return EntryKind::Ignored;
}

// A directory that cannot be opened gives the same empty list as one without entries.
// Subdirectories are listed like files.
std::vector<std::string> ListDirectoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    return names;
}

std::string DirectoryWithSeparator(std::string_view directory) {
    std::string result(directory);
    if (!EndsWith(result, "/")) {
        result += '/';
    }
    return result;
}

HeadEntries CollectHeadEntries(const std::string& directory) {
    HeadEntries found;
    const std::string prefix = DirectoryWithSeparator(directory);
    for (std::string& name : ListDirectoryEntries(directory)) {
        const EntryKind kind = ClassifyEntryName(name);
        if (kind == EntryKind::Ignored) {
            continue;
        }
        // Built before the push below, which moves `name` away.
        std::string path = prefix + name;
        auto& list = kind == EntryKind::HeadTexture ? found.textures : found.meshes;
        list.push_back({std::move(name), std::move(path)});
    }
    return found;
}

bool ListOrderLess(const HeadEntry& a, const HeadEntry& b) {
    // std::string compares through char_traits<char>, which orders bytes as unsigned char.
    return a.name < b.name;
}

std::string DisplayText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t length = ValidSequenceLength(bytes);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character after a bad byte survives: C3 followed
            // by "A" gives the replacement character, then "A".
            bytes.remove_prefix(1);
        } else {
            text += bytes.substr(0, length);
            bytes.remove_prefix(length);
        }
    }
    return text;
}
