// Directories that a scan should survive: one crowded with ten thousand entries, and one
// holding symbolic links that loop and FIFOs under head file names. The real application scans
// them; the lists, the scene and the boxes shown must be what the names and the files allow.

#include <gtest/gtest.h>
#include <wx/listbox.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "GuiHarness.h"
#include "ScanChecks.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/DirectoryScan.h"
#include "app/HeadListEntry.h"
#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

namespace fs = std::filesystem;

CSceneManager* Scene() {
    return &wxGetApp().Scene();
}

using ScanFaults = ReadyViewTest;

}  // namespace

TEST_F(ScanFaults, TenThousandEntriesListEveryHeadFileInOrder) {
    TempDir dir;
    std::vector<std::string> meshes;
    std::vector<std::string> textures;
    for (int k = 0; k < 10000; ++k) {
        char name[64];
        if (k % 500 == 7) {
            std::snprintf(name, sizeof name, "m-kelo-HEAD-%05d.skn", 10000 - k);
            AddMesh(dir, name, 1 + k % 5);
            meshes.push_back(name);
        } else if (k % 500 == 9) {
            std::snprintf(name, sizeof name, "C%05d.bmp", 10000 - k);
            AddTexture(dir, name);
            textures.push_back(name);
        } else if (k % 100 == 0) {
            std::snprintf(name, sizeof name, "sub-%05d", k);
            EXPECT_TRUE(fs::create_directory(dir.Path() / name));
        } else {
            std::snprintf(name, sizeof name, "m-kelo-BODY-%05d.skn", k);
            dir.Write(name, "x");
        }
    }
    std::sort(meshes.begin(), meshes.end());
    std::sort(textures.begin(), textures.end());

    EXPECT_TRUE(ScanDirectory(*wxGetApp().Form(), dir.Path()));
    ASSERT_NE(ShownHeadPage(), nullptr);
    EXPECT_EQ(EntryNames(ShownHeadPage()->MeshList()), meshes);
    EXPECT_EQ(EntryNames(ShownHeadPage()->TextureList()), textures);
    EXPECT_EQ(Scene()->RegisteredTextures().size(), textures.size());
    EXPECT_EQ(Scene()->CurrentTexture(), dir.File(textures.front()));
    // The first mesh in list order is the last one written: k = 9507, 1 + 9507 % 5 faces.
    EXPECT_EQ(ShownFaces(), 3);
    EXPECT_TRUE(BoxesAbout(m_boxes, dir).empty());
}

TEST_F(ScanFaults, LinkLoopsAndFifosAreListedFailToLoadAndLeaveTheRestUsable) {
    TempDir dir;
    const fs::path base = dir.Path();
    fs::create_symlink("m-a-HEAD-0b.skn", base / "m-a-HEAD-0a.skn");
    fs::create_symlink("m-a-HEAD-0a.skn", base / "m-a-HEAD-0b.skn");
    fs::create_symlink("C0self.bmp", base / "C0self.bmp");
    // A directory that contains itself: the scan must not go down it.
    fs::create_symlink(".", base / "Cdeeper.bmp");
    // Nothing ever writes to these: reading them must not wait for a writer.
    ASSERT_EQ(mkfifo((base / "m-a-HEAD-0c.skn").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((base / "C0fifo.bmp").c_str(), 0644), 0);
    AddMesh(dir, "m-a-HEAD-1.skn", 4);
    AddTexture(dir, "C1.bmp");

    EXPECT_TRUE(ScanDirectory(*wxGetApp().Form(), dir.Path()));
    ASSERT_NE(ShownHeadPage(), nullptr);
    EXPECT_EQ(EntryNames(ShownHeadPage()->MeshList()),
              (std::vector<std::string>{"m-a-HEAD-0a.skn", "m-a-HEAD-0b.skn", "m-a-HEAD-0c.skn",
                                        "m-a-HEAD-1.skn"}));
    EXPECT_EQ(EntryNames(ShownHeadPage()->TextureList()),
              (std::vector<std::string>{"C0fifo.bmp", "C0self.bmp", "C1.bmp", "Cdeeper.bmp"}));

    // The first mesh is a loop: the one box of a failed load, and nothing drawn.
    ASSERT_EQ(BoxesAbout(m_boxes, dir).size(), 1u);
    EXPECT_EQ(BoxesAbout(m_boxes, dir)[0].caption, "Error loading SKN file");
    EXPECT_EQ(ShownFaces(), -1);

    Scene()->LoadSkn(dir.File("m-a-HEAD-0c.skn"));
    EXPECT_EQ(BoxesAbout(m_boxes, dir).size(), 2u);
    EXPECT_EQ(ShownFaces(), -1);
    Scene()->LoadSkn(dir.File("m-a-HEAD-1.skn"));
    EXPECT_EQ(ShownFaces(), 4);
    Scene()->SelectTexture(dir.File("C1.bmp"));
    EXPECT_EQ(Scene()->CurrentTexture(), dir.File("C1.bmp"));
    EXPECT_EQ(BoxesAbout(m_boxes, dir).size(), 2u);
}

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
