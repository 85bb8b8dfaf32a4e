// kelotool render run as a user runs it: the real binary on the bundled samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
