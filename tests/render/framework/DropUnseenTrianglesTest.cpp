// A large mesh drawn with the triangles that light no pixel dropped first must give the same
// frame, to the byte, as the mesh drawn whole.

#include <cmath>
#include <numbers>

#include "RenderTestSupport.h"
#include "framework/DeviceTexture.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct IndexedMesh {
    std::vector<TestVertex> vertices;
    std::vector<uint32_t> indices;
};

// A bumpy ball of 2 x rings x segments triangles, clockwise seen from outside, with folds
// that hide parts of its front behind others and triangles of many sizes.
IndexedMesh BumpyBall(int rings, int segments) {
    IndexedMesh mesh;
    for (int i = 0; i <= rings; ++i) {
        const float theta = kPi * static_cast<float>(i) / static_cast<float>(rings);
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
            const float r = 1.0f + 0.25f * std::sin(5 * theta) * std::cos(7 * phi);
            const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta),
                                std::sin(theta) * std::sin(phi)};
            mesh.vertices.push_back({r * n[0], r * n[1], r * n[2], n[0], n[1], n[2],
                                     3 * phi / (2 * kPi), 3 * theta / kPi});
        }
    }
    const auto at = [segments](int i, int j) { return static_cast<uint32_t>(i * (segments + 1) + j); };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            mesh.indices.insert(mesh.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
            mesh.indices.insert(mesh.indices.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
        }
    }
    return mesh;
}

class DropUnseenTrianglesTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 173;
    static constexpr int kHeight = 131;

    void SetUp() override {
        ASSERT_EQ(m_framework.Open(&m_target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer),
                  S_OK);
        m_device = m_framework.Device();
        ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 1), S_OK);
        ASSERT_EQ(m_device->SetMaterial(FillMaterial(1, 1, 1, 1)), S_OK);
        ASSERT_EQ(m_device->SetLight(0, FillLight(LIGHT_DIRECTIONAL, 0.3f, -0.2f, 1)), S_OK);
        ASSERT_EQ(m_device->LightEnable(0, true), S_OK);
        ASSERT_EQ(m_device->SetRenderState(RenderState::Ambient, 0x202020), S_OK);
        Matrix projection{};
        ASSERT_EQ(BuildProjectionMatrix(projection, kPi / 4,
                                        static_cast<float>(kWidth) / kHeight, 0.1f, 100.0f),
                  S_OK);
        ASSERT_EQ(m_device->SetTransform(TransformState::Projection, projection), S_OK);
        std::vector<uint8_t> checker(64 * 64 * 4);
        for (size_t p = 0; p < checker.size() / 4; ++p) {
            const bool dark = ((p % 64) / 8 + (p / 64) / 8) % 2 != 0;
            checker[4 * p] = dark ? 40 : 250;
            checker[4 * p + 1] = dark ? 90 : 200;
            checker[4 * p + 2] = dark ? 160 : 30;
            checker[4 * p + 3] = 255;
        }
        ASSERT_EQ(m_device->CreateTexture(checker.data(), 64, 64, m_texture), S_OK);
    }
    void TearDown() override {
        m_texture.reset();
        m_framework.Close();
    }

    // The frame of `mesh` drawn once (within `clip` when it is given), and how many
    // triangles reached the rasteriser.
    Frame DrawMesh(const IndexedMesh& mesh, bool drop, size_t& sent,
                   const DeviceRect* clip = nullptr) {
        m_device->SetDropUnseenTriangles(drop);
        EXPECT_EQ(m_device->SetClipRect(nullptr), S_OK);
        EXPECT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0x3050A0, 1.0f, 0), S_OK);
        EXPECT_EQ(m_device->BeginScene(), S_OK);
        EXPECT_EQ(m_device->SetClipRect(clip), S_OK);
        EXPECT_EQ(m_device->DrawIndexedPrimitive(
                      PrimitiveType::TriangleList, FVF_VERTEX, mesh.vertices.data(),
                      mesh.vertices.size(), mesh.indices.data(),
                      static_cast<uint32_t>(mesh.indices.size()), 0),
                  S_OK);
        EXPECT_EQ(m_device->SetClipRect(nullptr), S_OK);
        EXPECT_EQ(m_device->EndScene(), S_OK);
        sent = m_device->TrianglesLastSent();
        std::vector<uint8_t> rgba;
        int w = 0;
        int h = 0;
        EXPECT_EQ(m_framework.ReadBackBuffer(rgba, w, h), S_OK);
        return Frame(std::move(rgba), w, h);
    }

    OffscreenTarget m_target{kWidth, kHeight};
    RenderFramework m_framework;
    RenderDevice* m_device = nullptr;
    std::unique_ptr<DeviceTexture> m_texture;
};

