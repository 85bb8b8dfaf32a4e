#pragma once
// The scene's watcher: every modified file becomes a pending name and a signalled event,
// picked up by the frame update; a file in use that is removed gets a message box.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "watch/CFileWatcher.h"

namespace kelo {

class CSceneFileWatcher : public CFileWatcher {
public:
    CSceneFileWatcher() = default;
    ~CSceneFileWatcher() override;

    // Every name reported modified since the last call, once each, in the order of their
    // first report, and clears the event; both under the slot lock, so a report arriving
    // meanwhile stays pending for the next call.
    [[nodiscard]] std::vector<std::string> TakeChangedFiles();

    // The files whose removal is shown with a box (the shown mesh and texture); the removal
    // of any other registered file is only noted. Until the first call every file counts.
    void SetFilesInUse(std::set<std::string> paths);

    // Called on the watch thread after each modified report is recorded and the event set,
    // so that the UI thread can be woken for it (null: nobody is called). Once this returns,
    // the one set before is never called again.
    void SetOnChanged(std::function<void()> onChanged);

    // Called on the watch thread with the path of a file in use (see SetFilesInUse; none
    // before its first call) that was reported modified, before the report is recorded: what
    // it starts comes before anything started for the report (null: nobody is called). Once
    // this returns, the one set before is never called again.
    void SetOnChangeSeen(std::function<void(const std::string&)> onSeen);

    // Manual-reset event owned by the scene manager; null drops modified reports.
    platform::Event* m_hChangedEvent = nullptr;

protected:
    void OnFileEvent(int kind, const std::string& path) override;

private:
    std::vector<std::string> m_changedFiles;
    std::optional<std::set<std::string>> m_inUse;
    std::function<void()> m_onChanged;
    std::function<void(const std::string&)> m_onChangeSeen;
    std::mutex m_slotLock;
};

}  // namespace kelo
