// Turning the model with the mouse and moving the camera with the wheel and the arrow keys,
// through real pointer and key events.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "GuiHarness.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "platform/Trace.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

// Half a turn in radians. The drags below expect 256 pixels to give it, so one pixel turns by kPi
// / 256.
constexpr float kPi = 3.1415927f;

CSceneManager& Scene() {
    return wxGetApp().Scene();
}

// In screen coordinates, which is what the simulated pointer moves take.
wxPoint RenderCentre() {
    const wxRect rect = wxGetApp().Form()->RenderControl()->GetScreenRect();
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

// The tests share one running application, so each must start from a known state: a mesh loaded,
// the camera unturned and at distance 2.
class MouseControl : public testing::Test {
protected:
    void SetUp() override {
        wxGetApp().MainFrame()->Raise();
        // The mesh survives from test to test and is loaded only when an earlier one left none. A
        // test that shows another mesh must therefore put the sample back itself.
        if (!Scene().MeshLoaded()) {
            ASSERT_TRUE(Scene().LoadSkn(std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-01.skn"));
        }
        ASSERT_TRUE(Scene().MeshLoaded());
        Scene().Camera().SetAngles(0.0f, 0.0f);
        // Comes after the load, because showing a large mesh can move the camera out.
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
        // The pointer being there does not mean that the view has handled the move; these frames
        // give it time to.
        PumpFrames(2);
    }

    // Waits for the view to see the press before moving and the release before returning, so that
    // the turn is complete and can be read from the base angles.
    void Drag(wxPoint from, wxPoint to) {
        MoveTo(from);
        m_sim.MouseDown();
        ASSERT_TRUE(PumpUntil([] { return Scene().View().Dragging(); }));
        MoveTo(to);
        m_sim.MouseUp();
        ASSERT_TRUE(PumpUntil([] { return !Scene().View().Dragging(); }));
    }

    wxUIActionSimulator m_sim;
};

}  // namespace

TEST_F(MouseControl, DragOf256PixelsTurnsByPiAndDraggingBackRestores) {
    platform::TraceCapture traces;
    const wxPoint start = RenderCentre();
    MoveTo(start);
    m_sim.MouseDown();
    ASSERT_TRUE(PumpUntil([] { return Scene().View().Dragging(); }));
    // Moving right lowers the angle: 256 pixels * kPi / 256 gives -kPi.
    MoveTo(start + wxPoint(256, 0));
    EXPECT_NEAR(Scene().Camera().AngleX(), -kPi, 1e-5);
    EXPECT_NEAR(Scene().Camera().AngleY(), 0.0f, 1e-6);
    // The button is still down, so this is the same drag; with no offset left from the press, the
    // angle is 0 again.
    MoveTo(start);
    EXPECT_NEAR(Scene().Camera().AngleX(), 0.0f, 1e-6);
    m_sim.MouseUp();
    ASSERT_TRUE(PumpUntil([] { return !Scene().View().Dragging(); }));
    // One press and one release, however many moves lie between them.
    EXPECT_EQ(traces.Count("Set capture\n"), 1);
    EXPECT_EQ(traces.Count("Released capture\n"), 1);
    EXPECT_FALSE(wxGetApp().Form()->HasCapture());
}

TEST_F(MouseControl, TwoDragsOf128AddUpToOneOf256AndVerticalTurnsY) {
    // Left of and above the centre, so that the drags end close to it: -100 + 128 = 28 across and
    // -60 + 64 = 4 down.
    const wxPoint start = RenderCentre() - wxPoint(100, 60);
    Drag(start, start + wxPoint(128, 0));
    // Each drag adds -kPi / 2 to what the one before left, although the pointer jumps back to the
    // start in between.
    Drag(start, start + wxPoint(128, 0));
    EXPECT_NEAR(Scene().Camera().BaseAngleX(), -kPi, 1e-5);
    Drag(start, start + wxPoint(0, 64));
    // 64 pixels are a quarter of 256, so a quarter of kPi; the sideways angle must not change with
    // it.
    EXPECT_NEAR(Scene().Camera().BaseAngleY(), -kPi / 4, 1e-5);
    EXPECT_NEAR(Scene().Camera().BaseAngleX(), -kPi, 1e-5);
}

TEST_F(MouseControl, ClickOutsideTheRenderAreaStartsNoDragButTakesFocus) {
    platform::TraceCapture traces;
    const wxRect render = wxGetApp().Form()->RenderControl()->GetScreenRect();
    // Two pixels left of the render area, which must still lie on the form for the click to reach
    // it.
    const wxPoint outside(render.x - 2, render.y + 10);
    ASSERT_TRUE(wxGetApp().Form()->GetScreenRect().Contains(outside));
    MoveTo(outside);
    m_sim.MouseClick();
    // Focus arriving proves that the click was handled; without that wait, no drag could just mean
    // no click yet.
    ASSERT_TRUE(PumpUntil([] { return wxWindow::FindFocus() == wxGetApp().Form(); }));
    EXPECT_FALSE(Scene().View().Dragging());
    // The click has already released the button, so Dragging() alone would miss a drag that began
    // and ended; the trace would show it.
    EXPECT_EQ(traces.Count("Set capture\n"), 0);
}

TEST_F(MouseControl, NoDragWithoutAMesh) {
    platform::TraceCapture traces;
    Scene().UnloadMesh();
    MoveTo(RenderCentre());
    // Even inside the render area the click may only take the focus when there is nothing to turn.
    m_sim.MouseClick();
    ASSERT_TRUE(PumpUntil([] { return wxWindow::FindFocus() == wxGetApp().Form(); }));
    EXPECT_FALSE(Scene().View().Dragging());
    EXPECT_EQ(traces.Count("Set capture\n"), 0);
    ASSERT_TRUE(Scene().LoadSkn(std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-01.skn"));
}

TEST_F(MouseControl, WheelStepsTheCameraOncePerNotch) {
    MoveTo(RenderCentre());
    const float start = Scene().Camera().Distance();
    WheelNotch(false);
    // From 2.0, a notch away gives 2.1 and a notch nearer gives 2.0 again.
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() > start; }));
    EXPECT_NEAR(Scene().Camera().Distance(), start + 0.1f, 1e-5);
    WheelNotch(true);
    // Half a step above the start, a mark that only the step back can pass.
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() < start + 0.05f; }));
    EXPECT_NEAR(Scene().Camera().Distance(), start, 1e-5);
}

