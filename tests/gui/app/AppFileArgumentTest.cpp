// Started with a file name: the document accepts it, nothing is read or shown.

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "app/CAppDoc.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"
#include "scene/CSceneManager.h"

TEST(StartWithFileName, AcceptsItAndLoadsNothing) {
    ASSERT_NE(wxGetApp().MainFrame(), nullptr);
    EXPECT_EQ(wxGetApp().Document()->PathName(), KELO_SAMPLES_DIR "/m-kelo-HEAD-01.skn");
    EXPECT_EQ(wxGetApp().MainFrame()->GetTitle().utf8_string(), "KeloEdit 0.90 beta 1");
    EXPECT_TRUE(wxGetApp().Form()->IsReady());
    EXPECT_FALSE(wxGetApp().Scene().MeshLoaded());
    EXPECT_TRUE(PumpFrames(5));
    EXPECT_FALSE(wxGetApp().Scene().MeshLoaded());
}

int main(int argc, char** argv) {
    GuiRunOptions options;
    options.appArgs = {KELO_SAMPLES_DIR "/m-kelo-HEAD-01.skn"};
    return RunGuiTests(argc, argv, options);
}
