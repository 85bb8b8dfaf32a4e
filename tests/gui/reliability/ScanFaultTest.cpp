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
#include "SpecialFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/DirectoryScan.h"
#include "app/HeadListEntry.h"
#include "app/ShowPath.h"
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

TEST_F(ScanFaults, LinkLoopsAreListedFailToLoadFifosAreLeftOutAndTheRestIsUsable) {
    TempDir dir;
    const fs::path base = dir.Path();
    fs::create_symlink("m-a-HEAD-0b.skn", base / "m-a-HEAD-0a.skn");
    fs::create_symlink("m-a-HEAD-0a.skn", base / "m-a-HEAD-0b.skn");
    fs::create_symlink("C0self.bmp", base / "C0self.bmp");
    // A directory that contains itself: the scan must not go down it.
    fs::create_symlink(".", base / "Cdeeper.bmp");
    // Their writers hold them open: reading them would wait for ever. Left out of the lists.
    HeldFifo fifoMesh(dir.File("m-a-HEAD-0c.skn"));
    HeldFifo fifoTexture(dir.File("C0fifo.bmp"));
    fs::create_symlink("/dev/zero", base / "C0zero.bmp");
    AddMesh(dir, "m-a-HEAD-1.skn", 4);
    AddTexture(dir, "C1.bmp");

    EXPECT_TRUE(ScanDirectory(*wxGetApp().Form(), dir.Path()));
    ASSERT_NE(ShownHeadPage(), nullptr);
    EXPECT_EQ(EntryNames(ShownHeadPage()->MeshList()),
              (std::vector<std::string>{"m-a-HEAD-0a.skn", "m-a-HEAD-0b.skn", "m-a-HEAD-1.skn"}));
    EXPECT_EQ(EntryNames(ShownHeadPage()->TextureList()),
              (std::vector<std::string>{"C0self.bmp", "C1.bmp", "Cdeeper.bmp"}));

    // The first mesh is a loop: the one box of a failed load, and nothing drawn.
    ASSERT_EQ(BoxesAbout(m_boxes, dir).size(), 1u);
    EXPECT_EQ(BoxesAbout(m_boxes, dir)[0].caption, "Error loading SKN file");
    EXPECT_EQ(ShownFaces(), -1);

    // Asked for by name all the same, the FIFO is refused at once, saying what it is.
    EXPECT_FALSE(Scene()->LoadSkn(dir.File("m-a-HEAD-0c.skn")));
    ASSERT_EQ(BoxesAbout(m_boxes, dir).size(), 2u);
    EXPECT_EQ(BoxesAbout(m_boxes, dir)[1].text, "Error\na FIFO, not a regular file");
    EXPECT_EQ(ShownFaces(), -1);
    EXPECT_TRUE(Scene()->LoadSkn(dir.File("m-a-HEAD-1.skn")));
    EXPECT_EQ(ShownFaces(), 4);
    Scene()->SelectTexture(dir.File("C1.bmp"));
    EXPECT_EQ(Scene()->CurrentTexture(), dir.File("C1.bmp"));
    EXPECT_EQ(BoxesAbout(m_boxes, dir).size(), 2u);
}

// A name with a newline and escape sequences reaches the status bar and the boxes as one line
// of text, its controls escaped.
TEST_F(ScanFaults, ANameWithANewlineAndEscapesIsShownOnOneLine) {
    TempDir dir;
    const std::string hostile = "\nsaved\x1b[2J\x1b]0;owned\x07";
    const std::string shown = "\\nsaved\\x1b[2J\\x1b]0;owned\\x07";
    dir.Write("m-a" + hostile + "-HEAD-01.skn", "not a mesh");
    AddTexture(dir, "C" + hostile + ".bmp");

    EXPECT_TRUE(ScanDirectory(*wxGetApp().Form(), dir.Path()));
    ASSERT_NE(ShownHeadPage(), nullptr);
    // The list keeps the name's bytes to load, and shows it escaped.
    EXPECT_EQ(EntryNames(ShownHeadPage()->MeshList()),
              std::vector<std::string>{"m-a" + hostile + "-HEAD-01.skn"});
    EXPECT_EQ(std::string(ShownHeadPage()->MeshList()->GetString(0).utf8_str()),
              "m-a" + shown + "-HEAD-01.skn");
    CAppFrameWnd& frame = *wxGetApp().MainFrame();
    const auto plain = [](const std::string& text) {
        return text.find_first_of("\n\x1b\x07") == std::string::npos;
    };
    ASSERT_TRUE(PumpUntil([&] {
        return frame.StatusText(CAppFrameWnd::STATUS_EVENT).find(shown) != std::string::npos;
    })) << frame.StatusText(CAppFrameWnd::STATUS_EVENT);
    EXPECT_EQ(
        frame.StatusText(CAppFrameWnd::STATUS_EVENT).rfind("m-a" + shown + "-HEAD-01.skn: ", 0),
        0u);
    EXPECT_TRUE(plain(frame.StatusText(CAppFrameWnd::STATUS_EVENT)));
    ASSERT_TRUE(PumpUntil([&] {
        return frame.StatusText(CAppFrameWnd::STATUS_SHOWN).find("C" + shown + ".bmp") !=
               std::string::npos;
    })) << frame.StatusText(CAppFrameWnd::STATUS_SHOWN);
    EXPECT_TRUE(plain(frame.StatusText(CAppFrameWnd::STATUS_SHOWN)));

    // A path that is not there: the box names it on its first line.
    const size_t before = m_boxes.Boxes().size();
    ShowPath(*wxGetApp().Form(), dir.File("gone" + hostile + ".skn"));
    ASSERT_EQ(m_boxes.Boxes().size(), before + 1);
    const std::string text = m_boxes.Boxes().back().text;
    EXPECT_EQ(text.substr(0, text.find('\n')), dir.File("gone" + shown + ".skn"));
}

// A texture named on its own that cannot be read says why in the status bar, whether the
// naming rules list it (chosen in the list) or leave it out (read by the path as given).
TEST_F(ScanFaults, ATextureShownByItsPathThatCannotBeReadSaysWhy) {
    TempDir dir;
    AddMesh(dir, "m-a-HEAD-1.skn", 2);
    AddTexture(dir, "C1.bmp");
    dir.Write("C2.bmp", "BM");
    dir.Write("skin.bmp", "BM");
    CAppFrameWnd& frame = *wxGetApp().MainFrame();
    for (const char* name : {"C2.bmp", "skin.bmp"}) {
        SCOPED_TRACE(name);
        ShowPath(*wxGetApp().Form(), dir.File(name));
        EXPECT_EQ(Scene()->CurrentTexture(), dir.File(name));
        const std::string expected = std::string(name) + ": not a BMP file";
        EXPECT_EQ(Scene()->LastNotice().text, expected);
        EXPECT_TRUE(PumpUntil([&] {
            return frame.StatusText(CAppFrameWnd::STATUS_EVENT) == expected;
        })) << frame.StatusText(CAppFrameWnd::STATUS_EVENT);
    }
    EXPECT_TRUE(BoxesAbout(m_boxes, dir).empty());
}

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
