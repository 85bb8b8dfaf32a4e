// The scene's light on the real software device: lighting off shows the texture's own
// colours, the light stays at the eye or turns with the mesh, and a Ctrl+drag turns it so
// that the lit side follows the pointer.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ImageFiles.h"
#include "RenderTestSupport.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

namespace {

constexpr int kSize = DeviceFixture::kSize;

class CursorInput : public platform::InputSource {
public:
    CursorInput() { platform::SetInputSource(this); }
    ~CursorInput() override { platform::SetInputSource(nullptr); }
    bool KeyDownOrPressed(int) override { return false; }
    platform::ScreenPoint CursorPos() override { return cursor; }
    platform::ScreenPoint cursor;
};

// The square split down the screen's middle into two halves whose normals lean 45 degrees to
// the screen's left and right (world -Y and +Y): lit from the eye both are as bright.
SknMesh Roof() {
    const float s = std::sqrt(0.5f);
    SknMesh mesh;
    mesh.faces = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    for (const float side : {-1.0f, 1.0f}) {
        const float y0 = side < 0 ? -0.6f : 0.0f;
        const float y1 = side < 0 ? 0.0f : 0.6f;
        const float ny = side * s;
        mesh.vertices.push_back({-0.6f, y0, 0, 0, ny, s, 0, 0});
        mesh.vertices.push_back({0.6f, y0, 0, 0, ny, s, 1, 0});
        mesh.vertices.push_back({0.6f, y1, 0, 0, ny, s, 1, 1});
        mesh.vertices.push_back({-0.6f, y1, 0, 0, ny, s, 0, 1});
    }
    return mesh;
}

int Brightness(Rgb c) {
    return c.r + c.g + c.b;
}

bool IsArrowYellow(Rgb c) {
    return c.r > 200 && c.g > 180 && c.b < 80;
}

class SceneLightRender : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_EQ(scene.SetupDevice(m_device), S_OK);
        scene.SetDevice(m_device);
    }
    void TearDown() override {
        SaveOnFailure(m_frame);
        scene.ReleaseDeviceTextures();
        DeviceFixture::TearDown();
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
    // A drag of the mesh (or, with `light`, of the light) by dx pixels to the right, drawn.
    void Drag(int dx, bool light = false) {
        input.cursor = {200, 200};
        scene.View().SetDragStart(input.cursor);
        if (light) {
            scene.View().SetTurningLight(true);
        } else {
            scene.View().SetDragging(true, false);
        }
        input.cursor = {200 + dx, 200};
        DrawFrame();
    }
    void EndDrag() {
        scene.View().SetDragging(false, true);
        scene.View().SetTurningLight(false);
        DrawFrame();
    }
    // Off the middle row, where the light's arrow lies while it points sideways.
    Rgb Left() const { return m_frame.At(kSize / 2 - 8, kSize / 2 + 12); }
    Rgb Right() const { return m_frame.At(kSize / 2 + 8, kSize / 2 + 12); }
    Rgb Centre() const { return m_frame.At(kSize / 2, kSize / 2); }
    int ArrowPixels() const {
        int n = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                n += IsArrowYellow(m_frame.At(x, y)) ? 1 : 0;
            }
        }
        return n;
    }

    TempDir m_dir;
    TextureManager m_textures;
    CSceneManager scene{m_textures};
    CursorInput input;
    Frame m_frame;
    float m_seconds = 0.0f;
};

}  // namespace

