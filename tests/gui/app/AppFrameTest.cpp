// The frame loop: the frame-rate text on the frame that closes a measurement, frames while
// inactive, none while minimised.

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>

#include <vector>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "platform/Clock.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

// Yellow pixels (strong red and green, little blue) in the top-left `w` x `h` of the back
// buffer.
int YellowPixels(int w, int h) {
    const TestImage frame = ViewBackBuffer();
    return frame.rgba.empty() ? -1 : YellowTextPixels(frame, wxRect(0, 0, w, h));
}

}  // namespace

// A measurement closes every 500 ms; every frame shows the text of the last one, so it can be
// read, and the next frame keeps it even though no measurement closed.
TEST(FrameLoop, FrameRateTextOfTheLastMeasurementOnEveryFrame) {
    wxGetApp().Scene().Settings().SetBackground(0x00000080);
    wxGetApp().FrameRate().lastFpsTime = platform::TimeGetTime() - 1000;
    wxGetApp().Form()->RenderFrame();
    EXPECT_EQ(wxGetApp().FrameRate().frameCount, 0u);
    const int withText = YellowPixels(80, 16);
    EXPECT_GT(withText, 10);
    EXPECT_EQ(YellowPixels(320, 40) - withText, 0) << "the text stays in the top-left corner";

    const std::string text = wxGetApp().Form()->FrameRateText();
    EXPECT_NE(text.find(" fps"), std::string::npos) << text;

    wxGetApp().FrameRate().lastFpsTime = platform::TimeGetTime();
    for (unsigned frame = 1; frame <= 3; ++frame) {
        wxGetApp().Form()->RenderFrame();
        EXPECT_EQ(wxGetApp().FrameRate().frameCount, frame);
        EXPECT_EQ(YellowPixels(80, 16), withText) << "frame " << frame;
        EXPECT_EQ(wxGetApp().Form()->FrameRateText(), text);
    }
    EXPECT_FALSE(wxGetApp().Form()->ShowsFullscreenNote());
    wxGetApp().Scene().Settings().SetBackground(0x00009FFA);
}

TEST(FrameLoop, FramesGoOnWhileInactive) {
    wxActivateEvent inactive(wxEVT_ACTIVATE, false);
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(inactive);
    const long shown = wxGetApp().Form()->RenderControl()->FramesShown();
    EXPECT_TRUE(PumpFrames(20));
    EXPECT_GE(wxGetApp().Form()->RenderControl()->FramesShown(), shown + 20);
    wxActivateEvent active(wxEVT_ACTIVATE, true);
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(active);
}

// Left to itself, with no other events, the loop keeps drawing, at no more than the cap: each
// frame asks for the next one when it is due.
TEST(FrameLoop, FramesComeOnTheirOwnAtNoMoreThanTheCap) {
    ASSERT_FALSE(wxGetApp().Uncapped());
    const unsigned long before = wxGetApp().IdleFrames();
    wxGUIEventLoop loop;
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(500);
    const auto start = std::chrono::steady_clock::now();
    loop.Run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const unsigned long frames = wxGetApp().IdleFrames() - before;
    EXPECT_GE(frames, 3u);
    EXPECT_LE(static_cast<double>(frames), seconds * CViewerApp::kFramesPerSecondCap + 2);
}
