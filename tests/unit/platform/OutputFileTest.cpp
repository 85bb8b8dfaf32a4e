// Outputs written whole or not at all, on real directories: what lands where, with which
// mode, through links; and what is left after a full file system, a size limit, an error in
// the middle and a stop signal (the writer in a child process that is killed mid-write).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LimitedSpace.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "platform/OutputFile.h"

namespace fs = std::filesystem;
using kelo::platform::OutputFile;
using kelo::platform::OutputSequence;
using kelo::platform::WriteWholeFile;

namespace {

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

unsigned Mode(const fs::path& p) {
    struct stat info {};
    return stat(p.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask for the scope.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(umask(mask)) {}
    ~Umask() { umask(m_old); }

private:
    mode_t m_old;
};

const std::string kBig(300 * 1024, 'x');

}  // namespace

// What lands where: the bytes in full, the mode a new file gets from the umask, the mode of a
// replaced file kept, a link left a link with its target replaced (followed however it is
// written), and nothing else left in either directory.
TEST(OutputFile, LandsWholeWithTheRightModeAndFollowsLinks) {
    TempDir dir;
    TempDir elsewhere;
    const fs::path real = elsewhere.Path() / "real.png";
    struct Row {
        const char* what;
        mode_t umask;
        std::function<fs::path()> setUp;  // the target to write
        fs::path lands;                   // where the bytes are to be
        unsigned mode;
        std::set<std::string> names;  // in dir afterwards
    };
    const Row rows[] = {
        {"a new file, umask 022",
         022,
         [&] { return dir.Path() / "new.png"; },
         dir.Path() / "new.png",
         0644,
         {"new.png"}},
        {"a new file, umask 077",
         077,
         [&] { return dir.Path() / "new.png"; },
         dir.Path() / "new.png",
         0600,
         {"new.png"}},
        {"a file of mode 0640 replaced",
         022,
         [&] {
             WriteFile(dir.Path() / "old.png", "old");
             fs::permissions(dir.Path() / "old.png", fs::perms(0640));
             return dir.Path() / "old.png";
         },
         dir.Path() / "old.png",
         0640,
         {"old.png"}},
        {"a link to a file elsewhere",
         022,
         [&] {
             WriteFile(real, "old");
             fs::permissions(real, fs::perms(0604));
             fs::create_symlink(real, dir.Path() / "link.png");
             return dir.Path() / "link.png";
         },
         real,
         0604,
         {"link.png"}},
        {"a relative link to a link to a missing file",
         022,
         [&] {
             fs::create_symlink("../" + elsewhere.Path().filename().string() + "/real.png",
                                dir.Path() / "second.png");
             fs::create_symlink("second.png", dir.Path() / "first.png");
             return dir.Path() / "first.png";
         },
         real,
         0644,
         {"first.png", "second.png"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const fs::path& d : {dir.Path(), elsewhere.Path()}) {
            for (const auto& entry : fs::directory_iterator(d)) {
                fs::remove(entry.path());
            }
        }
        const Umask mask(row.umask);
        const fs::path target = row.setUp();
        const kelo::platform::Result written = WriteWholeFile(target, kBig);
        ASSERT_TRUE(written) << written.Why();
        EXPECT_EQ(Slurp(row.lands), kBig);
        EXPECT_EQ(Mode(row.lands), row.mode);
        EXPECT_EQ(Names(dir.Path()), row.names);
        for (const std::string& name : row.names) {
            if (name != "new.png" && name != "old.png") {
                EXPECT_TRUE(fs::is_symlink(dir.Path() / name)) << name;
            }
        }
        if (row.lands == real) {
            EXPECT_EQ(Names(elsewhere.Path()), std::set<std::string>{"real.png"});
        }
    }
}

// A target that cannot be written says why and leaves everything as it was.
TEST(OutputFile, WhatCannotBeWrittenSaysWhyAndChangesNothing) {
    TempDir dir;
    fs::create_directories(dir.Path() / "folder.png");
    fs::create_symlink("loop-b.png", dir.Path() / "loop-a.png");
    fs::create_symlink("loop-a.png", dir.Path() / "loop-b.png");
    const struct {
        fs::path target;
        std::string why;
    } rows[] = {
        {dir.Path() / "folder.png", "Is a directory"},
        {dir.Path() / "missing" / "x.png", "No such file or directory"},
        {dir.Path() / "loop-a.png", "Too many levels of symbolic links"},
    };
    const std::set<std::string> before = Names(dir.Path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target.string());
        const kelo::platform::Result written = WriteWholeFile(row.target, "bytes");
        EXPECT_FALSE(written);
        EXPECT_EQ(written.Why(), row.why);
        EXPECT_EQ(Names(dir.Path()), before);
    }
    // A file its owner made read-only stays, though the directory would let it be replaced;
    // a privileged writer is let through as by any other program.
    WriteFile(dir.Path() / "kept.png", "kept");
    fs::permissions(dir.Path() / "kept.png", fs::perms(0444));
    if (geteuid() != 0) {
        const kelo::platform::Result written = WriteWholeFile(dir.Path() / "kept.png", "new");
        EXPECT_FALSE(written);
        EXPECT_EQ(written.Why(), "Permission denied");
        EXPECT_EQ(Slurp(dir.Path() / "kept.png"), "kept");
    }
}

// An output dropped part-way, or one whose write failed, leaves the old file and no other.
TEST(OutputFile, AnOutputNotCommittedLeavesTheOldFile) {
    TempDir dir;
    const fs::path target = dir.Path() / "picture.png";
    WriteFile(target, "old");
    {
        OutputFile out;
        const kelo::platform::Result opened = out.Open(target);
        ASSERT_TRUE(opened) << opened.Why();
        const kelo::platform::Result written = out.Write(kBig.data(), kBig.size());
        ASSERT_TRUE(written) << written.Why();
        EXPECT_EQ(Names(dir.Path()).size(), 2u);
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.png"});
}

// On a full file system or past a file-size limit the write fails with the system's reason,
// the file that was there keeps its bytes, a new name stays absent, and no temporary file
// is left; a small output in the same place still lands.
TEST(OutputFile, NoSpaceOrASizeLimitLeavesWhatWasThere) {
    for (const SpaceLimit limit : {SpaceLimit::FullFileSystem, SpaceLimit::FileSizeLimit}) {
        SCOPED_TRACE(SpaceLimitName(limit));
        const LimitedRun run = RunWithLimitedSpace(limit, 64 * 1024, [](const fs::path& dir) {
            std::string wrong;
            const auto expect = [&](bool ok, const std::string& what) {
                if (!ok) {
                    wrong += what + "; ";
                }
            };
            WriteFile(dir / "old.png", "old picture");
            for (const char* name : {"old.png", "new.png"}) {
                const kelo::platform::Result written = WriteWholeFile(dir / name, kBig);
                const std::string& why = written.Why();
                expect(!written, std::string(name) + " was written");
                expect(why == "No space left on device" || why == "File too large",
                       "the reason was '" + why + "'");
            }
            expect(Slurp(dir / "old.png") == "old picture", "old.png changed");
            expect(Names(dir) == std::set<std::string>{"old.png"}, "other files were left");
            const kelo::platform::Result small = WriteWholeFile(dir / "old.png", "small");
            expect(small.Ok(), "a small file failed: " + small.Why());
            expect(Slurp(dir / "old.png") == "small", "the small file did not land");
            return wrong;
        });
        if (!run.skipped.empty()) {
            std::printf("skipped with %s: %s\n", SpaceLimitName(limit), run.skipped.c_str());
            continue;
        }
        EXPECT_EQ(run.failures, "");
    }
}

// A sequence's frames land one by one; it stands once finished. One that fails part-way
// (here a frame whose name is a directory) or is dropped removes the frames it wrote and
// puts back the files their names held before; nothing else is left either way.
TEST(OutputSequence, StandsWhenFinishedAndIsUndoneWhenItFailsOrIsDropped) {
    EXPECT_EQ(OutputSequence::CheckPattern("turn-###.png"), "");
    EXPECT_NE(OutputSequence::CheckPattern("turn.png"), "");
    EXPECT_NE(OutputSequence::CheckPattern("turn-#-#.png"), "");
    {
        OutputSequence names("/d/turn-###.png", 8);
        EXPECT_EQ(names.FramePath(0), "/d/turn-008.png");
        EXPECT_EQ(names.FramePath(1000), "/d/turn-1008.png");
    }

    enum class End { Finished, FailsAtTheFourth, Dropped };
    for (const End end : {End::Finished, End::FailsAtTheFourth, End::Dropped}) {
        SCOPED_TRACE(static_cast<int>(end));
        TempDir dir;
        // A run before left frames 0 and 2 of another sequence.
        WriteFile(dir.Path() / "turn-00.png", "earlier 0");
        WriteFile(dir.Path() / "turn-02.png", "earlier 2");
        if (end == End::FailsAtTheFourth) {
            fs::create_directories(dir.Path() / "turn-03.png");
        }
        const std::set<std::string> before = Names(dir.Path());
        {
            OutputSequence sequence((dir.Path() / "turn-##.png").string());
            for (int k = 0; k < 3; ++k) {
                const kelo::platform::Result written =
                    sequence.WriteFrame("frame " + std::to_string(k) + kBig);
                ASSERT_TRUE(written) << written.Why();
                EXPECT_EQ(Slurp(sequence.FramePath(k)), "frame " + std::to_string(k) + kBig);
            }
            const kelo::platform::Result fourth = sequence.WriteFrame("frame 3");
            if (end == End::FailsAtTheFourth) {
                EXPECT_FALSE(fourth);
                EXPECT_EQ(fourth.Why(), "Is a directory");
                EXPECT_EQ(sequence.FramesWritten(), 0);
                EXPECT_FALSE(sequence.Finish());
            } else {
                ASSERT_TRUE(fourth) << fourth.Why();
                if (end == End::Finished) {
                    EXPECT_TRUE(sequence.Finish());
                }
            }
        }
        if (end == End::Finished) {
            EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"turn-00.png", "turn-01.png",
                                                                "turn-02.png", "turn-03.png"}));
            EXPECT_EQ(Slurp(dir.Path() / "turn-02.png"), "frame 2" + kBig);
        } else {
            EXPECT_EQ(Names(dir.Path()), before);
            EXPECT_EQ(Slurp(dir.Path() / "turn-00.png"), "earlier 0");
            EXPECT_EQ(Slurp(dir.Path() / "turn-02.png"), "earlier 2");
        }
    }
}

