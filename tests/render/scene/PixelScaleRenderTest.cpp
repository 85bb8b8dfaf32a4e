// The scene on a scaled desktop's back buffer: the mesh drawn as on a buffer of the same
// device pixels at no scale, the lines over it a logical pixel wide.

#include <gtest/gtest.h>

#include <string>

#include "ImageFiles.h"
#include "RenderTestSupport.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

namespace {

class PixelScaleRender : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_EQ(scene.SetupDevice(m_device), S_OK);
        scene.SetDevice(m_device);
        // Two triangles that share no corner: a seam along the diagonal.
        SknMesh cut = SknMesh::Square(1.0f);
        cut.faces = {{0, 1, 2}, {4, 5, 6}};
        cut.vertices.push_back({-0.6f, -0.6f, 0, 0, 0, 1, 0.5f, 0.5f});
        cut.vertices.push_back({0.6f, 0.6f, 0, 0, 0, 1, 0.9f, 0.9f});
        cut.vertices.push_back({-0.6f, 0.6f, 0, 0, 0, 1, 0, 1});
        ASSERT_TRUE(scene.LoadSkn(m_dir.Write("cut.skn", SknText(cut))));
        const std::string texture = (m_dir.Path() / "Cpattern.bmp").string();
        WriteFile(texture, EncodeBmp(TestImage::Pattern(
                               4, 4, {0xC02020, 0x20C020, 0x2020C0, 0xC0C020, 0x20C0C0})));
        const std::vector<std::string> textures = {texture};
        scene.RegisterTextures(&textures);
        scene.SelectTexture(texture);
        m_textures.RestoreTextures(m_device);
        scene.Camera().SetDistance(3.0f);
    }
    void TearDown() override {
        SaveOnFailure(m_frame);
        scene.ReleaseDeviceTextures();
        DeviceFixture::TearDown();
    }

    // A frame on a client area of `logical` pixels a side at `scale` device pixels each.
    Frame DrawAt(int logical, double scale) {
        m_target.Resize(logical, logical);
        m_target.SetContentScale(scale);
        EXPECT_TRUE(Succeeded(m_framework.FollowTargetSize()));
        scene.View().SetupProjection(m_device);
        scene.UpdateFrame(m_device, 1.0f);
        scene.DrawScene(m_device);
        m_frame = Read();
        return m_frame;
    }

    static int PixelsThatDiffer(const Frame& a, const Frame& b) {
        int differ = 0;
        for (int y = 0; y < a.Height(); ++y) {
            for (int x = 0; x < a.Width(); ++x) {
                differ += a.At(x, y) == b.At(x, y) ? 0 : 1;
            }
        }
        return differ;
    }

    TempDir m_dir;
    TextureManager m_textures;
    CSceneManager scene{m_textures};
    Frame m_frame;
};

}  // namespace

TEST_F(PixelScaleRender, AtScaleTwoTheMeshIsDrawnAsOnTwiceTheSizeAndItsLinesTwiceAsWide) {
    const Frame plain = DrawAt(128, 1.0);
    const Frame scaled = DrawAt(64, 2.0);
    ASSERT_EQ(scaled.Width(), 128);
    ASSERT_EQ(scaled.Height(), 128);
    EXPECT_EQ(scaled.Pixels(), plain.Pixels());

    struct Overlay {
        const char* name;
        void (ViewSettings::*set)(bool);
    };
    for (const Overlay& overlay : {Overlay{"wire", &ViewSettings::SetWireOverlay},
                                   Overlay{"seams", &ViewSettings::SetSeams}}) {
        SCOPED_TRACE(overlay.name);
        (scene.Settings().*overlay.set)(true);
        const int thin = PixelsThatDiffer(DrawAt(128, 1.0), plain);
        const int wide = PixelsThatDiffer(DrawAt(64, 2.0), plain);
        (scene.Settings().*overlay.set)(false);
        ASSERT_GT(thin, 40);
        EXPECT_GT(wide, thin * 17 / 10);
        EXPECT_LT(wide, thin * 23 / 10);
        // The lines' width does not outlast the frame.
        EXPECT_EQ(m_device->LineWidth(), 1.0f);
    }
}
