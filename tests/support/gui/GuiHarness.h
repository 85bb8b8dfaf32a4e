#pragma once
// Runs GoogleTest inside the real application: the program's own start-up with the given
// arguments, then every test on the UI thread, with event loops run while a test waits on a
// condition. Modal dialogs are answered by the dialog hook below; a failed wx assertion fails
// the test instead of opening a dialog.

#include <wx/dialog.h>
#include <wx/gdicmn.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "WaitUntil.h"

// Where the run happens. Every run but Given has a display of its own, so that simulated keys
// and pointer meet no other test.
enum class OwnDisplay {
    Given,          // the display the test was given (DISPLAY)
    Private,        // a 24-bit Xvfb screen with no window manager
    Depth8,         // a screen of 8 bits per pixel (no GLX), no window manager
    WindowManager,  // a 24-bit Xvfb screen under openbox, a reparenting window manager, as
                    // users run the program: windows are mapped late, framed, maximised
    Twm,            // a 24-bit Xvfb screen under twm, which knows no _NET_WM_STATE
    Weston,         // Xwayland inside a headless weston, as a Wayland desktop runs the program;
                    // skipped with the reason where weston or its GLX cannot run
};

// What RunGuiTests returns for a run whose display cannot be had on this machine: CTest counts
// it as skipped (SKIP_RETURN_CODE).
inline constexpr int kSkippedRun = 77;

// twm has no maximised state to ask for: its own maximise (f.fullzoom), on this key while a
// window has the focus, fills the screen with it and puts it back.
inline constexpr int kTwmZoomKey = WXK_F9;

struct GuiRunOptions {
    std::vector<std::string> appArgs;  // arguments after the program name
    OwnDisplay display = OwnDisplay::WindowManager;
};

// Every run has a home and XDG folders of its own (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME set for the process), with a pictures folder named in user-dirs.dirs.
int RunGuiTests(int argc, char** argv, const GuiRunOptions& options);
// The private home's pictures folder.
std::string PrivateHomePictures();

// Runs the event loop (idle frames included) until `condition` holds or `timeoutMs` passed.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kWaitDeadlineMs);
// Asks the view for frames and runs the event loop until the idle loop has drawn `frames` more.
bool PumpFrames(unsigned long frames, int timeoutMs = kWaitDeadlineMs);

// What a modal dialog looked like when it was answered.
struct SeenDialog {
    std::string className;
    std::string title;
    std::string message;  // message dialogs only
    long style = 0;       // message dialogs only
};

// Answers every modal dialog: the next queued responder if there is one, else wxID_OK for
// message boxes and wxID_CANCEL for any other dialog. A responder may change the dialog's
// data before the answer is taken.
class DialogAnswers {
public:
    using Responder = std::function<int(wxDialog*)>;
    static void Queue(Responder responder);
    static std::vector<SeenDialog> Seen();
    static void Clear();
};

// The view's back buffer as last drawn, top row first; 0 x 0 when it cannot be read.
TestImage ViewBackBuffer();
// Pixels of `frame` inside `area` (clipped to the frame) in the colour of the view's own text:
// strong red and green, little blue.
int YellowTextPixels(const TestImage& frame, const wxRect& area);

// The colour of screen pixel (x, y) as 0x00RRGGBB, read from the X server.
unsigned long ScreenPixel(int x, int y);

// One notch of the mouse wheel at the pointer: away from the user (positive delta) or
// towards the user (negative delta).
void WheelNotch(bool awayFromUser);

// Gives the main window the X input focus and the view the keyboard focus, so that simulated
// keys reach the view whatever else is on the screen. False if that did not happen in time.
bool FocusView();

// The kind of display this run has.
OwnDisplay RunDisplay();
// The window manager's name as it gives it (_NET_SUPPORTING_WM_CHECK), empty without one.
std::string WindowManagerName();
// True when the window manager says it supports the _NET_WM_STATE atom `state`.
bool WindowManagerSupports(const char* state);

// The X window of a top-level window of the program, and the window manager's frame around
// it (the window itself when nothing framed it); 0 when it has none yet.
unsigned long ClientXWindow(const wxWindow* window);
unsigned long FrameXWindow(const wxWindow* window);
// An X window's place and size on the screen, border excluded.
wxRect XWindowRect(unsigned long window);
// The _NET_WM_STATE atoms the window carries now, by name.
std::vector<std::string> WindowStates(const wxWindow* window);
// Asks the window manager, as a pager or wmctrl does, to add or remove one or two states.
void RequestWindowState(const wxWindow* window, bool add, const char* first,
                        const char* second = nullptr);
// The window's pixels as the X server holds them (children included), as `xwd -id` reads
// them: on a rootless Xwayland the root window reads black, a window does not.
TestImage GrabXWindow(unsigned long window);
// Saves `image` as a PNG under $KELO_GUI_SHOTS as `name`.png when that names a directory, so
// that a person can look at what a test saw.
void KeepShot(const TestImage& image, const std::string& name);
// A press of the first button at `from`, a move to `to` in steps, and the release, as a
// user's drag (screen coordinates).
void DragPointer(wxPoint from, wxPoint to);
