/*
 * Records one file's path, directory, link target and last read version, so that a watcher can
 * compare later reads with it.
 */
#include "watch/CWatchedFile.h"

#include <sys/stat.h>

#include <cstdlib>

namespace kelo {

CWatchedFile::CWatchedFile(const std::string& path) : m_strPath(path), m_strDir(DirectoryOf(path)) {
    struct stat link {};
    // lstat looks at the link itself; stat would follow it and never show one.
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            m_strTarget = resolved;
            std::free(resolved);
            const std::string targetDir = DirectoryOf(m_strTarget);
            // Left empty for a target in the same directory, so that directory is not counted
            // twice.
            if (targetDir != m_strDir) {
                m_strTargetDir = targetDir;
            }
        }
    }
    Refresh();
}

std::string CWatchedFile::DirectoryOf(const std::string& path) {
    // No length limit: cutting a long directory short would watch some other directory.
    const size_t slash = path.rfind('/');
    // The slash is kept: "/a/b.txt" gives "/a/", a bare name an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string CWatchedFile::NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CWatchedFile::Refresh() {
    platform::FileVersion version;
    m_bPresent = platform::ReadFileVersion(m_strPath, version);
    // A failed read leaves the previous version and time in place.
    if (m_bPresent) {
        m_version = version;
        m_lastWrite = platform::ToCalendarSeconds(version.stamp.seconds);
    }
    return m_bPresent;
}

}  // namespace kelo
