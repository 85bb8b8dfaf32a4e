// The standard views and the orthographic projection on the real software device: an
// asymmetric mesh (three arms of their own colours along the mesh's +X, +Y and +Z from a white
// cube) drawn unlit from each side, its arms found where each turn must put them.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "RenderTestSupport.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

namespace {

constexpr int kSide = 160;
const Rgb kBackground{0x00, 0x9F, 0xFA};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};

SknMesh Arms() {
    SknMesh mesh;
    const float w = 0.08f;
    // Each on the centre of its texel of a four-texel row.
    mesh.AddBox({-0.12f, -0.12f, -0.12f}, {0.12f, 0.12f, 0.12f}, 3.5f / 4);  // white
    mesh.AddBox({0.0f, -w, -w}, {0.6f, w, w}, 0.5f / 4);                     // +X red
    mesh.AddBox({-w, 0.0f, -w}, {w, 0.45f, w}, 1.5f / 4);                    // +Y green
    mesh.AddBox({-w, -w, 0.0f}, {w, w, 0.3f}, 2.5f / 4);                     // +Z blue
    return mesh;
}

// The square at depth z.
SknMesh SquareAt(float z) {
    SknMesh mesh = SknMesh::Square();
    for (SknVertex& v : mesh.vertices) {
        v.z = z;
    }
    return mesh;
}

class StandardViewRender : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        m_target.Resize(kSide, kSide);
        ASSERT_EQ(m_framework.FollowTargetSize(), S_OK);
        ASSERT_EQ(scene.SetupDevice(m_device), S_OK);
        scene.SetDevice(m_device);
        scene.Settings().SetLighting(false);
    }
    void TearDown() override {
        SaveOnFailure(m_frame);
        scene.ReleaseDeviceTextures();
        DeviceFixture::TearDown();
    }

    void ShowArms() {
        const std::string texture = (m_dir.Path() / "Carms.bmp").string();
        WriteFile(texture,
                  EncodeBmp(TestImage::Pattern(4, 1, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF})));
        const std::vector<std::string> textures = {texture};
        scene.RegisterTextures(&textures);
        scene.SelectTexture(texture);
        m_textures.RestoreTextures(m_device);
        Load(Arms());
    }
    void Load(const SknMesh& mesh) {
        ASSERT_TRUE(scene.LoadSkn(m_dir.Write("m.skn", SknText(mesh))));
    }
    void DrawFrame() {
        m_seconds += 1.0f / 60.0f;
        scene.UpdateFrame(m_device, m_seconds);
        scene.DrawScene(m_device);
        m_frame = Read();
    }
    // The pixel `right`, `up` world units from the centre on the origin's plane, at the
    // start distance.
    Rgb AtOffset(float right, float up) const {
        const float pixelsPerUnit = (kSide / 2.0f) / (2.0f * 0.41421356f);
        return m_frame.At(kSide / 2 + static_cast<int>(right * pixelsPerUnit),
                          kSide / 2 - static_cast<int>(up * pixelsPerUnit));
    }
    // The mesh's pixels: all that is not background.
    std::vector<bool> Silhouette() const {
        std::vector<bool> mask;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                mask.push_back(!(m_frame.At(x, y) == kBackground));
            }
        }
        return mask;
    }
    // The square's width across the middle row.
    int Across() const {
        int n = 0;
        for (int x = 0; x < kSide; ++x) {
            n += m_frame.At(x, kSide / 2) == kBackground ? 0 : 1;
        }
        return n;
    }

    TempDir m_dir;
    TextureManager m_textures;
    CSceneManager scene{m_textures};
    Frame m_frame;
    float m_seconds = 0.0f;
};

}  // namespace

