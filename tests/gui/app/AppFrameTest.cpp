// The frame loop. As the viewer runs by default: frames only when something changed, the
// picture put back without a draw when the window is uncovered or mapped again, the frame-rate
// text of a run of frames. With CONTINUOUS_FRAMES (KELO_CONTINUOUS=1): a frame after every
// frame at no more than the cap, the frame-rate text of the last measurement on each.

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "GuiHarness.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "platform/Clock.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

CAppForm& Form() {
    return *wxGetApp().Form();
}

// Yellow pixels (strong red and green, little blue) in the top-left `w` x `h` of the back
// buffer.
int YellowPixels(int w, int h) {
    const TestImage frame = ViewBackBuffer();
    return frame.rgba.empty() ? -1 : YellowTextPixels(frame, wxRect(0, 0, w, h));
}

#if !CONTINUOUS_FRAMES

void SendCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, WxId(id));
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(command);
}

// Nothing asks for a frame and nothing is due: what follows draws only if it asks.
bool Still() {
    return PumpUntil([] { return !Form().FrameWanted() && !Form().WaitsOnTime(); });
}

// The view's canvas as the X server holds it.
TestImage CanvasPixels() {
    const wxGLCanvas* canvas = Form().RenderControl()->Canvas();
    return canvas == nullptr ? TestImage{} : GrabXWindow(canvas->GetXWindow());
}

// Tests run in this order: the first one sees the viewer before any run of frames.
TEST(FrameLoop, BeforeAnyRunTheFrameRateIsWhatOneFrameAllows) {
    ASSERT_TRUE(PumpFrames(1));
    EXPECT_FALSE(wxGetApp().FrameRate().runMeasured);
    const std::string text = Form().FrameRateText();
    EXPECT_NE(text.find(" fps"), std::string::npos) << text;
    EXPECT_GT(std::stof(text), 0.0f) << text;
    const int withText = YellowPixels(80, 16);
    EXPECT_GT(withText, 10);
    EXPECT_EQ(YellowPixels(320, 40) - withText, 0) << "the text stays in the top-left corner";
}

// A still viewer draws no frame, whatever the idle loop sees; a key, a save of the shown
// texture and a resize each draw, and the viewer is still again after.
TEST(FrameLoop, AStillViewerDrawsNothingUntilAKeyASaveOrAResize) {
    ASSERT_TRUE(FocusView());
    const std::string texture = (g_dir / "Cskin.bmp").string();
    const std::vector<char> bytes = [&] {
        std::ifstream in(texture, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }();
    CAppFrameWnd& frame = *wxGetApp().MainFrame();
    const struct {
        const char* what;
        std::function<void()> act;
    } rows[] = {
        {"a key",
         [] {
             wxUIActionSimulator sim;
             sim.Char(WXK_DOWN);
         }},
        {"a save of the shown texture",
         [&] {
             std::ofstream(texture + ".new", std::ios::binary).write(bytes.data(), bytes.size());
             fs::rename(texture + ".new", texture);
         }},
        {"a resize", [&] { frame.SetSize(frame.GetSize() + wxSize(24, 16)); }},
    };
    const unsigned noticeBefore = wxGetApp().Scene().LastNotice().serial;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Still());
        const long drawn = Form().FramesDrawn();
        // No timer runs and no frame is drawn while nothing changes, however long.
        PumpUntil([] { return false; }, 2000);
        EXPECT_EQ(Form().FramesDrawn(), drawn);
        row.act();
        EXPECT_TRUE(PumpUntil([&] { return Form().FramesDrawn() > drawn; }));
    }
    EXPECT_NE(wxGetApp().Scene().LastNotice().serial, noticeBefore) << "the save was reloaded";
    EXPECT_TRUE(Still());
    SendCommand(ID_VIEW_HOME);
}

