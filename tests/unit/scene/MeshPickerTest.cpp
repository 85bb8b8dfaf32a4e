// Picking on small meshes whose answer is known: the face under a pixel, its texture
// coordinates and texel, culling and depth as the device draws them, and texture-space hits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "scene/MeshPicker.h"

using namespace kelo;

namespace {

constexpr int kSide = 100;
constexpr float kEye = 5.0f;
// Half the height of the view at the origin's depth: the eye is kEye away with a 45 degree
// field of view.
const float kHalfView = kEye * std::tan(std::numbers::pi_v<float> / 8.0f);

PickView CameraView(const Matrix& world = IdentityMatrix()) {
    PickView view;
    view.world = world;
    EXPECT_EQ(
        BuildViewMatrix(view.view, {0.0f, 0.0f, -kEye}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
        S_OK);
    EXPECT_EQ(BuildProjectionMatrix(view.projection, std::numbers::pi_v<float> / 4.0f, 1.0f, 0.1f,
                                    100.0f),
              S_OK);
    view.width = kSide;
    view.height = kSide;
    return view;
}

MeshVertex Corner(float x, float y, float z, float u, float v) {
    return {x, y, z, 0.0f, 0.0f, -1.0f, u, v};
}

// A square from -s to s at depth z facing the eye (clockwise on screen), texture v = 0 at
// its top edge: face 0 is the upper-left half, face 1 the lower-right.
std::vector<MeshVertex> Quad(float s = 1.0f, float z = 0.0f, float u0 = 0.0f, float u1 = 1.0f) {
    const MeshVertex bl = Corner(-s, -s, z, u0, 1.0f);
    const MeshVertex tl = Corner(-s, s, z, u0, 0.0f);
    const MeshVertex tr = Corner(s, s, z, u1, 0.0f);
    const MeshVertex br = Corner(s, -s, z, u1, 1.0f);
    return {bl, tl, tr, bl, tr, br};
}

std::vector<MeshVertex> Reversed(std::vector<MeshVertex> faces) {
    for (size_t k = 0; k + 2 < faces.size(); k += 3) {
        std::swap(faces[k + 1], faces[k + 2]);
    }
    return faces;
}

std::vector<MeshVertex> Joined(std::vector<MeshVertex> a, const std::vector<MeshVertex>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Where a point of the plane z = 0 (in front of the eye, untransformed) lands in pixels.
float PixelX(float x) {
    return kSide * 0.5f * (1.0f + x / kHalfView);
}
float PixelY(float y) {
    return kSide * 0.5f * (1.0f - y / kHalfView);
}

// The same for any object-space point through the view's transforms, forward.
std::pair<float, float> Project(const PickView& view, float x, float y, float z) {
    const Matrix m = MultiplyMatrix(MultiplyMatrix(view.world, view.view), view.projection);
    const float p[4] = {x, y, z, 1.0f};
    float clip[4] = {};
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            clip[j] += p[k] * m.m[k][j];
        }
    }
    return {kSide * 0.5f * (1.0f + clip[0] / clip[3]), kSide * 0.5f * (1.0f - clip[1] / clip[3])};
}

}  // namespace

