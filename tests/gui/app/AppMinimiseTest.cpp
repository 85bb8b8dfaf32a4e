// Under a window manager: a minimised main window gets no frames, and frames come back with
// the restore.

#include <gtest/gtest.h>
#include <wx/app.h>

#include <functional>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"

using namespace kelo;

TEST(Minimise, NoFramesWhileMinimisedAndFramesAfterRestore) {
    CAppFrameWnd* frame = wxGetApp().MainFrame();
    ASSERT_TRUE(wxGetApp().Form()->IsReady());
    ASSERT_TRUE(PumpFrames(5));
    frame->Iconize(true);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsIconized(); }));
    const unsigned long before = wxGetApp().IdleFrames();
    // The event loop keeps turning (each turn posts the next) and goes idle between turns;
    // the idle loop must draw on none of them.
    int turns = 0;
    std::function<void()> turn = [&] {
        if (++turns < 100) {
            wxTheApp->CallAfter(turn);
        }
    };
    wxTheApp->CallAfter(turn);
    ASSERT_TRUE(PumpUntil([&] { return turns >= 100; }));
    EXPECT_EQ(wxGetApp().IdleFrames(), before);

    frame->Iconize(false);
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsIconized(); }));
    EXPECT_TRUE(PumpFrames(5));
}

int main(int argc, char** argv) {
    GuiRunOptions options;
    options.display = OwnDisplay::WindowManager;
    return RunGuiTests(argc, argv, options);
}
