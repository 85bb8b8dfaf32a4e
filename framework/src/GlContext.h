#pragma once
// The OpenGL context behind one open device. Shared by the device and its texture
// surfaces, so that a surface outliving its device knows not to touch a dead context.

#include <memory>
#include <string>

#include "framework/DeviceOptions.h"
#include "framework/RenderTarget.h"
#include "framework/ResultCodes.h"

namespace kelo {

class GlContext {
public:
    virtual ~GlContext() = default;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes the context current on the calling thread; false when it is gone.
    bool MakeCurrent() { return m_alive && DoMakeCurrent(); }
    // Frees the context itself; from then on nothing can be made current.
    void Destroy() {
        if (m_alive) {
            m_alive = false;
            DoDestroy();
        }
    }
    [[nodiscard]] bool Alive() const { return m_alive; }

    int liveTextures = 0;
    // The name of the surface bound to stage 0 (0: none), cleared when that surface goes away.
    unsigned boundTexture = 0;

protected:
    GlContext() = default;
    virtual bool DoMakeCurrent() = 0;
    virtual void DoDestroy() = 0;

private:
    bool m_alive = true;
};

// The software device: Mesa's CPU renderer on a surfaceless EGL context, left current.
// On failure null with FWERR_NODIRECTDRAW (no EGL display) or FWERR_NO3DDEVICE (also when
// `options` ask it to fail).
std::shared_ptr<GlContext> CreateSoftwareContext(const DeviceOptions& options, HRESULT& code);

// The window device: the target's own context, left current. Null with FWERR_NO3DDEVICE
// when the target cannot make one, or `options` ask it to fail.
std::shared_ptr<GlContext> CreateTargetContext(RenderTarget* target, const DeviceOptions& options,
                                               HRESULT& code);

// True when EGL shows a device that is not a software renderer.
bool GpuRendererPresent();

// True for the renderer strings of Mesa's CPU renderers.
bool IsSoftwareRenderer(const std::string& renderer);

}  // namespace kelo
