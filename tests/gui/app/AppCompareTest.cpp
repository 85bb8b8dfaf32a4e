// The compare on the real window: after a save of the shown texture, C splits the view with
// the texture as it was left of the line and as it is right of it; the line follows a drag
// of its handle and the pointer while Shift is held; C and Esc end it. The same split
// compares two textures of the list, chosen with Ctrl+click in the Tool Box or Shift+Page Down.

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "GuiHarness.h"
#include "ImageFiles.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CHeadPage.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

CAppForm& Form() {
    return *wxGetApp().Form();
}
CAppFrameWnd& Frame() {
    return *wxGetApp().MainFrame();
}
CSceneManager& Scene() {
    return wxGetApp().Scene();
}

std::string TexturePath(const char* name) {
    return (g_dir / name).string();
}

void WriteSolidBmp(const std::string& path, uint32_t rgb) {
    WriteFile(path, EncodeBmp(TestImage::Pattern(4, 4, {rgb})));
}

// The menu item's state after the menu has asked for it, as when it opens.
wxMenuItem* MenuItem(int id) {
    wxMenu* menu = nullptr;
    wxMenuItem* item = Frame().GetMenuBar()->FindItem(WxId(id), &menu);
    if (item != nullptr) {
        menu->UpdateUI();
    }
    return item;
}

// The back buffer's pixel at `share` of the width on the middle row shows the solid colour
// `rgb` (one full channel) as the light leaves it.
bool ShowsAt(const TestImage& frame, float share, uint32_t rgb) {
    if (frame.width == 0) {
        return false;
    }
    const int x =
        std::clamp(static_cast<int>(share * static_cast<float>(frame.width)), 0, frame.width - 1);
    const size_t at = (static_cast<size_t>(frame.height / 2) * frame.width + x) * 4;
    for (int channel = 0; channel < 3; ++channel) {
        const bool wanted = ((rgb >> (16 - 8 * channel)) & 0xFF) != 0;
        const int c = frame.rgba[at + channel];
        if (wanted ? c < 150 : c > 60) {
            return false;
        }
    }
    return true;
}

// Frames are drawn until the view shows `left` at a quarter of its width and `right` at
// three quarters.
bool SplitShows(uint32_t left, uint32_t right) {
    return PumpUntil([&] {
        PumpFrames(1);
        const TestImage frame = ViewBackBuffer();
        return ShowsAt(frame, 0.25f, left) && ShowsAt(frame, 0.75f, right);
    });
}

// The split line's handle on the screen.
wxPoint HandleOnScreen() {
    const wxSize size = Form().RenderControl()->GetClientSize();
    const DeviceRect handle = Scene().Compare().HandleRect(size.x, size.y);
    return Form().RenderControl()->ClientToScreen(
        wxPoint(handle.x + handle.width / 2, handle.y + handle.height / 2));
}

wxPoint RenderPointOnScreen(float share) {
    const wxSize size = Form().RenderControl()->GetClientSize();
    return Form().RenderControl()->ClientToScreen(
        wxPoint(static_cast<int>(share * static_cast<float>(size.x)), size.y / 4));
}

}  // namespace

TEST(Compare, AfterASaveTheSplitShowsBeforeLeftAndAfterRightFollowsItsHandleAndEndsOnEsc) {
    ASSERT_EQ(Scene().CurrentTexture(), TexturePath("Ca.bmp"));
    ASSERT_TRUE(SplitShows(kRed, kRed));
    wxUIActionSimulator sim;

    // Nothing held from before a save: the item is greyed and C does nothing.
    ASSERT_NE(MenuItem(ID_VIEW_COMPARE), nullptr);
    EXPECT_FALSE(MenuItem(ID_VIEW_COMPARE)->IsEnabled());
    ASSERT_TRUE(FocusView());
    sim.Char('C');
    PumpFrames(3);
    EXPECT_FALSE(Scene().Compare().Active());

    WriteSolidBmp(TexturePath("Ca.bmp"), kBlue);
    ASSERT_TRUE(PumpUntil([] { return Scene().HasEarlierVersion(); }));
    ASSERT_TRUE(SplitShows(kBlue, kBlue));
    EXPECT_TRUE(MenuItem(ID_VIEW_COMPARE)->IsEnabled());
    EXPECT_FALSE(MenuItem(ID_VIEW_COMPARE)->IsChecked());

    ASSERT_TRUE(FocusView());
    sim.Char('C');
    ASSERT_TRUE(PumpUntil([] { return Scene().Compare().Active(); }));
    EXPECT_TRUE(MenuItem(ID_VIEW_COMPARE)->IsChecked());
    EXPECT_FLOAT_EQ(Scene().Compare().Split(), 0.5f);
    EXPECT_TRUE(SplitShows(kRed, kBlue));
    // "before" and "after" at the top, either side of the line.
    const TestImage labelled = ViewBackBuffer();
    const int line = Scene().Compare().SplitColumn(labelled.width);
    EXPECT_GT(YellowTextPixels(labelled, wxRect(line - 60, 0, 55, 16)), 10);
    EXPECT_GT(YellowTextPixels(labelled, wxRect(line + 5, 0, 55, 16)), 10);
    KeepShot(labelled, "compare-before-after");

    // The handle dragged to a fifth of the width: the middle now shows "after".
    DragPointer(HandleOnScreen(), RenderPointOnScreen(0.2f));
    ASSERT_TRUE(PumpUntil([] { return std::abs(Scene().Compare().Split() - 0.2f) < 0.03f; }))
        << Scene().Compare().Split();
    EXPECT_TRUE(PumpUntil([] {
        PumpFrames(1);
        const TestImage frame = ViewBackBuffer();
        return ShowsAt(frame, 0.1f, kRed) && ShowsAt(frame, 0.5f, kBlue);
    }));
    EXPECT_FALSE(Scene().View().Dragging()) << "the drag took the line, not the mesh";

    // With Shift held the line follows the pointer, no button pressed.
    sim.MouseMove(RenderPointOnScreen(0.5f));
    PumpFrames(2);
    sim.KeyDown(WXK_SHIFT);
    sim.MouseMove(RenderPointOnScreen(0.8f));
    EXPECT_TRUE(PumpUntil([] { return std::abs(Scene().Compare().Split() - 0.8f) < 0.03f; }))
        << Scene().Compare().Split();
    sim.KeyUp(WXK_SHIFT);
    sim.MouseMove(RenderPointOnScreen(0.5f));
    PumpFrames(3);
    EXPECT_NEAR(Scene().Compare().Split(), 0.8f, 0.03f) << "without Shift the line stays";

    // A further save moves "now" to the left.
    WriteSolidBmp(TexturePath("Ca.bmp"), kGreen);
    EXPECT_TRUE(PumpUntil([] {
        PumpFrames(1);
        const TestImage frame = ViewBackBuffer();
        return ShowsAt(frame, 0.4f, kBlue) && ShowsAt(frame, 0.9f, kGreen);
    }));

    // Esc ends the compare and leaves the window as it was.
    ASSERT_TRUE(FocusView());
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([] { return !Scene().Compare().Active(); }));
    EXPECT_TRUE(SplitShows(kGreen, kGreen));
    EXPECT_FALSE(Frame().IsFullScreen());

    // Full screen: Esc ends the compare first, then full screen.
    ASSERT_TRUE(FocusView());
    sim.Char('C');
    ASSERT_TRUE(PumpUntil([] { return Scene().Compare().Active(); }));
    sim.Char(WXK_F11);
    ASSERT_TRUE(PumpUntil([] { return Frame().IsFullScreen(); }));
    ASSERT_TRUE(FocusView());
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([] { return !Scene().Compare().Active(); }));
    PumpFrames(3);
    EXPECT_TRUE(Frame().IsFullScreen());
    ASSERT_TRUE(FocusView());
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([] { return !Frame().IsFullScreen(); }));
}

