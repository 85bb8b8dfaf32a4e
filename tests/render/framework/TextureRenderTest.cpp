// Textures from files to pixels: the texture manager and texture stage 0.

#include <cstdlib>

#include "ImageFiles.h"
#include "RenderTestSupport.h"
#include "TempDir.h"
#include "framework/DeviceTexture.h"
#include "framework/TextureManager.h"
#include "framework/TextureUploader.h"

using namespace kelo;

namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

Rgb ToRgb(uint32_t c, int scale = 255) {
    return {static_cast<int>((c >> 16) & 0xFF) * scale / 255,
            static_cast<int>((c >> 8) & 0xFF) * scale / 255,
            static_cast<int>(c & 0xFF) * scale / 255};
}

class TextureRenderTest : public DeviceFixture {
protected:
    TempDir m_dir;
    TextureManager m_textures;
};

// A texel's alpha lays it over what is drawn only while blending is on.
TEST_F(TextureRenderTest, AlphaBlendingLaysATexelOverByItsAlpha) {
    const uint8_t halfRed[4] = {255, 0, 0, 128};
    std::unique_ptr<DeviceTexture> texel;
    ASSERT_EQ(m_device->CreateTexture(halfRed, 1, 1, texel), S_OK);
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 0), S_OK);
    struct Row {
        uint32_t blend;
        Rgb expected;
    };
    for (const Row& row : {Row{0, {255, 0, 0}}, Row{1, {128, 0, 127}}, Row{0, {255, 0, 0}}}) {
        ASSERT_EQ(m_device->SetRenderState(RenderState::AlphaBlendEnable, row.blend), S_OK);
        ASSERT_EQ(m_device->SetTexture(0, texel.get()), S_OK);
        Draw(Quad(-1, -1, 1, 1, 0.5f), kBlue);
        const Frame frame = Read();
        EXPECT_TRUE(Near(frame.At(kSize / 2, kSize / 2), row.expected, 2))
            << "blend " << row.blend << ": " << frame.At(kSize / 2, kSize / 2);
        SaveOnFailure(frame);
    }
    m_device->SetTexture(0, nullptr);
}

TEST_F(TextureRenderTest, TextureModulatesTheLitColourWithPointSamplingAndWrap) {
    // 2 x 2 texels, top row red green, bottom row blue white.
    const TestImage checker = TestImage::Pattern(2, 2, {kRed, kGreen, kBlue, kWhite});
    const std::string path = m_dir.File("checker.bmp");
    WriteFile(path, EncodeBmp(checker));
    ASSERT_TRUE(m_textures.LoadTexture(path));
    ASSERT_EQ(m_textures.RestoreTextures(m_device), S_OK);
    ASSERT_EQ(m_device->SetTexture(0, m_textures.TextureSurface(path)), S_OK);
    ASSERT_EQ(m_device->SetMaterial(FillMaterial(1, 1, 1, 1)), S_OK);

    struct Row {
        const char* what;
        uint32_t lighting;
        uint32_t ambient;
        float repeat;  // texture coordinates run 0 .. repeat across the quad
        int scale;     // expected brightness of the texel colours, of 255
    };
    const Row rows[] = {
        {"unlit", 0, 0, 1, 255},
        {"lit by half ambient", 1, 0x808080, 1, 128},
        {"lit by nothing", 1, 0, 1, 0},
        {"wrapped twice", 0, 0, 2, 255},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, row.lighting), S_OK);
        ASSERT_EQ(m_device->SetRenderState(RenderState::Ambient, row.ambient), S_OK);
        std::vector<TestVertex> quad = Quad(-1, -1, 1, 1, 0.5f);
        for (TestVertex& v : quad) {
            v.tu *= row.repeat;
            v.tv *= row.repeat;
        }
        Draw(quad, 0x808080);
        const Frame frame = Read();
        // Each texel covers a square of `cell` pixels; sample next to every edge of each.
        const int cell = static_cast<int>(kSize / (2 * row.repeat));
        for (int y = 0; y < kSize; y += cell) {
            for (int x = 0; x < kSize; x += cell) {
                const uint32_t colors[] = {kRed, kGreen, kBlue, kWhite};
                const Rgb expected = ToRgb(colors[(y / cell % 2) * 2 + x / cell % 2], row.scale);
                for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{cell - 2, cell - 2}}) {
                    EXPECT_TRUE(Near(frame.At(x + dx, y + dy), expected, 1))
                        << row.what << " at " << x + dx << ", " << y + dy << ": "
                        << frame.At(x + dx, y + dy) << " not " << expected;
                }
            }
        }
        SaveOnFailure(frame);
    }
    ASSERT_EQ(m_device->SetTexture(0, nullptr), S_OK);
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 0), S_OK);
    Draw(Quad(-1, -1, 1, 1, 0.5f));
    EXPECT_EQ(Read().Count({255, 255, 255}), kSize * kSize) << "untextured after unbinding";
}

