#pragma once
// How the scene is seen: the camera, the view settings, the light, the world matrix the mesh
// is drawn with, a drag under way (of the mesh or of the light) and the arrow key held. Knows
// nothing of meshes or files; the scene asks it to follow the input each frame and draws with
// what it holds.

#include "framework/Matrix.h"
#include "framework/ResultCodes.h"
#include "platform/Input.h"
#include "scene/SceneCamera.h"
#include "scene/SceneLight.h"
#include "scene/ViewSettings.h"

namespace kelo {

class RenderDevice;

class SceneView {
public:
    [[nodiscard]] ViewSettings& Settings() { return m_settings; }
    [[nodiscard]] const ViewSettings& Settings() const { return m_settings; }
    [[nodiscard]] SceneCamera& Camera() { return m_camera; }
    [[nodiscard]] const SceneCamera& Camera() const { return m_camera; }
    [[nodiscard]] const SceneLight& Light() const { return m_light; }

    // View > Light Fixed to Mesh: the light turns with the mesh from where it is now.
    void SetLightFixedToMesh(bool on) { m_light.SetFixedToMesh(on, m_world); }
    // Starts or ends a turn of the light, measured from the drag start as a drag of the mesh
    // is; the mesh does not turn meanwhile. An ending turn keeps the light where it went.
    void SetTurningLight(bool on);
    [[nodiscard]] bool TurningLight() const { return m_light.Turning(); }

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
    // the view and the projection from the camera's distance, and a drag's rotation of the
    // mesh or of the light. `seconds` is the frame's
    // time from any fixed start: an arrow key moves the camera kZoomStep in the frame that
    // first finds it down, and while it stays down kZoomStep per sixtieth of a second,
    // however many frames that takes.
    void Update(RenderDevice& device, float seconds);

    // The view as it is at start: the camera at its default distance (or the mesh's near
    // limit when that is farther) with no turn, no drag, the light back at the eye, the world
    // matrix rebuilt on `device` (when not null), so the next frame is the first one. The
    // settings stay: a reset moves the camera and the light, not what the user switched on.
    void Reset(RenderDevice* device);
    // As Reset, turned to `view` (Front is Reset's own); the light stays where it is, so a
    // light from the eye lights each side alike and one fixed to the mesh turns with it.
    void ShowStandardView(StandardView view, RenderDevice* device);

    // The projection for the device's back buffer: a 45-degree field of view across its
    // height, the width following the back buffer's shape; orthographic, as wide at the
    // camera's distance as that is at the origin. Set each frame, and with the device.
    HRESULT SetupProjection(RenderDevice* device) const;

private:
    ViewSettings m_settings;
    SceneCamera m_camera;
    SceneLight m_light;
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

// The scene's projection for a width x height back buffer with the camera at `distance`:
// perspective, or orthographic showing at every depth the size the perspective one shows at
// the origin. The orthographic depth range reaches as far behind the camera as in front of
// it: a parallel view sees the same from anywhere on its axis, so the near plane cuts no part
// of the mesh however near the camera comes. E_INVALIDARG (and `out` untouched) for an
// orthographic distance within 1e-6 of 0.
HRESULT BuildSceneProjection(int width, int height, float distance, bool orthographic, Matrix& out);

// The field of view across the height, and the far plane.
inline constexpr float kFieldOfView = 3.1415927f * 0.25f;
inline constexpr float kFarPlane = 100.0f;

}  // namespace kelo
