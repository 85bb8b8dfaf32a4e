#pragma once
// The window a render framework draws into. The application implements it over its GL
// canvas; OffscreenTarget stands in where there is no window (tests, kelotool). All calls
// come from the thread that opens the framework.
//
// One thread cannot have contexts of two window-system APIs current at once: the software
// device's EGL context is refused while a GLX context is current, and making a GLX context
// current while the EGL one is raises an X error. So DestroyWindowContext must leave no
// context of the window current, and while the software device is open the window's own
// context must not be made current on the rendering thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace kelo {

struct TargetSize {
    int width = 0;
    int height = 0;
};

struct TargetPoint {
    int x = 0;
    int y = 0;
};

// `scale` where it is a number above zero, else 1.
[[nodiscard]] double UsableScale(double scale);

class RenderTarget {
public:
    virtual ~RenderTarget() = default;

    // The client area in the window system's logical pixels, the ones its pointer and
    // window sizes are measured in.
    [[nodiscard]] virtual TargetSize ClientSize() const = 0;
    // Device pixels per logical pixel of the client area: 2 where the desktop scales windows
    // by 2 (GDK_SCALE=2), else 1.
    [[nodiscard]] virtual double ContentScale() const { return 1.0; }
    // The client area in device pixels, the size of the back buffer: the client size times
    // the content scale, rounded. A scale that is not a number above zero counts as 1.
    [[nodiscard]] TargetSize DeviceSize() const;
    // The client area's top-left corner on the screen.
    [[nodiscard]] virtual TargetPoint ScreenOrigin() const = 0;
    // Bits per pixel of the desktop the window is on.
    [[nodiscard]] virtual int DesktopBitsPerPixel() const = 0;

    // The window device: makes an OpenGL (compatibility profile) context on the window and
    // leaves it current; a failure, saying what failed, when the window cannot have one.
    virtual platform::Result CreateWindowContext() = 0;
    virtual void DestroyWindowContext() = 0;
    // Makes the window's context current; false when it cannot be (window gone).
    virtual bool MakeCurrent() = 0;
    // Shows the window's back buffer; false when the window cannot show it now.
    virtual bool SwapBuffers() = 0;

    // The software device: shows a finished frame of `height` rows of `width` RGBA
    // pixels, top row first. False when it could not be shown.
    virtual bool ShowFrame(const uint8_t* rgba, int width, int height) = 0;
};

// A target without a window: a fixed client size and desktop depth; it cannot host the
// window device, and keeps the last frame the software device showed.
class OffscreenTarget : public RenderTarget {
public:
    OffscreenTarget(int width, int height, int desktopBitsPerPixel = 32)
        : m_width(width), m_height(height), m_bits(desktopBitsPerPixel) {}

    [[nodiscard]] TargetSize ClientSize() const override { return {m_width, m_height}; }
    [[nodiscard]] double ContentScale() const override { return m_scale; }
    [[nodiscard]] TargetPoint ScreenOrigin() const override { return {}; }
    [[nodiscard]] int DesktopBitsPerPixel() const override { return m_bits; }
    platform::Result CreateWindowContext() override {
        return platform::Result::Failure("there is no window");
    }
    void DestroyWindowContext() override {}
    bool MakeCurrent() override { return false; }
    bool SwapBuffers() override { return false; }
    bool ShowFrame(const uint8_t* rgba, int width, int height) override;

    // The last frame shown (empty before the first), its size, and how many were shown.
    [[nodiscard]] const std::vector<uint8_t>& LastFrame() const { return m_frame; }
    [[nodiscard]] TargetSize LastFrameSize() const { return m_frameSize; }
    [[nodiscard]] int FramesShown() const { return m_framesShown; }
    // The client area changes size, as a window's does.
    void Resize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    // While refused, ShowFrame fails as a window that lost its surface would.
    void RefuseFrames(bool refuse) { m_refuse = refuse; }
    // The desktop's scale changes, as a window's does when it moves to a scaled screen.
    void SetContentScale(double scale) { m_scale = scale; }

private:
    int m_width;
    int m_height;
    double m_scale = 1.0;
    int m_bits;
    bool m_refuse = false;
    std::vector<uint8_t> m_frame;
    TargetSize m_frameSize;
    int m_framesShown = 0;
};

}  // namespace kelo
