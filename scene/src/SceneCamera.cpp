#include "scene/SceneCamera.h"

#include <algorithm>

namespace kelo {

Matrix BuildSceneWorldMatrix(float angleX, float angleY) {
    return MultiplyMatrix(BuildRotationY(angleY), BuildRotationX(angleX));
}

void SceneCamera::MoveBy(float delta) {
    m_distance = std::clamp(m_distance + delta, kMinDistance, kMaxDistance);
}

void SceneCamera::SetAngles(float angleX, float angleY) {
    m_angleX = m_baseAngleX = angleX;
    m_angleY = m_baseAngleY = angleY;
}

void SceneCamera::SetDragAngles(float angleX, float angleY) {
    m_angleX = angleX;
    m_angleY = angleY;
}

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
