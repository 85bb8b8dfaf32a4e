#pragma once
// One OpenGL object of a context, owned: deleted when its owner goes, with its context made
// current, unless that context is gone already (it took its objects with it). Move-only, so
// that no name is freed twice or left behind.

#include <memory>

namespace kelo {

class GlContext;

class GlObject {
public:
    enum class Kind { Texture, Framebuffer, Renderbuffer };

    GlObject() = default;
    // Owns `name`, an object of `kind` made in `context`.
    GlObject(std::shared_ptr<GlContext> context, Kind kind, unsigned name);
    ~GlObject() { Reset(); }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept;
    GlObject& operator=(GlObject&& other) noexcept;

    // Deletes the object now (nothing once its context is gone) and owns none. Idempotent.
    void Reset();

    // The object's name in its context; 0 when none is owned.
    [[nodiscard]] unsigned Name() const { return m_name; }
    // The context the object was made in (null when none is owned).
    [[nodiscard]] GlContext* Context() const { return m_context.get(); }

private:
    std::shared_ptr<GlContext> m_context;
    Kind m_kind = Kind::Texture;
    unsigned m_name = 0;
};

}  // namespace kelo
