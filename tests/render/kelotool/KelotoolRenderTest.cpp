// kelotool render run as a user runs it: the real binary on the bundled samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "PngFiles.h"
#include "ProgramRun.h"
#include "SknFiles.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

class KelotoolRender : public ::testing::Test {
protected:
    // `args`: the words after "render", split at their spaces.
    static ProgramRun Kelotool(const std::string& args) {
        return RunProgram(KELOTOOL, Words("render " + args));
    }

    TempDir m_dir;
};

bool IsPng(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    return in && std::string(magic + 1, 3) == "PNG";
}

}  // namespace

TEST_F(KelotoolRender, DrawsTheSampleHeadWithEachOptionSet) {
    const std::string mesh = std::string(KELO_SAMPLES) + "/m-kelo-HEAD-01.skn";
    const std::string tex = std::string(KELO_SAMPLES) + "/Cskin.bmp";
    const char* variants[] = {"", "--flat --wire", "--seams",
                              "--no-texturing --size 64x48 --background ff0000",
                              "--angle-x 1.5 --angle-y -0.5 --distance 3"};
    int n = 0;
    for (const char* v : variants) {
        const fs::path out = m_dir.Path() / ("out" + std::to_string(n++) + ".png");
        const ProgramRun r =
            Kelotool("--out " + out.string() + " --texture " + tex + " " + v + " " + mesh);
        EXPECT_EQ(r.status, 0) << v << ": " << r.err;
        EXPECT_TRUE(IsPng(out)) << v;
        // Said on a pipe too, where the process ends without the usual teardown.
        EXPECT_NE(r.out.find("wrote " + out.string()), std::string::npos) << v << ": " << r.out;
    }
}

TEST_F(KelotoolRender, RefusesWhatItCannotUse) {
    const std::string mesh = std::string(KELO_SAMPLES) + "/m-kelo-HEAD-01.skn";
    const std::string out = (m_dir.Path() / "x.png").string();
    struct Row {
        std::string args;
        int status;
        std::string message;
    } rows[] = {
        {"--out " + out + " " + (m_dir.Path() / "missing.skn").string(), 1,
         "Error loading SKN file: "},
        {"--out " + (m_dir.Path() / "no/such/dir/x.png").string() + " " + mesh, 1, "cannot write"},
        {mesh, 2, "--out is required"},
        {"--out " + out + " --size 0x10 " + mesh, 2, "bad size"},
        {"--out " + out + " --bogus " + mesh, 2, "unknown option"},
    };
    for (const Row& row : rows) {
        const ProgramRun r = Kelotool(row.args);
        EXPECT_EQ(r.status, row.status) << row.args;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << row.args << ": " << r.err;
    }
}

TEST_F(KelotoolRender, ATextureThatDoesNotLoadDrawsUntexturedWithAWarning) {
    const std::string mesh = std::string(KELO_SAMPLES) + "/m-kelo-HEAD-01.skn";
    std::ofstream(m_dir.Path() / "Cbroken.bmp") << "BM not really";
    const fs::path out = m_dir.Path() / "u.png";
    const ProgramRun r = Kelotool("--out " + out.string() + " --texture " +
                                  (m_dir.Path() / "Cbroken.bmp").string() + " " + mesh);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: texture"), std::string::npos) << r.err;
    EXPECT_TRUE(IsPng(out));
}

