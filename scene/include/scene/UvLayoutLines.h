#pragma once
// The UV layout's lines: each texture edge of a mesh once, drawn over the texture one device
// pixel wide (times the pixel scale), antialiased, with a halo of a contrasting colour a pixel
// wide either side, so that they read over dark and light texels alike.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mesh/MeshVertex.h"
#include "scene/UvLayoutView.h"

namespace kelo {

class DeviceTexture;
class RenderDevice;

// One edge in texture space, from (u0, v0) to (u1, v1).
struct UvEdge {
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 0.0f;
    float v1 = 0.0f;
    friend bool operator==(const UvEdge&, const UvEdge&) = default;
};

// The texture edges of the faces of `triangleList` (corners 3k, 3k + 1, 3k + 2), each once
// whichever way round and however many faces share it: drawn twice, an edge's partly
// transparent line would stand out from the rest. Edges of no length are left out.
[[nodiscard]] std::vector<UvEdge> UvEdges(std::span<const MeshVertex> triangleList);

struct UvLineStyle {
    // The lines' colour, 0x00RRGGBB, and how much of it covers what lies under a pixel the
    // line covers whole (255: all of it).
    uint32_t colour = 0xFFFFFF;
    uint8_t opacity = 0xFF;
    // Device pixels to a pixel of the user's: the line's width and its halo's.
    float pixelScale = 1.0f;
    friend bool operator==(const UvLineStyle&, const UvLineStyle&) = default;
};

// The halo's colour for lines of `colour` (0x00RRGGBB): black around light lines, white
// around dark ones.
[[nodiscard]] uint32_t UvHaloColour(uint32_t colour);
// The halo's opacity around lines of `opacity`: 40 %, or as little as the line's when that
// is less, so that a faint line does not come with a stronger edge.
[[nodiscard]] float UvHaloOpacity(uint8_t opacity);

// Draws edges as lines, keeping the device surfaces the lines are coloured with.
//
// Each line is a thin quad whose texture across it is the share of a pixel the line covers at
// that distance from the line's middle (a pixel-wide box filter), laid over what is drawn by
// its alpha: the halos of every edge first, then the lines, so that no halo darkens a line.
// Lines too close together on screen to leave the texture readable between them fade until
// zoomed in. OpenGL's line smoothing was the other way; but wide smooth lines (the halo's) come out
// differently on every driver, and the window device runs on whatever OpenGL the user has,
// where quads come out the same on the window device and the software one alike.
class UvLinePainter {
public:
    UvLinePainter();
    ~UvLinePainter();
    UvLinePainter(const UvLinePainter&) = delete;
    UvLinePainter& operator=(const UvLinePainter&) = delete;

    // Draws `edges` with texture space's unit square on `rect` of the back buffer, inside a
    // scene, its view and projection transforms the identity. The world transform, lighting,
    // depth test and blending are as before afterwards; no texture is left bound.
    void Draw(RenderDevice& device, std::span<const UvEdge> edges, const PixelRect& rect,
              const UvLineStyle& style);

    // The surfaces made on a device, let go with the device's others.
    void ReleaseDeviceTextures();

private:
    // The two across-the-line textures for `style` at `fade` of its opacity, made again when
    // either changed.
    bool MakeProfiles(RenderDevice& device, const UvLineStyle& style, float fade);

    std::unique_ptr<DeviceTexture> m_lineProfile;
    std::unique_ptr<DeviceTexture> m_haloProfile;
    UvLineStyle m_profilesFor;
    float m_fadeFor = 0.0f;
    // The quads of one batch of edges, kept from draw to draw.
    std::vector<MeshVertex> m_quads;
};

}  // namespace kelo
