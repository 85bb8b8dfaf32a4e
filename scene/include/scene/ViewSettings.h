#pragma once
// How the scene is drawn: shading, texturing, lighting, the projection, the wire overlay, the
// seams, the background colour and the UV layout's line colour. A plain value: any combination of
// its fields is a valid one.

#include <cstdint>

namespace kelo {

enum class Shading { Flat, Gouraud };

class ViewSettings {
public:
    // The background a scene starts with (0x00RRGGBB).
    static constexpr uint32_t kDefaultBackground = 0x00009FFA;
    // The UV layout's lines at start: white, three quarters opaque, so that the texture
    // under a dense layout still shows through.
    static constexpr uint32_t kDefaultUvLineColour = 0x00FFFFFF;
    static constexpr uint8_t kDefaultUvLineOpacity = 0xC0;

    [[nodiscard]] Shading GetShading() const { return m_shading; }
    [[nodiscard]] bool Flat() const { return m_shading == Shading::Flat; }
    [[nodiscard]] bool Gouraud() const { return m_shading == Shading::Gouraud; }
    // One shading of the two, never both and never none: Flat() and Gouraud() are its two
    // answers, for the menu's two check marks.
    void SetShading(Shading shading) { m_shading = shading; }

    [[nodiscard]] bool Texturing() const { return m_texturing; }
    void SetTexturing(bool on) { m_texturing = on; }

    // Off, the mesh is drawn unlit: the texture at its full colour, each pixel the colour of
    // the texel under it, as a paint program shows the file.
    [[nodiscard]] bool Lighting() const { return m_lighting; }
    void SetLighting(bool on) { m_lighting = on; }

    // An orthographic projection instead of the perspective one: as wide at the camera's
    // distance as the perspective view is at the mesh's centre, so the wheel still zooms.
    [[nodiscard]] bool Orthographic() const { return m_orthographic; }
    void SetOrthographic(bool on) { m_orthographic = on; }

    // The mesh drawn a second time as wires, untextured, 1 % larger about its origin.
    [[nodiscard]] bool WireOverlay() const { return m_wireOverlay; }
    void SetWireOverlay(bool on) { m_wireOverlay = on; }

    // The texture's seams drawn over the solid (edges where faces meet in space but not on
    // the texture).
    [[nodiscard]] bool Seams() const { return m_seams; }
    void SetSeams(bool on) { m_seams = on; }

    // The colour the frame is cleared to, 0x00RRGGBB.
    [[nodiscard]] uint32_t Background() const { return m_background; }
    void SetBackground(uint32_t colour) { m_background = colour; }

    // The UV layout's lines: their colour, 0x00RRGGBB, and opacity (0 clear, 255 opaque).
    [[nodiscard]] uint32_t UvLineColour() const { return m_uvLineColour; }
    [[nodiscard]] uint8_t UvLineOpacity() const { return m_uvLineOpacity; }
    void SetUvLine(uint32_t colour, uint8_t opacity) {
        m_uvLineColour = colour & 0x00FFFFFF;
        m_uvLineOpacity = opacity;
    }

    friend bool operator==(const ViewSettings&, const ViewSettings&) = default;

private:
    Shading m_shading = Shading::Gouraud;
    bool m_texturing = true;
    bool m_lighting = true;
    bool m_orthographic = false;
    bool m_wireOverlay = false;
    bool m_seams = false;
    uint32_t m_background = kDefaultBackground;
    uint32_t m_uvLineColour = kDefaultUvLineColour;
    uint8_t m_uvLineOpacity = kDefaultUvLineOpacity;
};

}  // namespace kelo