TEST(MeshPickerTest, QuadFacingTheEyeGivesItsFaceAndCoordinates) {
    const std::vector<MeshVertex> quad = Quad();
    const MeshPicker picker(quad);
    ASSERT_EQ(picker.FaceCount(), 2);
    struct Case {
        float x, y;  // object-space point on the quad
        int face;
        float u, v;
    };
    const Case cases[] = {
        {0.0f, 0.0f, -1, 0.5f, 0.5f},  // on the diagonal: either face
        {-0.5f, 0.5f, 0, 0.25f, 0.25f}, {0.5f, 0.8f, 0, 0.75f, 0.1f},
        {0.6f, -0.2f, 1, 0.8f, 0.6f},   {0.9f, -0.9f, 1, 0.95f, 0.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const auto hit = picker.Pick(CameraView(), PixelX(c.x), PixelY(c.y));
        ASSERT_TRUE(hit.has_value());
        if (c.face >= 0) {
            EXPECT_EQ(hit->face, c.face);
        }
        EXPECT_NEAR(hit->u, c.u, 1e-4);
        EXPECT_NEAR(hit->v, c.v, 1e-4);
        EXPECT_NEAR(hit->weights[0] + hit->weights[1] + hit->weights[2], 1.0f, 1e-5);
    }
    // The centre of the view, as the centre of a 100 x 100 viewport.
    const auto centre = picker.Pick(CameraView(), 50.0f, 50.0f);
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(centre->u, 0.5f, 1e-5);
    EXPECT_NEAR(centre->v, 0.5f, 1e-5);
}

TEST(MeshPickerTest, BackgroundAndPointsOutsideTheViewGiveNothing) {
    const std::vector<MeshVertex> quad = Quad();
    const MeshPicker picker(quad);
    const PickView view = CameraView();
    const float points[][2] = {{2.0f, 2.0f},   {PixelX(1.05f), 50.0f}, {50.0f, PixelY(-1.05f)},
                               {-1.0f, 50.0f}, {50.0f, 101.0f},        {NAN, 50.0f}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        EXPECT_FALSE(picker.Pick(view, p[0], p[1]).has_value());
    }
    PickView empty = view;
    empty.width = 0;
    EXPECT_FALSE(picker.Pick(empty, 0.0f, 0.0f).has_value());
    PickView flattened = view;
    flattened.world.m[2][2] = 0.0f;
    flattened.world.m[0][0] = 0.0f;
    EXPECT_FALSE(picker.Pick(flattened, 50.0f, 50.0f).has_value());
    const MeshPicker none(std::span<const MeshVertex>{});
    EXPECT_FALSE(none.Pick(view, 50.0f, 50.0f).has_value());
}

TEST(MeshPickerTest, TurnedQuadIsPickedWhereItIsDrawn) {
    const std::vector<MeshVertex> quad = Quad();
    const MeshPicker picker(quad);
    const Matrix turns[] = {
        BuildRotationY(0.6f),
        BuildRotationX(-0.7f),
        MultiplyMatrix(BuildRotationX(0.4f), BuildRotationY(-1.0f)),
        // A half turn about the view axis: still facing the eye, upside down.
        MultiplyMatrix(BuildRotationX(std::numbers::pi_v<float>),
                       BuildRotationY(std::numbers::pi_v<float>)),
    };
    struct Point {
        float x, y, u, v;
        int face;
    };
    const Point points[] = {
        {0.5f, 0.8f, 0.75f, 0.1f, 0}, {0.6f, -0.2f, 0.8f, 0.6f, 1}, {-0.9f, 0.1f, 0.05f, 0.45f, 0}};
    for (size_t t = 0; t < std::size(turns); ++t) {
        const PickView view = CameraView(turns[t]);
        for (const Point& p : points) {
            SCOPED_TRACE(testing::Message() << "turn " << t << " at " << p.x << ", " << p.y);
            const auto [px, py] = Project(view, p.x, p.y, 0.0f);
            const auto hit = picker.Pick(view, px, py);
            ASSERT_TRUE(hit.has_value());
            EXPECT_EQ(hit->face, p.face);
            EXPECT_NEAR(hit->u, p.u, 1e-3);
            EXPECT_NEAR(hit->v, p.v, 1e-3);
        }
    }
}

TEST(MeshPickerTest, NearestDrawnFaceWins) {
    // Quads at other depths take other texture columns, so the hit's u says which was found.
    const std::vector<MeshVertex> near = Quad(0.5f, -1.0f, 0.0f, 0.1f);
    const std::vector<MeshVertex> far = Quad(1.0f, 1.0f, 0.5f, 0.6f);
    const std::vector<MeshVertex> beforeNearPlane = Quad(0.5f, -kEye + 0.05f, 0.9f, 1.0f);
    struct Case {
        const char* name;
        std::vector<MeshVertex> mesh;
        float expectedU;
    };
    const Case cases[] = {
        {"near first", Joined(near, far), 0.05f},
        {"far first", Joined(far, near), 0.05f},
        {"nearer one culled", Joined(Reversed(near), far), 0.55f},
        {"nearer one before the near plane", Joined(beforeNearPlane, far), 0.55f},
        {"only a back face", Reversed(far), -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshPicker picker(c.mesh);
        const auto hit = picker.Pick(CameraView(), 50.0f, 50.0f);
        if (c.expectedU < 0.0f) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->u, c.expectedU, 1e-4);
    }
    // Turned half round, the quad shows its back: culled, as the device culls it.
    const std::vector<MeshVertex> quad = Quad();
    const MeshPicker picker(quad);
    EXPECT_TRUE(picker.Pick(CameraView(), 50.0f, 50.0f).has_value());
    EXPECT_FALSE(picker.Pick(CameraView(BuildRotationY(std::numbers::pi_v<float>)), 50.0f, 50.0f)
                     .has_value());
}

TEST(MeshPickerTest, FineGridAnswersEveryPixel) {
    // 160 x 160 cells over -2.5..2.5, past the view's edges: a tree many levels deep, checked
    // against the plane's own coordinates at a spread of pixels.
    constexpr int kCells = 160;
    constexpr float kExtent = 2.5f;
    std::vector<MeshVertex> grid;
    grid.reserve(kCells * kCells * 6);
    auto at = [&](int i, int j) {
        const float x = -kExtent + 2.0f * kExtent * static_cast<float>(i) / kCells;
        const float y = kExtent - 2.0f * kExtent * static_cast<float>(j) / kCells;
        return Corner(x, y, 0.0f, static_cast<float>(i) / kCells, static_cast<float>(j) / kCells);
    };
    for (int j = 0; j < kCells; ++j) {
        for (int i = 0; i < kCells; ++i) {
            // Top-left, top-right, bottom-right; top-left, bottom-right, bottom-left.
            for (const MeshVertex& v : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                        at(i + 1, j + 1), at(i, j + 1)}) {
                grid.push_back(v);
            }
        }
    }
    const MeshPicker picker(grid);
    const PickView view = CameraView();
    for (int py = 1; py < kSide; py += 7) {
        for (int px = 2; px < kSide; px += 9) {
            const float x = (static_cast<float>(px) / kSide * 2.0f - 1.0f) * kHalfView;
            const float y = (1.0f - static_cast<float>(py) / kSide * 2.0f) * kHalfView;
            const float u = (x + kExtent) / (2.0f * kExtent);
            const float v = (kExtent - y) / (2.0f * kExtent);
            const int i = static_cast<int>(u * kCells);
            const int j = static_cast<int>(v * kCells);
            const float fx = u * kCells - static_cast<float>(i);
            const float fy = v * kCells - static_cast<float>(j);
            const int face = 2 * (j * kCells + i) + (fx > fy ? 0 : 1);
            SCOPED_TRACE(testing::Message() << px << ", " << py);
            const auto hit = picker.Pick(view, static_cast<float>(px), static_cast<float>(py));
            ASSERT_TRUE(hit.has_value());
            EXPECT_NEAR(hit->u, u, 1e-4);
            EXPECT_NEAR(hit->v, v, 1e-4);
            // On a cell's edge or its diagonal either neighbour is right.
            if (std::min({std::fabs(fx - fy), fx, fy, 1.0f - fx, 1.0f - fy}) > 1e-3f) {
                EXPECT_EQ(hit->face, face);
            }
        }
    }
}

