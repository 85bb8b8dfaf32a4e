// The compare drawn: the mesh in two passes, one each side of the split, and the line.

#include <algorithm>
#include <cmath>

#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

// The line: white with a dark edge, so that it shows over light and dark pictures alike.
constexpr uint32_t kLineColour = 0x00FFFFFF;
constexpr uint32_t kLineEdgeColour = 0x00202020;

DeviceRect Grown(const DeviceRect& rect, int by) {
    return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

// `rect` cut to the `width` x `height` back buffer (an empty one when it lies outside).
DeviceRect Within(const DeviceRect& rect, int width, int height) {
    const int left = std::clamp(rect.x, 0, width);
    const int top = std::clamp(rect.y, 0, height);
    const int right = std::clamp(rect.x + rect.width, left, width);
    const int bottom = std::clamp(rect.y + rect.height, top, height);
    return {left, top, right - left, bottom - top};
}

}  // namespace

void CSceneManager::DrawMeshCompared(RenderDevice& device, const std::function<void()>& drawMesh) {
    const int width = device.Width();
    const int height = device.Height();
    const int split = Compare().SplitColumn(width);
    const DeviceRect sides[2] = {{0, 0, split, height}, {split, 0, width - split, height}};
    bool drawn = false;
    for (int side = 0; side < 2; ++side) {
        if (sides[side].width == 0) {
            continue;
        }
        device.SetClipRect(&sides[side]);
        device.SetTexture(
            0, Settings().Texturing() ? m_shown.CompareSide(&device, side == 1).surface : nullptr);
        // The same mesh, turned the same way: its vertices are placed once for both sides.
        if (drawn) {
            device.SameRecordsNextDraw();
        }
        drawMesh();
        drawn = true;
    }
    device.SetClipRect(nullptr);
    device.SetTexture(0, nullptr);
}

void CSceneManager::DrawSplitLine(RenderDevice& device) const {
    const int width = device.Width();
    const int height = device.Height();
    const float scale = device.PixelScale();
    const DeviceRect line = Compare().LineRect(width, height, scale);
    const DeviceRect handle = Compare().HandleRect(width, height, scale);
    // Lengths below are in logical pixels: a scaled desktop sees the same line.
    const auto scaled = [scale](int length) {
        return std::max(static_cast<int>(std::lround(static_cast<float>(length) * scale)), 1);
    };
    const int edge = scaled(1);
    // Each a clear of its own rectangle: an edge a pixel wider, then the white inside it.
    for (const auto& [rect, colour] :
         {std::pair{Grown(line, edge), kLineEdgeColour},
          std::pair{Grown(handle, edge), kLineEdgeColour}, std::pair{line, kLineColour},
          std::pair{handle, kLineColour}}) {
        const DeviceRect clipped = Within(rect, width, height);
        if (clipped.width > 0 && clipped.height > 0) {
            device.SetClipRect(&clipped);
            device.Clear(CLEAR_TARGET, colour, 1.0f, 0);
        }
    }
    // A dark stroke down the handle's middle, where the line runs through it.
    const DeviceRect grip = Within({handle.x + handle.width / 2 - scaled(1), handle.y + scaled(6),
                                    scaled(2), handle.height - scaled(12)},
                                   width, height);
    if (grip.width > 0 && grip.height > 0) {
        device.SetClipRect(&grip);
        device.Clear(CLEAR_TARGET, kLineEdgeColour, 1.0f, 0);
    }
    device.SetClipRect(nullptr);
}

}  // namespace kelo
