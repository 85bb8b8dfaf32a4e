#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "ImageFiles.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"

namespace fs = std::filesystem;

namespace {

bool Registered(const CFileWatcher& watcher, const std::string& path) {
    for (const CWatchedFile& file : watcher.Files()) {
        if (file.m_strPath == path) {
            return true;
        }
    }
    return false;
}

const char* kTriangleSkn =
    "skin mesh 1 faces 1\n0 1 2\n"
    "a b c d e f 3\n0 0 1 0 0 1\n"
    "positions 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n";

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kelo_scene_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // A 2 x 2 24-bit bitmap.
    std::string WriteBmp(const std::string& name) {
        WriteFile(dir / name, EncodeBmp(TestImage::Pattern(2, 2, {0x302010, 0x605040})));
        return (dir / name).string();
    }

    fs::path dir;
};

}  // namespace

TEST(SceneManager, FreshInstanceHasItsStartValues) {
    CSceneManager* scene = CSceneManager::Instance();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene, CSceneManager::Instance());
    EXPECT_TRUE(scene->m_bGouraud);
    EXPECT_TRUE(scene->m_bTexturing);
    EXPECT_FALSE(scene->m_bFlat);
    EXPECT_FALSE(scene->m_bWireOverlay);
    EXPECT_FALSE(scene->m_bMeshLoaded);
    EXPECT_FALSE(scene->m_bDragging);
    EXPECT_TRUE(scene->m_bAppActive);
    EXPECT_FLOAT_EQ(scene->m_fDistance, 2.0f);
    EXPECT_EQ(scene->m_clrBackground, 0x00009FFAu);
    EXPECT_EQ(scene->m_pMeshes, nullptr);
    EXPECT_NE(scene->m_hFileChangedEvent, nullptr);
    EXPECT_EQ(scene->m_watcher.m_hChangedEvent, scene->m_hFileChangedEvent.get());
}

TEST_F(SceneFixture, FailedLoadShowsTheBoxEmptiesTheListAndKeepsTheLoadedFlag) {
    CSceneManager scene;
    platform::MessageBoxCapture boxes;
    ASSERT_EQ(scene.LoadSkn(Write("m-a-HEAD-01.skn", kTriangleSkn)), 0);
    ASSERT_TRUE(scene.m_bMeshLoaded);
    ASSERT_EQ(scene.m_pMeshes->Count(), 1u);
    EXPECT_EQ(boxes.Count(), 0u);

    const std::string missing = (dir / "gone.skn").string();
    scene.LoadSkn(missing);
    ASSERT_EQ(boxes.Count(), 1u);
    const platform::MessageBoxRequest box = boxes.Boxes()[0];
    EXPECT_EQ(box.text, "Error");
    EXPECT_EQ(box.caption, "Error loading SKN file");
    EXPECT_EQ(box.style, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_TRUE(box.ownedByMainWindow);
    EXPECT_EQ(scene.m_pMeshes->Count(), 0u);
    EXPECT_TRUE(scene.m_bMeshLoaded);
    EXPECT_TRUE(Registered(scene.m_watcher, missing));
}

TEST_F(SceneFixture, SecondLoadKeepsRotationAndDistance) {
    CSceneManager scene;
    scene.LoadSkn(Write("a.skn", kTriangleSkn));
    scene.m_fDistance = 3.5f;
    scene.m_fAngleX = 1.25f;
    scene.m_fBaseAngleY = -0.5f;
    scene.LoadSkn(Write("b.skn", kTriangleSkn));
    EXPECT_EQ(scene.m_pMeshes->Count(), 1u);
    EXPECT_FLOAT_EQ(scene.m_fDistance, 3.5f);
    EXPECT_FLOAT_EQ(scene.m_fAngleX, 1.25f);
    EXPECT_FLOAT_EQ(scene.m_fBaseAngleY, -0.5f);
}

TEST_F(SceneFixture, SelectTextureRegistersWithoutLoading) {
    CSceneManager scene;
    const std::string path = WriteBmp("Cnew.bmp");
    scene.SelectTexture(path);
    EXPECT_EQ(scene.m_strTexture, path);
    EXPECT_TRUE(Registered(scene.m_watcher, path));
    EXPECT_FALSE(HasTexture(path));
}

TEST_F(SceneFixture, RegisterTexturesFirstCallLoadsAndLaterCallsReplaceTheSet) {
    CSceneManager scene;
    scene.RegisterTextures(nullptr);
    EXPECT_TRUE(scene.m_textureNames.empty());

    const std::vector<std::string> none;
    scene.RegisterTextures(&none);
    EXPECT_TRUE(scene.m_textureNames.empty());

    const std::vector<std::string> first = {WriteBmp("Cb.bmp"), WriteBmp("Ca.bmp")};
    scene.RegisterTextures(&first);
    EXPECT_EQ(scene.m_textureNames, first);
    EXPECT_TRUE(HasTexture(first[0]));
    EXPECT_TRUE(HasTexture(first[1]));

    // The second directory's textures must show at once, not only after they change.
    scene.SelectTexture(first[1]);
    const std::vector<std::string> second = {WriteBmp("Cz.bmp")};
    scene.RegisterTextures(&second);
    EXPECT_EQ(scene.m_textureNames, second);
    EXPECT_TRUE(HasTexture(second[0]));
    EXPECT_FALSE(HasTexture(first[0]));
    EXPECT_TRUE(HasTexture(first[1])) << "the current texture stays until a selection replaces it";

    RemoveTexture(first[1]);
    RemoveTexture(second[0]);
}

TEST(SceneManager, DraggingKeepsTheAnglesOnlyWhenAsked) {
    CSceneManager scene;
    scene.SetDragging(true, false);
    EXPECT_TRUE(scene.m_bDragging);
    scene.m_fAngleX = 0.75f;
    scene.m_fAngleY = -0.25f;
    scene.SetDragging(false, false);
    EXPECT_FLOAT_EQ(scene.m_fBaseAngleX, 0.0f);
    scene.SetDragging(false, true);
    EXPECT_FALSE(scene.m_bDragging);
    EXPECT_FLOAT_EQ(scene.m_fBaseAngleX, 0.75f);
    EXPECT_FLOAT_EQ(scene.m_fBaseAngleY, -0.25f);
}

TEST(SceneMatrices, WorldAppliesTheYRotationFirstAndViewRefusesDistanceZero) {
    const float a = 0.3f;
    const float b = -1.1f;
    const Matrix world = BuildSceneWorldMatrix(a, b);
    const Matrix expected = MultiplyMatrix(BuildRotationY(b), BuildRotationX(a));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(world.m[r][c], expected.m[r][c]);
        }
    }
    Matrix view = IdentityMatrix();
    view.m[3][3] = 7.0f;
    EXPECT_EQ(BuildSceneViewMatrix(0.0f, view), E_INVALIDARG);
    EXPECT_FLOAT_EQ(view.m[3][3], 7.0f);
    ASSERT_EQ(BuildSceneViewMatrix(2.0f, view), S_OK);
    // Eye on +Z at 2 looking at the origin: the origin lands 2 units along the view axis.
    EXPECT_NEAR(view.m[3][2], 2.0f, 1e-6f);
}
