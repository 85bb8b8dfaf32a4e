// Opening, presenting and closing the rendering objects, on both devices.

#include <EGL/egl.h>
#include <EGL/eglext.h>
// Must come before GL/gl.h: only then does that header declare the newer entry points, such as
// glBindFramebuffer, that Pixels() calls directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "RenderTestSupport.h"
#include "framework/DeviceTexture.h"
#include "platform/Trace.h"

using namespace kelo;

namespace {

// A window stand-in for the window device: an EGL pbuffer of the client size with its own
// context. Its pixels are what a window would show after SwapBuffers.
class PbufferWindow : public RenderTarget {
public:
    // `scale`: device pixels per logical pixel, as a scaled desktop's window has them; the
    // pbuffer has the device pixels.
    PbufferWindow(int width, int height, double scale = 1.0)
        : m_logicalWidth(width),
          m_logicalHeight(height),
          m_scale(scale),
          m_width(static_cast<int>(width * scale)),
          m_height(static_cast<int>(height * scale)) {
        // An EGL extension function, so its address is asked for at run time rather than linked.
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // Mesa's surfaceless platform needs no X or Wayland server, so the window device can be
        // tested on a machine without a desktop.
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        eglInitialize(m_display, nullptr, nullptr);
    }
    // The second call after the framework's own Close does nothing, because DestroyWindowContext()
    // clears m_context. The tests declare the window before the framework, so the framework is
    // destroyed first and can still reach it.
    ~PbufferWindow() override { DestroyWindowContext(); }

    // Logical pixels, not the pbuffer's: a 24 x 18 window at scale 2.0 reports 24 x 18 here while
    // its surface is 48 x 36.
    [[nodiscard]] TargetSize ClientSize() const override {
        return {m_logicalWidth, m_logicalHeight};
    }
    [[nodiscard]] double ContentScale() const override { return m_scale; }
    // A fixed position away from zero, so that a test can tell that ScreenRect() took it from the
    // window.
    [[nodiscard]] TargetPoint ScreenOrigin() const override { return {100, 50}; }
    [[nodiscard]] int DesktopBitsPerPixel() const override { return 24; }

    // Chooses a configuration, makes the pbuffer and its context, and leaves that context current.
    // A failure after the context exists leaves it to DestroyWindowContext() to free.
    platform::Result CreateWindowContext() override {
        // Name and value pairs closed by EGL_NONE. The sizes are minimums; eight bits a channel
        // let the tests compare colours exactly.
        const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig succeeds even when nothing matches, so the count has to be looked at as
        // well.
        if (!eglChooseConfig(m_display, attributes, &config, 1, &count) || count < 1) {
            return platform::Result::Failure("no pbuffer configuration");
        }
        const EGLint size[] = {EGL_WIDTH, m_width, EGL_HEIGHT, m_height, EGL_NONE};
        m_surface = eglCreatePbufferSurface(m_display, config, size);
        // Has to precede eglCreateContext: EGL's default API is OpenGL ES, and the context is made
        // for whichever API is bound.
        eglBindAPI(EGL_OPENGL_API);
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, nullptr);
        // Counted before the result is checked, so an attempt that fails from here on counts too.
        ++contextsMade;
        if (m_surface == EGL_NO_SURFACE || m_context == EGL_NO_CONTEXT || !MakeCurrent()) {
            return platform::Result::Failure("no pbuffer context");
        }
        return {};
    }
    // Releases the context and surface at most once: m_context marks whether there is anything to
    // release, and a repeated call leaves contextsDestroyed alone.
    void DestroyWindowContext() override {
        if (m_context != EGL_NO_CONTEXT) {
            // EGL puts off destroying a context or surface while it is current, so both are
            // released from the thread first.
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
            eglDestroySurface(m_display, m_surface);
            m_context = EGL_NO_CONTEXT;
            ++contextsDestroyed;
        }
    }
    // Fails while `lost` is set without touching EGL, which is how the tests imitate a lost
    // window. The context itself survives, so clearing the flag is enough to make it usable again.
    bool MakeCurrent() override {
        return m_context != EGL_NO_CONTEXT && !lost &&
               eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    }
    // No EGL call is made, as eglSwapBuffers has no effect on a pbuffer; what was drawn is already
    // where Pixels() reads it. Refused swaps are counted too.
    bool SwapBuffers() override {
        ++swaps;
        return !lost;
    }
    // Takes no frames from memory: pictures reach this target through its context and
    // SwapBuffers().
    bool ShowFrame(const uint8_t*, int, int) override { return false; }

