// The compare's split on the real software device: each side of the line drawn with its own
// texture, in the 3D view and in the UV layout, read back pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "RenderTestSupport.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = DeviceFixture::kSize;
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};
// The 3D view's light may take a little off a texel's colour.
constexpr int kTolerance = 40;

Image Filled(Rgb c) {
    Image image;
    image.width = 2;
    image.height = 2;
    for (int i = 0; i < 4; ++i) {
        image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                             static_cast<uint8_t>(c.b), 255});
    }
    return image;
}

class CompareRender : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_EQ(scene.SetupDevice(m_device), S_OK);
        scene.SetDevice(m_device);
        // Unlit, so that each side is its texture's exact colour.
        m_device->SetRenderState(RenderState::Lighting, 0);
        for (const auto& [name, colour] :
             {std::pair{"Ca.bmp", kRed}, std::pair{"Cb.bmp", kGreen}}) {
            const uint32_t rgb = static_cast<uint32_t>(colour.r << 16 | colour.g << 8 | colour.b);
            WriteFile(m_dir.Path() / name, EncodeBmp(TestImage::Pattern(2, 2, {rgb})));
            paths.push_back((m_dir.Path() / name).string());
        }
        scene.RegisterTextures(&paths);
        scene.SelectTexture(paths[0]);
        // A square that fills the frame, so that every column shows the mesh.
        SknMesh square = SknMesh::Square(1.0f);
        for (auto& v : square.vertices) {
            v.x *= 1.6f;
            v.y *= 1.6f;
        }
        ASSERT_TRUE(scene.LoadSkn(m_dir.Write("m-a-HEAD-01.skn", SknText(square))));
    }
    void TearDown() override {
        SaveOnFailure(m_frame);
        scene.ReleaseDeviceTextures();
        DeviceFixture::TearDown();
    }
    void DrawFrame(bool uvLayout) {
        if (uvLayout) {
            scene.DrawUvLayout(m_device, UvLayoutView{});
        } else {
            scene.UpdateFrame(m_device, 0.0f);
            scene.DrawScene(m_device);
        }
        m_frame = Read();
    }
    // The colour a quarter of the way in from the left and from the right, on the middle row.
    Rgb Left() const { return m_frame.At(kSize / 4, kSize / 2); }
    Rgb Right() const { return m_frame.At(3 * kSize / 4, kSize / 2); }

    TempDir m_dir;
    std::vector<std::string> paths;
    TextureManager m_textures;
    CSceneManager scene{m_textures};
    Frame m_frame;
};

}  // namespace

// After a save of the shown texture the split shows it as it was left of the line and as it
// is right of it, in the 3D view and the UV layout alike; the line follows where it is put,
// a further save moves "now" to the left, and the earlier version is drawn again on a new
// device. One surface beside the shown one at most.
TEST_F(CompareRender, TheSplitShowsTheTextureBeforeItsLastSaveLeftAndAsItIsRight) {
    for (const bool uvLayout : {false, true}) {
        SCOPED_TRACE(uvLayout ? "UV layout" : "3D view");
        scene.SelectTexture(paths[1]);
        scene.SelectTexture(paths[0]);
        DrawFrame(uvLayout);
        // The shown texture's and what the view makes for itself.
        const int surfaces = m_device->LiveTextureCount();
        scene.ShowReloadedTexture(paths[0], Filled(kBlue));
        ASSERT_TRUE(scene.CompareWithLastSave());
        DrawFrame(uvLayout);
        EXPECT_PRED3(Near, Left(), kRed, kTolerance);
        EXPECT_PRED3(Near, Right(), kBlue, kTolerance);
        const int line = scene.Compare().SplitColumn(kSize);
        EXPECT_EQ(line, kSize / 2);
        EXPECT_PRED3(Near, m_frame.At(line, 2), kWhite, kTolerance)
            << "the line runs the whole height";
        EXPECT_PRED3(Near, m_frame.At(line - 1, kSize - 3), kWhite, kTolerance);

        // The line put at a quarter: what lay left of the middle is now the right side's.
        scene.SetCompareSplit(0.25f);
        DrawFrame(uvLayout);
        EXPECT_PRED3(Near, m_frame.At(kSize / 8, kSize / 2), kRed, kTolerance);
        EXPECT_PRED3(Near, m_frame.At(3 * kSize / 8, kSize / 2), kBlue, kTolerance);
        EXPECT_PRED3(Near, m_frame.At(kSize / 4, 7 * kSize / 8), kWhite, kTolerance);
        scene.SetCompareSplit(0.5f);

        scene.ShowReloadedTexture(paths[0], Filled(kGreen));
        scene.ShowReloadedTexture(paths[0], Filled(kRed));
        DrawFrame(uvLayout);
        EXPECT_PRED3(Near, Left(), kGreen, kTolerance);
        EXPECT_PRED3(Near, Right(), kRed, kTolerance);
        EXPECT_LE(m_device->LiveTextureCount(), surfaces + 1);

        // The device's surfaces let go of and made again, as a device change does.
        scene.ReleaseDeviceTextures();
        ASSERT_EQ(scene.SetupDevice(m_device), S_OK);
        m_device->SetRenderState(RenderState::Lighting, 0);
        DrawFrame(uvLayout);
        EXPECT_PRED3(Near, Left(), kGreen, kTolerance);
        EXPECT_PRED3(Near, Right(), kRed, kTolerance);

        scene.EndCompare();
        DrawFrame(uvLayout);
        EXPECT_PRED3(Near, Left(), kRed, kTolerance);
        EXPECT_PRED3(Near, Right(), kRed, kTolerance);
        EXPECT_PRED3(Near, m_frame.At(kSize / 2, kSize / 8), kRed, kTolerance)
            << "no line after the compare";
    }
}

// The same split compares the current texture, left, with another of the list, right.
TEST_F(CompareRender, TwoTexturesOfTheListSideBySide) {
    ASSERT_TRUE(scene.CompareWithTexture(paths[1]));
    for (const bool uvLayout : {false, true}) {
        SCOPED_TRACE(uvLayout ? "UV layout" : "3D view");
        DrawFrame(uvLayout);
        EXPECT_PRED3(Near, Left(), kRed, kTolerance);
        EXPECT_PRED3(Near, Right(), kGreen, kTolerance);
    }
}
