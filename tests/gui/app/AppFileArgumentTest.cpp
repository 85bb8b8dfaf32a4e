// Started with a path, as a file manager's double click starts the viewer: a directory is
// listed as with --dir; a mesh or texture has its directory listed and is shown, selected
// in its list when the naming rules list it; a path that does not exist is reported in a box
// and the viewer stays open. One run of the program per case (FILE_ARGUMENT_CASE).

#include <gtest/gtest.h>
#include <wx/listbox.h>

#include <cstring>
#include <iterator>
#include <string>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/HeadListEntry.h"
#include "framework/TextureManager.h"
#include "mesh/CMeshList.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

const std::string kDir = KELO_SAMPLES_DIR;

struct Case {
    const char* name;
    std::string arg;
    std::string mesh;         // the file whose mesh is shown; empty: none
    std::string texture;      // the current texture's path
    std::string meshEntry;    // the selected mesh list entry; empty: none selected
    std::string textureEntry; // the selected texture list entry; empty: none selected
    std::string box;          // part of the one message box expected; empty: no box
};

const Case kCases[] = {
    {"listed mesh", kDir + "/m-kelo-HEAD-02.skn", kDir + "/m-kelo-HEAD-02.skn",
     kDir + "/Cskin.bmp", "m-kelo-HEAD-02.skn", "Cskin.bmp", ""},
    {"listed texture", kDir + "/cFACE.BMP", kDir + "/m-kelo-HEAD-01.skn", kDir + "/cFACE.BMP",
     "m-kelo-HEAD-01.skn", "cFACE.BMP", ""},
    {"mesh left out by the naming rules", kDir + "/m-kelo-body-01.skn",
     kDir + "/m-kelo-body-01.skn", kDir + "/Cskin.bmp", "", "Cskin.bmp", ""},
    {"texture left out by the naming rules", kDir + "/skin.tga", kDir + "/m-kelo-HEAD-01.skn",
     kDir + "/skin.tga", "m-kelo-HEAD-01.skn", "", ""},
    {"directory", kDir, kDir + "/m-kelo-HEAD-01.skn", kDir + "/Cskin.bmp", "m-kelo-HEAD-01.skn",
     "Cskin.bmp", ""},
    {"missing path", kDir + "/no-such-HEAD-01.skn", "", "", "", "",
     kDir + "/no-such-HEAD-01.skn\n\nNo such file or directory."},
    {"file of another kind", kDir + "/notes.txt", kDir + "/m-kelo-HEAD-01.skn",
     kDir + "/Cskin.bmp", "m-kelo-HEAD-01.skn", "Cskin.bmp", "not a mesh"},
};

static_assert(FILE_ARGUMENT_CASE < std::size(kCases), "a run for a case that is not there");

const Case& TheCase() {
    return kCases[FILE_ARGUMENT_CASE];
}

std::string SelectedName(wxListBox* list) {
    const HeadListEntry* entry = CHeadPage::EntryAt(list, list->GetSelection());
    return entry != nullptr ? entry->Name() : std::string();
}

// The shown mesh is the one in `path`: same triangles, vertex for vertex.
bool ShowsMeshOf(const std::string& path) {
    const CMeshList* shownList = wxGetApp().Scene().Meshes();
    CMeshList expected;
    if (!expected.ReadSkn(path) || shownList == nullptr || shownList->Count() != 1) {
        return false;
    }
    const CSkinMesh& shown = *shownList->First();
    const CSkinMesh& want = *expected.First();
    return shown.VertexCount() == want.VertexCount() &&
           std::memcmp(shown.Vertices(), want.Vertices(),
                       sizeof(MeshVertex) * static_cast<size_t>(want.VertexCount())) == 0;
}

}  // namespace

TEST(StartWithPath, ShowsWhatThePathNames) {
    const Case& c = TheCase();
    SCOPED_TRACE(c.name);
    ASSERT_NE(wxGetApp().MainFrame(), nullptr);
    CAppForm* form = wxGetApp().Form();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->IsReady());
    CSceneManager& scene = wxGetApp().Scene();

    const std::vector<SeenDialog> boxes = DialogAnswers::Seen();
    if (c.box.empty()) {
        EXPECT_TRUE(boxes.empty()) << boxes.front().message;
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].message.find(c.box), std::string::npos) << boxes[0].message;
        EXPECT_EQ(boxes[0].title, "KeloViewer");
    }

    if (c.mesh.empty()) {
        EXPECT_FALSE(scene.MeshLoaded());
    } else {
        EXPECT_TRUE(scene.MeshLoaded());
        EXPECT_TRUE(ShowsMeshOf(c.mesh));
    }
    EXPECT_EQ(scene.CurrentTexture(), c.texture);
    if (!c.texture.empty()) {
        EXPECT_TRUE(scene.Textures().HasTexture(c.texture));
    }
    if (!c.mesh.empty()) {
        ASSERT_NE(form->ToolBox(), nullptr);
        CHeadPage* page = form->ToolBox()->HeadPage();
        EXPECT_EQ(SelectedName(page->MeshList()), c.meshEntry);
        EXPECT_EQ(SelectedName(page->TextureList()), c.textureEntry);
        // The whole directory is listed, whichever file was named.
        EXPECT_EQ(page->MeshList()->GetCount(), 2u);
        EXPECT_EQ(page->TextureList()->GetCount(), 2u);
    }
    // The viewer goes on drawing.
    EXPECT_TRUE(PumpFrames(5));
    EXPECT_NE(wxGetApp().MainFrame(), nullptr);
}

int main(int argc, char** argv) {
    GuiRunOptions options;
    options.appArgs = {TheCase().arg};
    return RunGuiTests(argc, argv, options);
}
