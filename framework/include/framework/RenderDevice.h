#pragma once
// The 3D device the scene draws with: a fixed-function OpenGL context that keeps the
// state values and transforms it is given and draws triangle lists from the caller's
// memory into its back buffer. Every call returns S_OK or a failure code; a call that
// fails changes nothing. Used on the thread that opened it only.
//
// State as the device translates it for OpenGL:
// - transforms are kept exactly as set (GetTransform returns the same floats); the
//   projection's 0..1 depth is mapped to OpenGL's -1..1 clip range when it is loaded;
// - triangles that run counter-clockwise on screen are culled; flat shading takes the
//   colour of a triangle's first vertex; no ambient light beyond the Ambient state;
//   normals are not renormalised; depth passes when less or equal;
// - alpha blending (AlphaBlendEnable) lays a fragment over the back buffer by its alpha
//   (source alpha, one minus source alpha) and leaves the buffer's alpha as it was;
// - texture stage 0 modulates the lit colour, point-sampled, wrapping;
// - the w-buffer request (ZB_USEW) is served by the ordinary depth buffer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/DeviceTypes.h"
#include "framework/ResultCodes.h"

namespace kelo {

class DeviceTexture;
class VisibleTriangles;
class GlContext;
class RenderFramework;

enum class RenderState : uint32_t {
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    AlphaBlendEnable = 27,
    Lighting = 137,
    Ambient = 139,
};

inline constexpr uint32_t ZB_FALSE = 0;
inline constexpr uint32_t ZB_TRUE = 1;
inline constexpr uint32_t ZB_USEW = 2;
inline constexpr uint32_t FILL_POINT = 1;
inline constexpr uint32_t FILL_WIREFRAME = 2;
inline constexpr uint32_t FILL_SOLID = 3;
inline constexpr uint32_t SHADE_FLAT = 1;
inline constexpr uint32_t SHADE_GOURAUD = 2;
inline constexpr uint32_t SHADE_PHONG = 3;  // drawn as Gouraud

enum class TransformState : uint32_t { World = 1, View = 2, Projection = 3 };

enum class PrimitiveType : uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// Vertex formats. FVF_VERTEX: eight floats x y z nx ny nz tu tv, 32 bytes a vertex.
inline constexpr uint32_t FVF_XYZ = 0x002;
inline constexpr uint32_t FVF_NORMAL = 0x010;
inline constexpr uint32_t FVF_TEX1 = 0x100;
inline constexpr uint32_t FVF_VERTEX = FVF_XYZ | FVF_NORMAL | FVF_TEX1;
inline constexpr uint32_t FVF_VERTEX_STRIDE = 32;

inline constexpr uint32_t CLEAR_TARGET = 1;
inline constexpr uint32_t CLEAR_ZBUFFER = 2;

inline constexpr uint32_t VTXPCAPS_DIRECTIONALLIGHTS = 0x08;
inline constexpr uint32_t VTXPCAPS_POSITIONALLIGHTS = 0x10;

// How many lights the device holds (indices 0 .. MAX_LIGHTS - 1).
inline constexpr uint32_t MAX_LIGHTS = 8;
// How many texture stages SetTexture accepts (0 .. MAX_TEXTURE_STAGES - 1); only stage 0
// samples a texture.
inline constexpr uint32_t MAX_TEXTURE_STAGES = 8;

// A rectangle of the back buffer in pixels, (0, 0) at its top-left corner.
struct DeviceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const DeviceRect&, const DeviceRect&) = default;
};

struct DeviceCaps {
    uint32_t dwVertexProcessingCaps = 0;
    uint32_t dwMaxActiveLights = 0;
    uint32_t dwMaxTextureWidth = 0;
    uint32_t dwMaxTextureHeight = 0;
};

class RenderDevice {
public:
    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // E_INVALIDARG for an unknown state or a value the state does not take (Ambient,
    // Lighting and AlphaBlendEnable take any value: a 0x00RRGGBB colour, zero / non-zero).
    HRESULT SetRenderState(RenderState state, uint32_t value);
    // E_INVALIDARG for an unknown state or a null `value`.
    HRESULT GetRenderState(RenderState state, uint32_t* value) const;

    HRESULT SetTransform(TransformState state, const Matrix& matrix);
    HRESULT GetTransform(TransformState state, Matrix* matrix) const;

