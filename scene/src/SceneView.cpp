#include "scene/SceneView.h"

#include <algorithm>

#include "framework/RenderDevice.h"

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

}  // namespace

void SceneView::SetDragging(bool on, bool keep) {
    m_dragging = on;
    if (!on && keep) {
        m_camera.KeepAngles();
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

    if (m_dragging) {
        const platform::ScreenPoint p = input.CursorPos();
        m_camera.DragBy(p.x - m_dragStart.x, p.y - m_dragStart.y);
        m_world = m_camera.WorldMatrix();
        device.SetTransform(TransformState::World, m_world);
    }
}

void SceneView::Reset(RenderDevice* device) {
    // The mesh's near limit stays with the mesh: a large one starts at it.
    const float nearLimit = m_camera.NearLimit();
    m_camera = SceneCamera{};
    m_camera.SetNearLimit(nearLimit);
    m_dragging = false;
    m_world = m_camera.WorldMatrix();
    if (device != nullptr) {
        device->SetTransform(TransformState::World, m_world);
    }
}

HRESULT SceneView::SetupProjection(RenderDevice* device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    // Height over width: a square back buffer gives the square projection of old, a wide one
    // shows more to the sides instead of stretching the model.
    const float aspect =
        device->Width() > 0 && device->Height() > 0
            ? static_cast<float>(device->Height()) / static_cast<float>(device->Width())
            : 1.0f;
    Matrix projection{};
    const HRESULT rc =
        BuildProjectionMatrix(projection, 3.1415927f * 0.25f, aspect, kNearPlane, 100.0f);
    if (Failed(rc)) {
        return rc;
    }
    return device->SetTransform(TransformState::Projection, projection);
}

}  // namespace kelo