// What the command line takes that a user may well type: an output named in capitals, and
// angles of any finite size, which turn the mesh as their remainder of whole turns does.
TEST_F(KelotoolRender, TakesCapitalPngNamesAndAnyFiniteAngle) {
    const std::string mesh = std::string(KELO_SAMPLES) + "/m-kelo-HEAD-01.skn";
    const auto render = [&](const std::string& name, const std::string& angle) {
        const fs::path out = m_dir.Path() / name;
        const ProgramRun r = Kelotool("--out " + out.string() + " --size 96x80 --angle-x " + angle +
                                      " --angle-y 0.4 " + mesh);
        EXPECT_EQ(r.status, 0) << name << " " << angle << ": " << r.err;
        EXPECT_EQ(r.err, "");
        std::ifstream in(out, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const struct {
        const char* angle;
        double same;  // the angle within -pi..pi that turns the mesh alike
    } rows[] = {
        {"7", 7 - 2 * M_PI},
        {"-40", std::remainder(-40.0, 2 * M_PI)},
        {"1e308", std::remainder(1e308, 2 * M_PI)},
    };
    for (const auto& row : rows) {
        char same[64];
        std::snprintf(same, sizeof same, "%.17g", row.same);
        const std::string large = render(std::string("LARGE.PNG"), row.angle);
        EXPECT_TRUE(IsPng(m_dir.Path() / "LARGE.PNG")) << row.angle;
        EXPECT_EQ(large, render("same.Png", same)) << row.angle << " and " << same;
        // And not the picture at no turn about x.
        EXPECT_NE(large, render("none.png", "0")) << row.angle;
    }
}

// The camera stops short of the mesh, as the viewer's zoom does: a distance inside the mesh's
// reach (its farthest point from the origin, plus the near plane and a little room) is drawn
// from the limit instead, with one line saying so, and the picture shows the mesh rather
// than nothing. Farther distances are drawn as asked, without a word.
TEST_F(KelotoolRender, ADistanceInsideTheMeshIsDrawnFromItsNearLimit) {
    const std::string head = std::string(KELO_SAMPLES) + "/m-kelo-HEAD-01.skn";
    // The square scaled to corners 2.55 from the origin: larger than the start distance.
    SknMesh large = SknMesh::Square();
    for (SknVertex& v : large.vertices) {
        v.x *= 3.0f;
        v.y *= 3.0f;
    }
    const std::string big = m_dir.Write("big.skn", SknText(large));
    struct Row {
        std::string args;
        std::string limit;  // empty: drawn as asked
    } rows[] = {
        {"--distance 0.5 " + head, "0.85"},  // the sample head reaches 0.7
        {"--distance 0.2 " + head, "0.85"},
        {"--distance 1 " + head, ""},
        {big, "2.70"},  // the default distance, 2
        {"--distance 2.6 " + big, "2.70"},
        {"--distance 3 " + big, ""},
    };
    for (const Row& row : rows) {
        const fs::path out = m_dir.Path() / "near.png";
        const ProgramRun r = Kelotool("--out " + out.string() + " " + row.args);
        EXPECT_EQ(r.status, 0) << row.args << ": " << r.err;
        if (row.limit.empty()) {
            EXPECT_EQ(r.err, "") << row.args;
        } else {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << row.args << ": " << r.err;
            EXPECT_NE(r.err.find("drawing from " + row.limit + " instead"), std::string::npos)
                << row.args << ": " << r.err;
        }
        // From inside, the near plane cut everything away and only the background was left.
        const PngImage picture = ReadPng(out);
        ASSERT_FALSE(picture.Empty()) << row.args;
        EXPECT_NE(picture.Rgb(picture.width / 2, picture.height / 2), 0x009FFAu) << row.args;
    }
}

// --view turns the mesh to the side it names, --orthographic draws it without perspective:
// from the back an asymmetric block shows its front outline mirrored, from the right another
// one, and a square nearer the camera than the origin is drawn at the origin's scale.
TEST_F(KelotoolRender, TheViewsTurnTheMeshAndOrthographicDrawsWithoutPerspective) {
    SknMesh block;
    block.AddBox({-0.2f, 0.1f, -0.2f}, {0.4f, 0.6f, 0.2f});
    const std::string mesh = m_dir.Write("block.skn", SknText(block));
    const auto covered = [&](const std::string& args) {
        const fs::path out = m_dir.Path() / "view.png";
        const ProgramRun r =
            Kelotool("--out " + out.string() + " --size 90x60 " + args + " " + mesh);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        const PngImage p = ReadPng(out);
        std::vector<std::vector<bool>> mask(static_cast<size_t>(p.height));
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                mask[static_cast<size_t>(y)].push_back(p.Rgb(x, y) != 0x009FFAu);
            }
        }
        return mask;
    };
    const auto mirrored = [](std::vector<std::vector<bool>> mask) {
        for (std::vector<bool>& row : mask) {
            std::reverse(row.begin(), row.end());
        }
        return mask;
    };
    const auto differing = [](const std::vector<std::vector<bool>>& a,
                              const std::vector<std::vector<bool>>& b) {
        int n = 0;
        for (size_t y = 0; y < a.size() && y < b.size(); ++y) {
            for (size_t x = 0; x < a[y].size() && x < b[y].size(); ++x) {
                n += a[y][x] == b[y][x] ? 0 : 1;
            }
        }
        return n;
    };
    for (const std::string projection : {"", "--orthographic "}) {
        SCOPED_TRACE(projection);
        const auto front = covered(projection + "--view front");
        EXPECT_EQ(differing(front, covered(projection)), 0) << "front is the default";
        EXPECT_LE(differing(mirrored(front), covered(projection + "--view back")), 12);
        EXPECT_GT(differing(front, covered(projection + "--view right")), 200);
        EXPECT_GT(differing(front, mirrored(front)), 200) << "the block is not symmetric";
    }

    // A square 0.5 nearer than the origin: 1.2 wide where the frame's 60 rows span
    // 2 x 2 tan(22.5 degrees) at the origin, and larger by 2 / 1.5 in perspective.
    SknMesh square = SknMesh::Square();
    for (SknVertex& v : square.vertices) {
        v.z = 0.5f;
    }
    const std::string near = m_dir.Write("near.skn", SknText(square));
    for (const auto& [args, across] :
         {std::pair{std::string(), 1.2 / 1.65685 * 60 * 2 / 1.5},
          std::pair{std::string("--orthographic"), 1.2 / 1.65685 * 60}}) {
        const fs::path out = m_dir.Path() / "near.png";
        ASSERT_EQ(Kelotool("--out " + out.string() + " --size 90x60 " + args + " " + near).status,
                  0);
        const PngImage p = ReadPng(out);
        int width = 0;
        for (int x = 0; x < p.width; ++x) {
            width += p.Rgb(x, p.height / 2) != 0x009FFAu ? 1 : 0;
        }
        EXPECT_NEAR(width, across, 1.5) << args;
    }
}