    // The window's pixels, top row first.
    Frame Pixels() {
        // Widened to size_t before the multiplications, so the byte count is not computed in int.
        std::vector<uint8_t> rgba(static_cast<size_t>(m_width) * m_height * 4);
        // Another context may be current, or a framebuffer object still bound for reading, by the
        // time a test looks. Both are set here so that the read comes from the pbuffer itself.
        MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint8_t> flipped(rgba.size());
        const size_t stride = static_cast<size_t>(m_width) * 4;
        for (int y = 0; y < m_height; ++y) {
            // OpenGL returns the bottom row first. With 36 rows, output row 0 is copied from row
            // 35 and output row 35 from row 0.
            std::copy_n(&rgba[stride * (m_height - 1 - y)], stride, &flipped[stride * y]);
        }
        return Frame(std::move(flipped), m_width, m_height);
    }

    // Counters for the tests to read; the class itself takes no decisions from them.
    int contextsMade = 0;
    int contextsDestroyed = 0;
    int swaps = 0;
    // Set by a test to make MakeCurrent() and SwapBuffers() fail until it is cleared.
    bool lost = false;

private:
    int m_logicalWidth;
    int m_logicalHeight;
    double m_scale;
    // The pbuffer's size in device pixels, with any fraction of width times scale cut off.
    int m_width;
    int m_height;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLSurface m_surface = EGL_NO_SURFACE;
    EGLContext m_context = EGL_NO_CONTEXT;
};

// Each refused Open must give its own error code and leave the framework as if never opened: no
// device, and Present() refused as uninitialised.
TEST(FrameworkRenderTest, OpenFailuresSayWhatFailedAndLeaveNothingOpen) {
    const Guid unknown{1, 2, 3, {4}};
    const Guid otherDriver{9};
    struct Row {
        const char* what;
        int width, height, bits;
        const Guid* driver;
        const Guid* device;
        uint32_t flags;
        bool failSoftware;  // the seam that makes the software device fail
        HRESULT expected;
    };
    // Each row spoils one thing in an otherwise plausible request, so the code returned can be
    // tied to that cause. The last one is 1,048,576 pixels wide but only 16 high.
    const Row rows[] = {
        {"8-bit desktop", 64, 64, 8, nullptr, &SOFTWARE_DEVICE_GUID, FwZBuffer, false,
         FWERR_INVALIDMODE},
        {"4-bit desktop", 64, 64, 4, nullptr, &WINDOW_DEVICE_GUID, FwZBuffer, false,
         FWERR_INVALIDMODE},
        {"window device without a window", 64, 64, 32, nullptr, &WINDOW_DEVICE_GUID, FwZBuffer,
         false, FWERR_NO3DDEVICE},
        {"software device made to fail", 64, 64, 32, nullptr, &SOFTWARE_DEVICE_GUID, FwZBuffer,
         true, FWERR_NO3DDEVICE},
        {"unknown device", 64, 64, 32, nullptr, &unknown, 0, false, FWERR_NO3DDEVICE},
        {"unknown driver", 64, 64, 32, &otherDriver, &SOFTWARE_DEVICE_GUID, 0, false,
         FWERR_NODIRECTDRAW},
        {"no device", 64, 64, 32, nullptr, nullptr, 0, false, E_INVALIDARG},
        {"fullscreen", 64, 64, 32, nullptr, &SOFTWARE_DEVICE_GUID, FwFullscreen, false,
         FWERR_BADDISPLAYMODE},
        {"empty client area", 0, 64, 32, nullptr, &SOFTWARE_DEVICE_GUID, FwZBuffer, false,
         FWERR_NOBACKBUFFER},
        {"client area beyond any buffer", 1 << 20, 16, 32, nullptr, &SOFTWARE_DEVICE_GUID,
         FwZBuffer, false, FWERR_NOBACKBUFFER},
    };
    // A new target and framework for each row keep one failure from affecting the next. The
    // options are set before Open, which is the call they are meant to change.
    for (const Row& row : rows) {
        OffscreenTarget target(row.width, row.height, row.bits);
        RenderFramework framework;
        DeviceOptions options;
        options.failSoftwareDevice = row.failSoftware;
        framework.SetDeviceOptions(options);
        EXPECT_EQ(framework.Open(&target, row.driver, row.device, nullptr, row.flags), row.expected)
            << row.what;
        EXPECT_FALSE(framework.IsOpen()) << row.what;
        EXPECT_EQ(framework.Device(), nullptr);
        EXPECT_EQ(framework.Present(), FWERR_NOTINITIALIZED);
    }
    RenderFramework framework;
    EXPECT_EQ(framework.Open(nullptr, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, 0), E_INVALIDARG);
}

