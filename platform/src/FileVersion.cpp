/*
 * Condenses stat results into a FileVersion, which MappedFile compares later to notice a changed
 * file.
 */
#include "platform/FileVersion.h"

#include <sys/stat.h>

namespace kelo::platform {

FileVersion FileVersionOf(const struct ::stat& st) {
    FileVersion version;
    version.stamp.seconds = st.st_mtim.tv_sec;
    version.stamp.nanoseconds = st.st_mtim.tv_nsec;
    version.stamp.size = st.st_size;
    // Device and inode tell apart a replacement file that has the same size and modification time.
    version.device = st.st_dev;
    version.inode = st.st_ino;
    return version;
}

bool ReadFileVersion(const std::string& path, FileVersion& version) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    version = FileVersionOf(st);
    return true;
}

}  // namespace kelo::platform
