#pragma once
// How the scene is seen: the camera, the view settings, the world matrix the mesh is drawn
// with, a drag under way and the arrow key held. Knows nothing of meshes or files; the scene
// asks it to follow the input each frame and draws with what it holds.

#include "framework/Matrix.h"
#include "framework/ResultCodes.h"
#include "platform/Input.h"
#include "scene/SceneCamera.h"
#include "scene/ViewSettings.h"

namespace kelo {

class RenderDevice;

class SceneView {
public:
    [[nodiscard]] ViewSettings& Settings() { return m_settings; }
    [[nodiscard]] const ViewSettings& Settings() const { return m_settings; }
    [[nodiscard]] SceneCamera& Camera() { return m_camera; }
    [[nodiscard]] const SceneCamera& Camera() const { return m_camera; }

    // The world matrix drawn with: read back from the device each frame, set by a drag.
    [[nodiscard]] const Matrix& WorldMatrix() const { return m_world; }
    void SetWorldMatrix(const Matrix& world) { m_world = world; }

    // Starts or ends a drag; an ending drag with `keep` keeps the angles it reached.
    void SetDragging(bool on, bool keep);
    [[nodiscard]] bool Dragging() const { return m_dragging; }
    // The cursor position a drag's angles are measured from.
    void SetDragStart(platform::ScreenPoint start) { m_dragStart = start; }

    // While inactive the arrow keys do not move the camera.
    [[nodiscard]] bool AppActive() const { return m_appActive; }
    void SetAppActive(bool active) { m_appActive = active; }

    // The view's part of a frame: the world matrix read back from `device`, the arrow keys,
    // the view from the camera's distance, and a drag's rotation. `seconds` is the frame's
    // time from any fixed start: an arrow key moves the camera kZoomStep in the frame that
    // first finds it down, and while it stays down kZoomStep per sixtieth of a second,
    // however many frames that takes.
    void Update(RenderDevice& device, float seconds);

    // The view as it is at start: the camera at its default distance (or the mesh's near
    // limit when that is farther) with no turn, no drag, the world matrix rebuilt on
    // `device` (when not null), so the next frame is the first one. The settings stay: a
    // reset moves the camera, not what the user switched on.
    void Reset(RenderDevice* device);

    // The projection for the device's back buffer: a 45-degree field of view across its
    // height, the width following the back buffer's shape. Set up with the device, and again
    // after the back buffer changed size.
    static HRESULT SetupProjection(RenderDevice* device);

private:
    ViewSettings m_settings;
    SceneCamera m_camera;
    Matrix m_world = IdentityMatrix();
    bool m_dragging = false;
    platform::ScreenPoint m_dragStart;
    bool m_appActive = true;
    // The `seconds` of the last Update; negative before the first.
    float m_lastFrameSeconds = -1.0f;
    // The arrow key that moved the camera in the last frame (0: none).
    int m_heldKey = 0;
};

// The camera on +Z at `distance` looking at the origin with +X up. E_INVALIDARG (and `out`
// untouched) when the distance is within 1e-6 of 0.
HRESULT BuildSceneViewMatrix(float distance, Matrix& out);

}  // namespace kelo