// Off, every pixel of a turned, textured square is the colour of the texel the pointer's
// readout names there; on, the turn darkens it. Only pixels on a texel's edge may part, where
// the rasteriser and the picker round the same coordinate either way.
TEST_F(SceneLightRender, LightingOffDrawsEachPixelInTheColourOfItsTexel) {
    std::vector<uint32_t> colours;
    for (uint32_t k = 0; k < 16; ++k) {
        colours.push_back((40 + 13 * k) << 16 | (200 - 11 * k) << 8 | (90 + 7 * k));
    }
    const TestImage image = TestImage::Pattern(4, 4, colours);
    const std::string texture = (m_dir.Path() / "Cgrid.bmp").string();
    WriteFile(texture, EncodeBmp(image));
    const std::vector<std::string> textures = {texture};
    scene.RegisterTextures(&textures);
    scene.SelectTexture(texture);
    m_textures.RestoreTextures(m_device);
    Load(SknMesh::Square());
    Drag(60);
    EndDrag();
    const auto texelColour = [&](const PickHit& hit) {
        const Texel t = TexelAt(hit.u, hit.v, image.width, image.height);
        const uint8_t* p = &image.rgba[(static_cast<size_t>(t.y) * image.width + t.x) * 4];
        return Rgb{p[0], p[1], p[2]};
    };
    // The picker of a mesh is built by a job, handed over by a later frame.
    std::optional<PickHit> centre;
    for (int frame = 0; frame < 100 && !centre; ++frame) {
        bool pending = false;
        centre = scene.PickAt(m_device, kSize / 2 + 0.5f, kSize / 2 + 0.5f, &pending);
        ASSERT_TRUE(centre || pending);
        DrawFrame();
    }
    ASSERT_TRUE(centre);
    EXPECT_LT(Brightness(Centre()), Brightness(texelColour(*centre)) - 40)
        << "lit, a turned face is darker than its texel";

    scene.Settings().SetLighting(false);
    DrawFrame();
    int covered = 0;
    int differing = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const std::optional<PickHit> hit =
                scene.PickAt(m_device, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            if (hit) {
                ++covered;
                differing += m_frame.At(x, y) == texelColour(*hit) ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(Centre(), texelColour(*centre));
    EXPECT_GT(covered, kSize * kSize / 4);
    EXPECT_LE(differing, covered / 20) << differing << " of " << covered << " pixels differ";

    scene.Settings().SetLighting(true);
    DrawFrame();
    EXPECT_LT(Brightness(Centre()), Brightness(texelColour(*centre)) - 40) << "lit again";
}

// At the eye the light lights a face less as the mesh turns it away; fixed to the mesh it
// goes with the face. Fixing and freeing it changes nothing at that moment.
TEST_F(SceneLightRender, TheLightStaysAtTheEyeOrTurnsWithTheMesh) {
    Load(SknMesh::Square());
    DrawFrame();
    const int full = Brightness(Centre());
    EXPECT_GT(full, 3 * 240);

    const int dx = 70;  // about 0.86 radians: cos is about 0.65
    Drag(dx);
    EndDrag();
    const int atEye = Brightness(Centre());
    EXPECT_NEAR(atEye, full * std::cos(dx * kDragRadiansPerPixel), 12);

    scene.View().SetLightFixedToMesh(true);
    DrawFrame();
    EXPECT_NEAR(Brightness(Centre()), atEye, 3) << "fixing it moves nothing";
    Drag(-dx);  // the face back to the eye, the light turning away with it
    EndDrag();
    EXPECT_NEAR(Brightness(Centre()), atEye, 6) << "the light turned with the mesh";

    scene.View().SetLightFixedToMesh(false);
    DrawFrame();
    EXPECT_NEAR(Brightness(Centre()), atEye, 6) << "freeing it moves nothing";
    scene.View().Reset(m_device);
    DrawFrame();
    EXPECT_NEAR(Brightness(Centre()), full, 3) << "Home brings the light back to the eye";
    EXPECT_FALSE(scene.View().Light().FixedToMesh()) << "Home keeps the switch";
}

// A turn of the light to the right lights the half that faces right; the mesh itself does
// not turn, and an arrow shows the light while, and only while, it turns.
TEST_F(SceneLightRender, ATurnOfTheLightMovesTheLitSideWithThePointer) {
    Load(Roof());
    DrawFrame();
    EXPECT_NEAR(Brightness(Left()), Brightness(Right()), 3);
    EXPECT_EQ(ArrowPixels(), 0);
    const SceneCamera before = scene.Camera();

    Drag(64, true);  // an eighth of a turn of the light towards the screen's right
    EXPECT_GT(ArrowPixels(), 10);
    EXPECT_GT(Brightness(Right()), 3 * 240);
    EXPECT_LT(Brightness(Left()), 10);
    EndDrag();
    EXPECT_EQ(ArrowPixels(), 0);
    EXPECT_GT(Brightness(Right()), 3 * 240) << "the light stays where the turn left it";
    EXPECT_EQ(scene.Camera(), before) << "the mesh did not turn";
}
