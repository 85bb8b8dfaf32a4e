// A window device that cannot be opened: the warning, then the software device renders into
// the control.

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "framework/RenderFramework.h"
#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"

using namespace kelo;

TEST(SoftwareFallback, WarnsOnceThenRendersWithTheSoftwareDevice) {
    const std::vector<SeenDialog> seen = DialogAnswers::Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "KeloViewer");
    EXPECT_EQ(seen[0].message, "No 3D Device\n\nSwitching to software rasterizer.");
    EXPECT_TRUE(seen[0].style & wxICON_WARNING);

    ASSERT_TRUE(wxGetApp().Form()->IsReady());
    EXPECT_TRUE(wxGetApp().Form()->Framework()->IsSoftwareDevice());
    EXPECT_EQ(wxGetApp().Form()->RenderControl()->Canvas(), nullptr);
    EXPECT_EQ(wxGetApp().Scene().Device(), wxGetApp().Form()->Device());

    // The frames reach the screen: inside the control the background colour shows.
    const long shown = wxGetApp().Form()->RenderControl()->FramesShown();
    ASSERT_TRUE(PumpFrames(4));
    ASSERT_GT(wxGetApp().Form()->RenderControl()->FramesShown(), shown + 3);
    const wxRect rect = wxGetApp().Form()->RenderControl()->GetScreenRect();
    const wxPoint probe(rect.x + rect.width / 2, rect.GetBottom() - 10);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(probe.x, probe.y) == 0x00009FFAul; }, 5000))
        << std::hex << ScreenPixel(probe.x, probe.y);
}

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