// Each view brings the side it names round to the viewer, in the start view's screen axes
// (+X up, +Y right), in either projection: the arm of that side at the centre (the white cube
// where it points away), and the others where the turn carries them.
TEST_F(StandardViewRender, EachViewShowsItsSideWithTheOtherArmsWhereTheTurnPutsThem) {
    ShowArms();
    struct Row {
        StandardView view;
        Rgb centre, up, down, left, right;
    };
    const Rgb bg = kBackground;
    const Row rows[] = {
        {StandardView::Front, kBlue, kRed, bg, bg, kGreen},
        {StandardView::Back, kWhite, kRed, bg, kGreen, bg},
        {StandardView::Right, kGreen, kRed, bg, kBlue, bg},
        {StandardView::Left, kWhite, kRed, bg, bg, kBlue},
        {StandardView::Top, kRed, bg, kBlue, bg, kGreen},
        {StandardView::Bottom, kWhite, kBlue, bg, bg, kGreen},
    };
    const float d = 0.22f;  // beyond the cube, within every arm
    for (const bool orthographic : {false, true}) {
        scene.Settings().SetOrthographic(orthographic);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(orthographic ? "orthographic " : "perspective ") +
                         std::to_string(static_cast<int>(row.view)));
            scene.Camera().SetDistance(5.0f);  // any other place: each view starts anew
            scene.View().ShowStandardView(row.view, m_device);
            EXPECT_FLOAT_EQ(scene.Camera().Distance(), SceneCamera::kDefaultDistance);
            DrawFrame();
            EXPECT_EQ(AtOffset(0, 0), row.centre);
            EXPECT_EQ(AtOffset(0, d), row.up);
            EXPECT_EQ(AtOffset(0, -d), row.down);
            EXPECT_EQ(AtOffset(-d, 0), row.left);
            EXPECT_EQ(AtOffset(d, 0), row.right);
        }
    }
    // Home is the front view.
    scene.View().ShowStandardView(StandardView::Top, m_device);
    scene.View().Reset(m_device);
    DrawFrame();
    EXPECT_EQ(AtOffset(0, 0), kBlue);
    EXPECT_EQ(AtOffset(0.22f, 0), kGreen);
}

// From the back the mesh's outline is its outline from the front mirrored left to right.
TEST_F(StandardViewRender, TheBackViewMirrorsTheFrontViewsOutline) {
    ShowArms();
    for (const bool orthographic : {false, true}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        scene.Settings().SetOrthographic(orthographic);
        scene.View().ShowStandardView(StandardView::Front, m_device);
        DrawFrame();
        const std::vector<bool> front = Silhouette();
        scene.View().ShowStandardView(StandardView::Back, m_device);
        DrawFrame();
        const std::vector<bool> back = Silhouette();
        int covered = 0;
        int differing = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const bool f = front[static_cast<size_t>(y * kSide + x)];
                covered += f ? 1 : 0;
                differing += f == back[static_cast<size_t>(y * kSide + (kSide - 1 - x))] ? 0 : 1;
            }
        }
        EXPECT_GT(covered, kSide * kSide / 20);
        // Only edge pixels, which the rasteriser's fill rule gives to one side.
        EXPECT_LE(differing, covered / 50) << differing << " of " << covered;
        EXPECT_NE(front, back) << "the mesh is not symmetric: the two pictures differ";
    }
}

// A square at the centre's depth is as large in both projections, at the start distance and
// after zooming; one nearer the camera grows in the perspective view alone.
TEST_F(StandardViewRender, OrthographicKeepsTheCentresScaleAndFollowsTheDistance) {
    struct Row {
        float distance;
        float depth;
    };
    for (const Row row : {Row{2.0f, 0.0f}, Row{4.0f, 0.0f}, Row{2.0f, 0.5f}, Row{4.0f, 0.5f}}) {
        SCOPED_TRACE(std::to_string(row.distance) + " " + std::to_string(row.depth));
        Load(SquareAt(row.depth));
        scene.Settings().SetOrthographic(false);
        scene.Camera().SetDistance(row.distance);
        DrawFrame();
        const int perspective = Across();
        scene.Settings().SetOrthographic(true);
        DrawFrame();
        const int orthographic = Across();
        // 1.2 units wide where the view is 2 d tan(22.5 degrees) wide.
        const float atCentre = 1.2f / (2.0f * row.distance * 0.41421356f) * kSide;
        EXPECT_NEAR(orthographic, atCentre, 1.5f);
        if (row.depth == 0.0f) {
            EXPECT_NEAR(perspective, orthographic, 1);
        } else {
            EXPECT_NEAR(perspective, atCentre * row.distance / (row.distance - row.depth), 1.5f);
        }
    }
}
