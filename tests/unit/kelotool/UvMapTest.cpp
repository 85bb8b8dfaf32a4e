// kelotool uvmap run on SKN and texture files in a temporary directory, its PNGs read back:
// where the lines fall, the background it was asked for, and its answers to bad input.

#include <gtest/gtest.h>

#define STBI_ONLY_PNG

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "PngFiles.h"
#include "ProgramRun.h"
#include "TempDir.h"

namespace {

using Png = PngImage;

// A mesh whose face corners k take the texture coordinates uv[k] (positions are not
// looked at by the template): "skin v1 7 faces F ... positions N".
std::string SknText(const std::vector<std::array<int, 3>>& faces,
                    const std::vector<std::array<float, 2>>& uv) {
    // The counts must match what follows them. One position is written for each texture
    // coordinate, so an index valid for uv also has a position. Indices are written as given; the
    // caller keeps them below uv.size().
    std::ostringstream s;
    s << "skin v1 7 faces " << faces.size() << "\n";
    for (const auto& f : faces) {
        s << f[0] << " " << f[1] << " " << f[2] << "\n";
    }
    s << "a b c d e f " << uv.size() << "\n";
    for (const auto& t : uv) {
        s << t[0] << " " << t[1] << "\n";
    }
    s << "positions " << uv.size() << "\n";
    for (size_t i = 0; i < uv.size(); ++i) {
        s << i << " 0 0 0 0 1\n";
    }
    return s.str();
}

// The unit square of texture space as two faces split along the diagonal (0,0)-(1,1).
const std::string kQuad = SknText({{0, 1, 2}, {0, 2, 3}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});

// A test writes its inputs with Write, runs the subcommand with Uvmap and reads the PNG back from
// m_dir. Cases of one test reuse the output name, so the exit status is asserted before the image
// is read; otherwise a picture left by an earlier case could be judged.
class UvMapTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is handed out.
        std::ofstream(m_dir.File(name), std::ios::binary) << text;
        return m_dir.File(name);
    }

    static ProgramRun Uvmap(std::vector<std::string> args) {
        args.insert(args.begin(), "uvmap");
        return RunProgram(KELOTOOL_PATH, args);
    }

    TempDir m_dir;
};

// Within 3 of each other: rounding of the blend.
void ExpectPixel(const Png& png, int x, int y, std::array<int, 4> want) {
    const uint8_t* got = png.Pixel(x, y);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(got[static_cast<size_t>(c)], want[static_cast<size_t>(c)], 3)
            << "pixel " << x << ", " << y << " channel " << c;
    }
}

}  // namespace