TEST(MeshPickerTest, TexelCountsFromTheTopLeftAndWraps) {
    struct Case {
        float u, v;
        int width, height;
        int x, y;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 64, 64, 32, 32},     {0.0f, 0.0f, 64, 64, 0, 0},
        {0.999f, 0.999f, 64, 32, 63, 31}, {1.0f, 1.0f, 64, 64, 0, 0},
        {-0.25f, 1.25f, 64, 32, 48, 8},   {2.5f, -3.75f, 10, 4, 5, 1},
        {-1e-9f, 0.0f, 64, 64, 63, 0},    {0.3f, 0.6f, 1, 1, 0, 0},
        {INFINITY, 0.5f, 64, 64, 0, 0},   {0.5f, 0.5f, 0, 64, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.u << ", " << c.v << " on " << c.width << "x" << c.height);
        const Texel t = TexelAt(c.u, c.v, c.width, c.height);
        EXPECT_EQ(t.x, c.x);
        EXPECT_EQ(t.y, c.y);
    }
}

TEST(MeshPickerTest, FacesAtUvFindsEveryTriangleHoldingThePoint) {
    // The quad, and a third face that reuses the lower-left quarter of the texture.
    std::vector<MeshVertex> mesh = Quad();
    mesh.push_back(Corner(0, 0, 5, 0.0f, 0.5f));
    mesh.push_back(Corner(0, 1, 5, 0.0f, 1.0f));
    mesh.push_back(Corner(1, 1, 5, 0.5f, 1.0f));
    // Outside 0..1, where a tiled texture repeats: found only at its own coordinates.
    mesh.push_back(Corner(0, 0, 6, 1.5f, 0.0f));
    mesh.push_back(Corner(0, 1, 6, 2.0f, 0.0f));
    mesh.push_back(Corner(1, 1, 6, 2.0f, 0.5f));
    const MeshPicker picker(mesh);
    struct Case {
        float u, v;
        std::vector<int> faces;
    };
    const Case cases[] = {
        {0.25f, 0.25f, {0}},  {0.75f, 0.75f, {1}}, {0.5f, 0.5f, {0, 1}},
        {0.1f, 0.8f, {0, 2}}, {0.0f, 0.0f, {0}},   {1.9f, 0.1f, {3}},
        {0.8f, 0.1f, {0}},    {1.2f, 0.5f, {}},    {-0.01f, 0.5f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        EXPECT_EQ(picker.FacesAtUv(c.u, c.v), c.faces);
    }
}

TEST(MeshPickerTest, BrokenFacesAreNeverFound) {
    // A face with a corner that is not a number in front of the quad, a degenerate one (all
    // corners in a line) before it too, and two loose corners after the last whole face.
    std::vector<MeshVertex> mesh = {Corner(-3, -3, -1, 0.9f, 0.9f), Corner(-3, 3, -1, 0.9f, 0.9f),
                                    Corner(NAN, 3, -1, 0.9f, 0.9f), Corner(-3, -3, -2, 0.8f, 0.8f),
                                    Corner(0, 0, -2, 0.8f, 0.8f),   Corner(3, 3, -2, 0.8f, 0.8f)};
    const std::vector<MeshVertex> quad = Quad();
    mesh.insert(mesh.end(), quad.begin(), quad.end());
    mesh.push_back(Corner(-3, -3, -3, 0.7f, 0.7f));
    mesh.push_back(Corner(-3, 3, -3, 0.7f, 0.7f));
    const MeshPicker picker(mesh);
    EXPECT_EQ(picker.FaceCount(), 4);
    for (float p : {30.0f, 50.0f, 70.0f}) {
        const auto hit = picker.Pick(CameraView(), p, p);
        ASSERT_TRUE(hit.has_value()) << p;
        EXPECT_GE(hit->face, 2) << p;
    }
    EXPECT_FALSE(picker.Pick(CameraView(), 5.0f, 50.0f).has_value());
    // Faces 0 and 1 have no area in texture space either.
    EXPECT_EQ(picker.FacesAtUv(0.9f, 0.9f), std::vector<int>{3});
    EXPECT_EQ(picker.FacesAtUv(0.8f, 0.8f), std::vector<int>{3});
}
