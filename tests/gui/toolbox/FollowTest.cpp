// The Tool Box follows its directory in the real application, with real files and inotify:
// head files that come after the scan are listed in order and files that go leave the lists,
// each list keeping its selection; a save that takes its file away for a moment keeps it.

#include <gtest/gtest.h>
#include <wx/listbox.h>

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
#include "app/StepThroughDirectory.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

CSceneManager& Scene() {
    return wxGetApp().Scene();
}

DirectoryScanState& State() {
    return wxGetApp().ScanState();
}

using Names = std::vector<std::string>;

// The name of the selected entry of `list`, or "" when none is.
std::string SelectedName(const wxListBox* list) {
    const HeadListEntry* entry = CHeadPage::EntryAt(list, list->GetSelection());
    return entry != nullptr ? entry->Name() : std::string();
}

// Runs the program until `list` shows `names`; false if it never does.
bool PumpUntilListed(const wxListBox* list, const Names& names) {
    return PumpUntil([&] { return EntryNames(list) == names; });
}

// The removal notices about `path`.
size_t RemovalBoxes(const platform::MessageBoxCapture& boxes, const std::string& path) {
    size_t n = 0;
    for (const platform::MessageBoxRequest& box : boxes.Boxes()) {
        n += box.text == "File " + path + " is removed." ? 1 : 0;
    }
    return n;
}

class FollowFixture : public ReadyViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ReadyViewTest::SetUp());
        ASSERT_NE(wxGetApp().Form()->OpenToolBox(), nullptr);
    }
    wxListBox* Meshes() const { return ShownHeadPage()->MeshList(); }
    wxListBox* Textures() const { return ShownHeadPage()->TextureList(); }
    void Scan(const TempDir& dir) const {
        ScanDirectory(*wxGetApp().Form(), dir.Path());
        // Once the follower has made its watch, everything done to the directory is seen.
        ASSERT_TRUE(PumpUntil([] { return State().m_follower.IsWatching(); }));
    }
};

}  // namespace

TEST_F(FollowFixture, FilesAddedAndRemovedComeIntoAndLeaveTheListsInOrder) {
    TempDir dir;
    AddTexture(dir, "Ca.bmp");
    AddTexture(dir, "Cc.bmp");
    AddMesh(dir, "m-k-HEAD-2.skn", 2);
    Scan(dir);
    ASSERT_EQ(SelectedName(Meshes()), "m-k-HEAD-2.skn");
    const MeshGeneration meshShown = Scene().ShownMeshGeneration();

    // Before the selected entries and after them, and what no rule lists.
    AddTexture(dir, "Cb.bmp");
    AddTexture(dir, "Bb.bmp");
    AddMesh(dir, "m-k-HEAD-1.skn", 1);
    AddMesh(dir, "m-k-HEAD-3.skn", 3);
    dir.Write("notes.txt", "x");
    EXPECT_TRUE(PumpUntilListed(Textures(), {"Ca.bmp", "Cb.bmp", "Cc.bmp"}));
    EXPECT_TRUE(PumpUntilListed(Meshes(), {"m-k-HEAD-1.skn", "m-k-HEAD-2.skn", "m-k-HEAD-3.skn"}));
    EXPECT_EQ(SelectedName(Textures()), "Ca.bmp");
    EXPECT_EQ(SelectedName(Meshes()), "m-k-HEAD-2.skn");
    EXPECT_EQ(CHeadPage::EntryAt(Meshes(), 0)->Path(), dir.File("m-k-HEAD-1.skn"));
    // Listing loads nothing.
    EXPECT_EQ(Scene().ShownMeshGeneration(), meshShown);
    EXPECT_EQ(Scene().CurrentTexture(), dir.File("Ca.bmp"));

    // A texture that came is chosen like one the scan found.
    ClickRow(Textures(), 1);
    EXPECT_TRUE(PumpUntil([&] { return Scene().CurrentTexture() == dir.File("Cb.bmp"); }));
    EXPECT_TRUE(Scene().Textures().HasTexture(dir.File("Cb.bmp")));

    fs::remove(dir.File("Ca.bmp"));
    fs::remove(dir.File("m-k-HEAD-1.skn"));
    fs::rename(dir.File("Cc.bmp"), dir.File("Caa.bmp"));
    EXPECT_TRUE(PumpUntilListed(Textures(), {"Caa.bmp", "Cb.bmp"}));
    EXPECT_TRUE(PumpUntilListed(Meshes(), {"m-k-HEAD-2.skn", "m-k-HEAD-3.skn"}));
    EXPECT_EQ(SelectedName(Textures()), "Cb.bmp");
    EXPECT_EQ(SelectedName(Meshes()), "m-k-HEAD-2.skn");
    EXPECT_EQ(Scene().ShownMeshGeneration(), meshShown);
    EXPECT_EQ(Scene().RegisteredTextures().size(), 2u);
    EXPECT_TRUE(BoxesAbout(m_boxes, dir).empty());

    // Stepping goes through what the directory holds now, with the Tool Box or without it.
    EXPECT_EQ(State().m_meshPaths, (Names{dir.File("m-k-HEAD-2.skn"), dir.File("m-k-HEAD-3.skn")}));
    wxGetApp().Form()->ToolBox()->Close();
    ASSERT_TRUE(PumpUntil([] { return wxGetApp().Form()->ToolBox() == nullptr; }));
    AddMesh(dir, "m-k-HEAD-4.skn", 4);
    ASSERT_TRUE(PumpUntil([&] { return State().m_meshPaths.size() == 3; }));
    StepHeadList(*wxGetApp().Form(), HeadList::Meshes, 1);
    StepHeadList(*wxGetApp().Form(), HeadList::Meshes, 1);
    EXPECT_EQ(ShownFaces(), 4);
}

