#include "GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Trace.h"

namespace kelo {

namespace {

bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == '\0' || p[length] == ' ';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

struct EglDevices {
    PFNEGLQUERYDEVICESEXTPROC queryDevices = nullptr;
    PFNEGLQUERYDEVICESTRINGEXTPROC queryDeviceString = nullptr;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;

    EglDevices() {
        queryDevices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        queryDeviceString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
            eglGetProcAddress("eglQueryDeviceStringEXT"));
        getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
    }

    // Calls `visit(device, extensions)` for each EGL device until it returns true.
    template <typename Visit>
    void ForEach(Visit visit) const {
        if (queryDevices == nullptr || queryDeviceString == nullptr) {
            return;
        }
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (!queryDevices(16, devices, &count)) {
            return;
        }
        for (EGLint i = 0; i < count; ++i) {
            if (visit(devices[i], queryDeviceString(devices[i], EGL_EXTENSIONS))) {
                return;
            }
        }
    }
};

EGLDisplay FindSoftwareDisplay() {
    const EglDevices egl;
    EGLDisplay found = EGL_NO_DISPLAY;
    if (egl.getPlatformDisplay == nullptr) {
        return found;
    }
    egl.ForEach([&](EGLDeviceEXT device, const char* extensions) {
        if (!HasExtension(extensions, "EGL_MESA_device_software")) {
            return false;
        }
        found = egl.getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        return found != EGL_NO_DISPLAY;
    });
    if (found == EGL_NO_DISPLAY) {
        found = egl.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    return found;
}

// The one EGL display of the process's software contexts: initialised when the first one is
// made and terminated when the last one goes. A context lives as long as the surfaces made
// on it (they share it), so a surface of a closed device still being released keeps the
// display too. The count and the handle are process-wide because EGL's displays are: two
// users each initialising and terminating their own would pull it from under each other.
class SoftwareDisplayUse {
public:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Terminating unloads Mesa's driver. The leak checker then reports the small allocation
    // the driver leaks with every initialise and terminate with no module to name or to
    // suppress, and the race checker stops at its suppressions for the driver, which name a
    // library no longer loaded. Under the sanitizers the display is kept to the end instead.
    static constexpr bool kTerminateWhenUnused = false;
#else
    static constexpr bool kTerminateWhenUnused = true;
#endif

    SoftwareDisplayUse() {
        std::lock_guard lock(s_lock);
        if (s_users == 0) {
            s_display = FindSoftwareDisplay();
            if (s_display == EGL_NO_DISPLAY || !eglInitialize(s_display, nullptr, nullptr)) {
                s_display = EGL_NO_DISPLAY;
                return;
            }
        }
        ++s_users;
        m_display = s_display;
    }
    ~SoftwareDisplayUse() {
        if (m_display == EGL_NO_DISPLAY) {
            return;
        }
        std::lock_guard lock(s_lock);
        if (--s_users == 0 && kTerminateWhenUnused) {
            eglTerminate(s_display);
            s_display = EGL_NO_DISPLAY;
        }
    }
    SoftwareDisplayUse(const SoftwareDisplayUse&) = delete;
    SoftwareDisplayUse& operator=(const SoftwareDisplayUse&) = delete;

    // EGL_NO_DISPLAY when there is none to use.
    [[nodiscard]] EGLDisplay Display() const { return m_display; }

private:
    static inline std::mutex s_lock;
    static inline int s_users = 0;
    static inline EGLDisplay s_display = EGL_NO_DISPLAY;
    EGLDisplay m_display = EGL_NO_DISPLAY;
};

class EglContext : public GlContext {
public:
    EglContext(std::unique_ptr<SoftwareDisplayUse> use, EGLContext context)
        : m_use(std::move(use)), m_display(m_use->Display()), m_context(context) {}
    ~EglContext() override { Destroy(); }

protected:
    bool DoMakeCurrent() override {
        if (eglGetCurrentContext() == m_context) {
            return true;
        }
        return eglBindAPI(EGL_OPENGL_API) &&
               eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    }

    void DoDestroy() override {
        if (eglGetCurrentContext() == m_context) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(m_display, m_context);
    }

private:
    std::unique_ptr<SoftwareDisplayUse> m_use;
    EGLDisplay m_display;
    EGLContext m_context;
};

class TargetContext : public GlContext {
public:
    explicit TargetContext(RenderTarget* target) : m_target(target) {}
    ~TargetContext() override { Destroy(); }

protected:
    bool DoMakeCurrent() override { return m_target->MakeCurrent(); }
    void DoDestroy() override { m_target->DestroyWindowContext(); }

private:
    RenderTarget* m_target;
};

}  // namespace

std::shared_ptr<GlContext> CreateSoftwareContext(const DeviceOptions& options, HRESULT& code) {
    auto use = std::make_unique<SoftwareDisplayUse>();
    const EGLDisplay display = use->Display();
    if (display == EGL_NO_DISPLAY) {
        code = FWERR_NODIRECTDRAW;
        return nullptr;
    }
    code = FWERR_NO3DDEVICE;
    if (options.failSoftwareDevice || !eglBindAPI(EGL_OPENGL_API)) {
        return nullptr;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        config = nullptr;
        if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
            return nullptr;
        }
    }
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        return nullptr;
    }
    auto result = std::make_shared<EglContext>(std::move(use), context);
    if (!result->MakeCurrent()) {
        return nullptr;
    }
    code = S_OK;
    return result;
}

// The box that follows a failure names only the device; what the window system refused goes
// where a user or a bug report can read it.
std::shared_ptr<GlContext> CreateTargetContext(RenderTarget* target, const DeviceOptions& options,
                                               HRESULT& code) {
    code = FWERR_NO3DDEVICE;
    std::string why;
    if (options.failWindowDevice) {
        why = "refused, as KELO_FAIL_WINDOW_DEVICE=1 asks";
    } else if (platform::Result made = target->CreateWindowContext(); !made) {
        why = made.Why();
    } else {
        auto result = std::make_shared<TargetContext>(target);
        if (result->MakeCurrent()) {
            code = S_OK;
            return result;
        }
        why = "its context could not be made current";
    }
    platform::ReportError("The OpenGL window device could not be opened: " + why + "\n");
    return nullptr;
}

bool GpuRendererPresent() {
    bool gpu = false;
    EglDevices().ForEach([&](EGLDeviceEXT, const char* extensions) {
        gpu = HasExtension(extensions, "EGL_EXT_device_drm") &&
              !HasExtension(extensions, "EGL_MESA_device_software");
        return gpu;
    });
    return gpu;
}

bool IsSoftwareRenderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (renderer.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace kelo
