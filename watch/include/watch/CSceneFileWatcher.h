#pragma once
// The live reload's watcher: every modified file becomes a pending name and a signalled
// event, picked up between frames; the removal of a file in use is told to its owner, who
// may ask the user about it.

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

    // Called on the watch thread with the path of a removed file in use (every registered
    // file before the first SetFilesInUse), null: nobody. It may wait for the user interface
    // (a box handed to the UI thread): it runs inside a UiWait, so destruction does not wait
    // for it, and nothing of the watcher is used after it returns. Unlike the slots above, a
    // call under way when it is replaced goes on with its own copy of the one it began with.
    void SetOnRemoved(std::function<void(const std::string&)> onRemoved);

    // Manual-reset event owned by the live reload; null drops modified reports.
    platform::Event* m_hChangedEvent = nullptr;

protected:
    void OnFileEvent(int kind, const std::string& path) override;

private:
    std::vector<std::string> m_changedFiles;
    std::optional<std::set<std::string>> m_inUse;
    std::function<void()> m_onChanged;
    std::function<void(const std::string&)> m_onChangeSeen;
    std::function<void(const std::string&)> m_onRemoved;
    std::mutex m_slotLock;
};

}  // namespace kelo