// Without a device the calls that need one return FWERR_NOTINITIALIZED, whereas Close() has
// nothing to do and succeeds. The overlay gets a valid size and pixel, so its refusal cannot be
// taken for a bad argument.
TEST(FrameworkRenderTest, CallsBeforeOpenAreRefused) {
    RenderFramework framework;
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    const uint8_t pixel[4] = {};
    EXPECT_EQ(framework.Present(), FWERR_NOTINITIALIZED);
    EXPECT_EQ(framework.RecoverSurfaces(), FWERR_NOTINITIALIZED);
    EXPECT_EQ(framework.MoveTo(1, 2), FWERR_NOTINITIALIZED);
    EXPECT_EQ(framework.ReadBackBuffer(rgba, w, h), FWERR_NOTINITIALIZED);
    EXPECT_EQ(framework.DrawRgbaOverlay(0, 0, 1, 1, pixel), FWERR_NOTINITIALIZED);
    EXPECT_EQ(framework.Close(), S_OK);
}

TEST(FrameworkRenderTest, SoftwareDevicePresentsTheBackBufferToTheTarget) {
    OffscreenTarget target(40, 30);
    RenderFramework framework;
    ASSERT_EQ(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer), S_OK);
    EXPECT_TRUE(framework.IsSoftwareDevice());
    RenderDevice* device = framework.Device();
    // Starts at the value not expected, so a call that succeeded without writing the state would
    // be caught.
    uint32_t z = 0;
    ASSERT_EQ(device->GetRenderState(RenderState::ZEnable, &z), S_OK);
    EXPECT_EQ(z, ZB_TRUE);

    // The colour is packed as 0xRRGGBB: red 0x33, green 0x66, blue 0x99, as the bottom-left pixel
    // shows below.
    ASSERT_EQ(device->Clear(CLEAR_TARGET, 0x336699, 1, 0), S_OK);
    const uint8_t mark[4] = {255, 0, 0, 255};
    ASSERT_EQ(framework.DrawRgbaOverlay(39, 0, 1, 1, mark), S_OK);  // top-right pixel
    ASSERT_EQ(framework.Present(), S_OK);
    ASSERT_EQ(target.FramesShown(), 1);
    EXPECT_EQ(target.LastFrameSize().width, 40);
    EXPECT_EQ(target.LastFrameSize().height, 30);
    const Frame shown(target.LastFrame(), 40, 30);
    EXPECT_EQ(shown.At(0, 29), (Rgb{0x33, 0x66, 0x99}));
    // Proves the frame arrives top row first: upside down, the red mark would be at (39, 29).
    EXPECT_EQ(shown.At(39, 0), (Rgb{255, 0, 0}));

    std::vector<uint8_t> back;
    int w = 0;
    int h = 0;
    ASSERT_EQ(framework.ReadBackBuffer(back, w, h), S_OK);
    // Reading back after Present gives the very bytes the target was shown, so presenting keeps
    // the back buffer and both use the same row order.
    EXPECT_EQ(back, target.LastFrame());

    // A target that refuses the frame is reported as a lost surface. Recovery succeeds here even
    // while the target still refuses, unlike the window device, whose recovery fails until the
    // window is back.
    target.RefuseFrames(true);
    EXPECT_EQ(framework.Present(), DDERR_SURFACELOST);
    EXPECT_EQ(framework.RecoverSurfaces(), S_OK);
    target.RefuseFrames(false);
    EXPECT_EQ(framework.Present(), S_OK);

    // Moving changes only the position; the size stays that of the client area.
    EXPECT_EQ(framework.MoveTo(300, 200), S_OK);
    const TargetRect rect = framework.ScreenRect();
    EXPECT_EQ(rect.x, 300);
    EXPECT_EQ(rect.y, 200);
    EXPECT_EQ(rect.width, 40);
    EXPECT_EQ(rect.height, 30);
}

