// kelotool thumbnail run as a file manager runs it: the real binary, real files in a
// temporary directory, the picture decoded and its pixels looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "PngFiles.h"
#include "ProgramRun.h"
#include "SknFiles.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

const std::string kSampleMesh = std::string(KELO_SAMPLES) + "/m-kelo-HEAD-01.skn";

// `args`: the words after "thumbnail", split at their spaces.
ProgramRun Thumbnail(const std::string& args) {
    return RunProgram(KELOTOOL, Words("thumbnail " + args));
}

using Picture = PngImage;

Picture Decode(const fs::path& png) {
    return ReadPng(png);
}

// The smallest rectangle holding every pixel that is not fully transparent.
struct Extent {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    int opaque = 0;
};

Extent Covered(const Picture& p) {
    Extent e;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.Pixel(x, y)[3] == 0) {
                continue;
            }
            e.left = std::min(e.left, x);
            e.top = std::min(e.top, y);
            e.right = std::max(e.right, x);
            e.bottom = std::max(e.bottom, y);
            ++e.opaque;
        }
    }
    return e;
}

// The mean colour of the opaque pixels, 0x00RRGGBB.
uint32_t MeanOpaqueColour(const Picture& p) {
    uint64_t sum[3] = {};
    uint64_t n = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
        if (p.rgba[i + 3] == 255) {
            for (int c = 0; c < 3; ++c) {
                sum[c] += p.rgba[i + c];
            }
            ++n;
        }
    }
    if (n == 0) {
        return 0;
    }
    return static_cast<uint32_t>((sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n));
}

// A box of side `size` centred at `centre`, each face drawn in both windings so it shows
// from any side; normals face the box's outside, texture coordinates span each face.
std::string BoxSkn(float cx, float cy, float cz, float size) {
    std::string faces;
    std::string uv;
    std::string positions;
    int vertices = 0;
    int faceCount = 0;
    const float h = size / 2;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                float p[3];
                float n[3] = {0, 0, 0};
                p[axis] = sign * h;
                p[u] = c[0] * h;
                p[v] = c[1] * h;
                n[axis] = static_cast<float>(sign);
                positions += std::to_string(p[0] + cx) + " " + std::to_string(p[1] + cy) + " " +
                             std::to_string(p[2] + cz) + " " + std::to_string(n[0]) + " " +
                             std::to_string(n[1]) + " " + std::to_string(n[2]) + "\n";
                uv += std::to_string((c[0] + 1) / 2) + " " + std::to_string((c[1] + 1) / 2) + "\n";
            }
            const int b = vertices;
            const int tris[4][3] = {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {3, 2, 0}};
            for (const auto& t : tris) {
                faces += std::to_string(b + t[0]) + " " + std::to_string(b + t[1]) + " " +
                         std::to_string(b + t[2]) + "\n";
                ++faceCount;
            }
            vertices += 4;
        }
    }
    return "test box\n1\nfaces " + std::to_string(faceCount) + "\n" + faces +
           "texture coordinates follow, one per vertex\n" + std::to_string(vertices) + "\n" + uv +
           "positions " + std::to_string(vertices) + "\n" + positions;
}

// A UV sphere of `radius` about (cx, cy, cz): rings x segments, each face wound clockwise
// seen from outside (as the device's culling takes a front face), normals outward, the
// texture wrapped round once (so one meridian is a seam).
std::string SphereSkn(float radius, float cx = 0, float cy = 0, float cz = 0) {
    constexpr int kRings = 24;
    constexpr int kSegments = 48;
    constexpr float kPi = 3.14159265f;
    std::string uv;
    std::string positions;
    for (int i = 0; i <= kRings; ++i) {
        const float theta = kPi * static_cast<float>(i) / kRings;
        for (int j = 0; j <= kSegments; ++j) {
            const float phi = 2 * kPi * static_cast<float>(j) / kSegments;
            const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta),
                                std::sin(theta) * std::sin(phi)};
            positions += std::to_string(cx + radius * n[0]) + " " +
                         std::to_string(cy + radius * n[1]) + " " +
                         std::to_string(cz + radius * n[2]) + " " + std::to_string(n[0]) + " " +
                         std::to_string(n[1]) + " " + std::to_string(n[2]) + "\n";
            uv += std::to_string(static_cast<float>(j) / kSegments) + " " +
                  std::to_string(static_cast<float>(i) / kRings) + "\n";
        }
    }
    std::string faces;
    int count = 0;
    for (int i = 0; i < kRings; ++i) {
        for (int j = 0; j < kSegments; ++j) {
            const int a = i * (kSegments + 1) + j;
            const int b = a + 1;
            const int c = a + kSegments + 1;
            const int d = c + 1;
            faces += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\n";
            faces += std::to_string(b) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
            count += 2;
        }
    }
    const int vertices = (kRings + 1) * (kSegments + 1);
    return "test sphere\n1\nfaces " + std::to_string(count) + "\n" + faces +
           "texture coordinates follow, one per vertex\n" + std::to_string(vertices) + "\n" + uv +
           "positions " + std::to_string(vertices) + "\n" + positions;
}

