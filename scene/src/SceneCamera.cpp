/*
 * Holds the camera's distance between a near limit and a maximum, and turns two angles into the
 * world matrix. Each angle is stored twice: the current value, and the base that a drag is
 * measured from. DragBy starts from the base, so KeepAngles has to follow a drag for the next one
 * to carry on from there.
 */
#include "scene/SceneCamera.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelo {

Matrix BuildSceneWorldMatrix(float angleX, float angleY) {
    return MultiplyMatrix(BuildRotationY(angleY), BuildRotationX(angleX));
}

namespace {

constexpr float kHalfTurn = 3.1415927f;
constexpr float kQuarterTurn = kHalfTurn * 0.5f;

// Room between the near plane and the mesh at the near limit.
constexpr float kNearLimitMargin = 0.05f;

}  // namespace

ViewAngles StandardViewAngles(StandardView view) {
    // RotX(a) carries +Y towards +Z by sin a, RotY(a) carries +X towards -Z by sin a.
    switch (view) {
        case StandardView::Front:
            return {0.0f, 0.0f};
        case StandardView::Back:
            return {kHalfTurn, 0.0f};
        case StandardView::Right:
            return {kQuarterTurn, 0.0f};
        case StandardView::Left:
            return {-kQuarterTurn, 0.0f};
        case StandardView::Top:
            return {0.0f, -kQuarterTurn};
        case StandardView::Bottom:
            return {0.0f, kQuarterTurn};
    }
    return {};
}

std::optional<StandardView> StandardViewNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, StandardView> kNames[] = {
        {"front", StandardView::Front}, {"back", StandardView::Back},
        {"left", StandardView::Left},   {"right", StandardView::Right},
        {"top", StandardView::Top},     {"bottom", StandardView::Bottom},
    };
    for (const auto& [text, view] : kNames) {
        if (name == text) {
            return view;
        }
    }
    return std::nullopt;
}

// A mesh within this radius of the centre then stays beyond the near plane however it is turned.
float NearLimitFor(float radius) {
    // A radius that is not a number (an empty mesh) leaves the limit where it is without one.
    if (!(radius > 0.0f)) {
        return kMinDistance;
    }
    return std::max(kMinDistance, radius + kNearPlane + kNearLimitMargin);
}

void SceneCamera::MoveBy(float delta) {
    // The upper bound rises with the near limit, because std::clamp is undefined when its low
    // bound exceeds its high one.
    m_distance = std::clamp(m_distance + delta, m_nearLimit, std::max(m_nearLimit, kMaxDistance));
}

void SceneCamera::SetNearLimit(float limit) {
    m_nearLimit = std::isnan(limit) ? kMinDistance : std::max(kMinDistance, limit);
    // A raised limit pushes the camera out at once; a lowered one leaves it where it is.
    m_distance = std::max(m_distance, m_nearLimit);
}

void SceneCamera::SetAngles(float angleX, float angleY) {
    m_angleX = m_baseAngleX = angleX;
    m_angleY = m_baseAngleY = angleY;
}

void SceneCamera::SetDragAngles(float angleX, float angleY) {
    m_angleX = angleX;
    m_angleY = angleY;
}

// The offsets count from the start of the drag, not from the last call: 10 and then 15 leave the
// angle 15 pixels' worth from the base, not 25.
void SceneCamera::DragBy(int dx, int dy) {
    m_angleX = static_cast<float>(m_baseAngleX - dx * static_cast<double>(kDragRadiansPerPixel));
    m_angleY = static_cast<float>(m_baseAngleY - dy * static_cast<double>(kDragRadiansPerPixel));
}

void SceneCamera::KeepAngles() {
    m_baseAngleX = m_angleX;
    m_baseAngleY = m_angleY;
}

Matrix SceneCamera::WorldMatrix() const {
    return BuildSceneWorldMatrix(m_angleX, m_angleY);
}

}  // namespace kelo
