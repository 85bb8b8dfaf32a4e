/*
 * Opens a render device on a caller's target, shows its back buffer there and tears everything
 * down again. Open builds a context for the software or the window device, gives it a back buffer
 * sized in device pixels, and stores the members only once that has succeeded. Present and
 * FollowTargetSize then work through those members until Close drops them. The target is kept as a
 * bare pointer, so it must outlive the open state.
 */
#include "framework/RenderFramework.h"

#include "GlContext.h"
#include "GlHeaders.h"

namespace kelo {

RenderFramework::~RenderFramework() {
    Close();
}

HRESULT RenderFramework::Open(RenderTarget* target, const Guid* driver, const Guid* device,
                              const DisplayMode* /*modeOrNull*/, uint32_t flags) {
    if (IsOpen()) {
        // Runs before the arguments are checked, so even a call refused for a null target ends the
        // previous session.
        Close();
    }
    if (target == nullptr || device == nullptr) {
        return E_INVALIDARG;
    }
    // Both devices belong to the primary display driver.
    if (driver != nullptr && !(*driver == Guid{})) {
        return FWERR_NODIRECTDRAW;
    }
    if (flags & FwFullscreen) {
        return FWERR_BADDISPLAYMODE;
    }
    if (target->DesktopBitsPerPixel() <= 8) {
        return FWERR_INVALIDMODE;
    }

    // Stands when the device GUID matches neither known device: no context is made and the caller
    // gets this code.
    HRESULT code = FWERR_NO3DDEVICE;
    std::shared_ptr<GlContext> context;
    const bool software = *device == SOFTWARE_DEVICE_GUID;
    if (software) {
        context = CreateSoftwareContext(m_options, code);
    } else if (*device == WINDOW_DEVICE_GUID) {
        context = CreateTargetContext(target, m_options, code);
    }
    if (!context) {
        return code;
    }

    auto made = std::unique_ptr<RenderDevice>(new RenderDevice(context));
    const TargetSize size = target->DeviceSize();
    code = made->CreateBackBuffer(size.width, size.height, (flags & FwZBuffer) != 0);
    if (Failed(code)) {
        // The device was built on the context, so it goes first, while the context still exists;
        // Close keeps the same order.
        made.reset();
        context->Destroy();
        return code;
    }

    m_target = target;
    m_context = std::move(context);
    m_device = std::move(made);
    m_software = software;
    m_device->SetPixelScale(static_cast<float>(UsableScale(target->ContentScale())));
    const TargetPoint origin = target->ScreenOrigin();
    const TargetSize logical = target->ClientSize();
    // Position and size here are logical, unlike the back buffer: a 400 x 300 client area at scale
    // 1.5 has a 600 x 450 buffer but a 400 x 300 rectangle.
    m_rect = {origin.x, origin.y, logical.width, logical.height};
    return S_OK;
}

HRESULT RenderFramework::Close() {
    if (!IsOpen()) {
        return S_OK;
    }
    // Counted before the device is reset, as it cannot be asked afterwards. Live textures change
    // only the return code; the teardown is carried out regardless.
    const bool referenced = m_device->LiveTextureCount() > 0;
    m_device.reset();
    m_context->boundTexture = 0;
    m_context->Destroy();
    m_context.reset();
    m_target = nullptr;
    m_software = false;
    m_frame.clear();
    // Clearing alone would keep the capacity of the last frame allocated.
    m_frame.shrink_to_fit();
    return referenced ? FWERR_NONZEROREFCOUNT : S_OK;
}

HRESULT RenderFramework::Present() {
    if (!IsOpen()) {
        return FWERR_NOTINITIALIZED;
    }
    const int w = m_device->Width();
    const int h = m_device->Height();
    if (m_software) {
        // Four bytes a pixel, so 640 x 480 takes 1,228,800 bytes; at an unchanged size the buffer
        // is reused from frame to frame.
        m_frame.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        if (!m_device->ReadPixels(m_frame.data())) {
            return DDERR_SURFACELOST;
        }
        return m_target->ShowFrame(m_frame.data(), w, h) ? S_OK : DDERR_SURFACELOST;
    }
    // The back buffer goes to the window's top-left corner at its own size, whatever size
    // the window has grown to since.
    if (!m_device->DrawBackBufferToWindow(m_target->DeviceSize().height)) {
        return DDERR_SURFACELOST;
    }
    return m_target->SwapBuffers() ? S_OK : DDERR_SURFACELOST;
}

HRESULT RenderFramework::RecoverSurfaces() {
    if (!IsOpen()) {
        return FWERR_NOTINITIALIZED;
    }
    return m_device->Bind() ? S_OK : DDERR_SURFACELOST;
}

HRESULT RenderFramework::MoveTo(int x, int y) {
    if (!IsOpen()) {
        return FWERR_NOTINITIALIZED;
    }
    // Only the recorded position changes; neither the target nor the device is touched.
    m_rect.x = x;
    m_rect.y = y;
    return S_OK;
}

HRESULT RenderFramework::FollowTargetSize() {
    if (!IsOpen()) {
        return FWERR_NOTINITIALIZED;
    }
    const TargetSize size = m_target->DeviceSize();
    const auto scale = static_cast<float>(UsableScale(m_target->ContentScale()));
    const TargetSize logical = m_target->ClientSize();
    m_rect.width = logical.width;
    m_rect.height = logical.height;
    // S_FALSE means the device needed no change, though the logical rectangle above has been
    // refreshed by then.
    if (size.width == m_device->Width() && size.height == m_device->Height() &&
        scale == m_device->PixelScale()) {
        return S_FALSE;
    }
    // A new scale alone (a 200 x 200 area at 1, then 100 x 100 at 2) keeps the buffers but
    // changes what the overlays' widths are drawn at.
    m_device->SetPixelScale(scale);
    if (size.width != m_device->Width() || size.height != m_device->Height()) {
        // Read before the old buffer is released, so the new one keeps the depth choice made in
        // Open.
        const bool depth = m_device->HasDepthBuffer();
        m_device->ReleaseBackBuffer();
        const HRESULT rc = m_device->CreateBackBuffer(size.width, size.height, depth);
        if (Failed(rc)) {
            return rc;
        }
        m_frame.clear();
    }
    return S_OK;
}

HRESULT RenderFramework::ReadBackBuffer(std::vector<uint8_t>& rgba, int& w, int& h) {
    if (!IsOpen()) {
        return FWERR_NOTINITIALIZED;
    }
    // Sized before the read, so on E_FAIL the vector has already changed while w and h keep their
    // old values.
    rgba.resize(static_cast<size_t>(m_device->Width()) * static_cast<size_t>(m_device->Height()) *
                4);
    if (!m_device->ReadPixels(rgba.data())) {
        return E_FAIL;
    }
    w = m_device->Width();
    h = m_device->Height();
    return S_OK;
}

HRESULT RenderFramework::DrawRgbaOverlay(int x, int y, int w, int h, const uint8_t* rgba) {
    if (!IsOpen()) {
        return FWERR_NOTINITIALIZED;
    }
    return m_device->DrawRgbaOverlay(x, y, w, h, rgba);
}

}  // namespace kelo
