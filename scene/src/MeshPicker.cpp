/*
 * Finds which face of a mesh lies under a pixel of a view, and which faces cover a point of its
 * texture. The mesh is first copied into positions, texture coordinates and corner indices; the
 * constructor then puts a box around each face in space and in texture space and builds one tree
 * over each set. A pick turns the pixel into an object-space ray, lets the space tree propose
 * faces and settles each with an exact test in double. A texture lookup does the same with the
 * other tree and a point-in-triangle test. Both number faces by their place in the corner list.
 */
#include "scene/MeshPicker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "TriangleBvh.h"
#include "mesh/CSkinMesh.h"
#include "platform/ParallelFor.h"

namespace kelo {

using scene_detail::Box;
using scene_detail::BoxRay;
using scene_detail::TriangleBvh;

namespace {

// Matrices in double: the inverse of a projection with a near plane at 0.1 loses too much
// in float to put a ray through the right pixel of a large view.
using Matrix4 = std::array<std::array<double, 4>, 4>;

Matrix4 ToDouble(const Matrix& m) {
    Matrix4 out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[i][j] = m.m[i][j];
        }
    }
    return out;
}

// Points are row vectors here, so the product applies a first and b second; swapping the arguments
// changes the transform.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                out[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return out;
}

// Gauss-Jordan with partial pivoting; false for a matrix that cannot be inverted.
bool Invert(const Matrix4& m, Matrix4& out) {
    Matrix4 a = m;
    Matrix4 inv{};
    for (int i = 0; i < 4; ++i) {
        inv[i][i] = 1.0;
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row) {
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) {
                pivot = row;
            }
        }
        // Written as a negated comparison so that a NaN pivot is refused along with one too small
        // to divide by.
        if (!(std::fabs(a[pivot][col]) > 1e-300)) {
            return false;
        }
        std::swap(a[col], a[pivot]);
        std::swap(inv[col], inv[pivot]);
        const double scale = 1.0 / a[col][col];
        for (int j = 0; j < 4; ++j) {
            a[col][j] *= scale;
            inv[col][j] *= scale;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == col) {
                continue;
            }
            // Taken before the loop, which overwrites a[row][col] on its way along the row.
            const double f = a[row][col];
            for (int j = 0; j < 4; ++j) {
                a[row][j] -= f * a[col][j];
                inv[row][j] -= f * inv[col][j];
            }
        }
    }
    // Written only on success: a caller's matrix is left as it was when the inversion fails.
    out = inv;
    return true;
}

// The row vector (x, y, z, w) times m.
std::array<double, 4> Transform(const std::array<double, 4>& p, const Matrix4& m) {
    std::array<double, 4> out{};
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            out[j] += p[k] * m[k][j];
        }
    }
    return out;
}

struct Vec {
    double x, y, z;
};

