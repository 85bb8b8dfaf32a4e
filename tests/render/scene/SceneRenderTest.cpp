// The scene's frames on the real software device, read back pixel by pixel; a failing test
// saves the last frame it drew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "ImageFiles.h"
#include "RenderTestSupport.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "framework/DeviceList.h"
#include "framework/RenderFramework.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "reload/LiveReload.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

constexpr int kSize = DeviceFixture::kSize;
const Rgb kBackground{0x00, 0x9F, 0xFA};

// A test input: the cursor where the test puts it, keys held as it says.
class ScriptedInput : public platform::InputSource {
public:
    ScriptedInput() { platform::SetInputSource(this); }
    ~ScriptedInput() override { platform::SetInputSource(nullptr); }
    bool KeyDownOrPressed(int key) override {
        return (key == platform::VK_UP && up) || (key == platform::VK_DOWN && down);
    }
    platform::ScreenPoint CursorPos() override { return cursor; }

    bool up = false;
    bool down = false;
    platform::ScreenPoint cursor;
};

class SceneRender : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_EQ(scene.SetupDevice(m_device), S_OK);
        scene.SetDevice(m_device);
    }
    void TearDown() override {
        SaveOnFailure(m_frame);
        scene.ReleaseDeviceTextures();
        // The watcher goes before its directory, or it would report the files removed.
        liveHolder.reset();
        holder.reset();
        DeviceFixture::TearDown();
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        return m_dir.Write(name, bytes);
    }
    // A 2 x 2 bitmap of one colour.
    std::string WriteBmp(const std::string& name, Rgb c) {
        const uint32_t rgb = static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
        WriteFile(dir / name, EncodeBmp(TestImage::Pattern(2, 2, {rgb})));
        return (dir / name).string();
    }

    // The lit square textured with `texture` (registered and current), one frame drawn;
    // returns the square's mesh file.
    std::string ShowSquareWith(const std::string& texture) {
        const std::vector<std::string> textures = {texture};
        scene.RegisterTextures(&textures);
        scene.SelectTexture(texture);
        m_textures.RestoreTextures(m_device);
        const std::string mesh = Write("m-a-HEAD-01.skn", SknText(SknMesh::Square(1.0f)));
        EXPECT_TRUE(scene.LoadSkn(mesh));
        DrawFrame();
        return mesh;
    }

    // Frames a sixtieth of a second apart, as the viewer draws them.
    void DrawFrame(float secondsSinceLast = 1.0f / 60.0f) {
        m_seconds += secondsSinceLast;
        scene.UpdateFrame(m_device, m_seconds);
        scene.DrawScene(m_device);
        m_frame = Read();
        ASSERT_EQ(m_frame.Width(), kSize);
        ASSERT_EQ(m_frame.Height(), kSize);
    }
    Rgb At(int x, int y) const { return m_frame.At(x, y); }
    Rgb Centre() const { return At(kSize / 2, kSize / 2); }
    bool AllBackground() const { return m_frame.Count(kBackground) == kSize * kSize; }

    TempDir m_dir;
    const fs::path& dir = m_dir.Path();
    TextureManager m_textures;
    std::optional<CSceneManager> holder;
    CSceneManager& scene = holder.emplace(m_textures);
    // As the viewer has one.
    std::optional<LiveReload> liveHolder;
    LiveReload& live = liveHolder.emplace(scene);
    Frame m_frame;
    float m_seconds = 0.0f;
};

}  // namespace

TEST_F(SceneRender, WithoutAMeshOrAfterAFailedLoadOnlyTheBackgroundIsDrawn) {
    DrawFrame();
    EXPECT_TRUE(AllBackground());

    platform::MessageBoxCapture boxes;
    ASSERT_TRUE(scene.LoadSkn(Write("m-a-HEAD-01.skn", SknText(SknMesh::Square(1.0f)))));
    DrawFrame();
    EXPECT_FALSE(AllBackground());
    EXPECT_FALSE(scene.LoadSkn((dir / "missing.skn").string()));
    EXPECT_EQ(boxes.Count(), 1u);
    DrawFrame();
    EXPECT_TRUE(AllBackground());
}

