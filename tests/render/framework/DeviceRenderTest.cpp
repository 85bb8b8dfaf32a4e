// What the scene relies on from its device, read back from real frames.

#include <cmath>
#include <cstring>
#include <numbers>

#include "RenderTestSupport.h"

namespace {

constexpr int kMid = DeviceFixture::kSize / 2;

using DeviceRenderTest = DeviceFixture;

TEST_F(DeviceRenderTest, ClearFillsTheWholeBufferWithTheExactColour) {
    for (uint32_t color : {0x000000u, 0xFFFFFFu, 0x123456u, 0x00FF80u, 0xFF0001u}) {
        ASSERT_EQ(m_device->Clear(CLEAR_TARGET, color, 1.0f, 0), S_OK);
        const Frame frame = Read();
        const Rgb expected{static_cast<int>(color >> 16), static_cast<int>((color >> 8) & 0xFF),
                           static_cast<int>(color & 0xFF)};
        EXPECT_EQ(frame.Count(expected), kSize * kSize) << "colour " << std::hex << color;
        SaveOnFailure(frame);
    }
}

TEST_F(DeviceRenderTest, TrianglesRunningCounterClockwiseOnScreenAreCulled) {
    std::vector<TestVertex> clockwise = CenterTriangle();
    std::vector<TestVertex> counter = {clockwise[0], clockwise[2], clockwise[1]};

    Draw(clockwise);
    Frame frame = Read();
    EXPECT_EQ(frame.At(kMid, kMid), (Rgb{255, 255, 255}));
    SaveOnFailure(frame);

    Draw(counter);
    frame = Read();
    EXPECT_EQ(frame.Count({0, 0, 0}), kSize * kSize);
    SaveOnFailure(frame);
}

TEST_F(DeviceRenderTest, DepthTestKeepsTheNearerSurfaceInEitherOrder) {
    // The far quad is lit grey through the ambient state, the near one white: which one
    // shows says which depth won. With z off, the last drawn shows.
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 1), S_OK);
    ASSERT_EQ(m_device->SetMaterial(FillMaterial(1, 1, 1, 1)), S_OK);
    struct Row {
        uint32_t zEnable;
        bool nearFirst;
        Rgb expected;
    };
    const Row rows[] = {
        {ZB_TRUE, true, {255, 255, 255}},
        {ZB_TRUE, false, {255, 255, 255}},
        {ZB_USEW, false, {255, 255, 255}},
        {ZB_FALSE, true, {128, 128, 128}},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(m_device->SetRenderState(RenderState::ZEnable, row.zEnable), S_OK);
        ASSERT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        ASSERT_EQ(m_device->BeginScene(), S_OK);
        for (int pass = 0; pass < 2; ++pass) {
            const bool nearPass = (pass == 0) == row.nearFirst;
            ASSERT_EQ(
                m_device->SetRenderState(RenderState::Ambient, nearPass ? 0xFFFFFFu : 0x808080u),
                S_OK);
            const auto quad = Quad(-0.5f, -0.5f, 0.5f, 0.5f, nearPass ? 0.2f : 0.7f);
            ASSERT_EQ(
                m_device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, quad.data(), 6, 0),
                S_OK);
        }
        ASSERT_EQ(m_device->EndScene(), S_OK);
        const Frame frame = Read();
        EXPECT_EQ(frame.At(kMid, kMid), row.expected)
            << "z " << row.zEnable << (row.nearFirst ? " near first" : " far first");
        SaveOnFailure(frame);
    }
}

// Depth is 0 at the near plane and 1 at the far plane, as the projection gives it: what lies
// outside is clipped, and the cleared depth compares in the same units.
TEST_F(DeviceRenderTest, DepthRunsFromZeroToOneAndClipsOutside) {
    struct Row {
        float clearZ;
        float z;
        bool visible;
    };
    const Row rows[] = {
        {1.0f, -0.05f, false}, {1.0f, 0.05f, true}, {1.0f, 0.95f, true},
        {1.0f, 1.05f, false},  {0.3f, 0.2f, true},  {0.3f, 0.4f, false},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, row.clearZ, 0), S_OK);
        ASSERT_EQ(m_device->BeginScene(), S_OK);
        const auto quad = Quad(-0.5f, -0.5f, 0.5f, 0.5f, row.z);
        ASSERT_EQ(
            m_device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, quad.data(), 6, 0),
            S_OK);
        ASSERT_EQ(m_device->EndScene(), S_OK);
        const Frame frame = Read();
        EXPECT_EQ(frame.At(kMid, kMid) == (Rgb{255, 255, 255}), row.visible)
            << "z " << row.z << " against cleared depth " << row.clearZ;
        SaveOnFailure(frame);
    }
}