class KelotoolThumbnail : public ::testing::Test {
protected:
    [[nodiscard]] std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    void SetUp() override { fs::create_directories(out); }

    TempDir dir;
    fs::path out = dir.Path() / "out";
};

}  // namespace

TEST_F(KelotoolThumbnail, ASquareOnATransparentBackgroundWithTheMeshFittedInside) {
    struct Row {
        std::string args;
        int side;
    } rows[] = {{"", 256}, {"--size 64", 64}, {"--size 300", 300}};
    for (const Row& row : rows) {
        const fs::path png = out / "thumb.png";
        const ProgramRun r = Thumbnail(row.args + " " + kSampleMesh + " " + png.string());
        ASSERT_EQ(r.status, 0) << row.args << ": " << r.err;
        EXPECT_EQ(r.err, "");
        const Picture p = Decode(png);
        ASSERT_EQ(p.width, row.side) << row.args;
        ASSERT_EQ(p.height, row.side) << row.args;
        for (const auto& [x, y] : {std::pair{0, 0},
                                   {row.side - 1, 0},
                                   {0, row.side - 1},
                                   {row.side - 1, row.side - 1}}) {
            EXPECT_EQ(p.Pixel(x, y)[3], 0) << row.args << " corner " << x << "," << y;
        }
        EXPECT_EQ(p.Pixel(row.side / 2, row.side / 2)[3], 255) << row.args;
        const Extent e = Covered(p);
        EXPECT_GT(e.left, 0) << row.args;
        EXPECT_GT(e.top, 0) << row.args;
        EXPECT_LT(e.right, row.side - 1) << row.args;
        EXPECT_LT(e.bottom, row.side - 1) << row.args;
        EXPECT_GT(e.right - e.left, row.side / 2) << row.args;
        EXPECT_EQ(OutFiles(), std::vector<std::string>{"thumb.png"}) << row.args;
        fs::remove(png);
    }
}

