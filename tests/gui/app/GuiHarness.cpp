/*
 * Runs a GoogleTest suite inside the real wxWidgets application on an X display, either the one
 * given or a private Xvfb started for the run. RunGuiTests brings up the display, the hook that
 * answers modal dialogs and the toolkit, runs the tests, then takes these down in an order that
 * matters. Tests queue responders that the hook uses up in turn, and read back the dialogs it
 * recorded; one mutex guards both lists. The tests run outside the application's main loop, so
 * events are handled while PumpUntil runs its own loop. The remaining helpers read pixels, fake
 * wheel input and move the focus.
 */
#include "GuiHarness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"

wxIMPLEMENT_APP_NO_MAIN(CViewerApp);

namespace {

// Guards g_responders and g_seen together. It is not recursive, so no responder may be called
// while it is held.
std::mutex g_answerLock;
std::deque<DialogAnswers::Responder> g_responders;
std::vector<SeenDialog> g_seen;

class AnsweringHook : public wxModalDialogHook {
protected:
    // wxWidgets calls this before a modal dialog is shown. Any result but wxID_NONE becomes the
    // result of ShowModal and the dialog does not appear, so a responder that returns wxID_NONE
    // lets it open for real.
    int Enter(wxDialog* dialog) override {
        SeenDialog seen;
        seen.className = wxString(dialog->GetClassInfo()->GetClassName()).utf8_string();
        seen.title = dialog->GetTitle().utf8_string();
        DialogAnswers::Responder responder;
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            seen.message = box->GetMessage().utf8_string();
            seen.style = box->GetMessageDialogStyle();
        }
        {
            std::lock_guard guard(g_answerLock);
            g_seen.push_back(seen);
            if (!g_responders.empty()) {
                responder = std::move(g_responders.front());
                g_responders.pop_front();
            }
        }
        // Called with the lock released, because a responder may itself use DialogAnswers or open
        // another dialog, which enters this hook again.
        if (responder) {
            return responder(dialog);
        }
        // With no responder queued, message boxes are accepted and other dialogs cancelled, so an
        // unexpected dialog does not block the run.
        return dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr ? wxID_OK : wxID_CANCEL;
    }
};

// Turns a toolkit assertion into a failure of the running test and lets execution go on, in place
// of the toolkit's own assertion handling.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion failed at " << file.utf8_string() << ":" << line << " in "
                  << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

// A private Xvfb screen, with twm on it when asked; both end with the run.
class PrivateDisplay {
public:
    ~PrivateDisplay() { Stop(); }

    // Xvfb picks a free display number itself and tells it through a pipe, so runs started
    // side by side never meet on one server.
    bool Start(OwnDisplay kind) {
        const char* screen = kind == OwnDisplay::Depth8 ? "640x480x8" : "1280x1024x24";
        int numberPipe[2];
        if (pipe(numberPipe) != 0) {
            return false;
        }
        m_server = Spawn({"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen", "0",
                          screen, "-nolisten", "tcp"});
        // The parent must drop its copy of the write end: if Xvfb exits without reporting, the
        // read below then sees end of file instead of waiting for ever. An answer of "7\n" gives
        // display ":7"; an empty one means failure.
        close(numberPipe[1]);
        std::string number;
        char c = 0;
        while (read(numberPipe[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(numberPipe[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        const std::string display = ":" + number;
        // Set before the toolkit starts, since that is where it looks up which display to connect
        // to.
        setenv("DISPLAY", display.c_str(), 1);
        if (kind == OwnDisplay::WindowManager && !StartWindowManager(display)) {
            Stop();
            return false;
        }
        return true;
    }

    void Stop() {
        // The window manager goes before the server it is connected to. Resetting each pid to -1
        // makes a second call harmless, as happens when the destructor follows an explicit Stop.
        for (pid_t* pid : {&m_windowManager, &m_server}) {
            if (*pid > 0) {
                kill(*pid, SIGTERM);
                waitpid(*pid, nullptr, 0);
                *pid = -1;
            }
        }
        if (!m_config.empty()) {
            unlink(m_config.c_str());
            m_config.clear();
        }
    }

private:
    // Starts `args`; the child inherits every open descriptor.
    static pid_t Spawn(std::vector<std::string> args) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The servers' chatter (missing fonts and the like) is not the test's output.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied
            // from the parent, which would otherwise run or be written twice.
            _exit(127);
        }
        return pid;
    }

    // twm places windows where they ask to be, without waiting for a click.
    bool StartWindowManager(const std::string& display) {
        m_config = "/tmp/kelo-twmrc-" + std::to_string(getpid());
        std::FILE* rc = std::fopen(m_config.c_str(), "w");
        if (rc == nullptr) {
            return false;
        }
        std::fputs("RandomPlacement\nUsePPosition \"on\"\nNoTitle\n", rc);
        std::fclose(rc);
        m_windowManager = Spawn({"twm", "-display", display, "-f", m_config});
        // The manager is running once it has selected substructure redirection on the root.
        Display* probe = XOpenDisplay(display.c_str());
        if (probe == nullptr) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool managed = false;
        while (!managed && std::chrono::steady_clock::now() < deadline) {
            XWindowAttributes attributes{};
            XGetWindowAttributes(probe, DefaultRootWindow(probe), &attributes);
            // all_event_masks joins the selections of all clients, so this connection can see what
            // the manager selected. It is polled every 20 ms for up to 20 s.
            managed = (attributes.all_event_masks & SubstructureRedirectMask) != 0;
            if (!managed) {
                usleep(20000);
            }
        }
        XCloseDisplay(probe);
        return managed;
    }

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::string m_config;
};

}  // namespace

void DialogAnswers::Queue(Responder responder) {
    std::lock_guard guard(g_answerLock);
    g_responders.push_back(std::move(responder));
}

std::vector<SeenDialog> DialogAnswers::Seen() {
    std::lock_guard guard(g_answerLock);
    return g_seen;
}

void DialogAnswers::Clear() {
    std::lock_guard guard(g_answerLock);
    g_seen.clear();
    g_responders.clear();
}

// Runs the event loop until the condition holds or the time is up. The condition is tested first,
// at each 2 ms tick and once more at the end, so it must be cheap and repeatable; the last test
// decides the result, even after the deadline.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition()) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (condition() || std::chrono::steady_clock::now() >= deadline) {
            loop.Exit();
        }
    });
    timer.Start(2);
    loop.Run();
    timer.Stop();
    return condition();
}

