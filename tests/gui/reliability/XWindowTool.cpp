// kelo_xwindow: what a window manager and a watching user do, for scripts on Xvfb. Only
// windows of process PID count, as other programs may show the same titles on the display.
//   kelo_xwindow frame PID TITLE [SECONDS]   waits until a top-level window titled TITLE
//                                            shows a rendered frame (background and a mesh)
//   kelo_xwindow window PID TITLE [SECONDS]  waits until a top-level window titled TITLE is shown
//   kelo_xwindow close PID TITLE             asks that window to close (WM_DELETE_WINDOW)
//   kelo_xwindow box PID TITLE [SECONDS]     as window, and close-box PID TITLE as close, for
//                                            dialog windows only: at start-up the main window
//                                            carries a box's title until it gets its own
// Exit 0 on success, 1 when the deadline (default 120 s) passed or there is no such window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

namespace {

// The view's starting background, 0x00RRGGBB as a 24-bit screen stores it.
constexpr unsigned long kBackground = 0x009FFA;
// Distinct colours that a shaded, textured mesh adds to the background.
constexpr size_t kMeshColours = 32;

// The process that made `window`, as the toolkit records it; 0 when unknown.
unsigned long WindowPid(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        if (items == 1 && format == 32) {
            pid = *reinterpret_cast<unsigned long*>(data);
        }
        XFree(data);
    }
    return pid;
}

// True when the window says it is a dialog (_NET_WM_WINDOW_TYPE_DIALOG), as message boxes do.
bool IsDialog(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool dialog = false;
    const Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom wanted = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    if (XGetWindowProperty(display, window, property, 0, 8, False, XA_ATOM, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items && format == 32; ++i) {
            dialog = dialog || atoms[i] == wanted;
        }
        XFree(data);
    }
    return dialog;
}

Window FindTopLevel(Display* display, unsigned long pid, const char* title, bool dialogOnly) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // Top-most first: of two windows with one title (a frame and the box it owns), the
        // one the user sees.
        for (unsigned i = count; i-- > 0 && found == 0;) {
            char* name = nullptr;
            XWindowAttributes attributes{};
            if (XFetchName(display, children[i], &name) && name != nullptr &&
                std::strcmp(name, title) == 0 && WindowPid(display, children[i]) == pid &&
                XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable &&
                (!dialogOnly || IsDialog(display, children[i]))) {
                found = children[i];
            }
            if (name != nullptr) {
                XFree(name);
            }
        }
        XFree(children);
    }
    return found;
}

// True when the window shows the background with a mesh on it: some background pixels, and
// many colours among the pixels that are neither background nor the form's own greys.
bool ShowsAFrame(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return false;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    bool background = false;
    std::set<unsigned long> colours;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            const unsigned long r = pixel >> 16;
            const unsigned long g = pixel >> 8 & 0xFF;
            const unsigned long b = pixel & 0xFF;
            if (pixel == kBackground) {
                background = true;
            } else if (!(r == g && g == b)) {
                colours.insert(pixel);
            }
        }
    }
    XDestroyImage(image);
    return background && colours.size() >= kMeshColours;
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 3 ? argv[1] : "";
    const bool dialogOnly = command == "box" || command == "close-box";
    if (dialogOnly) {
        command = command == "box" ? "window" : "close";
    }
    if (command != "frame" && command != "window" && command != "close") {
        std::fprintf(stderr,
                     "usage: kelo_xwindow frame|window|close|box|close-box PID TITLE [SECONDS]\n");
        return 2;
    }
    const unsigned long pid = std::strtoul(argv[2], nullptr, 10);
    const char* title = argv[3];
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 120;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kelo_xwindow: no display\n");
        return 1;
    }
    // The window may go away between the look-up and the grab.
    XSetErrorHandler(IgnoreErrors);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Window window = 0;
    while ((window = FindTopLevel(display, pid, title, dialogOnly)) == 0 ||
           (command == "frame" && !ShowsAFrame(display, window))) {
        if (command == "close" || std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "kelo_xwindow: no %s \"%s\"\n",
                         command == "frame" ? "frame in" : "window", title);
            XCloseDisplay(display);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (command == "close") {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XCloseDisplay(display);
    return 0;
}
