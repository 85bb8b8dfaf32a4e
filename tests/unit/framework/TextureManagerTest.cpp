/*
 * Loads the same two bitmaps into two TextureManager objects in turn and checks after each change
 * that the other one's names and images stay as they were.
 */
#include <gtest/gtest.h>

#include "ImageFiles.h"
#include "TempDir.h"
#include "framework/TextureManager.h"

using namespace kelo;

// Managers hold their own textures: what one loads, removes or forgets, the other never sees.
TEST(TextureManager, ManagersAreIndependent) {
    const TempDir dir;
    const std::string a = dir.File("Ca.bmp");
    const std::string b = dir.File("Cb.bmp");
    // The sizes differ, 2 and 4, so the width read at the end tells which file was loaded.
    WriteFile(a, EncodeBmp(TestImage::Pattern(2, 2, {0x302010, 0x605040})));
    WriteFile(b, EncodeBmp(TestImage::Pattern(4, 4, {0x0000FF, 0x00FF00})));

    TextureManager first;
    TextureManager second;
    ASSERT_TRUE(first.LoadTexture(a));
    ASSERT_TRUE(second.LoadTexture(b));
    ASSERT_TRUE(second.LoadTexture(a));
    EXPECT_EQ(first.TextureNames(), std::vector<std::string>{a});
    // Names come in the order of loading, not sorted: b was loaded first.
    EXPECT_EQ(second.TextureNames(), (std::vector<std::string>{b, a}));
    EXPECT_NE(first.HeldTextureImage(a), second.HeldTextureImage(a));

    EXPECT_EQ(first.RemoveTexture(a), S_OK);
    EXPECT_FALSE(first.HasTexture(a));
    EXPECT_TRUE(second.HasTexture(a));
    // Held by the second manager only, so the first has nothing to remove.
    EXPECT_EQ(first.RemoveTexture(b), E_FAIL);

    second.RemoveAllTextures();
    EXPECT_TRUE(second.TextureNames().empty());
    ASSERT_TRUE(first.LoadTexture(b));
    EXPECT_EQ(first.HeldTextureImage(b)->width, 4);
}