TEST_F(DeviceRenderTest, LightingFollowsTheNormalTheLightAndTheAmbientState) {
    // Light 0 as the scene sets it: directional along -Z; a normal facing +Z faces it.
    ASSERT_NO_FATAL_FAILURE(LightAlongMinusZ());
    const float half = std::sqrt(0.5f);
    struct Row {
        Vector3 normal;
        uint32_t ambient;
        Rgb expected;
    };
    const Row rows[] = {
        {{0, 0, 1}, 0, {255, 255, 255}},       {{0, 0, -1}, 0, {0, 0, 0}},
        {{0, half, half}, 0, {180, 180, 180}}, {{0, 0, -1}, 0x404040, {64, 64, 64}},
        {{0, 0, 2}, 0, {255, 255, 255}},  // not renormalised: over-bright, clamped
        {{0, 0, 0.5f}, 0, {128, 128, 128}},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(m_device->SetRenderState(RenderState::Ambient, row.ambient), S_OK);
        Draw(CenterTriangle(0.5f, row.normal), 0x0000FF);
        const Frame frame = Read();
        EXPECT_TRUE(Near(frame.At(kMid, kMid), row.expected, 2))
            << frame.At(kMid, kMid) << " for normal (" << row.normal.x << ", " << row.normal.y
            << ", " << row.normal.z << ") ambient " << std::hex << row.ambient;
        SaveOnFailure(frame);
    }
}

TEST_F(DeviceRenderTest, FlatShadingTakesTheFirstVertexGouraudBlends) {
    ASSERT_NO_FATAL_FAILURE(LightAlongMinusZ());
    // One vertex faces the light, the other two face away.
    auto triangle = [](int litVertex) {
        std::vector<TestVertex> t = CenterTriangle(0.5f, {0, 0, -1});
        t[litVertex].nz = 1;
        return t;
    };
    struct Row {
        uint32_t shade;
        int litVertex;
        int low, high;  // expected grey range at the centre
    };
    const Row rows[] = {
        {SHADE_FLAT, 0, 255, 255},   {SHADE_FLAT, 1, 0, 0},       {SHADE_FLAT, 2, 0, 0},
        {SHADE_GOURAUD, 0, 40, 200}, {SHADE_GOURAUD, 1, 40, 200},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(m_device->SetRenderState(RenderState::ShadeMode, row.shade), S_OK);
        Draw(triangle(row.litVertex), 0x0000FF);
        const Frame frame = Read();
        const Rgb centre = frame.At(kMid, kMid);
        EXPECT_TRUE(centre.r >= row.low && centre.r <= row.high && centre.b == centre.r)
            << centre << " shade " << row.shade << " lit vertex " << row.litVertex;
        SaveOnFailure(frame);
    }
}

TEST_F(DeviceRenderTest, WireframeDrawsEdgesOnly) {
    ASSERT_EQ(m_device->SetRenderState(RenderState::FillMode, FILL_WIREFRAME), S_OK);
    Draw(CenterTriangle());
    const Frame frame = Read();
    EXPECT_EQ(frame.At(kMid, kMid), (Rgb{0, 0, 0}));
    // The bottom edge runs along one row near y = 0.8 of the half height.
    const int edgeRow = static_cast<int>(kSize * 0.9f);
    int lit = 0;
    for (int y = edgeRow - 1; y <= edgeRow + 1; ++y) {
        lit += frame.At(kMid, y) == (Rgb{255, 255, 255}) ? 1 : 0;
    }
    EXPECT_GE(lit, 1);
    const int white = frame.Count({255, 255, 255});
    EXPECT_GT(white, kSize);
    EXPECT_LT(white, kSize * 6);
    SaveOnFailure(frame);
}