TEST_F(SceneRender, TheLitSideFacesTheViewer) {
    ASSERT_TRUE(scene.LoadSkn(Write("front.skn", SknText(SknMesh::Square(1.0f)))));
    DrawFrame();
    const Rgb lit = Centre();
    EXPECT_GT(lit.r, 240);
    EXPECT_GT(lit.g, 240);
    EXPECT_GT(lit.b, 240);

    ASSERT_TRUE(scene.LoadSkn(Write("back.skn", SknText(SknMesh::Square(-1.0f)))));
    DrawFrame();
    const Rgb dark = Centre();
    EXPECT_LT(dark.r + dark.g + dark.b, 10) << "ambient 0: a normal facing away stays black";
}

TEST_F(SceneRender, TextureShowsOnlyWhileTexturingIsOnAndTheNameIsHeld) {
    const std::string red = WriteBmp("Cred.bmp", {255, 0, 0});
    const std::vector<std::string> textures = {red};
    scene.RegisterTextures(&textures);
    m_textures.RestoreTextures(m_device);
    ASSERT_TRUE(scene.LoadSkn(Write("m.skn", SknText(SknMesh::Square(1.0f)))));

    // No texture is current until the first selection, so that row comes first.
    struct Row {
        bool texturing;
        std::string current;
        bool red;
    } rows[] = {{true, "", false},
                {true, red, true},
                {false, red, false},
                {true, (dir / "Cunknown.bmp").string(), false}};
    for (const Row& row : rows) {
        scene.Settings().SetTexturing(row.texturing);
        if (!row.current.empty()) {
            scene.SelectTexture(row.current);
        }
        ASSERT_EQ(scene.CurrentTexture(), row.current);
        DrawFrame();
        const Rgb c = Centre();
        if (row.red) {
            EXPECT_GT(c.r, 240) << row.current;
            EXPECT_LT(c.g + c.b, 10) << row.current;
        } else {
            EXPECT_GT(c.g, 240) << "untextured white: " << row.current;
        }
        EXPECT_FALSE(m_device->TextureBound()) << "the texture is unbound after the solid pass";
    }
}

TEST_F(SceneRender, ASecondDirectorysTexturesShowAtOnce) {
    const std::vector<std::string> first = {WriteBmp("Cred.bmp", {255, 0, 0})};
    scene.RegisterTextures(&first);
    scene.SelectTexture(first[0]);
    m_textures.RestoreTextures(m_device);
    ASSERT_TRUE(scene.LoadSkn(Write("m.skn", SknText(SknMesh::Square(1.0f)))));
    DrawFrame();
    EXPECT_GT(Centre().r, 240);

    fs::create_directories(dir / "second");
    const std::vector<std::string> second = {WriteBmp("second/Cblue.bmp", {0, 0, 255})};
    scene.RegisterTextures(&second);
    scene.SelectTexture(second[0]);
    m_textures.RestoreTextures(m_device);
    DrawFrame();
    const Rgb c = Centre();
    EXPECT_GT(c.b, 240);
    EXPECT_LT(c.r + c.g, 10);
}

TEST_F(SceneRender, OverlayLeavesSolidFillNormalDepthAndTheWorldMatrix) {
    ASSERT_TRUE(scene.LoadSkn(Write("m.skn", SknText(SknMesh::Square(1.0f)))));
    scene.Settings().SetWireOverlay(true);
    scene.View().SetWorldMatrix(BuildSceneWorldMatrix(0.4f, 0.2f));
    m_device->SetTransform(TransformState::World, scene.View().WorldMatrix());
    DrawFrame();
    uint32_t fill = 0;
    uint32_t z = 0;
    ASSERT_EQ(m_device->GetRenderState(RenderState::FillMode, &fill), S_OK);
    ASSERT_EQ(m_device->GetRenderState(RenderState::ZEnable, &z), S_OK);
    EXPECT_EQ(fill, FILL_SOLID);
    EXPECT_EQ(z, ZB_TRUE);
    Matrix world{};
    m_device->GetTransform(TransformState::World, &world);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(world.m[r][c], scene.View().WorldMatrix().m[r][c]);
        }
    }
    EXPECT_FALSE(m_device->InScene());
}

