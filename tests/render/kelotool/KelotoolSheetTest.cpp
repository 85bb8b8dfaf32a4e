// kelotool sheet on real directories: the real binary, the sheet decoded and its tiles,
// their order, their labels and the marks of tiles that failed looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "PngFiles.h"
#include "ProgramRun.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTile = 64;
constexpr int kStrip = 36;  // the label strip under each tile
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

using Picture = PngImage;

Picture Decode(const fs::path& png) {
    return ReadPng(png);
}

class KelotoolSheet : public ::testing::Test {
protected:
    // A directory of two good meshes (the first lit from the front, the second facing away
    // and so dark; their names differ within the few letters a small tile's label shows),
    // one that does not read, a mesh and a texture the scan ignores, and a blue and a
    // green head texture.
    void SetUp() override {
        m_dir.Write("a-x-HEAD-1.skn", SknText(SknMesh::Square(1.0f)));
        m_dir.Write("b-x-HEAD-2.skn", SknText(SknMesh::Square(-1.0f)));
        m_dir.Write("c-bad-HEAD-3.skn", "not a mesh");
        m_dir.Write("m-a-body-01.skn", SknText(SknMesh::Square(1.0f)));
        WriteFile(m_dir.Path() / "Cgreen.bmp", EncodeBmp(TestImage::Pattern(4, 4, {kGreen})));
        WriteFile(m_dir.Path() / "Cblue.bmp", EncodeBmp(TestImage::Pattern(4, 4, {kBlue})));
        WriteFile(m_dir.Path() / "other.bmp", EncodeBmp(TestImage::Pattern(4, 4, {0xFF0000})));
    }

    // `args`: the words after "sheet --tile", split at their spaces; `environment`: NAME=value
    // variables set for the run.
    static ProgramRun Sheet(const std::string& args,
                            const std::vector<std::string>& environment = {}) {
        RunOptions options;
        options.environment = environment;
        return RunProgram(KELOTOOL,
                          Words("sheet --tile " + std::to_string(kTile) + "x" +
                                std::to_string(kTile) + " " + args),
                          options);
    }

    [[nodiscard]] std::string Png() const { return m_out.File("sheet.png"); }

    // The colour at the centre of tile (column, row).
    static uint32_t Centre(const Picture& p, int column, int row) {
        return p.Rgb(column * kTile + kTile / 2, row * (kTile + kStrip) + kTile / 2);
    }

    // Which of red, green and blue leads at the centre of the tile; 'k' when it is dark.
    static char Hue(const Picture& p, int column, int row) {
        const uint32_t c = Centre(p, column, row);
        const int r = static_cast<int>(c >> 16);
        const int g = static_cast<int>((c >> 8) & 0xFF);
        const int b = static_cast<int>(c & 0xFF);
        if (std::max({r, g, b}) < 40) {
            return 'k';
        }
        return r > g && r > b ? 'r' : g > b ? 'g' : 'b';
    }

    // The pixels of a tile's label strip.
    static std::vector<uint32_t> Strip(const Picture& p, int column, int row) {
        std::vector<uint32_t> out;
        for (int y = 0; y < kStrip; ++y) {
            for (int x = 0; x < kTile; ++x) {
                out.push_back(p.Rgb(column * kTile + x, row * (kTile + kStrip) + kTile + y));
            }
        }
        return out;
    }

    static bool HasLabel(const std::vector<uint32_t>& strip) {
        for (uint32_t c : strip) {
            if ((c & 0xFF) > 0x80) {
                return true;
            }
        }
        return false;
    }

    // A tile that failed: framed and crossed in red on dark grey, none of the background.
    static void ExpectFailedTile(const Picture& p, int column, int row) {
        const int x0 = column * kTile;
        const int y0 = row * (kTile + kStrip);
        EXPECT_EQ(p.Rgb(x0, y0), 0xE02020u);
        EXPECT_EQ(p.Rgb(x0 + kTile / 2, y0 + kTile / 2), 0xE02020u);
        EXPECT_EQ(p.Rgb(x0 + kTile / 2, y0 + kTile / 4), 0x404040u);
    }

    TempDir m_dir;
    TempDir m_out;
};

}  // namespace

