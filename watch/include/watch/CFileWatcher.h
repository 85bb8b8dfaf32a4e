#pragma once
// Watches the directories of registered files on a worker thread and reports files that were
// modified or removed to OnFileEvent, on that thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "watch/CWatchedFile.h"
#include "watch/WatchedDirectory.h"

namespace kelo {

namespace watchdetail {
struct Worker;
struct WorkerList;
}  // namespace watchdetail

inline constexpr int FILE_EVENT_MODIFIED = 0;
inline constexpr int FILE_EVENT_REMOVED = 1;

class CFileWatcher {
public:
    // The name its worker threads carry (see platform/ThreadName.h).
    static constexpr const char* kThreadName = "kelo-watch";

    // How long a change must rest before it is reported, in milliseconds, chosen for the
    // ways programs save (vim, ImageMagick, cp, sed -i, rename over, delete then create, a
    // writer pausing between halves):
    // - A change with the file still open: an editor may pause between two writes of one
    //   save, so a stretch of quiet well beyond such a pause means the writer has stopped (or
    //   paused for long; its close is seen later and reported then). A writer that never
    //   closes is read after it.
    static constexpr int64_t kChangeSettleMs = 300;
    // - A change closed after writing, or renamed onto the name, is done: read at once. (A
    //   short wait would hide ImageMagick's habit of closing the file once empty and opening
    //   it again at once before it writes, but it would add to every save's way to the
    //   picture; the empty file is refused and the last good picture stays until the real
    //   close.)
    static constexpr int64_t kCloseSettleMs = 0;
    // - A file found missing: a save that deletes and then creates the file brings it back
    //   soon, after the program has encoded the picture; half a second leaves room for slow
    //   encoders before the removal is reported.
    static constexpr int64_t kRemovalSettleMs = 500;

    // The three settle times together; tests stretch them to tell the cases apart.
    struct SettleTimes {
        int64_t changeMs = kChangeSettleMs;
        int64_t closeMs = kCloseSettleMs;
        int64_t removalMs = kRemovalSettleMs;
    };
    // Takes effect from the next examination.
    void SetSettleTimes(const SettleTimes& times);
    [[nodiscard]] SettleTimes GetSettleTimes() const;

    // No thread is started.
    CFileWatcher();
    // Stops every worker and waits for each, except one waiting for the user interface inside
    // a UiWait (it is left to end on its own, and never touches the watcher again).
    virtual ~CFileWatcher();
    CFileWatcher(const CFileWatcher&) = delete;
    CFileWatcher& operator=(const CFileWatcher&) = delete;

    // Registers `path` (as given, byte for byte) and its directory. A path already registered
    // changes nothing, unless its removal was reported: then it is taken up again. A file in a
    // new directory restarts a running worker, so that the directory is watched.
    void AddFile(const std::string& path);
    // Gives the file's use of its directory back, once per registration; the directory stops
    // being watched when no file uses it. An unknown path changes nothing.
    void ReleaseFile(const std::string& path);
    // Starts a worker unless one is running. A failure to start leaves the watcher idle.
    void Start();
    // Asks the running worker to end; does not wait. The worker finishes a wake-up under way.
    void Stop();

    // For tests and diagnostics.
    [[nodiscard]] bool IsRunning() const { return m_bRunning; }
    [[nodiscard]] std::vector<WatchedDirectory> Directories() const;
    // Copies of the registered files' records, in key order.
    [[nodiscard]] std::vector<CWatchedFile> Files() const;
    // Workers started so far; a restart starts one more.
    [[nodiscard]] int WorkersStarted() const { return m_nStarted; }
    // Directory examinations finished so far, by every worker. A worker examines each
    // directory once when it has made its watch, so a change made while no watch existed
    // (before the first start, during a restart) is not lost.
    [[nodiscard]] int Examinations() const { return m_nExaminations.load(); }
    // Registered files with a change or a removal waiting for its settle time.
    [[nodiscard]] int SettlingFiles() const;
    // Workers of this watcher that have not ended, the replaced ones included.
    [[nodiscard]] int LiveWorkers() const;

protected:
    // Called on a worker thread, never under a lock of the watcher. `path` is the worker's
    // own copy. Does nothing here.
    virtual void OnFileEvent(int kind, const std::string& path);

    // Marks the calling worker of `watcher`, for its lifetime, as waiting for the user
    // interface (a message box handed to the UI thread). Destruction does not wait for such a
    // worker: if the watcher is destroyed meanwhile, the code after the UiWait must not touch
    // the watcher (the UiWait itself does not); the worker then ends as soon as OnFileEvent
    // returns. No effect off a worker thread of `watcher`.
    class UiWait {
    public:
        explicit UiWait(const CFileWatcher& watcher);
        ~UiWait();
        UiWait(const UiWait&) = delete;
        UiWait& operator=(const UiWait&) = delete;

    private:
        // Null off a worker thread. Both outlive the watcher as long as they are held.
        std::shared_ptr<watchdetail::WorkerList> m_list;
        std::shared_ptr<watchdetail::Worker> m_worker;
    };

    // Stops every worker and waits as the destructor does. A subclass whose OnFileEvent uses
    // its own members calls this first in its destructor, so that no worker runs into them
    // while they are destroyed. After it, workers are never started again.
    void StopAndWaitForWorkers();

private:
    using Worker = watchdetail::Worker;
    using WorkerList = watchdetail::WorkerList;

    void WatchThreadProc(const std::shared_ptr<WorkerList>& list,
                         const std::shared_ptr<Worker>& self);
    // One wake-up for directory `dir`: examines its files; false when the worker must end
    // at once without touching the watcher again. `finished` holds the full paths that were
    // closed after writing or renamed onto since the last look. `wakeAt` is lowered to the
    // time at which a change still settling must be looked at again.
    bool ExamineDirectory(const std::string& dir, const std::set<std::string>& finished,
                          int64_t& wakeAt, const std::shared_ptr<WorkerList>& list,
                          const std::shared_ptr<Worker>& self);
    // Delivers a report under the worker list's rules; false as for ExamineDirectory.
    bool Deliver(int kind, const std::string& path, const std::shared_ptr<WorkerList>& list,
                 const std::shared_ptr<Worker>& self);
    // With m_registryLock held: takes one use of `dir`; true when the entry is new.
    bool AcquireDirectoryLocked(const std::string& dir);
    // With m_registryLock held: gives back one use of `dir`. An entry left without uses is
    // dropped, unless `keepWatching`: then it stays, watched, for a removed file's return.
    void ReleaseDirectoryLocked(const std::string& dir, bool keepWatching = false);
    // The same for every directory `record` is watched through (its own, its link target's).
    bool AcquireRecordLocked(const CWatchedFile& record);
    void ReleaseRecordLocked(const CWatchedFile& record, bool keepWatching = false);

    // The running worker's stop request. Every worker has its own, so a restart never takes
    // or clears the request of the worker it replaces.
    std::shared_ptr<platform::Event> m_evStop;
    std::map<std::string, std::unique_ptr<CWatchedFile>> m_files;
    std::vector<std::unique_ptr<WatchedDirectory>> m_dirs;
    SettleTimes m_settle;
    bool m_bRunning = false;
    int m_nStarted = 0;
    std::atomic<int> m_nExaminations{0};
    mutable std::mutex m_registryLock;
    // Owned jointly with the workers, so that a worker left behind by destruction still has
    // somewhere to say that it ended.
    std::shared_ptr<WorkerList> m_workers;
};

}  // namespace kelo
