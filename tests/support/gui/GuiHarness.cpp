#include "GuiHarness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "TempDir.h"
#include "WaitUntil.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/PictureFile.h"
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

// Reads the whole of a small text file; empty when there is none.
std::string ReadText(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

// The end of a log, for a message that must stay readable.
std::string Tail(const std::string& text, size_t bytes = 2000) {
    return text.size() <= bytes ? text : "..." + text.substr(text.size() - bytes);
}

OwnDisplay g_runDisplay = OwnDisplay::Given;

// The display of the run: a private Xvfb screen (with openbox or twm on it when asked) or a
// headless weston with its Xwayland; everything started ends with the run.
class PrivateDisplay {
public:
    ~PrivateDisplay() { Stop(); }

    // False when the display could not be had; `skip` then says why, when the reason is that
    // this machine cannot run that kind of desktop (the run is skipped, not failed).
    bool Start(OwnDisplay kind, std::string& skip) {
        m_files = std::make_unique<TempDir>();
        if (kind == OwnDisplay::Weston) {
            return StartWeston(skip);
        }
        if (!StartXvfb(kind == OwnDisplay::Depth8 ? "640x480x8" : "1280x1024x24")) {
            return false;
        }
        switch (kind) {
            case OwnDisplay::WindowManager:
                m_managerName = "openbox";
                m_log = m_files->File("openbox.log");
                // Its own configuration as a user has it, from the system's defaults (the
                // private home has none); no session manager to talk to.
                m_windowManager = Spawn({"openbox", "--sm-disable"}, m_log);
                return WaitForManager(skip);
            case OwnDisplay::Twm:
                return StartTwm(skip);
            default:
                return true;
        }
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
        return "the window manager (" + m_managerName + ") ended (status " +
               std::to_string(status) + "), saying:\n" + Tail(ReadText(m_log));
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
            std::fprintf(stderr, "%s could not be started: %s\n", argv[0], std::strerror(errno));
            _exit(127);
        }
        return pid;
    }

    // Xvfb picks a free display number itself and tells it through a pipe, so runs started
    // side by side never meet on one server.
    bool StartXvfb(const char* screen) {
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
            return false;
        }
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
        return true;
    }

    // twm places windows where they ask to be, without waiting for a click, and zooms the
    // window with the focus to the whole screen and back on kTwmZoomKey, as a user's twmrc
    // binds its maximise. In a UTF-8 locale twm asks for font sets that a machine without X
    // font packages lacks and exits at once; in the C locale, with the server's built-in
    // "fixed" font named for every use, it needs none.
    bool StartTwm(std::string& skip) {
        static_assert(kTwmZoomKey == WXK_F9);
        std::string config =
            "RandomPlacement\nUsePPosition \"on\"\nNoTitle\n"
            "\"F9\" = : window : f.fullzoom\n";
        for (const char* use :
             {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"}) {
            config += std::string(use) + " \"fixed\"\n";
        }
        m_managerName = "twm";
        m_log = m_files->File("twm.log");
        m_windowManager = Spawn(
            {"twm", "-display", m_display, "-f", m_files->Write("twmrc", config)}, m_log, true);
        return WaitForManager(skip);
    }

    // The manager is running once it has selected substructure redirection on the root; one
    // that never gets there or dies fails the run with what it said.
    bool WaitForManager(std::string& skip) {
        Display* probe = XOpenDisplay(m_display.c_str());
        if (probe == nullptr) {
            return false;
        }
        std::string death;
        const bool managed = WaitUntil([&] {
            death = WindowManagerDeath();
            if (!death.empty()) {
                return true;
            }
            XWindowAttributes attributes{};
            XGetWindowAttributes(probe, DefaultRootWindow(probe), &attributes);
            return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
        });
        XCloseDisplay(probe);
        if (!death.empty()) {
            std::fprintf(stderr, "%s\n", death.c_str());
            // A manager that is not installed cannot be tested here; one that runs and dies can.
            if (death.find("could not be started") != std::string::npos) {
                skip = m_managerName + " is not installed";
            }
            return false;
        }
        return managed;
    }

    // weston on its headless back end with Xwayland, as a Wayland desktop runs an X program:
    // the X display is the one weston's log names. The program talks X to it (the toolkit's
    // backend is X11, as the program's own start sets it).
    bool StartWeston(std::string& skip) {
        const std::filesystem::path runtime = m_files->Path() / "runtime";
        std::filesystem::create_directory(runtime);
        chmod(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string socket = "kelo-wayland-" + std::to_string(getpid());
        const std::string westonLog = m_files->File("weston.log");
        m_log = m_files->File("weston.out");
        m_managerName = "weston";
        m_windowManager =
            Spawn({"weston", "--backend=headless-backend.so", "--xwayland", "--socket=" + socket,
                   "--width=1280", "--height=1024", "--idle-time=0", "--log=" + westonLog},
                  m_log);
        std::string death;
        const std::string listening = "xserver listening on display ";
        std::string number;
        WaitUntil([&] {
            death = WindowManagerDeath();
            const std::string log = ReadText(westonLog);
            const size_t at = log.find(listening);
            if (at != std::string::npos) {
                const size_t end = log.find('\n', at);
                number = log.substr(at + listening.size(), end - at - listening.size());
            }
            return !death.empty() || !number.empty();
        });
        if (number.empty()) {
            const std::string said = death.empty() ? Tail(ReadText(westonLog)) : death;
            skip = "weston with Xwayland cannot run here: " + said;
            return false;
        }
        m_display = number;
        setenv("DISPLAY", m_display.c_str(), 1);
        setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        // weston starts Xwayland for the first client; its window manager comes up with it.
        Display* probe = nullptr;
        WaitUntil([&] {
            probe = XOpenDisplay(m_display.c_str());
            return probe != nullptr || !WindowManagerDeath().empty();
        });
        if (probe == nullptr) {
            skip = "Xwayland did not start under weston: " + Tail(ReadText(westonLog));
            return false;
        }
        const bool glx = CRenderControl::DisplayHasGlx(probe);
        const bool managed = WaitUntil([&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(probe, DefaultRootWindow(probe), &attributes);
            return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
        });
        XCloseDisplay(probe);
        if (!glx) {
            skip = "Xwayland under weston offers no GLX here";
            return false;
        }
        if (!managed) {
            skip = "weston's X window manager did not start: " + Tail(ReadText(westonLog));
            return false;
        }
        return true;
    }

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::string m_display;
    std::string m_managerName;
    // The managers' configurations and logs, and weston's runtime directory: they go with
    // the run.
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
    // The next look is timed from the end of this one. A repeating timer whose check outlasts
    // its period is always due, and the toolkit, which lays windows out only when nothing of
    // the timer's priority is due, would never take a new size the window manager gave.
    constexpr int kLookEveryMs = 2;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (condition() || std::chrono::steady_clock::now() >= deadline) {
            loop.Exit();
        } else {
            timer.StartOnce(kLookEveryMs);
        }
        // The toolkit finishes some layout in idle time; a user's stream of events keeps
        // idle time coming, and the view, which draws only when asked, no longer does.
        wxWakeUpIdle();
    });
    timer.StartOnce(kLookEveryMs);
    loop.Run();
    timer.Stop();
    return condition();
}