TEST_F(SceneRender, AMeshWithoutFacesStillBracketsTheFrame) {
    ASSERT_TRUE(scene.LoadSkn(Write("empty.skn", "a b 1 faces 0 w w w w w w 0 w 0")));
    ASSERT_TRUE(scene.MeshLoaded());
    // Between BeginScene and EndScene the scene sets its world matrix on the device;
    // UpdateFrame first reads the device's back, so change the device's matrix in between.
    scene.UpdateFrame(m_device, 0.0f);
    scene.View().SetWorldMatrix(BuildSceneWorldMatrix(1.0f, 0.0f));
    scene.DrawScene(m_device);
    Matrix world{};
    m_device->GetTransform(TransformState::World, &world);
    EXPECT_FLOAT_EQ(world.m[1][1], std::cos(1.0f));
    EXPECT_FALSE(m_device->InScene());
    EXPECT_EQ(m_device->BeginScene(), S_OK) << "EndScene ran";
    m_device->EndScene();
}

TEST_F(SceneRender, FlatTakesTheFirstVertexWhereGouraudBlends) {
    // One triangle whose first vertex faces the light and the other two face sideways.
    const std::string skn =
        "s s 1 faces 1 0 1 2 w w w w w w 3 0 0 0 0 0 0 positions 3\n"
        "-0.6 -0.6 0 0 0 1\n0.6 -0.6 0 0 1 0\n0 0.6 0 0 1 0\n";
    ASSERT_TRUE(scene.LoadSkn(Write("tri.skn", skn)));
    DrawFrame();
    const Rgb gouraud = At(kSize / 2, kSize / 2 + 4);
    scene.Settings().SetShading(Shading::Flat);
    DrawFrame();
    const Rgb flat = At(kSize / 2, kSize / 2 + 4);
    EXPECT_GT(flat.r, 240);
    EXPECT_LT(gouraud.r, 200);
}

TEST_F(SceneRender, DragTurnsByPiPer256PixelsAndDraggingBackRestores) {
    ScriptedInput input;
    ASSERT_TRUE(scene.LoadSkn(Write("m.skn", SknText(SknMesh::Square(1.0f)))));
    input.cursor = {100, 100};
    scene.View().SetDragStart(input.cursor);
    scene.View().SetDragging(true, false);
    input.cursor = {356, 100};
    DrawFrame();
    EXPECT_NEAR(scene.Camera().AngleX(), -3.14159265f, 1e-5f);
    EXPECT_FLOAT_EQ(scene.Camera().AngleY(), 0.0f);
    Matrix world{};
    m_device->GetTransform(TransformState::World, &world);
    EXPECT_NEAR(world.m[1][1], -1.0f, 1e-5f);
    input.cursor = {100, 100};
    DrawFrame();
    m_device->GetTransform(TransformState::World, &world);
    EXPECT_NEAR(world.m[1][1], 1.0f, 1e-6f);
    scene.View().SetDragging(false, true);

    // Two drags of 128 pixels turn as far as one of 256.
    for (int i = 0; i < 2; ++i) {
        input.cursor = {0, 0};
        scene.View().SetDragStart(input.cursor);
        scene.View().SetDragging(true, false);
        input.cursor = {128, 0};
        DrawFrame();
        scene.View().SetDragging(false, true);
    }
    EXPECT_NEAR(scene.Camera().AngleX(), -3.14159265f, 1e-5f);
}

TEST_F(SceneRender, UpZoomsOnlyWhileActiveAndWinsOverDown) {
    ScriptedInput input;
    input.up = true;
    input.down = true;
    for (int i = 0; i < 10; ++i) {
        DrawFrame();
    }
    EXPECT_NEAR(scene.Camera().Distance(), 1.0f, 1e-5f);
    scene.View().SetAppActive(false);
    DrawFrame();
    EXPECT_NEAR(scene.Camera().Distance(), 1.0f, 1e-5f);
}

// A held key moves the camera by time, not by frames (a press a step), and never past the
// nearest distance; the wheel stops at the farthest.
TEST_F(SceneRender, AHeldKeyMovesByTimeWithinTheDistanceRange) {
    ScriptedInput input;
    input.down = true;
    DrawFrame(0.0f);  // the frame that finds the key down: one step
    DrawFrame(0.5f / 60.0f);
    DrawFrame(2.5f / 60.0f);
    DrawFrame(0.0f);
    EXPECT_NEAR(scene.Camera().Distance(), 2.0f + 0.1f * 4.0f, 1e-4f);
    DrawFrame(10.0f);  // a stall moves as far as a quarter of a second does
    EXPECT_NEAR(scene.Camera().Distance(), 2.4f + 1.5f, 1e-4f);

    input.down = false;
    input.up = true;
    for (int i = 0; i < 10; ++i) {
        DrawFrame(0.25f);
    }
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), kMinDistance);
    for (int i = 0; i < 1100; ++i) {
        scene.Camera().MoveBy(kZoomStep);
    }
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), kMaxDistance);
}