// Saves that put a new file under the name: by rename onto it, or by deleting it and making
// it again. The entries stay where they were, selected or not, and nothing is forgotten of
// them: a texture that left the list would have lost what was decoded of it.
TEST_F(FollowFixture, ASaveByRenameOrByDeleteAndCreateKeepsItsEntry) {
    TempDir dir;
    AddTexture(dir, "Ca.bmp");
    AddTexture(dir, "Cb.bmp");
    AddTexture(dir, "Cgone.bmp");
    AddMesh(dir, "m-k-HEAD-1.skn", 2);
    Scan(dir);
    ClickRow(Textures(), 1);
    ASSERT_TRUE(PumpUntil([&] { return Scene().CurrentTexture() == dir.File("Cb.bmp"); }));
    ClickRow(Textures(), 0);
    ASSERT_TRUE(PumpUntil([&] { return Scene().CurrentTexture() == dir.File("Ca.bmp"); }));
    ASSERT_TRUE(Scene().Textures().HasTexture(dir.File("Cb.bmp")));

    // The mesh is deleted, seen missing, and made again.
    const CDirectoryFollower& follower = State().m_follower;
    fs::remove(dir.File("m-k-HEAD-1.skn"));
    ASSERT_TRUE(PumpUntil([&] { return follower.SettlingRemovals() == 1; }));
    AddMesh(dir, "m-k-HEAD-1.skn", 3);
    // Both textures are saved by rename, and a third is removed for good.
    for (const char* name : {"Ca.bmp", "Cb.bmp"}) {
        AddTexture(dir, std::string(name) + ".tmp");
        fs::rename(dir.File(std::string(name) + ".tmp"), dir.File(name));
    }
    fs::remove(dir.File("Cgone.bmp"));

    // Gone once its removal settled, by which time a save's would have too.
    EXPECT_TRUE(PumpUntilListed(Textures(), {"Ca.bmp", "Cb.bmp"}));
    EXPECT_TRUE(PumpUntil([] { return ShownFaces() == 3; }));
    EXPECT_EQ(follower.SettlingRemovals(), 0);
    EXPECT_EQ(EntryNames(Meshes()), Names{"m-k-HEAD-1.skn"});
    EXPECT_EQ(SelectedName(Meshes()), "m-k-HEAD-1.skn");
    EXPECT_EQ(SelectedName(Textures()), "Ca.bmp");
    EXPECT_TRUE(Scene().Textures().HasTexture(dir.File("Cb.bmp")));
    EXPECT_TRUE(BoxesAbout(m_boxes, dir).empty());
}

TEST_F(FollowFixture, ADirectoryWithNoHeadFileAtFirstListsTheOneItGets) {
    TempDir dir;
    dir.Write("readme.txt", "x");
    Scan(dir);
    ASSERT_EQ(Meshes()->GetCount(), 0u);
    ASSERT_EQ(Scene().Meshes(), nullptr);

    AddMesh(dir, "m-k-HEAD-1.skn", 3);
    AddTexture(dir, "Ca.bmp");
    EXPECT_TRUE(PumpUntilListed(Meshes(), {"m-k-HEAD-1.skn"}));
    EXPECT_TRUE(PumpUntilListed(Textures(), {"Ca.bmp"}));
    // Listed, not loaded: the user chooses.
    EXPECT_EQ(Meshes()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Scene().Meshes(), nullptr);
    EXPECT_EQ(Scene().CurrentTexture(), "");

    ClickRow(Meshes(), 0);
    EXPECT_TRUE(PumpUntil([] { return ShownFaces() == 3; }));
    ClickRow(Textures(), 0);
    EXPECT_TRUE(PumpUntil([&] { return Scene().CurrentTexture() == dir.File("Ca.bmp"); }));
}

// The shown files go: each says so in its box and stays on screen, its entry leaves, and no
// other entry is chosen in its place. Made again, the mesh is selected and shown anew.
TEST_F(FollowFixture, AShownFileThatGoesLeavesItsListAndComesBackSelected) {
    TempDir dir;
    AddMesh(dir, "m-k-HEAD-1.skn", 3);
    AddMesh(dir, "m-k-HEAD-2.skn", 1);
    AddTexture(dir, "Ca.bmp");
    AddTexture(dir, "Cb.bmp");
    Scan(dir);
    const std::string mesh = dir.File("m-k-HEAD-1.skn");
    const std::string texture = dir.File("Ca.bmp");
    const MeshGeneration meshShown = Scene().ShownMeshGeneration();

    fs::remove(mesh);
    fs::remove(texture);
    EXPECT_TRUE(PumpUntilListed(Meshes(), {"m-k-HEAD-2.skn"}));
    EXPECT_TRUE(PumpUntilListed(Textures(), {"Cb.bmp"}));
    EXPECT_EQ(Meshes()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Textures()->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(PumpUntil([&] { return RemovalBoxes(m_boxes, mesh) == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return RemovalBoxes(m_boxes, texture) == 1; }));
    EXPECT_EQ(ShownFaces(), 3);
    EXPECT_EQ(Scene().ShownMeshGeneration(), meshShown);
    EXPECT_EQ(Scene().CurrentTexture(), texture);
    EXPECT_TRUE(Scene().Textures().HasTexture(texture));

    AddMesh(dir, "m-k-HEAD-1.skn", 5);
    EXPECT_TRUE(PumpUntilListed(Meshes(), {"m-k-HEAD-1.skn", "m-k-HEAD-2.skn"}));
    EXPECT_EQ(SelectedName(Meshes()), "m-k-HEAD-1.skn");
    EXPECT_TRUE(PumpUntil([] { return ShownFaces() == 5; }));
    EXPECT_EQ(RemovalBoxes(m_boxes, mesh), 1u);
}

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
