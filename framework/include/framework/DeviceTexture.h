#pragma once
// A texture surface on one render device: an OpenGL texture object, owned and move-only.
// It stays valid while its device is open; when the device closes first the surface is
// left without storage (Valid() false) and its release does nothing.

#include <memory>

#include "framework/GlObject.h"

namespace kelo {

class GlContext;
class RenderDevice;

class DeviceTexture {
public:
    ~DeviceTexture();
    DeviceTexture(const DeviceTexture&) = delete;
    DeviceTexture& operator=(const DeviceTexture&) = delete;
    DeviceTexture(DeviceTexture&& other) noexcept = default;
    DeviceTexture& operator=(DeviceTexture&& other) noexcept;

    // Frees the OpenGL texture now. Idempotent.
    void Release();

    [[nodiscard]] bool Valid() const;
    [[nodiscard]] int Width() const { return m_width; }
    [[nodiscard]] int Height() const { return m_height; }
    // True when this surface was made by the device that owns `context`.
    [[nodiscard]] bool BelongsTo(const GlContext* context) const {
        return m_texture.Context() == context;
    }
    [[nodiscard]] unsigned GlName() const { return m_texture.Name(); }

private:
    friend class RenderDevice;
    DeviceTexture(std::shared_ptr<GlContext> context, unsigned name, int width, int height);

    GlObject m_texture;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace kelo
