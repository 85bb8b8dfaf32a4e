#pragma once
// One registered file: its path, its directory string and what it looked like when the
// watcher last looked at it.

#include <cstdint>
#include <string>

#include "platform/FileVersion.h"

namespace kelo {

class CWatchedFile {
public:
    // Splits off the directory and reads the file's current stamp; a file that cannot be
    // examined now is recorded as absent, so that its later appearance counts as a change.
    // A symbolic link also records the file it points to, whose directory is watched too:
    // saving that file changes nothing in the link's own directory.
    explicit CWatchedFile(const std::string& path);
    virtual ~CWatchedFile() = default;
    CWatchedFile(const CWatchedFile&) = default;
    CWatchedFile& operator=(const CWatchedFile&) = default;

    // Everything up to and including the last '/', or empty. Only '/' separates: on Linux a
    // backslash is an ordinary character of a file name, and there is no drive part.
    [[nodiscard]] static std::string DirectoryOf(const std::string& path);
    // What follows the directory part.
    [[nodiscard]] static std::string NameOf(const std::string& path);

    // Re-reads the stamp into the record; returns whether the file could be examined.
    bool Refresh();

    std::string m_strPath;
    std::string m_strDir;
    // Where a symbolic link at m_strPath led at registration, and that file's directory when
    // it is another one; both empty for an ordinary file.
    std::string m_strTarget;
    std::string m_strTargetDir;
    // Last-write time in whole calendar seconds (UTC), as shown in the debug lines; 0 while
    // the file has never been seen.
    int32_t m_lastWrite = 0;
    // Full-precision modification time, size and identity: what decides whether the file
    // changed.
    platform::FileVersion m_version;
    // The file existed when last looked at. Removal is reported on the change from present
    // to absent only, so it is reported once.
    bool m_bPresent = false;
    // The file counts in its directory's nUseCount. A removal gives the use back once; the
    // file's return or a new registration takes it again.
    bool m_bHoldsDir = true;

    // A change not reported yet, while the writer may still be at it: the version last seen
    // and when it counts as finished (milliseconds of the watcher's clock; 0: none pending).
    platform::FileVersion m_seen;
    int64_t m_settleUntil = 0;
    // When the file was first found missing; 0 while it is there. Its removal is reported
    // only if it stays away for the removal settle time.
    int64_t m_goneSince = 0;
};

}  // namespace kelo
