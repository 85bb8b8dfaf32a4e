// The program on the desktops users have: built once per kind of display (DESKTOP_DISPLAY),
// under openbox (a reparenting window manager that maps windows late and frames them), twm
// (no _NET_WM_STATE), no window manager at all, and Xwayland inside weston. What a desktop
// cannot do is skipped with the reason; what it can do must work as a user expects.

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "framework/RenderFramework.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

CAppFrameWnd& Frame() {
    return *wxGetApp().MainFrame();
}
CAppForm& Form() {
    return *wxGetApp().Form();
}

const char* DesktopName() {
    switch (RunDisplay()) {
        case OwnDisplay::WindowManager:
            return "openbox";
        case OwnDisplay::Twm:
            return "twm";
        case OwnDisplay::Weston:
            return "weston";
        default:
            return "bare";
    }
}

bool HasState(const wxWindow* window, const std::string& state) {
    const std::vector<std::string> states = WindowStates(window);
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Where the picture (the render control's client area) is on the screen.
wxRect ViewOnScreen() {
    const CRenderControl* view = Form().RenderControl();
    return {view->ClientToScreen(wxPoint(0, 0)), view->GetClientSize()};
}

// The picture's rectangle inside the main window's own X window.
wxRect ViewInWindow() {
    const wxRect window = XWindowRect(ClientXWindow(&Frame()));
    const wxRect view = ViewOnScreen();
    return {view.x - window.x, view.y - window.y, view.width, view.height};
}

// The view as the X server shows it holds the starting background and a shaded, textured
// head on it: many colours besides the background's.
struct SeenHead {
    int background = 0;
    size_t colours = 0;
};

SeenHead LookAtTheView(const TestImage& window, const wxRect& view) {
    SeenHead seen;
    std::set<uint32_t> colours;
    const wxRect inside = view.Intersect(wxRect(0, 0, window.width, window.height));
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y) {
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x) {
            const uint8_t* p = &window.rgba[(static_cast<size_t>(y) * window.width + x) * 4];
            const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
            if (rgb == 0x009FFA) {
                ++seen.background;
            } else {
                colours.insert(rgb);
            }
        }
    }
    seen.colours = colours.size();
    return seen;
}

// Reading the window takes longer than the pump's turn: checked between frames, so that the
// frames go on. The last look is kept as `shot`.
bool SeenInTheWindow(const std::string& shot, const std::function<bool(const TestImage&)>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitDeadline;
    TestImage window;
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < deadline) {
        PumpFrames(2);
        window = GrabXWindow(ClientXWindow(&Frame()));
        held = seen(window);
    }
    KeepShot(window, std::string(DesktopName()) + "-" + shot);
    return held;
}

bool ShowsTheHead(const std::string& shot) {
    return SeenInTheWindow(shot, [](const TestImage& window) {
        const SeenHead seen = LookAtTheView(window, ViewInWindow());
        return seen.background > 1000 && seen.colours >= 32;
    });
}

bool DrawnAtViewSize() {
    const RenderDevice* device = Form().Device();
    const wxSize client = Form().RenderControl()->GetClientSize();
    return device != nullptr && device->Width() == client.x && device->Height() == client.y;
}

// Where the window is before a change that must be undone exactly, as the X server has it
// (the toolkit's idea of a framed window's place differs between desktops), with its size and
// the view's as the toolkit has them.
struct Placement {
    wxRect frame;   // the window manager's frame, or the window where nothing frames it
    wxRect client;  // the window itself
    wxSize size;
    wxSize view;
    std::string status;  // the status bar's first field as it shows it: laid out for the width
    friend bool operator==(const Placement&, const Placement&) = default;
};

Placement PlacementNow() {
    return {XWindowRect(FrameXWindow(&Frame())), XWindowRect(ClientXWindow(&Frame())),
            Frame().GetSize(), Form().RenderControl()->GetSize(),
            Frame().GetStatusBar()->GetStatusText(0).utf8_string()};
}

std::string Describe(const wxRect& r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " at " +
           std::to_string(r.x) + ", " + std::to_string(r.y);
}