    HRESULT SetMaterial(const Material& material);
    [[nodiscard]] const Material& GetMaterial() const { return m_material; }
    // E_INVALIDARG for an index of MAX_LIGHTS or more, or an unknown light type.
    HRESULT SetLight(uint32_t index, const Light& light);
    // Enabling a light that was never set enables a white directional light along +Z.
    HRESULT LightEnable(uint32_t index, bool enable);

    // Clears the back buffer (within the clip rectangle, when one is set): CLEAR_TARGET to
    // `color` (0x00RRGGBB), CLEAR_ZBUFFER to `z` (0..1). `stencil` is accepted and unused:
    // the device has no stencil buffer.
    HRESULT Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);

    // Limits Clear and the draws to `rect` (null: the whole back buffer again) until it is
    // set again, so that one frame can show two pictures side by side. E_INVALIDARG for a
    // negative width or height. Presenting and the overlay texts are never clipped.
    HRESULT SetClipRect(const DeviceRect* rect);
    [[nodiscard]] const std::optional<DeviceRect>& ClipRect() const { return m_clip; }

    // Lines, and the edges of the wireframe fill mode, are drawn `pixels` wide (1 at first;
    // the driver may round or clamp the width). E_INVALIDARG for a width not above zero.
    HRESULT SetLineWidth(float pixels);
    [[nodiscard]] float LineWidth() const { return m_lineWidth; }

    // Draws happen only between BeginScene and EndScene. BeginScene fails (E_FAIL) inside
    // a scene and when the context cannot be made current; EndScene fails outside one.
    HRESULT BeginScene();
    HRESULT EndScene();
    [[nodiscard]] bool InScene() const { return m_inScene; }

    // Stage 0 takes a texture of this device or none (null). Stages 1 to
    // MAX_TEXTURE_STAGES - 1 take only none; a texture of another device, or one already
    // released, is refused with E_INVALIDARG.
    HRESULT SetTexture(uint32_t stage, DeviceTexture* texture);
    // True while stage 0 has a texture (one that goes away unbinds itself).
    [[nodiscard]] bool TextureBound() const;

    // One primitive list straight from `vertices` (FVF_VERTEX only; `flags` unused).
    // E_INVALIDARG for another format or type, or null vertices with a non-zero count;
    // E_FAIL outside a scene. A trailing partial primitive is not drawn.
    HRESULT DrawPrimitive(PrimitiveType type, uint32_t fvf, const void* vertices,
                          uint32_t vertexCount, uint32_t flags);
    // The same primitive list with its vertex k taken from vertices[indices[k]], for k below
    // `indexCount`; every index must be below `vertexCount`. E_INVALIDARG as above, and for
    // null indices with a non-zero count.
    HRESULT DrawIndexedPrimitive(PrimitiveType type, uint32_t fvf, const void* vertices,
                                 size_t vertexCount, const uint32_t* indices, uint32_t indexCount,
                                 uint32_t flags);

    // On the software rasteriser a large solid triangle list first loses, on several threads,
    // the triangles that certainly light no pixel; the frame is the same. On by default; off,
    // every list goes to the rasteriser whole.
    void SetDropUnseenTriangles(bool drop) { m_dropUnseen = drop; }
    // The caller's word that the next draw, in this scene, is of the same records (address,
    // count and contents) under the same transforms and viewport as the draw before it, as
    // when one mesh is drawn in two clip rectangles: the device may then reuse what it worked
    // out for their vertices. Only the next draw takes it; a scene's start and end drop it.
    void SameRecordsNextDraw() { m_sameRecordsNext = true; }
    // The triangles the last draw of a triangle list handed to the rasteriser.
    [[nodiscard]] size_t TrianglesLastSent() const { return m_trianglesLastSent; }

    HRESULT GetCaps(DeviceCaps* caps) const;

    // True when `surface` is a live surface of this device.
    [[nodiscard]] bool Owns(const DeviceTexture& surface) const;
    // A surface of `width` x `height` whose pixels are not set yet: UploadTextureRows fills it
    // a band of rows at a time. Fails as CreateTexture does.
    HRESULT CreateTextureStorage(int width, int height, std::unique_ptr<DeviceTexture>& out);
    // Writes rows [firstRow, firstRow + rows) of `surface` (a surface of this device) from the
    // same rows of `rgba`, its whole image, top row first. E_INVALIDARG for rows outside it.
    HRESULT UploadTextureRows(DeviceTexture& surface, int firstRow, int rows, const uint8_t* rgba);
    // A texture surface for this device from `height` rows of `width` RGBA pixels, top row
    // first. E_INVALIDARG for an empty or too large image (beyond the device's maximum
    // texture size), DDERR_OUTOFVIDEOMEMORY when OpenGL cannot hold it.
    HRESULT CreateTexture(const uint8_t* rgba, int width, int height,
                          std::unique_ptr<DeviceTexture>& out);

    // Texture surfaces of this device not yet released.
    [[nodiscard]] int LiveTextureCount() const;
    [[nodiscard]] int Width() const { return m_width; }
    [[nodiscard]] int Height() const { return m_height; }
    // Device pixels per logical pixel of the window the back buffer is shown in (2 on a
    // desktop scaled by 2, 1 offscreen): what the overlays scale their widths and texts by.
    [[nodiscard]] float PixelScale() const { return m_pixelScale; }
    [[nodiscard]] bool HasDepthBuffer() const;
    // The OpenGL renderer string of the context, for diagnostics.
    [[nodiscard]] const std::string& Renderer() const { return m_renderer; }

