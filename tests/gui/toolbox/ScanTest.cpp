// The directory scan in the real application: File > "&Open..." through the scan into the
// Tool Box's lists and the scene, choosing entries with mouse and keys, closing the Tool Box.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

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
#include "scan/DirectoryEntries.h"
#include "scan/EntryKind.h"
#include "scene/CSceneManager.h"

using namespace kelo;

using namespace kelo::scan;

namespace {

CSceneManager* Scene() {
    return &wxGetApp().Scene();
}

// The Tool Box opened by a scan when an earlier test closed it.
class ScanFixture : public ReadyViewTest {
protected:
    // A fatal failure inside the base SetUp only returns from that function; the macro makes it
    // end this one too.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ReadyViewTest::SetUp());
        if (wxGetApp().Form()->ToolBox() == nullptr) {
            // Used for its side effect: the Tool Box opens even though the path cannot be scanned.
            // This also puts up a message box, so tests compare box counts with an earlier count
            // or look only at boxes about their own directory.
            ScanDirectory(*wxGetApp().Form(), "/nonexistent");
        }
        ASSERT_NE(ShownHeadPage(), nullptr);
    }
};

// Files are created out of order, so the expected lists show sorting as well as filtering. Both
// all-lower and all-upper extensions are accepted.
TEST_F(ScanFixture, ListsTheHeadFilesAndShowsTheFirstOfEach) {
    TempDir dir;
    AddTexture(dir, "Cb.bmp");
    AddTexture(dir, "cFACE.BMP");
    AddTexture(dir, "Ca.bmp");
    // Entries are picked by name alone, so a directory with a fitting name is listed among the
    // textures.
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() / "Cdir.bmp"));
    // Left out for lacking the leading C; Cx.Bmp and m-k-HEAD-03.Skn are left out for their
    // mixed-case extensions, and the BODY mesh for not being a head.
    AddTexture(dir, "face.bmp");
    AddTexture(dir, "Cx.Bmp");
    AddMesh(dir, "m-k-HEAD-02.skn", 3);
    AddMesh(dir, "m-k-HEAD-01.SKN", 2);
    AddMesh(dir, "m-k-BODY-01.skn", 5);
    AddMesh(dir, "m-k-HEAD-03.Skn", 4);
    dir.Write("notes.txt", "x");

    EXPECT_TRUE(ScanDirectory(*wxGetApp().Form(), dir.Path()));

    CHeadPage* page = ShownHeadPage();
    EXPECT_EQ(EntryNames(page->TextureList()),
              (std::vector<std::string>{"Ca.bmp", "Cb.bmp", "Cdir.bmp", "cFACE.BMP"}));
    EXPECT_EQ(EntryNames(page->MeshList()),
              (std::vector<std::string>{"m-k-HEAD-01.SKN", "m-k-HEAD-02.skn"}));
    EXPECT_EQ(CHeadPage::EntryAt(page->MeshList(), 1)->Path(), dir.File("m-k-HEAD-02.skn"));
    EXPECT_EQ(page->TextureList()->GetSelection(), 0);
    EXPECT_EQ(page->MeshList()->GetSelection(), 0);
    // The scan state keeps the directory with a slash at its end, so /tmp/x is held as /tmp/x/.
    EXPECT_EQ(wxGetApp().ScanState().m_strDirectory, dir.Path().string() + "/");

    // The scene has the texture paths in the order they were found, and shows the first
    // entry of each list.
    std::vector<std::string> found;
    // Reads the directory again to learn its own order, which may differ from the sorted order of
    // the list; this holds as long as nothing changes the directory in between.
    for (const std::string& name : ListDirectoryEntries(dir.Path())) {
        if (ClassifyEntryName(name) == EntryKind::HeadTexture) {
            found.push_back(dir.File(name));
        }
    }
    EXPECT_EQ(Scene()->RegisteredTextures(), found);
    EXPECT_EQ(Scene()->CurrentTexture(), dir.File("Ca.bmp"));
    // The 2 faces belong to m-k-HEAD-01.SKN: the first in the list is shown, not the first
    // created, which has 3.
    EXPECT_EQ(ShownFaces(), 2);
    EXPECT_TRUE(BoxesAbout(m_boxes, dir).empty());
}

