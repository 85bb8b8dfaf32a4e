// The compare: the earlier version of the current texture, and the split drawn in two passes.

#include <algorithm>
#include <memory>

#include "EarlierVersion.h"
#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "platform/DecodeWorker.h"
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

bool CSceneManager::HasEarlierVersion() const {
    return m_earlier != nullptr && m_earlier->name == m_currentTexture;
}

size_t CSceneManager::EarlierVersionBytes() const {
    return m_earlier ? static_cast<size_t>(m_earlier->image.width) *
                           static_cast<size_t>(m_earlier->image.height) * 4
                     : 0;
}

void CSceneManager::KeepEarlierVersion(const std::string& name, Image image,
                                       std::unique_ptr<DeviceTexture> surface) {
    DropEarlierVersion();
    if (image.width <= 0 || image.height <= 0) {
        return;
    }
    m_earlier.reset(new EarlierVersion{name, std::move(image), std::move(surface)});
    // One surface beside the shown ones at most: this one serves as the spare from now on.
    m_uploader.DropSpare();
}

void CSceneManager::DropEarlierVersion() {
    if (!m_earlier) {
        return;
    }
    // A large image takes a while to free: that happens off to the side.
    Jobs().Discard(std::make_shared<Image>(std::move(m_earlier->image)));
    m_earlier.reset();
}

DeviceTexture* CSceneManager::EarlierSurface(RenderDevice* device) {
    if (!HasEarlierVersion() || device == nullptr) {
        return nullptr;
    }
    if (m_earlier->surface && !device->Owns(*m_earlier->surface)) {
        m_earlier->surface.reset();
    }
    if (!m_earlier->surface) {
        const Image& image = m_earlier->image;
        if (Failed(device->CreateTexture(image.rgba.data(), image.width, image.height,
                                         m_earlier->surface))) {
            m_earlier->surface.reset();
        }
    }
    return m_earlier->surface.get();
}

bool CSceneManager::CompareWithLastSave() {
    if (!HasEarlierVersion()) {
        return false;
    }
    m_compare.StartLastSave();
    return true;
}

bool CSceneManager::CompareWithTexture(const std::string& path) {
    if (path.empty() || path == m_currentTexture || !IsRegistered(path)) {
        return false;
    }
    if (!m_textures.HasTexture(path)) {
        if (const platform::Result loaded = m_textures.LoadTexture(path, 0, 0); !loaded) {
            const size_t slash = path.rfind('/');
            PostNotice((slash == std::string::npos ? path : path.substr(slash + 1)) + ": " +
                       (loaded.Why().empty() ? "cannot be read" : loaded.Why()));
            return false;
        }
    }
    m_compare.StartOther(path);
    KeepTexturesInBudget();
    return m_compare.Active();
}

UvLayoutTexture CSceneManager::CompareSide(RenderDevice* device, bool right) {
    UvLayoutTexture side;
    const bool earlier = m_compare.Kind() == CompareKind::LastSave && !right;
    const bool other = m_compare.Kind() == CompareKind::OtherTexture && right;
    if (earlier && EarlierSurface(device) != nullptr) {
        side.surface = m_earlier->surface.get();
        side.width = m_earlier->image.width;
        side.height = m_earlier->image.height;
        return side;
    }
    const std::string& name = other ? m_compare.Other() : m_currentTexture;
    const Image* image = m_textures.HeldTextureImage(name);
    if (image == nullptr) {
        return side;
    }
    if (device != nullptr && m_textures.TextureSurface(name) == nullptr) {
        m_textures.RestoreTexture(name, device);
    }
    side.surface = m_textures.TextureSurface(name);
    side.width = image->width;
    side.height = image->height;
    return side;
}

void CSceneManager::DrawMeshCompared(RenderDevice& device, const std::function<void()>& drawMesh) {
    const int width = device.Width();
    const int height = device.Height();
    const int split = m_compare.SplitColumn(width);
    const DeviceRect sides[2] = {{0, 0, split, height}, {split, 0, width - split, height}};
    for (int side = 0; side < 2; ++side) {
        if (sides[side].width == 0) {
            continue;
        }
        device.SetClipRect(&sides[side]);
        device.SetTexture(
            0, Settings().Texturing() ? CompareSide(&device, side == 1).surface : nullptr);
        drawMesh();
    }
    device.SetClipRect(nullptr);
    device.SetTexture(0, nullptr);
}

void CSceneManager::DrawSplitLine(RenderDevice& device) const {
    const int width = device.Width();
    const int height = device.Height();
    const DeviceRect line = m_compare.LineRect(width, height);
    const DeviceRect handle = m_compare.HandleRect(width, height);
    // Each a clear of its own rectangle: an edge a pixel wider, then the white inside it.
    for (const auto& [rect, colour] :
         {std::pair{Grown(line, 1), kLineEdgeColour}, std::pair{Grown(handle, 1), kLineEdgeColour},
          std::pair{line, kLineColour}, std::pair{handle, kLineColour}}) {
        const DeviceRect clipped = Within(rect, width, height);
        if (clipped.width > 0 && clipped.height > 0) {
            device.SetClipRect(&clipped);
            device.Clear(CLEAR_TARGET, colour, 1.0f, 0);
        }
    }
    // A dark stroke down the handle's middle, where the line runs through it.
    const DeviceRect grip = Within(
        {handle.x + handle.width / 2 - 1, handle.y + 6, 2, handle.height - 12}, width, height);
    if (grip.width > 0 && grip.height > 0) {
        device.SetClipRect(&grip);
        device.Clear(CLEAR_TARGET, kLineEdgeColour, 1.0f, 0);
    }
    device.SetClipRect(nullptr);
}

}  // namespace kelo
