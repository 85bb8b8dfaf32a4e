/*
 * Counts the process's threads and inotify descriptors by listing its entries under /proc/self.
 * Each call makes a new listing, so a result is a snapshot that threads starting or ending can
 * outdate at once. A directory that cannot be opened gives no names or a count of zero, not an
 * exception.
 */
#include "ProcessThreads.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        // A thread that ended meanwhile has no name left to read.
        if (std::getline(in, name)) {
            names.push_back(name);
        }
    }
    return names;
}

int ThreadsNamed(const std::string& name) {
    const std::vector<std::string> names = ThreadNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

int InotifyDescriptors() {
    int count = 0;
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        // A descriptor whose link cannot be read yields an empty path, which does not match and is
        // not counted.
        if (fs::read_symlink(fd.path(), linkError).string() == "anon_inode:inotify") {
            ++count;
        }
    }
    return count;
}
