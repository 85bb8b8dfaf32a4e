// The picker against the software device itself: every face drawn in a colour of its own,
// the frame read back, and the face picked at each pixel's centre compared with the face
// the device drew there. A wrong cull sign, a flipped axis or depth order shows at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "framework/DeviceTexture.h"
#include "framework/RenderFramework.h"
#include "scene/MeshPicker.h"

using namespace kelo;

namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 60;

// Face k's colour: red k + 1, so that black is the background.
uint32_t FaceColour(int k) {
    return static_cast<uint32_t>(k + 1) << 16 | static_cast<uint32_t>(255 - k) << 8 | 0x40;
}

// Scattered triangles of either winding that cross each other in depth, and two that reach
// behind the eye (one of each winding). Every corner of face k takes the centre of texel k.
std::vector<MeshVertex> Faces(int count) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> centre(-1.2f, 1.2f);
    std::uniform_real_distribution<float> offset(-0.7f, 0.7f);
    std::vector<MeshVertex> out;
    auto add = [&](int k, const float(&p)[3][3]) {
        const float u = (static_cast<float>(k) + 0.5f) / static_cast<float>(count);
        for (const auto& c : p) {
            out.push_back({c[0], c[1], c[2], 0, 0, -1, u, 0.5f});
        }
    };
    for (int k = 0; k < count - 2; ++k) {
        const float cx = centre(random);
        const float cy = centre(random);
        const float cz = centre(random);
        float p[3][3];
        for (auto& c : p) {
            c[0] = cx + offset(random);
            c[1] = cy + offset(random);
            c[2] = cz + offset(random);
        }
        add(k, p);
    }
    const float behind[3][3] = {{-0.3f, -0.2f, -6.0f}, {-0.5f, 0.6f, 0.5f}, {0.2f, 0.1f, 0.3f}};
    const float behindReversed[3][3] = {
        {0.3f, -0.2f, -6.0f}, {0.2f, -0.6f, 0.3f}, {0.6f, 0.4f, 0.5f}};
    add(count - 2, behind);
    add(count - 1, behindReversed);
    return out;
}

}  // namespace

TEST(PickRenderTest, PickedFaceIsTheOneTheDeviceDraws) {
    constexpr int kFaces = 60;
    OffscreenTarget target(kWidth, kHeight);
    RenderFramework framework;
    ASSERT_EQ(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer), S_OK);
    RenderDevice* device = framework.Device();

    std::vector<uint8_t> palette;
    for (int k = 0; k < kFaces; ++k) {
        const uint32_t c = FaceColour(k);
        palette.insert(palette.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                       static_cast<uint8_t>(c), 255});
    }
    std::unique_ptr<DeviceTexture> texture;
    ASSERT_EQ(device->CreateTexture(palette.data(), kFaces, 1, texture), S_OK);

    const std::vector<MeshVertex> faces = Faces(kFaces);
    const MeshPicker picker(faces);
    PickView view;
    view.world = MultiplyMatrix(BuildRotationY(0.7f), BuildRotationX(0.3f));
    ASSERT_EQ(
        BuildViewMatrix(view.view, {0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
        S_OK);
    ASSERT_EQ(BuildProjectionMatrix(view.projection, std::numbers::pi_v<float> / 4.0f,
                                    static_cast<float>(kHeight) / kWidth, 0.1f, 100.0f),
              S_OK);
    view.width = kWidth;
    view.height = kHeight;

    device->SetTransform(TransformState::World, view.world);
    device->SetTransform(TransformState::View, view.view);
    device->SetTransform(TransformState::Projection, view.projection);
    device->SetRenderState(RenderState::ZEnable, ZB_TRUE);
    // Unlit and textured: each face shows its texel's colour exactly.
    device->SetRenderState(RenderState::Lighting, 0);
    ASSERT_EQ(device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0x000000, 1.0f, 0), S_OK);
    ASSERT_EQ(device->BeginScene(), S_OK);
    device->SetTexture(0, texture.get());
    ASSERT_EQ(device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, faces.data(),
                                    static_cast<uint32_t>(faces.size()), 0),
              S_OK);
    device->SetTexture(0, nullptr);
    device->EndScene();
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    ASSERT_EQ(framework.ReadBackBuffer(rgba, w, h), S_OK);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);

    int covered = 0;
    int mismatched = 0;
    std::vector<bool> seen(kFaces, false);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            const int drawn = p[0] == 0 ? -1 : p[0] - 1;
            const auto hit =
                picker.Pick(view, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            const int picked = hit ? hit->face : -1;
            covered += drawn >= 0 ? 1 : 0;
            if (picked >= 0) {
                seen[static_cast<size_t>(picked)] = true;
            }
            if (picked != drawn) {
                ++mismatched;
            }
        }
    }
    // Most of the view is covered, many faces are seen, and the two answers part only where
    // the rasteriser's rules or depth precision decide a pixel on an edge or a crossing.
    EXPECT_GT(covered, kWidth * kHeight / 5);
    EXPECT_GT(std::count(seen.begin(), seen.end(), true), kFaces / 4);
    EXPECT_TRUE(seen[kFaces - 2]) << "the face reaching behind the eye, facing it";
    EXPECT_FALSE(seen[kFaces - 1]) << "the face reaching behind the eye, turned away";
    EXPECT_LE(mismatched, kWidth * kHeight / 100) << mismatched << " pixels differ";
}
