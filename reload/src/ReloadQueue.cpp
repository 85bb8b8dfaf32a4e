/*
 * Keeps the reads of changed files, with one entry per path, and decides which read still counts.
 * A read goes from waiting to running to finished as Request, Run and TakeFinished are called on
 * it; a newer Request replaces it at any stage. Each step compares the read's pointer with the one
 * in the entry, so a replaced read drops out without being cancelled. m_lock guards the entries
 * and the stale marks, but is released while a file's content is read.
 */
#include "ReloadQueue.h"

#include "framework/TextureManager.h"

namespace kelo {

// The time is measured for failed reads too; LiveReload uses it to judge whether a frame should
// wait for the next read.
void ReadForReload(const std::string& path, bool mesh, ReloadResult& out) {
    const auto start = std::chrono::steady_clock::now();
    if (mesh) {
        out.meshes = std::make_unique<CMeshList>();
        const platform::Result read = out.meshes->ReadSkn(path);
        out.ok = read.Ok();
        out.why = read.Why();
    } else {
        const platform::Result decoded = TextureManager::DecodeTextureFile(path, out.image);
        out.ok = decoded.Ok();
        out.why = decoded.Why();
    }
    out.readMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

ReloadQueue::ReloadQueue(std::function<void(std::shared_ptr<void>)> discard, Reader reader)
    : m_discard(std::move(discard)), m_read(std::move(reader)) {
    if (!m_read) {
        m_read = [](Read& read) { ReadForReload(read.path, read.mesh, read.result); };
    }
}

// The caller holds m_lock, so m_discard runs under it and must not call back into this queue. It
// receives this reference to the read, which lets the owner free large results on another thread.
void ReloadQueue::DropLocked(std::shared_ptr<Read>& read) {
    if (read) {
        m_discard(std::move(read));
        read = nullptr;
    }
}

std::shared_ptr<ReloadQueue::Read> ReloadQueue::Request(const std::string& path, bool mesh) {
    platform::FileVersion now;
    const bool known = platform::ReadFileVersion(path, now);
    std::lock_guard lock(m_lock);
    Entry& entry = m_entries[path];
    // A read that has not begun reads the file as it is when it begins.
    if (entry.waiting && entry.waiting->mesh == mesh) {
        return nullptr;
    }
    // The same change told twice (by the watch thread, then by the frame that takes it).
    const auto readsNow = [&](const std::shared_ptr<Read>& read) {
        return read && read->mesh == mesh && known && read->versioned && read->version == now;
    };
    // A taken read answers its version even if it failed, so a broken file is not read again until
    // it changes. That answer counts only while no other read is running or finished.
    if (readsNow(entry.running) || readsNow(entry.finished) ||
        (known && !entry.running && !entry.finished && entry.answered &&
         entry.answeredVersion == now)) {
        return nullptr;
    }
    // A newer change: what was read before it is void, and so is what its failure would say.
    entry.holding = false;
    entry.answered = false;
    DropLocked(entry.finished);
    // The read under way finds itself no longer the running one and lets go of what it read.
    entry.running = nullptr;
    auto read = std::make_shared<Read>();
    read->path = path;
    read->mesh = mesh;
    // A waiting read of the other kind is replaced here; its job later finds that it is not the
    // waiting one and returns without reading.
    entry.waiting = read;
    return read;
}

void ReloadQueue::Run(const std::shared_ptr<Read>& read) {
    {
        std::lock_guard lock(m_lock);
        const auto found = m_entries.find(read->path);
        if (found == m_entries.end() || found->second.waiting != read) {
            return;
        }
        found->second.waiting = nullptr;
        found->second.running = read;
        // The version is taken before the content, so a save during the read shows up as a
        // difference afterwards.
        read->versioned = platform::ReadFileVersion(read->path, read->version);
    }
    m_read(*read);
    // A save that landed while the file was read (or that took it away) makes the read void,
    // whatever it found: the watch thread tells that change in its own time.
    platform::FileVersion after;
    // A read whose file version could not be obtained never counts as unchanged, so a missing file
    // yields no finished read and no failure text.
    const bool unchanged =
        read->versioned && platform::ReadFileVersion(read->path, after) && after == read->version;
    std::lock_guard lock(m_lock);
    const auto found = m_entries.find(read->path);
    if (found == m_entries.end() || found->second.running != read) {
        // The last hold on a void read is the job's, which ends on this thread right after.
        return;
    }
    found->second.running = nullptr;
    if (unchanged) {
        DropLocked(found->second.finished);
        found->second.finished = read;
    }
}

// Hands a finished read over once. Null means that it expired, was replaced or forgotten, or never
// finished validly, and there is nothing to show.
std::shared_ptr<ReloadQueue::Read> ReloadQueue::TakeFinished(const std::shared_ptr<Read>& read) {
    if (!read) {
        return nullptr;
    }
    std::lock_guard lock(m_lock);
    const auto found = m_entries.find(read->path);
    if (found == m_entries.end() || found->second.finished != read) {
        return nullptr;
    }
    Entry& entry = found->second;
    entry.finished = nullptr;
    entry.answered = read->versioned;
    entry.answeredVersion = read->version;
    return read;
}

std::shared_ptr<ReloadQueue::Read> ReloadQueue::Latest(const std::string& path) {
    std::lock_guard lock(m_lock);
    const auto found = m_entries.find(path);
    if (found == m_entries.end()) {
        return nullptr;
    }
    const Entry& entry = found->second;
    // Newest first: a waiting read was requested after the running or finished one beside it.
    return entry.waiting ? entry.waiting : entry.running ? entry.running : entry.finished;
}

bool ReloadQueue::Pending(const std::string& path) {
    std::lock_guard lock(m_lock);
    const auto found = m_entries.find(path);
    return found != m_entries.end() && (found->second.waiting || found->second.running);
}

void ReloadQueue::KeepOnly(const std::set<std::string>& kept) {
    std::lock_guard lock(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (kept.count(it->first) != 0) {
            ++it;
            continue;
        }
        Entry& entry = it->second;
        // The change was noticed but its result not yet taken, so the mark makes a later TakeStale
        // ask for a fresh read.
        if (entry.waiting || entry.running || entry.finished) {
            m_stale.insert(it->first);
        }
        DropLocked(entry.waiting);
        // The job may still be reading; it holds its own reference and finds the entry gone when
        // it ends.
        DropLocked(entry.running);
        DropLocked(entry.finished);
        it = m_entries.erase(it);
    }
}

// Unlike KeepOnly, this leaves no stale mark for the reads it drops, and a mark set earlier stays.
void ReloadQueue::Forget(const std::string& path) {
    std::lock_guard lock(m_lock);
    const auto found = m_entries.find(path);
    if (found != m_entries.end()) {
        DropLocked(found->second.waiting);
        DropLocked(found->second.running);
        DropLocked(found->second.finished);
        m_entries.erase(found);
    }
}

void ReloadQueue::MarkStale(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_stale.insert(path);
}

// Taking the mark removes it, so it is reported once however often the file was marked.
bool ReloadQueue::TakeStale(const std::string& path) {
    std::lock_guard lock(m_lock);
    return m_stale.erase(path) != 0;
}

// A later failure of the same path overwrites the held one, and Request clears it when a newer
// change starts a read.
void ReloadQueue::HoldFailure(const Read& read, std::string text, Clock::time_point due) {
    std::lock_guard lock(m_lock);
    Entry& entry = m_entries[read.path];
    entry.holding = true;
    entry.failure = std::move(text);
    entry.failureDue = due;
    entry.failureVersion = read.version;
}

bool ReloadQueue::HoldsFailures() {
    std::lock_guard lock(m_lock);
    for (const auto& [path, entry] : m_entries) {
        if (entry.holding) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ReloadQueue::DueFailures(Clock::time_point now) {
    std::vector<std::string> texts;
    std::lock_guard lock(m_lock);
    for (auto& [path, entry] : m_entries) {
        if (!entry.holding || entry.failureDue > now) {
            continue;
        }
        // Cleared whether or not the text is told: if the file has changed or gone since the
        // failed read, the message is dropped for good.
        entry.holding = false;
        platform::FileVersion version;
        if (platform::ReadFileVersion(path, version) && version == entry.failureVersion) {
            texts.push_back(std::move(entry.failure));
        }
    }
    return texts;
}

}  // namespace kelo