std::string Describe(const Placement& p) {
    return "frame " + Describe(p.frame) + ", window " + Describe(p.client) + ", size " +
           std::to_string(p.size.x) + " x " + std::to_string(p.size.y) + ", view " +
           std::to_string(p.view.x) + " x " + std::to_string(p.view.y) + ", status \"" + p.status +
           "\"";
}

// weston's headless back end has no seat: no key or pointer reaches any window there.
bool NoInput() {
    return RunDisplay() == OwnDisplay::Weston;
}

}  // namespace

// The window device opens once the window is really on the screen, however late the desktop
// maps it, and the first mesh and texture of the directory show in the window itself.
TEST(Desktop, StartsShowingTheTexturedHead) {
    SCOPED_TRACE(DesktopName());
    ASSERT_TRUE(Form().IsReady());
    EXPECT_TRUE(DialogAnswers::Seen().empty()) << DialogAnswers::Seen()[0].message;
    EXPECT_NE(Form().RenderControl()->Canvas(), nullptr) << "the window device is not open";
    EXPECT_FALSE(Form().Framework()->IsSoftwareDevice());
    ASSERT_TRUE(PumpUntil([] { return Form().Scene().MeshLoaded(); }));
    EXPECT_TRUE(ShowsTheHead("start")) << "the window does not show the head";
    EXPECT_EQ(Frame().GetSize(), wxSize(380, 400));
}

// Maximised by the window manager, as its title bar's button or a double click does: the view
// grows with the window; restored, everything is as before. twm has no maximised state but a
// zoom of its own to the whole screen, which the window takes as a plain resize.
TEST(Desktop, MaximisesThroughTheWindowManager) {
    SCOPED_TRACE(DesktopName());
    const bool twm = RunDisplay() == OwnDisplay::Twm;
    if (!twm && !WindowManagerSupports("_NET_WM_STATE_MAXIMIZED_VERT")) {
        GTEST_SKIP() << "no window manager here maximises windows";
    }
    wxUIActionSimulator sim;
    const auto maximise = [&](bool on) {
        if (!twm) {
            RequestWindowState(&Frame(), on, "_NET_WM_STATE_MAXIMIZED_VERT",
                               "_NET_WM_STATE_MAXIMIZED_HORZ");
        } else if (FocusView()) {
            sim.Char(kTwmZoomKey);
        }
    };
    // The focus first: the restored window is held to the place it had with it.
    ASSERT_TRUE(!twm || FocusView());
    ASSERT_TRUE(PumpFrames(2));
    const Placement before = PlacementNow();
    maximise(true);
    ASSERT_TRUE(PumpUntil([&] { return twm || Frame().IsMaximized(); }))
        << "the request was ignored";
    const wxRect area = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(PumpUntil([&] {
        const wxSize view = Form().RenderControl()->GetSize();
        return view.x > area.width - 100 && view.y > area.height - 250 && DrawnAtViewSize();
    })) << Describe(PlacementNow());
    EXPECT_TRUE(ShowsTheHead("maximised"));

    maximise(false);
    EXPECT_TRUE(PumpUntil([&] { return !Frame().IsMaximized() && PlacementNow() == before; }))
        << "before: " << Describe(before) << "; now: " << Describe(PlacementNow());
    EXPECT_TRUE(PumpUntil(DrawnAtViewSize));
}

// A drag of the frame's bottom-right corner, as a user resizes a window: the view follows.
TEST(Desktop, ResizesFromTheFrame) {
    SCOPED_TRACE(DesktopName());
    const unsigned long frameWindow = FrameXWindow(&Frame());
    if (frameWindow == ClientXWindow(&Frame())) {
        GTEST_SKIP() << "nothing frames the window here";
    }
    if (RunDisplay() == OwnDisplay::Twm) {
        GTEST_SKIP() << "twm holds a grab of the whole X server while it resizes a window: no "
                        "other client, the simulated pointer included, can drive the drag";
    }
    if (NoInput()) {
        GTEST_SKIP() << "headless weston has no pointer to drag its frames with";
    }
    ASSERT_TRUE(PumpFrames(2));
    const Placement before = PlacementNow();
    const wxRect outer = XWindowRect(frameWindow);
    const wxPoint corner(outer.GetRight() - 1, outer.GetBottom() - 1);
    const wxSize by(120, 70);
    DragPointer(corner, corner + by);
    EXPECT_TRUE(PumpUntil(
        [&] {
            const wxSize view = Form().RenderControl()->GetSize();
            return view == before.view + by && DrawnAtViewSize();
        },
        5000))
        << "before: " << Describe(before) << "; now: " << Describe(PlacementNow());
    EXPECT_TRUE(ShowsTheHead("resized"));

    const wxRect grown = XWindowRect(frameWindow);
    const wxPoint grownCorner(grown.GetRight() - 1, grown.GetBottom() - 1);
    DragPointer(grownCorner, grownCorner - by);
    EXPECT_TRUE(PumpUntil([&] { return PlacementNow() == before; }, 5000))
        << "before: " << Describe(before) << "; now: " << Describe(PlacementNow());
}

