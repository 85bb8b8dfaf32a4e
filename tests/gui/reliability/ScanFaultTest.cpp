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

#include "GuiTestSupport.h"
#include "app/CAppForm.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/DirectoryScan.h"
#include "app/HeadListEntry.h"
#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"

using namespace kelo;

wxIMPLEMENT_APP_NO_MAIN(CViewerApp);

namespace {

namespace fs = std::filesystem;

CSceneManager* Scene() {
    return &wxGetApp().Scene();
}

// Faces of the mesh the scene shows, or -1 for none.
int ShownFaces() {
    const CSceneManager* scene = Scene();
    if (!scene->Meshes() || scene->Meshes()->First() == nullptr) {
        return -1;
    }
    return scene->Meshes()->First()->FaceCount();
}

std::vector<std::string> EntryNames(const wxListBox* list) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        names.push_back(CHeadPage::EntryAt(list, static_cast<int>(i))->Name());
    }
    return names;
}

class ScanFaults : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(wxGetApp().Form(), nullptr);
        ASSERT_TRUE(kelotest::WaitFor([] { return wxGetApp().Form()->IsReady(); }));
        platform::SetMessageBoxHandler(&m_boxes);
    }
    void TearDown() override { platform::SetMessageBoxHandler(nullptr); }

    CHeadPage* Page() const {
        return wxGetApp().Form()->ToolBox() != nullptr ? wxGetApp().Form()->ToolBox()->HeadPage()
                                                       : nullptr;
    }

    // The boxes about `dir`: notices that an earlier test's files are gone (its directory
    // went as it ended) may come at any time and do not count.
    [[nodiscard]] std::vector<platform::MessageBoxRequest> BoxesAbout(
        const kelotest::TempDir& dir) const {
        std::vector<platform::MessageBoxRequest> boxes;
        for (const platform::MessageBoxRequest& box : m_boxes.Boxes()) {
            if (!box.text.ends_with(" is removed.") ||
                box.text.find(dir.Path() + "/") != std::string::npos) {
                boxes.push_back(box);
            }
        }
        return boxes;
    }

    platform::MessageBoxCapture m_boxes;
};

}  // namespace

TEST_F(ScanFaults, TenThousandEntriesListEveryHeadFileInOrder) {
    kelotest::TempDir dir;
    std::vector<std::string> meshes;
    std::vector<std::string> textures;
    for (int k = 0; k < 10000; ++k) {
        char name[64];
        if (k % 500 == 7) {
            std::snprintf(name, sizeof name, "m-kelo-HEAD-%05d.skn", 10000 - k);
            dir.AddMesh(name, 1 + k % 5);
            meshes.push_back(name);
        } else if (k % 500 == 9) {
            std::snprintf(name, sizeof name, "C%05d.bmp", 10000 - k);
            dir.AddTexture(name);
            textures.push_back(name);
        } else if (k % 100 == 0) {
            std::snprintf(name, sizeof name, "sub-%05d", k);
            dir.AddDirectory(name);
        } else {
            std::snprintf(name, sizeof name, "m-kelo-BODY-%05d.skn", k);
            dir.AddFile(name);
        }
    }
    std::sort(meshes.begin(), meshes.end());
    std::sort(textures.begin(), textures.end());

    EXPECT_TRUE(ScanDirectory(*wxGetApp().Form(), dir.Path()));
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(EntryNames(Page()->MeshList()), meshes);
    EXPECT_EQ(EntryNames(Page()->TextureList()), textures);
    EXPECT_EQ(Scene()->RegisteredTextures().size(), textures.size());
    EXPECT_EQ(Scene()->CurrentTexture(), dir / textures.front());
    // The first mesh in list order is the last one written: k = 9507, 1 + 9507 % 5 faces.
    EXPECT_EQ(ShownFaces(), 3);
    EXPECT_TRUE(BoxesAbout(dir).empty());
}

TEST_F(ScanFaults, LinkLoopsAndFifosAreListedFailToLoadAndLeaveTheRestUsable) {
    kelotest::TempDir dir;
    const fs::path base = dir.Path();
    fs::create_symlink("m-a-HEAD-0b.skn", base / "m-a-HEAD-0a.skn");
    fs::create_symlink("m-a-HEAD-0a.skn", base / "m-a-HEAD-0b.skn");
    fs::create_symlink("C0self.bmp", base / "C0self.bmp");
    // A directory that contains itself: the scan must not go down it.
    fs::create_symlink(".", base / "Cdeeper.bmp");
    // Nothing ever writes to these: reading them must not wait for a writer.
    ASSERT_EQ(mkfifo((base / "m-a-HEAD-0c.skn").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((base / "C0fifo.bmp").c_str(), 0644), 0);
    dir.AddMesh("m-a-HEAD-1.skn", 4);
    dir.AddTexture("C1.bmp");

    EXPECT_TRUE(ScanDirectory(*wxGetApp().Form(), dir.Path()));
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(EntryNames(Page()->MeshList()),
              (std::vector<std::string>{"m-a-HEAD-0a.skn", "m-a-HEAD-0b.skn", "m-a-HEAD-0c.skn",
                                        "m-a-HEAD-1.skn"}));
    EXPECT_EQ(EntryNames(Page()->TextureList()),
              (std::vector<std::string>{"C0fifo.bmp", "C0self.bmp", "C1.bmp", "Cdeeper.bmp"}));

    // The first mesh is a loop: the one box of a failed load, and nothing drawn.
    ASSERT_EQ(BoxesAbout(dir).size(), 1u);
    EXPECT_EQ(BoxesAbout(dir)[0].caption, "Error loading SKN file");
    EXPECT_EQ(ShownFaces(), -1);

    Scene()->LoadSkn(dir / "m-a-HEAD-0c.skn");
    EXPECT_EQ(BoxesAbout(dir).size(), 2u);
    EXPECT_EQ(ShownFaces(), -1);
    Scene()->LoadSkn(dir / "m-a-HEAD-1.skn");
    EXPECT_EQ(ShownFaces(), 4);
    Scene()->SelectTexture(dir / "C1.bmp");
    EXPECT_EQ(Scene()->CurrentTexture(), dir / "C1.bmp");
    EXPECT_EQ(BoxesAbout(dir).size(), 2u);
}

int main(int argc, char** argv) {
    return kelotest::RunGuiTests(argc, argv, nullptr);
}
