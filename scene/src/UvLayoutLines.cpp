#include "scene/UvLayoutLines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "framework/DeviceTexture.h"
#include "framework/Matrix.h"
#include "framework/RenderDevice.h"

namespace kelo {

namespace {

// Texels across a line's quad: the coverage is sampled every 1/16 pixel or finer, at texel
// centres that fall on the line's middle and on whole pixels from it, so that a pixel centred
// where the coverage ends takes none.
constexpr int kProfileTexels = 65;
// Edges whose quads are made and drawn at a time.
constexpr size_t kBatchEdges = 8192;
constexpr float kHaloOpacity = 0.4f;
// Lines fade as they crowd: below this typical length on screen (device pixels, at a pixel
// scale of 1) a line and its halo would cover most of what lies between them, so their
// opacity falls with the length, down to kLeastFade. Zooming in brings them back in full.
constexpr float kRoomyEdge = 8.0f;
constexpr float kLeastFade = 0.15f;
constexpr float kHaloFade = 0.5f;
// Edges sampled for the typical length.
constexpr size_t kLengthSamples = 1024;

auto Key(const UvEdge& e) {
    return std::tie(e.u0, e.v0, e.u1, e.v1);
}

// The share of a pixel centred `d` from a line's middle that a line `halfWidth` to either
// side covers, the pixel taken as a box one wide across the line.
float Coverage(float d, float halfWidth) {
    const float covered = std::min(d + 0.5f, halfWidth) - std::max(d - 0.5f, -halfWidth);
    return std::clamp(covered, 0.0f, 1.0f);
}

// How far a line's coverage reaches from its middle and past its ends, in device pixels: a
// line of width s covers pixels up to s / 2 + 0.5 from its middle, its halo s further. The
// quad reaches half a texel further across, so that its edge texels are centred on the end.
struct Reach {
    float across;
    float along;
    [[nodiscard]] float QuadAcross() const {
        return across * kProfileTexels / (kProfileTexels - 1.0f);
    }
};
Reach LineReach(float s) {
    return {0.5f * s + 0.5f, 0.5f * s};
}
Reach HaloReach(float s) {
    return {1.5f * s + 0.5f, 1.5f * s};
}

uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// From pixels of a width x height back buffer ((0, 0) its top-left corner) to clip space.
Matrix PixelsToClip(int width, int height) {
    Matrix m = IdentityMatrix();
    m.m[0][0] = 2.0f / static_cast<float>(std::max(width, 1));
    m.m[1][1] = -2.0f / static_cast<float>(std::max(height, 1));
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    return m;
}

// Appends the quad of the line from (x0, y0) to (x1, y1), in pixels, as two triangles
// clockwise on screen; tu runs 0 to 1 across it.
void AppendQuad(std::vector<MeshVertex>& out, float x0, float y0, float x1, float y1, Reach reach) {
    float dx = x1 - x0;
    float dy = y1 - y0;
    const float length = std::hypot(dx, dy);
    if (length > 1e-6f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1.0f;
        dy = 0.0f;
    }
    const float ex = dx * reach.along;
    const float ey = dy * reach.along;
    const float nx = -dy * reach.QuadAcross();
    const float ny = dx * reach.QuadAcross();
    const auto corner = [](float x, float y, float tu) {
        return MeshVertex{x, y, 0.5f, 0.0f, 0.0f, -1.0f, tu, 0.5f};
    };
    const MeshVertex a = corner(x0 - ex - nx, y0 - ey - ny, 0.0f);
    const MeshVertex b = corner(x1 + ex - nx, y1 + ey - ny, 0.0f);
    const MeshVertex c = corner(x1 + ex + nx, y1 + ey + ny, 1.0f);
    const MeshVertex d = corner(x0 - ex + nx, y0 - ey + ny, 1.0f);
    out.insert(out.end(), {a, b, c, a, c, d});
}

// The share of the chosen opacity that lines of `edges`, laid on `rect`, are drawn with: their
// typical spacing on screen against kRoomyEdge. The spacing is the shorter of the median
// length of a sample of them, which finds a dense patch in a sparse layout, and the side of
// the square each edge of a mesh of equal cells would have (a cell of side L holds three
// edges), which finds cells long one way and narrow the other.
float CrowdingFade(std::span<const UvEdge> edges, const PixelRect& rect, float s) {
    if (edges.empty()) {
        return 1.0f;
    }
    const size_t stride = std::max<size_t>(1, edges.size() / kLengthSamples);
    std::vector<float> lengths;
    lengths.reserve(edges.size() / stride + 1);
    for (size_t i = 0; i < edges.size(); i += stride) {
        const UvEdge& e = edges[i];
        lengths.push_back(std::hypot((e.u1 - e.u0) * rect.width, (e.v1 - e.v0) * rect.height));
    }
    auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    const float cellSide =
        std::sqrt(3.0f * rect.width * rect.height / static_cast<float>(edges.size()));
    return std::clamp(std::min(*middle, cellSide) / (kRoomyEdge * s), kLeastFade, 1.0f);
}

}  // namespace

std::vector<UvEdge> UvEdges(std::span<const MeshVertex> triangleList) {
    std::vector<UvEdge> edges;
    edges.reserve(triangleList.size());
    for (size_t f = 0; f + 2 < triangleList.size(); f += 3) {
        for (size_t e = 0; e < 3; ++e) {
            const MeshVertex& a = triangleList[f + e];
            const MeshVertex& b = triangleList[f + (e + 1) % 3];
            if (!std::isfinite(a.tu) || !std::isfinite(a.tv) || !std::isfinite(b.tu) ||
                !std::isfinite(b.tv)) {
                continue;
            }
            UvEdge edge{a.tu, a.tv, b.tu, b.tv};
            if (Key(UvEdge{b.tu, b.tv, a.tu, a.tv}) < Key(edge)) {
                edge = {b.tu, b.tv, a.tu, a.tv};
            }
            if (edge.u0 != edge.u1 || edge.v0 != edge.v1) {
                edges.push_back(edge);
            }
        }
    }
    std::sort(edges.begin(), edges.end(),
              [](const UvEdge& l, const UvEdge& r) { return Key(l) < Key(r); });
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    edges.shrink_to_fit();
    return edges;
}

uint32_t UvHaloColour(uint32_t colour) {
    const float r = static_cast<float>((colour >> 16) & 0xFF);
    const float g = static_cast<float>((colour >> 8) & 0xFF);
    const float b = static_cast<float>(colour & 0xFF);
    return 0.299f * r + 0.587f * g + 0.114f * b >= 128.0f ? 0x000000 : 0xFFFFFF;
}

float UvHaloOpacity(uint8_t opacity) {
    return std::min(kHaloOpacity, static_cast<float>(opacity) / 255.0f);
}

UvLinePainter::UvLinePainter() = default;
UvLinePainter::~UvLinePainter() = default;

bool UvLinePainter::MakeProfiles(RenderDevice& device, const UvLineStyle& style, float fade) {
    // A fade in steps of 1/64: a zoom under way makes the two small textures again only now
    // and then.
    fade = std::round(fade * 64.0f) / 64.0f;
    if (m_lineProfile != nullptr && m_lineProfile->Valid() && m_haloProfile != nullptr &&
        m_haloProfile->Valid() && m_profilesFor == style && m_fadeFor == fade) {
        return true;
    }
    m_lineProfile.reset();
    m_haloProfile.reset();
    const float s = std::max(style.pixelScale, 0.1f);
    const uint32_t halo = UvHaloColour(style.colour);
    const float lineAlpha = fade * static_cast<float>(style.opacity) / 255.0f;
    const float haloAlpha = fade * UvHaloOpacity(style.opacity);
    std::array<uint8_t, 4 * kProfileTexels> line{};
    std::array<uint8_t, 4 * kProfileTexels> around{};
    const Reach lineReach = LineReach(s);
    const Reach haloReach = HaloReach(s);
    for (int i = 0; i < kProfileTexels; ++i) {
        const float t = static_cast<float>(i) / (kProfileTexels - 1.0f);
        const auto at = static_cast<size_t>(4 * i);
        // The line itself: its colour by how much of the pixel it covers.
        const float dLine = (2.0f * t - 1.0f) * lineReach.across;
        line[at] = static_cast<uint8_t>(style.colour >> 16);
        line[at + 1] = static_cast<uint8_t>(style.colour >> 8);
        line[at + 2] = static_cast<uint8_t>(style.colour);
        line[at + 3] = ToByte(lineAlpha * Coverage(dLine, 0.5f * s));
        // The halo: the band three line widths wide less the line's own share of it.
        const float dHalo = (2.0f * t - 1.0f) * haloReach.across;
        around[at] = static_cast<uint8_t>(halo >> 16);
        around[at + 1] = static_cast<uint8_t>(halo >> 8);
        around[at + 2] = static_cast<uint8_t>(halo);
        around[at + 3] =
            ToByte(haloAlpha * (Coverage(dHalo, 1.5f * s) - Coverage(dHalo, 0.5f * s)));
    }
    if (Failed(device.CreateTexture(line.data(), kProfileTexels, 1, m_lineProfile)) ||
        Failed(device.CreateTexture(around.data(), kProfileTexels, 1, m_haloProfile))) {
        m_lineProfile.reset();
        m_haloProfile.reset();
        return false;
    }
    m_profilesFor = style;
    m_fadeFor = fade;
    return true;
}

void UvLinePainter::Draw(RenderDevice& device, std::span<const UvEdge> edges, const PixelRect& rect,
                         const UvLineStyle& style) {
    const float s = std::max(style.pixelScale, 0.1f);
    if (edges.empty() || style.opacity == 0) {
        return;
    }
    const float fade = CrowdingFade(edges, rect, s);
    if (!MakeProfiles(device, style, fade)) {
        return;
    }
    const int width = device.Width();
    const int height = device.Height();
    Matrix world{};
    uint32_t lighting = 0;
    uint32_t zEnable = ZB_FALSE;
    uint32_t blend = 0;
    device.GetTransform(TransformState::World, &world);
    device.GetRenderState(RenderState::Lighting, &lighting);
    device.GetRenderState(RenderState::ZEnable, &zEnable);
    device.GetRenderState(RenderState::AlphaBlendEnable, &blend);
    device.SetTransform(TransformState::World, PixelsToClip(width, height));
    device.SetRenderState(RenderState::Lighting, 0);
    device.SetRenderState(RenderState::ZEnable, ZB_FALSE);
    device.SetRenderState(RenderState::AlphaBlendEnable, 1);

    const struct Pass {
        DeviceTexture* profile;
        Reach reach;
    } passes[2] = {{m_haloProfile.get(), HaloReach(s)}, {m_lineProfile.get(), LineReach(s)}};
    // Crowded lines are drawn without their halos: faded to half or less, a halo adds little
    // (a fifth of what is under it at most) where a draw of the layout costs most, its quads
    // being as many as the lines'.
    const bool halos = fade > kHaloFade;
    for (const Pass& pass : std::span(passes).subspan(halos ? 0 : 1)) {
        device.SetTexture(0, pass.profile);
        // Edges whose quad lies wholly outside the back buffer are not drawn at all: zoomed
        // in, most of them are.
        const float margin = pass.reach.QuadAcross() + pass.reach.along;
        size_t next = 0;
        while (next < edges.size()) {
            m_quads.clear();
            for (; next < edges.size() && m_quads.size() < 6 * kBatchEdges; ++next) {
                const UvEdge& e = edges[next];
                const float x0 = rect.x + e.u0 * rect.width;
                const float y0 = rect.y + e.v0 * rect.height;
                const float x1 = rect.x + e.u1 * rect.width;
                const float y1 = rect.y + e.v1 * rect.height;
                if (std::max(x0, x1) < -margin || std::min(x0, x1) > width + margin ||
                    std::max(y0, y1) < -margin || std::min(y0, y1) > height + margin) {
                    continue;
                }
                AppendQuad(m_quads, x0, y0, x1, y1, pass.reach);
            }
            if (!m_quads.empty()) {
                device.DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, m_quads.data(),
                                     static_cast<uint32_t>(m_quads.size()), 0);
            }
        }
    }

    device.SetTexture(0, nullptr);
    device.SetRenderState(RenderState::AlphaBlendEnable, blend);
    device.SetRenderState(RenderState::ZEnable, zEnable);
    device.SetRenderState(RenderState::Lighting, lighting);
    device.SetTransform(TransformState::World, world);
}

void UvLinePainter::ReleaseDeviceTextures() {
    m_lineProfile.reset();
    m_haloProfile.reset();
}

}  // namespace kelo