// A horizontal line across the middle covers as many rows as it is wide; a width not above
// zero is refused and keeps the one set.
TEST_F(DeviceRenderTest, LinesAreAsManyPixelsWideAsSet) {
    const std::vector<TestVertex> line = {{-1.0f, 0.01f, 0.5f, 0, 0, 1, 0, 0},
                                          {1.0f, 0.01f, 0.5f, 0, 0, 1, 0, 0}};
    for (const float width : {1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(m_device->SetLineWidth(width), S_OK);
        ASSERT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        ASSERT_EQ(m_device->BeginScene(), S_OK);
        ASSERT_EQ(m_device->DrawPrimitive(PrimitiveType::LineList, FVF_VERTEX, line.data(), 2, 0),
                  S_OK);
        ASSERT_EQ(m_device->EndScene(), S_OK);
        const Frame frame = Read();
        SaveOnFailure(frame);
        int rows = 0;
        for (int y = 0; y < kSize; ++y) {
            rows += frame.At(kMid, y) == (Rgb{255, 255, 255}) ? 1 : 0;
        }
        EXPECT_EQ(rows, static_cast<int>(width));
    }
    for (const float refused : {0.0f, -1.0f, std::nanf("")}) {
        EXPECT_EQ(m_device->SetLineWidth(refused), E_INVALIDARG);
    }
    EXPECT_EQ(m_device->LineWidth(), 3.0f);
}

// The overlay pass of the scene: the same mesh, 1 % larger, in wireframe with the w-buffer
// request and less-or-equal depth over the solid pass. The wire of a surface facing the
// camera lies just in front of it and shows in full; scaled away from the camera it hides.
TEST_F(DeviceRenderTest, ScaledWireframeOverlayShowsOverTheSolidSurface) {
    Matrix view{};
    Matrix projection{};
    ASSERT_EQ(BuildViewMatrix(view, {0, 0, -3}, {0, 0, 0}, {0, 1, 0}), S_OK);
    ASSERT_EQ(BuildProjectionMatrix(projection, std::numbers::pi_v<float> / 4, 1, 0.1f, 100), S_OK);
    ASSERT_EQ(m_device->SetTransform(TransformState::View, view), S_OK);
    ASSERT_EQ(m_device->SetTransform(TransformState::Projection, projection), S_OK);
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 1), S_OK);
    ASSERT_EQ(m_device->SetMaterial(FillMaterial(1, 1, 1, 1)), S_OK);

    auto wirePixels = [&](float planeZ, bool solid) {
        const std::vector<TestVertex> triangle = CenterTriangle(planeZ, {0, 0, -1});
        EXPECT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        EXPECT_EQ(m_device->BeginScene(), S_OK);
        m_device->SetTransform(TransformState::World, IdentityMatrix());
        if (solid) {
            m_device->SetRenderState(RenderState::Ambient, 0x0000FF);
            m_device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, triangle.data(), 3, 0);
        }
        m_device->SetRenderState(RenderState::Ambient, 0xFFFFFF);
        m_device->SetRenderState(RenderState::ZEnable, ZB_USEW);
        m_device->SetRenderState(RenderState::FillMode, FILL_WIREFRAME);
        Matrix scale = IdentityMatrix();
        scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 1.01f;
        m_device->SetTransform(TransformState::World, scale);
        m_device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, triangle.data(), 3, 0);
        m_device->SetRenderState(RenderState::FillMode, FILL_SOLID);
        m_device->SetRenderState(RenderState::ZEnable, ZB_TRUE);
        EXPECT_EQ(m_device->EndScene(), S_OK);
        const Frame frame = Read();
        SaveOnFailure(frame);
        return frame.Count({255, 255, 255});
    };
    // Camera at -3 looking along +Z: a plane at z = -0.5 faces it, scaling moves it nearer.
    const int alone = wirePixels(-0.5f, false);
    ASSERT_GT(alone, 0);
    EXPECT_EQ(wirePixels(-0.5f, true), alone);
    EXPECT_LT(wirePixels(0.5f, true), alone / 2);
    // In a plane through the origin the scale keeps the depth: equal depth passes.
    EXPECT_EQ(wirePixels(0.0f, true), wirePixels(0.0f, false));
}

