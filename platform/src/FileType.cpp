/*
 * Turns a file's mode bits into a phrase saying why it is not a regular file, where an empty
 * string means no objection.
 */
#include "platform/FileType.h"

#include <sys/stat.h>

namespace kelo::platform {

std::string NotRegularFileReason(unsigned mode) {
    const char* what = nullptr;
    switch (mode & S_IFMT) {
        case S_IFREG:
            return {};
        case S_IFIFO:
            what = "a FIFO";
            break;
        case S_IFSOCK:
            what = "a socket";
            break;
        case S_IFCHR:
            what = "a character device";
            break;
        case S_IFBLK:
            what = "a block device";
            break;
        case S_IFDIR:
            what = "a directory";
            break;
        default:
            what = "a special file";
            break;
    }
    return std::string(what) + ", not a regular file";
}

std::string NotRegularFileReason(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link is judged by its target. A failed stat also gives an
    // empty string, so an empty result does not prove that the file exists.
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    return NotRegularFileReason(static_cast<unsigned>(st.st_mode));
}

}  // namespace kelo::platform
