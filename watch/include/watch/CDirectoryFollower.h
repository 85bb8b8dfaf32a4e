#pragma once
// Follows which entries one directory holds, on a thread of its own: the names that come
// and the names that go, for a list that shows the directory. Apart from the file watcher,
// which follows the content of the files in use; this one never opens a file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "watch/CFileWatcher.h"

namespace kelo {

class CDirectoryFollower {
public:
    // The name its thread carries (see platform/ThreadName.h).
    static constexpr const char* kThreadName = "kelo-follow";

    // Whether `directory` (with its separator) holds an entry `name` that is to be listed;
    // called on the follower's thread, so it must be safe there.
    using Accept = std::function<bool(const std::string& directory, const std::string& name)>;

    struct Change {
        std::string name;
        // True: the entry came; false: it went.
        bool added = false;
        friend bool operator==(const Change&, const Change&) = default;
    };

    // An entry found missing counts as gone once it has stayed away `removalSettleMs`: a
    // save that deletes and creates the file again, or moves it aside first, keeps it.
    explicit CDirectoryFollower(int64_t removalSettleMs = CFileWatcher::kRemovalSettleMs);
    // Stops following and waits for the thread, which never waits on anything but its stop
    // request and the directory.
    ~CDirectoryFollower();
    CDirectoryFollower(const CDirectoryFollower&) = delete;
    CDirectoryFollower& operator=(const CDirectoryFollower&) = delete;

    // Follows `directory` from now on, instead of any directory before (whose changes not
    // taken yet are dropped). `listed` are the names the caller lists already, from its own
    // enumeration: what came or went between that and the watch being made is reported too.
    // A directory that cannot be watched (missing, unreadable) is tried again every
    // removal settle time, and so is one that is deleted or moved away later.
    void Follow(const std::string& directory, std::set<std::string> listed, Accept accept);
    // Follows nothing; changes not taken are dropped.
    void StopFollowing();

    // Every change since the last call, in the order they were seen.
    [[nodiscard]] std::vector<Change> TakeChanges();
    // Called on the follower's thread after changes were recorded, so that their taker can
    // be woken (null: nobody is called). Once this returns, the one set before is never
    // called again.
    void SetOnChanged(std::function<void()> onChanged);

    // For tests and diagnostics: the directory is being watched now; looks at the directory
    // finished so far, by every thread (one at each start, one per wake-up); entries found
    // missing and waiting for their removal settle time.
    [[nodiscard]] bool IsWatching() const { return m_bWatching.load(); }
    [[nodiscard]] int Looks() const { return m_nLooks.load(); }
    [[nodiscard]] int SettlingRemovals() const { return m_nSettling.load(); }

private:
    struct Run;
    void WatchThreadProc(Run& run);
    void Record(std::vector<Change> changes);

    int64_t m_removalSettleMs;
    std::unique_ptr<platform::Event> m_stop;
    std::thread m_thread;
    std::mutex m_lock;
    // Guarded by m_lock.
    std::vector<Change> m_changes;
    std::function<void()> m_onChanged;
    std::atomic<bool> m_bWatching{false};
    std::atomic<int> m_nLooks{0};
    std::atomic<int> m_nSettling{0};
};

}  // namespace kelo