TEST_F(MouseControl, UpAndDownMoveTheCameraOnlyWhileActive) {
    MoveTo(RenderCentre());
    ASSERT_TRUE(FocusView());
    const float start = Scene().Camera().Distance();
    m_sim.Char(WXK_UP);
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() < start - 0.05f; }));
    // More frames after the step, to show that one key press moves the camera once and not on
    // every frame.
    PumpFrames(5);
    EXPECT_NEAR(Scene().Camera().Distance(), start - 0.1f, 1e-5);
    m_sim.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() > start - 0.05f; }));
    PumpFrames(5);
    EXPECT_NEAR(Scene().Camera().Distance(), start, 1e-5);

    // Handed straight to the frame, so that no second window is needed to take the activation.
    wxActivateEvent inactive(wxEVT_ACTIVATE, false);
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(inactive);
    EXPECT_FALSE(Scene().View().AppActive());
    m_sim.Char(WXK_UP);
    // Nothing is expected to change, so there is no condition to wait for; the frames give a wrong
    // step time to show.
    PumpFrames(10);
    EXPECT_NEAR(Scene().Camera().Distance(), start, 1e-5);
    // The inactive state would otherwise last into the tests that follow.
    wxActivateEvent active(wxEVT_ACTIVATE, true);
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(active);
    EXPECT_TRUE(Scene().View().AppActive());
    PumpFrames(3);
}

