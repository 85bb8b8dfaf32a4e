// A window device that cannot be opened: the warning, then the software device renders into
// the control.

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CRenderControl.h"
#include "framework/RenderFramework.h"
#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"

TEST(SoftwareFallback, WarnsOnceThenRendersWithTheSoftwareDevice) {
    const std::vector<SeenDialog> seen = DialogAnswers::Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "KeloViewer");
    EXPECT_EQ(seen[0].message, "No 3D Device\n\nSwitching to software rasterizer.");
    EXPECT_TRUE(seen[0].style & wxICON_WARNING);

    ASSERT_TRUE(g_pAppForm->IsReady());
    EXPECT_TRUE(g_pAppForm->Framework()->IsSoftwareDevice());
    EXPECT_EQ(g_pAppForm->RenderControl()->Canvas(), nullptr);
    EXPECT_EQ(CSceneManager::Instance()->m_pDevice, g_pAppForm->m_pD3DDevice);

    // The frames reach the control.
    const long shown = g_pAppForm->RenderControl()->FramesShown();
    ASSERT_TRUE(PumpUntil([&] { return g_pAppForm->RenderControl()->FramesShown() > shown + 3; }));
}

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