// F11 gives the whole screen to the view: with the window manager's own full-screen state
// where it has one, else by the window's size. The Tool Box stays out of the way; Esc puts
// everything back where it was.
TEST(Desktop, FullScreenFillsTheScreenAndLeavingRestoresThePlace) {
    SCOPED_TRACE(DesktopName());
    ASSERT_TRUE(PumpFrames(2));
    ASSERT_NE(Form().ToolBox(), nullptr);
    ASSERT_TRUE(Form().ToolBox()->IsShown());
    const Placement before = PlacementNow();
    const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
    wxUIActionSimulator sim;
    // Where no key can reach the window, the View menu's item is chosen.
    const auto press = [&sim](int key, int command) {
        if (NoInput()) {
            wxCommandEvent chosen(wxEVT_MENU, WxId(command));
            chosen.SetEventObject(&Frame());
            Frame().GetEventHandler()->ProcessEvent(chosen);
            return true;
        }
        if (!FocusView()) {
            return false;
        }
        sim.Char(key);
        return true;
    };
    ASSERT_TRUE(press(WXK_F11, ID_VIEW_FULL_SCREEN));
    ASSERT_TRUE(PumpUntil([] { return Frame().IsFullScreen(); }));
    const bool managerState = WindowManagerSupports("_NET_WM_STATE_FULLSCREEN");
    if (managerState) {
        EXPECT_TRUE(PumpUntil([] { return HasState(&Frame(), "_NET_WM_STATE_FULLSCREEN"); }));
    }
    EXPECT_TRUE(PumpUntil([&] { return ViewOnScreen() == screen && DrawnAtViewSize(); }))
        << (managerState ? "with" : "without")
        << " the manager's state: " << Describe(PlacementNow()) << "; the window's client at "
        << Describe(XWindowRect(ClientXWindow(&Frame()))) << ", the picture at "
        << Describe(ViewOnScreen());
    EXPECT_FALSE(Form().ToolBox()->IsShown());
    // The way back is written over the picture's top-left corner, where the Tool Box was.
    EXPECT_TRUE(SeenInTheWindow("full-screen", [](const TestImage& window) {
        return YellowTextPixels(window, wxRect(0, 0, 140, 15)) > 10;
    }));

    ASSERT_TRUE(press(WXK_ESCAPE, ID_VIEW_LEAVE_FULL_SCREEN));
    ASSERT_TRUE(PumpUntil([] { return !Frame().IsFullScreen(); }));
    const auto restored = [&before] {
        const Placement now = PlacementNow();
        // weston 10 puts every X window it takes out of full screen 32 pixels up and left of
        // where it was (xlogo too, under wmctrl): there only the sizes can be held to.
        if (RunDisplay() == OwnDisplay::Weston) {
            return now.frame.GetSize() == before.frame.GetSize() && now.size == before.size &&
                   now.view == before.view;
        }
        return now == before;
    };
    EXPECT_TRUE(PumpUntil(restored))
        << "before: " << Describe(before) << "; now: " << Describe(PlacementNow());
    EXPECT_FALSE(HasState(&Frame(), "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_TRUE(PumpUntil([] { return Form().ToolBox()->IsShown(); }));
    EXPECT_TRUE(PumpUntil(DrawnAtViewSize));
}

int main(int argc, char** argv) {
    GuiRunOptions options;
    options.appArgs = {"--dir", KELO_SAMPLES_DIR};
    options.display = OwnDisplay::DESKTOP_DISPLAY;
    return RunGuiTests(argc, argv, options);
}
