#pragma once
// Live reload beside a scene: the watcher of the files the scene shows, the decode worker that
// reads them again when another program saves them, the reads begun early on the watch
// thread's word, the queue of those reads and the hand-over of a finished read to the scene,
// which happens on the scene's thread only, between two frames. What the watch thread and the
// decode worker do reaches the scene only through that hand-over; they tell the owner through
// one wake-up. The viewer makes one for its scene; kelotool makes none.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/DecodeWorker.h"
#include "platform/Event.h"
#include "scene/SceneReload.h"
#include "watch/CSceneFileWatcher.h"

namespace kelo {

class CSceneManager;
class ReloadQueue;
struct ReloadRead;

class LiveReload final : public SceneReload {
public:
    // Attached to `scene` at once, which must outlive it. No thread starts yet: the watcher
    // starts with the scene's first mesh, the decode worker with its first job.
    explicit LiveReload(CSceneManager& scene);
    // Detached from the scene; no read or completion runs any more.
    ~LiveReload() override;
    LiveReload(const LiveReload&) = delete;
    LiveReload& operator=(const LiveReload&) = delete;

    // `wake` is called from the watch thread when a file changed and from the decode worker
    // when a job finished, so that the owner's thread can run the scene's ProcessFileChanges
    // at once rather than at its next frame. Null: nobody is called; once this returns, the
    // one set before is never called again. With a wake-up set, a save of a file in use is
    // also read at once, on the decode worker, while the frame under way is drawn; the
    // reload the frame then starts finds it read.
    void SetWakeUp(const std::function<void()>& wake);
    // Called on the watch thread when a file in use (the shown mesh or texture) is removed,
    // for the owner to tell the user (null: only noted). It may wait for the owner's thread:
    // the watcher never waits for it on destruction, and nothing of it is used afterwards.
    void SetOnRemoved(std::function<void(const std::string& path)> onRemoved);

    // Answers a change of file `path` on disk: the shown mesh is parsed again, the current
    // texture decoded again, both on the decode worker, one read at a time per file; the
    // result replaces what is shown only when whole (a later ProcessFileChanges) and when
    // the file did not change again meanwhile. A file that fails keeps the last good one on
    // screen, with no box, and says why in the scene's LastNotice once the file has stayed
    // so for the watcher's change settle time. A held texture not shown is decoded again
    // when it is next chosen. Other files are left alone.
    void ReloadFile(const std::string& path);
    // Jobs posted (reads, the scene's own) whose completion has not run yet.
    [[nodiscard]] int PendingReloads() const { return m_worker.Unfinished(); }
    // True while a failed read waits for its file to settle before it is told: no wake-up
    // announces that moment, so the owner calls ProcessFileChanges again soon meanwhile.
    [[nodiscard]] bool HoldsFailures() const;
    // Waits up to `timeoutMs` until the jobs posted have done their work; the next
    // ProcessFileChanges shows them. For tools and tests that draw single frames.
    bool WaitForReloads(int timeoutMs) const { return m_worker.WaitForWork(timeoutMs); }

    [[nodiscard]] const CSceneFileWatcher& Watcher() const { return m_watcher; }
    [[nodiscard]] CSceneFileWatcher& Watcher() { return m_watcher; }
    // Signalled by the watcher when a file in use changed (null if it could not be made).
    [[nodiscard]] platform::Event* FileChangedEvent() const { return m_fileChangedEvent.get(); }

    // SceneReload: called by the scene, on its thread.
    void Watch(const std::string& path, bool start) override;
    void SetFilesInUse(const std::set<std::string>& paths) override;
    void Forget(const std::string& path) override;
    bool TakeStale(const std::string& path) override;
    void Reload(const std::string& path) override;
    bool TakeChanges() override;
    platform::DecodeWorker& Jobs() override { return m_worker; }

private:
    // Any thread: posts a read of `path` unless one waiting, or one of the file as it is now,
    // answers the change.
    void RequestRead(const std::string& path, bool mesh);
    // The finished read `read` (when it is still the one to show) handed to the scene, or
    // its failure held until the file has stayed unchanged.
    void ShowRead(const std::shared_ptr<ReloadRead>& read);
    void ShowReloadedMesh(ReloadRead& read);
    void ShowReloadedTexture(ReloadRead& read);
    // Says why `read` failed once its file has stayed as the read found it for the change
    // settle time; a later change of it says nothing.
    void HoldFailure(const ReloadRead& read, std::string text);

    CSceneManager& m_scene;
    // Declared before the watcher so that it outlives the watcher's workers, which signal it.
    std::unique_ptr<platform::Event> m_fileChangedEvent;
    // How long the last read of a texture [0] and of a mesh [1] took (0: none yet): a frame
    // waits only for a read that should end within its wait.
    double m_lastReadMs[2] = {0.0, 0.0};
    // The reads of saved files in use; the decode worker's jobs use it, so it comes before
    // the worker.
    std::unique_ptr<ReloadQueue> m_reloads;
    platform::DecodeWorker m_worker;
    // Declared last: it stops first, so no early read is posted to a worker that is going.
    CSceneFileWatcher m_watcher;
};

// The box the viewer shows when a file in use is removed: "File PATH is removed.", owned by
// the main window. For SetOnRemoved.
void ShowRemovalBox(const std::string& path);

}  // namespace kelo
