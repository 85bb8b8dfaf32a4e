/*
 * Runs a Direct3D-style fixed-function device on OpenGL, drawing into an offscreen framebuffer.
 * The setters only check and record; each draw that gets past its checks sends the recorded state
 * to OpenGL anew, so state left over from overlays or uploads does no harm. CreateBackBuffer has
 * to succeed first, and draws are accepted only between BeginScene and EndScene, while clearing,
 * overlays and reading back need just the back buffer. The bound texture is kept in the shared
 * context rather than here. On a software renderer, large indexed triangle lists are first reduced
 * to the triangles that can be seen.
 */
#include "framework/RenderDevice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "GlContext.h"
#include "GlHeaders.h"
#include "VisibleTriangles.h"
#include "framework/DeviceTexture.h"
#include "framework/GlObject.h"

namespace kelo {

namespace {

constexpr float kRadiansToDegrees = 57.29577951308232f;

void SetColor(float out[4], const ColorValue& c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Direct3D's projection puts depth in 0..1 of w, OpenGL clips to -1..1: z' = 2z - w.
// Applied to the matrix's third column, in this one place.
Matrix ToGlProjection(const Matrix& p) {
    // With near 1 and far 2 the third column holds 2 and -2 in its last two rows, and becomes 3
    // and -4. Depth 1 then gives 3 - 4 = -1 over w 1, so -1; depth 2 gives 6 - 4 = 2 over w 2, so
    // 1.
    Matrix out = p;
    for (int row = 0; row < 4; ++row) {
        out.m[row][2] = 2.0f * p.m[row][2] - p.m[row][3];
    }
    return out;
}

GLenum ToGlPrimitive(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::PointList:
            return GL_POINTS;
        case PrimitiveType::LineList:
            return GL_LINES;
        case PrimitiveType::LineStrip:
            return GL_LINE_STRIP;
        case PrimitiveType::TriangleList:
            return GL_TRIANGLES;
        case PrimitiveType::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        case PrimitiveType::TriangleFan:
            return GL_TRIANGLE_FAN;
    }
    return GL_NONE;
}

// Reads the leading "major.minor" of the version string, so "4.5 ..." passes a test for 3.2 and
// "3.1 ..." fails it. A null string, or one that does not start with two numbers, counts as too
// old.
bool GlVersionAtLeast(int major, int minor) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int haveMajor = 0;
    int haveMinor = 0;
    if (version == nullptr || std::sscanf(version, "%d.%d", &haveMajor, &haveMinor) != 2) {
        return false;
    }
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

// Clears errors left by earlier calls, so that the next glGetError speaks only of what follows.
// The count is bounded because a context in a bad state may report an error on every call, and the
// loop would not end.
void DrainGlErrors() {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

// The draw target: a framebuffer with a texture as its colour buffer and, when asked for, a
// depth renderbuffer.
struct RenderDevice::BackBuffer {
    GlObject framebuffer;
    GlObject color;
    GlObject depth;
};

// Makes no OpenGL call: the device has an empty back buffer, with framebuffer name 0, until
// CreateBackBuffer fills it. The identity matrices let vertices through unchanged until transforms
// are set.
RenderDevice::RenderDevice(std::shared_ptr<GlContext> context)
    : m_context(std::move(context)),
      m_backBuffer(std::make_unique<BackBuffer>()),
      m_world(IdentityMatrix()),
      m_view(IdentityMatrix()),
      m_projection(IdentityMatrix()) {}

// Defined here because deleting the back buffer needs its complete type. The context itself is not
// destroyed, since textures may still share it.
RenderDevice::~RenderDevice() {
    ReleaseBackBuffer();
}

// Sets up the framebuffer, its attachments and the fixed OpenGL state, and leaves the framebuffer
// bound and cleared. It also reads the renderer name and the size limits that later texture
// creation, GetCaps and triangle dropping depend on. The size and the depth default are stored
// only once the framebuffer is complete.
HRESULT RenderDevice::CreateBackBuffer(int width, int height, bool depth) {
    if (!m_context->MakeCurrent()) {
        return FWERR_NO3DDEVICE;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_renderer = renderer != nullptr ? renderer : "";
    // Decides whether DrawVisibleTriangles may ever judge a list for this device.
    m_software = IsSoftwareRenderer(m_renderer);
    // Framebuffer objects and the first-vertex convention for flat shading.
    if (!GlVersionAtLeast(3, 2)) {
        return FWERR_NO3DDEVICE;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    // Both limits count because the colour buffer is a texture and the depth buffer a
    // renderbuffer, and the two must have the same size.
    if (width <= 0 || height <= 0 || width > std::min<GLint>(maxSize, m_maxTextureSize) ||
        height > std::min<GLint>(maxSize, m_maxTextureSize)) {
        return FWERR_NOBACKBUFFER;
    }
    DrainGlErrors();

    // The colour buffer is a texture, so that a present draws it into the window as a
    // textured square: Mesa's software rasteriser compiles its blit shaders anew in every
    // process, before the first frame, while the fixed-function square's shaders come from
    // its shader cache.
    GLuint framebuffer = 0;
    GLuint color = 0;
    glGenFramebuffers(1, &framebuffer);
    // Each name is handed to its owner as soon as it exists, so an early return below loses none.
    // The assignment also deletes the object of an earlier back buffer.
    m_backBuffer->framebuffer = GlObject(m_context, GlObject::Kind::Framebuffer, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &color);
    m_backBuffer->color = GlObject(m_context, GlObject::Kind::Texture, color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Level 0 is the only level given, and this tells OpenGL not to look for more.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // Unbound before any drawing, as sampling a texture while rendering into it gives undefined
    // results.
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        return DDERR_OUTOFVIDEOMEMORY;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    if (depth) {
        GLuint depthBuffer = 0;
        glGenRenderbuffers(1, &depthBuffer);
        m_backBuffer->depth = GlObject(m_context, GlObject::Kind::Renderbuffer, depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        const GLenum error = glGetError();
        // Lack of memory is told apart from a refused depth format, so the caller can tell which
        // of the two to act on.
        if (error == GL_OUT_OF_MEMORY) {
            return DDERR_OUTOFVIDEOMEMORY;
        }
        if (error != GL_NO_ERROR) {
            return FWERR_NOZBUFFER;
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depthBuffer);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return depth ? FWERR_NOZBUFFER : FWERR_NOBACKBUFFER;
    }
    m_width = width;
    m_height = height;
    // Depth testing starts on exactly when there is a depth buffer to test against.
    m_zEnable = depth ? ZB_TRUE : ZB_FALSE;

    // The states that never change: set once for the context.
    glViewport(0, 0, width, height);
    glDepthRange(0.0, 1.0);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // Front faces run clockwise and the others are culled. DrawVisibleTriangles judges by the same
    // rule, so the two have to change together.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Normals keep the length the matrices give them: under a world matrix that scales by 2 they
    // come out half as long, and diffuse light is halved too.
    glDisable(GL_NORMALIZE);
    glDisable(GL_DITHER);
    glDisable(GL_COLOR_MATERIAL);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // The texture multiplies the lit colour, so unlit white vertices show the texture as it is.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    // A clip rectangle from an earlier buffer must not survive, and the clear below obeys the
    // scissor: left on, it would leave part of the new buffer undefined.
    m_clip.reset();
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return S_OK;
}

// Unbinds the framebuffer and drops all three objects. Afterwards Framebuffer() is 0, so Bind
// fails and drawing calls return an error instead of reaching the window. With the context already
// dead only the names are forgotten.
void RenderDevice::ReleaseBackBuffer() {
    if (m_backBuffer->framebuffer.Name() != 0 && m_context->MakeCurrent()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    *m_backBuffer = BackBuffer{};
}

unsigned RenderDevice::Framebuffer() const {
    return m_backBuffer->framebuffer.Name();
}

bool RenderDevice::HasDepthBuffer() const {
    return m_backBuffer->depth.Name() != 0;
}

// Draws the colour texture into the window's own framebuffer and then puts back the state,
// matrices and framebuffer binding it changed, so it may be called between other calls. It does
// not swap the window's buffers. False means there was no back buffer or no live context.
bool RenderDevice::DrawBackBufferToWindow(int windowHeight) {
    if (Framebuffer() == 0 || !m_context->MakeCurrent()) {
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Attributes cover the viewport, enables, texture binding and environment but not the
    // matrices, which are therefore pushed one stack at a time. With identity matrices the
    // square's corners at -1 and 1 are the viewport's corners.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (const GLenum stack : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        glMatrixMode(stack);
        glPushMatrix();
        glLoadIdentity();
    }
    // The top-left corner of the window, at the back buffer's own size.
    glViewport(0, windowHeight - m_height, m_width, m_height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_backBuffer->color.Name());
    // Replace takes the texel alone, so the current colour left by a draw cannot tint the picture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_TRIANGLE_STRIP);
    // Texture row 0 is the bottom row, as in the framebuffer it was drawn through, so the picture
    // needs no flip.
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glEnd();
    for (const GLenum stack : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        glMatrixMode(stack);
        glPopMatrix();
    }
    glPopAttrib();
    // The framebuffer binding is not among the pushed attributes and has to be restored by hand.
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer());
    return true;
}

// The common first step of whatever touches the back buffer. It refuses name 0, which in OpenGL is
// the window's framebuffer, and makes the context current first because a binding belongs to the
// current context.
bool RenderDevice::Bind() {
    if (Framebuffer() == 0 || !m_context->MakeCurrent()) {
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer());
    return true;
}

// Only records the value, so it works outside a scene and without a current context; ApplyState
// passes it on at the next draw. A value out of range leaves the old one in place.
HRESULT RenderDevice::SetRenderState(RenderState state, uint32_t value) {
    switch (state) {
        case RenderState::ZEnable:
            if (value > ZB_USEW) {
                return E_INVALIDARG;
            }
            m_zEnable = value;
            return S_OK;
        case RenderState::FillMode:
            if (value < FILL_POINT || value > FILL_SOLID) {
                return E_INVALIDARG;
            }
            m_fillMode = value;
            return S_OK;
        case RenderState::ShadeMode:
            if (value < SHADE_FLAT || value > SHADE_PHONG) {
                return E_INVALIDARG;
            }
            m_shadeMode = value;
            return S_OK;
        // Any nonzero value switches lighting or blending on, and the number is kept as given, so
        // GetRenderState returns the same one.
        case RenderState::Lighting:
            m_lighting = value;
            return S_OK;
        case RenderState::AlphaBlendEnable:
            m_alphaBlend = value;
            return S_OK;
        case RenderState::Ambient:
            m_ambient = value;
            return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT RenderDevice::GetRenderState(RenderState state, uint32_t* value) const {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    switch (state) {
        case RenderState::ZEnable:
            *value = m_zEnable;
            return S_OK;
        case RenderState::FillMode:
            *value = m_fillMode;
            return S_OK;
        case RenderState::ShadeMode:
            *value = m_shadeMode;
            return S_OK;
        case RenderState::Lighting:
            *value = m_lighting;
            return S_OK;
        case RenderState::AlphaBlendEnable:
            *value = m_alphaBlend;
            return S_OK;
        case RenderState::Ambient:
            *value = m_ambient;
            return S_OK;
    }
    return E_INVALIDARG;
}

// Matrices are kept apart as given and combined at each draw, so the order in which they are set
// does not matter.
HRESULT RenderDevice::SetTransform(TransformState state, const Matrix& matrix) {
    switch (state) {
        case TransformState::World:
            m_world = matrix;
            return S_OK;
        case TransformState::View:
            m_view = matrix;
            return S_OK;
        case TransformState::Projection:
            m_projection = matrix;
            return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT RenderDevice::GetTransform(TransformState state, Matrix* matrix) const {
    if (matrix == nullptr) {
        return E_INVALIDARG;
    }
    switch (state) {
        case TransformState::World:
            *matrix = m_world;
            return S_OK;
        case TransformState::View:
            *matrix = m_view;
            return S_OK;
        case TransformState::Projection:
            *matrix = m_projection;
            return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT RenderDevice::SetMaterial(const Material& material) {
    m_material = material;
    return S_OK;
}

// Fills a slot without switching it on. An enabled slot stays enabled and takes the new values at
// the next lit draw.
HRESULT RenderDevice::SetLight(uint32_t index, const Light& light) {
    if (index >= MAX_LIGHTS || light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL) {
        return E_INVALIDARG;
    }
    m_lights[index].light = light;
    m_lights[index].set = true;
    return S_OK;
}

HRESULT RenderDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= MAX_LIGHTS) {
        return E_INVALIDARG;
    }
    LightSlot& slot = m_lights[index];
    // Enabling a slot that was never filled gives it a default light: white, directional, shining
    // along +z, without specular. Disabling such a slot leaves it unfilled, so a later enable
    // still gets the default.
    if (enable && !slot.set) {
        slot.light = FillLight(LIGHT_DIRECTIONAL, 0.0f, 0.0f, 1.0f);
        slot.light.specular = {};
        slot.set = true;
    }
    slot.enabled = enable;
    return S_OK;
}

// Clears at once, in or out of a scene, and only inside the clip rectangle. Asking for the depth
// buffer when there is none is ignored rather than an error.
HRESULT RenderDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t /*stencil*/) {
    if (!Bind()) {
        return E_FAIL;
    }
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        // glClear obeys the write masks, so they are opened first. The colour is packed as alpha,
        // red, green, blue from the top byte: 0x80FF0000 gives red 1, green and blue 0, and alpha
        // 128/255, about 0.5.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(color & 0xFF) / 255.0f,
                     static_cast<float>((color >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & CLEAR_ZBUFFER) && HasDepthBuffer()) {
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    ApplyClip();
    if (mask != 0) {
        glClear(mask);
    }
    return S_OK;
}

// Null removes the clipping. The rectangle is copied, counts rows from the top and may reach
// outside the buffer; a width or height of zero is allowed and lets no pixel through.
HRESULT RenderDevice::SetClipRect(const DeviceRect* rect) {
    if (rect != nullptr && (rect->width < 0 || rect->height < 0)) {
        return E_INVALIDARG;
    }
    m_clip = rect != nullptr ? std::optional<DeviceRect>(*rect) : std::nullopt;
    return S_OK;
}

HRESULT RenderDevice::SetLineWidth(float pixels) {
    // Written as a negation so that a NaN is turned away as well.
    if (!(pixels > 0.0f)) {
        return E_INVALIDARG;
    }
    m_lineWidth = pixels;
    return S_OK;
}

void RenderDevice::ApplyClip() {
    if (!m_clip) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom.
    glScissor(m_clip->x, m_height - m_clip->y - m_clip->height, m_clip->width, m_clip->height);
}

// Scenes do not nest: a second call before EndScene fails. The promise that the next draw uses the
// same records is dropped at both ends of a scene, so it cannot carry over into another.
HRESULT RenderDevice::BeginScene() {
    if (m_inScene || !Bind()) {
        return E_FAIL;
    }
    m_inScene = true;
    m_sameRecordsNext = false;
    return S_OK;
}

HRESULT RenderDevice::EndScene() {
    if (!m_inScene) {
        return E_FAIL;
    }
    m_inScene = false;
    m_sameRecordsNext = false;
    return S_OK;
}

// Records the name in the shared context, where the surface can clear it when it goes away; OpenGL
// is told at the next draw. Stage 0 alone takes a texture, while null is accepted at the other
// stages and changes nothing.
HRESULT RenderDevice::SetTexture(uint32_t stage, DeviceTexture* texture) {
    if (stage >= MAX_TEXTURE_STAGES) {
        return E_INVALIDARG;
    }
    if (texture == nullptr) {
        if (stage == 0) {
            m_context->boundTexture = 0;
        }
        return S_OK;
    }
    // OpenGL names mean something only within their context: another device's name could match an
    // unrelated texture here.
    if (stage != 0 || !texture->Valid() || !texture->BelongsTo(m_context.get())) {
        return E_INVALIDARG;
    }
    m_context->boundTexture = texture->GlName();
    return S_OK;
}

bool RenderDevice::TextureBound() const {
    return m_context->boundTexture != 0;
}

// Leaves the view alone in the model-view matrix, so ApplyState has to load the combined matrix
// after this call.
void RenderDevice::ApplyLights() {
    // OpenGL keeps light positions in eye space as of when they are given, so they are
    // given under the view alone, before the world joins the model-view matrix.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&m_view.m[0][0]);
    for (uint32_t i = 0; i < MAX_LIGHTS; ++i) {
        const GLenum id = GL_LIGHT0 + i;
        const LightSlot& slot = m_lights[i];
        if (!slot.enabled) {
            glDisable(id);
            continue;
        }
        const Light& light = slot.light;
        float color[4];
        SetColor(color, light.ambient);
        glLightfv(id, GL_AMBIENT, color);
        SetColor(color, light.diffuse);
        glLightfv(id, GL_DIFFUSE, color);
        SetColor(color, light.specular);
        glLightfv(id, GL_SPECULAR, color);
        if (light.type == LIGHT_DIRECTIONAL) {
            // The direction says where the light travels; OpenGL wants where it comes from.
            const float position[4] = {-light.direction.x, -light.direction.y, -light.direction.z,
                                       0.0f};
            glLightfv(id, GL_POSITION, position);
            // An OpenGL light keeps its old settings, and the slot may have held a spot or point
            // light before. Cutoff and attenuation are therefore written for every type; 180 means
            // no cone.
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
        } else {
            const float position[4] = {light.position.x, light.position.y, light.position.z, 1.0f};
            glLightfv(id, GL_POSITION, position);
            glLightf(id, GL_CONSTANT_ATTENUATION, light.attenuation0);
            glLightf(id, GL_LINEAR_ATTENUATION, light.attenuation1);
            glLightf(id, GL_QUADRATIC_ATTENUATION, light.attenuation2);
            if (light.type == LIGHT_SPOT) {
                const float direction[3] = {light.direction.x, light.direction.y,
                                            light.direction.z};
                glLightfv(id, GL_SPOT_DIRECTION, direction);
                // phi is the whole cone in radians, while OpenGL wants half of it in degrees:
                // 1.5708 becomes 0.7854 * 57.2958 = 45. Values outside 0 to 90 would be refused
                // and the old cutoff kept, hence the clamp.
                glLightf(id, GL_SPOT_CUTOFF,
                         std::clamp(light.phi * 0.5f * kRadiansToDegrees, 0.0f, 90.0f));
                glLightf(id, GL_SPOT_EXPONENT, std::clamp(light.falloff, 0.0f, 128.0f));
            } else {
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            }
        }
        glEnable(id);
    }
}

// Needs the context current and the framebuffer bound, which DrawList ensures. It writes
// everything the draw depends on, both on and off cases, rather than trusting what an earlier call
// left.
void RenderDevice::ApplyState() {
    if (m_zEnable != ZB_FALSE) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    } else {
        // OpenGL writes no depth while the test is off, so the mask needs no change.
        glDisable(GL_DEPTH_TEST);
    }
    glPolygonMode(GL_FRONT_AND_BACK, m_fillMode == FILL_POINT       ? GL_POINT
                                     : m_fillMode == FILL_WIREFRAME ? GL_LINE
                                                                    : GL_FILL);
    // Everything but flat is drawn with colours interpolated between the vertices, Phong included.
    glShadeModel(m_shadeMode == SHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    glLineWidth(m_lineWidth);
    if (m_alphaBlend != 0) {
        glEnable(GL_BLEND);
        // Colour is mixed by source alpha: at 0.25 a quarter of the new and three quarters of the
        // old. The buffer's own alpha is kept, because the alpha factors are 0 and 1.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    } else {
        glDisable(GL_BLEND);
    }
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    ApplyClip();

    if (m_lighting != 0) {
        float color[4];
        SetColor(color, m_material.ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, color);
        SetColor(color, m_material.diffuse);
        // The alpha of a lit vertex comes from this diffuse colour, so it is what blending sees.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, color);
        SetColor(color, m_material.emissive);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, color);
        // The device has no specular-enable state and draws no highlights, as the scene
        // expects of a device in its default state: the material's specular colour is kept
        // but not drawn.
        const float none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        // OpenGL refuses a shininess outside 0 to 128.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m_material.power, 0.0f, 128.0f));
        // The only ambient light is the Ambient state: OpenGL's default 0.2 must not add.
        const float ambient[4] = {static_cast<float>((m_ambient >> 16) & 0xFF) / 255.0f,
                                  static_cast<float>((m_ambient >> 8) & 0xFF) / 255.0f,
                                  static_cast<float>(m_ambient & 0xFF) / 255.0f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        ApplyLights();
        glEnable(GL_LIGHTING);
    } else {
        // Unlit vertices without a colour of their own are white.
        glDisable(GL_LIGHTING);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }

    const Matrix projection = ToGlProjection(m_projection);
    glMatrixMode(GL_PROJECTION);
    // These matrices are stored by rows for row vectors, which in memory is the same as OpenGL's
    // columns for column vectors. They load without transposing, and the translation lands in
    // elements 12 to 14.
    glLoadMatrixf(&projection.m[0][0]);
    // With row vectors the left matrix acts first: world, then view. This load also replaces the
    // bare view that ApplyLights leaves behind.
    const Matrix modelView = MultiplyMatrix(m_world, m_view);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&modelView.m[0][0]);

    // A bound surface that goes away unbinds itself, so the name is a live texture's.
    if (m_context->boundTexture != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_context->boundTexture);
    } else {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

HRESULT RenderDevice::DrawPrimitive(PrimitiveType type, uint32_t fvf, const void* vertices,
                                    uint32_t vertexCount, uint32_t flags) {
    return DrawList(type, fvf, vertices, vertexCount, nullptr, vertexCount, flags);
}

HRESULT RenderDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t fvf, const void* vertices,
                                           size_t vertexCount, const uint32_t* indices,
                                           uint32_t indexCount, uint32_t flags) {
    // DrawList takes null indices to mean vertices in order, so a missing index list has to be
    // caught here. Null with a count of zero passes on as an empty draw.
    if (indices == nullptr && indexCount != 0) {
        return E_INVALIDARG;
    }
    return DrawList(type, fvf, vertices, vertexCount, indices, indexCount, flags);
}

// The shared path of both draw calls. Arguments are checked before the scene, so bad ones are
// reported even outside it, and an empty list succeeds without touching OpenGL.
HRESULT RenderDevice::DrawList(PrimitiveType type, uint32_t fvf, const void* vertices,
                               size_t vertexCount, const uint32_t* indices, uint32_t indexCount,
                               uint32_t /*flags*/) {
    // Taken and cleared before any check, so the promise covers this one call even if it fails.
    const bool sameRecords = std::exchange(m_sameRecordsNext, false);
    // Without indices (DrawPrimitive) the list is the vertices in order.
    const bool indexed = indices != nullptr;
    const GLenum mode = ToGlPrimitive(type);
    if (fvf != FVF_VERTEX || mode == GL_NONE || (vertices == nullptr && vertexCount != 0) ||
        indexCount > static_cast<uint32_t>(INT_MAX) ||
        (!indexed && indexCount > vertexCount)) {
        return E_INVALIDARG;
    }
    if (!m_inScene) {
        return E_FAIL;
    }
    if (indexCount == 0) {
        return S_OK;
    }
    if (!Bind()) {
        return E_FAIL;
    }
    ApplyState();
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Each record is three position floats, three normal floats from byte 12 and two texture
    // coordinates from byte 24. OpenGL reads them straight from the caller's memory during the
    // draw call, so they need to stay valid only until this returns.
    glVertexPointer(3, GL_FLOAT, FVF_VERTEX_STRIDE, bytes);
    glNormalPointer(GL_FLOAT, FVF_VERTEX_STRIDE, bytes + 12);
    glTexCoordPointer(2, GL_FLOAT, FVF_VERTEX_STRIDE, bytes + 24);
    if (mode == GL_TRIANGLES) {
        // Counts the whole list for now; DrawVisibleTriangles puts in the smaller number when it
        // draws. Other primitive types leave the last count standing.
        m_trianglesLastSent = indexCount / 3;
    }
    // A true result means the triangles are already drawn. On false the vertex pointers are still
    // the ones set above, and the full list goes out.
    if (indexed &&
        !DrawVisibleTriangles(mode, bytes, vertexCount, indices, indexCount, sameRecords)) {
        glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, indices);
    } else if (!indexed) {
        glDrawArrays(mode, 0, static_cast<GLsizei>(indexCount));
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    return S_OK;
}

// Finds the triangles that can light a pixel and draws just those from packed copies of their
// records. It returns false before changing any OpenGL state when the list does not qualify or the
// judging fails, so the caller can still draw everything.
bool RenderDevice::DrawVisibleTriangles(unsigned mode, const uint8_t* vertices, size_t vertexCount,
                                        const uint32_t* indices, uint32_t indexCount,
                                        bool sameRecords) {
    // The judging takes the viewport and the culling as the back buffer set them: the whole
    // buffer, clockwise in front, the back culled; and the clip rectangle. Lines and points light
    // pixels that a triangle's own coverage does not, so only solid fill is judged.
    if (!m_software || !m_dropUnseen || mode != GL_TRIANGLES || m_fillMode != FILL_SOLID ||
        indexCount / 3 < VisibleTriangles::kLeastTriangles) {
        return false;
    }
    // Kept between draws, so that a later one can reuse the placed vertices.
    if (!m_visible) {
        m_visible = std::make_unique<VisibleTriangles>();
    }
    // The same product OpenGL forms from the two matrices ApplyState loads; a difference would
    // drop triangles that are visible.
    const Matrix clip =
        MultiplyMatrix(MultiplyMatrix(m_world, m_view), ToGlProjection(m_projection));
    // Pixels outside the clip rectangle are never lit, so a triangle wholly outside it goes.
    VisibleTriangles::Area area{0, 0, m_width, m_height};
    if (m_clip) {
        // The sums are done in 64 bits because a far-off rectangle could overflow an int. With
        // height 480, a rectangle at y -20 and 100 high gives bottom 400 and top 500, clamped to
        // 480: the 80 rows in view.
        const auto within = [](long long v, int size) {
            return static_cast<int>(std::clamp<long long>(v, 0, size));
        };
        const long long bottom = static_cast<long long>(m_height) - m_clip->y - m_clip->height;
        area.left = within(m_clip->x, m_width);
        area.right = within(static_cast<long long>(m_clip->x) + m_clip->width, m_width);
        area.bottom = within(bottom, m_height);
        area.top = within(bottom + m_clip->height, m_height);
    }
    // Where the caller vouched for the records, the vertices are placed once for both draws.
    const bool placed = sameRecords && m_visible->Placed(clip, m_width, m_height, vertices,
                                                         vertexCount, FVF_VERTEX_STRIDE);
    // Placing is skipped only if the stored placement matches this matrix, size and vertex array.
    // Selecting runs every time, since the indices and the clip rectangle may differ.
    if ((!placed &&
         !m_visible->Place(clip, m_width, m_height, vertices, vertexCount, FVF_VERTEX_STRIDE)) ||
        !m_visible->Select(area, indices, indexCount)) {
        return false;
    }
    const uint8_t* packed = m_visible->Records();
    // The selected indices count into the packed records, not the caller's array, so all three
    // pointers must move before the parts are drawn.
    glVertexPointer(3, GL_FLOAT, FVF_VERTEX_STRIDE, packed);
    glNormalPointer(GL_FLOAT, FVF_VERTEX_STRIDE, packed + 12);
    glTexCoordPointer(2, GL_FLOAT, FVF_VERTEX_STRIDE, packed + 24);
    for (size_t k = 0; k < m_visible->PartCount(); ++k) {
        const std::span<const uint32_t> part = m_visible->Part(k);
        if (!part.empty()) {
            glDrawElements(mode, static_cast<GLsizei>(part.size()), GL_UNSIGNED_INT, part.data());
        }
    }
    m_trianglesLastSent = m_visible->KeptTriangles();
    return true;
}

HRESULT RenderDevice::GetCaps(DeviceCaps* caps) const {
    if (caps == nullptr) {
        return E_INVALIDARG;
    }
    caps->dwVertexProcessingCaps = VTXPCAPS_DIRECTIONALLIGHTS | VTXPCAPS_POSITIONALLIGHTS;
    caps->dwMaxActiveLights = MAX_LIGHTS;
    caps->dwMaxTextureWidth = static_cast<uint32_t>(m_maxTextureSize);
    caps->dwMaxTextureHeight = static_cast<uint32_t>(m_maxTextureSize);
    return S_OK;
}

HRESULT RenderDevice::CreateTexture(const uint8_t* rgba, int width, int height,
                                    std::unique_ptr<DeviceTexture>& out) {
    if (rgba == nullptr) {
        return E_INVALIDARG;
    }
    return MakeTexture(rgba, width, height, out);
}

// The new texture's pixels are undefined until UploadTextureRows fills them.
HRESULT RenderDevice::CreateTextureStorage(int width, int height,
                                           std::unique_ptr<DeviceTexture>& out) {
    return MakeTexture(nullptr, width, height, out);
}

bool RenderDevice::Owns(const DeviceTexture& surface) const {
    return surface.Valid() && surface.BelongsTo(m_context.get());
}

// Takes the start of the whole image, not of the first row to send. The upload leaves the device's
// bound texture as recorded, and the next draw binds that one again.
HRESULT RenderDevice::UploadTextureRows(DeviceTexture& surface, int firstRow, int rows,
                                        const uint8_t* rgba) {
    if (rgba == nullptr || !Owns(surface) ||
        firstRow < 0 || rows < 0 || firstRow > surface.Height() - rows) {
        return E_INVALIDARG;
    }
    if (!m_context->MakeCurrent()) {
        return E_FAIL;
    }
    const size_t rowBytes = static_cast<size_t>(surface.Width()) * 4;
    glBindTexture(GL_TEXTURE_2D, surface.GlName());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, surface.Width(), rows, GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba + rowBytes * static_cast<size_t>(firstRow));
    glBindTexture(GL_TEXTURE_2D, 0);
    return S_OK;
}

// Null pixels reserve storage only. On failure `out` is left as it was.
HRESULT RenderDevice::MakeTexture(const uint8_t* rgba, int width, int height,
                                  std::unique_ptr<DeviceTexture>& out) {
    if (width <= 0 || height <= 0 || width > m_maxTextureSize || height > m_maxTextureSize) {
        return E_INVALIDARG;
    }
    if (!m_context->MakeCurrent()) {
        return E_FAIL;
    }
    DrainGlErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Read before anything else can add an error; the drain above makes sure it belongs to this
    // texture.
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
    if (error != GL_NO_ERROR) {
        // No object owns the name yet, so it has to be deleted by hand.
        glDeleteTextures(1, &name);
        return error == GL_OUT_OF_MEMORY ? DDERR_OUTOFVIDEOMEMORY : E_FAIL;
    }
    out.reset(new DeviceTexture(m_context, name, width, height));
    return S_OK;
}

int RenderDevice::LiveTextureCount() const {
    return m_context->liveTextures;
}

// The caller's buffer must hold width * height * 4 bytes. The rows are turned over in place,
// swapping from both ends inwards: of five rows, 0 and 4 then 1 and 3 change places and row 2
// stays.
bool RenderDevice::ReadPixels(uint8_t* rgbaTopDown) {
    if (!Bind()) {
        return false;
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgbaTopDown);
    // OpenGL's rows run bottom to top.
    const size_t stride = static_cast<size_t>(m_width) * 4;
    std::vector<uint8_t> row(stride);
    for (int top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = rgbaTopDown + stride * static_cast<size_t>(top);
        uint8_t* b = rgbaTopDown + stride * static_cast<size_t>(bottom);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    return true;
}

// Blends a top-down RGBA picture over the back buffer, in or out of a scene, ignoring the clip
// rectangle. A picture wholly outside the buffer, or an empty one, succeeds without drawing.
HRESULT RenderDevice::DrawRgbaOverlay(int x, int y, int w, int h, const uint8_t* rgba) {
    if (rgba == nullptr || w < 0 || h < 0) {
        return E_INVALIDARG;
    }
    // Cut to the buffer in 64 bits, as x + w may overflow an int. At x -10 and width 100, left is
    // 0 and right is 90: 90 columns remain, starting at the picture's column 10.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + w, m_width);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + h, m_height);
    if (left >= right || top >= bottom) {
        return S_OK;
    }
    if (!Bind()) {
        return E_FAIL;
    }
    const int cw = static_cast<int>(right - left);
    const int ch = static_cast<int>(bottom - top);
    // The visible part, rows bottom to top as glDrawPixels takes them.
    std::vector<uint8_t> part(static_cast<size_t>(cw) * static_cast<size_t>(ch) * 4);
    for (int row = 0; row < ch; ++row) {
        const size_t sourceRow = static_cast<size_t>(top - y + row);
        const uint8_t* source =
            rgba + (sourceRow * static_cast<size_t>(w) + static_cast<size_t>(left - x)) * 4;
        std::memcpy(part.data() + static_cast<size_t>(ch - 1 - row) * cw * 4, source,
                    static_cast<size_t>(cw) * 4);
    }
    // Pixels from glDrawPixels pass through texturing, fog, depth and scissor like any others, so
    // these are off. Nothing is restored here, as ApplyState sets them again before the next draw.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // Sets the lower left corner in window pixels, bypassing the matrices: with height 480 and
    // bottom 100 it is row 380. Because the part was cut to the buffer first, the corner is never
    // negative.
    glWindowPos2i(static_cast<int>(left), m_height - static_cast<int>(bottom));
    glDrawPixels(cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, part.data());
    glDisable(GL_BLEND);
    return S_OK;
}

}  // namespace kelo
