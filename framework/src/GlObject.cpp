/*
 * Keeps one OpenGL name with a share of the context it belongs to and deletes it by the call for
 * its kind. A move leaves zero in the source, so the two never delete the same name.
 */
#include "framework/GlObject.h"

#include <utility>

#include "GlContext.h"
#include "GlHeaders.h"

namespace kelo {

GlObject::GlObject(std::shared_ptr<GlContext> context, Kind kind, unsigned name)
    : m_context(std::move(context)), m_kind(kind), m_name(name) {}

GlObject::GlObject(GlObject&& other) noexcept
    : m_context(std::move(other.m_context)),
      m_kind(other.m_kind),
      m_name(std::exchange(other.m_name, 0)) {}

GlObject& GlObject::operator=(GlObject&& other) noexcept {
    // Self-assignment would otherwise delete the object being kept.
    if (this != &other) {
        Reset();
        m_context = std::move(other.m_context);
        m_kind = other.m_kind;
        m_name = std::exchange(other.m_name, 0);
    }
    return *this;
}

void GlObject::Reset() {
    // A dead context cannot be made current; the name is then just dropped.
    if (m_context && m_name != 0 && m_context->MakeCurrent()) {
        const GLuint name = m_name;
        switch (m_kind) {
            case Kind::Texture:
                glDeleteTextures(1, &name);
                break;
            case Kind::Framebuffer:
                glDeleteFramebuffers(1, &name);
                break;
            case Kind::Renderbuffer:
                glDeleteRenderbuffers(1, &name);
                break;
        }
    }
    m_context.reset();
    m_name = 0;
}

}  // namespace kelo
