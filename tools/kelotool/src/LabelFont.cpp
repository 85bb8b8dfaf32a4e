/*
 * Finds a sans-serif font through fontconfig, opens it with FreeType and blends lines of text into
 * an RGB buffer. Find must succeed first, since it alone hands out an object, with its face open
 * and sized. Draw then asks Fit for the glyphs that suit the room; Fit measures with Shape and
 * Width and drops middle glyphs until they do. Measuring and drawing share the face's single glyph
 * slot, which each load overwrites, so Shape copies what it needs into Glyph values and Draw loads
 * each character again to get its bitmap.
 */
#include "LabelFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

namespace {

// The file of the font fontconfig picks for sans-serif text; empty when it has none.
std::string SansFontFile() {
    std::string file;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return file;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pattern != nullptr) {
        // Both substitutions must come before the match: the first applies the configuration's
        // rules, the second fills in what the pattern leaves unset.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* path = nullptr;
        if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            // The path points into the match's own storage, so it is copied before the match is
            // destroyed.
            file = reinterpret_cast<const char*>(path);
        }
        if (match != nullptr) {
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return file;
}

// The next code point of UTF-8 `text` at `at`, which moves past it; a byte that starts no
// valid sequence gives U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t& at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    // The lead byte's high bits give the sequence length: 110 for two bytes, 1110 for three, 11110
    // for four. A stray continuation byte matches none and gives 0.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || at + static_cast<size_t>(length) > text.size()) {
        ++at;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload bits, then each continuation adds six. For E2 80 A6: 0xE2 &
    // 0x0F is 2, then 0x80, then 0x2026.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(at + static_cast<size_t>(k)) & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so a valid character that follows a broken sequence
            // is still read.
            ++at;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(at + static_cast<size_t>(k)) & 0x3F);
    }
    at += static_cast<size_t>(length);
    return c;
}

}  // namespace

kelo::platform::Result LabelFont::Find(int pixelHeight, std::unique_ptr<LabelFont>& font) {
    using kelo::platform::Result;
    font.reset();
    const std::string file = SansFontFile();
    if (file.empty()) {
        return Result::Failure("fontconfig found no font");
    }
    std::unique_ptr<LabelFont> found(new LabelFont());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return Result::Failure("FreeType did not start");
    }
    // Stored at once, so that a failing return below frees the library through the destructor,
    // along with a face that opened but could not be sized.
    found->m_library = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
        return Result::Failure("cannot read the font " + file);
    }
    found->m_face = face;
    // FreeType's metrics are in 64ths of a pixel; the shift gives whole pixels.
    found->m_ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    found->m_lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    font = std::move(found);
    return {};
}

LabelFont::~LabelFont() {
    // The face goes first, because closing the library also frees the faces it still holds.
    if (m_face != nullptr) {
        FT_Done_Face(static_cast<FT_Face>(m_face));
    }
    if (m_library != nullptr) {
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
    }
}

std::vector<LabelFont::Glyph> LabelFont::Shape(std::string_view text) const {
    auto* face = static_cast<FT_Face>(m_face);
    std::vector<Glyph> glyphs;
    for (size_t at = 0; at < text.size();) {
        const char32_t c = NextCodePoint(text, at);
        // A character that fails to load is left out and takes no room.
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) {
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const int advance = static_cast<int>(slot->advance.x >> 6);
        // The outline's box in whole pixels, as the rendered bitmap covers it.
        const int inkLeft = static_cast<int>(slot->metrics.horiBearingX >> 6);
        // Adding 63 rounds the right edge up: a bearing of 64 and a width of 100 end at 164/64, so
        // the ink reaches pixel 3.
        const int inkRight =
            static_cast<int>((slot->metrics.horiBearingX + slot->metrics.width + 63) >> 6);
        glyphs.push_back({c, advance, std::min(0, inkLeft), std::max(advance, inkRight)});
    }
    return glyphs;
}

// The furthest ink, not the final pen position, since a glyph may reach past its advance. No
// glyphs give 0.
int LabelFont::Width(const std::vector<Glyph>& glyphs) {
    int pen = 0;
    int right = 0;
    for (const Glyph& g : glyphs) {
        right = std::max(right, pen + g.inkRight);
        pen += g.advance;
    }
    return right;
}

std::vector<LabelFont::Glyph> LabelFont::Fit(std::string_view text, int room) const {
    std::vector<Glyph> glyphs = Shape(text);
    if (Width(glyphs) <= room) {
        return glyphs;
    }
    // Shortened in the middle, by whole glyphs: names that differ only at the end (a number
    // before the extension) still tell apart.
    const std::vector<Glyph> ellipsis = Shape("\u2026");
    // Tries the longest shortening first. Ten glyphs start with keep at 9, five from the head and
    // four from the tail, the head taking the odd one; the last try, keep at 0, is the ellipsis
    // alone.
    for (size_t keep = glyphs.size(); keep-- > 0;) {
        const size_t head = (keep + 1) / 2;
        const size_t tail = keep / 2;
        std::vector<Glyph> shortened(glyphs.begin(), glyphs.begin() + static_cast<long>(head));
        shortened.insert(shortened.end(), ellipsis.begin(), ellipsis.end());
        shortened.insert(shortened.end(), glyphs.end() - static_cast<long>(tail), glyphs.end());
        if (Width(shortened) <= room) {
            return shortened;
        }
    }
    return {};
}

void LabelFont::Draw(std::string_view text, int left, int baseline, uint32_t colour, uint8_t* rgb,
                     size_t stride, int right, int top, int bottom) const {
    auto* face = static_cast<FT_Face>(m_face);
    const int ink[3] = {static_cast<int>((colour >> 16) & 0xFF),
                        static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF)};
    int penX = left;
    // Fit runs once, before the first load here, so its own loads cannot disturb the slot being
    // drawn.
    for (const Glyph& g : Fit(text, right - left)) {
        if (FT_Load_Char(face, g.c, FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // The bitmap's offsets are from the pen and the baseline; bitmap_top counts upwards while
        // rows count downwards, hence the subtraction.
        const int x0 = penX + glyph->bitmap_left;
        const int y0 = baseline - glyph->bitmap_top;
        for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
            const int y = y0 + row;
            if (y < top || y >= bottom) {
                continue;
            }
            // Rows are stepped by the pitch, which may be larger than the width because of
            // padding.
            const unsigned char* coverage = bitmap.buffer + row * bitmap.pitch;
            for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                const int x = x0 + col;
                const int a = coverage[col];
                if (x < left || x >= right || a == 0) {
                    continue;
                }
                uint8_t* p = rgb + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
                for (int k = 0; k < 3; ++k) {
                    // Coverage weighs ink against what is there: ink 200 at coverage 128 over 100
                    // gives (25600 + 12700) / 255, or 150.
                    p[k] = static_cast<uint8_t>((ink[k] * a + p[k] * (255 - a)) / 255);
                }
            }
        }
        penX += g.advance;
    }
}