TEST_F(KelotoolSheet, EveryMeshWithEveryTextureInListOrderWithLabelsAndTheBadMeshMarked) {
    // Two columns: one mesh a row, to look at.
    const ProgramRun r = Sheet("--columns 2 --out " + Png() + " " + m_dir.Path().string());
    // The bad mesh fails its tiles; the rest is drawn and the sheet written all the same.
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string bad = (m_dir.Path() / "c-bad-HEAD-3.skn").string();
    // Said once for its two tiles, in one line naming the file.
    EXPECT_EQ(r.err.rfind("kelotool sheet: Error loading SKN file: " + bad + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    const Picture p = Decode(Png());
    // Two textures a row; three meshes: three rows.
    ASSERT_EQ(p.width, 2 * kTile);
    ASSERT_EQ(p.height, 3 * (kTile + kStrip));
    // Cblue before Cgreen, a-x-HEAD-1 (lit) before b-x-HEAD-2 (facing away).
    EXPECT_EQ(Hue(p, 0, 0), 'b');
    EXPECT_EQ(Hue(p, 1, 0), 'g');
    EXPECT_EQ(Hue(p, 0, 1), 'k');
    EXPECT_EQ(Hue(p, 1, 1), 'k');
    // The tile's corner is the background, the viewer's.
    EXPECT_EQ(p.Rgb(1, 1), 0x009FFAu);
    ExpectFailedTile(p, 0, 2);
    ExpectFailedTile(p, 1, 2);
    // Every tile has a label, and each says something else (mesh and texture names).
    std::vector<std::vector<uint32_t>> strips;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            strips.push_back(Strip(p, column, row));
            EXPECT_TRUE(HasLabel(strips.back())) << column << "," << row;
        }
    }
    for (size_t a = 0; a < strips.size(); ++a) {
        for (size_t b = a + 1; b < strips.size(); ++b) {
            EXPECT_NE(strips[a], strips[b]) << a << " and " << b;
        }
    }
}

