#pragma once
// Runs GoogleTest inside the real application: the program's own start-up with the given
// arguments, then every test on the UI thread, with event loops run while a test waits on a
// condition. Modal dialogs are answered by the dialog hook below; a failed wx assertion fails
// the test instead of opening a dialog.

#include <wx/dialog.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "WaitUntil.h"

// Where the run happens: the display the test was given, or a private Xvfb started for it.
enum class OwnDisplay {
    Given,
    Private,        // a 24-bit screen of its own: simulated keys and pointer meet no other test
    Depth8,         // a screen of 8 bits per pixel (no GLX)
    WindowManager,  // a 24-bit screen with a window manager, which can minimise windows
};

struct GuiRunOptions {
    std::vector<std::string> appArgs;  // arguments after the program name
    OwnDisplay display = OwnDisplay::Given;
};

// Every run has a home and XDG folders of its own (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME set for the process), with a pictures folder named in user-dirs.dirs.
int RunGuiTests(int argc, char** argv, const GuiRunOptions& options);
// The private home's pictures folder.
std::string PrivateHomePictures();

// Runs the event loop (idle frames included) until `condition` holds or `timeoutMs` passed.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kWaitDeadlineMs);
// Runs the event loop until the idle loop has asked the view for `frames` more frames.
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