TEST_F(ScanFixture, ASecondScanReplacesAndFreesEverything) {
    TempDir first;
    AddTexture(first, "Ca.bmp");
    AddTexture(first, "Cb.bmp");
    AddMesh(first, "m-a-HEAD-1.skn", 1);
    TempDir second;
    AddMesh(second, "m-b-HEAD-1.skn", 2);
    TempDir empty;
    empty.Write("readme.txt", "x");

    ScanDirectory(*wxGetApp().Form(), first.Path());
    EXPECT_EQ(ShownHeadPage()->TextureList()->GetCount() + ShownHeadPage()->MeshList()->GetCount(),
              3u);
    // The entries must be adopted while the lists still hold them. The count of live ones dropping
    // to 0 after the next scan then shows that the lists freed them instead of just dropping their
    // rows.
    CountedEntries firstEntries;
    firstEntries.Adopt(ShownHeadPage()->MeshList());
    firstEntries.Adopt(ShownHeadPage()->TextureList());

    ScanDirectory(*wxGetApp().Form(), second.Path());
    EXPECT_EQ(firstEntries.Live(), 0u);
    CountedEntries secondEntries;
    secondEntries.Adopt(ShownHeadPage()->MeshList());
    EXPECT_EQ(ShownHeadPage()->TextureList()->GetCount(), 0u);
    EXPECT_EQ(EntryNames(ShownHeadPage()->MeshList()), std::vector<std::string>{"m-b-HEAD-1.skn"});
    EXPECT_EQ(ShownFaces(), 2);
    // The second directory has no texture, so an empty result means that the scan clears the
    // registered paths and does not add to them.
    EXPECT_TRUE(Scene()->RegisteredTextures().empty());

    // Nothing to list: the lists empty, and nothing of the directory before stays on screen.
    ScanDirectory(*wxGetApp().Form(), empty.Path());
    EXPECT_EQ(secondEntries.Live(), 0u);
    EXPECT_EQ(ShownHeadPage()->MeshList()->GetCount(), 0u);
    EXPECT_EQ(Scene()->Meshes(), nullptr);
    EXPECT_FALSE(Scene()->MeshLoaded() && Scene()->Meshes() != nullptr);
    EXPECT_EQ(Scene()->CurrentTexture(), "");
    EXPECT_TRUE(BoxesAbout(m_boxes, first).empty());
}

// A path that is no directory says so and changes nothing; one that cannot be read says so
// and leaves the lists empty.
TEST_F(ScanFixture, APathThatIsNoReadableDirectoryIsReportedInABox) {
    TempDir dir;
    AddMesh(dir, "m-a-HEAD-1.skn", 1);
    ScanDirectory(*wxGetApp().Form(), dir.Path());
    ASSERT_EQ(ShownHeadPage()->MeshList()->GetCount(), 1u);

    // One path does not exist and the other exists but is a mesh file. In both cases the list
    // keeps its 1 mesh and the scan state its directory.
    const struct {
        std::string path;
        const char* says;
    } cases[] = {{dir.File("missing"), "No such directory."},
                 {dir.File("m-a-HEAD-1.skn"), "This is not a directory."}};
    for (const auto& c : cases) {
        // Boxes pile up over the whole test, so each case counts from where it starts.
        const size_t before = m_boxes.Count();
        ScanDirectory(*wxGetApp().Form(), c.path);
        EXPECT_EQ(ShownHeadPage()->MeshList()->GetCount(), 1u) << c.path;
        EXPECT_EQ(wxGetApp().ScanState().m_strDirectory, dir.Path().string() + "/");
        ASSERT_EQ(m_boxes.Count(), before + 1) << c.path;
        EXPECT_EQ(m_boxes.Boxes().back().text, c.path + "\n\n" + c.says);
    }
    // Root passes permission checks, so the locked directory would be read after all. The skip
    // returns from the test here, after the cases above have been checked.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every directory";
    }
    TempDir locked;
    // The mesh has to be written before the permissions go, as nothing can be created in the
    // directory afterwards.
    AddMesh(locked, "m-b-HEAD-1.skn", 1);
    std::filesystem::permissions(locked.Path(), std::filesystem::perms::none);
    const size_t before = m_boxes.Count();
    ScanDirectory(*wxGetApp().Form(), locked.Path());
    // Given back before any assertion can return from the test, since the TempDir must be able to
    // empty the directory when it is destroyed.
    std::filesystem::permissions(locked.Path(), std::filesystem::perms::owner_all);
    // Unlike the two paths above, a directory that exists but cannot be read replaces the old
    // listing, so the earlier mesh is gone.
    EXPECT_EQ(ShownHeadPage()->MeshList()->GetCount(), 0u);
    ASSERT_EQ(m_boxes.Count(), before + 1);
    EXPECT_NE(m_boxes.Boxes().back().text.find("cannot be read"), std::string::npos);
}

