#include "app/CRenderControl.h"

#include <poll.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kelo {

CRenderControl::CRenderControl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundColour(*wxBLACK);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CRenderControl::OnPaint, this);
    // The window device's canvas covers the control, whatever size the control takes.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (m_pCanvas != nullptr) {
            m_pCanvas->SetSize(GetClientSize());
        }
        event.Skip();
    });
    BindMouse(this);
}

CRenderControl::~CRenderControl() {
    DestroyWindowContext();
}

TargetSize CRenderControl::ClientSize() const {
    const wxSize size = GetClientSize();
    return {size.x, size.y};
}

double CRenderControl::ContentScale() const {
    return GetContentScaleFactor();
}

TargetPoint CRenderControl::ScreenOrigin() const {
    const wxPoint origin = ClientToScreen(wxPoint(0, 0));
    return {origin.x, origin.y};
}

int CRenderControl::DesktopBitsPerPixel() const {
    return wxDisplayDepth();
}

bool CRenderControl::DisplayHasGlx() {
    auto* display = static_cast<Display*>(wxGetX11Display());
    return wxDisplayDepth() > 8 && DisplayHasGlx(display);
}

bool CRenderControl::DisplayHasGlx(Display* display) {
    if (display == nullptr) {
        return false;
    }
    int errorBase = 0;
    int eventBase = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase)) {
        return false;
    }
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr) {
        return false;
    }
    XFree(visual);
    return true;
}

namespace {

// Runs window system events only (input, timers and idle frames wait for the main loop) until
// `condition` holds or `deadline` passed, or the top-level window of `window` is closed.
template <typename Condition>
bool YieldUntil(wxWindow* window, std::chrono::steady_clock::time_point deadline,
                Condition condition) {
    Display* display = wxGetX11Display();
    while (!condition()) {
        wxWindow* top = wxGetTopLevelParent(window);
        const auto left = deadline - std::chrono::steady_clock::now();
        if (top == nullptr || top->IsBeingDeleted() || left <= left.zero()) {
            return false;
        }
        wxEventLoopBase* active = wxEventLoopBase::GetActive();
        std::unique_ptr<wxEventLoopBase> own;
        if (active == nullptr) {
            own = std::make_unique<wxGUIEventLoop>();
            active = own.get();
        }
        active->YieldFor(wxEVT_CATEGORY_UI);
        if (condition()) {
            break;
        }
        // What the toolkit read is handled: sleep until the server says more, a little at most.
        XFlush(display);
        pollfd wake{ConnectionNumber(display), POLLIN, 0};
        const auto step =
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10));
        poll(&wake, 1,
             static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(step).count()));
    }
    return true;
}

}  // namespace

// A window manager that reparents (openbox, icewm, every desktop's) or a Wayland compositor
// maps the main window some time after the toolkit showed it: the toolkit even holds the
// showing back until the manager has said how wide its frame is. A context made before that
// has no window under it, so the control waits for the screen, up to kShowWait in all.
platform::Result CRenderControl::CreateWindowContext() {
    DestroyWindowContext();
    if (!DisplayHasGlx()) {
        return platform::Result::Failure(
            "the display has no GLX with a double-buffered RGBA visual");
    }
    const auto deadline = std::chrono::steady_clock::now() + kShowWait;
    const auto waited = std::to_string(std::chrono::seconds(kShowWait).count()) + " s";
    const bool shown = YieldUntil(this, deadline, [this] {
        const wxSize size = GetClientSize();
        return IsShownOnScreen() && size.x > 0 && size.y > 0;
    });
    if (!shown) {
        const wxSize size = GetClientSize();
        return platform::Result::Failure(
            "the view was not on the screen with a size within " + waited + " (" +
            (IsShownOnScreen() ? "shown" : "not shown") + ", " + std::to_string(size.x) + " x " +
            std::to_string(size.y) + " pixels)");
    }
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().EndList();
    if (!wxGLCanvas::IsDisplaySupported(attributes)) {
        return platform::Result::Failure(
            "GLX offers no double-buffered RGBA configuration for the canvas");
    }
    m_pCanvas = new wxGLCanvas(this, attributes, wxID_ANY, wxPoint(0, 0), GetClientSize());
    BindMouse(m_pCanvas);
    // What the window system lost of the canvas is the last frame's: it is presented again
    // rather than drawn anew.
    m_pCanvas->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_pCanvas);
        if (m_onExposed) {
            m_onExposed();
        }
    });
    // The canvas gets its own X window when the toolkit realises it, which may take a turn of
    // the window system's events too.
    if (!YieldUntil(this, deadline, [this] { return m_pCanvas->GetXWindow() != 0; })) {
        DestroyWindowContext();
        return platform::Result::Failure("the canvas got no X window within " + waited);
    }
    m_pContext = std::make_unique<wxGLContext>(m_pCanvas);
    if (!m_pContext->IsOK()) {
        DestroyWindowContext();
        return platform::Result::Failure("GLX could not make an OpenGL context");
    }
    if (!MakeCurrent()) {
        DestroyWindowContext();
        return platform::Result::Failure(
            "the OpenGL context could not be made current on the canvas");
    }
    SwapWithTheDisplay();
    return {};
}