// The square scaled by `factor` in x and y.
static SknMesh ScaledSquare(float factor) {
    SknMesh mesh = SknMesh::Square();
    for (SknVertex& v : mesh.vertices) {
        v.x *= factor;
        v.y *= factor;
    }
    return mesh;
}

// The keys and the wheel (MoveBy) stop where the near plane would reach the mesh: its
// farthest point from the origin plus 0.15, for a small mesh and for one larger than the start
// distance, which starts there (also after Home, and when a save makes the shown mesh larger).
// Away from the limit a nearer and a farther wheel step cancel; at it they do not.
TEST_F(SceneRender, TheCameraStopsShortOfTheMeshWhateverItsSize) {
    ScriptedInput input;
    const std::string small = Write("small.skn", SknText(SknMesh::Square()));
    const std::string large = Write("large.skn", SknText(ScaledSquare(3.0f)));
    const float smallLimit = 0.6f * std::sqrt(2.0f) + 0.15f;
    const float largeLimit = 1.8f * std::sqrt(2.0f) + 0.15f;

    ASSERT_TRUE(scene.LoadSkn(small));
    EXPECT_NEAR(scene.Camera().NearLimit(), smallLimit, 1e-4f);
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), 2.0f);  // the start distance is outside
    scene.Camera().MoveBy(-kZoomStep);
    scene.Camera().MoveBy(kZoomStep);
    EXPECT_NEAR(scene.Camera().Distance(), 2.0f, 1e-5f);
    input.up = true;
    for (int i = 0; i < 30; ++i) {
        DrawFrame();
    }
    input.up = false;
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), scene.Camera().NearLimit());
    EXPECT_FALSE(AllBackground());
    scene.Camera().MoveBy(-kZoomStep);
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), scene.Camera().NearLimit());
    scene.Camera().MoveBy(kZoomStep);
    EXPECT_NEAR(scene.Camera().Distance(), smallLimit + kZoomStep, 1e-4f);

    // The larger mesh moves the camera out to its limit, and Home starts there.
    ASSERT_TRUE(scene.LoadSkn(large));
    EXPECT_NEAR(scene.Camera().NearLimit(), largeLimit, 1e-4f);
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), scene.Camera().NearLimit());
    scene.Camera().SetDistance(10.0f);
    scene.View().Reset(m_device);
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), scene.Camera().NearLimit());
    for (int i = 0; i < 5; ++i) {
        scene.Camera().MoveBy(-kZoomStep);
    }
    input.up = true;
    DrawFrame(0.25f);
    input.up = false;
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), scene.Camera().NearLimit());
    EXPECT_FALSE(AllBackground());

    // Back to the small one the camera stays until moved, then comes as near as that allows.
    ASSERT_TRUE(scene.LoadSkn(small));
    EXPECT_NEAR(scene.Camera().Distance(), largeLimit, 1e-4f);
    for (int i = 0; i < 40; ++i) {
        scene.Camera().MoveBy(-kZoomStep);
    }
    EXPECT_NEAR(scene.Camera().Distance(), smallLimit, 1e-4f);

    // A save that makes the shown mesh larger moves the camera out when it is shown.
    WriteFile(small, SknText(ScaledSquare(3.0f)));
    live.ReloadFile(small);
    ASSERT_TRUE(live.WaitForReloads(kWaitDeadlineMs));
    DrawFrame();
    EXPECT_NEAR(scene.Camera().Distance(), largeLimit, 1e-4f);
    EXPECT_FALSE(AllBackground());

    // Without a mesh the old bounds hold again.
    scene.UnloadMesh();
    EXPECT_FLOAT_EQ(scene.Camera().NearLimit(), kMinDistance);
}

// The square mesh's extent across the middle row and down the middle column of `frame`.
static std::pair<int, int> SquareExtent(const Frame& frame) {
    const Rgb background = frame.At(0, 0);
    int across = 0;
    int down = 0;
    for (int x = 0; x < frame.Width(); ++x) {
        across += frame.At(x, frame.Height() / 2) == background ? 0 : 1;
    }
    for (int y = 0; y < frame.Height(); ++y) {
        down += frame.At(frame.Width() / 2, y) == background ? 0 : 1;
    }
    return {across, down};
}

