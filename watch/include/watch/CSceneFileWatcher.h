#pragma once
// The scene's watcher: a modified file becomes a pending name and a signalled event, picked
// up by the frame update; a removed file gets a message box.

#include <mutex>
#include <string>

#include "platform/Event.h"
#include "watch/CFileWatcher.h"

namespace kelo {

class CSceneFileWatcher : public CFileWatcher {
public:
    CSceneFileWatcher() = default;
    ~CSceneFileWatcher() override;

    // The last modified name reported (empty before the first report; taking it does not
    // clear the slot, so it comes back until a later report replaces it) and clears the
    // event, both under the slot lock, so a report arriving meanwhile stays pending.
    [[nodiscard]] std::string GetChangedFile();

    // Manual-reset event owned by the scene manager; null drops modified reports.
    platform::Event* m_hChangedEvent = nullptr;

protected:
    void OnFileEvent(int kind, const std::string& path) override;

private:
    // The last modified file not yet taken; a later report replaces it.
    std::string m_strChangedFile;
    std::mutex m_slotLock;
};

}  // namespace kelo