// A surface keeps its binding wherever it is moved to, and a surface that goes unbinds
// itself: a later texture given the same name is not drawn by accident.
TEST_F(TextureRenderTest, ABoundSurfaceStaysBoundWhenMovedAndUnbindsWhenItGoes) {
    const TestImage red = TestImage::Pattern(2, 2, {kRed});
    std::unique_ptr<DeviceTexture> made;
    ASSERT_EQ(m_device->CreateTexture(red.rgba.data(), 2, 2, made), S_OK);
    ASSERT_EQ(m_device->SetTexture(0, made.get()), S_OK);
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 0), S_OK);
    DeviceTexture moved = std::move(*made);
    made.reset();
    EXPECT_TRUE(m_device->TextureBound());
    Draw(Quad(-1, -1, 1, 1, 0.5f));
    EXPECT_EQ(Read().Count(ToRgb(kRed)), kSize * kSize);
    EXPECT_EQ(m_device->LiveTextureCount(), 1);
    moved.Release();
    EXPECT_FALSE(m_device->TextureBound());
    EXPECT_EQ(m_device->LiveTextureCount(), 0);
    Draw(Quad(-1, -1, 1, 1, 0.5f));
    EXPECT_EQ(Read().Count({255, 255, 255}), kSize * kSize) << "untextured once it went";
}

// A new image of a held texture goes to the device a band at a time: the held one draws
// until every row is in, then the new one does, and the next upload of that size fills the
// surface the last one replaced instead of making another. An upload overtaken or called
// off lets go of its image; one whose surface went with the device hands its image back.
TEST_F(TextureRenderTest, AnUploadReplacesTheHeldTextureOnlyOnceEveryBandIsIn) {
    int discarded = 0;
    TextureUploader uploader(m_textures, [&](Image) { ++discarded; });
    const std::string name = m_dir.File("Cbig.bmp");
    // 2048 x 2048: two bands.
    const auto image = [](uint32_t rgb) {
        const TestImage pattern = TestImage::Pattern(2048, 2048, {rgb});
        Image made;
        made.width = pattern.width;
        made.height = pattern.height;
        made.rgba.assign(pattern.rgba.begin(), pattern.rgba.end());
        return made;
    };
    const auto drawn = [&] {
        EXPECT_EQ(m_device->SetTexture(0, m_textures.TextureSurface(name)), S_OK);
        Draw(Quad(-1, -1, 1, 1, 0.5f));
        return Read().At(kSize / 2, kSize / 2);
    };
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 0), S_OK);
    ASSERT_EQ(m_textures.ReplaceTexture(name, image(kRed), m_device), S_OK);
    uint32_t held = kRed;
    for (const uint32_t next : {kBlue, kGreen}) {
        SCOPED_TRACE(next);
        Image fresh = image(next);
        ASSERT_TRUE(TextureUploader::TakesBands(fresh));
        ASSERT_TRUE(uploader.Begin(m_device, name, fresh));
        EXPECT_TRUE(uploader.UnderWay());
        // The second upload takes the surface the first replaced: no third one is made.
        EXPECT_EQ(m_device->LiveTextureCount(), 2);
        EXPECT_EQ(uploader.Continue(m_device, false).step, TextureUploader::Step::Pending);
        EXPECT_TRUE(Near(drawn(), ToRgb(held), 1)) << drawn();
        const TextureUploader::Progress last = uploader.Continue(m_device, false);
        EXPECT_EQ(last.step, TextureUploader::Step::Replaced);
        EXPECT_EQ(last.name, name);
        EXPECT_FALSE(uploader.UnderWay());
        EXPECT_TRUE(Near(drawn(), ToRgb(next), 1)) << drawn();
        held = next;
    }
    EXPECT_EQ(discarded, 2) << "the images replaced";
    EXPECT_EQ(m_textures.HeldImageBytes(), size_t{2048} * 2048 * 4);

    // Overtaken by a newer save, then called off: each lets go of its image.
    Image first = image(kWhite);
    ASSERT_TRUE(uploader.Begin(m_device, name, first));
    Image second = image(kBlue);
    ASSERT_TRUE(uploader.Begin(m_device, name, second));
    EXPECT_EQ(discarded, 3);
    uploader.Cancel();
    EXPECT_FALSE(uploader.UnderWay());
    EXPECT_EQ(discarded, 4);
    EXPECT_EQ(uploader.Continue(m_device, false).step, TextureUploader::Step::Idle);

    // The device's surfaces go half-way: the image comes back whole, the held one stays.
    Image third = image(kBlue);
    ASSERT_TRUE(uploader.Begin(m_device, name, third));
    ASSERT_EQ(uploader.Continue(m_device, false).step, TextureUploader::Step::Pending);
    uploader.ReleaseSurfaces();
    EXPECT_EQ(m_device->LiveTextureCount(), 1) << "only the held texture's";
    TextureUploader::Progress unfinished = uploader.Continue(m_device, false);
    EXPECT_EQ(unfinished.step, TextureUploader::Step::Unfinished);
    EXPECT_EQ(unfinished.image.width, 2048);
    EXPECT_EQ(unfinished.image.rgba.size(), size_t{2048} * 2048 * 4);
    EXPECT_FALSE(uploader.UnderWay());
    EXPECT_TRUE(Near(drawn(), ToRgb(kGreen), 1)) << drawn();
}