// What the window system lost comes back from the last frame: no scene is drawn for it.
TEST(FrameLoop, AWindowUncoveredOrMappedAgainShowsItsPictureWithoutADraw) {
    ASSERT_NE(Form().RenderControl()->Canvas(), nullptr);
    CAppFrameWnd& frame = *wxGetApp().MainFrame();
    const struct {
        const char* what;
        std::function<void()> hide;
        std::function<void()> show;
    } rows[] = {
        {"covered by another window and uncovered",
         [] {
             // A window over the whole screen, wherever the window manager puts it.
             auto* cover =
                 new wxFrame(nullptr, wxID_ANY, "cover", wxPoint(0, 0), wxGetDisplaySize());
             cover->SetBackgroundColour(*wxWHITE);
             cover->SetName("cover");
             cover->Show();
         },
         [] {
             if (wxWindow* cover = wxWindow::FindWindowByName("cover")) {
                 cover->Destroy();
             }
         }},
        {"unmapped and mapped again", [&] { frame.Hide(); }, [&] { frame.Show(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(PumpFrames(1));
        ASSERT_TRUE(Still());
        const TestImage before = CanvasPixels();
        ASSERT_GT(before.width, 0);
        const long drawn = Form().FramesDrawn();
        row.hide();
        EXPECT_TRUE(PumpUntil([&] {
            const TestImage now = CanvasPixels();
            return now.width == 0 || now.rgba != before.rgba;
        }));
        row.show();
        EXPECT_TRUE(PumpUntil([&] {
            const TestImage now = CanvasPixels();
            return now.width == before.width && now.rgba == before.rgba;
        }));
        KeepShot(CanvasPixels(), std::string("frame-loop-") + row.what);
        EXPECT_EQ(Form().FramesDrawn(), drawn);
    }
}

// Frames drawn back to back give the figure; it stays while the picture is still, also over
// a single frame drawn later.
TEST(FrameLoop, AHeldKeyDrawsBackToBackAndItsRateStays) {
    ASSERT_TRUE(FocusView());
    ASSERT_TRUE(Still());
    const long drawn = Form().FramesDrawn();
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_DOWN);
    const bool ran = PumpUntil([&] { return wxGetApp().FrameRate().runMeasured; });
    sim.KeyUp(WXK_DOWN);
    ASSERT_TRUE(ran);
    EXPECT_GE(Form().FramesDrawn(), drawn + 2);
    ASSERT_TRUE(Still());
    const std::string text = Form().FrameRateText();
    const float fps = std::stof(text);
    EXPECT_GT(fps, 0.0f) << text;
    EXPECT_LE(fps, CViewerApp::kFramesPerSecondCap * 1.1f) << text;
    ASSERT_TRUE(PumpFrames(1));
    EXPECT_EQ(Form().FrameRateText(), text);
    EXPECT_GT(YellowPixels(80, 16), 10);
    SendCommand(ID_VIEW_HOME);
}

#else

// A measurement closes every 500 ms; every frame shows the text of the last one, so it can be
// read, and the next frame keeps it even though no measurement closed.
TEST(FrameLoop, FrameRateTextOfTheLastMeasurementOnEveryFrame) {
    ASSERT_TRUE(PumpFrames(2));
    wxGetApp().Scene().Settings().SetBackground(0x00000080);
    wxGetApp().FrameRate().lastFpsTime = platform::TimeGetTime() - 1000;
    Form().RenderFrame();
    EXPECT_EQ(wxGetApp().FrameRate().frameCount, 0u);
    const int withText = YellowPixels(80, 16);
    EXPECT_GT(withText, 10);
    EXPECT_EQ(YellowPixels(320, 40) - withText, 0) << "the text stays in the top-left corner";

    const std::string text = Form().FrameRateText();
    EXPECT_NE(text.find(" fps"), std::string::npos) << text;

    wxGetApp().FrameRate().lastFpsTime = platform::TimeGetTime();
    for (unsigned frame = 1; frame <= 3; ++frame) {
        Form().RenderFrame();
        EXPECT_EQ(wxGetApp().FrameRate().frameCount, frame);
        EXPECT_EQ(YellowPixels(80, 16), withText) << "frame " << frame;
        EXPECT_EQ(Form().FrameRateText(), text);
    }
    EXPECT_FALSE(Form().ShowsFullscreenNote());
    wxGetApp().Scene().Settings().SetBackground(0x00009FFA);
}

// Left to itself, with no other events, the loop keeps drawing, at no more than the cap: each
// frame asks for the next one when it is due.
TEST(FrameLoop, FramesComeOnTheirOwnAtNoMoreThanTheCap) {
    ASSERT_TRUE(wxGetApp().Continuous());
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

#endif

TEST(FrameLoop, FramesGoOnWhileInactive) {
    wxActivateEvent inactive(wxEVT_ACTIVATE, false);
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(inactive);
    const long shown = Form().RenderControl()->FramesShown();
    EXPECT_TRUE(PumpFrames(20));
    EXPECT_GE(Form().RenderControl()->FramesShown(), shown + 20);
    wxActivateEvent active(wxEVT_ACTIVATE, true);
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(active);
}

}  // namespace

int main(int argc, char** argv) {
    const TempDir dir;
    g_dir = dir.Path();
    for (const char* name : {"m-kelo-HEAD-01.skn", "Cskin.bmp"}) {
        fs::copy_file(fs::path(KELO_SAMPLES_DIR) / name, g_dir / name);
    }
    GuiRunOptions options;
    options.appArgs = {"--dir", g_dir.string()};
    return RunGuiTests(argc, argv, options);
}
