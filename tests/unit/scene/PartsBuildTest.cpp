// The picker and the seams of meshes large enough to be shared out to the part threads
// answer exactly as the same built on the calling thread alone, and those built from a
// mesh's indexed form as those built from its triangle list: meshes that reach the builds'
// edge cases (faces whose centres are all one point, positions that weld only within the
// tolerance, faces that are not finite, a flat mesh, records no face names).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "framework/Matrix.h"
#include "mesh/CSkinMesh.h"
#include "scene/MeshPicker.h"
#include "scene/MeshSeams.h"

using namespace kelo;

namespace {

constexpr int kSide = 24;

MeshVertex At(float x, float y, float z, float u, float v) {
    return MeshVertex{x, y, z, x, y, z, u, v};
}

// A sphere of 2 x rings x segments faces, as a file's shared vertices expand: its seam runs
// where u goes from 1 back to 0. `jitter` moves every corner by its own small amount (a
// millionth of the radius at most), as positions written by another tool land: the welder
// then joins them within its tolerance instead of by their bits.
std::vector<MeshVertex> Sphere(int rings, int segments, float jitter) {
    std::vector<MeshVertex> out;
    unsigned seed = 1;
    auto nudge = [&] {
        seed = seed * 1664525u + 1013904223u;
        return jitter * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    };
    auto at = [&](int i, int j) {
        const float theta = std::numbers::pi_v<float> * static_cast<float>(i) / rings;
        const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / segments;
        return At(std::sin(theta) * std::cos(phi) + nudge(), std::cos(theta) + nudge(),
                  std::sin(theta) * std::sin(phi) + nudge(), static_cast<float>(j) / segments,
                  static_cast<float>(i) / rings);
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            for (const auto& [a, b] :
                 {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i + 1, j + 1}, std::pair{i, j},
                  std::pair{i + 1, j + 1}, std::pair{i, j + 1}}) {
                out.push_back(at(a, b));
            }
        }
    }
    return out;
}

// A flat n x n grid in z = 0 with its texture laid out in four islands, one per quarter;
// every face twice, once each way round, so that one of them faces the eye.
std::vector<MeshVertex> FlatGrid(int n) {
    std::vector<MeshVertex> out;
    auto at = [&](int x, int y, int qx, int qy) {
        const float u = static_cast<float>(x) / n + 0.25f * static_cast<float>(qx);
        const float v = static_cast<float>(y) / n + 0.25f * static_cast<float>(qy);
        return At(2.0f * static_cast<float>(x) / n - 1.0f, 2.0f * static_cast<float>(y) / n - 1.0f,
                  0.0f, u, v);
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int qx = 2 * x / n;
            const int qy = 2 * y / n;
            for (const auto& [a, b] :
                 {std::pair{x, y}, std::pair{x + 1, y + 1}, std::pair{x + 1, y}, std::pair{x, y},
                  std::pair{x, y + 1}, std::pair{x + 1, y + 1}, std::pair{x, y},
                  std::pair{x + 1, y}, std::pair{x + 1, y + 1}, std::pair{x, y},
                  std::pair{x + 1, y + 1}, std::pair{x, y + 1}}) {
                out.push_back(at(a, b, qx, qy));
            }
        }
    }
    return out;
}

// The same triangle over and over (every centre in one point), a sphere's faces after it,
// and faces with a corner that is not finite among them.
std::vector<MeshVertex> Piled(int copies) {
    std::vector<MeshVertex> out;
    for (int k = 0; k < copies; ++k) {
        out.push_back(At(-0.4f, -0.4f, 0.1f, 0.0f, 0.0f));
        out.push_back(At(0.0f, 0.4f, 0.1f, 0.5f, static_cast<float>(k % 3) / 4));
        out.push_back(At(0.4f, -0.4f, 0.1f, 1.0f, 0.0f));
        if (k % 1000 == 0) {
            out.push_back(At(NAN, 0.0f, 0.0f, 0.0f, 0.0f));
            out.push_back(At(0.0f, INFINITY, 0.0f, NAN, 0.0f));
            out.push_back(At(0.1f, 0.1f, 0.1f, 0.1f, 0.1f));
        }
    }
    const std::vector<MeshVertex> sphere = Sphere(60, 80, 0.0f);
    out.insert(out.end(), sphere.begin(), sphere.end());
    return out;
}