TEST_F(TextureRenderTest, ManagerKeepsImagesByNameAndSurfacesPerDevice) {
    const std::string red = m_dir.File("Red.tga");
    const std::string blue = m_dir.File("blue.bmp");
    WriteFile(red, EncodeTga(TestImage::Pattern(3, 2, {kRed}), true));
    WriteFile(blue, EncodeBmp(TestImage::Pattern(4, 4, {kBlue})));
    ASSERT_TRUE(m_textures.LoadTexture(red));
    ASSERT_TRUE(m_textures.LoadTexture(blue));
    // Names are matched byte for byte, as the file system matches them (they were matched
    // without regard to case once, a habit of systems whose file names are so matched):
    // another spelling is another file, here one that does not exist.
    EXPECT_FALSE(m_textures.HasTexture(m_dir.File("RED.tga")));
    EXPECT_FALSE(m_textures.LoadTexture(m_dir.File("red.TGA")));
    EXPECT_EQ(m_textures.TextureSurface(red), nullptr) << "no surface before a restore";

    // Present already: not read again, even though the file changed.
    WriteFile(red, EncodeTga(TestImage::Pattern(3, 2, {kGreen})));
    EXPECT_TRUE(m_textures.LoadTexture(red));
    ASSERT_NE(m_textures.HeldTextureImage(red), nullptr);
    EXPECT_EQ(m_textures.HeldTextureImage(red)->rgba[0], 255);
    EXPECT_EQ(m_textures.TextureNames(), (std::vector<std::string>{red, blue}));

    EXPECT_EQ(m_textures.RestoreTextures(nullptr), E_INVALIDARG);
    ASSERT_EQ(m_textures.RestoreTextures(m_device), S_OK);
    ASSERT_NE(m_textures.TextureSurface(red), nullptr);
    EXPECT_TRUE(m_textures.TextureSurface(red)->Valid());
    EXPECT_EQ(m_textures.TextureSurface(blue)->Width(), 4);
    EXPECT_EQ(m_device->LiveTextureCount(), 2);

    ASSERT_EQ(m_textures.ReleaseTextureSurfaces(), S_OK);
    EXPECT_EQ(m_textures.TextureSurface(red), nullptr);
    EXPECT_TRUE(m_textures.HasTexture(red));
    EXPECT_EQ(m_device->LiveTextureCount(), 0);

    // After a removal the name loads afresh from the changed file.
    ASSERT_EQ(m_textures.RemoveTexture(red), S_OK);
    EXPECT_EQ(m_textures.RemoveTexture(red), E_FAIL);
    ASSERT_TRUE(m_textures.LoadTexture(red));
    EXPECT_EQ(m_textures.HeldTextureImage(red)->rgba[1], 255) << "green now";
    EXPECT_EQ(m_textures.TextureNames(), (std::vector<std::string>{blue, red}));

    // Surfaces follow the device: a new device gets its own.
    ASSERT_EQ(m_textures.RestoreTextures(m_device), S_OK);
    ASSERT_EQ(m_framework.Close(), FWERR_NONZEROREFCOUNT);
    EXPECT_FALSE(m_textures.TextureSurface(blue)->Valid());
    ASSERT_EQ(m_framework.Open(&m_target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer),
              S_OK);
    m_device = m_framework.Device();
    ASSERT_EQ(m_textures.RestoreTextures(m_device), S_OK);
    EXPECT_TRUE(m_textures.TextureSurface(blue)->Valid());
    EXPECT_EQ(m_device->SetTexture(0, m_textures.TextureSurface(blue)), S_OK);
}

