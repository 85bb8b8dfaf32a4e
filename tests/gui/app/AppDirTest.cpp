// Started with --dir: the scan runs after start-up as File > Open... would, and a repeated
// initial update keeps the one Tool Box.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/glcanvas.h>
#include <wx/listbox.h>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CHeadPage.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "framework/DeviceTexture.h"
#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

int ToolBoxes() {
    int count = 0;
    for (wxWindow* window : wxTopLevelWindows) {
        count += dynamic_cast<CToolBoxDlg*>(window) != nullptr && !window->IsBeingDeleted();
    }
    return count;
}

}  // namespace

TEST(StartWithDirectory, ShowsTheFirstMeshAndTextureInTheOneToolBox) {
    CSceneManager* scene = &wxGetApp().Scene();
    EXPECT_TRUE(scene->MeshLoaded());
    EXPECT_EQ(scene->CurrentTexture(), std::string(KELO_SAMPLES_DIR) + "/Cskin.bmp");
    CToolBoxDlg* box = wxGetApp().Form()->ToolBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ToolBoxes(), 1);
    // Made with its lists filled, it comes on the screen after the first frame.
    const CRenderControl* control = wxGetApp().Form()->RenderControl();
    EXPECT_EQ(box->HeadPage()->MeshList()->GetSelection(), 0);
    bool shownBeforeAFrame = false;
    EXPECT_TRUE(PumpUntil([&] {
        shownBeforeAFrame = shownBeforeAFrame || (box->IsShown() && control->FramesShown() == 0);
        return box->IsShown();
    }));
    EXPECT_FALSE(shownBeforeAFrame);
    EXPECT_GE(control->FramesShown(), 1);
    EXPECT_TRUE(PumpFrames(5));

    for (int id : {ID_FILE_NEW, ID_FILE_NEW}) {
        wxCommandEvent command(wxEVT_MENU, WxId(id));
        wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(command);
        EXPECT_TRUE(wxGetApp().Form()->IsReady());
        EXPECT_EQ(ToolBoxes(), 1);
    }
    EXPECT_TRUE(scene->MeshLoaded());
    EXPECT_TRUE(PumpFrames(5));
}

TEST(StartWithDirectory, TexturesFollowTheDeviceThroughADeviceChange) {
    CSceneManager* scene = &wxGetApp().Scene();
    ASSERT_NE(wxGetApp().Textures().TextureSurface(scene->CurrentTexture()), nullptr);
    DialogAnswers::Queue([](wxDialog*) { return wxID_CANCEL; });
    wxCommandEvent command(wxEVT_MENU, WxId(ID_FILE_CHANGE_DEVICE));
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(command);
    ASSERT_TRUE(wxGetApp().Form()->IsReady());
    EXPECT_EQ(scene->Device(), wxGetApp().Form()->Device());
    DeviceTexture* surface = wxGetApp().Textures().TextureSurface(scene->CurrentTexture());
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->Valid());
    EXPECT_EQ(wxGetApp().Form()->Device()->LiveTextureCount(),
              static_cast<int>(wxGetApp().Textures().TextureNames().size()));
    EXPECT_TRUE(PumpFrames(5));
}

int main(int argc, char** argv) {
    GuiRunOptions options;
    options.appArgs = {"--dir", KELO_SAMPLES_DIR};
    return RunGuiTests(argc, argv, options);
}

// What the window shows is the back buffer as it is, at the window's top-left: not flipped,
// not shifted, in its own colours. The head is not symmetric top to bottom, so a flip shows.
TEST(StartWithDirectory, TheWindowShowsTheBackBufferAsItIs) {
    ASSERT_TRUE(PumpFrames(5));
    wxGLCanvas* canvas = wxGetApp().Form()->RenderControl()->Canvas();
    ASSERT_NE(canvas, nullptr);
    // A frame drawn and presented, then read back before the next one is drawn.
    wxGetApp().Form()->RenderFrame();
    const TestImage back = ViewBackBuffer();
    ASSERT_GT(back.width, 0);
    const wxPoint origin = canvas->GetScreenPosition();
    int differing = 0;
    int compared = 0;
    // A grid below the frame-rate text, whose digits may change between two frames.
    for (int y = 24; y < back.height; y += back.height / 9) {
        for (int x = 4; x < back.width; x += back.width / 9) {
            const uint8_t* p = &back.rgba[(static_cast<size_t>(y) * back.width + x) * 4];
            const unsigned long drawn = static_cast<unsigned long>(p[0]) << 16 | p[1] << 8 | p[2];
            differing += ScreenPixel(origin.x + x, origin.y + y) != drawn;
            ++compared;
        }
    }
    EXPECT_GE(compared, 64);
    EXPECT_EQ(differing, 0) << "of " << compared;
}