bool PumpFrames(unsigned long frames, int timeoutMs) {
    // Counted from now: at 120 idle frames, a request for 3 waits for 123.
    const unsigned long target = wxGetApp().IdleFrames() + frames;
    return PumpUntil([&] { return wxGetApp().IdleFrames() >= target; }, timeoutMs);
}

unsigned long ScreenPixel(int x, int y) {
    Display* display = wxGetX11Display();
    // Makes the server process this client's pending drawing before the pixel is read.
    XSync(display, False);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0xFFFFFFFFul;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Keeping 24 bits makes white 0x00FFFFFF, distinct from the failure value 0xFFFFFFFF.
    return pixel & 0x00FFFFFFul;
}

// Responders a test queued but no dialog used go with the test: they may refer to its locals.
class DropUnusedAnswers : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard guard(g_answerLock);
        g_responders.clear();
    }
};

int RunGuiTests(int argc, char** argv, const GuiRunOptions& options) {
    // Takes GoogleTest's own flags out of argv. The application does not get the rest either, only
    // argv[0] and options.appArgs.
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new DropUnusedAnswers);
    PrivateDisplay display;
    if (options.display != OwnDisplay::Given && !display.Start(options.display)) {
        std::fprintf(stderr, "could not start a private display\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    AnsweringHook hook;
    hook.Register();

    std::vector<std::string> args{argv[0]};
    args.insert(args.end(), options.appArgs.begin(), options.appArgs.end());
    std::vector<char*> appArgv;
    for (std::string& arg : args) {
        // These pointers refer to the strings in args, which must stay unchanged while the toolkit
        // uses them. The closing null is not counted in appArgc.
        appArgv.push_back(arg.data());
    }
    appArgv.push_back(nullptr);
    int appArgc = static_cast<int>(args.size());
    if (!wxEntryStart(appArgc, appArgv.data())) {
        std::fprintf(stderr, "the toolkit could not start\n");
        return 1;
    }
    const bool started = wxTheApp->CallOnInit();
    int result = 1;
    if (started) {
        result = RUN_ALL_TESTS();
        if (CAppFrameWnd* frame = wxGetApp().MainFrame()) {
            frame->Close(true);
        }
        // Closing a frame only schedules its destruction, so events are pumped until it is gone,
        // before OnExit runs.
        PumpUntil([] { return wxGetApp().MainFrame() == nullptr; }, 20000);
        wxTheApp->OnExit();
    } else {
        std::fprintf(stderr, "the application did not start\n");
    }
    // Must come before the server is stopped: Xlib ends the process when it finds its connection
    // broken.
    wxEntryCleanup();
    display.Stop();
    return result;
}

// X reports the wheel as buttons 4 and 5, one press and release per notch, sent to whatever lies
// under the pointer. The events are only flushed, so the caller has to pump before looking for an
// effect.
void WheelNotch(bool awayFromUser) {
    Display* display = wxGetX11Display();
    const unsigned button = awayFromUser ? 4 : 5;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

bool FocusView() {
    CAppFrameWnd* frame = wxGetApp().MainFrame();
    if (frame == nullptr || g_pAppForm == nullptr) {
        return false;
    }
    // Without a window manager nobody hands out the focus: take it for the main window's
    // X window, found as the root's child under a point of the frame.
    const wxRect rect = frame->GetScreenRect();
    Display* display = wxGetX11Display();
    const Window root = DefaultRootWindow(display);
    Window child = 0;
    int x = 0;
    int y = 0;
    // A frame at (100, 50) and 800 wide is probed at (500, 55). The child found is the root's
    // direct child there, and stays 0 when the point hits bare root.
    XTranslateCoordinates(display, root, root, rect.x + rect.width / 2, rect.y + 5, &x, &y, &child);
    if (child != 0) {
        XSetInputFocus(display, child, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    g_pAppForm->SetFocus();
    // Focus changes arrive as events, so success is known only after pumping, here for up to 5 s.
    return PumpUntil([] { return wxWindow::FindFocus() == g_pAppForm; }, 5000);
}
