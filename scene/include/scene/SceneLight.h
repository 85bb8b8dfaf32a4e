#pragma once
// Where the scene's one light comes from. It starts at the eye, shining along the view, and
// stays there while the mesh turns; fixed to the mesh it turns with the mesh instead. A turn
// of the light itself (a Ctrl+drag in the viewer) moves it as a drag moves the side of the
// mesh that faces the viewer: the lit side follows the pointer.
//
// Directions are unit vectors towards the light in world space, the space the camera looks
// into from +Z with +X up and +Y right, for a mesh drawn with a given world matrix (a turn,
// maybe with a uniform scale and a move, which directions do not see).

#include <cstdint>
#include <vector>

#include "framework/Matrix.h"
#include "mesh/MeshVertex.h"

namespace kelo {

class RenderDevice;

class SceneLight {
public:
    // Towards the light for a mesh drawn with `world`.
    [[nodiscard]] Vector3 TowardLight(const Matrix& world) const;

    [[nodiscard]] bool FixedToMesh() const { return m_fixedToMesh; }
    // Fixes the light to the mesh, or frees it, where it is now for a mesh drawn with
    // `world`: the picture does not change at that moment, only what a later turn does.
    void SetFixedToMesh(bool on, const Matrix& world);

    // A turn of the light: starts where the light is for `world`, and each TurnBy puts it
    // `dx`, `dy` pixels of drag from there (the mesh's drag rate), kept when the turn ends.
    void BeginTurn(const Matrix& world);
    void TurnBy(int dx, int dy, const Matrix& world);
    void EndTurn() { m_turning = false; }
    [[nodiscard]] bool Turning() const { return m_turning; }

    // Back at the eye; fixed or free as before.
    void Reset();

    friend bool operator==(const SceneLight& a, const SceneLight& b);

private:
    // Towards the light: in world space while free, in the mesh's own space while fixed.
    Vector3 m_toward{0.0f, 0.0f, 1.0f};
    bool m_fixedToMesh = false;
    bool m_turning = false;
    // In world space, where the turn under way began.
    Vector3 m_turnFrom{0.0f, 0.0f, 1.0f};
};

// The arrow that shows the light's direction while it is turned: line-list corners in world
// space, a shaft from the light's side to the mesh's centre with its head there, and a ring
// about its tail, so that it reads also when it points straight at the viewer. `length`
// scales it; the caller keeps it a steady size on the screen.
[[nodiscard]] std::vector<MeshVertex> LightArrowLines(const Vector3& towardLight, float length);

// Draws LightArrowLines in yellow over everything drawn (no depth test), inside a scene; the
// device's states, material and world transform are as before afterwards.
void DrawLightArrow(RenderDevice& device, const Vector3& towardLight, float length);

}  // namespace kelo
