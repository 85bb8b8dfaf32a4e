#include "watch/CFileWatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <set>
#include <system_error>
#include <thread>

#include "platform/DirectoryNotifier.h"
#include "platform/FileTime.h"
#include "platform/FileVersion.h"
#include "platform/ThreadName.h"
#include "platform/Trace.h"
#include "platform/Wait.h"

namespace kelo {

namespace watchdetail {

struct Worker {
    std::shared_ptr<platform::Event> stop;
    std::thread thread;
    bool finished = false;
    // Inside a UiWait: destruction need not wait for it.
    bool inUiWait = false;
    // Left behind by destruction: must not touch the watcher again.
    bool left = false;
};

struct WorkerList {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Worker>> workers;
    // Destruction has begun: no more reports, no more workers.
    bool closing = false;
};

}  // namespace watchdetail

namespace {

constexpr const char* kTimeFormat = "%A, %B %d, %Y, %H:%M:%S\n";

constexpr int64_t kNoWake = INT64_MAX;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CFileWatcher::CFileWatcher() : m_workers(std::make_shared<WorkerList>()) {}

CFileWatcher::~CFileWatcher() {
    StopAndWaitForWorkers();
}

CFileWatcher::UiWait::UiWait(const CFileWatcher& watcher) {
    // The watcher is alive here: its destruction waits for a worker until it is inside a
    // UiWait. The worker is found by its thread under the list's lock, which Start holds
    // until the thread is stored.
    std::lock_guard lock(watcher.m_workers->lock);
    const auto& workers = watcher.m_workers->workers;
    const std::thread::id self = std::this_thread::get_id();
    const auto it = std::find_if(workers.begin(), workers.end(),
                                 [&](const auto& w) { return w->thread.get_id() == self; });
    if (it == workers.end()) {
        return;
    }
    m_list = watcher.m_workers;
    m_worker = *it;
    m_worker->inUiWait = true;
    m_list->changed.notify_all();
}

CFileWatcher::UiWait::~UiWait() {
    if (m_worker != nullptr) {
        std::lock_guard lock(m_list->lock);
        m_worker->inUiWait = false;
    }
}

void CFileWatcher::OnFileEvent(int /*kind*/, const std::string& /*path*/) {}

bool CFileWatcher::AcquireDirectoryLocked(const std::string& dir) {
    for (const auto& entry : m_dirs) {
        if (entry->strPath == dir) {
            ++entry->nUseCount;
            return false;
        }
    }
    m_dirs.push_back(std::make_unique<WatchedDirectory>(WatchedDirectory{dir, 1}));
    return true;
}

void CFileWatcher::ReleaseDirectoryLocked(const std::string& dir, bool keepWatching) {
    const auto it = std::find_if(m_dirs.begin(), m_dirs.end(),
                                 [&](const auto& entry) { return entry->strPath == dir; });
    if (it == m_dirs.end()) {
        return;
    }
    if ((*it)->nUseCount > 0) {
        --(*it)->nUseCount;
    }
    if ((*it)->nUseCount == 0 && !keepWatching) {
        m_dirs.erase(it);
    }
}

bool CFileWatcher::AcquireRecordLocked(const CWatchedFile& record) {
    bool added = AcquireDirectoryLocked(record.m_strDir);
    if (!record.m_strTargetDir.empty()) {
        added = AcquireDirectoryLocked(record.m_strTargetDir) || added;
    }
    return added;
}

void CFileWatcher::ReleaseRecordLocked(const CWatchedFile& record, bool keepWatching) {
    ReleaseDirectoryLocked(record.m_strDir, keepWatching);
    if (!record.m_strTargetDir.empty()) {
        ReleaseDirectoryLocked(record.m_strTargetDir, keepWatching);
    }
}

void CFileWatcher::AddFile(const std::string& path) {
    bool newDirectory = false;
    {
        std::lock_guard lock(m_registryLock);
        const auto it = m_files.find(path);
        if (it != m_files.end()) {
            CWatchedFile& record = *it->second;
            if (record.m_bHoldsDir) {
                return;
            }
            // Registered again after its removal was reported: the caller has just loaded
            // what is there now, so that is the state to compare against.
            record.Refresh();
            record.m_bHoldsDir = true;
            record.m_settleUntil = 0;
            record.m_goneSince = 0;
            newDirectory = AcquireRecordLocked(record);
        } else {
            auto record = std::make_unique<CWatchedFile>(path);
            newDirectory = AcquireRecordLocked(*record);
            m_files.emplace(path, std::move(record));
        }
    }
    if (newDirectory && m_bRunning) {
        Stop();
        Start();
    }
}

void CFileWatcher::ReleaseFile(const std::string& path) {
    std::lock_guard lock(m_registryLock);
    const auto it = m_files.find(path);
    if (it == m_files.end() || !it->second->m_bHoldsDir) {
        return;
    }
    // The record stays, so that a walk under way keeps its place and the file's return
    // can be noticed.
    it->second->m_bHoldsDir = false;
    ReleaseRecordLocked(*it->second);
}

void CFileWatcher::Start() {
    if (m_bRunning) {
        return;
    }
    auto stop = std::make_shared<platform::Event>(platform::ResetMode::Manual);
    if (!stop->Valid()) {
        return;
    }
    auto worker = std::make_shared<Worker>();
    worker->stop = stop;
    std::vector<std::thread> ended;
    std::unique_lock lock(m_workers->lock);
    if (m_workers->closing) {
        return;
    }
    auto& workers = m_workers->workers;
    for (auto it = workers.begin(); it != workers.end();) {
        if ((*it)->finished) {
            ended.push_back(std::move((*it)->thread));
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
    try {
        worker->thread = std::thread([this, list = m_workers, worker] {
            platform::NameThisThread(kThreadName);
            WatchThreadProc(list, worker);
            std::lock_guard done(list->lock);
            worker->finished = true;
            list->changed.notify_all();
        });
    } catch (const std::system_error&) {
        lock.unlock();
        for (auto& thread : ended) {
            thread.join();
        }
        return;
    }
    workers.push_back(worker);
    lock.unlock();
    for (auto& thread : ended) {
        thread.join();
    }
    m_evStop = std::move(stop);
    m_bRunning = true;
    ++m_nStarted;
}

void CFileWatcher::Stop() {
    if (!m_bRunning) {
        return;
    }
    m_bRunning = false;
    m_evStop->Set();
}

void CFileWatcher::StopAndWaitForWorkers() {
    Stop();
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(m_workers->lock);
        m_workers->closing = true;
        auto& workers = m_workers->workers;
        for (const auto& worker : workers) {
            worker->stop->Set();
        }
        // A worker waiting for the UI thread may wait for as long as the UI thread waits
        // here: it is left behind instead, and ends when its box is closed.
        m_workers->changed.wait(lock, [&] {
            return std::all_of(workers.begin(), workers.end(),
                               [](const auto& w) { return w->finished || w->inUiWait; });
        });
        for (const auto& worker : workers) {
            if (worker->finished) {
                ended.push_back(std::move(worker->thread));
            } else {
                worker->left = true;
                worker->thread.detach();
            }
        }
        workers.clear();
    }
    for (auto& thread : ended) {
        thread.join();
    }
}

std::vector<WatchedDirectory> CFileWatcher::Directories() const {
    std::lock_guard lock(m_registryLock);
    std::vector<WatchedDirectory> result;
    for (const auto& entry : m_dirs) {
        result.push_back(*entry);
    }
    return result;
}

std::vector<CWatchedFile> CFileWatcher::Files() const {
    std::lock_guard lock(m_registryLock);
    std::vector<CWatchedFile> result;
    for (const auto& [path, record] : m_files) {
        result.push_back(*record);
    }
    return result;
}

void CFileWatcher::SetSettleTimes(const SettleTimes& times) {
    std::lock_guard lock(m_registryLock);
    m_settle = times;
}

CFileWatcher::SettleTimes CFileWatcher::GetSettleTimes() const {
    std::lock_guard lock(m_registryLock);
    return m_settle;
}

int CFileWatcher::SettlingFiles() const {
    std::lock_guard lock(m_registryLock);
    return static_cast<int>(std::count_if(m_files.begin(), m_files.end(), [](const auto& f) {
        return f.second->m_settleUntil != 0 || f.second->m_goneSince != 0;
    }));
}

int CFileWatcher::LiveWorkers() const {
    std::lock_guard lock(m_workers->lock);
    return static_cast<int>(std::count_if(m_workers->workers.begin(), m_workers->workers.end(),
                                          [](const auto& w) { return !w->finished; }));
}

bool CFileWatcher::Deliver(int kind, const std::string& path,
                           const std::shared_ptr<WorkerList>& list,
                           const std::shared_ptr<Worker>& self) {
    {
        std::lock_guard lock(list->lock);
        if (list->closing) {
            return false;
        }
    }
    OnFileEvent(kind, path);
    std::lock_guard lock(list->lock);
    return !self->left;
}

bool CFileWatcher::ExamineDirectory(const std::string& dir, const std::set<std::string>& finished,
                                    int64_t& wakeAt, const std::shared_ptr<WorkerList>& list,
                                    const std::shared_ptr<Worker>& self) {
    std::unique_lock lock(m_registryLock);
    // AddFile only inserts and records are never taken out while workers run, so the
    // iterator stays valid while the lock is let go for a report.
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        CWatchedFile& record = *it->second;
        if (record.m_strDir != dir && record.m_strTargetDir != dir) {
            continue;
        }
        const std::string path = record.m_strPath;
        const int64_t now = NowMs();
        platform::FileVersion version;
        if (!platform::CanOpenForReading(path) || !platform::ReadFileVersion(path, version)) {
            if (!record.m_bPresent) {
                continue;
            }
            // A save that deletes the file and writes it anew brings it back soon: only a
            // file that stays away is removed.
            if (record.m_goneSince == 0) {
                record.m_goneSince = now;
            }
            if (now - record.m_goneSince < m_settle.removalMs) {
                wakeAt = std::min(wakeAt, record.m_goneSince + m_settle.removalMs);
                continue;
            }
            record.m_goneSince = 0;
            record.m_settleUntil = 0;
            record.m_bPresent = false;
            lock.unlock();
            if (!Deliver(FILE_EVENT_REMOVED, path, list, self)) {
                return false;
            }
            lock.lock();
            // The use is given back once, but the directory stays watched even when this
            // was its last file: otherwise a file that comes back would never be seen.
            if (record.m_bHoldsDir) {
                record.m_bHoldsDir = false;
                ReleaseRecordLocked(record, /*keepWatching=*/true);
            }
            continue;
        }
        record.m_goneSince = 0;
        const int32_t t = platform::ToCalendarSeconds(version.stamp.seconds);
        platform::OutputDebugText("File got modified?\n");
        platform::OutputDebugText("File time is: " + platform::FormatLocalTime(t, kTimeFormat));
        platform::OutputDebugText("Time in map is: " +
                                  platform::FormatLocalTime(record.m_lastWrite, kTimeFormat));
        // Any difference counts: an older time too (a backup copied back in place), a time
        // within the same second (a second save right after the first), another file renamed
        // over this one.
        if (record.m_bPresent && version == record.m_version) {
            record.m_settleUntil = 0;
            continue;
        }
        // A writer may still be at it: the change is reported once it has rested, which a
        // close after writing (or a rename onto the name) makes short.
        const bool closed = finished.count(path) != 0 || (!record.m_strTarget.empty() &&
                                                          finished.count(record.m_strTarget) != 0);
        const int64_t settle = closed ? m_settle.closeMs : m_settle.changeMs;
        if (record.m_settleUntil == 0 || !(version == record.m_seen)) {
            record.m_seen = version;
            record.m_settleUntil = now + settle;
        } else if (closed) {
            record.m_settleUntil = std::min(record.m_settleUntil, now + settle);
        }
        if (now < record.m_settleUntil) {
            wakeAt = std::min(wakeAt, record.m_settleUntil);
            continue;
        }
        record.m_settleUntil = 0;
        record.m_version = version;
        record.m_lastWrite = t;
        record.m_bPresent = true;
        if (!record.m_bHoldsDir) {
            record.m_bHoldsDir = true;
            AcquireRecordLocked(record);
        }
        lock.unlock();
        if (!Deliver(FILE_EVENT_MODIFIED, path, list, self)) {
            return false;
        }
        lock.lock();
    }
    ++m_nExaminations;
    return true;
}

void CFileWatcher::WatchThreadProc(const std::shared_ptr<WorkerList>& list,
                                   const std::shared_ptr<Worker>& self) {
    platform::DirectoryNotifier notifier;
    // Watch id of each directory string this worker watches; -1 where the watch failed.
    std::map<std::string, int> watchOf;
    // Directories that signalled and were not examined yet.
    std::set<std::string> pending;
    // Full paths closed after writing or renamed onto, by directory, since its last look.
    std::map<std::string, std::set<std::string>> finished;
    // When each directory with a change still settling must be looked at again.
    std::map<std::string, int64_t> wakeAt;

    for (;;) {
        std::vector<std::string> dirs;
        {
            std::lock_guard lock(m_registryLock);
            for (const auto& entry : m_dirs) {
                dirs.push_back(entry->strPath);
            }
        }
        for (auto it = watchOf.begin(); it != watchOf.end();) {
            if (std::find(dirs.begin(), dirs.end(), it->first) != dirs.end()) {
                ++it;
                continue;
            }
            const int id = it->second;
            pending.erase(it->first);
            finished.erase(it->first);
            wakeAt.erase(it->first);
            it = watchOf.erase(it);
            const bool shared = std::any_of(watchOf.begin(), watchOf.end(),
                                            [&](const auto& w) { return w.second == id; });
            if (!shared) {
                notifier.Remove(id);
            }
        }
        for (const std::string& dir : dirs) {
            if (watchOf.count(dir) != 0) {
                continue;
            }
            // A directory that cannot be watched is not retried by this worker, so it cannot
            // make the worker spin; like every new watch it is looked at once, which reports
            // the files already gone.
            watchOf[dir] = notifier.Add(dir);
            pending.insert(dir);
        }

        if (self->stop->TryConsume()) {
            return;
        }
        const auto next = std::find_if(dirs.begin(), dirs.end(),
                                       [&](const std::string& d) { return pending.count(d); });
        if (next != dirs.end()) {
            const std::string dir = *next;
            pending.erase(dir);
            const std::set<std::string> closed = std::move(finished[dir]);
            finished.erase(dir);
            int64_t wake = kNoWake;
            if (!ExamineDirectory(dir, closed, wake, list, self)) {
                return;
            }
            if (wake != kNoWake) {
                wakeAt[dir] = wake;
            } else {
                wakeAt.erase(dir);
            }
            continue;
        }

        int timeout = platform::kWaitInfinite;
        if (!wakeAt.empty()) {
            const int64_t first =
                std::min_element(wakeAt.begin(), wakeAt.end(), [](auto& a, auto& b) {
                    return a.second < b.second;
                })->second;
            timeout = static_cast<int>(std::clamp<int64_t>(first - NowMs(), 0, INT_MAX));
        }
        const int descriptors[] = {self->stop->Descriptor(), notifier.Descriptor()};
        const int woken = platform::WaitForFirstReadable(descriptors, timeout);
        if (woken == 0) {
            return;
        }
        if (woken == platform::kWaitTimedOut) {
            const int64_t now = NowMs();
            for (auto it = wakeAt.begin(); it != wakeAt.end();) {
                if (it->second <= now) {
                    pending.insert(it->first);
                    it = wakeAt.erase(it);
                } else {
                    ++it;
                }
            }
            continue;
        }
        if (woken < 0) {
            // Nothing can be watched; the worker still ends when asked to.
            self->stop->Wait(platform::kWaitInfinite);
            return;
        }
        platform::DrainResult drained = notifier.Drain();
        for (auto& change : drained.changes) {
            std::vector<std::string> ended;
            for (const auto& [dir, id] : watchOf) {
                if (id != change.watchId) {
                    continue;
                }
                pending.insert(dir);
                for (const std::string& name : change.finished) {
                    finished[dir].insert(dir + name);
                }
                if (change.ended) {
                    ended.push_back(dir);
                }
            }
            // The directory went away: made again next cycle, or marked failed.
            for (const std::string& dir : ended) {
                watchOf.erase(dir);
            }
        }
        if (drained.overflow) {
            pending.insert(dirs.begin(), dirs.end());
        }
    }
}

}  // namespace kelo