// A back buffer that changes shape gets a projection of its shape: the square stays square,
// a wider buffer shows more beside it.
TEST_F(SceneRender, ABackBufferOfAnotherShapeShowsTheModelUnstretched) {
    ASSERT_TRUE(scene.LoadSkn(Write("m.skn", SknText(SknMesh::Square(1.0f)))));
    scene.Camera().SetDistance(5.0f);
    DrawFrame();
    const auto [across, down] = SquareExtent(m_frame);
    ASSERT_GT(across, 10);
    ASSERT_LT(across, kSize / 2);
    EXPECT_NEAR(across, down, 1);

    for (const auto& [w, h] : {std::pair{128, 64}, std::pair{64, 128}, std::pair{64, 64}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        m_target.Resize(w, h);
        ASSERT_EQ(m_framework.FollowTargetSize(), S_OK);
        EXPECT_EQ(m_framework.FollowTargetSize(), S_FALSE);
        ASSERT_EQ(scene.View().SetupProjection(m_device), S_OK);
        scene.UpdateFrame(m_device, 1.0f);
        scene.DrawScene(m_device);
        m_frame = Read();
        ASSERT_EQ(m_frame.Width(), w);
        ASSERT_EQ(m_frame.Height(), h);
        // The field of view spans the height: the square grows with it, and only with it.
        const auto [wide, tall] = SquareExtent(m_frame);
        EXPECT_NEAR(wide, tall, 2);
        EXPECT_NEAR(tall, down * h / kSize, 2);
    }
}

// A directory's textures are decoded when chosen or asked for ahead, within the budget: the
// images held never take more than it, the one shown longest ago goes first, the current one
// stays, and every texture still shows when chosen.
TEST_F(SceneRender, TexturesAreDecodedWhenChosenWithinTheBudget) {
    const std::vector<Rgb> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    std::vector<std::string> paths;
    for (size_t i = 0; i < colours.size(); ++i) {
        paths.push_back(WriteBmp("C" + std::to_string(i) + ".bmp", colours[i]));
    }
    const size_t image = 2 * 2 * 4;
    scene.SetTextureBudget(2 * image);
    scene.RegisterTextures(&paths);
    EXPECT_EQ(scene.RegisteredTextures(), paths);
    EXPECT_EQ(m_textures.HeldImageBytes(), 0u);
    ASSERT_TRUE(scene.LoadSkn(Write("m.skn", SknText(SknMesh::Square(1.0f)))));

    for (const size_t i : {0u, 1u, 2u, 3u, 0u}) {
        SCOPED_TRACE(i);
        scene.SelectTexture(paths[i]);
        EXPECT_NE(m_textures.TextureSurface(paths[i]), nullptr);
        EXPECT_LE(m_textures.HeldImageBytes(), 2 * image);
        DrawFrame();
        EXPECT_TRUE(Near(Centre(), colours[i], 40)) << Centre();
    }
    // Shown in the order 0 1 2 3 0: the two held are 3 and 0.
    EXPECT_FALSE(m_textures.HasTexture(paths[1]));
    EXPECT_FALSE(m_textures.HasTexture(paths[2]));

    // Asked for ahead: decoded off the UI thread once a frame has been drawn, held after the
    // frame that follows, without a surface until chosen; the one shown longest ago (3) makes
    // room.
    scene.PrefetchTextures({paths[2]});
    DrawFrame();  // the frame of the texture just chosen comes first
    EXPECT_EQ(live.PendingReloads(), 0);
    DrawFrame();  // then the decoding starts
    ASSERT_TRUE(live.WaitForReloads(5000));
    DrawFrame();
    EXPECT_TRUE(m_textures.HasTexture(paths[2]));
    EXPECT_FALSE(m_textures.HasTexture(paths[3]));
    EXPECT_TRUE(m_textures.HasTexture(paths[0])) << "the current texture stays";
    EXPECT_EQ(m_textures.TextureSurface(paths[2]), nullptr);
    scene.SelectTexture(paths[2]);
    DrawFrame();
    EXPECT_TRUE(Near(Centre(), colours[2], 40)) << Centre();

    // The current texture stays even when it alone is over the budget.
    scene.SetTextureBudget(1);
    EXPECT_TRUE(m_textures.HasTexture(paths[2]));
    EXPECT_EQ(m_textures.HeldImageBytes(), image);
}

// The square cut along its diagonal in texture space: the two faces meet there in space but
// each takes its own texture corner, so the diagonal is a seam, drawn in magenta when asked.
TEST_F(SceneRender, SeamsAreDrawnOverTheSolidWhenAsked) {
    SknMesh cut = SknMesh::Square(1.0f);
    cut.faces = {{0, 1, 2}, {4, 5, 6}};
    cut.vertices.push_back({-0.6f, -0.6f, 0, 0, 0, 1, 0.5f, 0.5f});
    cut.vertices.push_back({0.6f, 0.6f, 0, 0, 0, 1, 0.9f, 0.9f});
    cut.vertices.push_back({-0.6f, 0.6f, 0, 0, 0, 1, 0, 1});
    ASSERT_TRUE(scene.LoadSkn(Write("cut.skn", SknText(cut))));
    scene.Settings().SetTexturing(false);
    const auto magentaPixels = [&] {
        int count = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Rgb c = At(x, y);
                count += c.r > 200 && c.g < 60 && c.b > 200 ? 1 : 0;
            }
        }
        return count;
    };
    DrawFrame();
    EXPECT_EQ(magentaPixels(), 0);
    scene.Settings().SetSeams(true);
    DrawFrame();
    // The diagonal crosses the square: about one pixel a row where the square is.
    EXPECT_GT(magentaPixels(), kSize / 3);

    // The uncut square has no seam.
    ASSERT_TRUE(scene.LoadSkn(Write("square.skn", SknText(SknMesh::Square(1.0f)))));
    DrawFrame();
    EXPECT_EQ(magentaPixels(), 0);
}