TEST_F(ScanFixture, ClickingAndArrowingThroughTheMeshListLoadsEachMesh) {
    TempDir dir;
    // Mesh number n has n faces, so the face count alone tells which mesh is on screen.
    for (int faces = 1; faces <= 4; ++faces) {
        AddMesh(dir, "m-a-HEAD-" + std::to_string(faces) + ".skn", faces);
    }
    ScanDirectory(*wxGetApp().Form(), dir.Path());
    EXPECT_EQ(ShownFaces(), 1);
    wxListBox* meshes = ShownHeadPage()->MeshList();

    // The click also gives the list the keyboard focus that the key presses below depend on. Row 2
    // is the third mesh, with 3 faces.
    ClickRow(meshes, 2);
    EXPECT_TRUE(PumpUntil([] { return ShownFaces() == 3; }));
    EXPECT_EQ(meshes->GetSelection(), 2);

    wxUIActionSimulator keys;
    struct Step {
        int key;
        int faces;
    };
    // Starting from row 2, Down reaches the last row with 4 faces, and three times Up leads back
    // to row 0 with 1 face.
    for (const Step& step :
         {Step{WXK_DOWN, 4}, Step{WXK_UP, 3}, Step{WXK_UP, 2}, Step{WXK_UP, 1}}) {
        keys.Char(step.key);
        // Each mesh must be on screen before the next key is sent; otherwise a step could be
        // passed over without its load being seen.
        EXPECT_TRUE(PumpUntil([&] { return ShownFaces() == step.faces; }))
            << "expected the mesh of " << step.faces << " faces";
    }
    EXPECT_TRUE(BoxesAbout(m_boxes, dir).empty());
}

// A first mesh that cannot be read is reported once; the lists stay, and the next entry loads.
TEST_F(ScanFixture, AnUnreadableFirstMeshIsReportedAndTheListsStay) {
    TempDir dir;
    // Sorts ahead of m-b-HEAD-1.skn, so this is the mesh that the scan tries to show.
    dir.Write("m-a-HEAD-1.skn", "not a mesh");
    AddMesh(dir, "m-b-HEAD-1.skn", 3);
    ScanDirectory(*wxGetApp().Form(), dir.Path());

    const std::vector<platform::MessageBoxRequest> boxes = BoxesAbout(m_boxes, dir);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error loading SKN file");
    // ShownFaces() gives -1 here, where no mesh could be loaded.
    EXPECT_EQ(ShownFaces(), -1);
    EXPECT_EQ(EntryNames(ShownHeadPage()->MeshList()),
              (std::vector<std::string>{"m-a-HEAD-1.skn", "m-b-HEAD-1.skn"}));

    ClickRow(ShownHeadPage()->MeshList(), 1);
    EXPECT_TRUE(PumpUntil([] { return ShownFaces() == 3; }));
    // Still the one box from the scan: loading the good mesh neither reports anything nor repeats
    // the first error.
    EXPECT_EQ(BoxesAbout(m_boxes, dir).size(), 1u);
}

TEST_F(ScanFixture, ClickingATextureMakesItCurrent) {
    TempDir dir;
    AddTexture(dir, "Ca.bmp");
    AddTexture(dir, "Cb.bmp");
    ScanDirectory(*wxGetApp().Form(), dir.Path());
    EXPECT_EQ(Scene()->CurrentTexture(), dir.File("Ca.bmp"));
    // The scan has already made row 0 current, so row 1 is clicked to make a change that can be
    // seen.
    ClickRow(ShownHeadPage()->TextureList(), 1);
    EXPECT_TRUE(PumpUntil([&] { return Scene()->CurrentTexture() == dir.File("Cb.bmp"); }));
}

