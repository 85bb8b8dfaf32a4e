// Turning the model with the mouse and moving the camera with the wheel and the arrow keys,
// through real pointer and key events.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cmath>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "platform/Trace.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

constexpr float kPi = 3.1415927f;

CSceneManager& Scene() {
    return wxGetApp().Scene();
}

wxPoint RenderCentre() {
    const wxRect rect = wxGetApp().Form()->RenderControl()->GetScreenRect();
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

class MouseControl : public testing::Test {
protected:
    void SetUp() override {
        wxGetApp().MainFrame()->Raise();
        if (!Scene().MeshLoaded()) {
            Scene().LoadSkn(std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-01.skn");
        }
        ASSERT_TRUE(Scene().MeshLoaded());
        Scene().Camera().SetAngles(0.0f, 0.0f);
        Scene().Camera().SetDistance(2.0f);
    }

    // Moves the pointer and waits until the frames have seen it there.
    void MoveTo(wxPoint p) {
        m_sim.MouseMove(p);
        ASSERT_TRUE(PumpUntil([&] {
            int x = 0;
            int y = 0;
            wxGetMousePosition(&x, &y);
            return x == p.x && y == p.y;
        }));
        PumpFrames(2);
    }

    void Drag(wxPoint from, wxPoint to) {
        MoveTo(from);
        m_sim.MouseDown();
        ASSERT_TRUE(PumpUntil([] { return Scene().Dragging(); }));
        MoveTo(to);
        m_sim.MouseUp();
        ASSERT_TRUE(PumpUntil([] { return !Scene().Dragging(); }));
    }

    wxUIActionSimulator m_sim;
};

}  // namespace

TEST_F(MouseControl, DragOf256PixelsTurnsByPiAndDraggingBackRestores) {
    platform::TraceCapture traces;
    const wxPoint start = RenderCentre();
    MoveTo(start);
    m_sim.MouseDown();
    ASSERT_TRUE(PumpUntil([] { return Scene().Dragging(); }));
    MoveTo(start + wxPoint(256, 0));
    EXPECT_NEAR(Scene().Camera().AngleX(), -kPi, 1e-5);
    EXPECT_NEAR(Scene().Camera().AngleY(), 0.0f, 1e-6);
    MoveTo(start);
    EXPECT_NEAR(Scene().Camera().AngleX(), 0.0f, 1e-6);
    m_sim.MouseUp();
    ASSERT_TRUE(PumpUntil([] { return !Scene().Dragging(); }));
    EXPECT_EQ(traces.Count("Set capture\n"), 1);
    EXPECT_EQ(traces.Count("Released capture\n"), 1);
    EXPECT_FALSE(wxGetApp().Form()->HasCapture());
}

TEST_F(MouseControl, TwoDragsOf128AddUpToOneOf256AndVerticalTurnsY) {
    const wxPoint start = RenderCentre() - wxPoint(100, 60);
    Drag(start, start + wxPoint(128, 0));
    Drag(start, start + wxPoint(128, 0));
    EXPECT_NEAR(Scene().Camera().BaseAngleX(), -kPi, 1e-5);
    Drag(start, start + wxPoint(0, 64));
    EXPECT_NEAR(Scene().Camera().BaseAngleY(), -kPi / 4, 1e-5);
    EXPECT_NEAR(Scene().Camera().BaseAngleX(), -kPi, 1e-5);
}

TEST_F(MouseControl, ClickOutsideTheRenderAreaStartsNoDragButTakesFocus) {
    platform::TraceCapture traces;
    const wxRect render = wxGetApp().Form()->RenderControl()->GetScreenRect();
    const wxPoint outside(render.x - 2, render.y + 10);
    ASSERT_TRUE(wxGetApp().Form()->GetScreenRect().Contains(outside));
    MoveTo(outside);
    m_sim.MouseClick();
    ASSERT_TRUE(PumpUntil([] { return wxWindow::FindFocus() == wxGetApp().Form(); }));
    EXPECT_FALSE(Scene().Dragging());
    EXPECT_EQ(traces.Count("Set capture\n"), 0);
}

TEST_F(MouseControl, NoDragWithoutAMesh) {
    platform::TraceCapture traces;
    Scene().UnloadMesh();
    MoveTo(RenderCentre());
    m_sim.MouseClick();
    ASSERT_TRUE(PumpUntil([] { return wxWindow::FindFocus() == wxGetApp().Form(); }));
    EXPECT_FALSE(Scene().Dragging());
    EXPECT_EQ(traces.Count("Set capture\n"), 0);
    ASSERT_TRUE(Scene().LoadSkn(std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-01.skn").loaded);
}

TEST_F(MouseControl, WheelStepsTheCameraOncePerNotch) {
    MoveTo(RenderCentre());
    const float start = Scene().Camera().Distance();
    WheelNotch(false);
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() > start; }));
    EXPECT_NEAR(Scene().Camera().Distance(), start + 0.1f, 1e-5);
    WheelNotch(true);
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() < start + 0.05f; }));
    EXPECT_NEAR(Scene().Camera().Distance(), start, 1e-5);
}

TEST_F(MouseControl, UpAndDownMoveTheCameraOnlyWhileActive) {
    MoveTo(RenderCentre());
    ASSERT_TRUE(FocusView());
    const float start = Scene().Camera().Distance();
    m_sim.Char(WXK_UP);
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() < start - 0.05f; }));
    PumpFrames(5);
    EXPECT_NEAR(Scene().Camera().Distance(), start - 0.1f, 1e-5);
    m_sim.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() > start - 0.05f; }));
    PumpFrames(5);
    EXPECT_NEAR(Scene().Camera().Distance(), start, 1e-5);

    wxActivateEvent inactive(wxEVT_ACTIVATE, false);
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(inactive);
    EXPECT_FALSE(Scene().AppActive());
    m_sim.Char(WXK_UP);
    PumpFrames(10);
    EXPECT_NEAR(Scene().Camera().Distance(), start, 1e-5);
    wxActivateEvent active(wxEVT_ACTIVATE, true);
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(active);
    EXPECT_TRUE(Scene().AppActive());
    PumpFrames(3);
}
