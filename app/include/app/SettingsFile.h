#pragma once
// The settings file, read and written by the program itself: "[group]" lines and "key=value"
// entries, with the quoting and backslash escapes of the files earlier versions wrote through
// the toolkit, so those read as they were. A line that cannot be read is ignored, never
// reported through a box that would hold the start back, and kept: writing replaces only the
// entries the program owns and leaves every other line byte for byte.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Result.h"

namespace kelo {

class SettingsFile {
public:
    // Bigger than any settings file the program writes by far; a bigger file is not one of
    // them, and is neither read nor written over.
    static constexpr size_t kMaxFileSize = 1 << 20;

    using Entry = std::pair<std::string, std::string>;  // key, value

    // The file at `path` as it is now; a file that does not exist reads as empty. One that
    // cannot be read at all (a directory, a device, no permission, too large) reads as empty
    // with Problem() saying why, and must not be written over.
    [[nodiscard]] static SettingsFile Read(const std::string& path);

    // Why the file could not be read at all; empty when it could (or did not exist).
    [[nodiscard]] const std::string& Problem() const { return m_problem; }
    // The numbers (from 1) of the lines that could not be read.
    [[nodiscard]] std::vector<size_t> UnreadableLines() const;

    // The readable entries of `group`, in file order (a group may appear more than once).
    [[nodiscard]] std::vector<Entry> Entries(std::string_view group) const;

    // Replaces the readable entries of `group` that `own` accepts by `entries`: where the
    // first of them stood, else after the group's last entry, else in a new group at the end.
    void ReplaceEntries(std::string_view group, const std::function<bool(std::string_view)>& own,
                        const std::vector<Entry>& entries);

    // Writes every line to `path`, whole or not at all (platform::WriteWholeFile): a symbolic
    // link there stays and the file it names is replaced, its mode kept. A failure, with
    // the old file untouched, says why.
    platform::Result Write(const std::string& path) const;

    // The file's text as Write would put it.
    [[nodiscard]] std::string Text() const;

private:
    enum class Kind { Other, Group, Entry, Unreadable };  // Other: blank line or comment
    struct Line {
        std::string text;  // as read, without its line end
        Kind kind = Kind::Other;
        std::string group;  // the group it is in (of a group line: its own name)
        std::string key;
        std::string value;  // unescaped
    };
    static Line Parse(std::string text, const std::string& group);

    std::vector<Line> m_lines;
    std::string m_problem;
};

// Makes the folders the settings file at `path` lies in where they are missing: on a fresh
// account the configuration folder may not exist yet. What is made is the user's alone.
void MakeSettingsFolder(const std::string& path);

}  // namespace kelo