PickView View(float turn) {
    PickView view;
    view.world = MultiplyMatrix(BuildRotationX(0.5f * turn), BuildRotationY(turn));
    BuildViewMatrix(view.view, {0.0f, 0.0f, 2.5f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    BuildProjectionMatrix(view.projection, std::numbers::pi_v<float> / 4.0f, 1.0f, 0.1f, 100.0f);
    view.width = kSide;
    view.height = kSide;
    return view;
}

// The list as a mesh holds it once read: each distinct record once, `unnamed` (records no face
// names) before them, and the faces naming them.
std::unique_ptr<CSkinMesh> Indexed(const std::vector<MeshVertex>& list,
                                   const std::vector<MeshVertex>& unnamed = {}) {
    std::vector<MeshVertex> records = unnamed;
    std::map<std::array<uint32_t, 8>, int> numbers;
    std::vector<int> corners;
    for (const MeshVertex& v : list) {
        std::array<uint32_t, 8> bits{};
        std::memcpy(bits.data(), &v, sizeof v);
        const auto [at, added] = numbers.try_emplace(bits, static_cast<int>(records.size()));
        if (added) {
            records.push_back(v);
        }
        corners.push_back(at->second);
    }
    auto mesh = std::make_unique<CSkinMesh>();
    mesh->AllocVertices(static_cast<int>(records.size()));
    for (size_t k = 0; k < records.size(); ++k) {
        mesh->SetVertex(static_cast<int>(k), records[k]);
    }
    const int faces = static_cast<int>(corners.size() / 3);
    mesh->AllocFaces(faces);
    for (int f = 0; f < faces; ++f) {
        mesh->SetFace(f, corners[3 * f], corners[3 * f + 1], corners[3 * f + 2]);
    }
    mesh->ExpandFaces();
    return mesh;
}

bool SameSeams(const std::vector<SeamEdge>& a, const std::vector<SeamEdge>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        if (std::memcmp(&a[k], &b[k], sizeof a[k]) != 0) {
            return false;
        }
    }
    return true;
}

std::string Describe(const std::optional<PickHit>& hit) {
    if (!hit) {
        return "nothing";
    }
    return "face " + std::to_string(hit->face) + " at " + std::to_string(hit->weights[0]) + ", " +
           std::to_string(hit->weights[1]) + ", " + std::to_string(hit->weights[2]);
}

}  // namespace

TEST(PartsBuildTest, SharedBuildsAnswerAsOneThreadBuilds) {
    const struct {
        const char* name;
        std::vector<MeshVertex> mesh;
    } meshes[] = {
        {"sphere", Sphere(120, 200, 0.0f)},
        {"jittered sphere", Sphere(120, 200, 1e-6f)},
        {"flat grid", FlatGrid(120)},
        {"piled triangles", Piled(40000)},
    };
    for (const auto& m : meshes) {
        SCOPED_TRACE(m.name);
        const MeshPicker shared(m.mesh, BuildOn::Parts);
        const MeshPicker alone(m.mesh, BuildOn::CallingThread);
        ASSERT_EQ(shared.FaceCount(), alone.FaceCount());
        int hits = 0;
        for (const float turn : {0.0f, 2.3f}) {
            const PickView view = View(turn);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    const float px = static_cast<float>(x) + 0.5f;
                    const float py = static_cast<float>(y) + 0.5f;
                    const std::string a = Describe(shared.Pick(view, px, py));
                    const std::string b = Describe(alone.Pick(view, px, py));
                    ASSERT_EQ(a, b) << "turn " << turn << " at " << x << ", " << y;
                    hits += a == "nothing" ? 0 : 1;
                }
            }
        }
        // Many rays meet the mesh, so the comparison says something.
        EXPECT_GT(hits, kSide * kSide / 2);
        for (int v = 0; v <= 20; ++v) {
            for (int u = 0; u <= 20; ++u) {
                const float tu = static_cast<float>(u) / 20.0f + 0.003f;
                const float tv = static_cast<float>(v) / 20.0f + 0.002f;
                ASSERT_EQ(shared.FacesAtUv(tu, tv), alone.FacesAtUv(tu, tv)) << tu << ", " << tv;
            }
        }

        const std::vector<SeamEdge> sharedSeams = FindSeams(m.mesh, BuildOn::Parts);
        const std::vector<SeamEdge> aloneSeams = FindSeams(m.mesh, BuildOn::CallingThread);
        ASSERT_EQ(sharedSeams.size(), aloneSeams.size());
        EXPECT_FALSE(sharedSeams.empty());
        for (size_t k = 0; k < sharedSeams.size(); ++k) {
            const SeamEdge& a = sharedSeams[k];
            const SeamEdge& b = aloneSeams[k];
            ASSERT_TRUE(a.a.x == b.a.x && a.a.y == b.a.y && a.a.z == b.a.z && a.b.x == b.b.x &&
                        a.b.y == b.b.y && a.b.z == b.b.z)
                << "seam " << k;
        }
    }
}

