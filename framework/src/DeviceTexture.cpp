#include "framework/DeviceTexture.h"

#include <utility>

#include "GlContext.h"
#include "GlHeaders.h"

namespace kelo {

DeviceTexture::DeviceTexture(std::shared_ptr<GlContext> context, unsigned name, int width,
                             int height)
    : m_context(std::move(context)), m_name(name), m_width(width), m_height(height) {
    ++m_context->liveTextures;
}

DeviceTexture::~DeviceTexture() {
    Release();
}

DeviceTexture::DeviceTexture(DeviceTexture&& other) noexcept
    : m_context(std::move(other.m_context)),
      m_name(std::exchange(other.m_name, 0)),
      m_width(other.m_width),
      m_height(other.m_height) {
    if (m_context && m_context->boundTexture == &other) {
        m_context->boundTexture = this;
    }
}

DeviceTexture& DeviceTexture::operator=(DeviceTexture&& other) noexcept {
    if (this != &other) {
        Release();
        m_context = std::move(other.m_context);
        m_name = std::exchange(other.m_name, 0);
        m_width = other.m_width;
        m_height = other.m_height;
        if (m_context && m_context->boundTexture == &other) {
            m_context->boundTexture = this;
        }
    }
    return *this;
}

void DeviceTexture::Release() {
    if (!m_context) {
        return;
    }
    if (m_context->boundTexture == this) {
        m_context->boundTexture = nullptr;
    }
    // A closed device took its textures' storage with it; only a live one needs the
    // object deleted.
    if (m_name != 0 && m_context->MakeCurrent()) {
        const GLuint name = m_name;
        glDeleteTextures(1, &name);
    }
    --m_context->liveTextures;
    m_context.reset();
    m_name = 0;
}

bool DeviceTexture::Valid() const {
    return m_context && m_context->Alive() && m_name != 0;
}

}  // namespace kelo