TEST(FrameworkRenderTest, WindowDeviceBlitsToTheWindowsTopLeftAndSwaps) {
    // Declared outside the inner block so that its counters can still be read after the framework
    // has been destroyed.
    PbufferWindow window(48, 36);
    {
        RenderFramework framework;
        ASSERT_EQ(framework.Open(&window, nullptr, &WINDOW_DEVICE_GUID, nullptr, 0), S_OK);
        EXPECT_FALSE(framework.IsSoftwareDevice());
        RenderDevice* device = framework.Device();
        uint32_t z = 1;
        ASSERT_EQ(device->GetRenderState(RenderState::ZEnable, &z), S_OK);
        EXPECT_EQ(z, ZB_FALSE);  // no depth buffer asked for
        EXPECT_EQ(framework.ScreenRect().x, 100);

        ASSERT_EQ(device->Clear(CLEAR_TARGET, 0x00FF00, 1, 0), S_OK);
        const uint8_t mark[4] = {0, 0, 255, 255};
        ASSERT_EQ(framework.DrawRgbaOverlay(0, 0, 1, 1, mark), S_OK);
        ASSERT_EQ(framework.Present(), S_OK);
        EXPECT_EQ(window.swaps, 1);
        const Frame pixels = window.Pixels();
        EXPECT_EQ(pixels.At(0, 0), (Rgb{0, 0, 255}));
        // The opposite corner keeps the clear colour, so together with the blue mark at (0, 0) it
        // shows that the blit covers the window and is not flipped.
        EXPECT_EQ(pixels.At(47, 35), (Rgb{0, 255, 0}));

        // While the window is lost, presenting and recovering both fail. Once it is back, recovery
        // works with the same context, which is why contextsMade is still 1 at the end.
        window.lost = true;
        EXPECT_EQ(framework.Present(), DDERR_SURFACELOST);
        EXPECT_EQ(framework.RecoverSurfaces(), DDERR_SURFACELOST);
        window.lost = false;
        EXPECT_EQ(framework.RecoverSurfaces(), S_OK);
        EXPECT_EQ(framework.Close(), S_OK);
        // Checked before the window's destructor runs, so it is Close() that destroyed the
        // context.
        EXPECT_EQ(window.contextsDestroyed, 1);
    }
    EXPECT_EQ(window.contextsMade, 1);
}

