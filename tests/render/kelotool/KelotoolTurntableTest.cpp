// kelotool turntable run as a user runs it: the real binary on the bundled samples, its
// animation read back with libwebp's own demuxer and decoder.
#include <gtest/gtest.h>
#include <signal.h>
#include <webp/demux.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LimitedSpace.h"
#include "PngFiles.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace fs = std::filesystem;

namespace {

const std::string kSamples = KELO_SAMPLES;
const std::string kMesh = kSamples + "/m-kelo-HEAD-01.skn";
const std::string kTexture = kSamples + "/Cskin.bmp";

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

ProgramRun Kelotool(const std::vector<std::string>& args) {
    return RunProgram(KELOTOOL, args);
}

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An animated WebP decoded whole: its canvas, loop count, and each frame's RGBA pixels with
// the time it ends at.
struct Animation {
    int width = 0;
    int height = 0;
    int loops = -1;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> endsMs;
};

Animation ReadWebp(const fs::path& path) {
    Animation a;
    const std::string bytes = Slurp(path);
    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        return a;
    }
    WebPAnimInfo info;
    if (WebPAnimDecoderGetInfo(decoder, &info) != 0) {
        a.width = static_cast<int>(info.canvas_width);
        a.height = static_cast<int>(info.canvas_height);
        a.loops = static_cast<int>(info.loop_count);
        while (WebPAnimDecoderHasMoreFrames(decoder) != 0) {
            uint8_t* rgba = nullptr;
            int ends = 0;
            if (WebPAnimDecoderGetNext(decoder, &rgba, &ends) == 0) {
                break;
            }
            a.frames.emplace_back(rgba, rgba + static_cast<size_t>(a.width) * a.height * 4);
            a.endsMs.push_back(ends);
        }
    }
    WebPAnimDecoderDelete(decoder);
    return a;
}

// `render` of the same view, as its RGBA pixels.
std::vector<uint8_t> Rendered(const TempDir& dir, const std::vector<std::string>& view) {
    const std::string out = dir.File("render.png");
    const ProgramRun r = Kelotool(Plus(Plus({"render", "--out", out}, view), {kMesh}));
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadPng(out).rgba;
}

std::string AngleText(double angle) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(angle)));
    return text;
}

}  // namespace