TEST_F(DropUnseenTrianglesTest, TheFrameIsTheSameAsWithEveryTriangleDrawn) {
    const IndexedMesh ball = BumpyBall(160, 220);
    const size_t total = ball.indices.size() / 3;
    struct Row {
        const char* what;
        float distance;
        float turnX, turnY;
        bool flat, textured;
        double mostSent;  // the share of the triangles that may reach the rasteriser
    };
    const Row rows[] = {
        {"far off, many triangles to a pixel", 40, 0.3f, 0.5f, false, true, 0.25},
        {"filling the frame", 3.2f, 1.1f, -0.4f, true, false, 0.6},
        {"running past every edge", 1.6f, -0.7f, 2.0f, false, true, 0.6},
        {"the eye inside it, crossing the near plane", 0.5f, 0.2f, 0.9f, true, true, 1.0},
        {"reaching past the far plane", 99.5f, 0.0f, 0.0f, false, false, 0.25},
    };
    for (const Row& row : rows) {
        Matrix view{};
        ASSERT_EQ(BuildViewMatrix(view, {0, 0, -row.distance}, {0, 0, 0}, {0, 1, 0}), S_OK);
        ASSERT_EQ(m_device->SetTransform(TransformState::View, view), S_OK);
        ASSERT_EQ(m_device->SetTransform(TransformState::World,
                                         MultiplyMatrix(BuildRotationX(row.turnX),
                                                        BuildRotationY(row.turnY))),
                  S_OK);
        ASSERT_EQ(m_device->SetRenderState(RenderState::ShadeMode,
                                           row.flat ? SHADE_FLAT : SHADE_GOURAUD),
                  S_OK);
        ASSERT_EQ(m_device->SetTexture(0, row.textured ? m_texture.get() : nullptr), S_OK);

        size_t sentWhole = 0;
        size_t sentDropped = 0;
        const Frame whole = DrawMesh(ball, false, sentWhole);
        const Frame dropped = DrawMesh(ball, true, sentDropped);
        EXPECT_EQ(sentWhole, total) << row.what;
        EXPECT_LE(sentDropped, static_cast<size_t>(row.mostSent * static_cast<double>(total)))
            << row.what;
        EXPECT_LT(whole.Count({0x30, 0x50, 0xA0}), kWidth * kHeight) << row.what << ": nothing drawn";
        ASSERT_EQ(dropped.Width(), whole.Width());
        size_t differing = 0;
        for (size_t k = 0; k < whole.Pixels().size(); ++k) {
            differing += whole.Pixels()[k] != dropped.Pixels()[k] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << row.what;
        if (differing != 0) {
            ADD_FAILURE() << "whole: " << whole.Save();
        }
    }
}

// Pixels differing between two frames of the same size.
size_t Differing(const Frame& a, const Frame& b) {
    size_t differing = 0;
    for (size_t k = 0; k < a.Pixels().size(); ++k) {
        differing += a.Pixels()[k] != b.Pixels()[k] ? 1 : 0;
    }
    return differing;
}

// Triangles a fraction of a pixel across with their corners at, just off and near pixel
// centres, one set for each pixel of a `width` x `height` window, in window coordinates
// (rows from the bottom): where judging errs by a hair, a pixel changes. Each pixel has one
// triangle that reaches to its centre or stops a little short of it, along an edge, at a
// corner or as a sliver, half of them facing away; and two that lie between centres.
IndexedMesh NearCentres(int width, int height) {
    static constexpr float kOffsets[] = {-0.02f,  -0.0125f, -0.01f, -0.008f, -0.004f,
                                         -0.001f, -1e-4f,   0.0f,   1e-4f,   0.001f,
                                         0.004f,  0.008f,   0.01f,  0.0125f, 0.02f};
    constexpr int kOffsetCount = sizeof kOffsets / sizeof kOffsets[0];
    IndexedMesh mesh;
    const auto triangle = [&mesh](float ax, float ay, float bx, float by, float cx, float cy) {
        const auto first = static_cast<uint32_t>(mesh.vertices.size());
        for (const auto& [x, y] : {std::pair{ax, ay}, {bx, by}, {cx, cy}}) {
            mesh.vertices.push_back({x, y, 0.5f, 0, 0, -1, 0, 0});
        }
        mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
    };
    int k = 0;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i, ++k) {
            const float x = static_cast<float>(i) + 0.5f + kOffsets[k % kOffsetCount];
            const float y =
                static_cast<float>(j) + 0.5f + kOffsets[(k / kOffsetCount) % kOffsetCount];
            const float s = 0.3f;
            // Clockwise on the screen (rows upward) faces the viewer.
            const bool away = (k / 4) % 2 != 0;
            switch (k % 4) {
                case 0:  // a corner at the centre, the triangle up and to the right
                    away ? triangle(x, y, x + s, y, x, y + s) : triangle(x, y, x, y + s, x + s, y);
                    break;
                case 1:  // a corner at the centre, the triangle down and to the left
                    away ? triangle(x, y, x - s, y, x, y - s) : triangle(x, y, x, y - s, x - s, y);
                    break;
                case 2:  // the long edge through the centre
                    away ? triangle(x - s, y + s, x + s, y - s, x - s, y - s)
                         : triangle(x - s, y + s, x - s, y - s, x + s, y - s);
                    break;
                default:  // a sliver along the centre's row
                    away ? triangle(x - s, y, x + s, y + 1e-3f, x + s, y)
                         : triangle(x - s, y, x + s, y, x + s, y + 1e-3f);
                    break;
            }
            const float gx = static_cast<float>(i) + 0.9f;
            const float gy = static_cast<float>(j) + 0.9f;
            triangle(gx, gy, gx, gy + 0.15f, gx + 0.15f, gy);
            triangle(gx + 0.05f, gy - 0.3f, gx + 0.05f, gy - 0.2f, gx + 0.2f, gy - 0.3f);
        }
    }
    return mesh;
}

