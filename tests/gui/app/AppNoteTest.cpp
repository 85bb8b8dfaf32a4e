// A default device that cannot render in a window: the software device renders and the two
// note lines are drawn on every frame.

#include <gtest/gtest.h>

#include <vector>

#include <wx/choice.h>
#include "GuiHarness.h"

#include "app/CAppForm.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "framework/RenderFramework.h"
#include "platform/Clock.h"

using namespace kelo;

namespace {

// Rows from `fromRow` up to `toRow` with text in the left 200 pixels of the back buffer.
int YellowRows(int fromRow, int toRow) {
    const TestImage frame = ViewBackBuffer();
    if (frame.rgba.empty()) {
        return -1;
    }
    int rows = 0;
    for (int y = fromRow; y < toRow; ++y) {
        rows += YellowTextPixels(frame, wxRect(0, y, 200, 1)) > 0;
    }
    return rows;
}

}  // namespace

TEST(FullscreenNote, BothLinesOnEveryFrameAfterChoosingAFullscreenOnlyDevice) {
    ASSERT_TRUE(wxGetApp().Form()->IsReady());
    EXPECT_FALSE(wxGetApp().Form()->ShowsFullscreenNote());
    DialogAnswers::Queue([](wxDialog* dialog) {
        auto* devices = dynamic_cast<wxChoice*>(dialog->FindWindow(1000));
        if (devices == nullptr) {
            return wxID_CANCEL;
        }
        for (int i = 0; i < wxGetApp().Devices().RenderDeviceCount(); ++i) {
            if ((wxGetApp().Devices().RenderDevices()[i].driverCaps.dwCaps2 &
                 DDCAPS2_CANRENDERWINDOWED) == 0) {
                devices->SetSelection(i);
            }
        }
        return wxID_OK;
    });
    wxCommandEvent change(wxEVT_MENU, WxId(ID_FILE_CHANGE_DEVICE));
    wxGetTopLevelParent(wxGetApp().Form())->GetEventHandler()->ProcessEvent(change);
    ASSERT_TRUE(wxGetApp().Form()->IsReady());
    EXPECT_TRUE(wxGetApp().Form()->ShowsFullscreenNote());
    EXPECT_TRUE(wxGetApp().Form()->Framework()->IsSoftwareDevice());
    for (int frame = 0; frame < 3; ++frame) {
        wxGetApp().FrameRate().lastFpsTime = platform::TimeGetTime();
        wxGetApp().Form()->RenderFrame();
        EXPECT_GT(YellowRows(0, 14), 3) << frame;
        EXPECT_GT(YellowRows(15, 29), 3) << frame;
    }
}

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
