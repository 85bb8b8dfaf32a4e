/*
 * Keeps a list of directories, the latest added first and without duplicates, and mirrors it in a
 * group of the settings file. Load fills the list from the file; Add and Remove change it, raise
 * m_serial and call Save. While m_held is set, Save only notes that there is something to write,
 * and ReleaseSaves writes it later. Messages go through Tell into m_notice, and m_toldNotSaved,
 * set by both Load and Save, keeps Save from repeating that settings are not saved.
 */
#include "app/RecentDirectories.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/SettingsFile.h"
#include "platform/ShownName.h"

namespace kelo {

namespace {

constexpr const char* kGroup = "RecentDirectories";
constexpr std::string_view kKeyPrefix = "Directory";

std::string EntryKey(size_t index) {
    return std::string(kKeyPrefix) + std::to_string(index + 1);
}

// The group's "DirectoryN" entries are the program's own, whatever N an earlier version wrote.
bool IsOwnKey(std::string_view key) {
    return key.size() > kKeyPrefix.size() && key.substr(0, kKeyPrefix.size()) == kKeyPrefix &&
           std::all_of(key.begin() + static_cast<std::ptrdiff_t>(kKeyPrefix.size()), key.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Trailing slashes go, so that "/a/b/" and "/a/b" become one entry; the root "/" keeps its own.
std::string LexicallyNormal(const std::filesystem::path& path) {
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

std::string UnreadableText(const std::string& path, const std::vector<size_t>& lines) {
    constexpr size_t kNamed = 3;
    std::string text =
        "Settings " + platform::ShownName(path) + ": line" + (lines.size() > 1 ? "s " : " ");
    const size_t named = std::min(lines.size(), kNamed);
    for (size_t i = 0; i < named; ++i) {
        if (i > 0) {
            text += i + 1 == named && lines.size() <= kNamed ? " and " : ", ";
        }
        text += std::to_string(lines[i]);
    }
    if (lines.size() > kNamed) {
        text += " and " + std::to_string(lines.size() - kNamed) + " more";
    }
    return text + (lines.size() > 1 ? " cannot be read; they are ignored and kept"
                                    : " cannot be read; it is ignored and kept");
}

}  // namespace

// Returns an empty string when a relative path is given and the working directory cannot be found;
// Add then leaves the list alone.
std::string RecentDirectories::AbsoluteDirectory(const std::string& directory) {
    std::filesystem::path path(directory);
    if (path.is_relative()) {
        std::error_code error;
        const std::filesystem::path here = std::filesystem::current_path(error);
        if (error) {
            return {};
        }
        path = here / path;
    }
    std::string normal = LexicallyNormal(path);
    // ".." taken by the letter steps back over a symbolic link's name, not out of the
    // directory it leads to, and so can name another directory than the one given: then the
    // path with every link resolved is kept instead.
    struct stat given {};
    struct stat taken {};
    // With /a/link leading to /x/y, "/a/link/.." shortens to /a but opens /x; device and inode
    // differ, so /x is kept. A directory that does not exist keeps its shortened spelling.
    if (stat(directory.c_str(), &given) == 0 &&
        (stat(normal.c_str(), &taken) != 0 || given.st_dev != taken.st_dev ||
         given.st_ino != taken.st_ino)) {
        if (char* resolved = realpath(directory.c_str(), nullptr)) {
            normal = resolved;
            std::free(resolved);
        }
    }
    return normal;
}

void RecentDirectories::Tell(std::string text) {
    m_notice.text = std::move(text);
    // Raised even when the text is the same as before, so a repeated message still counts as a new
    // one.
    ++m_notice.serial;
}

void RecentDirectories::Load() {
    m_list.clear();
    ++m_serial;
    const std::string path = ConfigPath();
    const SettingsFile file = SettingsFile::Read(path);
    if (!file.Problem().empty()) {
        Tell("Settings " + platform::ShownName(path) + " cannot be read (" + file.Problem() +
             "); settings are not saved");
        m_toldNotSaved = true;
        return;
    }
    if (const std::vector<size_t> lines = file.UnreadableLines(); !lines.empty()) {
        Tell(UnreadableText(path, lines));
    }
    const std::vector<SettingsFile::Entry> entries = file.Entries(kGroup);
    // Keys are looked up by number, so the order of lines in the file does not matter, and gaps
    // close up: without Directory2, Directory3 becomes the second entry.
    for (size_t i = 0; i < kMaxEntries; ++i) {
        const auto found =
            std::find_if(entries.begin(), entries.end(),
                         [key = EntryKey(i)](const auto& e) { return e.first == key; });
        // A relative entry named a directory of the working directory of its run, which
        // this one need not share.
        if (found == entries.end() || found->second.empty() || found->second.front() != '/') {
            continue;
        }
        const std::string& stored = found->second;
        // A path already in normal form is taken as it stands, without asking the file system, so
        // a directory that is gone at the moment keeps its entry.
        const std::string directory =
            LexicallyNormal(stored) == stored ? stored : AbsoluteDirectory(stored);
        // Two stored spellings can come out as the same directory; the one with the lower number
        // keeps its place.
        if (std::find(m_list.begin(), m_list.end(), directory) == m_list.end()) {
            m_list.push_back(directory);
        }
    }
}

void RecentDirectories::Add(const std::string& directory) {
    const std::string name = AbsoluteDirectory(directory);
    if (name.empty()) {
        return;
    }
    // Erasing first turns adding a known directory into a move to the front, and keeps it from
    // pushing out the last entry of a full list.
    m_list.erase(std::remove(m_list.begin(), m_list.end(), name), m_list.end());
    m_list.insert(m_list.begin(), name);
    if (m_list.size() > kMaxEntries) {
        m_list.resize(kMaxEntries);
    }
    ++m_serial;
    Save();
}

// Compares the text exactly, without normalizing, so `directory` must be spelled as it stands in
// the list.
void RecentDirectories::Remove(const std::string& directory) {
    m_list.erase(std::remove(m_list.begin(), m_list.end(), directory), m_list.end());
    ++m_serial;
    Save();
}

void RecentDirectories::ReleaseSaves() {
    // Cleared before Save, which would otherwise only mark the list unsaved again. However many
    // saves were held, one write follows, with the list as it is now.
    m_held = false;
    if (m_unsaved) {
        m_unsaved = false;
        Save();
    }
}

// The file is read again first: another viewer may have written it meanwhile, and whatever
// else it holds stays as it is.
void RecentDirectories::Save() {
    if (m_held) {
        m_unsaved = true;
        return;
    }
    const std::string path = ConfigPath();
    MakeSettingsFolder(path);
    SettingsFile file = SettingsFile::Read(path);
    std::string why = file.Problem();
    // A file that could not be read is not written either, so its contents are not replaced by
    // this list alone.
    if (why.empty()) {
        std::vector<SettingsFile::Entry> entries;
        for (size_t i = 0; i < m_list.size(); ++i) {
            entries.emplace_back(EntryKey(i), m_list[i]);
        }
        file.ReplaceEntries(kGroup, IsOwnKey, entries);
        const platform::Result written = file.Write(path);
        if (written) {
            return;
        }
        why = written.Why();
    }
    // Every Add or Remove may come here, so without the flag a lasting failure would be told at
    // each change.
    if (!m_toldNotSaved) {
        m_toldNotSaved = true;
        Tell("Settings are not saved to " + platform::ShownName(path) + " (" + why + ")");
    }
}

}  // namespace kelo
