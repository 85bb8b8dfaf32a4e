#pragma once
// A readable system font (found through fontconfig, drawn by FreeType) for the labels of a
// contact sheet. Used on one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

class LabelFont {
public:
    // The system's sans-serif face at `pixelHeight`, in `font`; a failure, with `font` null,
    // says why there is none.
    static kelo::platform::Result Find(int pixelHeight, std::unique_ptr<LabelFont>& font);
    ~LabelFont();
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

    // The distance from one baseline to the next, in pixels.
    [[nodiscard]] int LineHeight() const { return m_lineHeight; }
    // The distance from the top of a line to its baseline.
    [[nodiscard]] int Ascent() const { return m_ascent; }

    // Draws UTF-8 `text` with its baseline at `baseline`, starting at `left`, blended in
    // `colour` (0xRRGGBB) into the RGB pixels of `rgb` (`stride` bytes a row); nothing is
    // drawn outside columns left..right-1 or rows top..bottom-1. A text wider than
    // left..right-1 is shortened in the middle by whole glyphs, with an ellipsis.
    void Draw(std::string_view text, int left, int baseline, uint32_t colour, uint8_t* rgb,
              size_t stride, int right, int top, int bottom) const;

private:
    struct Glyph {
        char32_t c;
        int advance;
        // The ink's extent from the pen, widened to the advance.
        int inkLeft;
        int inkRight;
    };

    LabelFont() = default;
    [[nodiscard]] std::vector<Glyph> Shape(std::string_view text) const;
    [[nodiscard]] static int Width(const std::vector<Glyph>& glyphs);
    // The glyphs of `text` that fit `room` pixels, shortened when need be; none when not even
    // the ellipsis fits.
    [[nodiscard]] std::vector<Glyph> Fit(std::string_view text, int room) const;

    void* m_library = nullptr;  // FT_Library
    void* m_face = nullptr;     // FT_Face
    int m_lineHeight = 0;
    int m_ascent = 0;
};