TEST_F(KelotoolThumbnail, AMeshFarFromTheOriginAndHugeIsFittedTooAndShowsAsSolid) {
    const fs::path mesh = dir.Path() / "m-far-HEAD-01.skn";
    std::ofstream(mesh) << BoxSkn(5000.0f, -3000.0f, 800.0f, 900.0f);
    const fs::path png = out / "far.png";
    const ProgramRun r = Thumbnail("--size 128 " + mesh.string() + " " + png.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture p = Decode(png);
    ASSERT_EQ(p.width, 128);
    const Extent e = Covered(p);
    // A turned box fitted by its bounds fills a good part of the square but stays inside it.
    EXPECT_GT(e.right - e.left, 64);
    EXPECT_GT(e.bottom - e.top, 64);
    EXPECT_GT(e.left, 0);
    EXPECT_GT(e.top, 0);
    EXPECT_LT(e.right, 127);
    EXPECT_LT(e.bottom, 127);
    // Drawn pixels are opaque, the rest fully transparent: nothing half-way.
    for (size_t i = 3; i < p.rgba.size(); i += 4) {
        ASSERT_TRUE(p.rgba[i] == 0 || p.rgba[i] == 255) << "pixel " << i / 4;
    }
}

// The thumbnail frames the mesh's bounding sphere to about 90 % of the square from the
// viewer's front view, whatever the mesh's units and place; the lighting does not change with
// them either (the fit's scale once made large meshes white and tiny ones black).
TEST_F(KelotoolThumbnail, ASphereSpansNinetyPercentOfTheSquareInAnyUnits) {
    struct Row {
        float radius, cx, cy, cz;
        int side;
        const char* options = "";
    } rows[] = {{1, 0, 0, 0, 256},
                {0.001f, 0, 0, 0, 256},
                {5000, 0, 0, 0, 128},
                {3, 40, -25, 12, 200},
                {1, 0, 0, 0, 256, " --orthographic"},
                {3, 40, -25, 12, 200, " --orthographic --view top"}};
    // The first row's colour for each projection: the orthographic one sees the whole half
    // of the sphere, grazing rim and all, and is darker on average.
    uint32_t firstOf[2] = {0, 0};
    for (const Row& row : rows) {
        uint32_t& first =
            firstOf[std::string(row.options).find("--orthographic") != std::string::npos];
        const std::string name =
            "r=" + std::to_string(row.radius) + " side " + std::to_string(row.side) + row.options;
        const fs::path mesh = dir.Path() / "m-sphere-HEAD-01.skn";
        std::ofstream(mesh) << SphereSkn(row.radius, row.cx, row.cy, row.cz);
        const fs::path png = out / "sphere.png";
        const ProgramRun r = Thumbnail("--size " + std::to_string(row.side) + row.options + " " +
                                       mesh.string() + " " + png.string());
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        const Picture p = Decode(png);
        const Extent e = Covered(p);
        const double width = (e.right - e.left + 1) / static_cast<double>(row.side);
        const double height = (e.bottom - e.top + 1) / static_cast<double>(row.side);
        EXPECT_GE(width, 0.85) << name;
        EXPECT_LE(width, 0.95) << name;
        EXPECT_GE(height, 0.85) << name;
        EXPECT_LE(height, 0.95) << name;
        // Centred: the margins match to a pixel or two.
        EXPECT_LE(std::abs(e.left - (row.side - 1 - e.right)), 2) << name;
        EXPECT_LE(std::abs(e.top - (row.side - 1 - e.bottom)), 2) << name;
        const uint32_t colour = MeanOpaqueColour(p);
        if (first == 0) {
            // Lit from the front: the outside is what shows, not the inside of the far half.
            EXPECT_GT(colour >> 16 & 0xFF, 120u) << name << std::hex << " " << colour;
            first = colour;
        }
        for (int shift : {16, 8, 0}) {
            EXPECT_NEAR(static_cast<int>(colour >> shift & 0xFF),
                        static_cast<int>(first >> shift & 0xFF), 12)
                << name << std::hex << " " << colour << " against " << first;
        }
        fs::remove(png);
    }
}

// --view turns the mesh before it is fitted: from the back an asymmetric block's outline is
// its front outline mirrored left to right.
TEST_F(KelotoolThumbnail, TheBackViewMirrorsTheFrontView) {
    SknMesh block;
    block.AddBox({-0.2f, 0.1f, -0.2f}, {0.4f, 0.6f, 0.2f});
    block.AddBox({-0.2f, 0.1f, -0.05f}, {0.0f, 0.9f, 0.05f});
    const fs::path mesh = dir.Path() / "m-block-HEAD-01.skn";
    std::ofstream(mesh) << SknText(block);
    const auto picture = [&](const std::string& view) {
        const fs::path png = out / (view + ".png");
        const ProgramRun r =
            Thumbnail("--size 96 --view " + view + " " + mesh.string() + " " + png.string());
        EXPECT_EQ(r.status, 0) << view << ": " << r.err;
        return Decode(png);
    };
    const Picture front = picture("front");
    const Picture back = picture("back");
    ASSERT_EQ(front.width, 96);
    ASSERT_EQ(back.width, 96);
    int opaque = 0;
    int differing = 0;
    int asymmetric = 0;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            const bool f = front.Pixel(x, y)[3] != 0;
            opaque += f ? 1 : 0;
            differing += f == (back.Pixel(95 - x, y)[3] != 0) ? 0 : 1;
            asymmetric += f == (front.Pixel(95 - x, y)[3] != 0) ? 0 : 1;
        }
    }
    EXPECT_GT(opaque, 96 * 96 / 10);
    EXPECT_LE(differing, 20);
    EXPECT_GT(asymmetric, 200);
}

