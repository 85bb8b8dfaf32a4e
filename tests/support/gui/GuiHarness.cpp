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
#include <memory>
#include <mutex>

#include "TempDir.h"
#include "WaitUntil.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"
#include "framework/RenderFramework.h"

using namespace kelo;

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
                          screen, "-nolisten", "tcp"},
                         "/dev/null");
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
        setenv("DISPLAY", display.c_str(), 1);
        if (kind == OwnDisplay::WindowManager && !StartWindowManager(display)) {
            Stop();
            return false;
        }
        return true;
    }

    // Empty while the window manager (if one was asked for) runs; else what it said as it died.
    std::string WindowManagerDeath() {
        if (m_windowManager <= 0) {
            return {};
        }
        int status = 0;
        if (waitpid(m_windowManager, &status, WNOHANG) != m_windowManager) {
            return {};
        }
        m_windowManager = -1;
        std::string said = "the window manager ended (status " + std::to_string(status) + ")";
        if (std::FILE* log = std::fopen(m_log.c_str(), "r")) {
            said += ", saying:\n";
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0) {
                said.append(buffer, n);
            }
            std::fclose(log);
        }
        return said;
    }

    void MarkWindowManagerDead() { m_windowManagerDied = true; }
    bool WindowManagerDied() const { return m_windowManagerDied; }

    void Stop() {
        for (pid_t* pid : {&m_windowManager, &m_server}) {
            if (*pid > 0) {
                kill(*pid, SIGTERM);
                waitpid(*pid, nullptr, 0);
                *pid = -1;
            }
        }
        m_files.reset();
    }

private:
    // Starts `args` with its output going to `logPath`; the child inherits every open
    // descriptor. `cLocale` runs it in the C locale.
    static pid_t Spawn(std::vector<std::string> args, const std::string& logPath,
                       bool cLocale = false) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The servers' chatter is not the test's output; the manager's is kept for its death.
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            if (cLocale) {
                setenv("LC_ALL", "C", 1);
            }
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    // twm places windows where they ask to be, without waiting for a click. In a UTF-8 locale
    // twm asks for font sets that a machine without X font packages lacks and exits at once;
    // in the C locale, with the server's built-in "fixed" font named for every use, it needs none.
    bool StartWindowManager(const std::string& display) {
        m_files = std::make_unique<TempDir>();
        std::string config = "RandomPlacement\nUsePPosition \"on\"\nNoTitle\n";
        for (const char* use :
             {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"}) {
            config += std::string(use) + " \"fixed\"\n";
        }
        m_log = m_files->File("twm.log");
        m_windowManager =
            Spawn({"twm", "-display", display, "-f", m_files->Write("twmrc", config)}, m_log, true);
        // The manager is running once it has selected substructure redirection on the root.
        Display* probe = XOpenDisplay(display.c_str());
        if (probe == nullptr) {
            return false;
        }
        bool died = false;
        const bool managed = WaitUntil([&] {
            if (const std::string death = WindowManagerDeath(); !death.empty()) {
                std::fprintf(stderr, "%s\n", death.c_str());
                died = true;
                return true;
            }
            XWindowAttributes attributes{};
            XGetWindowAttributes(probe, DefaultRootWindow(probe), &attributes);
            return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
        });
        XCloseDisplay(probe);
        return managed && !died;
    }

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    // The manager's configuration and its log, which goes with the run.
    std::unique_ptr<TempDir> m_files;
    std::string m_log;
    bool m_windowManagerDied = false;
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

TestImage ViewBackBuffer() {
    TestImage image;
    if (wxGetApp().Form()->Framework()->ReadBackBuffer(image.rgba, image.width, image.height) !=
        S_OK) {
        return {};
    }
    return image;
}

int YellowTextPixels(const TestImage& frame, const wxRect& area) {
    const wxRect inside = area.Intersect(wxRect(0, 0, frame.width, frame.height));
    int count = 0;
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y) {
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x) {
            const uint8_t* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
            count += p[0] > 160 && p[1] > 160 && p[2] < 100;
        }
    }
    return count;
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

// Responders a test queued but no dialog used go with the test: they may refer to its locals.
// A window manager that died under a test fails that test with what it said.
class DropUnusedAnswers : public testing::EmptyTestEventListener {
public:
    explicit DropUnusedAnswers(PrivateDisplay& display) : m_display(display) {}

private:
    void OnTestEnd(const testing::TestInfo&) override {
        {
            std::lock_guard guard(g_answerLock);
            g_responders.clear();
        }
        if (const std::string death = m_display.WindowManagerDeath(); !death.empty()) {
            std::fprintf(stderr, "%s\n", death.c_str());
            m_display.MarkWindowManagerDead();
        }
    }

    PrivateDisplay& m_display;
};

namespace {

// The program reads and writes the user's folders (the recent directories, pictures): each
// run gets a home and XDG folders of its own, with a pictures folder, so that no test touches
// the account's and no run sees another's.
class PrivateHome {
public:
    PrivateHome() {
        const std::filesystem::path& home = m_dir.Path();
        for (const char* sub : {"config", "data", "cache", "Pictures"}) {
            std::filesystem::create_directories(home / sub);
        }
        WriteFile(home / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    }

private:
    TempDir m_dir;
};

}  // namespace

std::string PrivateHomePictures() {
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/Pictures";
}

int RunGuiTests(int argc, char** argv, const GuiRunOptions& options) {
    testing::InitGoogleTest(&argc, argv);
    const PrivateHome home;
    PrivateDisplay display;
    testing::UnitTest::GetInstance()->listeners().Append(new DropUnusedAnswers(display));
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
        if (const std::string death = display.WindowManagerDeath();
            !death.empty() || display.WindowManagerDied()) {
            std::fprintf(stderr, "the window manager died during the run %s\n", death.c_str());
            result = 1;
        }
        if (CAppFrameWnd* frame = wxGetApp().MainFrame()) {
            frame->Close(true);
        }
        PumpUntil([] { return wxGetApp().MainFrame() == nullptr; });
        wxTheApp->OnExit();
    } else {
        std::fprintf(stderr, "the application did not start\n");
    }
    wxEntryCleanup();
    display.Stop();
    return result;
}

void WheelNotch(bool awayFromUser) {
    Display* display = wxGetX11Display();
    const unsigned button = awayFromUser ? 4 : 5;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

bool FocusView() {
    CAppFrameWnd* frame = wxGetApp().MainFrame();
    if (frame == nullptr || wxGetApp().Form() == nullptr) {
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
    XTranslateCoordinates(display, root, root, rect.x + rect.width / 2, rect.y + 5, &x, &y, &child);
    if (child != 0) {
        XSetInputFocus(display, child, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    wxGetApp().Form()->SetFocus();
    return PumpUntil([] { return wxWindow::FindFocus() == wxGetApp().Form(); }, 5000);
}
