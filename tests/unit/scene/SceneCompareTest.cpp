// The compare's held images, without a device: which earlier version a reload of the shown
// texture leaves, and what the texture budget lets go of first.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "TempDir.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

// An image of `side` x `side` pixels: its size tells which save a held image came from.
Image Square(int side) {
    Image image;
    image.width = side;
    image.height = side;
    image.rgba.resize(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 0x80);
    return image;
}

size_t Bytes(int side) {
    return static_cast<size_t>(side) * static_cast<size_t>(side) * 4;
}

class SceneCompare : public ::testing::Test {
protected:
    // Textures "C0.bmp" .. of 2 x 2 pixels, registered; none decoded yet.
    void RegisterTextures(int count) {
        for (int i = 0; i < count; ++i) {
            const fs::path path = m_dir.Path() / ("C" + std::to_string(i) + ".bmp");
            WriteFile(path, EncodeBmp(TestImage::Pattern(2, 2, {0x102030})));
            paths.push_back(path.string());
        }
        scene.RegisterTextures(&paths);
    }
    // The shown texture saved again as a `side` x `side` image and handed over as a live
    // reload hands it.
    void Reload(const std::string& path, int side) {
        scene.ShowReloadedTexture(path, Square(side));
    }

    TempDir m_dir;
    std::vector<std::string> paths;
    TextureManager textures;
    CSceneManager scene{textures};
};

}  // namespace

// Each reload of the shown texture keeps the image it replaced, and only that one: the
// earlier version moves with every save. A reload of a texture not shown keeps nothing, and
// choosing another texture lets the earlier version go, with the compare of it.
TEST_F(SceneCompare, EachSaveOfTheShownTextureMovesNowToBefore) {
    RegisterTextures(2);
    scene.SelectTexture(paths[0]);
    EXPECT_FALSE(scene.HasEarlierVersion());
    EXPECT_FALSE(scene.CompareWithLastSave());
    EXPECT_FALSE(scene.Compare().Active());

    Reload(paths[0], 4);
    ASSERT_TRUE(scene.HasEarlierVersion());
    EXPECT_EQ(scene.Shown().EarlierVersionBytes(), Bytes(2)) << "the image as first decoded";
    EXPECT_TRUE(scene.CompareWithLastSave());
    EXPECT_EQ(scene.Compare().Kind(), CompareKind::LastSave);
    EXPECT_FLOAT_EQ(scene.Compare().Split(), 0.5f);

    Reload(paths[0], 8);
    EXPECT_EQ(scene.Shown().EarlierVersionBytes(), Bytes(4)) << "the save before the last";
    EXPECT_EQ(textures.HeldTextureImage(paths[0])->width, 8);
    EXPECT_TRUE(scene.Compare().Active()) << "a save while comparing keeps the compare";

    // A texture not shown, read again: nothing of it is kept.
    ASSERT_TRUE(textures.LoadTexture(paths[1]));
    Reload(paths[1], 16);
    EXPECT_EQ(scene.Shown().EarlierVersionBytes(), Bytes(4));

    scene.SelectTexture(paths[1]);
    EXPECT_FALSE(scene.HasEarlierVersion());
    EXPECT_EQ(scene.Shown().EarlierVersionBytes(), 0u);
    EXPECT_FALSE(scene.Compare().Active());
    scene.SelectTexture(paths[0]);
    EXPECT_FALSE(scene.HasEarlierVersion()) << "let go of, not kept aside";
}

// The earlier version counts against the budget and is the last image let go of but the
// current one: every other texture goes first, the one shown longest ago first of all.
TEST_F(SceneCompare, TheEarlierVersionGoesAfterEveryOtherTextureButTheCurrentOne) {
    struct Case {
        const char* what;
        size_t budget;
        bool keepsEarlier;
        std::vector<bool> held;  // C0 (current) .. C2
    };
    // C2 shown before C1, so C2 goes first; the current is 8 x 8, its earlier version 2 x 2.
    const size_t current = Bytes(8);
    const size_t earlier = Bytes(2);
    const size_t other = Bytes(2);
    const std::vector<Case> cases = {
        {"room for all", current + earlier + 2 * other, true, {true, true, true}},
        {"one other too many", current + earlier + other, true, {true, true, false}},
        {"room for the current and its earlier version",
         current + earlier,
         true,
         {true, false, false}},
        {"one byte short of that", current + earlier - 1, false, {true, false, false}},
        {"not even the current", 1, false, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureManager held;
        CSceneManager compared(held);
        TempDir dir;
        std::vector<std::string> names;
        for (int i = 0; i < 3; ++i) {
            const fs::path path = dir.Path() / ("C" + std::to_string(i) + ".bmp");
            WriteFile(path, EncodeBmp(TestImage::Pattern(2, 2, {0x102030})));
            names.push_back(path.string());
        }
        compared.RegisterTextures(&names);
        compared.SelectTexture(names[2]);
        compared.SelectTexture(names[1]);
        compared.SelectTexture(names[0]);
        compared.ShowReloadedTexture(names[0], Square(8));
        ASSERT_TRUE(compared.HasEarlierVersion());

        compared.SetTextureBudget(c.budget);
        EXPECT_EQ(compared.HasEarlierVersion(), c.keepsEarlier);
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(held.HasTexture(names[i]), c.held[i]) << names[i];
        }
        if (c.budget >= current) {
            EXPECT_LE(held.HeldImageBytes() + compared.Shown().EarlierVersionBytes(), c.budget);
        }
    }
}