// On a scaled desktop the back buffer has the client area's device pixels, and the device
// knows the scale; the screen rectangle stays in the logical pixels windows are placed in. A
// scale that is not a number above zero counts as 1.
TEST(FrameworkRenderTest, TheBackBufferHasTheClientAreasDevicePixels) {
    struct Row {
        int width, height;
        double scale;
        int deviceWidth, deviceHeight;
        float pixelScale;
    };
    // The 41 x 31 row fixes the rounding: 61.5 becomes 62 and 46.5 becomes 47. Cutting off the
    // fraction would give 61 and 46, and rounding halves to even would give 46 for the height.
    const Row rows[] = {
        {40, 30, 1.0, 40, 30, 1.0f},
        {40, 30, 2.0, 80, 60, 2.0f},
        {41, 31, 1.5, 62, 47, 1.5f},
        {40, 30, 3.0, 120, 90, 3.0f},
        {40, 30, 0.0, 40, 30, 1.0f},
        {40, 30, -2.0, 40, 30, 1.0f},
        {40, 30, std::nan(""), 40, 30, 1.0f},
        {40, 30, std::numeric_limits<double>::infinity(), 40, 30, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        OffscreenTarget target(row.width, row.height);
        target.SetContentScale(row.scale);
        RenderFramework framework;
        ASSERT_EQ(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer),
                  S_OK);
        EXPECT_EQ(framework.Device()->Width(), row.deviceWidth);
        EXPECT_EQ(framework.Device()->Height(), row.deviceHeight);
        EXPECT_EQ(framework.Device()->PixelScale(), row.pixelScale);
        EXPECT_EQ(framework.ScreenRect().width, row.width);
        EXPECT_EQ(framework.ScreenRect().height, row.height);
        // Nothing has changed since Open, so there is nothing to follow. This must hold for the
        // NaN row too, although NaN never compares equal to itself.
        EXPECT_EQ(framework.FollowTargetSize(), S_FALSE);
        ASSERT_EQ(framework.Present(), S_OK);
        EXPECT_EQ(target.LastFrameSize().width, row.deviceWidth);
        EXPECT_EQ(target.LastFrameSize().height, row.deviceHeight);
    }
}

// A change of scale is followed as a change of size is, and a new scale alone, with the
// same device pixels, keeps the buffers but not the old scale.
TEST(FrameworkRenderTest, TheBackBufferFollowsAChangeOfScale) {
    OffscreenTarget target(100, 100);
    RenderFramework framework;
    ASSERT_EQ(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer), S_OK);
    // Kept across all the steps: following a new size changes this device in place and does not
    // replace it.
    RenderDevice* device = framework.Device();
    struct Step {
        int width, height;
        double scale;
        HRESULT followed;
        // Checked against the height as well, since every step's client area is square.
        int deviceWidth;
        float pixelScale;
    };
    // Each step starts from the state the one before left, so the order matters. 50 x 50 at 2.0
    // and then 100 x 100 at 1.0 both need 100 x 100 device pixels, yet the second still returns
    // S_OK because the scale went from 2 to 1. The repeated steps return S_FALSE.
    const Step steps[] = {
        {100, 100, 2.0, S_OK, 200, 2.0f},    {100, 100, 2.0, S_FALSE, 200, 2.0f},
        {50, 50, 2.0, S_OK, 100, 2.0f},      {100, 100, 1.0, S_OK, 100, 1.0f},
        {100, 100, 1.0, S_FALSE, 100, 1.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + " at " + std::to_string(step.scale));
        // Size and scale are both set before the framework is asked to follow, so it sees one
        // change and not two.
        target.Resize(step.width, step.height);
        target.SetContentScale(step.scale);
        EXPECT_EQ(framework.FollowTargetSize(), step.followed);
        EXPECT_EQ(device->Width(), step.deviceWidth);
        EXPECT_EQ(device->Height(), step.deviceWidth);
        EXPECT_EQ(device->PixelScale(), step.pixelScale);
        EXPECT_EQ(framework.ScreenRect().width, step.width);
        // The buffer is whole: a clear reaches its far corner.
        ASSERT_EQ(device->Clear(CLEAR_TARGET, 0x0000FF, 1, 0), S_OK);
        std::vector<uint8_t> rgba;
        int w = 0;
        int h = 0;
        ASSERT_EQ(framework.ReadBackBuffer(rgba, w, h), S_OK);
        EXPECT_EQ(Frame(std::move(rgba), w, h).At(w - 1, h - 1), (Rgb{0, 0, 255}));
    }
}

