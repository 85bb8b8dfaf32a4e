// The picker and the seams of meshes large enough to be shared out to the part threads
// answer exactly as the same built on the calling thread alone: meshes that reach the
// shared build's edge cases (faces whose centres are all one point, positions that weld
// only within the tolerance, faces that are not finite, a flat mesh).

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "framework/Matrix.h"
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