TEST_F(KelotoolThumbnail, TheTextureIsTheOneAScanOfTheDirectorySelectsFirst) {
    // Cb (green) and Ca (red) are head textures; Ca comes first in list order though it is
    // written last. "Aother.bmp" and the TGA are not head textures.
    const fs::path mesh = dir.Path() / "m-box-HEAD-01.skn";
    std::ofstream(mesh) << BoxSkn(0.0f, 0.0f, 0.0f, 1.0f);
    const fs::path png = out / "t.png";

    // No head texture beside the mesh (as under a sandbox that shows the mesh alone): clay,
    // red over green over blue, not a grey.
    const ProgramRun bare = Thumbnail(mesh.string() + " " + png.string());
    ASSERT_EQ(bare.status, 0) << bare.err;
    const uint32_t untextured = MeanOpaqueColour(Decode(png));
    EXPECT_GT(untextured >> 16 & 0xFF, (untextured >> 8 & 0xFF) + 20) << std::hex << untextured;
    EXPECT_GT(untextured >> 8 & 0xFF, (untextured & 0xFF) + 10) << std::hex << untextured;

    WriteFile(dir.Path() / "Aother.bmp", EncodeBmp(TestImage::Pattern(8, 8, {0x0000FF})));
    WriteFile(dir.Path() / "Cskin.tga", EncodeTga(TestImage::Pattern(8, 8, {0x0000FF})));
    WriteFile(dir.Path() / "Cb.bmp", EncodeBmp(TestImage::Pattern(8, 8, {0x00FF00})));
    WriteFile(dir.Path() / "Ca.bmp", EncodeBmp(TestImage::Pattern(8, 8, {0xFF0000})));
    const ProgramRun textured = Thumbnail(mesh.string() + " " + png.string());
    ASSERT_EQ(textured.status, 0) << textured.err;
    const uint32_t colour = MeanOpaqueColour(Decode(png));
    EXPECT_GT(colour >> 16 & 0xFF, 40u) << std::hex << colour;
    EXPECT_EQ(colour >> 8 & 0xFF, 0u) << std::hex << colour;
    EXPECT_EQ(colour & 0xFF, 0u) << std::hex << colour;
}

TEST_F(KelotoolThumbnail, WhatCannotBeDrawnGivesOneLineNamingTheFileAndNoPicture) {
    const fs::path garbage = dir.Path() / "m-bad-HEAD-01.skn";
    std::ofstream(garbage) << "not a mesh at all";
    const fs::path cut = dir.Path() / "m-cut-HEAD-01.skn";
    std::ofstream(cut) << BoxSkn(0, 0, 0, 1).substr(0, 120);
    const fs::path large = dir.Path() / "large.skn";
    std::ofstream(large) << BoxSkn(0, 0, 0, 1);
    // Meshes that read but draw nothing: the file manager then shows the type's icon rather
    // than keep a blank thumbnail.
    SknMesh point = SknMesh::Triangles(2);
    for (SknVertex& v : point.vertices) {
        v.x = v.y = v.z = 0.0f;
    }
    const fs::path zero = dir.Path() / "m-zero-HEAD-01.skn";
    std::ofstream(zero) << SknText(point);
    SknMesh none = SknMesh::Triangles(1);
    none.faces.clear();
    const fs::path noFaces = dir.Path() / "m-none-HEAD-01.skn";
    std::ofstream(noFaces) << SknText(none);
    // The square's back turned to the camera: culled, so nothing is on screen.
    SknMesh back = SknMesh::Square();
    for (auto& f : back.faces) {
        std::swap(f[1], f[2]);
    }
    const fs::path away = dir.Path() / "m-away-HEAD-01.skn";
    std::ofstream(away) << SknText(back);
    const fs::path subdir = dir.Path() / "folder.skn";
    fs::create_directories(subdir);
    const std::string png = (out / "x.png").string();
    struct Row {
        std::string args;
        std::string named;
        std::string says;
    } rows[] = {
        {garbage.string() + " " + png, garbage.string(), "Error loading SKN file"},
        {cut.string() + " " + png, cut.string(), "Error loading SKN file"},
        {(dir.Path() / "missing.skn").string() + " " + png, "missing.skn", "Error loading"},
        {subdir.string() + " " + png, subdir.string(), "not a regular file"},
        {"/dev/zero " + png, "/dev/zero", "not a regular file"},
        {"--max-size 1K " + large.string() + " " + png, large.string(), "over the limit"},
        {zero.string() + " " + png, zero.string(), "positions are all one point"},
        {noFaces.string() + " " + png, noFaces.string(), "no faces"},
        {away.string() + " " + png, away.string(), "is on screen"},
    };
    for (const Row& row : rows) {
        const ProgramRun r = Thumbnail(row.args);
        EXPECT_EQ(r.status, 1) << row.args << ": " << r.err;
        EXPECT_NE(r.err.find(row.named), std::string::npos) << row.args << ": " << r.err;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << row.args << ": " << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_TRUE(OutFiles().empty()) << row.args;
    }
    // A mesh the limit lets through is drawn.
    const ProgramRun within = Thumbnail("--max-size 1M " + large.string() + " " + png);
    EXPECT_EQ(within.status, 0) << within.err;
}

