// Seams found on cubes whose faces are laid out in texture space in different ways, and on
// meshes whose shared edges agree.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "scene/MeshSeams.h"

using namespace kelo;

namespace {

using Uv = std::array<float, 2>;
// The texture coordinates of a corner of one of the cube's faces (0..5: -x, +x, -y, +y, -z,
// +z) at position p.
using UvRule = std::function<Uv(int face, const std::array<float, 3>& p)>;

// A cube from -1 to 1 whose six faces each have corners of their own, as a file with every
// face cut apart gives them; two triangles a face. `jitter` moves every face's corners by a
// different small amount, as positions written out by another tool land.
std::vector<MeshVertex> Cube(const UvRule& uv, float jitter = 0.0f) {
    std::vector<MeshVertex> out;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const float side = face % 2 == 0 ? -1.0f : 1.0f;
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        std::array<std::array<float, 3>, 4> corners{};
        const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int c = 0; c < 4; ++c) {
            corners[c][axis] = side;
            corners[c][a] = square[c][0];
            corners[c][b] = square[c][1];
        }
        auto vertex = [&](int c) {
            const auto& p = corners[c];
            const float d = jitter * static_cast<float>(face + 1) / 6.0f;
            const Uv t = uv(face, p);
            return MeshVertex{p[0] + d, p[1] - d, p[2] + d, 0, 0, 0, t[0], t[1]};
        };
        for (int c : {0, 1, 2, 0, 2, 3}) {
            out.push_back(vertex(c));
        }
    }
    return out;
}

// One texture coordinate per position: every face agrees with its neighbours.
Uv Continuous(const std::array<float, 3>& p) {
    return {0.5f + 0.2f * p[0] + 0.1f * p[2], 0.5f + 0.2f * p[1] - 0.05f * p[2]};
}

bool OnCubeEdge(const SeamEdge& e) {
    // Both ends are cube corners and they differ along exactly one axis.
    const float a[3] = {e.a.x, e.a.y, e.a.z};
    const float b[3] = {e.b.x, e.b.y, e.b.z};
    int differing = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(std::fabs(a[i]) - 1.0f) > 1e-3f ||
            std::fabs(std::fabs(b[i]) - 1.0f) > 1e-3f) {
            return false;
        }
        differing += std::fabs(a[i] - b[i]) > 1.0f ? 1 : 0;
    }
    return differing == 1;
}

}  // namespace