TEST_F(DropUnseenTrianglesTest, CornersAtAndNearPixelCentresJudgeAsTheRasteriserDraws) {
    // Window coordinates straight to clip space: x' = 2x / W - 1, y' = 2y / H - 1.
    Matrix toClip = IdentityMatrix();
    toClip.m[0][0] = 2.0f / kWidth;
    toClip.m[1][1] = 2.0f / kHeight;
    toClip.m[3][0] = -1.0f;
    toClip.m[3][1] = -1.0f;
    ASSERT_EQ(m_device->SetTransform(TransformState::World, toClip), S_OK);
    ASSERT_EQ(m_device->SetTransform(TransformState::View, IdentityMatrix()), S_OK);
    ASSERT_EQ(m_device->SetTransform(TransformState::Projection, IdentityMatrix()), S_OK);
    // Unlit and untextured: every triangle white, every pixel it misses the background.
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 0), S_OK);
    ASSERT_EQ(m_device->SetTexture(0, nullptr), S_OK);
    const IndexedMesh mesh = NearCentres(kWidth, kHeight);
    const size_t total = mesh.indices.size() / 3;
    const DeviceRect clips[] = {
        {0, 0, 86, kHeight}, {86, 0, kWidth - 86, kHeight}, {40, 30, 51, 47}, {150, -10, 100, 60}};
    size_t sentWhole = 0;
    size_t sentDropped = 0;
    const Frame whole = DrawMesh(mesh, false, sentWhole);
    const Frame dropped = DrawMesh(mesh, true, sentDropped);
    const int lit = kWidth * kHeight - whole.Count({0x30, 0x50, 0xA0});
    EXPECT_GT(lit, kWidth * kHeight / 20);
    EXPECT_LT(lit, kWidth * kHeight / 2);
    EXPECT_EQ(Differing(whole, dropped), 0u);
    EXPECT_EQ(sentWhole, total);
    // Those between centres and those facing away well clear of the margin go.
    EXPECT_LE(sentDropped, total / 5);
    for (const DeviceRect& clip : clips) {
        const Frame clippedWhole = DrawMesh(mesh, false, sentWhole, &clip);
        const Frame clippedDropped = DrawMesh(mesh, true, sentDropped, &clip);
        EXPECT_EQ(Differing(clippedWhole, clippedDropped), 0u) << clip.x << "," << clip.y;
        const int inside = std::min(clip.width, kWidth - clip.x) *
                           (std::min(clip.y + clip.height, kHeight) - std::max(clip.y, 0));
        EXPECT_LE(sentDropped, total / 5 * inside / (kWidth * kHeight) + 200)
            << clip.x << "," << clip.y;
    }
}