TEST_F(KelotoolThumbnail, ABadCommandLineIsAUsageError) {
    const std::string png = (out / "x.png").string();
    const char* rows[] = {"",
                          "--size",
                          "--size 0 a.skn b.png",
                          "--size 5000 a.skn b.png",
                          "--size 12x a.skn b.png",
                          "--max-size 1T a.skn b.png",
                          "a.skn",
                          "a.skn b.png c",
                          "--bogus a.skn b.png"};
    for (const char* args : rows) {
        const ProgramRun r = Thumbnail(args);
        EXPECT_EQ(r.status, 2) << args;
        // One line saying what is wrong and where the usage is.
        EXPECT_EQ(r.err.rfind("kelotool thumbnail: ", 0), 0u) << args << ": " << r.err;
        EXPECT_NE(r.err.find("kelotool thumbnail --help"), std::string::npos) << args;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
    }
    EXPECT_TRUE(OutFiles().empty());
}

// The renderer keeps Mesa's shader cache in the user's cache directory when that exists and
// can be written, and nowhere when it cannot: what its environment let it write shows in the
// directories afterwards. The picture is made either way.
TEST_F(KelotoolThumbnail, TheShaderCacheIsKeptOnlyWhereTheUsersCacheCanBeWritten) {
    const fs::path home = dir.Path() / "home";
    const fs::path bare = dir.Path() / "bare";
    const fs::path xdg = dir.Path() / "xdg";
    fs::create_directories(home / ".cache");
    fs::create_directories(bare);
    fs::create_directories(xdg);
    auto holds = [](const fs::path& d) { return fs::exists(d) && !fs::is_empty(d); };
    const struct {
        const char* what;
        std::string home;
        std::string xdgCache;
        fs::path kept;  // where the cache should be; empty: nowhere
    } rows[] = {
        {"home with .cache", home.string(), "", home / ".cache" / "mesa_shader_cache"},
        {"XDG_CACHE_HOME first", bare.string(), xdg.string(), xdg / "mesa_shader_cache"},
        {"home without .cache", bare.string(), "", ""},
        {"no home at all", (dir.Path() / "missing").string(), "", ""},
        // Not writable, not even by the superuser.
        {"a cache that cannot be written", home.string(), "/proc/self", ""},
        {"a relative XDG_CACHE_HOME is not taken", bare.string(), "cache", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(home / ".cache" / "mesa_shader_cache");
        fs::remove_all(xdg / "mesa_shader_cache");
        RunOptions options;
        options.environment = {"HOME=" + row.home, "XDG_CACHE_HOME=" + row.xdgCache};
        const fs::path png = out / "thumb.png";
        const ProgramRun r = RunProgram(
            KELOTOOL, Words("thumbnail --size 64 " + kSampleMesh + " " + png.string()), options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::exists(png));
        if (!row.kept.empty()) {
            EXPECT_TRUE(holds(row.kept));
        }
        EXPECT_EQ(holds(home / ".cache" / "mesa_shader_cache"),
                  row.kept == home / ".cache" / "mesa_shader_cache");
        EXPECT_EQ(holds(xdg / "mesa_shader_cache"), row.kept == xdg / "mesa_shader_cache");
        EXPECT_TRUE(fs::is_empty(bare));
        EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
    }
}