// The UV layout of the square: the texture fills the fitted rectangle, the diagonal edge of
// its two faces runs corner to corner in the line colour, the background lies around it, a
// checker stands in without a texture, and the 3D view's transforms are untouched.
TEST_F(SceneRender, TheUvLayoutShowsTheTextureWithTheTrianglesOverIt) {
    const std::string red = WriteBmp("Cred.bmp", {255, 0, 0});
    const std::vector<std::string> textures = {red};
    scene.RegisterTextures(&textures);
    scene.SelectTexture(red);
    ASSERT_TRUE(scene.LoadSkn(Write("m.skn", SknText(SknMesh::Square(1.0f)))));
    DrawFrame();
    Matrix before[3]{};
    const TransformState states[3] = {TransformState::World, TransformState::View,
                                      TransformState::Projection};
    for (int i = 0; i < 3; ++i) {
        m_device->GetTransform(states[i], &before[i]);
    }

    UvLayoutView view;
    scene.Settings().SetUvLine(0x00FF00, 0xFF);
    ASSERT_EQ(scene.DrawUvLayout(m_device, view), S_OK);
    m_frame = Read();
    const PixelRect rect = view.TextureRect(kSize, kSize, 2, 2);
    const auto at = [&](float u, float v) {
        return At(static_cast<int>(rect.x + u * rect.width),
                  static_cast<int>(rect.y + v * rect.height));
    };
    EXPECT_TRUE(Near(at(0.25f, 0.75f), {255, 0, 0}, 30)) << at(0.25f, 0.75f);
    EXPECT_TRUE(Near(at(0.75f, 0.25f), {255, 0, 0}, 30)) << at(0.75f, 0.25f);
    EXPECT_EQ(At(1, 1), At(kSize - 2, kSize - 2)) << "the background around the rectangle";
    EXPECT_FALSE(Near(At(1, 1), {255, 0, 0}, 30));
    // The diagonal from (0, 0) to (1, 1): green within a pixel of it on every row crossed.
    int rowsWithLine = 0;
    for (int y = static_cast<int>(rect.y) + 3; y < static_cast<int>(rect.y + rect.height) - 3;
         ++y) {
        const int x = static_cast<int>(rect.x + (y - rect.y));
        bool line = false;
        for (int dx = -1; dx <= 1; ++dx) {
            line = line || Near(At(x + dx, y), {0, 255, 0}, 60);
        }
        rowsWithLine += line ? 1 : 0;
    }
    EXPECT_GE(rowsWithLine, static_cast<int>(rect.height) - 8);
    for (int i = 0; i < 3; ++i) {
        Matrix after{};
        m_device->GetTransform(states[i], &after);
        EXPECT_EQ(std::memcmp(&before[i], &after, sizeof after), 0) << i;
    }

    // Without texturing: the checker, two greys, where the texture was.
    scene.Settings().SetTexturing(false);
    scene.DrawUvLayout(m_device, view);
    m_frame = Read();
    const Rgb a = at(0.03f, 0.1f);
    const Rgb b = at(0.16f, 0.1f);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.r, a.g);
    EXPECT_EQ(b.r, b.b);
}