Vec Sub(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// With dimensions at 2, as for texture coordinates, the third axis becomes a flat 0..0 and its
// corner values are not looked at.
Box BoxOf(const float (*corners)[3], int dimensions) {
    Box box{};
    for (int a = 0; a < 3; ++a) {
        if (a >= dimensions) {
            box.lo[a] = box.hi[a] = 0.0f;
            continue;
        }
        box.lo[a] = std::min({corners[0][a], corners[1][a], corners[2][a]});
        box.hi[a] = std::max({corners[0][a], corners[1][a], corners[2][a]});
        // A NaN corner makes min and max disagree on which operand they keep: mark the box.
        if (std::isnan(corners[0][a]) || std::isnan(corners[1][a]) || std::isnan(corners[2][a])) {
            box.lo[a] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    return box;
}

}  // namespace

// Coordinates repeat outside 0..1, negative ones included: u = -0.25 on a texture 256 wide has
// floor -1, so a fraction of 0.75 and column 192. A size below 1 or a coordinate that is not
// finite gives a default Texel.
Texel TexelAt(float u, float v, int width, int height) {
    if (width < 1 || height < 1 || !std::isfinite(u) || !std::isfinite(v)) {
        return {};
    }
    auto wrap = [](double c, int size) {
        double f = c - std::floor(c);
        // Just below an integer the difference can round up to a whole 1.
        if (f >= 1.0) {
            f = 0.0;
        }
        // For a size that is no power of two, a fraction just under 1 can round up to the size
        // itself when multiplied; the minimum keeps the index on the last texel.
        return std::min(size - 1, static_cast<int>(f * size));
    };
    return {wrap(u, width), wrap(v, height)};
}

// The indexed records are taken only when the mesh's vertex count is three to a face; otherwise
// its vertices are read as a plain triangle list. The records are copied either way, so a picker
// made from the result does not read the mesh again.
PickMesh PickMesh::Of(const CSkinMesh& mesh) {
    const size_t faces = static_cast<size_t>(mesh.FaceCount());
    const MeshVertex* indexed = mesh.IndexedRecords();
    if (indexed == nullptr || static_cast<size_t>(mesh.VertexCount()) != 3 * faces) {
        // The records as a list; a mesh not expanded yet has no more than its own.
        const size_t records = std::min(3 * faces, static_cast<size_t>(mesh.VertexCount()));
        return OfList({mesh.Vertices(), records});
    }
    PickMesh out;
    const size_t count = mesh.IndexedRecordCount();
    out.positions.resize(count);
    out.texCoords.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const MeshVertex& v = indexed[k];
        out.positions[k] = {v.x, v.y, v.z};
        out.texCoords[k] = {v.tu, v.tv};
    }
    out.corners.assign(mesh.TriangleIndices(), mesh.TriangleIndices() + 3 * faces);
    return out;
}

// Each corner gets a vertex of its own, with no sharing between faces. Records left over after the
// last whole triangle are dropped: 8 records make 2 faces from the first 6.
PickMesh PickMesh::OfList(std::span<const MeshVertex> triangleList) {
    PickMesh out;
    const size_t count = triangleList.size() / 3 * 3;
    out.positions.resize(count);
    out.texCoords.resize(count);
    out.corners.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const MeshVertex& v = triangleList[k];
        out.positions[k] = {v.x, v.y, v.z};
        out.texCoords[k] = {v.tu, v.tv};
        out.corners[k] = static_cast<uint32_t>(k);
    }
    return out;
}

MeshPicker::MeshPicker(std::span<const MeshVertex> triangleList, BuildOn on)
    : MeshPicker(PickMesh::OfList(triangleList), on) {}

