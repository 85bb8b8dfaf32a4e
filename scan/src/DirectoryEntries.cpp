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
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." &&
            (which == ListedEntries::All || !IsSpecialFile(dir, *entry))) {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    return names;
}

std::string DirectoryWithSeparator(std::string_view directory) {
    std::string result(directory);
    if (!result.ends_with('/')) {
        result += '/';
    }
    return result;
}

}  // namespace kelo::scan
