// The status bar on the real application at the main window's starting width: what each field
// gets of the width, the shortened names, the tooltips, and the reasons it gives.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <string>
#include <utility>
#include <vector>

#include "GuiHarness.h"
#include "ImageFiles.h"
#include "ScanChecks.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CStatusBar.h"
#include "app/CViewerApp.h"
#include "app/DirectoryScan.h"
#include "app/StatusText.h"
#include "app/WxText.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

// The directory the program is started on.
TempDir* g_dir = nullptr;

CSceneManager& Scene() {
    return wxGetApp().Scene();
}
CAppForm& Form() {
    return *wxGetApp().Form();
}
CAppFrameWnd& Frame() {
    return *wxGetApp().MainFrame();
}

void ScanTheDirectory() {
    ScanDirectory(Form(), g_dir->Path().string());
}

}  // namespace

int main(int argc, char** argv) {
    TempDir dir;
    AddMesh(dir, "m-a-HEAD-1.skn", 1);
    AddTexture(dir, "Ca.bmp");
    g_dir = &dir;
    return RunGuiTests(argc, argv, {{"--dir", dir.Path().string()}, OwnDisplay::Private});
}

// At the window's starting width the pointer field holds the longest pointer text whole
// while the pointer is over the mesh, and the field of what is shown gives way to it; with
// the pointer elsewhere that field shortens its file names in the middle, keeping the
// texture's size at the end. Every field's whole text is its tooltip.
TEST(StatusBar, AtTheStartingWidthThePointerFieldFitsAndTheNamesGiveWay) {
    const TempDir other;
    other.Write("m-kelorathersomewhatlong-HEAD-01-with-a-long-tail.skn",
                SknText(SknMesh::Square(1.0f)));
    AddTexture(other, "Cskin-with-a-long-name.bmp");
    // The run's window has its starting size.
    ASSERT_EQ(Frame().GetSize().x, 380);
    ScanDirectory(Form(), other.Path().string());
    Scene().View().Reset(Form().Device());
    auto* bar = dynamic_cast<CStatusBar*>(Frame().GetStatusBar());
    ASSERT_NE(bar, nullptr);
    const std::string whole =
        "m-kelorathersomewhatlong-HEAD-01-with-a-long-tail.skn, 2 faces  |  "
        "Cskin-with-a-long-name.bmp 4 x 4";
    ASSERT_TRUE(PumpUntil([&] { return Frame().StatusText(CAppFrameWnd::STATUS_SHOWN) == whole; }))
        << Frame().StatusText(CAppFrameWnd::STATUS_SHOWN);
    const auto fieldRect = [bar](int field) {
        wxRect rect;
        bar->GetFieldRect(field, rect);
        return rect;
    };
    const auto shownText = [bar] { return bar->GetStatusText(CStatusBar::SHOWN); };

    // Away from the view: the names are shortened in the middle until the text fits.
    wxUIActionSimulator sim;
    sim.MouseMove(Frame().GetScreenPosition() + wxPoint(-20, -20));
    ASSERT_TRUE(PumpUntil([] { return Frame().StatusText(CAppFrameWnd::STATUS_POINTER).empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return shownText().Find(wxString::FromUTF8("\xE2\x80\xA6")) > 0; }))
        << shownText();
    EXPECT_TRUE(shownText().StartsWith("m-kelo")) << shownText();
    EXPECT_TRUE(shownText().EndsWith(".bmp 4 x 4")) << shownText();
    EXPECT_NE(shownText().Find(".skn, 2 faces  |  C"), wxNOT_FOUND) << shownText();
    EXPECT_LE(bar->GetTextExtent(shownText()).x, fieldRect(CStatusBar::SHOWN).width);

    // Over the mesh the pointer field has room for the longest text of either view.
    CRenderControl* control = Form().RenderControl();
    const wxSize client = control->GetClientSize();
    sim.MouseMove(control->ClientToScreen(wxPoint(client.x / 2, client.y / 2)));
    ASSERT_TRUE(PumpUntil([] {
        return Frame().StatusText(CAppFrameWnd::STATUS_POINTER).rfind("Face ", 0) == 0;
    })) << Frame().StatusText(CAppFrameWnd::STATUS_POINTER);
    PumpFrames(2);
    const wxRect pointer = fieldRect(CStatusBar::POINTER);
    EXPECT_LE(pointer.GetRight(), bar->GetClientSize().x);
    for (const std::string& text : LongestPointerTexts()) {
        EXPECT_LE(bar->GetTextExtent(ToWx(text)).x, pointer.width) << text;
    }
    EXPECT_EQ(bar->GetStatusText(CStatusBar::POINTER),
              ToWx(Frame().StatusText(CAppFrameWnd::STATUS_POINTER)));

    // The tooltips: the shown field's whole text, and a long notice whole.
    const std::string notice =
        "Cskin-with-a-long-name.bmp: truncated BMP file, showing the last good texture";
    // Off the mesh again, where the shown field has its room back: over it, at the starting
    // width, the pointer field leaves the shown field only a sliver.
    sim.MouseMove(Frame().GetScreenPosition() + wxPoint(-20, -20));
    ASSERT_TRUE(PumpUntil([] { return Frame().StatusText(CAppFrameWnd::STATUS_POINTER).empty(); }));
    Frame().SetStatusEvent(notice);
    // Nothing else (the Tool Box) over the status bar, which the pointer is to reach.
    Frame().Raise();
    for (const auto& [field, text] :
         {std::pair{CStatusBar::SHOWN, whole}, std::pair{CStatusBar::EVENT, notice}}) {
        PumpFrames(2);
        const wxRect rect = fieldRect(field);
        ASSERT_GT(rect.width, 4) << field;
        sim.MouseMove(bar->ClientToScreen(rect.GetPosition() + wxPoint(1, rect.height / 2)));
        PumpFrames(1);
        sim.MouseMove(bar->ClientToScreen(rect.GetPosition() + wxPoint(3, rect.height / 2)));
        EXPECT_TRUE(PumpUntil([&] { return bar->GetToolTipText() == ToWx(text); }))
            << field << ": " << bar->GetToolTipText();
    }
    ScanTheDirectory();
}

// A texture that cannot be decoded, shown first when its directory is opened, says why in
// the status bar, as a failed reload does.
TEST(StatusBar, AnUndecodableFirstTextureSaysWhy) {
    const TempDir other;
    AddMesh(other, "m-a-HEAD-1.skn", 1);
    std::vector<uint8_t> rle = EncodeBmp(TestImage::Pattern(2, 2, {0x302010}));
    rle[30] = 1;  // the header's compression: 8-bit run-length
    WriteFile(other.Path() / "C10_rle8.bmp", rle);
    ScanDirectory(Form(), other.Path().string());
    EXPECT_TRUE(PumpUntil([] {
        return Frame().StatusText(CAppFrameWnd::STATUS_EVENT) ==
               "C10_rle8.bmp: RLE-compressed BMP (8-bit run-length) is not supported";
    })) << Frame().StatusText(CAppFrameWnd::STATUS_EVENT);
    EXPECT_NE(Frame().StatusText(CAppFrameWnd::STATUS_SHOWN).find("C10_rle8.bmp not loaded"),
              std::string::npos);
    ScanTheDirectory();
}
