#pragma once
// What the device list and the framework's Open take from the program's options instead of
// the environment: the test seams that make a device fail or look like another, and whether
// Mesa was told to render in software. A program reads them once at start; tests set them.

namespace kelo {

struct DeviceOptions {
    // KELO_FAIL_WINDOW_DEVICE=1: the window device stands for a hardware device that cannot
    // be opened: it is listed as hardware and its Open fails with FWERR_NO3DDEVICE.
    bool failWindowDevice = false;
    // KELO_WINDOW_DEVICE_HARDWARE=1: the window device is listed as hardware.
    bool windowDeviceHardware = false;
    // KELO_WINDOW_DEVICE_FULLSCREEN_ONLY=1: the window device's driver caps lack
    // DDCAPS2_CANRENDERWINDOWED (a device that would need fullscreen).
    bool windowDeviceFullscreenOnly = false;
    // KELO_FAIL_SOFTWARE_DEVICE=1: the software device's Open fails with FWERR_NO3DDEVICE.
    bool failSoftwareDevice = false;
    // LIBGL_ALWAYS_SOFTWARE, read as Mesa reads it: the window device is not hardware then.
    bool mesaSoftwareOnly = false;
};

}  // namespace kelo