TEST(MeshSeamsTest, CubeSeamsFollowHowItsFacesAreLaidOut) {
    const UvRule ownTiles = [](int face, const std::array<float, 3>& p) {
        // Each face a tile of a 3 x 2 grid, corners at the tile's corners.
        const int axis = face / 2;
        const float s = p[(axis + 1) % 3] * 0.5f + 0.5f;
        const float t = p[(axis + 2) % 3] * 0.5f + 0.5f;
        return Uv{(static_cast<float>(face % 3) + s) / 3.0f,
                  (static_cast<float>(face / 3) + t) / 2.0f};
    };
    const UvRule shared = [](int, const std::array<float, 3>& p) { return Continuous(p); };
    const UvRule topMoved = [](int face, const std::array<float, 3>& p) {
        Uv t = Continuous(p);
        if (face == 5) {
            t[0] += 0.5f;
        }
        return t;
    };
    const UvRule topMirrored = [](int face, const std::array<float, 3>& p) {
        // Only the +z face's edge along y = 1 keeps its neighbour's coordinates.
        Uv t = Continuous(p);
        if (face == 5 && p[1] < 0.0f) {
            t[1] += 0.25f;
        }
        return t;
    };
    struct Case {
        const char* name;
        UvRule uv;
        float jitter;
        size_t seams;
        // The seams all lie on the plane z = 1 (the +z face's edges).
        bool onTop;
    };
    const Case cases[] = {
        {"every face its own tile", ownTiles, 0.0f, 12, false},
        {"every face its own tile, corners a little apart", ownTiles, 1e-6f, 12, false},
        {"one layout for the whole cube", shared, 0.0f, 0, false},
        {"one layout, corners a little apart", shared, 1e-6f, 0, false},
        {"top face moved across the texture", topMoved, 0.0f, 4, true},
        {"top face moved, corners a little apart", topMoved, 1e-6f, 4, true},
        {"top face's lower corners moved", topMirrored, 0.0f, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MeshVertex> cube = Cube(c.uv, c.jitter);
        const std::vector<SeamEdge> seams = FindSeams(cube);
        ASSERT_EQ(seams.size(), c.seams);
        for (const SeamEdge& e : seams) {
            EXPECT_TRUE(OnCubeEdge(e)) << e.a.x << " " << e.a.y << " " << e.a.z << " - " << e.b.x
                                       << " " << e.b.y << " " << e.b.z;
            if (c.onTop) {
                EXPECT_NEAR(e.a.z, 1.0f, 1e-3f);
                EXPECT_NEAR(e.b.z, 1.0f, 1e-3f);
            }
        }
        // No two seams are the same edge.
        for (size_t i = 0; i < seams.size(); ++i) {
            for (size_t j = i + 1; j < seams.size(); ++j) {
                const bool same = (std::fabs(seams[i].a.x - seams[j].a.x) +
                                   std::fabs(seams[i].a.y - seams[j].a.y) +
                                   std::fabs(seams[i].a.z - seams[j].a.z) +
                                   std::fabs(seams[i].b.x - seams[j].b.x) +
                                   std::fabs(seams[i].b.y - seams[j].b.y) +
                                   std::fabs(seams[i].b.z - seams[j].b.z)) < 1e-3f;
                EXPECT_FALSE(same) << i << " and " << j;
            }
        }
    }
}

TEST(MeshSeamsTest, CornersFartherApartThanTheToleranceDoNotMeet) {
    const UvRule ownTiles = [](int face, const std::array<float, 3>&) {
        return Uv{static_cast<float>(face), 0.0f};
    };
    // Faces 1e-3 apart: edges in one place at a tolerance of 1e-2, apart at 1e-4.
    const std::vector<MeshVertex> cube = Cube(ownTiles, 1e-3f * 6.0f);
    EXPECT_EQ(FindSeams(cube, 1e-2f).size(), 12u);
    EXPECT_EQ(FindSeams(cube, 1e-4f).size(), 0u);
}

TEST(MeshSeamsTest, MeshesWhoseSharedEdgesAgreeHaveNone) {
    // A grid expanded from shared indices, a lone triangle (border edges only), a face
    // with a corner that is not finite, and nothing.
    std::vector<MeshVertex> grid;
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
            auto at = [](int x, int y) {
                return MeshVertex{
                    static_cast<float>(x),        static_cast<float>(y),       0, 0, 0, 1,
                    static_cast<float>(x) / 8.0f, static_cast<float>(y) / 8.0f};
            };
            for (const MeshVertex& v : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                        at(i + 1, j + 1), at(i, j + 1)}) {
                grid.push_back(v);
            }
        }
    }
    const std::vector<MeshVertex> lone = {
        {0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}};
    std::vector<MeshVertex> broken = lone;
    broken.push_back({0, 0, 0, 0, 0, 1, 0.5f, 0.5f});
    broken.push_back({1, 0, 0, 0, 0, 1, 0.7f, 0.5f});
    broken.push_back({NAN, 1, 0, 0, 0, 1, 0, 1});
    const std::vector<std::vector<MeshVertex>> meshes = {grid, lone, {}};
    for (size_t m = 0; m < meshes.size(); ++m) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(FindSeams(meshes[m]).empty());
    }
    // The broken face still shares its finite edge with the lone one, with other coordinates.
    const std::vector<SeamEdge> seams = FindSeams(broken);
    ASSERT_EQ(seams.size(), 1u);
    EXPECT_EQ(std::fabs(seams[0].a.x - seams[0].b.x), 1.0f);
    EXPECT_EQ(seams[0].a.y, 0.0f);
    EXPECT_EQ(seams[0].b.y, 0.0f);
}