// The split compares the current texture with another of the list: decoded when chosen, kept
// before the others within the budget, and ended by making it current.
TEST_F(SceneCompare, AnotherTextureOfTheListIsComparedWithTheCurrentOne) {
    RegisterTextures(3);
    scene.SelectTexture(paths[0]);
    EXPECT_FALSE(scene.CompareWithTexture(paths[0])) << "the current one";
    EXPECT_FALSE(scene.CompareWithTexture((m_dir.Path() / "Cnot-listed.bmp").string()));
    EXPECT_FALSE(scene.Compare().Active());

    ASSERT_TRUE(scene.CompareWithTexture(paths[2]));
    EXPECT_EQ(scene.Compare().Kind(), CompareKind::OtherTexture);
    EXPECT_EQ(scene.Compare().Other(), paths[2]);
    EXPECT_TRUE(textures.HasTexture(paths[2]));

    // Room for two: the compared one stays over one chosen later.
    scene.SetTextureBudget(2 * Bytes(2));
    ASSERT_TRUE(textures.LoadTexture(paths[1]));
    textures.MarkUsed(paths[1]);
    scene.SetTextureBudget(2 * Bytes(2));
    EXPECT_TRUE(textures.HasTexture(paths[2]));
    EXPECT_FALSE(textures.HasTexture(paths[1]));
    EXPECT_TRUE(scene.Compare().Active());

    // A split set outside the view stays at its edge.
    scene.SetCompareSplit(1.5f);
    EXPECT_FLOAT_EQ(scene.Compare().Split(), 1.0f);
    EXPECT_EQ(scene.Compare().SplitColumn(200), 200);

    scene.SelectTexture(paths[2]);
    EXPECT_FALSE(scene.Compare().Active()) << "a texture against itself is no compare";

    // With room for the current one alone, the compare has nothing to show on its right.
    ASSERT_TRUE(scene.CompareWithTexture(paths[0]));
    scene.SetTextureBudget(Bytes(2));
    EXPECT_FALSE(scene.Compare().Active());
}

// The line and its handle keep their logical sizes on a scaled back buffer: twice the
// pixels each way at a scale of 2, still within the buffer at its edges, and never thinner
// than a pixel.
TEST(TextureCompareRects, LineAndHandleScaleWithTheBuffer) {
    struct Row {
        int width, height;
        float split, scale;
        DeviceRect line, handle;
    };
    const Row rows[] = {
        {200, 100, 0.5f, 1.0f, {99, 0, 2, 100}, {94, 34, 12, 32}},
        {400, 200, 0.5f, 2.0f, {198, 0, 4, 200}, {188, 68, 24, 64}},
        {300, 150, 0.5f, 1.5f, {149, 0, 3, 150}, {141, 51, 18, 48}},
        {400, 200, 0.0f, 2.0f, {0, 0, 4, 200}, {-12, 68, 24, 64}},
        {400, 200, 1.0f, 2.0f, {396, 0, 4, 200}, {388, 68, 24, 64}},
        {200, 100, 0.5f, 0.1f, {100, 0, 1, 100}, {100, 49, 1, 3}},
        {200, 100, 0.5f, std::nanf(""), {99, 0, 2, 100}, {94, 34, 12, 32}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " at " + std::to_string(row.scale));
        TextureCompare compare;
        compare.StartLastSave();
        compare.SetSplit(row.split);
        EXPECT_EQ(compare.LineRect(row.width, row.height, row.scale), row.line);
        EXPECT_EQ(compare.HandleRect(row.width, row.height, row.scale), row.handle);
    }
}