TEST_F(TextureRenderTest, RefusedFilesLeaveHeldTexturesAlone) {
    const std::string good = m_dir.File("good.bmp");
    WriteFile(good, EncodeBmp(TestImage::Pattern(2, 2, {kWhite})));
    ASSERT_TRUE(m_textures.LoadTexture(good));
    ASSERT_EQ(m_textures.RestoreTextures(m_device), S_OK);
    DeviceTexture* surface = m_textures.TextureSurface(good);

    std::vector<uint8_t> cut = EncodeTga(TestImage::Pattern(8, 8, {kRed, kBlue}));
    cut.resize(cut.size() - 5);
    WriteFile(m_dir.File("cut.tga"), cut);
    WriteFile(m_dir.File("head.skn"), {'1', ' ', '2'});
    WriteFile(m_dir.File("fake.bmp"), {'B', 'M', 0, 0});
    // A name that is no texture's is refused as such; a texture file that cannot be read
    // says what is wrong with the file.
    struct Row {
        std::string name;
        bool notATextureName;
    };
    const Row rows[] = {
        {m_dir.File("cut.tga"), false},
        {m_dir.File("head.skn"), true},
        {m_dir.File("fake.bmp"), false},
        {m_dir.File("missing.bmp"), false},
        {"", true},
    };
    for (const Row& row : rows) {
        const platform::Result loaded = m_textures.LoadTexture(row.name);
        EXPECT_FALSE(loaded) << row.name;
        EXPECT_FALSE(loaded.Why().empty()) << row.name;
        EXPECT_EQ(loaded.Why() == "not a .bmp or .tga file", row.notATextureName)
            << row.name << ": " << loaded.Why();
        EXPECT_FALSE(m_textures.HasTexture(row.name)) << row.name;
    }
    EXPECT_EQ(m_textures.TextureNames(), std::vector<std::string>{good});
    EXPECT_EQ(m_textures.TextureSurface(good), surface);
    EXPECT_TRUE(surface->Valid());
}

// Three files whose names differ only in case are three textures, each with its own
// pixels; replacing one leaves the others and their surfaces as they were.
TEST_F(TextureRenderTest, NamesDifferingInCaseAreDifferentTexturesAndReplaceTouchesOne) {
    const std::string names[] = {m_dir.File("Cab.bmp"), m_dir.File("CAB.bmp"),
                                 m_dir.File("cab.BMP")};
    const uint32_t colours[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
        WriteFile(names[i], EncodeBmp(TestImage::Pattern(2, 2, {colours[i]})));
        ASSERT_TRUE(m_textures.LoadTexture(names[i])) << names[i];
    }
    ASSERT_EQ(m_textures.RestoreTextures(m_device), S_OK);
    DeviceTexture* untouched = m_textures.TextureSurface(names[2]);
    for (int i = 0; i < 3; ++i) {
        const Image* image = m_textures.HeldTextureImage(names[i]);
        ASSERT_NE(image, nullptr) << names[i];
        EXPECT_EQ(image->rgba[static_cast<size_t>(i)], 255) << names[i];
    }

    Image white;
    WriteFile(names[1], EncodeBmp(TestImage::Pattern(4, 4, {kWhite})));
    const platform::Result decoded = TextureManager::DecodeTextureFile(names[1], white);
    ASSERT_TRUE(decoded) << decoded.Why();
    ASSERT_EQ(m_textures.ReplaceTexture(names[1], std::move(white), m_device), S_OK);
    ASSERT_NE(m_textures.TextureSurface(names[1]), nullptr);
    EXPECT_EQ(m_textures.TextureSurface(names[1])->Width(), 4);
    EXPECT_EQ(m_textures.HeldTextureImage(names[0])->rgba[0], 255) << "Cab.bmp still red";
    EXPECT_EQ(m_textures.TextureSurface(names[2]), untouched);
    EXPECT_EQ(m_textures.TextureNames(), (std::vector<std::string>(names, names + 3)));

    Image none;
    const platform::Result missing = TextureManager::DecodeTextureFile(m_dir.File("cAB.bmp"), none);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.Why().empty());
}

TEST_F(TextureRenderTest, NameNotFoundAsGivenComesFromTheMediaFolder) {
    TempDir media;
    WriteFile(media.File("stone.bmp"), EncodeBmp(TestImage::Pattern(2, 1, {kGreen})));
    const std::string name = m_dir.File("stone.bmp");  // not there
    EXPECT_FALSE(m_textures.LoadTexture(name));
    m_textures.SetMediaFolder(media.Path());
    ASSERT_TRUE(m_textures.LoadTexture(name));
    ASSERT_TRUE(m_textures.LoadTexture("stone.bmp"));
    EXPECT_EQ(m_textures.HeldTextureImage("stone.bmp")->width, 2);
    EXPECT_EQ(m_textures.TextureNames().size(), 2u);
}

}  // namespace
