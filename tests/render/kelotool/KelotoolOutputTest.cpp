// Every kelotool output is whole or absent: the real binary writing renders, UV templates,
// sheets and thumbnails into a full file system, past a file-size limit, through symbolic
// links, and a sheet stopped by a signal half-way.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
const std::string kOld = "the picture that was there";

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

ProgramRun RunTool(const std::vector<std::string>& args) {
    return RunProgram(KELOTOOL, args);
}

// Each command's arguments for writing `out`.
struct Command {
    const char* name;
    std::vector<std::string> (*args)(const std::string& out);
};
const Command kCommands[] = {
    {"render",
     [](const std::string& out) {
         return std::vector<std::string>{"render", "--out", out, kMesh};
     }},
    {"uvmap",
     [](const std::string& out) {
         return std::vector<std::string>{"uvmap", "--size", "512", "--out", out, kMesh};
     }},
    {"sheet",
     [](const std::string& out) {
         return std::vector<std::string>{"sheet", "--tile", "128x128", "--out", out, kSamples};
     }},
    {"thumbnail",
     [](const std::string& out) {
         return std::vector<std::string>{"thumbnail", kMesh, out};
     }},
};

}  // namespace

// On a full file system and past a file-size limit each command says why in one line and
// exits 1; the file that was there (written to directly or through a link) keeps its bytes,
// the link stays a link, and nothing else is left.
TEST(KelotoolOutput, ANoSpaceFailureKeepsWhatWasThere) {
    for (const SpaceLimit limit : {SpaceLimit::FullFileSystem, SpaceLimit::FileSizeLimit}) {
        for (const Command& command : kCommands) {
            for (const bool viaLink : {false, true}) {
                SCOPED_TRACE(std::string(command.name) + " with " + SpaceLimitName(limit) +
                             (viaLink ? " through a link" : ""));
                const LimitedRun run =
                    RunWithLimitedSpace(limit, 8 * 1024, [&](const fs::path& dir) -> std::string {
                        fs::create_directories(dir / "real");
                        const fs::path real = dir / "real" / "out.png";
                        WriteFile(real, kOld);
                        fs::path out = real;
                        if (viaLink) {
                            out = dir / "link.png";
                            fs::create_symlink("real/out.png", out);
                        }
                        const std::set<std::string> before = Names(dir);
                        const ProgramRun e = RunTool(command.args(out.string()));
                        std::string wrong;
                        if (e.status != 1) {
                            wrong += "exit " + std::to_string(e.status) + "; ";
                        }
                        const std::string says = "cannot write " + out.string() + ": ";
                        if (e.err.find(says + "No space left on device\n") == std::string::npos &&
                            e.err.find(says + "File too large\n") == std::string::npos) {
                            wrong += "said '" + e.err + "'; ";
                        }
                        if (e.err.find('\n') != e.err.size() - 1) {
                            wrong += "more than one line; ";
                        }
                        if (Slurp(real) != kOld) {
                            wrong += "the old file changed; ";
                        }
                        if (Names(dir) != before ||
                            Names(dir / "real") != std::set<std::string>{"out.png"}) {
                            wrong += "other files were left; ";
                        }
                        if (viaLink && !fs::is_symlink(out)) {
                            wrong += "the link is gone; ";
                        }
                        return wrong;
                    });
                if (!run.skipped.empty()) {
                    std::printf("skipped with %s: %s\n", SpaceLimitName(limit),
                                run.skipped.c_str());
                    continue;
                }
                EXPECT_EQ(run.failures, "");
            }
        }
    }
}

// With room each command writes through the link to its target, leaves the link, and
// gives the new file the replaced one's mode.
TEST(KelotoolOutput, AnOutputThroughALinkReplacesItsTarget) {
    TempDir dir;
    fs::create_directories(dir.Path() / "real");
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        const fs::path real = dir.Path() / "real" / "out.png";
        const fs::path link = dir.Path() / "link.png";
        WriteFile(real, kOld);
        fs::permissions(real, fs::perms(0640));
        fs::remove(link);
        fs::create_symlink(real, link);
        const ProgramRun e = RunTool(command.args(link.string()));
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_TRUE(fs::is_symlink(link));
        const PngImage png = ReadPng(real);
        EXPECT_GT(png.width, 0);
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
        EXPECT_EQ(Names(dir.Path() / "real"), std::set<std::string>{"out.png"});
    }
}

// A sheet stopped while it is being written: the good sheet written before stays byte for
// byte; a stop signal also takes the unfinished file away, a kill (which nothing catches)
// leaves it only under a hidden temporary name.
TEST(KelotoolOutput, ASheetStoppedHalfWayLeavesTheSheetThatWasThere) {
    TempDir meshes;
    // Enough tiles that the sheet is written over a while, band by band.
    for (int k = 0; k < 360; ++k) {
        fs::copy_file(kMesh, meshes.Path() / ("m-k" + std::to_string(1000 + k) + "-HEAD-01.skn"));
    }
    fs::copy_file(kSamples + "/Cskin.bmp", meshes.Path() / "Cskin.bmp");
    TempDir out;
    const fs::path sheet = out.Path() / "good.png";
    const std::vector<std::string> args = {
        "sheet", "--tile", "256x256",      "--columns",
        "16",    "--out",  sheet.string(), meshes.Path().string()};
    ASSERT_EQ(RunTool({"sheet", "--tile", "64x64", "--out", sheet.string(), kSamples}).status, 0);
    const std::string good = Slurp(sheet);
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        StartedProgram child(KELOTOOL, args);
        // Stopped once part of the new sheet is on disk.
        const bool started = WaitUntil([&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(out.Path(), error)) {
                if (entry.path().filename() != "good.png" &&
                    fs::file_size(entry.path(), error) > 0 && !error) {
                    return true;
                }
            }
            return false;
        });
        kill(child.Pid(), signal);
        const ProgramRun e = child.Wait();
        ASSERT_TRUE(started);
        EXPECT_EQ(e.signal, signal) << e.status << " " << e.err;
        EXPECT_EQ(Slurp(sheet), good);
        if (signal != SIGKILL) {
            EXPECT_EQ(Names(out.Path()), std::set<std::string>{"good.png"});
        }
        for (const auto& entry : fs::directory_iterator(out.Path())) {
            if (entry.path() != sheet) {
                EXPECT_EQ(entry.path().filename().string().rfind(".good.png.", 0), 0u);
                fs::remove(entry.path());
            }
        }
    }
}
