#include "watch/CSceneFileWatcher.h"

#include "platform/MessageBox.h"

namespace kelo {

CSceneFileWatcher::~CSceneFileWatcher() {
    StopAndWaitForWorkers();
}

std::string CSceneFileWatcher::GetChangedFile() {
    std::lock_guard lock(m_slotLock);
    if (m_hChangedEvent != nullptr) {
        m_hChangedEvent->Reset();
    }
    return m_strChangedFile;
}

void CSceneFileWatcher::OnFileEvent(int kind, const std::string& path) {
    if (kind == FILE_EVENT_MODIFIED) {
        if (m_hChangedEvent == nullptr) {
            return;
        }
        std::lock_guard lock(m_slotLock);
        m_strChangedFile = path;
        m_hChangedEvent->Set();
        return;
    }
    if (kind == FILE_EVENT_REMOVED) {
        const std::string text = "File " + path + " is removed.";
        // The box waits for the UI thread; nothing of this object is used after it, since
        // the watcher may be gone by the time the user closes it.
        const UiWait wait;
        platform::ShowMessageBox(text, "KeloViewer", platform::MB_OK | platform::MB_ICONEXCLAMATION,
                                 /*ownedByMainWindow*/ true);
    }
}

}  // namespace kelo
