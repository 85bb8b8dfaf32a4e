#include "watch/CSceneFileWatcher.h"

#include <algorithm>

namespace kelo {

CSceneFileWatcher::~CSceneFileWatcher() {
    StopAndWaitForWorkers();
}

std::vector<std::string> CSceneFileWatcher::TakeChangedFiles() {
    std::lock_guard lock(m_slotLock);
    if (m_hChangedEvent != nullptr) {
        m_hChangedEvent->Reset();
    }
    std::vector<std::string> taken;
    taken.swap(m_changedFiles);
    return taken;
}

void CSceneFileWatcher::SetOnChanged(std::function<void()> onChanged) {
    std::lock_guard lock(m_slotLock);
    m_onChanged = std::move(onChanged);
}

void CSceneFileWatcher::SetOnChangeSeen(std::function<void(const std::string&)> onSeen) {
    std::lock_guard lock(m_slotLock);
    m_onChangeSeen = std::move(onSeen);
}

void CSceneFileWatcher::SetOnRemoved(std::function<void(const std::string&)> onRemoved) {
    std::lock_guard lock(m_slotLock);
    m_onRemoved = std::move(onRemoved);
}

void CSceneFileWatcher::SetFilesInUse(std::set<std::string> paths) {
    std::lock_guard lock(m_slotLock);
    m_inUse = std::move(paths);
}

void CSceneFileWatcher::OnFileEvent(int kind, const std::string& path) {
    if (kind == FILE_EVENT_MODIFIED) {
        if (m_hChangedEvent == nullptr) {
            return;
        }
        std::lock_guard lock(m_slotLock);
        if (m_onChangeSeen && m_inUse && m_inUse->count(path) != 0) {
            m_onChangeSeen(path);
        }
        // A mesh and its texture saved together are both shown: no report replaces another.
        if (std::find(m_changedFiles.begin(), m_changedFiles.end(), path) == m_changedFiles.end()) {
            m_changedFiles.push_back(path);
        }
        m_hChangedEvent->Set();
        if (m_onChanged) {
            m_onChanged();
        }
        return;
    }
    if (kind == FILE_EVENT_REMOVED) {
        std::function<void(const std::string&)> onRemoved;
        {
            std::lock_guard lock(m_slotLock);
            // A file visited earlier and no longer shown is nobody's concern.
            if (m_inUse && m_inUse->count(path) == 0) {
                return;
            }
            onRemoved = m_onRemoved;
        }
        if (onRemoved) {
            // It may wait for the UI thread; nothing of this object is used after it, since
            // the watcher may be gone by the time it returns.
            const UiWait wait(*this);
            onRemoved(path);
        }
    }
}

}  // namespace kelo
