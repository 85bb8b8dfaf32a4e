#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "ReloadQueue.h"
#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

namespace kelo {

HRESULT BuildSceneViewMatrix(float distance, Matrix& out) {
    return BuildViewMatrix(out, Vector3{0.0f, 0.0f, distance}, Vector3{0.0f, 0.0f, 0.0f},
                           Vector3{1.0f, 0.0f, 0.0f});
}

namespace {

// A frame that took longer than this (a box was up, the machine was busy) moves the camera
// as far as this: a held key must not throw the camera across the scene after a stall.
constexpr float kLongestKeyStepSeconds = 0.25f;
constexpr float kStepsPerSecond = 60.0f;
// How long a frame waits for a reload it has just started (see ProcessFileChanges): for one
// of a file not read before, and at most, for one whose last read was that quick.
constexpr double kReloadWaitMs = 8.0;
constexpr double kLongestReloadWaitMs = 20.0;

}  // namespace

HRESULT CSceneManager::UpdateFrame(RenderDevice* device, float seconds) {
    if (device == nullptr) {
        return S_OK;
    }
    device->GetTransform(TransformState::World, &m_world);
    const float elapsed = m_lastFrameSeconds < 0.0f ? 1.0f / kStepsPerSecond
                                                    : std::clamp(seconds - m_lastFrameSeconds, 0.0f,
                                                                 kLongestKeyStepSeconds);
    m_lastFrameSeconds = seconds;
    // A press moves one whole step, so a tap is a step whatever the frame rate; the frames
    // that find the key still down move by the time since the frame before.
    const auto stepFor = [&](int key) {
        const float step = m_heldKey == key ? kZoomStep * kStepsPerSecond * elapsed : kZoomStep;
        m_heldKey = key;
        return step;
    };

    // The keys are queried before the active flag is looked at, so that a press while
    // inactive is not left pending for the next active frame.
    platform::InputSource& input = platform::Input();
    if (input.KeyDownOrPressed(platform::VK_UP) && m_appActive) {
        m_camera.MoveBy(-stepFor(platform::VK_UP));
    } else if (input.KeyDownOrPressed(platform::VK_DOWN) && m_appActive) {
        m_camera.MoveBy(stepFor(platform::VK_DOWN));
    } else {
        m_heldKey = 0;
    }

    // With the eye on the look-at point there is no view: the device keeps the last valid
    // one until the distance moves away from 0 again.
    Matrix view{};
    if (Succeeded(BuildSceneViewMatrix(m_camera.Distance(), view))) {
        device->SetTransform(TransformState::View, view);
    }

    if (m_dragging) {
        const platform::ScreenPoint p = input.CursorPos();
        m_camera.DragBy(p.x - m_dragStart.x, p.y - m_dragStart.y);
        m_world = m_camera.WorldMatrix();
        device->SetTransform(TransformState::World, m_world);
    }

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
