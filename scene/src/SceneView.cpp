#include "scene/SceneView.h"

#include <algorithm>
#include <cmath>

#include "framework/RenderDevice.h"

namespace kelo {

HRESULT BuildSceneViewMatrix(float distance, Matrix& out) {
    return BuildViewMatrix(out, Vector3{0.0f, 0.0f, distance}, Vector3{0.0f, 0.0f, 0.0f},
                           Vector3{1.0f, 0.0f, 0.0f});
}

HRESULT BuildSceneProjection(int width, int height, float distance, bool orthographic,
                             Matrix& out) {
    // Height over width: a square back buffer gives the square projection of old, a wide one
    // shows more to the sides instead of stretching the model.
    const float aspect =
        width > 0 && height > 0 ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
    Matrix perspective{};
    const HRESULT rc =
        BuildProjectionMatrix(perspective, kFieldOfView, aspect, kNearPlane, kFarPlane);
    if (Failed(rc) || !orthographic) {
        if (Succeeded(rc)) {
            out = perspective;
        }
        return rc;
    }
    if (!(std::fabs(distance) > 1e-6f)) {
        return E_INVALIDARG;
    }
    // The perspective scale at the origin's depth, the same at every depth; depth 0 to 1 over
    // -far .. far from the camera.
    Matrix m{};
    m.m[0][0] = perspective.m[0][0] / std::fabs(distance);
    m.m[1][1] = perspective.m[1][1] / std::fabs(distance);
    m.m[2][2] = 1.0f / (2.0f * kFarPlane);
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    out = m;
    return S_OK;
}

namespace {

// A frame that took longer than this (a box was up, the machine was busy) moves the camera
// as far as this: a held key must not throw the camera across the scene after a stall.
constexpr float kLongestKeyStepSeconds = 0.25f;
constexpr float kStepsPerSecond = 60.0f;

}  // namespace

void SceneView::SetDragging(bool on, bool keep) {
    m_dragging = on;
    if (!on && keep) {
        m_camera.KeepAngles();
    }
}

void SceneView::SetTurningLight(bool on) {
    if (on == m_light.Turning()) {
        return;
    }
    if (on) {
        m_dragging = false;
        m_light.BeginTurn(m_world);
    } else {
        m_light.EndTurn();
    }
}

void SceneView::Update(RenderDevice& device, float seconds) {
    device.GetTransform(TransformState::World, &m_world);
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
        device.SetTransform(TransformState::View, view);
    }
    SetupProjection(&device);

    if (m_dragging) {
        const platform::ScreenPoint p = input.CursorPos();
        m_camera.DragBy(p.x - m_dragStart.x, p.y - m_dragStart.y);
        m_world = m_camera.WorldMatrix();
        device.SetTransform(TransformState::World, m_world);
    } else if (m_light.Turning()) {
        const platform::ScreenPoint p = input.CursorPos();
        m_light.TurnBy(p.x - m_dragStart.x, p.y - m_dragStart.y, m_world);
    }
}

void SceneView::Reset(RenderDevice* device) {
    ShowStandardView(StandardView::Front, device);
    m_light.Reset();
}

void SceneView::ShowStandardView(StandardView view, RenderDevice* device) {
    // The mesh's near limit stays with the mesh: a large one starts at it.
    const float nearLimit = m_camera.NearLimit();
    m_camera = SceneCamera{};
    m_camera.SetNearLimit(nearLimit);
    const ViewAngles angles = StandardViewAngles(view);
    m_camera.SetAngles(angles.x, angles.y);
    m_dragging = false;
    m_light.EndTurn();
    m_world = m_camera.WorldMatrix();
    if (device != nullptr) {
        device->SetTransform(TransformState::World, m_world);
    }
}

HRESULT SceneView::SetupProjection(RenderDevice* device) const {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    Matrix projection{};
    const HRESULT rc = BuildSceneProjection(device->Width(), device->Height(), m_camera.Distance(),
                                            m_settings.Orthographic(), projection);
    if (Failed(rc)) {
        return rc;
    }
    return device->SetTransform(TransformState::Projection, projection);
}

}  // namespace kelo