// Takes the mesh over and first makes its arrays agree: the corners are cut to whole faces, and
// the texture coordinates get the length of the positions, so that one index check against the
// positions holds for both. The boxes must all be finished before the trees are built from them.
MeshPicker::MeshPicker(PickMesh mesh, BuildOn on) : m_mesh(std::move(mesh)) {
    const size_t faces = m_mesh.corners.size() / 3;
    m_mesh.corners.resize(3 * faces);
    m_mesh.texCoords.resize(m_mesh.positions.size());
    std::vector<Box> spaceBoxes(faces);
    std::vector<Box> uvBoxes(faces);
    const auto boxes = [&](size_t begin, size_t end) {
        const uint32_t vertices = static_cast<uint32_t>(m_mesh.positions.size());
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (size_t k = begin; k < end; ++k) {
            const uint32_t* corner = &m_mesh.corners[3 * k];
            // A face naming a vertex that does not exist keeps its slot, so the numbers of the
            // faces after it do not shift, but gets NaN boxes. Pick and FacesAtUv index the
            // vertices with no check of their own, and so depend on the trees not handing them
            // such a face.
            if (corner[0] >= vertices || corner[1] >= vertices || corner[2] >= vertices) {
                spaceBoxes[k] = uvBoxes[k] = Box{{nan, nan, nan}, {nan, nan, nan}};
                continue;
            }
            float p[3][3];
            float uv3[3][3];
            for (int j = 0; j < 3; ++j) {
                const std::array<float, 3>& at = m_mesh.positions[corner[j]];
                const std::array<float, 2>& uv = m_mesh.texCoords[corner[j]];
                p[j][0] = at[0];
                p[j][1] = at[1];
                p[j][2] = at[2];
                uv3[j][0] = uv[0];
                uv3[j][1] = uv[1];
                uv3[j][2] = 0.0f;
            }
            spaceBoxes[k] = BoxOf(p, 3);
            // The ray meets the boxes in float: a little room keeps a hit on a triangle's
            // edge, which the double-precision test accepts, from being cut off at its box.
            for (int a = 0; a < 3; ++a) {
                Box& b = spaceBoxes[k];
                // The room grows with the coordinates, as float rounding does: bounds of 10 and 30
                // get 0.00004 on either side. The tiny constant still gives some to a box lying
                // flat at 0. A NaN bound makes the room NaN, which spreads the mark from lo to hi.
                const float room = (std::fabs(b.lo[a]) + std::fabs(b.hi[a])) * 1e-6f + 1e-30f;
                b.lo[a] -= room;
                b.hi[a] += room;
            }
            uvBoxes[k] = BoxOf(uv3, 2);
        }
    };
    const bool oneThread = on == BuildOn::CallingThread;
    constexpr size_t kFacesPerPart = 1 << 14;
    if (oneThread || faces < 2 * kFacesPerPart) {
        boxes(0, faces);
    } else {
        // Each part takes a contiguous run of at least kFacesPerPart faces and writes only those
        // faces' boxes, so the parts need no lock. 100000 faces make 6 parts, the first covering 0
        // to 16665 and the second starting at 16666.
        const auto parts = static_cast<unsigned>(faces / kFacesPerPart);
        platform::ParallelFor(
            parts, [&](unsigned k) { boxes(faces * k / parts, faces * (k + 1) / parts); });
    }
    // The two trees do not share anything: they are built side by side. One that ran out of
    // memory fails the build as a whole rather than being left out.
    const auto build = [&](unsigned tree) {
        auto& made = tree == 0 ? m_spaceTree : m_uvTree;
        made = std::make_unique<TriangleBvh>(tree == 0 ? spaceBoxes : uvBoxes, oneThread);
    };
    if (oneThread) {
        build(0);
        build(1);
    } else if (!platform::ParallelFor(2, build)) {
        throw std::bad_alloc();
    }
}

MeshPicker::~MeshPicker() = default;
// A picker that was moved from has no trees left; Pick then finds nothing and FacesAtUv returns an
// empty list.
MeshPicker::MeshPicker(MeshPicker&&) noexcept = default;
MeshPicker& MeshPicker::operator=(MeshPicker&&) noexcept = default;

