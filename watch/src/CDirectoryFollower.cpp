/*
 * Follows one directory on a background thread and queues the entries that appear in it or leave
 * it, compared with the names the caller already lists. Follow starts the thread with its own copy
 * of that state; the thread decides through the accept callback, and Record appends to the queue
 * under m_lock and signals the listener. TakeChanges empties the queue from the caller's side.
 * Removals are held back for the settle time, so an entry replaced by delete and rewrite causes no
 * report.
 */
#include "watch/CDirectoryFollower.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <span>
#include <system_error>
#include <utility>

#include "platform/DirectoryNotifier.h"
#include "platform/ThreadName.h"
#include "platform/Wait.h"

namespace kelo {

namespace {

// Steady time, so that setting the system clock neither shortens nor stretches a settle wait.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every entry name but "." and ".."; none when the directory cannot be read.
std::set<std::string> EntriesOf(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                names.emplace(name);
            }
        }
        closedir(dir);
    }
    return names;
}

}  // namespace

struct CDirectoryFollower::Run {
    std::string directory;
    // Names counted as listed; the thread updates it with each change it queues, so the next check
    // compares against what was last reported.
    std::set<std::string> known;
    Accept accept;
    // Not owned: the event belongs to m_stop, which StopFollowing resets only after the join.
    platform::Event* stop = nullptr;
};

CDirectoryFollower::CDirectoryFollower(int64_t removalSettleMs)
    : m_removalSettleMs(std::max<int64_t>(removalSettleMs, 0)) {}

// The listener goes first, so it is not called while the thread is being stopped.
CDirectoryFollower::~CDirectoryFollower() {
    SetOnChanged(nullptr);
    StopFollowing();
}

// Ends the previous run even when the new one cannot start: with an invalid event, an empty accept
// or a failed thread, nothing is followed afterwards.
void CDirectoryFollower::Follow(const std::string& directory, std::set<std::string> listed,
                                Accept accept) {
    StopFollowing();
    auto stop = std::make_unique<platform::Event>(platform::ResetMode::Manual);
    if (!stop->Valid() || !accept) {
        return;
    }
    Run run{directory, std::move(listed), std::move(accept), stop.get()};
    if (!run.directory.ends_with('/')) {
        run.directory += '/';
    }
    try {
        m_thread = std::thread([this, run = std::move(run)]() mutable {
            platform::NameThisThread(kThreadName);
            WatchThreadProc(run);
        });
    } catch (const std::system_error&) {
        return;
    }
    m_stop = std::move(stop);
}

// Joining before the reset matters, as the thread still waits on the event. With the thread gone,
// the counters and the queue can be cleared without new entries slipping in from the old
// directory.
void CDirectoryFollower::StopFollowing() {
    if (m_thread.joinable()) {
        m_stop->Set();
        m_thread.join();
    }
    m_stop.reset();
    m_bWatching = false;
    m_nSettling = 0;
    std::lock_guard lock(m_lock);
    m_changes.clear();
}

std::vector<CDirectoryFollower::Change> CDirectoryFollower::TakeChanges() {
    std::lock_guard lock(m_lock);
    std::vector<Change> taken;
    taken.swap(m_changes);
    return taken;
}

void CDirectoryFollower::SetOnChanged(std::function<void()> onChanged) {
    std::lock_guard lock(m_lock);
    m_onChanged = std::move(onChanged);
}

// The listener runs on the watch thread with m_lock held, so once SetOnChanged returns, the
// earlier listener is no longer running.
void CDirectoryFollower::Record(std::vector<Change> changes) {
    std::lock_guard lock(m_lock);
    m_changes.insert(m_changes.end(), std::make_move_iterator(changes.begin()),
                     std::make_move_iterator(changes.end()));
    if (m_onChanged) {
        m_onChanged();
    }
}

