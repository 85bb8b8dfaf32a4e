#pragma once
// Which face of a mesh is under a point of the view, and where on the texture that is; and
// which faces' texture-coordinate triangles hold a point of texture space. The trees are
// built once per mesh; a query then costs far less than drawing a frame.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "framework/Matrix.h"
#include "mesh/MeshVertex.h"
#include "scene/BuildOn.h"

namespace kelo {

class CSkinMesh;

namespace scene_detail {
class TriangleBvh;
}

// The transforms and the viewport size a frame is drawn with, as the device is given them.
struct PickView {
    Matrix world;
    Matrix view;
    Matrix projection;
    int width = 0;
    int height = 0;
};

// The face seen at a point of the view.
struct PickHit {
    int face = -1;
    // The weights of the face's corners 0, 1, 2 at the point; they add up to 1.
    std::array<float, 3> weights{};
    // The face's texture coordinates interpolated there, as the file gives them (not wrapped).
    float u = 0.0f;
    float v = 0.0f;
};

// A texel of a texture: x from the left, y down from the top row, as a paint program counts.
struct Texel {
    int x = 0;
    int y = 0;
};

// The texel that texture coordinates (u, v) fall in on a width x height texture, v = 0 at the
// top row; coordinates outside 0..1 are wrapped first, as the device's wrap addressing does.
// (0, 0) for a size below 1 or a coordinate that is not finite.
[[nodiscard]] Texel TexelAt(float u, float v, int width, int height);

// A mesh's faces as the picker keeps them: each vertex's position and texture coordinates
// once, and three vertex numbers a face. A face that names a vertex beyond the positions is
// never picked nor found.
struct PickMesh {
    std::vector<std::array<float, 3>> positions;
    // One pair per position.
    std::vector<std::array<float, 2>> texCoords;
    std::vector<uint32_t> corners;

    // A copy of what the picker needs of `mesh`'s triangle list, taken from its indexed form
    // while it holds one, so that neither the list's records are made nor copied: a
    // fraction of the list's size, quick to take on the thread that owns the mesh.
    [[nodiscard]] static PickMesh Of(const CSkinMesh& mesh);
    // A triangle list's corners, each its own vertex; a trailing partial triangle is left out.
    [[nodiscard]] static PickMesh OfList(std::span<const MeshVertex> triangleList);
};

class MeshPicker {
public:
    // Builds the trees over a triangle list: corners 3k, 3k + 1, 3k + 2 make face k; the
    // picker keeps its own copy. A trailing partial triangle is left out. A face with a
    // position that is not finite is never picked, one with such a texture coordinate never
    // found in texture space. The build grows with the faces: a large mesh's is made away
    // from the thread that draws, shared out to the part threads unless `on` says otherwise.
    explicit MeshPicker(std::span<const MeshVertex> triangleList, BuildOn on = BuildOn::Parts);
    // The same over a mesh's faces as PickMesh holds them, which the picker keeps.
    explicit MeshPicker(PickMesh mesh, BuildOn on = BuildOn::Parts);
    ~MeshPicker();
    MeshPicker(const MeshPicker&) = delete;
    MeshPicker& operator=(const MeshPicker&) = delete;
    MeshPicker(MeshPicker&&) noexcept;
    MeshPicker& operator=(MeshPicker&&) noexcept;

    // The face drawn at (x, y) in pixels of the viewport, (0, 0) at its top-left corner (the
    // centre of pixel (i, j) is i + 0.5, j + 0.5): the nearest one the ray through that point
    // meets between the near and far planes, leaving out faces the device culls (those that
    // run counter-clockwise on screen). Nothing over the background, outside the viewport,
    // or when the transforms cannot be inverted.
    [[nodiscard]] std::optional<PickHit> Pick(const PickView& view, float x, float y) const;

    // The faces whose texture-coordinate triangle holds (u, v), edges included, in
    // ascending order. Coordinates are compared as they are, unwrapped.
    [[nodiscard]] std::vector<int> FacesAtUv(float u, float v) const;

    [[nodiscard]] int FaceCount() const { return static_cast<int>(m_mesh.corners.size() / 3); }

private:
    PickMesh m_mesh;
    std::unique_ptr<scene_detail::TriangleBvh> m_spaceTree;
    std::unique_ptr<scene_detail::TriangleBvh> m_uvTree;
};

}  // namespace kelo