// The writer in a child process, stopped while a file is under way (after a sequence's first
// frames landed): a stop signal removes the temporary file and undoes the sequence, and the
// child still ends by that signal; a kill, which nothing can catch, leaves at least the old
// file whole.
TEST(OutputFile, AStopSignalMidWriteLeavesWhatWasThere) {
#if defined(__SANITIZE_THREAD__)
    // Earlier tests leave the shared pool's threads running, and a forked copy of a threaded
    // process can hang inside ThreadSanitizer's own runtime; the other builds run this test.
    GTEST_SKIP() << "a forked child of a threaded process can hang under ThreadSanitizer";
#endif
    struct Row {
        int signal;
        bool sequence;
    } rows[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, true}, {SIGKILL, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.signal) + (row.sequence ? " in a sequence" : ""));
        TempDir dir;
        const fs::path target = dir.Path() / "out-1.png";
        WriteFile(target, "old");
        const std::set<std::string> before = Names(dir.Path());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OutputSequence sequence((dir.Path() / "out-#.png").string(), 1);
            if (row.sequence && !sequence.WriteFrame("first frame")) {
                _exit(3);
            }
            OutputFile out;
            if (!out.Open(row.sequence ? dir.Path() / "out-2.png" : target)) {
                _exit(3);
            }
            // Writes on until stopped.
            for (;;) {
                if (!out.Write(kBig.data(), 4096)) {
                    _exit(4);
                }
                usleep(1000);
            }
        }
        // The temporary file is there and growing.
        ASSERT_TRUE(WaitUntil([&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(dir.Path(), error)) {
                if (entry.path().filename().string()[0] == '.' &&
                    fs::file_size(entry.path(), error) > 65536 && !error) {
                    return true;
                }
            }
            return false;
        }));
        kill(child, row.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), row.signal);
        EXPECT_EQ(Slurp(target), "old");
        if (row.signal != SIGKILL) {
            EXPECT_EQ(Names(dir.Path()), before);
        }
    }
}