void CDirectoryFollower::WatchThreadProc(Run& run) {
    platform::DirectoryNotifier notifier;
    int watch = -1;
    int64_t retryAt = 0;
    // Made or made again: whatever happened before the watch existed is found by looking.
    bool lookAtAll = true;
    // Listed entries found missing, and since when.
    std::map<std::string, int64_t> goneSince;
    std::vector<Change> changes;

    const auto check = [&](const std::string& name, int64_t now) {
        const bool there = run.accept(run.directory, name);
        const bool listed = run.known.count(name) != 0;
        if (there) {
            goneSince.erase(name);
            if (!listed) {
                run.known.insert(name);
                changes.push_back({name, true});
            }
        } else if (listed) {
            // emplace keeps the first time, so repeated events for a missing name do not prolong
            // its wait.
            goneSince.emplace(name, now);
        }
    };

    for (;;) {
        int64_t now = NowMs();
        if (watch < 0 && now >= retryAt) {
            watch = notifier.Add(run.directory);
            m_bWatching = watch >= 0;
            lookAtAll = lookAtAll || watch >= 0;
            // At least 1 ms ahead, so that a settle time of 0 does not make a failing watch spin.
            retryAt = now + std::max<int64_t>(m_removalSettleMs, 1);
        }
        if (lookAtAll) {
            std::set<std::string> names = EntriesOf(run.directory);
            // Listed names are added because one that has vanished is not among the entries read,
            // and would never start settling.
            names.insert(run.known.begin(), run.known.end());
            for (const std::string& name : names) {
                check(name, now);
            }
            lookAtAll = false;
        }
        // With a settle time of 500, a name missed at 1000 is kept at 1400 and looked at again at
        // 1500; if still not accepted, it is reported as removed.
        for (auto it = goneSince.begin(); it != goneSince.end();) {
            if (now - it->second < m_removalSettleMs) {
                ++it;
                continue;
            }
            // Looked at once more: its return may have come while nothing watched.
            if (!run.accept(run.directory, it->first)) {
                run.known.erase(it->first);
                changes.push_back({it->first, false});
            }
            it = goneSince.erase(it);
        }
        m_nSettling = static_cast<int>(goneSince.size());
        if (!changes.empty()) {
            Record(std::move(changes));
            changes.clear();
        }
        ++m_nLooks;

        // Sleeps until the earliest settle end or watch retry, and without either until a
        // descriptor wakes it.
        int64_t wakeAt = INT64_MAX;
        for (const auto& [name, since] : goneSince) {
            wakeAt = std::min(wakeAt, since + m_removalSettleMs);
        }
        if (watch < 0) {
            wakeAt = std::min(wakeAt, retryAt);
        }
        now = NowMs();
        const int timeout = wakeAt == INT64_MAX
                                ? platform::kWaitInfinite
                                : static_cast<int>(std::clamp<int64_t>(wakeAt - now, 0, INT_MAX));
        const int descriptors[] = {run.stop->Descriptor(), notifier.Descriptor()};
        // The stop event comes first, so index 0 means stop; an invalid notifier is left out of
        // the wait.
        const std::span<const int> waitOn(descriptors, notifier.Valid() ? 2 : 1);
        const int woken = platform::WaitForFirstReadable(waitOn, timeout);
        if (woken == 0) {
            return;
        }
        if (woken == platform::kWaitTimedOut) {
            continue;
        }
        if (woken < 0) {
            // The directory cannot be waited on; the settling ones still end, and so does
            // the thread when asked to.
            if (run.stop->Wait(timeout)) {
                return;
            }
            continue;
        }
        platform::DrainResult drained = notifier.Drain();
        now = NowMs();
        for (const platform::DirectoryChange& change : drained.changes) {
            // Skips events of a former watch, including those later in this batch once the watch
            // has ended.
            if (change.watchId != watch) {
                continue;
            }
            for (const std::string& name : change.names) {
                check(name, now);
            }
            if (change.ended) {
                // Deleted or moved away: its entries are gone from here, and the directory
                // may be made again.
                watch = -1;
                m_bWatching = false;
                // Due at once, so the next pass tries to add the watch again without waiting.
                retryAt = now;
                lookAtAll = true;
            }
        }
        if (drained.overflow) {
            // Events were lost, so their names are unknown and only a full look finds them.
            lookAtAll = true;
        }
    }
}

}  // namespace kelo
