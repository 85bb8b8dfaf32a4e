#pragma once
// The devices a framework can open, and the choice of one.
//
// Two devices exist, both of the primary display driver (driver GUID null):
// - the window device: an OpenGL context on the render window, made by the RenderTarget.
//   It is listed as hardware when a GPU device shows through EGL and Mesa is not forced to
//   software (LIBGL_ALWAYS_SOFTWARE); that probe needs no window.
// - the software device: Mesa's CPU rasteriser on a surfaceless EGL context, its frames
//   copied to the window through RenderTarget::ShowFrame.
//
// The test seams (DeviceOptions) are given to the list for enumeration and to the framework
// for Open.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/DeviceOptions.h"
#include "framework/ResultCodes.h"

namespace kelo {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    friend bool operator==(const Guid&, const Guid&) = default;
};

inline constexpr uint32_t DDCAPS2_CANRENDERWINDOWED = 0x00080000;

struct DriverCaps {
    uint32_t dwCaps = 0;
    uint32_t dwCaps2 = 0;
};

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
};

struct RenderDeviceInfo {
    std::string description;  // the device's name as shown in a device list
    std::string driverDescription;
    Guid deviceGuid;
    bool hardware = false;
    bool transformAndLight = false;  // vertex processing on the device itself
    bool reference = false;          // a reference rasteriser (never listed here)
    Guid driverGuid;
    bool primaryDriver = true;  // driverGuid does not apply: the primary display driver
    DriverCaps driverCaps;
    DisplayMode fullscreenMode;  // the mode a fullscreen start would use
    bool windowed = true;        // render in a window rather than fullscreen
    bool desktopCompatible = true;
};

inline constexpr Guid WINDOW_DEVICE_GUID{
    0x4b454c4fu, 0x0001u, 0x0001u, {0x47, 0x4c, 0x57, 0x49, 0x4e, 0x44, 0x4f, 0x57}};
inline constexpr Guid SOFTWARE_DEVICE_GUID{
    0x4b454c4fu, 0x0001u, 0x0002u, {0x4d, 0x45, 0x53, 0x41, 0x53, 0x4f, 0x46, 0x54}};

// The most devices the list holds; devices past it are skipped.
inline constexpr int MAX_RENDER_DEVICES = 20;

// Called once for each device offered; a negative result leaves the device out.
using ConfirmDeviceFn =
    std::function<HRESULT(const DriverCaps& driverCaps, const RenderDeviceInfo& device)>;

inline constexpr uint32_t PickSoftwareOnly = 1;

// The list of devices a framework can open. The application owns one; tests make their own.
class RenderDeviceList {
public:
    RenderDeviceList() = default;
    RenderDeviceList(const RenderDeviceList&) = delete;
    RenderDeviceList& operator=(const RenderDeviceList&) = delete;

    // What the next enumeration lists follows these; a framework opening one of the devices
    // takes the same (Options()).
    void SetOptions(const DeviceOptions& options) { m_options = options; }
    [[nodiscard]] const DeviceOptions& Options() const { return m_options; }

    // Builds the device list anew (a second enumeration replaces the first rather than
    // adding to it, so it can neither grow nor overrun). A null `confirm` keeps every
    // device. S_OK; ENUMERR_NOCOMPATIBLEDEVICES when no device was kept. (The primary
    // display driver always exists here, so ENUMERR_ENUMERATIONFAILED does not arise.)
    HRESULT EnumerateRenderDevices(const ConfirmDeviceFn& confirm);

    // The best desktop-compatible device of the list (one that can render in a window):
    // transform-and-light hardware, other hardware, software, reference, in list order
    // within a class. PickSoftwareOnly skips hardware. The choice is marked windowed.
    // S_OK with `*out` set, or ENUMERR_NOSUITABLEDEVICE (also for a null `out`) with `*out`
    // untouched.
    HRESULT PickDefaultDevice(RenderDeviceInfo** out, uint32_t flags);

    // The enumerated devices; the pointers stay valid for the list's life (a later
    // enumeration rewrites the records in place).
    [[nodiscard]] RenderDeviceInfo* RenderDevices() { return m_devices.data(); }
    [[nodiscard]] int RenderDeviceCount() const { return m_deviceCount; }

    // Adds `extra` devices after the built-in ones to what enumeration offers, so tests can
    // see how a long list is capped. Cleared by passing 0.
    void SetExtraDevicesForTesting(int extra);

private:
    // Fixed storage: a second enumeration rewrites the entries in place, so a pointer into
    // the list stays a valid record (possibly of another device if the confirmation changed).
    std::array<RenderDeviceInfo, MAX_RENDER_DEVICES> m_devices;
    int m_deviceCount = 0;
    int m_extraDevices = 0;
    DeviceOptions m_options;
};

}  // namespace kelo