// The window device's back buffer fills a scaled window: its device pixels, from the top-left
// corner to the bottom-right one.
TEST(FrameworkRenderTest, WindowDeviceFillsAScaledWindowPixelForPixel) {
    PbufferWindow window(24, 18, 2.0);
    RenderFramework framework;
    ASSERT_EQ(framework.Open(&window, nullptr, &WINDOW_DEVICE_GUID, nullptr, 0), S_OK);
    RenderDevice* device = framework.Device();
    ASSERT_EQ(device->Width(), 48);
    ASSERT_EQ(device->Height(), 36);
    ASSERT_EQ(device->Clear(CLEAR_TARGET, 0x00FF00, 1, 0), S_OK);
    const uint8_t blue[4] = {0, 0, 255, 255};
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_EQ(framework.DrawRgbaOverlay(0, 0, 1, 1, blue), S_OK);
    // Overlay positions are device pixels: (47, 35) is the last pixel of the 48 x 36 buffer and
    // lies outside the 24 x 18 logical area.
    ASSERT_EQ(framework.DrawRgbaOverlay(47, 35, 1, 1, red), S_OK);
    ASSERT_EQ(framework.Present(), S_OK);
    const Frame pixels = window.Pixels();
    ASSERT_EQ(pixels.Width(), 48);
    EXPECT_EQ(pixels.At(0, 0), (Rgb{0, 0, 255}));
    // Were the buffer stretched to twice its size, the single blue pixel would cover this one too.
    EXPECT_EQ(pixels.At(1, 1), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixels.At(47, 35), (Rgb{255, 0, 0}));
    // Of the 1728 pixels only the two marks differ from the clear colour, so no edge is left
    // uncovered.
    EXPECT_EQ(pixels.Count({0, 255, 0}), 48 * 36 - 2);
}

// The seam acts before the window is asked for a context, so a forced failure leaves nothing for
// the window to destroy.
TEST(FrameworkRenderTest, WindowDeviceSeamFailsItsOpen) {
    PbufferWindow window(16, 16);
    RenderFramework framework;
    DeviceOptions options;
    options.failWindowDevice = true;
    framework.SetDeviceOptions(options);
    EXPECT_EQ(framework.Open(&window, nullptr, &WINDOW_DEVICE_GUID, nullptr, FwZBuffer),
              FWERR_NO3DDEVICE);
    EXPECT_EQ(window.contextsMade, 0);
}

// The box names only the device: why it failed goes to the terminal and the trace.
TEST(FrameworkRenderTest, AFailedWindowDeviceSaysWhyOnStandardErrorAndInTheTrace) {
    OffscreenTarget noWindow(16, 16);
    RenderFramework framework;
    // The trace and standard error captures both have to be in place before Open, which writes the
    // message.
    platform::TraceCapture capture;
    testing::internal::CaptureStderr();
    EXPECT_EQ(framework.Open(&noWindow, nullptr, &WINDOW_DEVICE_GUID, nullptr, FwZBuffer),
              FWERR_NO3DDEVICE);
    const std::string said = "The OpenGL window device could not be opened: there is no window\n";
    // Compares the whole captured output, so any further line on standard error fails the test.
    // The trace must hold the same text exactly once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    EXPECT_EQ(capture.Count(said), 1);
    EXPECT_FALSE(framework.IsOpen());
}

