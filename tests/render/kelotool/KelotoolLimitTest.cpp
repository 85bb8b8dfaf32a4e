// kelotool at its limits: a thumbnail, as a file manager runs it on whatever lands in a
// folder, refuses a mesh whose work does not fit before anything is drawn, and a renderer
// that runs into a limit inside the driver is reported in one line with exit status 1,
// never as a signal, and leaves no picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ProgramRun.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

const std::string kHead = std::string(KELO_SAMPLES) + "/m-kelo-HEAD-01.skn";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A million faces over one triangle that faces the thumbnail's camera: a 6 MB file whose
// every face covers a good part of the frame.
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

// `args`: the words after "thumbnail", split at their spaces, run under `limits`.
ProgramRun Thumbnail(const std::vector<RunLimit>& limits, const std::string& args) {
    RunOptions options;
    options.limits = limits;
    return RunProgram(KELOTOOL, Words("thumbnail " + args), options);
}

std::set<std::string> Pictures(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".png" || entry.path().filename().string()[0] == '.') {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

}  // namespace

// The overdraw mesh at 2048 and 4096 pixels is refused before drawing, in one line naming it
// and saying why; the sample head at 4096 is drawn.
TEST(KelotoolLimits, WorkBeyondTheLimitsIsRefusedBeforeDrawing) {
    TempDir dir;
    const std::string overdraw = dir.Write("m-over-HEAD-01.skn", OverdrawSkn());
    const struct {
        std::string mesh;
        int size;
        int status;
        std::string says;
    } rows[] = {
        {overdraw, 2048, 1,
         "kelotool thumbnail: skipped " + overdraw +
             ": its faces would cover the 2048 x 2048 frame "},
        {overdraw, 4096, 1,
         "kelotool thumbnail: skipped " + overdraw +
             ": its faces would cover the 4096 x 4096 frame "},
        {kHead, 4096, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mesh + " at " + std::to_string(row.size));
        const std::string png = dir.File("thumb.png");
        const ProgramRun e =
            Thumbnail({}, "--size " + std::to_string(row.size) + " " + row.mesh + " " + png);
        EXPECT_EQ(e.signal, 0);
        EXPECT_EQ(e.status, row.status) << e.err;
        if (kSanitized && e.err == "kelotool thumbnail: gave up after the time limit\n") {
            // A sanitizer's build reads a million faces slower than the time limit allows,
            // before the judging: the same end for another reason.
        } else if (row.status != 0) {
            EXPECT_EQ(e.err.rfind(row.says, 0), 0u) << e.err;
            EXPECT_NE(e.err.find("times over, more than the time limit allows\n"),
                      std::string::npos)
                << e.err;
        } else {
            EXPECT_EQ(e.err, "");
        }
        if (e.status == 0) {
            EXPECT_EQ(Pictures(dir.Path()), std::set<std::string>{"thumb.png"});
            fs::remove(png);
        } else {
            EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << e.err;
            EXPECT_TRUE(Pictures(dir.Path()).empty());
        }
    }
}

// A frame judged to fit that runs into a limit inside the driver all the same: the CPU limit
// (a second of soft limit, where the overdraw mesh at 64 pixels takes several) and a range of data
// limits around what the sample head at 4096 pixels needs. Every run ends with status 0 or 1 and at
// most one line, never by a signal, and leaves no picture but a whole one.
TEST(KelotoolLimits, ALimitHitInsideTheDriverIsOneLineAndExitOne) {
    TempDir dir;
    const std::string overdraw = dir.Write("m-over-HEAD-01.skn", OverdrawSkn());
    const std::string png = dir.File("thumb.png");
    // One second of processor time, as a soft limit: the signal it sends can be caught.
    const ProgramRun cpu = Thumbnail({{RLIMIT_CPU, 1, true}}, "--size 64 " + overdraw + " " + png);
    EXPECT_EQ(cpu.signal, 0);
    EXPECT_EQ(cpu.status, 1);
    EXPECT_EQ(cpu.err, "kelotool thumbnail: gave up after the CPU time limit while drawing " +
                           overdraw + "\n");
    EXPECT_TRUE(Pictures(dir.Path()).empty());

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not run under a data limit";
#else
    int failed = 0;
    for (int megabytes = 150; megabytes <= 450; megabytes += 50) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of data");
        const ProgramRun e = Thumbnail({{RLIMIT_DATA, static_cast<rlim_t>(megabytes) << 20}},
                                       "--size 4096 " + kHead + " " + png);
        EXPECT_EQ(e.signal, 0);
        ASSERT_TRUE(e.status == 0 || e.status == 1) << e.status << ": " << e.err;
        if (e.status == 1) {
            ++failed;
            EXPECT_EQ(e.err.rfind("kelotool thumbnail: ", 0), 0u) << e.err;
            EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << e.err;
            EXPECT_TRUE(Pictures(dir.Path()).empty());
        } else {
            EXPECT_EQ(Pictures(dir.Path()), std::set<std::string>{"thumb.png"});
            fs::remove(png);
        }
    }
    // The range reaches below what the frame needs.
    EXPECT_GT(failed, 0);
#endif
}
