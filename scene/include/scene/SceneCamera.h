#pragma once
// Where the scene is seen from: the camera's distance on +Z and the model's rotation. The
// base angles are where a drag starts from; the angles are where the model is turned now.
// A value; a turn made outside a drag keeps both in step.

#include <optional>
#include <string_view>

#include "framework/Matrix.h"

namespace kelo {

// Radians of rotation per pixel of drag.
inline constexpr float kDragRadiansPerPixel = 3.1415927f * 0.00390625f;
// Camera step per wheel message, and per sixtieth of a second with an arrow key down.
inline constexpr float kZoomStep = 0.1f;
// The distances the wheel and the keys keep the camera within: near enough to fill the view
// with a detail, never through the model's centre, never so far that it is lost. A mesh
// raises the near end (see NearLimitFor).
inline constexpr float kMinDistance = 0.2f;
inline constexpr float kMaxDistance = 100.0f;
// The scene's near plane, in front of the camera.
inline constexpr float kNearPlane = 0.1f;

// The nearest the camera may come to a mesh whose points lie within `radius` of the origin,
// the point it turns about: no turn then brings a point in front of the near plane, where it
// would be clipped away (the view went empty from inside the head). A little room is kept
// beyond the plane, never less than kMinDistance.
[[nodiscard]] float NearLimitFor(float radius);

class SceneCamera {
public:
    // The distance a scene starts with.
    static constexpr float kDefaultDistance = 2.0f;

    [[nodiscard]] float Distance() const { return m_distance; }
    void SetDistance(float distance) { m_distance = distance; }
    // Moves the camera `delta` further away (nearer for a negative delta), within
    // NearLimit()..kMaxDistance (to the near limit alone when that is farther).
    // SetDistance takes any distance.
    void MoveBy(float delta);
    // The nearest MoveBy goes: kMinDistance until a mesh sets its own.
    [[nodiscard]] float NearLimit() const { return m_nearLimit; }
    // Sets the near limit (never below kMinDistance) and moves a camera that is nearer out
    // to it: a larger mesh than the one before is not seen from inside. A nearer limit
    // leaves the camera where it is.
    void SetNearLimit(float limit);

    [[nodiscard]] float AngleX() const { return m_angleX; }
    [[nodiscard]] float AngleY() const { return m_angleY; }
    [[nodiscard]] float BaseAngleX() const { return m_baseAngleX; }
    [[nodiscard]] float BaseAngleY() const { return m_baseAngleY; }

    // Turns the model to (x, y) and makes that where the next drag starts.
    void SetAngles(float angleX, float angleY);
    // The angles a drag has reached; the base angles stay where the drag began.
    void SetDragAngles(float angleX, float angleY);
    // The angles of a drag `dx`, `dy` pixels from where it began: each base angle less the
    // pixels times kDragRadiansPerPixel.
    void DragBy(int dx, int dy);
    // A drag that ends keeping its turn: the angles reached become the base angles.
    void KeepAngles();

    // The world matrix of the angles: RotY(angleY) x RotX(angleX), the Y rotation first.
    [[nodiscard]] Matrix WorldMatrix() const;

    friend bool operator==(const SceneCamera&, const SceneCamera&) = default;

private:
    float m_distance = kDefaultDistance;
    float m_nearLimit = kMinDistance;
    float m_angleX = 0.0f;
    float m_angleY = 0.0f;
    float m_baseAngleX = 0.0f;
    float m_baseAngleY = 0.0f;
};

// The world matrix of a drag: RotY(angleY) x RotX(angleX), the Y rotation applied first.
[[nodiscard]] Matrix BuildSceneWorldMatrix(float angleX, float angleY);

// The mesh seen from one side. Front is the start view; each other one turns the mesh from it
// so that the side named faces the viewer, in the start view's screen axes (+X up, +Y right):
// Right brings the mesh's +Y side round to the viewer, Top its +X side (its front then points
// down the screen), Back turns it half round the screen's vertical.
enum class StandardView { Front, Back, Left, Right, Top, Bottom };

struct ViewAngles {
    float x = 0.0f;
    float y = 0.0f;
};
// The angles (as a drag keeps them) of `view`.
[[nodiscard]] ViewAngles StandardViewAngles(StandardView view);
// The view named "front", "back", "left", "right", "top" or "bottom"; none for another name.
[[nodiscard]] std::optional<StandardView> StandardViewNamed(std::string_view name);

}  // namespace kelo