// The animation has the frames and size asked for, loops for ever, each frame lasting its
// share of the turn; its first frame is `render`'s picture of the same view, pixel for
// pixel, and frame k is render's at the view turned by k/N of a turn about the screen's
// vertical, the front towards the right (the angle a drag to the right gives).
TEST(KelotoolTurntable, AWebpTurnsOnceFromTheRenderOfItsView) {
    TempDir dir;
    struct Row {
        std::vector<std::string> view;
        int frames;
        std::string seconds;
        std::vector<int> checked;  // frames compared with a render at their angle
    } rows[] = {
        {{"--size", "96x80", "--texture", kTexture}, 12, "1.2", {0, 3, 7}},
        {{"--size", "64x64", "--view", "back", "--angle-y", "0.3", "--flat"}, 5, "1", {0, 2}},
        {{"--size", "50x70", "--texture", kTexture, "--orthographic", "--wire"}, 36, "", {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.view[1] + " " + std::to_string(row.frames));
        const fs::path out = dir.Path() / "turn.webp";
        std::vector<std::string> args = {"turntable", "--frames", std::to_string(row.frames),
                                         "--out", out.string()};
        if (!row.seconds.empty()) {
            args = Plus(args, {"--seconds", row.seconds});
        }
        const ProgramRun r = Kelotool(Plus(Plus(args, row.view), {kMesh}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Animation a = ReadWebp(out);
        const int w = std::stoi(row.view[1].substr(0, row.view[1].find('x')));
        const int h = std::stoi(row.view[1].substr(row.view[1].find('x') + 1));
        EXPECT_EQ(a.width, w);
        EXPECT_EQ(a.height, h);
        EXPECT_EQ(a.loops, 0);
        ASSERT_EQ(a.frames.size(), static_cast<size_t>(row.frames));
        const double seconds = row.seconds.empty() ? 3.6 : std::stod(row.seconds);
        for (int k = 0; k < row.frames; ++k) {
            EXPECT_EQ(a.endsMs[k], std::lround(seconds * 1000.0 * (k + 1) / row.frames)) << k;
        }
        double startX = 0;
        for (size_t i = 0; i + 1 < row.view.size(); ++i) {
            if (row.view[i] == "--view" && row.view[i + 1] == "back") {
                startX = M_PI;
            }
        }
        for (const int k : row.checked) {
            std::vector<std::string> view = row.view;
            if (k > 0) {
                // The view's own turn replaced by the frame's whole angle.
                std::vector<std::string> front;
                for (size_t i = 0; i < view.size(); ++i) {
                    if (view[i] == "--view") {
                        ++i;
                    } else {
                        front.push_back(view[i]);
                    }
                }
                view = Plus(front, {"--angle-x", AngleText(static_cast<float>(startX) -
                                                           2.0 * M_PI * k / row.frames)});
            }
            EXPECT_EQ(a.frames[static_cast<size_t>(k)], Rendered(dir, view)) << "frame " << k;
        }
        EXPECT_NE(a.frames.front(), a.frames[a.frames.size() / 2]);
    }
}

// Without a background the corners are transparent and the head is opaque; lossy, the
// animation still has its frames and size.
TEST(KelotoolTurntable, TransparentAndLossyAnimations) {
    TempDir dir;
    const fs::path out = dir.Path() / "t.webp";
    ProgramRun r = Kelotool({"turntable", "--frames", "4", "--size", "64x64", "--background",
                             "none", "--texture", kTexture, "--out", out.string(), kMesh});
    ASSERT_EQ(r.status, 0) << r.err;
    Animation a = ReadWebp(out);
    ASSERT_EQ(a.frames.size(), 4u);
    for (const std::vector<uint8_t>& f : a.frames) {
        EXPECT_EQ(f[3], 0);
        EXPECT_EQ(f[(32 * 64 + 32) * 4 + 3], 255);
    }
    r = Kelotool({"turntable", "--frames", "6", "--size", "80x60", "--quality", "60", "--out",
                  out.string(), kMesh});
    ASSERT_EQ(r.status, 0) << r.err;
    a = ReadWebp(out);
    EXPECT_EQ(a.width, 80);
    EXPECT_EQ(a.height, 60);
    EXPECT_EQ(a.frames.size(), 6u);
}

// NAME%03d.png: one PNG a frame, numbered from 000, the first the render of the view; the
// frames that were there beyond the new set are not touched.
TEST(KelotoolTurntable, APngSetIsNumberedFromZero) {
    TempDir dir;
    WriteFile(dir.Path() / "turn007.png", "older");
    const std::string pattern = (dir.Path() / "turn%03d.png").string();
    const ProgramRun r = Kelotool({"turntable", "--frames", "5", "--size", "72x56", "--texture",
                                   kTexture, "--out", pattern, kMesh});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::set<std::string> expected = {"turn000.png", "turn001.png", "turn002.png",
                                            "turn003.png", "turn004.png", "turn007.png"};
    EXPECT_EQ(Names(dir.Path()), expected);
    EXPECT_EQ(Slurp(dir.Path() / "turn007.png"), "older");
    const PngImage first = ReadPng(dir.Path() / "turn000.png");
    EXPECT_EQ(first.width, 72);
    EXPECT_EQ(first.height, 56);
    EXPECT_EQ(first.rgba, Rendered(dir, {"--size", "72x56", "--texture", kTexture}));
    EXPECT_NE(first.rgba, ReadPng(dir.Path() / "turn002.png").rgba);
}

// Each mistake is said in one line with exit status 2, and nothing is written.
TEST(KelotoolTurntable, RefusesWhatItCannotUse) {
    TempDir dir;
    const std::string webp = dir.File("t.webp");
    struct Row {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{"--out", dir.File("t.gif")}, "ends in neither .webp nor %03d.png"},
        {{"--out", dir.File("t.png")}, "names one PNG"},
        {{"--out", dir.File("t%04d.png")}, "is written %03d"},
        {{"--out", dir.File("t%d.png")}, "is written %03d"},
        {{"--out", dir.File("a#b%03d.png")}, "holds a #"},
        {{"--out", webp, "--frames", "0"}, "bad value '0' for --frames (1 to 999)"},
        {{"--out", webp, "--frames", "1000"}, "bad value '1000' for --frames"},
        {{"--out", webp, "--seconds", "0"}, "bad --seconds '0'"},
        {{"--out", webp, "--seconds", "soon"}, "bad --seconds 'soon'"},
        {{"--out", webp, "--frames", "100", "--seconds", "1"}, "at least 20 ms"},
        {{"--out", webp, "--quality", "101"}, "bad value '101' for --quality"},
        {{"--out", dir.File("t%03d.png"), "--quality", "50"}, "--quality is for a WebP"},
        {{"--out", webp, "--background", "12345"}, "bad colour '12345'"},
        {{"--out", webp, "--size", "0x5"}, "bad size"},
        {{"--frames", "4"}, "--out is required"},
    };
    for (const Row& row : rows) {
        const ProgramRun r = Kelotool(Plus(Plus({"turntable"}, row.args), {kMesh}));
        EXPECT_EQ(r.status, 2) << row.message;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << row.message << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_TRUE(Names(dir.Path()).empty());
}

// A run that fails leaves what the names held before, and no new file: a mesh that does not
// load, a file system that fills up part-way (the animation, or the set after some frames),
// and a set stopped by a signal part-way.
TEST(KelotoolTurntable, AFailedRunLeavesWhatWasThere) {
    TempDir dir;
    const std::string old = "the turntable that was there";
    WriteFile(dir.Path() / "t.webp", old);
    WriteFile(dir.Path() / "s001.png", old);
    const std::set<std::string> before = Names(dir.Path());
    for (const std::string& out : {dir.File("t.webp"), dir.File("s%03d.png")}) {
        const ProgramRun r = Kelotool({"turntable", "--out", out, dir.File("missing.skn")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("Error loading SKN file: ", 0), 0u) << r.err;
        EXPECT_EQ(Names(dir.Path()), before);
        EXPECT_EQ(Slurp(dir.Path() / "s001.png"), old);
    }

    for (const char* name : {"t.webp", "s%03d.png"}) {
        SCOPED_TRACE(name);
        const LimitedRun run = RunWithLimitedSpace(
            SpaceLimit::FullFileSystem, 96 * 1024, [&](const fs::path& d) -> std::string {
                WriteFile(d / "t.webp", old);
                WriteFile(d / "s001.png", old);
                const std::set<std::string> had = Names(d);
                const ProgramRun r = Kelotool({"turntable", "--size", "256x256", "--texture",
                                               kTexture, "--out", (d / name).string(), kMesh});
                std::string wrong;
                if (r.status != 1 || r.err.find("No space left on device") == std::string::npos) {
                    wrong += "exit " + std::to_string(r.status) + ", said '" + r.err + "'; ";
                }
                if (Names(d) != had || Slurp(d / "t.webp") != old || Slurp(d / "s001.png") != old) {
                    wrong += "the directory changed; ";
                }
                return wrong;
            });
        if (!run.skipped.empty()) {
            std::printf("skipped: %s\n", run.skipped.c_str());
            continue;
        }
        EXPECT_EQ(run.failures, "");
    }

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartedProgram child(
            KELOTOOL, {"turntable", "--frames", "999", "--seconds", "60", "--size", "256x256",
                       "--texture", kTexture, "--out", dir.File("s%03d.png"), kMesh});
        // Stopped once a few of the new frames are there.
        const bool started = WaitUntil([&] { return fs::exists(dir.Path() / "s004.png"); });
        kill(child.Pid(), signal);
        const ProgramRun e = child.Wait();
        ASSERT_TRUE(started);
        EXPECT_EQ(e.signal, signal) << e.status << " " << e.err;
        EXPECT_EQ(Names(dir.Path()), before);
        EXPECT_EQ(Slurp(dir.Path() / "s001.png"), old);
    }
}
