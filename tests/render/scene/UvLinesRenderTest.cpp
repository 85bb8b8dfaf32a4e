// The UV layout's lines on the real software device, read back pixel by pixel across one
// edge that runs along a row of pixel centres: the line's own colour and opacity on that row,
// the contrasting halo on the rows beside it, the texture untouched beyond.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFiles.h"
#include "RenderTestSupport.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"
#include "scene/UvLayoutLines.h"

using namespace kelo;

namespace {

constexpr int kSize = DeviceFixture::kSize;
const Rgb kTexel{90, 140, 200};

// `over` laid on `under` at `alpha`.
Rgb Mix(Rgb over, Rgb under, float alpha) {
    const auto one = [alpha](int o, int u) {
        return static_cast<int>(static_cast<float>(o) * alpha +
                                static_cast<float>(u) * (1.0f - alpha) + 0.5f);
    };
    return {one(over.r, under.r), one(over.g, under.g), one(over.b, under.b)};
}

Rgb ToRgb(uint32_t c) {
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>(c & 0xFF)};
}

class UvLinesRender : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_EQ(scene.SetupDevice(m_device), S_OK);
        scene.SetDevice(m_device);
        const uint32_t rgb = static_cast<uint32_t>(kTexel.r << 16 | kTexel.g << 8 | kTexel.b);
        WriteFile(m_dir.Path() / "Cflat.bmp", EncodeBmp(TestImage::Pattern(2, 2, {rgb})));
        paths.push_back((m_dir.Path() / "Cflat.bmp").string());
        scene.RegisterTextures(&paths);
        scene.SelectTexture(paths[0]);
        m_textures.RestoreTextures(m_device);

        // One face with an edge along v = the middle row's pixel centres, from u = 0.1 to
        // 0.9; its other two edges meet far below and left of the middle column.
        ASSERT_TRUE(scene.LoadSkn(m_dir.Write("m-a-HEAD-01.skn", SknText(EdgeMesh(0)))));
    }
    // One face with an edge along v = the middle row's pixel centres, from u = 0.1 to 0.9;
    // its other two edges meet far below and left of the middle column. With `crowd` faces
    // of a pixel's size besides, in the bottom-left corner, far from that column too.
    SknMesh EdgeMesh(int crowd) {
        m_rect = UvLayoutView{}.TextureRect(kSize, kSize, 2, 2);
        m_row = kSize / 2;
        const float v = (static_cast<float>(m_row) + 0.5f - m_rect.y) / m_rect.height;
        SknMesh mesh;
        mesh.vertices = {{-1, 0, 0, 0, 0, 1, 0.1f, v},
                         {1, 0, 0, 0, 0, 1, 0.9f, v},
                         {0, 1, 0, 0, 0, 1, 0.2f, v + 0.4f}};
        mesh.faces = {{0, 1, 2}};
        const float pixel = 1.0f / m_rect.width;
        for (int i = 0; i < crowd; ++i) {
            const float u = 0.02f + 0.28f * static_cast<float>(i % 20) / 20.0f;
            const float w = 0.75f + 0.2f * static_cast<float>(i / 20) / 20.0f;
            const int first = static_cast<int>(mesh.vertices.size());
            mesh.vertices.push_back({0, 0, 0, 0, 0, 1, u, w});
            mesh.vertices.push_back({0, 0, 0, 0, 0, 1, u + pixel, w});
            mesh.vertices.push_back({0, 0, 0, 0, 0, 1, u, w + pixel});
            mesh.faces.push_back({first, first + 1, first + 2});
        }
        return mesh;
    }
    void TearDown() override {
        SaveOnFailure(m_frame);
        scene.ReleaseDeviceTextures();
        DeviceFixture::TearDown();
    }
    // The middle column's pixel `offset` rows below the edge.
    Rgb Below(int offset) const { return m_frame.At(kSize / 2, m_row + offset); }

    TempDir m_dir;
    std::vector<std::string> paths;
    TextureManager m_textures;
    CSceneManager scene{m_textures};
    Frame m_frame;
    PixelRect m_rect;
    int m_row = 0;
};

}  // namespace