TEST_F(DropUnseenTrianglesTest, AMeshDrawnInTwoClipRectanglesWithTheCallersWordIsTheSame) {
    const IndexedMesh ball = BumpyBall(160, 220);
    IndexedMesh larger = ball;
    for (TestVertex& v : larger.vertices) {
        v.x *= 1.02f;
        v.y *= 1.02f;
        v.z *= 1.02f;
    }
    Matrix view{};
    ASSERT_EQ(BuildViewMatrix(view, {0, 0, -3.2f}, {0, 0, 0}, {0, 1, 0}), S_OK);
    ASSERT_EQ(m_device->SetTransform(TransformState::View, view), S_OK);
    const Matrix turned = MultiplyMatrix(BuildRotationX(1.1f), BuildRotationY(-0.4f));
    const Matrix turnedFurther = MultiplyMatrix(turned, BuildRotationY(0.05f));
    const DeviceRect sides[2] = {{0, 0, 86, kHeight}, {86, 0, kWidth - 86, kHeight}};
    // The left side, then the right one with `second`'s records under `secondWorld`, the
    // device told (or not) that the records and transforms are the same as before.
    const auto drawSides = [&](const IndexedMesh& second, const Matrix& secondWorld, bool word) {
        m_device->SetDropUnseenTriangles(true);
        EXPECT_EQ(m_device->SetClipRect(nullptr), S_OK);
        EXPECT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0x3050A0, 1.0f, 0), S_OK);
        EXPECT_EQ(m_device->BeginScene(), S_OK);
        for (int side = 0; side < 2; ++side) {
            const IndexedMesh& mesh = side == 0 ? ball : second;
            EXPECT_EQ(
                m_device->SetTransform(TransformState::World, side == 0 ? turned : secondWorld),
                S_OK);
            EXPECT_EQ(m_device->SetClipRect(&sides[side]), S_OK);
            EXPECT_EQ(m_device->SetTexture(0, side == 0 ? m_texture.get() : nullptr), S_OK);
            if (side == 1 && word) {
                m_device->SameRecordsNextDraw();
            }
            EXPECT_EQ(m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, FVF_VERTEX,
                                                     mesh.vertices.data(), mesh.vertices.size(),
                                                     mesh.indices.data(),
                                                     static_cast<uint32_t>(mesh.indices.size()), 0),
                      S_OK);
        }
        EXPECT_EQ(m_device->SetClipRect(nullptr), S_OK);
        EXPECT_EQ(m_device->EndScene(), S_OK);
        std::vector<uint8_t> rgba;
        int w = 0;
        int h = 0;
        EXPECT_EQ(m_framework.ReadBackBuffer(rgba, w, h), S_OK);
        return Frame(std::move(rgba), w, h);
    };
    struct Row {
        const char* what;
        const IndexedMesh& second;
        const Matrix& secondWorld;
    };
    // Taken at its word where the word holds; where it does not (other records, or turned
    // since), the device must see that and judge the second draw anew.
    const Row rows[] = {{"the same records, the same turn", ball, turned},
                        {"other records", larger, turned},
                        {"turned since", ball, turnedFurther}};
    for (const Row& row : rows) {
        const Frame told = drawSides(row.second, row.secondWorld, true);
        const Frame untold = drawSides(row.second, row.secondWorld, false);
        EXPECT_LT(untold.Count({0x30, 0x50, 0xA0}), kWidth * kHeight / 2) << row.what;
        EXPECT_EQ(Differing(told, untold), 0u) << row.what;
    }
}

TEST_F(DropUnseenTrianglesTest, LinesAndSmallListsGoWhole) {
    Matrix view{};
    ASSERT_EQ(BuildViewMatrix(view, {0, 0, -40}, {0, 0, 0}, {0, 1, 0}), S_OK);
    ASSERT_EQ(m_device->SetTransform(TransformState::View, view), S_OK);
    // Edges light pixels that a far-off triangle's inside does not.
    const IndexedMesh ball = BumpyBall(160, 220);
    ASSERT_EQ(m_device->SetRenderState(RenderState::FillMode, FILL_WIREFRAME), S_OK);
    size_t sent = 0;
    DrawMesh(ball, true, sent);
    EXPECT_EQ(sent, ball.indices.size() / 3);
    ASSERT_EQ(m_device->SetRenderState(RenderState::FillMode, FILL_SOLID), S_OK);
    const IndexedMesh small = BumpyBall(40, 60);
    DrawMesh(small, true, sent);
    EXPECT_EQ(sent, small.indices.size() / 3);
}

}  // namespace
