/*
 * Lists a directory through readdir, or looks up one name through lstat, and leaves out the same
 * special files either way, so following a single entry agrees with a full listing. Both ways
 * share IsSpecial for modes from stat, but the d_type cases in IsSpecialFile repeat its four kinds
 * and have to change with it.
 */
#include "scan/DirectoryEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelo::scan {

namespace {

bool IsSpecial(unsigned mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// The type readdir reports saves a stat for all but links and file systems that report none.
bool IsSpecialFile(DIR* dir, const dirent& entry) {
    switch (entry.d_type) {
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
            return true;
        case DT_LNK:
        case DT_UNKNOWN: {
            // Flags of 0 make fstatat follow a link, so a link to a FIFO is special; when the call
            // fails, as for a dangling link, the entry is kept.
            struct stat info {};
            return fstatat(dirfd(dir), entry.d_name, &info, 0) == 0 && IsSpecial(info.st_mode);
        }
        default:
            return false;
    }
}

}  // namespace

std::vector<std::string> ListDirectoryEntries(const std::string& directory, ListedEntries which) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        // This view points into readdir's own buffer, which the next call may overwrite, so a kept
        // name is copied into the list.
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." &&
            (which == ListedEntries::All || !IsSpecialFile(dir, *entry))) {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    return names;
}

bool IsListedEntry(const std::string& directory, std::string_view name, ListedEntries which) {
    // An empty name would resolve to the directory itself and one with a slash to something other
    // than a direct entry; readdir reports neither.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return false;
    }
    const std::string path = DirectoryWithSeparator(directory) + std::string(name);
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0) {
        return false;
    }
    if (which == ListedEntries::All) {
        return true;
    }
    // As the listing judges it: a link by what it leads to, kept when that cannot be found.
    if (S_ISLNK(entry.st_mode)) {
        struct stat target {};
        return stat(path.c_str(), &target) != 0 || !IsSpecial(target.st_mode);
    }
    return !IsSpecial(entry.st_mode);
}

std::string DirectoryWithSeparator(std::string_view directory) {
    std::string result(directory);
    if (!result.ends_with('/')) {
        result += '/';
    }
    return result;
}

}  // namespace kelo::scan
