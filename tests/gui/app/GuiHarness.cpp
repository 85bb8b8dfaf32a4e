#include "GuiHarness.h"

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

#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"

wxIMPLEMENT_APP_NO_MAIN(CViewerApp);

namespace {

std::mutex g_answerLock;
std::deque<DialogAnswers::Responder> g_responders;
std::vector<SeenDialog> g_seen;

class AnsweringHook : public wxModalDialogHook {
protected:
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
        if (responder) {
            return responder(dialog);
        }
        return dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr ? wxID_OK : wxID_CANCEL;
    }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion failed at " << file.utf8_string() << ":" << line << " in "
                  << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

// A private Xvfb screen of 8 bits per pixel, ended with the run.
struct Depth8Display {
    pid_t pid = -1;

    bool Start() {
        for (int n = 150; n < 200; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat st {};
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) {
                continue;
            }
            const std::string display = ":" + std::to_string(n);
            pid = fork();
            if (pid == 0) {
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x8", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                if (Display* probe = XOpenDisplay(display.c_str())) {
                    XCloseDisplay(probe);
                    setenv("DISPLAY", display.c_str(), 1);
                    return true;
                }
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                usleep(20000);
            }
            Stop();
        }
        return false;
    }

    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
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
    const unsigned long target = wxGetApp().IdleFrames() + frames;
    return PumpUntil([&] { return wxGetApp().IdleFrames() >= target; }, timeoutMs);
}

unsigned long ScreenPixel(int x, int y) {
    Display* display = wxGetX11Display();
    XSync(display, False);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0xFFFFFFFFul;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel & 0x00FFFFFFul;
}

int RunGuiTests(int argc, char** argv, const GuiRunOptions& options) {
    testing::InitGoogleTest(&argc, argv);
    Depth8Display depth8;
    if (options.ownDepth8Display && !depth8.Start()) {
        std::fprintf(stderr, "could not start an 8-bit Xvfb screen\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    AnsweringHook hook;
    hook.Register();

    std::vector<std::string> args{argv[0]};
    args.insert(args.end(), options.appArgs.begin(), options.appArgs.end());
    std::vector<char*> appArgv;
    for (std::string& arg : args) {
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
        PumpUntil([] { return wxGetApp().MainFrame() == nullptr; }, 20000);
        wxTheApp->OnExit();
    } else {
        std::fprintf(stderr, "the application did not start\n");
    }
    wxEntryCleanup();
    depth8.Stop();
    return result;
}

void WheelNotch(bool awayFromUser) {
    Display* display = wxGetX11Display();
    const unsigned button = awayFromUser ? 4 : 5;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}