// Returns the nearest face turned towards the viewer at pixel (x, y), with the weights of its
// corners and the texture coordinates there. The negated comparisons also turn away a NaN
// position; the view's right and bottom edges themselves still count as inside.
std::optional<PickHit> MeshPicker::Pick(const PickView& view, float x, float y) const {
    if (view.width < 1 || view.height < 1 || !(x >= 0.0f) || !(y >= 0.0f) ||
        x > static_cast<float>(view.width) || y > static_cast<float>(view.height) || !m_spaceTree) {
        return std::nullopt;
    }
    // Object space to clip space, as the device transforms a vertex.
    const Matrix4 toClip =
        Multiply(Multiply(ToDouble(view.world), ToDouble(view.view)), ToDouble(view.projection));
    Matrix4 fromClip{};
    if (!Invert(toClip, fromClip)) {
        return std::nullopt;
    }
    // The point's normalised device coordinates (y up), at depth 0 (near) and 1 (far): the
    // ray runs in object space, so the tree is built once and serves every rotation.
    const double nx = 2.0 * x / view.width - 1.0;
    // Pixel rows run down while clip space runs up, hence the reversed sign: in an 800 x 600 view,
    // pixel (200, 150) becomes (-0.5, 0.5).
    const double ny = 1.0 - 2.0 * y / view.height;
    const auto nearPoint = Transform({nx, ny, 0.0, 1.0}, fromClip);
    const auto farPoint = Transform({nx, ny, 1.0, 1.0}, fromClip);
    if (!(std::fabs(nearPoint[3]) > 1e-300) || !(std::fabs(farPoint[3]) > 1e-300)) {
        return std::nullopt;
    }
    const Vec origin{nearPoint[0] / nearPoint[3], nearPoint[1] / nearPoint[3],
                     nearPoint[2] / nearPoint[3]};
    const Vec end{farPoint[0] / farPoint[3], farPoint[1] / farPoint[3], farPoint[2] / farPoint[3]};
    // Left at its full length from near to far plane rather than normalised, since the hit
    // parameter is measured in it.
    const Vec direction = Sub(end, origin);

    BoxRay ray{};
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    for (int a = 0; a < 3; ++a) {
        ray.origin[a] = static_cast<float>(o[a]);
        // A ray running square to an axis has 0 here, and its inverse becomes an infinity.
        ray.inverse[a] = static_cast<float>(1.0 / d[a]);
    }

    // Parameter 0 is the near plane, 1 the far plane: hits outside are clipped away.
    double best = 1.0;
    int bestFace = -1;
    double bestWeights[2] = {};
    float limit = 1.0f;
    m_spaceTree->ForEachAlongRay(ray, limit, [&](uint32_t face) {
        const uint32_t* corner = &m_mesh.corners[3 * size_t{face}];
        const std::array<float, 3>* c[3] = {&m_mesh.positions[corner[0]],
                                            &m_mesh.positions[corner[1]],
                                            &m_mesh.positions[corner[2]]};
        const Vec p0{(*c[0])[0], (*c[0])[1], (*c[0])[2]};
        const Vec p1{(*c[1])[0], (*c[1])[1], (*c[1])[2]};
        const Vec p2{(*c[2])[0], (*c[2])[1], (*c[2])[2]};
        const Vec e1 = Sub(p1, p0);
        const Vec e2 = Sub(p2, p0);
        const Vec pv = Cross(direction, e2);
        const double det = Dot(e1, pv);
        // Zero means the ray runs parallel to the face or the face has no area. Either sign
        // passes, as the facing is settled further down by the winding.
        if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) {
            return;
        }
        const double inv = 1.0 / det;
        const Vec tv = Sub(origin, p0);
        // b1 and b2 are the weights of the second and third corners, and the first has the rest.
        // Hits exactly on an edge are kept, so that a ray between two adjoining faces does not
        // slip through.
        const double b1 = Dot(tv, pv) * inv;
        if (b1 < 0.0 || b1 > 1.0) {
            return;
        }
        const Vec qv = Cross(tv, e1);
        const double b2 = Dot(direction, qv) * inv;
        if (b2 < 0.0 || b1 + b2 > 1.0) {
            return;
        }
        const double t = Dot(e2, qv) * inv;
        // At equal distance the lower face number wins, so the answer does not hang on the order
        // in which the tree visits faces: with 3 and 7 meeting at the hit, 3 is chosen either way.
        // While there is no hit yet, one exactly on the far plane is still accepted.
        if (t < 0.0 || t > best ||
            (t == best && bestFace >= 0 && static_cast<int>(face) > bestFace)) {
            return;
        }
        // The device keeps only triangles that run clockwise on screen (y up). The sign of
        // the determinant of the corners' clip-space (x, y, w) is that of the on-screen
        // winding, also for a triangle that reaches behind the eye.
        std::array<double, 4> clip[3];
        for (int j = 0; j < 3; ++j) {
            clip[j] = Transform({(*c[j])[0], (*c[j])[1], (*c[j])[2], 1.0}, toClip);
        }
        auto minor = [&](int a, int b) {
            return clip[a][0] * clip[b][1] - clip[b][0] * clip[a][1];
        };
        const double winding =
            clip[0][3] * minor(1, 2) - clip[1][3] * minor(0, 2) + clip[2][3] * minor(0, 1);
        // Tested before the hit is recorded, so that a face seen from behind never hides one
        // further along the ray. Corners at (0, 0), (0, 1), (1, 0) with w = 1 run clockwise and
        // give -1, which is kept; a face seen edge-on gives 0 and is dropped.
        if (!(winding < 0.0)) {
            return;
        }
        best = t;
        bestFace = static_cast<int>(face);
        bestWeights[0] = b1;
        bestWeights[1] = b2;
        // Rounding t to float may land below it, so the bound goes one float up. A box reached at
        // the same distance then stays within it, and its face can still compete on its number.
        limit = std::nextafter(static_cast<float>(t), 2.0f);
    });
    if (bestFace < 0) {
        return std::nullopt;
    }
    PickHit hit;
    hit.face = bestFace;
    const double w1 = bestWeights[0];
    const double w2 = bestWeights[1];
    const double w0 = 1.0 - w1 - w2;
    hit.weights = {static_cast<float>(w0), static_cast<float>(w1), static_cast<float>(w2)};
    const uint32_t* corner = &m_mesh.corners[3 * static_cast<size_t>(bestFace)];
    const std::array<float, 2>& t0 = m_mesh.texCoords[corner[0]];
    const std::array<float, 2>& t1 = m_mesh.texCoords[corner[1]];
    const std::array<float, 2>& t2 = m_mesh.texCoords[corner[2]];
    // The weights were found in object space, not on screen, so this blend is right under
    // perspective as well. The result is not wrapped into 0..1; TexelAt does that.
    hit.u = static_cast<float>(w0 * t0[0] + w1 * t1[0] + w2 * t2[0]);
    hit.v = static_cast<float>(w0 * t0[1] + w1 * t1[1] + w2 * t2[1]);
    return hit;
}

