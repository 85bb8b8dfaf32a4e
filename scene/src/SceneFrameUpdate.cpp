#include <cmath>

#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

Matrix BuildSceneWorldMatrix(float angleX, float angleY) {
    return MultiplyMatrix(BuildRotationY(angleY), BuildRotationX(angleX));
}

HRESULT BuildSceneViewMatrix(float distance, Matrix& out) {
    return BuildViewMatrix(out, Vector3{0.0f, 0.0f, distance}, Vector3{0.0f, 0.0f, 0.0f},
                           Vector3{1.0f, 0.0f, 0.0f});
}

HRESULT CSceneManager::UpdateFrame(RenderDevice* device, float /*seconds*/) {
    if (device == nullptr) {
        return S_OK;
    }
    device->GetTransform(TransformState::World, &m_matWorld);

    // The keys are queried before the active flag is looked at, so that a press while
    // inactive is not left pending for the next active frame.
    platform::InputSource& input = platform::Input();
    if (input.KeyDownOrPressed(platform::VK_UP) && m_bAppActive) {
        m_fDistance -= kZoomStep;
    } else if (input.KeyDownOrPressed(platform::VK_DOWN) && m_bAppActive) {
        m_fDistance += kZoomStep;
    }

    // With the eye on the look-at point there is no view: the device keeps the last valid
    // one until the distance moves away from 0 again.
    Matrix view{};
    if (Succeeded(BuildSceneViewMatrix(m_fDistance, view))) {
        device->SetTransform(TransformState::View, view);
    }

    if (m_bDragging) {
        const platform::ScreenPoint p = input.CursorPos();
        const int dx = p.x - m_ptDragStart.x;
        const int dy = p.y - m_ptDragStart.y;
        m_fAngleX =
            static_cast<float>(m_fBaseAngleX - dx * static_cast<double>(kDragRadiansPerPixel));
        m_fAngleY =
            static_cast<float>(m_fBaseAngleY - dy * static_cast<double>(kDragRadiansPerPixel));
        m_matWorld = BuildSceneWorldMatrix(m_fAngleX, m_fAngleY);
        device->SetTransform(TransformState::World, m_matWorld);
    }

    // A non-blocking look at the changed-file event: a report that arrives later is seen
    // on the next frame, so waiting here would only slow the frame down.
    if (m_hFileChangedEvent && m_hFileChangedEvent->Wait(0)) {
        ReloadTexture(m_watcher.GetChangedFile());
    }
    return S_OK;
}