// Swaps wait for the display's refresh where the driver offers it, so frames come no faster
// than the screen shows them. Where it does not (Xvfb), the application's frame cap holds.
void CRenderControl::SwapWithTheDisplay() {
    Display* display = wxGetX11Display();
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr) {
        return;
    }
    const std::string names = std::string(" ") + extensions + " ";
    if (names.find(" GLX_EXT_swap_control ") != std::string::npos) {
        using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
        auto set = reinterpret_cast<SwapIntervalExt>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (set != nullptr) {
            set(display, m_pCanvas->GetXWindow(), 1);
            m_bSwapsWithDisplay = true;
        }
    } else if (names.find(" GLX_MESA_swap_control ") != std::string::npos) {
        using SwapIntervalMesa = int (*)(unsigned);
        auto set = reinterpret_cast<SwapIntervalMesa>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        m_bSwapsWithDisplay = set != nullptr && set(1) == 0;
    }
}

void CRenderControl::DestroyWindowContext() {
    m_pContext.reset();
    if (m_pCanvas != nullptr) {
        m_pCanvas->Destroy();
        m_pCanvas = nullptr;
    }
}

bool CRenderControl::MakeCurrent() {
    if (m_pCanvas == nullptr || m_pContext == nullptr || m_pCanvas->GetXWindow() == 0) {
        return false;
    }
    return m_pCanvas->SetCurrent(*m_pContext);
}

bool CRenderControl::SwapBuffers() {
    if (m_pCanvas == nullptr || m_pCanvas->GetXWindow() == 0) {
        return false;
    }
    if (!m_pCanvas->SwapBuffers()) {
        return false;
    }
    CountFrame();
    return true;
}

void CRenderControl::CountFrame() {
    m_lastFrameAt = std::chrono::steady_clock::now();
    if (m_nFramesShown++ == 0) {
        m_firstFrameAt = m_lastFrameAt;
    }
}

bool CRenderControl::ShowFrame(const uint8_t* rgba, int width, int height) {
    if (rgba == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    wxImage image(width, height, false);
    unsigned char* rgb = image.GetData();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < pixels; ++i) {
        std::memcpy(rgb + 3 * i, rgba + 4 * i, 3);
    }
    // Kept also while the control is off the screen: it is what shows when it comes back.
    // The frame has the device pixels of the client area: on a scaled desktop the bitmap
    // says so, and is shown pixel for pixel rather than enlarged.
    m_lastFrame = wxBitmap(image, wxBITMAP_SCREEN_DEPTH, UsableScale(ContentScale()));
    if (!IsShownOnScreen()) {
        return false;
    }
    // Drawing happens in the paint handler, which Update() runs at once.
    Refresh(false);
    Update();
    CountFrame();
    return true;
}

void CRenderControl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_lastFrame.IsOk() && m_pCanvas == nullptr) {
        dc.DrawBitmap(m_lastFrame, 0, 0);
    }
}

// The control takes no mouse input of its own: its clicks and wheel turns belong to the
// form, as a plain static control's do.
void CRenderControl::ForwardMouse(wxMouseEvent& event) {
    wxWindow* form = GetParent();
    wxMouseEvent copy(event);
    const wxPoint inForm = form->ScreenToClient(
        static_cast<wxWindow*>(event.GetEventObject())->ClientToScreen(event.GetPosition()));
    copy.SetPosition(inForm);
    copy.SetEventObject(form);
    copy.SetId(form->GetId());
    form->GetEventHandler()->ProcessEvent(copy);
}

void CRenderControl::BindMouse(wxWindow* window) {
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP, wxEVT_MOUSEWHEEL,
                             wxEVT_MOTION, wxEVT_LEAVE_WINDOW}) {
        window->Bind(type, &CRenderControl::ForwardMouse, this);
    }
}

}  // namespace kelo
