#pragma once
// Change notifications for directories, one watch per directory and none for its subtree,
// all on one descriptor that becomes readable while changes are queued.

#include <set>
#include <string>
#include <vector>

namespace kelo::platform {

// What one Drain() found, by watch id.
struct DirectoryChange {
    int watchId = -1;
    // Names of entries that were written, created, moved in or out, deleted or had their
    // attributes changed.
    std::set<std::string> names;
    // Those of `names` that a writer closed after writing, or that another file was renamed
    // onto: a save that has its whole content now.
    std::set<std::string> finished;
    // The watch itself ended: the directory was deleted or moved away. Either way the watch
    // is gone from the kernel once this is reported.
    bool ended = false;
};

struct DrainResult {
    std::vector<DirectoryChange> changes;
    // The kernel's queue overflowed: any watched directory may have changed.
    bool overflow = false;
};

class DirectoryNotifier {
public:
    // A failure to make the instance leaves it invalid: Add() then fails.
    DirectoryNotifier();
    ~DirectoryNotifier();
    DirectoryNotifier(const DirectoryNotifier&) = delete;
    DirectoryNotifier& operator=(const DirectoryNotifier&) = delete;

    [[nodiscard]] bool Valid() const { return m_fd >= 0; }
    // Watches `dir` for file-name, size, last-write and attribute changes of its entries.
    // Returns the watch id, or -1 when the directory cannot be watched (missing, not a
    // directory, empty path, no permission, the user's watch limit reached). Two paths of
    // one directory give the same id.
    int Add(const std::string& dir);
    void Remove(int watchId);
    // Readable while changes are queued; for poll().
    [[nodiscard]] int Descriptor() const { return m_fd; }
    // Takes every queued change without blocking.
    DrainResult Drain();

private:
    int m_fd = -1;
};

}  // namespace kelo::platform
