#pragma once
// Control 1000 of the form: a black frame whose client area is the render target. The
// window device gets an OpenGL context on a canvas that fills the client area, made only
// when that device opens (so a display without GLX never meets a GL canvas); the software
// device's frames are copied into the client area and repainted from the last one.

#include <wx/bitmap.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/RenderTarget.h"

struct _XDisplay;

class wxGLCanvas;
class wxGLContext;

namespace kelo {

class CRenderControl : public wxWindow, public RenderTarget {
public:
    CRenderControl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    ~CRenderControl() override;
    CRenderControl(const CRenderControl&) = delete;
    CRenderControl& operator=(const CRenderControl&) = delete;

    [[nodiscard]] TargetSize ClientSize() const override;
    // The toolkit's content scale: GDK_SCALE on X11, 1 where the desktop does not scale.
    [[nodiscard]] double ContentScale() const override;
    [[nodiscard]] TargetPoint ScreenOrigin() const override;
    [[nodiscard]] int DesktopBitsPerPixel() const override;
    platform::Result CreateWindowContext() override;
    void DestroyWindowContext() override;
    bool MakeCurrent() override;
    bool SwapBuffers() override;
    bool ShowFrame(const uint8_t* rgba, int width, int height) override;

    // True when the display offers GLX with a double-buffered RGBA visual, so that a GL
    // canvas can be made on it (the toolkit asserts on a display without).
    [[nodiscard]] static bool DisplayHasGlx();
    // The same question for any X display (the GUI tests ask it of servers they start).
    [[nodiscard]] static bool DisplayHasGlx(_XDisplay* display);

    // The canvas of the window device, null while that device is not open.
    [[nodiscard]] wxGLCanvas* Canvas() const { return m_pCanvas; }
    // Frames shown by either device since the control was made.
    [[nodiscard]] long FramesShown() const { return m_nFramesShown; }
    // When the first of them was handed to the window system (the epoch before it).
    [[nodiscard]] std::chrono::steady_clock::time_point FirstFrameTime() const {
        return m_firstFrameAt;
    }
    // When the latest of them was.
    [[nodiscard]] std::chrono::steady_clock::time_point LastFrameTime() const {
        return m_lastFrameAt;
    }
    // The longest wait for the control to reach the screen before the window device is made.
    static constexpr std::chrono::seconds kShowWait{5};

    // Called when the window device's canvas must be painted again (uncovered, mapped again):
    // the owner puts the last frame back. The software device's frames are repainted here.
    void SetOnExposed(std::function<void()> onExposed) { m_onExposed = std::move(onExposed); }

    // True when the window device's swaps wait for the display's refresh.
    [[nodiscard]] bool SwapsWithDisplay() const { return m_pCanvas != nullptr && m_bSwapsWithDisplay; }

private:
    void OnPaint(wxPaintEvent& event);
    void ForwardMouse(wxMouseEvent& event);
    void BindMouse(wxWindow* window);
    void SwapWithTheDisplay();
    void CountFrame();

    wxGLCanvas* m_pCanvas = nullptr;
    std::unique_ptr<wxGLContext> m_pContext;
    wxBitmap m_lastFrame;
    long m_nFramesShown = 0;
    std::chrono::steady_clock::time_point m_firstFrameAt;
    std::chrono::steady_clock::time_point m_lastFrameAt;
    bool m_bSwapsWithDisplay = false;
    std::function<void()> m_onExposed;
};

}  // namespace kelo