private:
    // Both draws: indexed when `indices` is not null, else the first `indexCount` vertices.
    HRESULT DrawList(PrimitiveType type, uint32_t fvf, const void* vertices, size_t vertexCount,
                     const uint32_t* indices, uint32_t indexCount, uint32_t flags);
    // Draws an indexed list as the triangles of it that can light a pixel (see
    // SetDropUnseenTriangles); false, having drawn nothing, where that does not apply.
    bool DrawVisibleTriangles(unsigned mode, const uint8_t* vertices, size_t vertexCount,
                              const uint32_t* indices, uint32_t indexCount, bool sameRecords);
    friend class RenderFramework;
    explicit RenderDevice(std::shared_ptr<GlContext> context);
    // A surface with `rgba` as its pixels, or with none set yet when it is null.
    HRESULT MakeTexture(const uint8_t* rgba, int width, int height,
                        std::unique_ptr<DeviceTexture>& out);

    // Makes the back buffer of `width` x `height` (with a depth buffer when asked) and
    // returns the framework's code for what could not be made.
    HRESULT CreateBackBuffer(int width, int height, bool depth);
    void SetPixelScale(float scale) { m_pixelScale = scale; }
    void ReleaseBackBuffer();
    // The back buffer's framebuffer name (0: none).
    [[nodiscard]] unsigned Framebuffer() const;
    // Makes the context current and the back buffer the draw target.
    bool Bind();
    // Draws the back buffer into the top-left corner of the context's window at its own
    // size; the back buffer is the draw target again afterwards.
    bool DrawBackBufferToWindow(int windowHeight);
    void ApplyState();
    // The clip rectangle as OpenGL's scissor, or none.
    void ApplyClip();
    void ApplyLights();
    bool ReadPixels(uint8_t* rgbaTopDown);
    HRESULT DrawRgbaOverlay(int x, int y, int w, int h, const uint8_t* rgba);

    struct LightSlot {
        Light light;
        bool set = false;
        bool enabled = false;
    };

    std::shared_ptr<GlContext> m_context;
    std::string m_renderer;
    bool m_software = false;
    bool m_dropUnseen = true;
    bool m_sameRecordsNext = false;
    size_t m_trianglesLastSent = 0;
    std::unique_ptr<VisibleTriangles> m_visible;
    int m_width = 0;
    int m_height = 0;
    float m_pixelScale = 1.0f;
    struct BackBuffer;
    std::unique_ptr<BackBuffer> m_backBuffer;
    int m_maxTextureSize = 0;
    bool m_inScene = false;

    std::optional<DeviceRect> m_clip;
    uint32_t m_zEnable = ZB_FALSE;
    uint32_t m_fillMode = FILL_SOLID;
    float m_lineWidth = 1.0f;
    uint32_t m_shadeMode = SHADE_GOURAUD;
    uint32_t m_lighting = 1;
    uint32_t m_alphaBlend = 0;
    uint32_t m_ambient = 0;
    Matrix m_world;
    Matrix m_view;
    Matrix m_projection;
    Material m_material{};
    LightSlot m_lights[MAX_LIGHTS];
};

}  // namespace kelo