TEST_F(UvLinesRender, TheLineColourLiesOnTheEdgeWithAHaloBesideIt) {
    struct Case {
        const char* name;
        uint32_t colour;
        uint8_t opacity;
        Rgb halo;
        float haloAlpha;
    };
    const Case cases[] = {
        {"the default: white, three quarters opaque",
         ViewSettings::kDefaultUvLineColour,
         ViewSettings::kDefaultUvLineOpacity,
         {0, 0, 0},
         0.4f},
        {"opaque yellow: a dark halo", 0xFFFF00, 0xFF, {0, 0, 0}, 0.4f},
        {"dark red at half: a light halo", 0x800000, 0x80, {255, 255, 255}, 0.4f},
        {"faint green: a halo no stronger than the line", 0x00FF00, 0x33, {0, 0, 0}, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.Settings().SetUvLine(c.colour, c.opacity);
        ASSERT_EQ(scene.DrawUvLayout(m_device, UvLayoutView{}), S_OK);
        m_frame = Read();
        const Rgb line = Mix(ToRgb(c.colour), kTexel, c.opacity / 255.0f);
        EXPECT_TRUE(Near(Below(0), line, 4)) << Below(0) << " not " << line;
        const Rgb halo = Mix(c.halo, kTexel, c.haloAlpha);
        for (const int offset : {-1, 1}) {
            EXPECT_TRUE(Near(Below(offset), halo, 4)) << offset << ": " << Below(offset);
        }
        for (const int offset : {-3, -2, 2, 3}) {
            EXPECT_EQ(Below(offset), kTexel) << offset;
        }
    }
}

TEST_F(UvLinesRender, ScaleWidensLineAndHaloAndClearLinesDrawNothing) {
    scene.Settings().SetUvLine(0xFFFFFF, 0xFF);
    ASSERT_EQ(scene.DrawUvLayout(m_device, UvLayoutView{}, 2.0f), S_OK);
    m_frame = Read();
    // Two device pixels wide about a pixel centre: that pixel whole, half of each beside it
    // (and half the halo there), the halo whole two away, half three away.
    EXPECT_TRUE(Near(Below(0), {255, 255, 255}, 4)) << Below(0);
    const Rgb halo = Mix({0, 0, 0}, kTexel, 0.4f);
    for (const int offset : {-2, 2}) {
        EXPECT_TRUE(Near(Below(offset), halo, 4)) << offset << ": " << Below(offset);
    }
    for (const int offset : {-4, 4, 6}) {
        EXPECT_EQ(Below(offset), kTexel) << offset;
    }

    scene.Settings().SetUvLine(0xFFFFFF, 0);
    ASSERT_EQ(scene.DrawUvLayout(m_device, UvLayoutView{}), S_OK);
    m_frame = Read();
    for (int offset = -3; offset <= 3; ++offset) {
        EXPECT_EQ(Below(offset), kTexel) << offset;
    }
}

// Lines a pixel apart on screen would hide the texture: they fade, to 15 % of their opacity
// at most and without their halos, and come back in full once zoomed in far enough to leave
// room between them.
TEST_F(UvLinesRender, CrowdedLinesFadeUntilZoomedIn) {
    ASSERT_TRUE(scene.LoadSkn(m_dir.Write("m-b-HEAD-01.skn", SknText(EdgeMesh(400)))));
    scene.Settings().SetUvLine(0xFF0000, 0xFF);
    UvLayoutView view;
    ASSERT_EQ(scene.DrawUvLayout(m_device, view), S_OK);
    m_frame = Read();
    const Rgb faded = Mix({255, 0, 0}, kTexel, 0.15f);
    EXPECT_TRUE(Near(Below(0), faded, 4)) << Below(0) << " not " << faded;
    // Faded that far, a line comes without its halo.
    EXPECT_EQ(Below(1), kTexel);
    EXPECT_EQ(Below(-1), kTexel);

    // Ten times nearer about the middle column's pixel on the edge: the crowd's faces are ten
    // pixels wide, and the edge stays on its row.
    view.ZoomAbout(10.0f, kSize / 2.0f, static_cast<float>(m_row) + 0.5f, kSize, kSize);
    ASSERT_EQ(scene.DrawUvLayout(m_device, view), S_OK);
    m_frame = Read();
    EXPECT_TRUE(Near(Below(0), {255, 0, 0}, 4)) << Below(0);
    EXPECT_TRUE(Near(Below(1), Mix({255, 255, 255}, kTexel, 0.4f), 4)) << Below(1);
}
