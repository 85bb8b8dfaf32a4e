/*
 * Ties a GL texture to the context it was made on, keeping that context's liveTextures count and
 * boundTexture record in step as textures are made, moved and released.
 */
#include "framework/DeviceTexture.h"

#include <utility>

#include "GlContext.h"

namespace kelo {

DeviceTexture::DeviceTexture(std::shared_ptr<GlContext> context, unsigned name, int width,
                             int height)
    : m_texture(std::move(context), GlObject::Kind::Texture, name),
      m_width(width),
      m_height(height) {
    // Read through m_texture because `context` has been moved from.
    ++m_texture.Context()->liveTextures;
}

DeviceTexture::~DeviceTexture() {
    Release();
}

DeviceTexture& DeviceTexture::operator=(DeviceTexture&& other) noexcept {
    if (this != &other) {
        Release();
        // The count stays as it is: the incoming texture was counted when made.
        m_texture = std::move(other.m_texture);
        m_width = other.m_width;
        m_height = other.m_height;
    }
    return *this;
}

void DeviceTexture::Release() {
    GlContext* context = m_texture.Context();
    if (context == nullptr) {
        return;
    }
    // The name may be given to another texture once this one is deleted.
    if (context->boundTexture == m_texture.Name()) {
        context->boundTexture = 0;
    }
    // Must precede Reset, which may drop the last reference to the context.
    --context->liveTextures;
    m_texture.Reset();
}

bool DeviceTexture::Valid() const {
    return m_texture.Context() != nullptr && m_texture.Context()->Alive() && m_texture.Name() != 0;
}

}  // namespace kelo