// Lists in ascending order the faces whose texture triangle holds (u, v), edges included; there
// may be several where parts of the mesh share a piece of texture. The point is taken as given,
// without wrapping.
std::vector<int> MeshPicker::FacesAtUv(float u, float v) const {
    std::vector<int> faces;
    if (!m_uvTree || !std::isfinite(u) || !std::isfinite(v)) {
        return faces;
    }
    m_uvTree->ForEachHoldingXy(u, v, [&](uint32_t face) {
        const uint32_t* corner = &m_mesh.corners[3 * size_t{face}];
        const std::array<float, 2>* t[3] = {&m_mesh.texCoords[corner[0]],
                                            &m_mesh.texCoords[corner[1]],
                                            &m_mesh.texCoords[corner[2]]};
        // Positive on one side of the edge from corner a to corner b, negative on the other and 0
        // on its line. For corners (0, 0), (1, 0), (0, 1) and the point (0.25, 0.25) the three
        // values are 0.25, 0.5 and 0.25.
        auto side = [&](int a, int b) {
            return (static_cast<double>((*t[b])[0]) - (*t[a])[0]) *
                       (static_cast<double>(v) - (*t[a])[1]) -
                   (static_cast<double>((*t[b])[1]) - (*t[a])[1]) *
                       (static_cast<double>(u) - (*t[a])[0]);
        };
        const double s0 = side(0, 1);
        const double s1 = side(1, 2);
        const double s2 = side(2, 0);
        const bool zeroArea = s0 == 0.0 && s1 == 0.0 && s2 == 0.0;
        // Both signs are accepted because a face may be laid out mirrored on the texture. The
        // three values add up to twice the signed area, so all being 0 means a collapsed triangle,
        // which would otherwise pass as holding the point.
        if (!zeroArea && ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))) {
            faces.push_back(static_cast<int>(face));
        }
    });
    // The tree hands faces over in its own order, not by number.
    std::sort(faces.begin(), faces.end());
    return faces;
}

}  // namespace kelo