// The wheel and Up stop where the near plane would reach the mesh, so that the view never
// goes empty from inside it: the sample head (reaching 0.7 from its centre) and a square
// larger than the start distance, which the camera is moved out of when it is shown. At the
// limit a nearer notch does nothing, so a farther one no longer returns to where it was.
TEST_F(MouseControl, TheWheelAndUpStopShortOfTheMesh) {
    const TempDir dir;
    SknMesh large = SknMesh::Square();
    for (SknVertex& v : large.vertices) {
        v.x *= 3.0f;
        v.y *= 3.0f;
    }
    const std::string head = std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-01.skn";
    const std::string square = dir.Write("large.skn", SknText(large));
    // Compares the middle pixel of the last frame with the background colour, packed as 0xRRGGBB.
    // An image without width counts as no mesh.
    const auto centreShowsTheMesh = [] {
        const TestImage frame = ViewBackBuffer();
        if (frame.width == 0) {
            return false;
        }
        const size_t centre = static_cast<size_t>(frame.height / 2) * frame.width + frame.width / 2;
        const uint8_t* p = &frame.rgba[centre * 4];
        const uint32_t rgb =
            static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        return rgb != Scene().Settings().Background();
    };
    MoveTo(RenderCentre());
    ASSERT_TRUE(FocusView());
    for (const std::string& mesh : {head, square}) {
        SCOPED_TRACE(mesh);
        ASSERT_TRUE(Scene().LoadSkn(mesh));
        const float limit = Scene().Camera().NearLimit();
        // The limit is the mesh's reach plus 0.15: 0.7 + 0.15 = 0.85 for the head, and for the
        // square, whose corners lie at 1.8 * sqrt(2) = 2.546, about 2.696.
        EXPECT_NEAR(limit, mesh == head ? 0.85f : 1.8f * std::sqrt(2.0f) + 0.15f, 1e-3f);
        EXPECT_FLOAT_EQ(Scene().Camera().Distance(), std::max(2.0f, limit));
        // Unturned, so that the square faces the camera; Home starts outside the mesh too.
        Scene().View().Reset(wxGetApp().Form()->Device());
        EXPECT_FLOAT_EQ(Scene().Camera().Distance(), std::max(2.0f, limit));
        // At 0.1 a notch the head needs 12 to go from 2.0 to 0.85, so most of the 30 push against
        // the limit. The square starts at its limit.
        for (int notch = 0; notch < 30; ++notch) {
            WheelNotch(true);
        }
        // An exact comparison: the camera must stop on the limit itself and not a part of a step
        // before it.
        ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() == limit; }))
            << Scene().Camera().Distance();
        PumpFrames(3);
        EXPECT_TRUE(centreShowsTheMesh());
        WheelNotch(false);
        ASSERT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() > limit; }));
        // A full step out at once: the notches spent against the limit are not saved up.
        EXPECT_NEAR(Scene().Camera().Distance(), limit + 0.1f, 1e-5);

        // Up held goes as far, and no farther.
        Scene().Camera().SetDistance(limit + 1.0f);
        m_sim.KeyDown(WXK_UP);
        // The result is kept and checked only after KeyUp, so that a failure cannot leave the key
        // held down.
        const bool reached = PumpUntil([&] { return Scene().Camera().Distance() == limit; }, 5000);
        PumpFrames(5);
        m_sim.KeyUp(WXK_UP);
        EXPECT_TRUE(reached) << Scene().Camera().Distance();
        EXPECT_FLOAT_EQ(Scene().Camera().Distance(), limit);
        EXPECT_TRUE(centreShowsTheMesh());
        PumpFrames(3);
    }
    // SetUp keeps whatever mesh is loaded, so the square would stay for the next test.
    ASSERT_TRUE(Scene().LoadSkn(head));
}