// Close() returning FWERR_NONZEROREFCOUNT is a report, not a refusal: the device is gone all the
// same, and a texture still held by its owner becomes invalid.
TEST(FrameworkRenderTest, CloseWithLiveSurfacesReportsThemAndStillReleasesAll) {
    OffscreenTarget target(16, 16);
    RenderFramework framework;
    ASSERT_EQ(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer), S_OK);
    const uint8_t texel[4] = {1, 2, 3, 255};
    std::unique_ptr<DeviceTexture> texture;
    ASSERT_EQ(framework.Device()->CreateTexture(texel, 1, 1, texture), S_OK);
    ASSERT_EQ(framework.Device()->SetTexture(0, texture.get()), S_OK);
    EXPECT_EQ(framework.Device()->LiveTextureCount(), 1);

    EXPECT_EQ(framework.Close(), FWERR_NONZEROREFCOUNT);
    EXPECT_FALSE(framework.IsOpen());
    EXPECT_FALSE(texture->Valid());
    texture.reset();  // harmless after the device is gone
    // The leak was reported by the first Close; with nothing open any more, the second has nothing
    // to report.
    EXPECT_EQ(framework.Close(), S_OK);

    // A surface of an earlier device is refused by the next one.
    ASSERT_EQ(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer), S_OK);
    ASSERT_EQ(framework.Device()->CreateTexture(texel, 1, 1, texture), S_OK);
    RenderFramework other;
    OffscreenTarget otherTarget(8, 8);
    ASSERT_EQ(other.Open(&otherTarget, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, 0), S_OK);
    // The texture is valid but belongs to the other framework's device, and a device binds only
    // its own.
    EXPECT_EQ(other.Device()->SetTexture(0, texture.get()), E_INVALIDARG);
    // Its own device refuses it too at index 1, while index 0 on the next line is accepted.
    EXPECT_EQ(framework.Device()->SetTexture(1, texture.get()), E_INVALIDARG);
    EXPECT_EQ(framework.Device()->SetTexture(0, texture.get()), S_OK);
    texture.reset();
    EXPECT_FALSE(framework.Device()->TextureBound());  // unbound when it went away
    // Succeeds this time, because the texture was released before the device.
    EXPECT_EQ(framework.Close(), S_OK);
}

// The software devices' EGL display is terminated once nothing uses it: not while another
// device or a surface of a closed one still does, and initialised again by the next open.
TEST(FrameworkRenderTest, TheSoftwareDisplayIsTerminatedOnceNothingUsesIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' builds keep the display to the end";
#endif
    OffscreenTarget target(8, 8);
    RenderFramework first;
    ASSERT_EQ(first.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, 0), S_OK);
    // Open leaves the device's context current on this thread, which is how the test gets hold of
    // the display without an accessor.
    const EGLDisplay display = eglGetCurrentDisplay();
    ASSERT_NE(display, EGL_NO_DISPLAY);
    // The display handle outlives eglTerminate, but querying a terminated display returns null and
    // sets EGL_NOT_INITIALIZED.
    const auto initialised = [&] { return eglQueryString(display, EGL_VENDOR) != nullptr; };
    const uint8_t texel[4] = {1, 2, 3, 255};
    std::unique_ptr<DeviceTexture> texture;
    ASSERT_EQ(first.Device()->CreateTexture(texel, 1, 1, texture), S_OK);
    {
        RenderFramework second;
        OffscreenTarget otherTarget(8, 8);
        ASSERT_EQ(second.Open(&otherTarget, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, 0), S_OK);
        EXPECT_EQ(second.Close(), S_OK);
    }
    // The second device's Close must not terminate the display that the first still uses.
    EXPECT_TRUE(initialised());
    EXPECT_EQ(first.Close(), FWERR_NONZEROREFCOUNT);
    // No device is open now; the surviving texture alone keeps the display initialised until it is
    // released.
    EXPECT_TRUE(initialised());
    texture.reset();
    EXPECT_FALSE(initialised());
    // Reads the error set by the query just above. Another EGL call in between would replace it.
    EXPECT_EQ(eglGetError(), EGL_NOT_INITIALIZED);

    ASSERT_EQ(first.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, 0), S_OK);
    EXPECT_TRUE(initialised());
    // Drawing and presenting show that the display works after being initialised again, not merely
    // that it answers queries.
    ASSERT_EQ(first.Device()->Clear(CLEAR_TARGET, 0x102030, 1, 0), S_OK);
    ASSERT_EQ(first.Present(), S_OK);
    EXPECT_EQ(Frame(target.LastFrame(), 8, 8).At(4, 4), (Rgb{0x10, 0x20, 0x30}));
    EXPECT_EQ(first.Close(), S_OK);
    EXPECT_FALSE(initialised());
}

