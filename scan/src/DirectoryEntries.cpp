#include "scan/DirectoryEntries.h"

#include <dirent.h>

namespace kelo::scan {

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
    if (!result.ends_with('/')) {
        result += '/';
    }
    return result;
}

}  // namespace kelo::scan
