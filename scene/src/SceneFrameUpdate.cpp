#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "ReloadQueue.h"
#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

// How long a frame waits for a reload it has just started (see ProcessFileChanges): for one
// of a file not read before, and at most, for one whose last read was that quick.
constexpr double kReloadWaitMs = 8.0;
constexpr double kLongestReloadWaitMs = 20.0;

}  // namespace

HRESULT CSceneManager::UpdateFrame(RenderDevice* device, float seconds) {
    if (device == nullptr) {
        return S_OK;
    }
    m_view.Update(*device, seconds);
    ProcessFileChanges();
    return S_OK;
}

bool CSceneManager::ProcessFileChanges() {
    // A non-blocking look at the changed-file event: a report that arrives later is seen
    // on the next frame, so waiting here would only slow the frame down.
    if (m_fileChangedEvent && m_fileChangedEvent->Wait(0)) {
        bool reading = false;
        double expected = 0.0;
        std::shared_ptr<ReloadRead> shownTexture;
        for (const std::string& path : m_watcher.TakeChangedFiles()) {
            const bool mesh = !m_meshPath.empty() && path == m_meshPath;
            expected = std::max(expected, m_lastReadMs[mesh ? 1 : 0]);
            // A texture too large for one band is not waited for, however quick its decode
            // has become: its rows go to the surface over several frames anyway, and the frame
            // that waited would also take all of them while it waits.
            if (!mesh) {
                std::lock_guard lock(m_lock);
                if (UploadsInBands(path)) {
                    expected = std::numeric_limits<double>::infinity();
                }
            }
            ReloadFile(path);
            if (!mesh && path == m_currentTexture) {
                shownTexture = m_reloads->Latest(path);
            }
            reading = reading || m_reloads->Pending(path);
        }
        // Most saves decode or parse within a frame: waiting for that once, here, shows them
        // in this frame instead of the next one, and the read has the machine to itself
        // meanwhile. The wait is what the file's last read took, with some to spare; a read
        // that took longer than the longest wait is not waited for at all, so the frames
        // never stall on a large file. The shown texture's rows go to a surface meanwhile, as
        // they are decoded, so that the upload is over when the decode is.
        if (reading && expected <= kLongestReloadWaitMs) {
            using Clock = std::chrono::steady_clock;
            const double wait =
                std::clamp(1.25 * expected + 1.0, kReloadWaitMs, kLongestReloadWaitMs);
            const Clock::time_point until =
                Clock::now() + std::chrono::microseconds(static_cast<int64_t>(wait * 1000.0));
            if (shownTexture) {
                UploadRowsWhileRead(m_currentTexture, shownTexture->id, shownTexture->rows, until);
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            m_loader.WaitForWork(static_cast<int>(std::max<int64_t>(0, left.count())));
        }
    }
    // What finished decoding is swapped in now, between two frames; a large texture's next
    // band of rows goes to its surface.
    bool finished = m_loader.RunFinished() > 0;
    {
        std::lock_guard lock(m_lock);
        finished = ContinueUpload(false) || finished;
    }
    // A failed read speaks only once its file has stayed as it was for a while: a save still
    // under way is not a failure.
    for (std::string& text : m_reloads->DueFailures(ReloadQueue::Clock::now())) {
        Notify(std::move(text));
        finished = true;
    }
    StartPrefetches();
    return finished;
}

void CSceneManager::SetWakeUp(const std::function<void()>& wake) {
    m_watcher.SetOnChanged(wake);
    m_loader.SetOnWorkDone(wake);
    if (wake) {
        m_watcher.SetOnChangeSeen(
            [this](const std::string& path) { RequestRead(path, !IsTextureFileName(path)); });
    } else {
        m_watcher.SetOnChangeSeen(nullptr);
    }
}

}  // namespace kelo
