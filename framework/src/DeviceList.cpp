#include "framework/DeviceList.h"

#include <array>
#include <string>

#include "GlContext.h"

namespace {

// Fixed storage: a second enumeration rewrites the entries in place, so a pointer into the
// list stays a valid record (possibly of another device if the confirmation changed).
std::array<RenderDeviceInfo, MAX_RENDER_DEVICES> g_devices;
int g_deviceCount = 0;
int g_extraDevices = 0;

RenderDeviceInfo WindowDevice() {
    RenderDeviceInfo info;
    info.description = "OpenGL window device";
    info.driverDescription = "Primary display driver";
    info.deviceGuid = WINDOW_DEVICE_GUID;
    info.hardware = EnvFlag("KELO_FAIL_WINDOW_DEVICE") || EnvFlag("KELO_WINDOW_DEVICE_HARDWARE") ||
                    GpuRendererPresent();
    info.transformAndLight = info.hardware;
    info.driverCaps.dwCaps2 =
        EnvFlag("KELO_WINDOW_DEVICE_FULLSCREEN_ONLY") ? 0 : DDCAPS2_CANRENDERWINDOWED;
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
    info.deviceGuid.data2 = static_cast<uint16_t>(0x0100 + index);
    return info;
}

int Rank(const RenderDeviceInfo& info) {
    if (info.hardware) {
        return info.transformAndLight ? 0 : 1;
    }
    return info.reference ? 3 : 2;
}

}  // namespace

int AvailableRenderDevices(RenderDeviceInfo* out, int capacity) {
    int count = 0;
    auto offer = [&](RenderDeviceInfo info) {
        if (count < capacity && out != nullptr) {
            out[count] = std::move(info);
        }
        ++count;
    };
    offer(WindowDevice());
    offer(SoftwareDevice());
    for (int i = 0; i < g_extraDevices; ++i) {
        offer(ExtraDevice(i));
    }
    return count;
}

HRESULT EnumerateRenderDevices(const ConfirmDeviceFn& confirm) {
    g_deviceCount = 0;
    const int offered = 2 + g_extraDevices;
    for (int i = 0; i < offered && g_deviceCount < MAX_RENDER_DEVICES; ++i) {
        RenderDeviceInfo info = i == 0   ? WindowDevice()
                                : i == 1 ? SoftwareDevice()
                                         : ExtraDevice(i - 2);
        if (confirm && Failed(confirm(info.driverCaps, info))) {
            continue;
        }
        g_devices[g_deviceCount++] = std::move(info);
    }
    return g_deviceCount > 0 ? S_OK : ENUMERR_NOCOMPATIBLEDEVICES;
}

HRESULT PickDefaultDevice(RenderDeviceInfo** out, uint32_t flags) {
    if (out == nullptr) {
        return ENUMERR_NOSUITABLEDEVICE;
    }
    RenderDeviceInfo* best = nullptr;
    for (int i = 0; i < g_deviceCount; ++i) {
        RenderDeviceInfo& info = g_devices[i];
        const bool desktop =
            info.desktopCompatible && (info.driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED) != 0;
        if (!desktop || ((flags & PickSoftwareOnly) && info.hardware)) {
            continue;
        }
        if (best == nullptr || Rank(info) < Rank(*best)) {
            best = &info;
        }
    }
    if (best == nullptr) {
        return ENUMERR_NOSUITABLEDEVICE;
    }
    best->windowed = true;
    *out = best;
    return S_OK;
}

RenderDeviceInfo* RenderDevices() {
    return g_devices.data();
}

int RenderDeviceCount() {
    return g_deviceCount;
}

void SetExtraDevicesForTesting(int extra) {
    g_extraDevices = extra < 0 ? 0 : extra;
}
