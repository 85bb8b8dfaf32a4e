#include "scene/SceneLight.h"

#include <cmath>
#include <utility>

#include "framework/Material.h"
#include "framework/RenderDevice.h"
#include "scene/SceneCamera.h"

namespace kelo {

namespace {

Vector3 Normalised(Vector3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return {0.0f, 0.0f, 1.0f};
    }
    return {v.x / length, v.y / length, v.z / length};
}

// A direction of the mesh's space in world space: the world matrix's turn alone, its scale
// taken out by normalising.
Vector3 MeshToWorld(const Vector3& d, const Matrix& w) {
    return Normalised({d.x * w.m[0][0] + d.y * w.m[1][0] + d.z * w.m[2][0],
                       d.x * w.m[0][1] + d.y * w.m[1][1] + d.z * w.m[2][1],
                       d.x * w.m[0][2] + d.y * w.m[1][2] + d.z * w.m[2][2]});
}

// The way back: a turn's inverse is its transpose, and a uniform scale is normalised away.
Vector3 WorldToMesh(const Vector3& d, const Matrix& w) {
    return Normalised({d.x * w.m[0][0] + d.y * w.m[0][1] + d.z * w.m[0][2],
                       d.x * w.m[1][0] + d.y * w.m[1][1] + d.z * w.m[1][2],
                       d.x * w.m[2][0] + d.y * w.m[2][1] + d.z * w.m[2][2]});
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr float kArrowHead = 0.22f;   // of the length, along the shaft
constexpr float kArrowWidth = 0.09f;  // of the length, across it
constexpr int kRingSegments = 16;
// Yellow reads over skin, hair and the default blue background alike.
constexpr ColorValue kArrowColour{1.0f, 0.9f, 0.1f, 1.0f};

}  // namespace

bool operator==(const SceneLight& a, const SceneLight& b) {
    const auto same = [](const Vector3& p, const Vector3& q) {
        return p.x == q.x && p.y == q.y && p.z == q.z;
    };
    return same(a.m_toward, b.m_toward) && a.m_fixedToMesh == b.m_fixedToMesh &&
           a.m_turning == b.m_turning && same(a.m_turnFrom, b.m_turnFrom);
}

Vector3 SceneLight::TowardLight(const Matrix& world) const {
    return m_fixedToMesh ? MeshToWorld(m_toward, world) : m_toward;
}

void SceneLight::SetFixedToMesh(bool on, const Matrix& world) {
    if (on == m_fixedToMesh) {
        return;
    }
    m_toward = on ? WorldToMesh(m_toward, world) : MeshToWorld(m_toward, world);
    m_fixedToMesh = on;
}

void SceneLight::BeginTurn(const Matrix& world) {
    m_turnFrom = TowardLight(world);
    m_turning = true;
}

void SceneLight::TurnBy(int dx, int dy, const Matrix& world) {
    // The mesh's drag turns its facing side by RotY(-dy) x RotX(-dx) pixels' worth; the light
    // turns the same way from where the turn began, so it follows the pointer as the mesh does.
    const double rate = kDragRadiansPerPixel;
    const Matrix turn = MultiplyMatrix(BuildRotationY(static_cast<float>(-dy * rate)),
                                       BuildRotationX(static_cast<float>(-dx * rate)));
    const Vector3 toward = MeshToWorld(m_turnFrom, turn);
    m_toward = m_fixedToMesh ? WorldToMesh(toward, world) : toward;
}

void SceneLight::Reset() {
    m_toward = {0.0f, 0.0f, 1.0f};
    m_turning = false;
}

std::vector<MeshVertex> LightArrowLines(const Vector3& towardLight, float length) {
    const Vector3 s = Normalised(towardLight);
    // Two directions across the shaft.
    const Vector3 helper =
        std::fabs(s.x) < 0.9f ? Vector3{1.0f, 0.0f, 0.0f} : Vector3{0.0f, 1.0f, 0.0f};
    const Vector3 u = Normalised(Cross(s, helper));
    const Vector3 v = Cross(s, u);
    const auto at = [&](float along, float acrossU, float acrossV) {
        return MeshVertex{s.x * along + (u.x * acrossU + v.x * acrossV),
                          s.y * along + (u.y * acrossU + v.y * acrossV),
                          s.z * along + (u.z * acrossU + v.z * acrossV),
                          0.0f,
                          0.0f,
                          0.0f,
                          0.0f,
                          0.0f};
    };
    std::vector<MeshVertex> lines;
    lines.reserve(2 + 8 + 2 * kRingSegments);
    // The shaft, from the light's side to the centre, where the head is.
    lines.push_back(at(length, 0.0f, 0.0f));
    lines.push_back(at(0.0f, 0.0f, 0.0f));
    const float head = kArrowHead * length;
    const float width = kArrowWidth * length;
    for (const auto& [cu, cv] : {std::pair{1.0f, 0.0f}, std::pair{-1.0f, 0.0f},
                                 std::pair{0.0f, 1.0f}, std::pair{0.0f, -1.0f}}) {
        lines.push_back(at(0.0f, 0.0f, 0.0f));
        lines.push_back(at(head, cu * width, cv * width));
    }
    for (int k = 0; k < kRingSegments; ++k) {
        for (const int corner : {k, k + 1}) {
            const float a = 6.2831853f * static_cast<float>(corner) / kRingSegments;
            lines.push_back(at(length, std::cos(a) * width, std::sin(a) * width));
        }
    }
    return lines;
}

void DrawLightArrow(RenderDevice& device, const Vector3& towardLight, float length) {
    const std::vector<MeshVertex> lines = LightArrowLines(towardLight, length);
    // Lit with normals of zero, a line takes the material's emissive colour alone.
    uint32_t lighting = 0;
    uint32_t z = 0;
    device.GetRenderState(RenderState::Lighting, &lighting);
    device.GetRenderState(RenderState::ZEnable, &z);
    const Material saved = device.GetMaterial();
    Matrix world{};
    device.GetTransform(TransformState::World, &world);
    Material glow = FillMaterial(0.0f, 0.0f, 0.0f, 1.0f);
    glow.emissive = kArrowColour;
    device.SetMaterial(glow);
    device.SetRenderState(RenderState::Lighting, 1);
    device.SetRenderState(RenderState::ZEnable, ZB_FALSE);
    device.SetTransform(TransformState::World, IdentityMatrix());
    device.SetTexture(0, nullptr);
    device.DrawPrimitive(PrimitiveType::LineList, FVF_VERTEX, lines.data(),
                         static_cast<uint32_t>(lines.size()), 0);
    device.SetTransform(TransformState::World, world);
    device.SetRenderState(RenderState::ZEnable, z);
    device.SetRenderState(RenderState::Lighting, lighting);
    device.SetMaterial(saved);
}

}  // namespace kelo