bool PumpFrames(unsigned long frames, int timeoutMs) {
    const unsigned long target = wxGetApp().IdleFrames() + frames;
    // The view draws only what it is asked for: each frame waited for is asked for.
    return PumpUntil(
        [&] {
            if (CAppForm* form = wxGetApp().Form()) {
                form->RequestFrame();
            }
            return wxGetApp().IdleFrames() >= target;
        },
        timeoutMs);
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

namespace {
void SettleStart();
}  // namespace

int RunGuiTests(int argc, char** argv, const GuiRunOptions& options) {
    testing::InitGoogleTest(&argc, argv);
    const PrivateHome home;
    PrivateDisplay display;
    testing::UnitTest::GetInstance()->listeners().Append(new DropUnusedAnswers(display));
    g_runDisplay = options.display;
    if (options.display != OwnDisplay::Given) {
        std::string skip;
        if (!display.Start(options.display, skip)) {
            if (!skip.empty()) {
                std::printf("[  SKIPPED ] every test of this run: %s\n", skip.c_str());
                return kSkippedRun;
            }
            std::fprintf(stderr, "could not start a private display\n");
            return 1;
        }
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
        SettleStart();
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

namespace {

Display* X() {
    return static_cast<Display*>(wxGetX11Display());
}

// Other programs' windows may go between two requests about them: the error that follows is
// no fault of the program (the toolkit's own handler would end the run on it).
class IgnoreXErrors {
public:
    IgnoreXErrors() {
        XSync(X(), False);
        m_previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~IgnoreXErrors() {
        XSync(X(), False);
        XSetErrorHandler(m_previous);
    }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    XErrorHandler m_previous = nullptr;
};

Atom AtomNamed(const char* name) {
    return XInternAtom(X(), name, False);
}

// The 32-bit items of property `name` of `window` (XIDs, atoms, cardinals).
std::vector<unsigned long> LongProperty(Window window, const char* name, Atom type) {
    std::vector<unsigned long> items;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(X(), window, AtomNamed(name), 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

// The manager's check window, when one is running and says so.
Window WindowManagerCheck() {
    const Window root = DefaultRootWindow(X());
    const std::vector<unsigned long> check =
        LongProperty(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return check.size() == 1 ? check[0] : 0;
}

}  // namespace

OwnDisplay RunDisplay() {
    return g_runDisplay;
}

std::string WindowManagerName() {
    const IgnoreXErrors ignore;
    const Window check = WindowManagerCheck();
    if (check == 0) {
        return {};
    }
    std::string name;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(X(), check, AtomNamed("_NET_WM_NAME"), 0, 256, False,
                           AtomNamed("UTF8_STRING"), &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        name.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return name;
}

bool WindowManagerSupports(const char* state) {
    if (WindowManagerCheck() == 0) {
        return false;
    }
    const Atom wanted = AtomNamed(state);
    for (const unsigned long atom :
         LongProperty(DefaultRootWindow(X()), "_NET_SUPPORTED", XA_ATOM)) {
        if (atom == wanted) {
            return true;
        }
    }
    return false;
}

// The toolkit gives every top-level window the process's _NET_WM_PID and the window's title;
// the client window is the one with both (the toolkit's hidden leader has another name).
unsigned long ClientXWindow(const wxWindow* window) {
    if (window == nullptr) {
        return 0;
    }
    const IgnoreXErrors ignore;
    const std::string title = window->GetLabel().utf8_string();
    const unsigned long pid = static_cast<unsigned long>(getpid());
    std::function<Window(Window)> search = [&](Window at) -> Window {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(X(), at, &root, &parent, &children, &count)) {
            return 0;
        }
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            const std::vector<unsigned long> owner =
                LongProperty(children[i], "_NET_WM_PID", XA_CARDINAL);
            if (owner.size() == 1 && owner[0] == pid && XFetchName(X(), children[i], &name) &&
                name != nullptr && title == name) {
                found = children[i];
            }
            if (name != nullptr) {
                XFree(name);
            }
        }
        for (unsigned i = 0; i < count && found == 0; ++i) {
            found = search(children[i]);
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    };
    return search(DefaultRootWindow(X()));
}

unsigned long FrameXWindow(const wxWindow* window) {
    const IgnoreXErrors ignore;
    Window at = ClientXWindow(window);
    const Window rootWindow = DefaultRootWindow(X());
    while (at != 0) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(X(), at, &root, &parent, &children, &count)) {
            return 0;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == rootWindow) {
            return at;
        }
        at = parent;
    }
    return 0;
}

wxRect XWindowRect(unsigned long window) {
    const IgnoreXErrors ignore;
    XWindowAttributes attributes{};
    if (window == 0 || !XGetWindowAttributes(X(), window, &attributes)) {
        return {};
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(X(), window, DefaultRootWindow(X()), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

std::vector<std::string> WindowStates(const wxWindow* window) {
    const IgnoreXErrors ignore;
    std::vector<std::string> names;
    for (const unsigned long atom : LongProperty(ClientXWindow(window), "_NET_WM_STATE", XA_ATOM)) {
        if (char* name = XGetAtomName(X(), atom)) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

void RequestWindowState(const wxWindow* window, bool add, const char* first, const char* second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = ClientXWindow(window);
    event.xclient.message_type = AtomNamed("_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(AtomNamed(first));
    event.xclient.data.l[2] = second != nullptr ? static_cast<long>(AtomNamed(second)) : 0;
    event.xclient.data.l[3] = 2;  // from a pager: the user asked
    XSendEvent(X(), DefaultRootWindow(X()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(X());
}

TestImage GrabXWindow(unsigned long window) {
    const IgnoreXErrors ignore;
    TestImage image;
    XWindowAttributes attributes{};
    if (window == 0 || !XGetWindowAttributes(X(), window, &attributes)) {
        return image;
    }
    XSync(X(), False);
    XImage* pixels = XGetImage(X(), window, 0, 0, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (pixels == nullptr) {
        return image;
    }
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(pixels, x, y);
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            p[0] = static_cast<uint8_t>(pixel >> 16);
            p[1] = static_cast<uint8_t>(pixel >> 8);
            p[2] = static_cast<uint8_t>(pixel);
            p[3] = 255;
        }
    }
    XDestroyImage(pixels);
    return image;
}

void KeepShot(const TestImage& image, const std::string& name) {
    const char* folder = std::getenv("KELO_GUI_SHOTS");
    if (folder == nullptr || *folder == '\0' || image.width <= 0 || image.height <= 0) {
        return;
    }
    wxImage picture(image.width, image.height, false);
    unsigned char* rgb = picture.GetData();
    for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height; i < n; ++i) {
        std::memcpy(rgb + 3 * i, &image.rgba[4 * i], 3);
    }
    const platform::Result kept =
        WritePicturePng(picture, std::string(folder) + "/" + name + ".png");
    if (!kept) {
        std::fprintf(stderr, "the shot %s was not kept: %s\n", name.c_str(), kept.Why().c_str());
    }
}

void DragPointer(wxPoint from, wxPoint to) {
    Display* display = X();
    XTestFakeMotionEvent(display, -1, from.x, from.y, CurrentTime);
    XFlush(display);
    PumpFrames(2);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    PumpFrames(2);
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        XTestFakeMotionEvent(display, -1, from.x + (to.x - from.x) * step / kSteps,
                             from.y + (to.y - from.y) * step / kSteps, CurrentTime);
        XFlush(display);
        PumpFrames(1);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

namespace {

// The start-up ends with the Tool Box made and shown after the first frame, and a window
// manager gives a new window the focus as it maps it: a test that starts before then may lose
// its focus to it. A run whose start failed (no view) has nothing to wait for.
void SettleStart() {
    CAppForm* form = wxGetApp().Form();
    if (form == nullptr || !form->IsReady()) {
        return;
    }
    PumpUntil([form] { return !form->ToolBoxDue(); });
    if (WindowManagerCheck() == 0) {
        return;
    }
    PumpUntil([form] { return form->ToolBox() == nullptr || form->ToolBox()->IsShownOnScreen(); });
    if (form->ToolBox() == nullptr || WindowManagerCheck() == 0) {
        return;
    }
    const Window box = ClientXWindow(form->ToolBox());
    // Not every manager hands the focus to a new window; this only waits for one that does.
    PumpUntil(
        [box] {
            const std::vector<unsigned long> active =
                LongProperty(DefaultRootWindow(X()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
            return active.size() == 1 && active[0] == box;
        },
        1000);
}

}  // namespace

bool FocusView() {
    CAppFrameWnd* frame = wxGetApp().MainFrame();
    if (frame == nullptr || wxGetApp().Form() == nullptr) {
        return false;
    }
    Display* display = X();
    const Window client = ClientXWindow(frame);
    if (client != 0) {
        // A window manager is asked, as a pager asks, so that it raises the window and its
        // idea of the active window stays true; without one nobody hands out the focus.
        if (WindowManagerCheck() != 0) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = client;
            event.xclient.message_type = AtomNamed("_NET_ACTIVE_WINDOW");
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XSync(display, False);
            PumpUntil(
                [&] {
                    const std::vector<unsigned long> active =
                        LongProperty(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
                    return active.size() == 1 && active[0] == client;
                },
                2000);
        }
        XSetInputFocus(display, client, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    wxGetApp().Form()->SetFocus();
    return PumpUntil([] { return wxWindow::FindFocus() == wxGetApp().Form(); }, 5000);
}
