#pragma once
// The rendering objects of one window: a device (window or software, see DeviceList.h),
// its back buffer at the window's client size with an optional depth buffer, and the way
// finished frames reach the window. Used on one thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/DeviceList.h"
#include "framework/RenderDevice.h"
#include "framework/RenderTarget.h"
#include "framework/ResultCodes.h"

namespace kelo {

class GlContext;

inline constexpr uint32_t FwFullscreen = 1;
inline constexpr uint32_t FwStereo = 2;
inline constexpr uint32_t FwZBuffer = 4;
inline constexpr uint32_t FwNoFpuSetup = 8;

// Where on the screen the frames go, in the window system's logical pixels: the target's
// client area as of Open, moved by MoveTo.
struct TargetRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class RenderFramework {
public:
    RenderFramework() = default;
    ~RenderFramework();  // closes
    RenderFramework(const RenderFramework&) = delete;
    RenderFramework& operator=(const RenderFramework&) = delete;

    // The test seams the next Open follows (the device list's, for a device it listed).
    void SetDeviceOptions(const DeviceOptions& options) { m_options = options; }

    // Opens the device `device` of driver `driver` (null: the primary driver) on `target`
    // (not owned; it must outlive the framework's open state). The back buffer takes the
    // target's client size in device pixels (RenderTarget::DeviceSize), and the device the
    // target's content scale as its pixel scale; FwZBuffer adds a depth buffer; the viewport
    // is the whole back buffer. Opening an open framework closes it first. On failure everything
    // made is released and the code says what failed:
    //   E_INVALIDARG (null target or device GUID), FWERR_INVALIDMODE (desktop of 8 bits per
    //   pixel or fewer), FWERR_BADDISPLAYMODE (FwFullscreen: this framework renders in a
    //   window only), FWERR_NODIRECTDRAW (no EGL display for the software device),
    //   FWERR_NO3DDEVICE (unknown device, or its context could not be made),
    //   FWERR_NOBACKBUFFER (empty or too large client area), FWERR_NOZBUFFER,
    //   DDERR_OUTOFVIDEOMEMORY (buffers did not fit). FwStereo and FwNoFpuSetup are accepted
    //   and change nothing: frames are mono and the floating-point unit is never touched.
    HRESULT Open(RenderTarget* target, const Guid* driver, const Guid* device,
                 const DisplayMode* modeOrNull, uint32_t flags);

    // Releases everything. FWERR_NONZEROREFCOUNT when texture surfaces of the device were
    // still alive: they are left without storage and the framework is closed all the same.
    // S_OK when nothing was open.
    HRESULT Close();

    // Shows the back buffer in the target. FWERR_NOTINITIALIZED before Open;
    // DDERR_SURFACELOST when the target could not take the frame.
    HRESULT Present();
    // Makes the surfaces usable again after a loss. FWERR_NOTINITIALIZED before Open.
    HRESULT RecoverSurfaces();
    // The target rectangle moves to screen (x, y); its size is kept.
    HRESULT MoveTo(int x, int y);
    // Gives the back buffer (and depth buffer, when there is one) the target's client size
    // in device pixels now, with the viewport over all of it, and the device the target's
    // content scale; the device, its textures, transforms and states stay. S_FALSE when
    // size and scale are the same already (nothing is made), S_OK when either changed;
    // FWERR_NOTINITIALIZED before Open; the codes of Open for buffers that cannot be made, and then
    // the old buffers are gone: close and open again.
    HRESULT FollowTargetSize();

    // The device, null while closed.
    [[nodiscard]] RenderDevice* Device() const { return m_device.get(); }
    [[nodiscard]] bool IsOpen() const { return m_device != nullptr; }
    [[nodiscard]] bool IsSoftwareDevice() const { return m_software; }
    [[nodiscard]] TargetRect ScreenRect() const { return m_rect; }

    // Copies the back buffer: `h` rows of `w` RGBA pixels, top row first.
    // FWERR_NOTINITIALIZED before Open, E_FAIL when the pixels cannot be read.
    HRESULT ReadBackBuffer(std::vector<uint8_t>& rgba, int& w, int& h);

    // Blends `h` rows of `w` RGBA pixels (top row first, straight alpha) into the back
    // buffer with its top-left corner at (x, y) of the back buffer; what falls outside is
    // cut off. FWERR_NOTINITIALIZED before Open, E_INVALIDARG for null pixels or a
    // negative size.
    HRESULT DrawRgbaOverlay(int x, int y, int w, int h, const uint8_t* rgba);

private:
    RenderTarget* m_target = nullptr;
    std::shared_ptr<GlContext> m_context;
    std::unique_ptr<RenderDevice> m_device;
    bool m_software = false;
    TargetRect m_rect;
    std::vector<uint8_t> m_frame;
    DeviceOptions m_options;
};

}  // namespace kelo