TEST(PartsBuildTest, IndexedMeshesAnswerAsTheirTriangleLists) {
    // Two faces over the edge p-q whose third corners a and b lie within the weld's
    // tolerance (a thousandth, of an extent of 1000) of a record no face names, but not of
    // each other: joined through it, their edges to q would meet and be seams.
    const MeshVertex p = At(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const MeshVertex q = At(1000.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    const MeshVertex a = At(500.0009f, 499.9991f, 0.0f, 0.0f, 1.0f);
    const MeshVertex b = At(500.0009f, 500.0009f, 0.0f, 1.0f, 1.0f);
    const MeshVertex between = At(500.0f, 500.0f, 0.0f, 0.5f, 0.5f);
    const struct {
        const char* name;
        std::vector<MeshVertex> list;
        std::vector<MeshVertex> unnamed;
    } meshes[] = {
        {"sphere", Sphere(60, 80, 0.0f), {}},
        {"jittered sphere", Sphere(60, 80, 1e-6f), {At(0.0f, 1.0f, 0.0f, 0.3f, 0.3f)}},
        {"flat grid", FlatGrid(40), {}},
        {"piled triangles", Piled(3000), {At(5.0f, 5.0f, 5.0f, 0.0f, 0.0f)}},
        {"a record between two corners", {p, q, a, q, p, b}, {between}},
    };
    for (const auto& m : meshes) {
        SCOPED_TRACE(m.name);
        const std::unique_ptr<CSkinMesh> mesh = Indexed(m.list, m.unnamed);
        ASSERT_NE(mesh->IndexedRecords(), nullptr);
        // Before the list's records are made, which the indexed builds must not need.
        const std::vector<SeamEdge> indexedSeams = FindSeams(*mesh);
        const MeshPicker indexed(PickMesh::Of(*mesh));
        EXPECT_TRUE(SameSeams(indexedSeams, FindSeams(m.list)));
        const MeshPicker listed(m.list);
        ASSERT_EQ(indexed.FaceCount(), listed.FaceCount());
        for (const float turn : {0.0f, 2.3f}) {
            const PickView view = View(turn);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    const float px = static_cast<float>(x) + 0.5f;
                    const float py = static_cast<float>(y) + 0.5f;
                    ASSERT_EQ(Describe(indexed.Pick(view, px, py)),
                              Describe(listed.Pick(view, px, py)))
                        << "turn " << turn << " at " << x << ", " << y;
                }
            }
        }
        for (int v = 0; v <= 20; ++v) {
            for (int u = 0; u <= 20; ++u) {
                const float tu = static_cast<float>(u) / 20.0f + 0.003f;
                const float tv = static_cast<float>(v) / 20.0f + 0.002f;
                ASSERT_EQ(indexed.FacesAtUv(tu, tv), listed.FacesAtUv(tu, tv)) << tu << ", " << tv;
            }
        }
    }
}