TEST_F(UvMapTest, QuadEdgesLieOnTheBorderAndTheDiagonal) {
    const std::string mesh = Write("quad.skn", kQuad);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::array<int, 4> line;        // a pixel the line covers whole
        std::array<int, 4> half;        // a border pixel: half covered
        std::array<int, 4> background;  // a pixel no line reaches
    };
    // Over a colour, half coverage mixes: FF0000 on 000080 gives 255 / 2 = 128 red and 128 / 2 =
    // 64 blue, still opaque. Over transparent the colour stays whole and alpha carries the
    // coverage, 128. A line opacity of 80 is 128 of 255 and halves this again: 128 where the line
    // covers whole, 64 on the border, in red over black or in alpha over transparent.
    const Case cases[] = {
        {"defaults: white over transparent",
         {},
         {255, 255, 255, 255},
         {255, 255, 255, 128},
         {0, 0, 0, 0}},
        {"transparent asked for",
         {"--background", "none"},
         {255, 255, 255, 255},
         {255, 255, 255, 128},
         {0, 0, 0, 0}},
        {"colours",
         {"--line", "FF0000", "--background", "000080"},
         {255, 0, 0, 255},
         {128, 0, 64, 255},
         {0, 0, 128, 255}},
        {"an opacity over a colour",
         {"--line", "FF000080", "--background", "000000"},
         {128, 0, 0, 255},
         {64, 0, 0, 255},
         {0, 0, 0, 255}},
        {"an opacity over transparent",
         {"--line", "ffffff80"},
         {255, 255, 255, 128},
         {255, 255, 255, 64},
         {0, 0, 0, 0}},
        {"opaque in full",
         {"--line", "00FF00ff"},
         {0, 255, 0, 255},
         {0, 255, 0, 128},
         {0, 0, 0, 0}},
        {"clear lines draw nothing",
         {"--line", "FFFFFF00", "--background", "204060"},
         {32, 64, 96, 255},
         {32, 64, 96, 255},
         {32, 64, 96, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--size", "16", mesh, "--out", m_dir.File("uv.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = Uvmap(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Png png = ReadPng(m_dir.File("uv.png"));
        ASSERT_EQ(png.width, 16);
        ASSERT_EQ(png.height, 16);
        // Kept with its alpha, so that the transparent parts stay so.
        EXPECT_EQ(png.channels, 4);
        // The diagonal has u = v, so it runs through the pixels (i, i). Both faces have that edge,
        // yet it must count once: FF000080 over black is expected as 128 red, where blending it
        // twice would give about 191.
        for (int i = 0; i < 16; ++i) {
            ExpectPixel(png, i, i, c.line);
        }
        // u = 0 and 1, v = 0 and 1 run along the outer edges of the outer pixels.
        for (int i = 3; i < 13; ++i) {
            // A line one pixel wide, centred on the image's edge, has half its width outside.
            // Staying within 3 to 12 avoids the corners, where the diagonal and the other borders
            // add coverage.
            ExpectPixel(png, 0, i, c.half);
            ExpectPixel(png, 15, i, c.half);
            ExpectPixel(png, i, 0, c.half);
            ExpectPixel(png, i, 15, c.half);
        }
        // Pixels on both sides of the diagonal, at least four columns from it and clear of the
        // borders.
        for (auto [x, y] : {std::pair{12, 4}, {4, 12}, {10, 6}, {2, 9}}) {
            ExpectPixel(png, x, y, c.background);
        }
    }
}

TEST_F(UvMapTest, SizeIsTheImageSide) {
    const std::string mesh = Write("quad.skn", kQuad);
    // Without --size the side is 1024. At a side of 1 there is no room for a background, so only
    // the dimensions are checked.
    for (const auto& [options, side] : {std::pair{std::vector<std::string>{}, 1024},
                                        {{"--size", "1"}, 1},
                                        {{"--size", "300"}, 300}}) {
        SCOPED_TRACE(side);
        std::vector<std::string> args = options;
        args.insert(args.end(), {mesh, "--out", m_dir.File("s.png")});
        ASSERT_EQ(Uvmap(args).status, 0);
        const Png png = ReadPng(m_dir.File("s.png"));
        EXPECT_EQ(png.width, side);
        EXPECT_EQ(png.height, side);
        if (side == 300) {
            // The diagonal at 300 as at 16: pixel (i, i) covered whole.
            ExpectPixel(png, 150, 150, {255, 255, 255, 255});
            ExpectPixel(png, 150, 100, {0, 0, 0, 0});
        }
    }
}

TEST_F(UvMapTest, TextureIsScaledUnderTheLines) {
    const std::string mesh = Write("quad.skn", kQuad);
    // 4 x 2 texels of different colours: each covers 4 x 8 pixels of a 16 x 16 template.
    const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                           0x00FFFF, 0xFF00FF, 0x808080, 0x402010};
    const TestImage texture = TestImage::Pattern(4, 2, colours);
    for (const char* name : {"t.bmp", "t.tga"}) {
        SCOPED_TRACE(name);
        const std::string path = m_dir.File(name);
        WriteFile(path,
                  std::string(name).ends_with(".bmp") ? EncodeBmp(texture) : EncodeTga(texture));
        ASSERT_EQ(Uvmap({"--size", "16", "--texture", path, "--line", "000000", mesh, "--out",
                         m_dir.File("t.png")})
                      .status,
                  0);
        const Png png = ReadPng(m_dir.File("t.png"));
        ASSERT_EQ(png.width, 16);
        for (int y = 1; y < 15; ++y) {
            for (int x = 1; x < 15; ++x) {
                // Pixels beside the diagonal are partly covered by it, so their colour is a mix;
                // the loops leave out the outer ring because the border covers half of it.
                if (std::abs(x - y) < 2) {
                    continue;
                }
                // Texture row 0 lies at the top. Pixel (9, 12) takes index (12 / 8) * 4 + 9 / 4 =
                // 6, the grey 808080. Pixels right at a texel's edge are compared too, so scaling
                // must repeat texels and not blend neighbours.
                const uint32_t c = colours[static_cast<size_t>((y / 8) * 4 + x / 4)];
                ExpectPixel(png, x, y,
                            {static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF),
                             static_cast<int>(c & 0xFF), 255});
            }
        }
        // The black line over the texture.
        ExpectPixel(png, 5, 5, {0, 0, 0, 255});
    }
}

