// The built kelotool, run on fixture files: its exact output, exit status and error line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramRun.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

class KelotoolTest : public ::testing::Test {
protected:
    // `variables`: NAME=value entries set for the tool's environment.
    static ProgramRun Kelotool(const std::vector<std::string>& args,
                               const std::vector<std::string>& variables = {}) {
        RunOptions options;
        options.environment = variables;
        return RunProgram(KELOTOOL_PATH, args, options);
    }

    TempDir m_dir;
};

// The fourth position has no texture coordinate and no face names it, so its 99s must stay out of
// the bounds and the dump. The 0.1 shows how a value with no exact float form is printed.
const char* const kTwoFaces =
    "skin v1 7 faces 2\n0 1 2\n2 0 1\na b c d e f 3\n0.25 0.5\n0.75 1\n1 0\n"
    "positions 4\n1 -2 3 0 0 1\n4 5 -6 0 1 0\n0.1 8 9 1 0 0\n99 99 99 99 99 99\n";

}  // namespace

TEST_F(KelotoolTest, InfoPrintsCountsAndBounds) {
    struct Case {
        const char* text;
        const char* out;
    };
    // Bounds are three minima, then three maxima. In the first case x takes 1, 4 and 0.1, y takes
    // -2, 5 and 8, z takes 3, -6 and 9, hence 0.1 -2 -6 and 4 8 9. The second case has a texture
    // coordinate but no face, so there is nothing to bound. Its one-letter words show that the
    // text is read by position, not by its labels.
    const Case cases[] = {
        {kTwoFaces,
         "faces: 2\nvertices: 3\npositions: 4\ntriangle vertices: 6\n"
         "bounds: 0.100000001 -2 -6 4 8 9\n"},
        {"a b 0 f 0 a b c d e f 1 0 0 p 0",
         "faces: 0\nvertices: 1\npositions: 0\ntriangle vertices: 0\nbounds: none\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProgramRun run = Kelotool({"info", m_dir.Write("m.skn", c.text)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// Of equal bounds (0 and -0) the one first in the triangle list is printed, however far
// apart in a large mesh the two stand.
TEST_F(KelotoolTest, InfoBoundsKeepTheFirstOfEqualValuesInListOrder) {
    // The tied value is both the x and the y of its vertex: as x it competes for the minimum, as y
    // for the maximum, so it is printed at the first and the fifth place. Since 0 and -0 compare
    // equal, only the list order can decide the sign.
    struct Case {
        const char* first;
        const char* later;
        const char* bounds;
    };
    for (const Case& c :
         {Case{"0", "-0", "bounds: 0 -1 1 1 0 3\n"}, Case{"-0", "0", "bounds: -0 -1 1 1 -0 3\n"}}) {
        SCOPED_TRACE(c.first);
        // Vertex 1 first shows in the list after 40000 faces, vertex 2 after 80001.
        std::string text = "big v1 7 faces 80002\n";
        // Each half adds 40000 faces of vertex 0 and one other, 40001 in all, so two halves make
        // the 80002 announced in the header. Change the loop, the header and the expected 3 *
        // 80002 = 240006 together.
        for (int half = 0; half < 2; ++half) {
            for (int k = 0; k < 40000; ++k) {
                text += "0 0 0\n";
            }
            text += half == 0 ? "1 1 1\n" : "2 2 2\n";
        }
        text += "a b c d e f 3\n0 0\n0 0\n0 0\npositions 3\n1 -1 1 0 0 1\n";
        text += std::string(c.first) + " " + c.first + " 2 0 0 1\n";
        // The z of 3 supplies the last bound, which proves that the end of the list was looked at
        // too.
        text += std::string(c.later) + " " + c.later + " 3 0 0 1\n";
        const ProgramRun run = Kelotool({"info", m_dir.Write("big.skn", text)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "faces: 80002\nvertices: 3\npositions: 3\ntriangle vertices: 240006\n" +
                               std::string(c.bounds));
    }
}

// Each dumped line is position, normal, texture coordinates. Faces (0, 1, 2) and (2, 0, 1) give
// vertices 0 1 2 2 0 1, so the line of vertex 2 stands twice in a row: repeated corners are not
// merged.
TEST_F(KelotoolTest, DumpAddsEveryTriangleListVertex) {
    const ProgramRun run = Kelotool({"info", "--dump", m_dir.Write("m.skn", kTwoFaces)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "faces: 2\nvertices: 3\npositions: 4\ntriangle vertices: 6\n"
              "bounds: 0.100000001 -2 -6 4 8 9\n"
              "1 -2 3 0 0 1 0.25 0.5\n"
              "4 5 -6 0 1 0 0.75 1\n"
              "0.100000001 8 9 1 0 0 1 0\n"
              "0.100000001 8 9 1 0 0 1 0\n"
              "1 -2 3 0 0 1 0.25 0.5\n"
              "4 5 -6 0 1 0 0.75 1\n");
}

TEST_F(KelotoolTest, LoadFailuresExitOneWithOneLineSayingWhy) {
    struct Case {
        const char* text;  // null: the file does not exist
        const char* why;
    };
    // The second text announces two faces, which takes six indices, and holds five; the blanks
    // after them yield no sixth number. The third has three texture coordinates, so a face may use
    // 0 to 2. In the last, nan stands where the v of the only texture coordinate belongs.
    const Case cases[] = {
        {nullptr, "cannot open the file"},
        {"a b 1 f 2 0 1 2 0 1                    ", "ends early in the face records"},
        {"a b 1 f 1 0 1 5 a b c d e f 3 0 0 0 0 0 0 p 0", "index 5 outside 0 to 2"},
        {"a b 1 f -4", "face count is negative"},
        {"a b 1 f 0 a b c d e f 1 0 nan p 0", "does not read as a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path =
            c.text != nullptr ? m_dir.Write("bad.skn", c.text) : m_dir.File("missing.skn");
        const ProgramRun run = Kelotool({"info", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("Error loading SKN file: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        // The first newline must be the last character. An empty string would pass too, since
        // size() - 1 wraps to npos, so the checks above are needed to prove that something was
        // printed.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

TEST_F(KelotoolTest, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outHas;  // on standard output
        const char* errHas;  // on standard error
    };
    // An empty outHas or errHas asks for an empty stream. Files named in the rows are not created
    // by the test, so a status of 2, not the 1 of a failed load, shows that a faulty command line
    // is answered first.
    const Case cases[] = {
        {{"--version"}, 0, "kelotool 0.90 beta 1 (commit ", ""},
        {{"--help"}, 0, "info [--dump] FILE.skn", ""},
        {{"--help"}, 0, "[--wire] [--seams]", ""},
        {{"info", "--help"}, 0, "usage: kelotool info", ""},
        {{}, 2, "", "usage: kelotool"},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"info"}, 2, "", "no file given"},
        {{"info", "--fast", "x.skn"}, 2, "", "unknown option '--fast'"},
        {{"info", "a.skn", "b.skn"}, 2, "", "more than one file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        const ProgramRun run = Kelotool(c.args);
        EXPECT_EQ(run.status, c.status);
        // An empty string is found in anything, so for an empty expectation the comparison with
        // empty() below does the work.
        EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        EXPECT_EQ(run.out.empty(), *c.outHas == '\0');
        EXPECT_EQ(run.err.empty(), *c.errHas == '\0');
    }
}

// The environment is read once, before the command runs: a value kelotool cannot take is one
// line on standard error each, and the command runs with the default.
TEST_F(KelotoolTest, ABadVariableIsOneLineAndTheCommandRuns) {
    const std::string mesh = m_dir.File("two.skn");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(mesh) << kTwoFaces;
    const ProgramRun run = Kelotool(
        {"info", mesh}, {"KELO_DEBUG=on", "KELO_TEXTURE_BUDGET_MB=0", "KELO_MEDIA_PATH=/m"});
    EXPECT_EQ(run.status, 0);
    // Comparing the whole text pins the order of the two lines and shows that KELO_MEDIA_PATH
    // draws none. A budget of 0 lies just below the range, so 512 takes its place.
    EXPECT_EQ(run.err,
              "kelotool: KELO_DEBUG=on is neither 1 (on) nor 0 (off): off\n"
              "kelotool: KELO_TEXTURE_BUDGET_MB=0 is not a whole number from 1 to 4294967295: "
              "512 is used\n");
    EXPECT_NE(run.out.find("faces"), std::string::npos) << run.out;
    EXPECT_TRUE(
        Kelotool({"info", mesh}, {"KELO_DEBUG=1", "KELO_TEXTURE_BUDGET_MB=64"}).err.empty());
}

TEST_F(KelotoolTest, BundledHeadsRead) {
    const ProgramRun run =
        Kelotool({"info", std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-01.skn"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the start is compared, so the bounds are left open. The last count is three per face: 3
    // * 1472 = 4416.
    EXPECT_EQ(
        run.out.rfind("faces: 1472\nvertices: 825\npositions: 825\ntriangle vertices: 4416\n", 0),
        0u)
        << run.out;
}

// Every command checks its options the same way: one line naming what is wrong (and the
// file, where one is at fault), exit 2 for a wrong command line, 1 for a file that cannot
// be read; nothing is written for a refused command line.
TEST_F(KelotoolTest, OptionTable) {
    const std::string mesh = m_dir.Write("m.skn", kTwoFaces);
    const std::string png = m_dir.File("x.png");
    const std::string missing = m_dir.File("missing.skn");
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string errHas;
    };
    // 64 columns pass the check that refuses 65, but with tiles 2000 wide the sheet would be
    // 128000 pixels across and is refused for its width. A file name that is nothing but .png is
    // refused like a wrong ending, and Front shows that view names are matched by case. The
    // directory holds m.skn, yet the sheet answers that it holds no head meshes: not every SKN
    // file counts as a head.
    const Row rows[] = {
        {{"render", "--out", png, "--angle-x", "nan", mesh}, 2, "bad angle 'nan'"},
        {{"render", "--out", png, "--angle-y", "inf", mesh}, 2, "bad angle 'inf'"},
        {{"render", "--out", png, "--angle-x", "-infinity", mesh}, 2, "bad angle"},
        {{"render", "--out", png, "--angle-x", "1e400", mesh}, 2, "bad angle '1e400'"},
        {{"render", "--out", png, "--angle-x", "0x", mesh}, 2, "bad angle"},
        {{"render", "--out", png, "--out", m_dir.File("y.png"), mesh},
         2,
         "--out is given more than once"},
        {{"render", "--out", png, "--size", "9x9", "--size", "8x8", mesh},
         2,
         "--size is given more than once"},
        {{"uvmap", "--out", png, mesh, "--out", png}, 2, "--out is given more than once"},
        {{"sheet", "--out", png, "--out", png, m_dir.Path()}, 2, "--out is given more than once"},
        {{"render", "--out", m_dir.File("x.pngs"), mesh}, 2, "does not end in .png"},
        {{"render", "--out", png, "--distance", "0", mesh}, 2, "bad distance '0'"},
        {{"render", "--out", png, "--distance", "0.19", mesh}, 2, "bad distance"},
        {{"render", "--out", png, "--distance", "100.5", mesh}, 2, "bad distance"},
        {{"render", "--out", png, "--distance", "nan", mesh}, 2, "bad distance"},
        {{"render", "--out", png, "--size", "8193x10", mesh}, 2, "bad size '8193x10'"},
        {{"render", "--out", png, "--size", "10x0", mesh}, 2, "bad size"},
        {{"render", "--out", png, "--size", "-5x10", mesh}, 2, "bad size"},
        {{"render", "--out", m_dir.File("x.jpg"), mesh},
         2,
         m_dir.File("x.jpg") + " does not end in .png"},
        {{"render", "--out", m_dir.File(".png"), mesh}, 2, "does not end in .png"},
        {{"render", "--out", png, "--background", "12345g", mesh}, 2, "bad colour"},
        {{"render", "--out", png, mesh, "--angle-x"}, 2, "--angle-x needs a value"},
        {{"render", "--out", png, "--frobnicate", mesh}, 2, "unknown option '--frobnicate'"},
        {{"render", "--out", png, "--view", "side", mesh}, 2, "bad view 'side'"},
        {{"render", "--out", png, "--view", "Front", mesh}, 2, "bad view 'Front'"},
        {{"thumbnail", "--view", "up", mesh, png}, 2, "bad view 'up'"},
        {{"thumbnail", "--size", "0", mesh, png}, 2, "bad size '0'"},
        {{"thumbnail", "--size", "9000", mesh, png}, 2, "bad size '9000'"},
        {{"thumbnail", mesh, m_dir.File("x.jpeg")},
         2,
         m_dir.File("x.jpeg") + " does not end in .png"},
        {{"thumbnail", missing, png}, 1, missing},
        {{"sheet", "--out", png, "--tile", "0x5", m_dir.Path()}, 2, "bad size '0x5'"},
        {{"sheet", "--out", png, "--tile", "8193x5", m_dir.Path()}, 2, "bad size"},
        {{"sheet", "--out", png, "--columns", "0", m_dir.Path()}, 2, "bad value '0' for --columns"},
        {{"sheet", "--out", png, "--columns", "65", m_dir.Path()}, 2, "for --columns"},
        {{"sheet", "--out", png, "--columns", "64", "--tile", "2000x10", m_dir.Path()},
         2,
         "wider than"},
        {{"sheet", "--out", png, "--textures", "some", m_dir.Path()}, 2, "bad --textures 'some'"},
        {{"sheet", "--out", m_dir.File("x.jpg"), m_dir.Path()}, 2, "x.jpg does not end in .png"},
        {{"sheet", m_dir.Path()}, 2, "--out is required"},
        {{"sheet", "--out", png}, 2, "no directory given"},
        {{"sheet", "--out", png, m_dir.File("nodir")}, 1, m_dir.File("nodir")},
        {{"sheet", "--out", png, m_dir.Path()}, 1, m_dir.Path().string() + " holds no head meshes"},
        {{"info", "--size", "10x10", mesh}, 2, "unknown option '--size'"},
        {{"info", missing}, 1, missing},
    };
    for (const Row& row : rows) {
        std::string joined;
        for (const std::string& a : row.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        const ProgramRun run = Kelotool(row.args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_NE(run.err.find(row.errHas), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        // The rows share one directory, so a file written by one row fails the rows after it as
        // well; look at the first row reported.
        EXPECT_FALSE(fs::exists(png));
        EXPECT_FALSE(fs::exists(m_dir.File("x.jpg")));
    }
}
