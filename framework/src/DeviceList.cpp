/*
 * Builds the list of devices that can be offered and picks a default from it.
 * EnumerateRenderDevices refills the list in a fixed order, window device first, then software,
 * then test devices, and PickDefaultDevice ranks what was kept. Enumeration therefore has to run
 * before a pick can succeed.
 */
#include "framework/DeviceList.h"

#include <array>
#include <string>

#include "GlContext.h"

namespace kelo {

namespace {

RenderDeviceInfo WindowDevice(const DeviceOptions& options) {
    RenderDeviceInfo info;
    info.description = "OpenGL window device";
    info.driverDescription = "Primary display driver";
    info.deviceGuid = WINDOW_DEVICE_GUID;
    // A window device set to fail still counts as hardware, so it is ranked as such and the
    // failure comes when its context is made. The EGL devices are queried only when no option
    // settles the answer.
    info.hardware = options.failWindowDevice || options.windowDeviceHardware ||
                    (!options.mesaSoftwareOnly && GpuRendererPresent());
    info.transformAndLight = info.hardware;
    // Without this bit PickDefaultDevice passes the device over.
    info.driverCaps.dwCaps2 = options.windowDeviceFullscreenOnly ? 0 : DDCAPS2_CANRENDERWINDOWED;
    info.fullscreenMode = {640, 480, 32};
    return info;
}

RenderDeviceInfo SoftwareDevice() {
    RenderDeviceInfo info;
    info.description = "Mesa software rasterizer";
    info.driverDescription = "Primary display driver";
    info.deviceGuid = SOFTWARE_DEVICE_GUID;
    info.driverCaps.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
    info.fullscreenMode = {640, 480, 32};
    return info;
}

RenderDeviceInfo ExtraDevice(int index) {
    RenderDeviceInfo info = SoftwareDevice();
    info.description = "Test device " + std::to_string(index + 1);
    // Keeps the identifiers distinct: index 0 gives 0x0100, index 1 gives 0x0101.
    info.deviceGuid.data2 = static_cast<uint16_t>(0x0100 + index);
    return info;
}

// Lower is better: hardware with transform and light 0, other hardware 1, software 2, reference 3.
int Rank(const RenderDeviceInfo& info) {
    if (info.hardware) {
        return info.transformAndLight ? 0 : 1;
    }
    return info.reference ? 3 : 2;
}

}  // namespace

HRESULT RenderDeviceList::EnumerateRenderDevices(const ConfirmDeviceFn& confirm) {
    m_deviceCount = 0;
    const int offered = 2 + m_extraDevices;
    for (int i = 0; i < offered && m_deviceCount < MAX_RENDER_DEVICES; ++i) {
        RenderDeviceInfo info = i == 0   ? WindowDevice(m_options)
                                : i == 1 ? SoftwareDevice()
                                         : ExtraDevice(i - 2);
        // A refused device takes no slot, so the next one kept fills it.
        if (confirm && Failed(confirm(info.driverCaps, info))) {
            continue;
        }
        m_devices[m_deviceCount++] = std::move(info);
    }
    return m_deviceCount > 0 ? S_OK : ENUMERR_NOCOMPATIBLEDEVICES;
}

HRESULT RenderDeviceList::PickDefaultDevice(RenderDeviceInfo** out, uint32_t flags) {
    if (out == nullptr) {
        return ENUMERR_NOSUITABLEDEVICE;
    }
    RenderDeviceInfo* best = nullptr;
    for (int i = 0; i < m_deviceCount; ++i) {
        RenderDeviceInfo& info = m_devices[i];
        const bool desktop =
            info.desktopCompatible && (info.driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED) != 0;
        if (!desktop || ((flags & PickSoftwareOnly) && info.hardware)) {
            continue;
        }
        // Strictly less, so on a tie the device enumerated earlier wins.
        if (best == nullptr || Rank(info) < Rank(*best)) {
            best = &info;
        }
    }
    if (best == nullptr) {
        return ENUMERR_NOSUITABLEDEVICE;
    }
    // Changes the list's own entry, which `out` points into; the next enumeration may overwrite
    // it.
    best->windowed = true;
    *out = best;
    return S_OK;
}

void RenderDeviceList::SetExtraDevicesForTesting(int extra) {
    m_extraDevices = extra < 0 ? 0 : extra;
}

}  // namespace kelo