TEST(FrameworkRenderTest, OverlayBlendsByAlphaAndIsClippedToTheBuffer) {
    OffscreenTarget target(8, 8);
    RenderFramework framework;
    ASSERT_EQ(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, 0), S_OK);
    ASSERT_EQ(framework.Device()->Clear(CLEAR_TARGET, 0x0000FF, 1, 0), S_OK);
    // A 4 x 4 block at (-2, -2): only its bottom-right quarter lands, at (0..1, 0..1).
    // Row 3 is opaque yellow, the others transparent except one half-alpha pixel.
    std::vector<uint8_t> block(4 * 4 * 4, 0);
    for (int x = 0; x < 4; ++x) {
        // Byte offset of pixel x in row 3 of the block: 48 for x = 0, then 4 more for each pixel.
        // Blue is left at zero, which makes the pixel yellow.
        const size_t at = (3 * 4 + static_cast<size_t>(x)) * 4;
        block[at] = 255;
        block[at + 1] = 255;
        block[at + 3] = 255;
    }
    // Column 3 of row 2, byte 44. With the block placed at (-2, -2) it lands on buffer pixel (1,
    // 0).
    const size_t half = (2 * 4 + 3) * 4;
    block[half] = 255;
    block[half + 3] = 128;
    ASSERT_EQ(framework.DrawRgbaOverlay(-2, -2, 4, 4, block.data()), S_OK);
    // A block wholly outside the buffer is a valid call that draws nothing, whereas a negative
    // size or missing pixels are argument errors.
    EXPECT_EQ(framework.DrawRgbaOverlay(100, 100, 4, 4, block.data()), S_OK);
    EXPECT_EQ(framework.DrawRgbaOverlay(0, 0, -1, 4, block.data()), E_INVALIDARG);
    EXPECT_EQ(framework.DrawRgbaOverlay(0, 0, 1, 1, nullptr), E_INVALIDARG);

    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    ASSERT_EQ(framework.ReadBackBuffer(rgba, w, h), S_OK);
    const Frame frame(std::move(rgba), w, h);
    EXPECT_EQ(frame.At(0, 1), (Rgb{255, 255, 0}));
    EXPECT_EQ(frame.At(1, 1), (Rgb{255, 255, 0}));
    // Red at alpha 128 over blue: 255 * 128 / 255 = 128 of red, and 255 * 127 / 255 = 127 of blue
    // remains. The tolerance of 2 allows for rounding in the blend.
    EXPECT_TRUE(Near(frame.At(1, 0), {128, 0, 127}, 2)) << frame.At(1, 0);
    EXPECT_EQ(frame.At(0, 0), (Rgb{0, 0, 255}));
    // Only the two yellow pixels and the blended one have changed, leaving 61 blue. This also
    // shows that the block at (100, 100) and the refused calls drew nothing.
    EXPECT_EQ(frame.Count({0, 0, 255}), 64 - 3);
}

}  // namespace