TEST_F(UvMapTest, CoordinatesOutsideTheSquareAreClipped) {
    // A line across at v = 0.5 from u = -0.5 to 1.5, and one from far away.
    const std::string mesh =
        Write("wide.skn", SknText({{0, 1, 2}}, {{-0.5f, 0.5f}, {1.5f, 0.5f}, {1e30f, -1e30f}}));
    // On 16 pixels the level edge runs from x = -8 to 24 at y = 8 and so crosses every column. The
    // edge from (-8, 8) to the far vertex climbs at 45 degrees and meets the image only at its
    // corner (0, 0); the third starts at x = 24 and moves away. Row 3 therefore has to stay empty.
    ASSERT_EQ(Uvmap({"--size", "16", mesh, "--out", m_dir.File("w.png")}).status, 0);
    const Png png = ReadPng(m_dir.File("w.png"));
    ASSERT_EQ(png.width, 16);
    for (int x = 0; x < 16; ++x) {
        // v = 0.5 is the line between rows 7 and 8.
        EXPECT_NEAR(png.Pixel(x, 7)[3], 128, 3) << x;
        EXPECT_NEAR(png.Pixel(x, 8)[3], 128, 3) << x;
        EXPECT_EQ(png.Pixel(x, 3)[3], 0) << x;
    }
}

TEST_F(UvMapTest, BadInputIsAnsweredWithOneLine) {
    const std::string mesh = Write("quad.skn", kQuad);
    const std::string broken = Write("broken.skn", "skin v1 7 faces 2\n0 1");
    const std::string notImage = Write("t.bmp", "not an image");
    const std::string out = m_dir.File("o.png");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 2 means a fault in the command line, 1 a file that cannot be read or written. The
    // word none is taken as a background but not as a line colour. Colours of 5, 7 and 10 digits
    // are refused, as are 8 characters that are not all hex digits.
    const Case cases[] = {
        {{mesh}, 2, "--out is required"},
        {{mesh, "--out", m_dir.File("o.jpg")}, 2, "o.jpg"},
        {{"--out", out}, 2, "no mesh"},
        {{"--size", "0", mesh, "--out", out}, 2, "bad size '0'"},
        {{"--size", "8193", mesh, "--out", out}, 2, "bad size '8193'"},
        {{"--size", "12x", mesh, "--out", out}, 2, "bad size"},
        {{"--background", "12345", mesh, "--out", out}, 2, "bad colour '12345'"},
        {{"--line", "GG0000", mesh, "--out", out}, 2, "bad colour 'GG0000'"},
        {{"--line", "none", mesh, "--out", out}, 2, "bad colour 'none'"},
        {{"--line", "FF00008", mesh, "--out", out}, 2, "bad colour 'FF00008' (RRGGBB or RRGGBBAA"},
        {{"--line", "FF0000G0", mesh, "--out", out}, 2, "bad colour 'FF0000G0'"},
        {{"--line", "FF000080FF", mesh, "--out", out}, 2, "bad colour 'FF000080FF'"},
        {{"--line", "FF00 080", mesh, "--out", out}, 2, "bad colour 'FF00 080'"},
        {{"--size"}, 2, "--size needs a value"},
        {{"--wire", mesh, "--out", out}, 2, "unknown option '--wire'"},
        {{mesh, mesh, "--out", out}, 2, "more than one mesh"},
        {{m_dir.File("gone.skn"), "--out", out}, 1, m_dir.File("gone.skn")},
        {{broken, "--out", out}, 1, broken + ": the face count"},
        {{"--texture", m_dir.File("gone.tga"), mesh, "--out", out}, 1, m_dir.File("gone.tga")},
        {{"--texture", notImage, mesh, "--out", out}, 1, notImage},
        {{mesh, "--out", m_dir.File("no/such/dir/o.png")}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        const ProgramRun run = Uvmap(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // With no newline, npos + 1 wraps to 0 and firstLine is empty, which fails the prefix
        // check: the message has to end its line.
        const std::string firstLine = run.err.substr(0, run.err.find('\n') + 1);
        EXPECT_EQ(firstLine.find("kelotool uvmap: "), 0u) << run.err;
        // A file fault is answered by that line alone. For status 2 more text may follow, and it
        // is not checked.
        if (c.status == 1) {
            EXPECT_EQ(run.err, firstLine);
        }
    }
}
