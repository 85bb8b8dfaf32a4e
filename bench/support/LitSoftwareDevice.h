#pragma once
// The software device on an offscreen target at a view's size, lit as the scene lights it
// (white material, one directional light travelling along -Z, no ambient), for benchmarks
// that draw whole frames. `framework.Device()` is null when the device did not open.

#include <cstdint>
#include <vector>

#include "framework/Light.h"
#include "framework/Material.h"
#include "framework/RenderFramework.h"

struct LitSoftwareDevice {
    LitSoftwareDevice(int width, int height) : target(width, height) {
        using namespace kelo;
        if (Failed(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer))) {
            return;
        }
        RenderDevice* device = framework.Device();
        device->SetMaterial(FillMaterial(1, 1, 1, 1));
        device->SetLight(0, FillLight(LIGHT_DIRECTIONAL, 0, 0, -1));
        device->LightEnable(0, true);
        device->SetRenderState(RenderState::Lighting, 1);
        device->SetRenderState(RenderState::Ambient, 0);
    }

    kelo::OffscreenTarget target;
    kelo::RenderFramework framework;
    // The frame read back, reused from one frame to the next.
    std::vector<uint8_t> pixels;
};