// The camera the scene uses: on +Z looking at the origin with +X up, the light travelling
// along -Z. World +X shows above the centre, +Y right of it, and a surface facing the
// camera is the lit one.
TEST_F(DeviceRenderTest, SceneCameraShowsXUpYRightAndLightsTheSideFacingIt) {
    Matrix view{};
    Matrix projection{};
    ASSERT_EQ(BuildViewMatrix(view, {0, 0, 2}, {0, 0, 0}, {1, 0, 0}), S_OK);
    ASSERT_EQ(
        BuildProjectionMatrix(projection, std::numbers::pi_v<float> * 0.25f, 1.0f, 0.1f, 100.0f),
        S_OK);
    ASSERT_EQ(m_device->SetTransform(TransformState::View, view), S_OK);
    ASSERT_EQ(m_device->SetTransform(TransformState::Projection, projection), S_OK);
    ASSERT_NO_FATAL_FAILURE(LightAlongMinusZ());

    // A small square around (x, y, 0) in both windings, so culling cannot hide it.
    auto square = [](float x, float y, float nz) {
        std::vector<TestVertex> both =
            Quad(x - 0.05f, y - 0.05f, x + 0.05f, y + 0.05f, 0, {0, 0, nz});
        const std::vector<TestVertex> front = both;
        for (size_t i = 0; i < front.size(); i += 3) {
            both.insert(both.end(), {front[i], front[i + 2], front[i + 1]});
        }
        return both;
    };
    struct Row {
        const char* what;
        float x, y, nz;
        int px, py;  // where it must show
        Rgb expected;
    };
    // 0.3 world units at distance 2 under a 45 degree view: about 0.36 of the half width.
    const int offset =
        static_cast<int>(kSize / 2 * 0.3f / (2 * std::tan(std::numbers::pi_v<float> / 8)));
    const Row rows[] = {
        {"+X is up", 0.3f, 0, 1, kMid, kMid - offset, {255, 255, 255}},
        {"+Y is right", 0, 0.3f, 1, kMid + offset, kMid, {255, 255, 255}},
        {"facing away is dark", 0.3f, 0, -1, kMid, kMid - offset, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        Draw(square(row.x, row.y, row.nz), 0x0000FF);
        const Frame frame = Read();
        EXPECT_EQ(frame.At(row.px, row.py), row.expected) << row.what;
        EXPECT_EQ(frame.At(kMid, kMid), (Rgb{0, 0, 255})) << row.what;
        SaveOnFailure(frame);
    }
}

TEST_F(DeviceRenderTest, StateAndTransformsReadBackExactlyAsSet) {
    Matrix odd{};
    for (int i = 0; i < 16; ++i) {
        odd.m[i / 4][i % 4] = 0.1f * static_cast<float>(i) - 0.7f / static_cast<float>(i + 3);
    }
    for (TransformState state :
         {TransformState::World, TransformState::View, TransformState::Projection}) {
        Matrix got{};
        ASSERT_EQ(m_device->SetTransform(state, odd), S_OK);
        ASSERT_EQ(m_device->GetTransform(state, &got), S_OK);
        EXPECT_EQ(std::memcmp(&got, &odd, sizeof odd), 0);
    }

    struct Row {
        RenderState state;
        uint32_t value;
        HRESULT result;
    };
    const Row rows[] = {
        {RenderState::ZEnable, ZB_USEW, S_OK},
        {RenderState::ZEnable, 3, E_INVALIDARG},
        {RenderState::FillMode, FILL_WIREFRAME, S_OK},
        {RenderState::FillMode, 0, E_INVALIDARG},
        {RenderState::ShadeMode, SHADE_FLAT, S_OK},
        {RenderState::ShadeMode, 4, E_INVALIDARG},
        {RenderState::Lighting, 1, S_OK},
        {RenderState::Ambient, 0x00A0B0C0, S_OK},
        {RenderState::AlphaBlendEnable, 1, S_OK},
        {static_cast<RenderState>(22), 1, E_INVALIDARG},
    };
    for (const Row& row : rows) {
        uint32_t before = 0xDEAD;
        m_device->GetRenderState(row.state, &before);
        EXPECT_EQ(m_device->SetRenderState(row.state, row.value), row.result)
            << static_cast<uint32_t>(row.state) << " = " << row.value;
        uint32_t after = 0xDEAD;
        m_device->GetRenderState(row.state, &after);
        EXPECT_EQ(after, row.result == S_OK ? row.value : before);
    }
    EXPECT_EQ(m_device->GetRenderState(RenderState::ZEnable, nullptr), E_INVALIDARG);
}

TEST_F(DeviceRenderTest, DrawsOnlyInsideAScene) {
    const auto triangle = CenterTriangle();
    EXPECT_EQ(
        m_device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, triangle.data(), 3, 0),
        E_FAIL);
    EXPECT_EQ(m_device->EndScene(), E_FAIL);
    ASSERT_EQ(m_device->BeginScene(), S_OK);
    EXPECT_EQ(m_device->BeginScene(), E_FAIL);
    EXPECT_EQ(m_device->DrawPrimitive(PrimitiveType::TriangleList, 0x142, triangle.data(), 3, 0),
              E_INVALIDARG);
    EXPECT_EQ(m_device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, nullptr, 3, 0),
              E_INVALIDARG);
    EXPECT_EQ(m_device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, nullptr, 0, 0),
              S_OK);
    EXPECT_EQ(m_device->EndScene(), S_OK);
}