// Ctrl+click on a second texture in the Tool Box shows it right of the line, the shown one
// left, and the list keeps its selection; Shift+Page Down does the same from the keyboard.
TEST(Compare, TwoTexturesOfTheListFromTheToolBoxOrShiftPageDown) {
    Scene().EndCompare();
    // The shown texture red again, the other one green.
    WriteSolidBmp(TexturePath("Ca.bmp"), kRed);
    ASSERT_TRUE(SplitShows(kRed, kRed));
    CToolBoxDlg* box = Form().OpenToolBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return box->IsShownOnScreen(); }));
    wxListBox* list = box->HeadPage()->TextureList();
    ASSERT_EQ(list->GetCount(), 2u);
    ASSERT_EQ(list->GetSelection(), 0);
    const std::string shown = Scene().CurrentTexture();

    // The second entry's row, found the way the list finds it.
    int row = -1;
    for (int y = 1; y < list->GetClientSize().y && row < 0; ++y) {
        if (list->HitTest(wxPoint(8, y)) == 1) {
            row = y + 2;
        }
    }
    ASSERT_GE(row, 0);
    wxUIActionSimulator sim;
    sim.MouseMove(list->ClientToScreen(wxPoint(8, row)));
    PumpFrames(2);
    sim.KeyDown(WXK_CONTROL);
    sim.MouseClick();
    sim.KeyUp(WXK_CONTROL);
    ASSERT_TRUE(PumpUntil([] { return Scene().Compare().Kind() == CompareKind::OtherTexture; }));
    EXPECT_EQ(Scene().Compare().Other(), TexturePath("Cb.bmp"));
    EXPECT_EQ(Scene().CurrentTexture(), shown);
    PumpFrames(3);
    EXPECT_EQ(list->GetSelection(), 0) << "the list's own Ctrl+click did not run";
    EXPECT_TRUE(SplitShows(kRed, kGreen));

    ASSERT_TRUE(FocusView());
    sim.Char('C');
    ASSERT_TRUE(PumpUntil([] { return !Scene().Compare().Active(); }));
    sim.Char(WXK_PAGEDOWN, wxMOD_SHIFT);
    ASSERT_TRUE(PumpUntil([] { return Scene().Compare().Kind() == CompareKind::OtherTexture; }));
    EXPECT_EQ(Scene().Compare().Other(), TexturePath("Cb.bmp"));
    EXPECT_EQ(Scene().CurrentTexture(), shown);
    EXPECT_TRUE(SplitShows(kRed, kGreen));
    KeepShot(ViewBackBuffer(), "compare-two-textures");
}

int main(int argc, char** argv) {
    const TempDir dir;
    g_dir = dir.Path();
    // A square that fills the view, so that both sides show the mesh.
    SknMesh square = SknMesh::Square();
    for (auto& v : square.vertices) {
        v.x *= 1.6f;
        v.y *= 1.6f;
    }
    const std::string text = SknText(square);
    WriteFile(g_dir / "m-kelo-HEAD-01.skn", std::vector<uint8_t>(text.begin(), text.end()));
    WriteSolidBmp(TexturePath("Ca.bmp"), kRed);
    WriteSolidBmp(TexturePath("Cb.bmp"), kGreen);
    GuiRunOptions options;
    options.appArgs = {"--dir", g_dir.string()};
    return RunGuiTests(argc, argv, options);
}
