#pragma once
// The UV layout view's framing: where the texture's unit square lies in the render area.
// Fitted, the texture fills the area's middle with its aspect kept; the wheel zooms about a
// point, a drag pans. A value; it knows nothing of devices.

namespace kelo {

struct UvPoint {
    float u = 0.0f;
    float v = 0.0f;
};

// A rectangle of the render area in pixels, (0, 0) at its top-left corner.
struct PixelRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class UvLayoutView {
public:
    // The unit square (u = 0 at the left edge, v = 0 at the top) on a `areaWidth` x
    // `areaHeight` area for a texture of `textureWidth` x `textureHeight` (or a square for a
    // size below 1): fitted with a margin, then zoomed and panned.
    [[nodiscard]] PixelRect TextureRect(int areaWidth, int areaHeight, int textureWidth,
                                        int textureHeight) const;
    // The texture coordinates at pixel (x, y), as TextureRect places them.
    [[nodiscard]] UvPoint UvAt(float x, float y, const PixelRect& rect) const;

    // Fitted again: no zoom, no pan.
    void Fit();
    // Zooms by `factor` (above 1: nearer) keeping the point under pixel (x, y) where it is,
    // within kMinZoom..kMaxZoom.
    void ZoomAbout(float factor, float x, float y, int areaWidth, int areaHeight);
    // Moves the picture by (dx, dy) pixels.
    void PanBy(float dx, float dy);

    [[nodiscard]] float Zoom() const { return m_zoom; }

    static constexpr float kMinZoom = 0.05f;
    static constexpr float kMaxZoom = 400.0f;
    // The share of the area's shorter side left free around the fitted texture.
    static constexpr float kMargin = 0.05f;

private:
    float m_zoom = 1.0f;
    // The pan, in pixels, of the zoomed picture's centre from the area's centre.
    float m_panX = 0.0f;
    float m_panY = 0.0f;
};

}  // namespace kelo
