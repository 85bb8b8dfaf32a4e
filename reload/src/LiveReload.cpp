#include "reload/LiveReload.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "ReloadQueue.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "platform/ShownName.h"
#include "scene/CSceneManager.h"
#include "watch/CWatchedFile.h"

namespace kelo {

namespace {

// How long a frame waits for a reload it has just started (see TakeChanges): for one of a
// file not read before, and at most, for one whose last read was that quick.
constexpr double kReloadWaitMs = 8.0;
constexpr double kLongestReloadWaitMs = 20.0;

}  // namespace

void ShowRemovalBox(const std::string& path) {
    platform::ShowMessageBox("File " + platform::ShownName(path) + " is removed.", "KeloViewer",
                             platform::MB_OK | platform::MB_ICONEXCLAMATION,
                             /*ownedByMainWindow=*/true);
}

LiveReload::LiveReload(CSceneManager& scene)
    : m_scene(scene), m_reloads(std::make_unique<ReloadQueue>([this](std::shared_ptr<void> object) {
          m_worker.Discard(std::move(object));
      })) {
    auto event = std::make_unique<platform::Event>(platform::ResetMode::Manual, false);
    // Without an event the watcher drops modified reports and the frame poll never fires.
    if (event->Valid()) {
        m_fileChangedEvent = std::move(event);
    }
    m_watcher.m_hChangedEvent = m_fileChangedEvent.get();
    m_scene.AttachReload(this);
}

LiveReload::~LiveReload() {
    // The watch thread must not post early reads to a worker that is going.
    m_watcher.SetOnChangeSeen(nullptr);
    m_watcher.SetOnChanged(nullptr);
    m_watcher.SetOnRemoved(nullptr);
    m_worker.SetOnWorkDone(nullptr);
    m_scene.AttachReload(nullptr);
}

void LiveReload::SetWakeUp(const std::function<void()>& wake) {
    m_watcher.SetOnChanged(wake);
    m_worker.SetOnWorkDone(wake);
    if (wake) {
        m_watcher.SetOnChangeSeen(
            [this](const std::string& path) { RequestRead(path, !IsTextureFileName(path)); });
    } else {
        m_watcher.SetOnChangeSeen(nullptr);
    }
}

void LiveReload::SetOnRemoved(std::function<void(const std::string&)> onRemoved) {
    m_watcher.SetOnRemoved(std::move(onRemoved));
}

void LiveReload::Watch(const std::string& path, bool start) {
    m_watcher.AddFile(path);
    if (start) {
        m_watcher.Start();
    }
}

void LiveReload::SetFilesInUse(const std::set<std::string>& paths) {
    // The watcher first, so that no read starts for a file that has just left use after the
    // reads of such files were called off.
    m_watcher.SetFilesInUse(paths);
    m_reloads->KeepOnly(paths);
}

void LiveReload::Forget(const std::string& path) {
    m_reloads->Forget(path);
}

bool LiveReload::TakeStale(const std::string& path) {
    return m_reloads->TakeStale(path);
}

void LiveReload::Reload(const std::string& path) {
    RequestRead(path, !IsTextureFileName(path));
}

void LiveReload::ReloadFile(const std::string& path) {
    const std::string& meshPath = m_scene.MeshPath();
    if (!meshPath.empty() && path == meshPath) {
        RequestRead(path, true);
        return;
    }
    if (!IsTextureFileName(path)) {
        return;
    }
    if (path == m_scene.CurrentTexture()) {
        RequestRead(path, false);
    } else if (m_scene.Textures().HasTexture(path)) {
        // Not shown: read when it is chosen again, not now, so that a texture stepped past
        // costs nothing while it keeps being saved.
        m_reloads->MarkStale(path);
    }
}

void LiveReload::RequestRead(const std::string& path, bool mesh) {
    std::shared_ptr<ReloadRead> read = m_reloads->Request(path, mesh);
    if (!read) {
        return;
    }
    // The completion holds the read weakly: a read dropped meanwhile is let go of on the
    // worker, not on the scene's thread when its completion runs.
    m_worker.Post([this, read] { m_reloads->Run(read); },
                  [this, weak = std::weak_ptr<ReloadRead>(read)] { ShowRead(weak.lock()); });
}

bool LiveReload::HoldsFailures() const {
    return m_reloads->HoldsFailures();
}

bool LiveReload::TakeChanges() {
    // A non-blocking look at the changed-file event: a report that arrives later is seen
    // on the next frame, so waiting here would only slow the frame down.
    if (m_fileChangedEvent && m_fileChangedEvent->Wait(0)) {
        bool reading = false;
        double expected = 0.0;
        for (const std::string& path : m_watcher.TakeChangedFiles()) {
            const bool mesh = !m_scene.MeshPath().empty() && path == m_scene.MeshPath();
            expected = std::max(expected, m_lastReadMs[mesh ? 1 : 0]);
            // A texture too large for one band is not waited for, however quick its decode
            // has become: its rows go to the surface over several frames anyway, and the frame
            // that waited would also take all of them while it waits.
            if (!mesh && m_scene.Shown().UploadsInBands(path)) {
                expected = std::numeric_limits<double>::infinity();
            }
            ReloadFile(path);
            reading = reading || m_reloads->Pending(path);
        }
        // Most saves decode or parse within a frame: waiting for that once, here, shows them
        // in this frame instead of the next one, and the read has the machine to itself
        // meanwhile. The wait is what the file's last read took, with some to spare; a read
        // that took longer than the longest wait is not waited for at all, so the frames
        // never stall on a large file.
        if (reading && expected <= kLongestReloadWaitMs) {
            const double wait =
                std::clamp(1.25 * expected + 1.0, kReloadWaitMs, kLongestReloadWaitMs);
            m_worker.WaitForWork(static_cast<int>(std::ceil(wait)));
        }
    }
    // What finished decoding is handed over now, between two frames; a large texture's next
    // band of rows goes to its surface.
    bool finished = m_worker.RunFinished() > 0;
    finished = m_scene.ContinueUpload() || finished;
    // A failed read speaks only once its file has stayed as it was for a while: a save still
    // under way is not a failure.
    for (std::string& text : m_reloads->DueFailures(ReloadQueue::Clock::now())) {
        m_scene.PostNotice(std::move(text));
        finished = true;
    }
    return finished;
}

void LiveReload::ShowRead(const std::shared_ptr<ReloadRead>& finished) {
    const std::shared_ptr<ReloadRead> read = m_reloads->TakeFinished(finished);
    if (!read) {
        return;
    }
    m_lastReadMs[read->mesh ? 1 : 0] = read->result.readMs;
    if (read->mesh) {
        ShowReloadedMesh(*read);
    } else {
        ShowReloadedTexture(*read);
    }
}

void LiveReload::HoldFailure(const ReloadRead& read, std::string text) {
    m_reloads->HoldFailure(
        read, std::move(text),
        ReloadQueue::Clock::now() + std::chrono::milliseconds(m_watcher.GetSettleTimes().changeMs));
}

void LiveReload::ShowReloadedMesh(ReloadRead& read) {
    ReloadResult& parsed = read.result;
    // Another mesh is shown now.
    if (read.path != m_scene.MeshPath()) {
        return;
    }
    if (!parsed.ok) {
        const std::string why = parsed.why.empty() ? "not a valid SKN file" : parsed.why;
        const bool shown = m_scene.Meshes() != nullptr && m_scene.Meshes()->Count() > 0;
        HoldFailure(read, CWatchedFile::NameOf(read.path) + ": " + why +
                              (shown ? ", showing the last good mesh" : ""));
        return;
    }
    m_scene.ShowReloadedMesh(read.path, std::move(parsed.meshes));
}

void LiveReload::ShowReloadedTexture(ReloadRead& read) {
    ReloadResult& decoded = read.result;
    const std::string& name = read.path;
    // Only the current texture speaks in the notices; others are kept up to date.
    const bool current = name == m_scene.CurrentTexture();
    const bool held = m_scene.Textures().HasTexture(name);
    // A scan of another directory let go of it meanwhile: it stays let go.
    if (!current && !held) {
        return;
    }
    if (!decoded.ok) {
        if (current) {
            HoldFailure(read, CWatchedFile::NameOf(name) + ": " + decoded.why +
                                  (held ? ", showing the last good texture" : ""));
        }
        return;
    }
    m_scene.ShowReloadedTexture(name, std::move(decoded.image));
}

}  // namespace kelo