// The user closed the Tool Box: the view forgets it, and the next scan opens a new one.
TEST_F(ScanFixture, ScanningAfterTheToolBoxWasClosedOpensItAgain) {
    TempDir dir;
    AddTexture(dir, "Ca.bmp");
    AddMesh(dir, "m-a-HEAD-1.skn", 2);
    ScanDirectory(*wxGetApp().Form(), dir.Path());
    // The weak reference turns null when the dialog is destroyed, which lets the test follow it
    // past Close() without a dangling pointer.
    wxWeakRef<CToolBoxDlg> closed(wxGetApp().Form()->ToolBox());
    CountedEntries counted;
    counted.Adopt(closed->HeadPage()->MeshList());
    counted.Adopt(closed->HeadPage()->TextureList());
    ASSERT_EQ(counted.Live(), 2u);

    closed->Close();
    // Checked without serving events: the form forgets the Tool Box during Close() itself, while
    // the window object goes only once events are served, hence the wait on the next line.
    EXPECT_EQ(wxGetApp().Form()->ToolBox(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !closed; }));
    EXPECT_EQ(counted.Live(), 0u);

    // Puts another mesh in place of the scanned one, so that the faces checked at the end depend
    // on the new scan loading its own mesh.
    ASSERT_TRUE(Scene()->LoadSkn(std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-01.skn"));
    ScanDirectory(*wxGetApp().Form(), dir.Path());
    CToolBoxDlg* box = wxGetApp().Form()->ToolBox();
    ASSERT_NE(box, nullptr);
    // Showing and placing a window is finished by the window system, so both are waited for before
    // the size is checked.
    EXPECT_TRUE(
        PumpUntil([&] { return box->IsShownOnScreen() && box->GetPosition() == wxPoint(0, 0); }));
    EXPECT_EQ(box->GetSize(), wxSize(230, 300));
    EXPECT_EQ(EntryNames(box->HeadPage()->MeshList()), std::vector<std::string>{"m-a-HEAD-1.skn"});
    EXPECT_EQ(ShownFaces(), 2);
    EXPECT_EQ(Scene()->CurrentTexture(), dir.File("Ca.bmp"));
}

// Names that are not valid UTF-8 are shown with a replacement character and loaded exactly.
TEST_F(ScanFixture, LoadsNamesThatAreNotUtf8Exactly) {
    TempDir dir;
    // The byte FF occurs nowhere in valid UTF-8. In these literals the hex escapes end at '-', 't'
    // and '.', which are not hex digits; a letter from a to f there would be taken into the
    // escape.
    const std::string mesh = "m-\xFF-HEAD-1.skn";
    const std::string texture = "C\xE9t\xE9.bmp";
    AddMesh(dir, mesh, 3);
    AddTexture(dir, texture);
    ScanDirectory(*wxGetApp().Form(), dir.Path());
    // The bytes EF BF BD are U+FFFD, the replacement character. It appears only in the label: the
    // entry's path keeps the original byte, without which the file could not be opened.
    EXPECT_EQ(ShownHeadPage()->MeshList()->GetString(0),
              wxString::FromUTF8("m-\xEF\xBF\xBD-HEAD-1.skn"));
    EXPECT_EQ(CHeadPage::EntryAt(ShownHeadPage()->MeshList(), 0)->Path(), dir.File(mesh));
    EXPECT_EQ(ShownFaces(), 3);
    EXPECT_EQ(Scene()->CurrentTexture(), dir.File(texture));
    EXPECT_TRUE(BoxesAbout(m_boxes, dir).empty());
}

TEST_F(ScanFixture, TheDirectoryDialogScansWhatIsChosenAndCancelChangesNothing) {
    TempDir dir;
    AddMesh(dir, "m-a-HEAD-1.skn", 2);
    AddTexture(dir, "Ca.bmp");
    ScanDirectory(*wxGetApp().Form(), dir.Path());
    TempDir other;
    AddMesh(other, "m-b-HEAD-1.skn", 3);

    wxString message;
    // Drops earlier answers and records, so that the count of 1 below covers this dialog alone.
    DialogAnswers::Clear();
    // The answer is queued before the call that opens the dialog, and it captures by reference, so
    // the message can be checked after the dialog has gone.
    DialogAnswers::Queue([&](wxDialog* dialog) {
        message = static_cast<wxDirDialog*>(dialog)->GetMessage();
        return wxID_CANCEL;
    });
    SelectAndScanDirectory(*wxGetApp().Form(), wxTheApp->GetTopWindow());
    EXPECT_EQ(DialogAnswers::Seen().size(), 1u);
    EXPECT_EQ(message, "Select Directory");
    EXPECT_EQ(EntryNames(ShownHeadPage()->MeshList()), std::vector<std::string>{"m-a-HEAD-1.skn"});
    EXPECT_EQ(wxGetApp().ScanState().m_strDirectory, dir.Path().string() + "/");
    EXPECT_EQ(ShownFaces(), 2);

    DialogAnswers::Queue([&](wxDialog* dialog) {
        // Naming the base class in the call below runs its version of SetPath even where the
        // dialog overrides it, so the stored path is set directly.
        auto* chooser = static_cast<wxDirDialog*>(dialog);
        // What the toolkit's own dialog records when the user accepts a folder.
        chooser->wxDirDialogBase::SetPath(other.Path().string());
        return wxID_OK;
    });
    SelectAndScanDirectory(*wxGetApp().Form(), wxTheApp->GetTopWindow());
    EXPECT_EQ(EntryNames(ShownHeadPage()->MeshList()), std::vector<std::string>{"m-b-HEAD-1.skn"});
    EXPECT_EQ(ShownFaces(), 3);
}

}  // namespace

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