TEST_F(SceneRender, AtDistanceZeroTheLastValidViewStays) {
    DrawFrame();
    Matrix before{};
    m_device->GetTransform(TransformState::View, &before);
    scene.Camera().SetDistance(0.0f);
    DrawFrame();
    Matrix after{};
    m_device->GetTransform(TransformState::View, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(SceneRender, AShownTextureSavedAgainIsReloadedWithinAFewFrames) {
    const std::string path = WriteBmp("Cskin.bmp", {255, 0, 0});
    ShowSquareWith(path);
    ASSERT_GT(Centre().r, 240);

    // Another program saves the texture again, in place.
    {
        const std::string blue = (dir / "blue.tmp").string();
        WriteBmp("blue.tmp", {0, 0, 255});
        std::ifstream in(blue, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        DrawFrame();
        if (Centre().b > 240) {
            break;
        }
        std::this_thread::yield();
    }
    EXPECT_GT(Centre().b, 240);
    EXPECT_LT(Centre().r, 10);
}

// With a wake-up set, a save of a file in use is read on the decode worker at once, before a
// frame takes the change; quick saves in a row still end with the last one shown.
TEST_F(SceneRender, WithAWakeUpASaveInUseIsReadAtOnceAndTheLastOfQuickSavesShows) {
    std::atomic<int> wakes{0};
    live.SetWakeUp([&wakes] { ++wakes; });
    const std::string texture = WriteBmp("Cskin.bmp", {255, 0, 0});
    const std::string mesh = ShowSquareWith(texture);
    ASSERT_GT(Centre().r, 240);

    // Saved in place, as a paint program saves.
    const auto saveBmp = [&](Rgb c) {
        const uint32_t rgb = static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
        WriteFile(texture, EncodeBmp(TestImage::Pattern(2, 2, {rgb})));
    };
    saveBmp({0, 255, 0});
    // No frame has looked at the change yet: the read is already under way or done.
    EXPECT_TRUE(WaitUntil([&] { return live.PendingReloads() > 0; }));
    saveBmp({0, 0, 255});
    // The same square, its faces listed twice: the count tells the saved mesh apart.
    SknMesh twice = SknMesh::Square(1.0f);
    twice.faces.insert(twice.faces.end(), {{0, 1, 2}, {0, 2, 3}});
    std::ofstream(mesh, std::ios::binary | std::ios::trunc) << SknText(twice);

    EXPECT_TRUE(WaitUntil([&] {
        DrawFrame();
        // Never the background alone: the mesh and a texture stay on screen throughout.
        EXPECT_FALSE(AllBackground());
        return Centre().b > 240 && scene.Meshes() != nullptr &&
               scene.Meshes()->First()->FaceCount() == 4;
    }));
    EXPECT_LT(Centre().r, 10);
    EXPECT_GT(wakes.load(), 0);
    live.SetWakeUp(nullptr);
}

// A large texture saved again reaches its surface a band of rows per frame: until every row
// is in, the last good texture shows whole, never the top of one over the bottom of another.
TEST_F(SceneRender, ALargeTextureSavedAgainShowsWholeOrNotAtAll) {
    const auto save = [&](Rgb c) {
        const uint32_t rgb = static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
        WriteFile(dir / "Cskin.bmp", EncodeBmp(TestImage::Pattern(2048, 2048, {rgb})));
        return (dir / "Cskin.bmp").string();
    };
    const std::string texture = save({255, 0, 0});
    ShowSquareWith(texture);
    ASSERT_GT(Centre().r, 240);

    // Near the square's top and bottom edges: the first and the last bands of the image.
    const int top = kSize / 2 - kSize / 8;
    const int bottom = kSize / 2 + kSize / 8;
    // The second save fills the surface the first one replaced.
    for (const Rgb next : {Rgb{0, 0, 255}, Rgb{0, 255, 0}}) {
        const unsigned before = scene.LastNotice().serial;
        save(next);
        int frames = 0;
        const auto is = [](Rgb c, Rgb wanted) {
            return std::abs(c.r - wanted.r) < 16 && std::abs(c.g - wanted.g) < 16 &&
                   std::abs(c.b - wanted.b) < 16;
        };
        EXPECT_TRUE(WaitUntil([&] {
            DrawFrame();
            ++frames;
            const Rgb high = At(kSize / 2, top);
            const Rgb low = At(kSize / 2, bottom);
            EXPECT_EQ(is(high, next), is(low, next)) << "frame " << frames;
            return is(high, next) && is(low, next);
        }));
        EXPECT_NE(scene.LastNotice().serial, before);
        EXPECT_NE(scene.LastNotice().text.find("Cskin.bmp reloaded"), std::string::npos)
            << scene.LastNotice().text;
    }
    EXPECT_EQ(m_textures.HeldImageBytes(), size_t{2048} * 2048 * 4);
}

// The device's surfaces let go of while a large texture is on its way to its own (a device
// change): the texture still ends up whole on the device there is then, and the picture is
// never without it.
TEST_F(SceneRender, ALargeTextureOnItsWayOutlastsADeviceChange) {
    // 2048 x 4096: its surface takes four bands.
    const auto save = [&](Rgb c) {
        const uint32_t rgb = static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
        WriteFile(dir / "Cskin.bmp", EncodeBmp(TestImage::Pattern(2048, 4096, {rgb})));
        return (dir / "Cskin.bmp").string();
    };
    ShowSquareWith(save({255, 0, 0}));
    ASSERT_GT(Centre().r, 240);
    const unsigned before = scene.LastNotice().serial;
    save({0, 0, 255});
    // Decoded, and not swapped in yet: bands are still to go.
    ASSERT_TRUE(WaitUntil([&] {
        DrawFrame();
        return live.PendingReloads() == 0 || scene.LastNotice().serial != before;
    }));
    ASSERT_EQ(scene.LastNotice().serial, before) << scene.LastNotice().text;
    // As a device change does: every surface goes, and the held images get new ones.
    scene.ReleaseDeviceTextures();
    m_textures.RestoreTextures(m_device);
    EXPECT_TRUE(WaitUntil([&] {
        DrawFrame();
        const Rgb c = Centre();
        // Red (the last good one) or blue; never the lit white of no texture.
        EXPECT_FALSE(c.r > 240 && c.g > 240 && c.b > 240);
        return c.b > 240;
    }));
    EXPECT_NE(scene.LastNotice().text.find("Cskin.bmp reloaded"), std::string::npos)
        << scene.LastNotice().text;
}

// Saves in a row, each read at once (a wake-up is set) and each filling the surface the one
// before replaced: the picture is the one the held image gives on a surface made afresh, so
// no row of an earlier save is left on the reused surface, and none is put a row off.
TEST_F(SceneRender, TexturesSavedInARowShowAsAFreshSurfaceOfThemDoes) {
    live.SetWakeUp([] {});
    // No two neighbouring rows alike, and every save's rows unlike the last one's: a row put
    // a row off, or left out, changes the picture.
    const auto save = [&](int seed) {
        TestImage image{1024, 1024, {}};
        for (int y = 0; y < image.height; ++y) {
            const auto r = static_cast<uint8_t>(y * 7 + seed * 50);
            const auto g = static_cast<uint8_t>(y * 13 + seed * 91);
            const auto b = static_cast<uint8_t>((y >> 2) + seed * 30);
            for (int x = 0; x < image.width; ++x) {
                image.rgba.insert(image.rgba.end(), {r, g, b, 255});
            }
        }
        WriteFile(dir / "Cskin.bmp", EncodeBmp(image));
        return (dir / "Cskin.bmp").string();
    };
    ShowSquareWith(save(0));
    for (int seed = 1; seed <= 4; ++seed) {
        const Frame before = m_frame;
        const unsigned serial = scene.LastNotice().serial;
        save(seed);
        ASSERT_TRUE(WaitUntil([&] {
            DrawFrame();
            return scene.LastNotice().serial != serial;
        })) << "save "
            << seed;
        ASSERT_NE(scene.LastNotice().text.find("Cskin.bmp reloaded"), std::string::npos)
            << scene.LastNotice().text;
        const Frame reloaded = m_frame;
        EXPECT_NE(reloaded.Pixels(), before.Pixels()) << "save " << seed;
        scene.ReleaseDeviceTextures();
        m_textures.RestoreTextures(m_device);
        DrawFrame();
        EXPECT_EQ(reloaded.Pixels(), m_frame.Pixels()) << "save " << seed;
    }
    live.SetWakeUp(nullptr);
}