TEST_F(DeviceRenderTest, CapsOfferDirectionalLights) {
    DeviceCaps caps;
    ASSERT_EQ(m_device->GetCaps(&caps), S_OK);
    EXPECT_TRUE(caps.dwVertexProcessingCaps & VTXPCAPS_DIRECTIONALLIGHTS);
    EXPECT_EQ(m_device->GetCaps(nullptr), E_INVALIDARG);
}

}  // namespace

// The indexed draw shows what the same list drawn in order shows: a quad of four shared
// corners as two triangles, and each corner as often as the indices name it.
TEST_F(DeviceRenderTest, AnIndexedListDrawsAsTheListItNames) {
    const auto quad = Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    // Quad's six records are two triangles over four corners: 0 1 2 and 3 4 5 with 3 = 0
    // and 4 = 2 in position.
    const std::vector<TestVertex> corners = {quad[0], quad[1], quad[2], quad[5]};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(std::memcmp(&quad[3], &corners[0], sizeof(TestVertex)), 0);
    ASSERT_EQ(std::memcmp(&quad[4], &corners[2], sizeof(TestVertex)), 0);
    Frame frames[2];
    for (int indexed = 0; indexed < 2; ++indexed) {
        ASSERT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        ASSERT_EQ(m_device->BeginScene(), S_OK);
        ASSERT_EQ(indexed == 1 ? m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList,
                                                                 FVF_VERTEX, corners.data(), 4,
                                                                 indices, 6, 0)
                               : m_device->DrawPrimitive(PrimitiveType::TriangleList,
                                                         FVF_VERTEX, quad.data(), 6, 0),
                  S_OK);
        ASSERT_EQ(m_device->EndScene(), S_OK);
        frames[indexed] = Read();
    }
    EXPECT_EQ(frames[1].At(kMid, kMid), (Rgb{255, 255, 255}));
    EXPECT_TRUE(frames[0].Pixels() == frames[1].Pixels());
    SaveOnFailure(frames[1]);

    ASSERT_EQ(m_device->BeginScene(), S_OK);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, FVF_VERTEX,
                                             corners.data(), 4, nullptr, 6, 0),
              E_INVALIDARG);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0x142, corners.data(),
                                             4, indices, 6, 0),
              E_INVALIDARG);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, nullptr, 0,
                                             nullptr, 0, 0),
              S_OK);
    EXPECT_EQ(m_device->EndScene(), S_OK);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(PrimitiveType::TriangleList, FVF_VERTEX,
                                             corners.data(), 4, indices, 6, 0),
              E_FAIL);
}