TEST_F(KelotoolSheet, FirstTextureLayout) {
    fs::remove(m_dir.Path() / "c-bad-HEAD-3.skn");
    struct Row {
        std::string args;
        int columns;
        int rows;
    } rows[] = {{"--textures first --columns 1", 1, 2}, {"--textures first --columns 3", 3, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        const ProgramRun r = Sheet(row.args + " --out " + Png() + " " + m_dir.Path().string());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Picture p = Decode(Png());
        ASSERT_EQ(p.width, row.columns * kTile);
        ASSERT_EQ(p.height, row.rows * (kTile + kStrip));
        // Only the first texture, Cblue; the meshes in order, row by row.
        EXPECT_EQ(Hue(p, 0, 0), 'b');
        const int second = row.columns > 1 ? 1 : 0;
        EXPECT_EQ(Hue(p, second, row.columns > 1 ? 0 : 1), 'k');
        if (row.columns == 3) {
            // A cell past the last tile is the background, strip included.
            EXPECT_EQ(Centre(p, 2, 0), 0x009FFAu);
            EXPECT_EQ(p.Rgb(2 * kTile + 5, kTile + 5), 0x009FFAu);
        }
    }
}

TEST_F(KelotoolSheet, ATextureThatDoesNotLoadMarksItsTilesAndIsNamedOnce) {
    fs::remove(m_dir.Path() / "c-bad-HEAD-3.skn");
    std::ofstream(m_dir.Path() / "Cbroken.bmp") << "BM not really";
    const ProgramRun r = Sheet("--background 000000 --out " + Png() + " " + m_dir.Path().string());
    EXPECT_EQ(r.status, 1);
    const std::string broken = (m_dir.Path() / "Cbroken.bmp").string();
    EXPECT_EQ(r.err.rfind("kelotool sheet: texture " + broken + " did not load", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    const Picture p = Decode(Png());
    ASSERT_EQ(p.width, 3 * kTile);
    // Cblue, Cbroken, Cgreen.
    for (int row = 0; row < 2; ++row) {
        ExpectFailedTile(p, 1, row);
    }
    EXPECT_EQ(Hue(p, 0, 0), 'b');
    EXPECT_EQ(Hue(p, 2, 0), 'g');
    EXPECT_EQ(p.Rgb(1, 1), 0x000000u);
}

TEST_F(KelotoolSheet, WithNoFontTheLabelsAreLeftOutWithAWarning) {
    fs::remove(m_dir.Path() / "c-bad-HEAD-3.skn");
    // A fontconfig set-up that knows no font directory.
    const std::string config = m_out.Write("fonts.conf", "<?xml version=\"1.0\"?><fontconfig/>\n");
    const ProgramRun r =
        Sheet("--out " + Png() + " " + m_dir.Path().string(), {"FONTCONFIG_FILE=" + config});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "kelotool sheet: warning: fontconfig found no font; the tiles have no labels\n");
    const Picture p = Decode(Png());
    ASSERT_EQ(p.height, 2 * (kTile + kStrip));
    EXPECT_EQ(Hue(p, 1, 0), 'g');
    for (const uint32_t c : Strip(p, 0, 0)) {
        ASSERT_EQ(c, 0x202020u);
    }
}

// Names wider than a 128-pixel tile are shortened in the middle by whole glyphs: two names
// that differ only near their end still get labels that differ, and no ink reaches the
// strip's right margin, where a glyph cut in two would show.
TEST_F(KelotoolSheet, LongNamesAreShortenedInTheMiddleNotCutMidGlyph) {
    TempDir dir;
    for (const char* name :
         {"m-averylongmeshname-HEAD-01.skn", "m-averylongmeshname-HEAD-02.skn"}) {
        dir.Write(name, SknText(SknMesh::Square(1.0f)));
    }
    WriteFile(dir.Path() / "Cskin-with-a-rather-long-name.bmp",
              EncodeBmp(TestImage::Pattern(4, 4, {kBlue})));
    const std::string png = m_out.File("long.png");
    const ProgramRun run = RunProgram(KELOTOOL, {"sheet", "--tile", "128x128", "--columns", "1",
                                                 "--out", png, dir.Path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture p = Decode(png);
    constexpr int kSide = 128;
    constexpr int kMargin = 4;
    ASSERT_EQ(p.width, kSide);
    ASSERT_EQ(p.height, 2 * (kSide + kStrip));
    std::vector<uint32_t> firstLines[2];
    for (int row = 0; row < 2; ++row) {
        const int top = row * (kSide + kStrip) + kSide;
        for (int y = 0; y < kStrip; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const uint32_t c = p.Rgb(x, top + y);
                if (x >= kSide - kMargin) {
                    ASSERT_EQ(c, 0x202020u) << "ink in the margin at " << x << "," << top + y;
                }
                if (y < kStrip / 2) {
                    firstLines[row].push_back(c);
                }
            }
        }
        EXPECT_TRUE(HasLabel(firstLines[row])) << row;
    }
    EXPECT_NE(firstLines[0], firstLines[1]);
}

// The default layout is as near square as the tiles allow (keeping a mesh's tiles together
// where that is nearly as square), within 16384 pixels each way; a sheet that cannot be
// made within that says so and writes nothing.
TEST_F(KelotoolSheet, TheDefaultLayoutIsNearSquareAndASheetTooLargeIsRefused) {
    TempDir dir;
    const std::string mesh = SknText(SknMesh::Square(1.0f));
    for (int k = 0; k < 40; ++k) {
        dir.Write("m-k" + std::to_string(100 + k) + "-HEAD-01.skn", mesh);
    }
    for (const char* name : {"Ca.bmp", "Cb.bmp"}) {
        WriteFile(dir.Path() / name, EncodeBmp(TestImage::Pattern(4, 4, {kBlue})));
    }
    TempDir three;
    for (int k = 0; k < 3; ++k) {
        three.Write("m-t" + std::to_string(k) + "-HEAD-01.skn", mesh);
    }
    WriteFile(three.Path() / "Ca.bmp", EncodeBmp(TestImage::Pattern(4, 4, {kBlue})));
    WriteFile(three.Path() / "Cb.bmp", EncodeBmp(TestImage::Pattern(4, 4, {kGreen})));
    const struct {
        std::string args;
        int width;  // 0: refused
        int height;
        std::string says;
    } rows[] = {
        // 80 tiles of 8 x 44: 22 columns, 4 rows, two meshes' tiles together in each.
        {"--tile 8x8 " + dir.Path().string(), 22 * 8, 4 * 44, ""},
        // 40 tiles, one a mesh: 17 columns, 3 rows.
        {"--tile 8x8 --textures first " + dir.Path().string(), 17 * 8, 3 * 44, ""},
        // 3 meshes of 2 tiles of 64 x 100: two meshes a row.
        {"--tile 64x64 " + three.Path().string(), 4 * 64, 2 * 100, ""},
        {"--tile 8192x8192 " + three.Path().string(), 0, 0,
         "6 tiles of 8192x8228 (with their labels) do not fit a sheet of 16384 x 16384 pixels; "
         "use a smaller --tile or --textures first\n"},
        {"--tile 8192x8192 --textures first --columns 1 " + three.Path().string(), 0, 0,
         "3 tiles in 1 columns make a sheet 24684 pixels high, more than 16384; use more "
         "--columns or a smaller --tile\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        const std::string png = m_out.File("layout.png");
        fs::remove(png);
        const ProgramRun run = RunProgram(KELOTOOL, Words("sheet --out " + png + " " + row.args));
        const std::string& said = run.err;
        if (row.width == 0) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(said, "kelotool sheet: " + row.says);
            EXPECT_FALSE(fs::exists(png));
            continue;
        }
        ASSERT_EQ(run.status, 0) << said;
        const Picture p = Decode(png);
        EXPECT_EQ(p.width, row.width);
        EXPECT_EQ(p.height, row.height);
    }
}

namespace {

// A million faces over one triangle in front of the camera: seconds of the renderer's work
// for a single small tile.
std::string OverdrawSkn() {
    constexpr int kFaces = 1000000;
    std::string text = "skin v1 7 faces " + std::to_string(kFaces) + "\n";
    text.reserve(7 * kFaces);
    for (int k = 0; k < kFaces; ++k) {
        text += "0 1 2\n";
    }
    return text +
           "a b c d e f 3\n0 0\n1 0\n0 1\npositions 3\n-1 -1 0 0 0 1\n1 -1 0 0 0 1\n0 1 0 0 0 1\n";
}

// The children of `pid`'s first thread, the one that starts the renderers.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; in >> child;) {
        children.push_back(child);
    }
    return children;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// A renderer that ends inside the driver, at the CPU limit or by a fault (a SIGSEGV sent to it
// while it draws), ends the sheet with one line naming the mesh and status 1, never a
// signal: the sheet that was there stays as it was, and nothing else is left beside it.
TEST(KelotoolSheetRenderers, ARendererThatEndsIsOneLineAndExitOneAndTheOldSheetStays) {
    TempDir dir;
    const std::string mesh = dir.Write("m-over-HEAD-01.skn", OverdrawSkn());
    TempDir out;
    const std::string old = "the sheet made before";
    const std::string png = out.Write("sheet.png", old);
    const std::vector<std::string> sheet = {"sheet", "--tile", "64x64", "--out", png,
                                            dir.Path().string()};
    const struct {
        const char* end;
        std::string says;
    } rows[] = {
        {"cpu", "kelotool sheet: gave up after the CPU time limit while drawing " + mesh + "\n"},
        {"segv", "kelotool sheet: the renderer ended by SIGSEGV while drawing " + mesh + "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.end);
        ProgramRun run;
        if (std::string(row.end) == "cpu") {
            // The renderer's own second of CPU runs out long before the mesh is drawn; the
            // sheet's process spends far less.
            RunOptions options;
            options.limits = {{RLIMIT_CPU, 1, true}};
            run = RunProgram(KELOTOOL, sheet, options);
        } else {
            StartedProgram tool(KELOTOOL, sheet);
            std::vector<pid_t> renderers;
            EXPECT_TRUE(WaitUntil([&] { return !(renderers = ChildrenOf(tool.Pid())).empty(); }));
            for (const pid_t renderer : renderers) {
                kill(renderer, SIGSEGV);
            }
            run = tool.Wait();
        }
        ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, row.says);
        EXPECT_EQ(ReadText(png), old);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out.Path())) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"sheet.png"}));
    }
}
