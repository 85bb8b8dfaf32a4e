#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "platform/Environment.h"
#include "platform/Event.h"
#include "platform/FileTime.h"
#include "platform/MappedFile.h"
#include "platform/MessageBox.h"
#include "platform/ParallelFor.h"
#include "platform/Trace.h"

using namespace kelo;

namespace fs = std::filesystem;
using namespace platform;

TEST(Event, ManualStaysSignalledUntilReset) {
    Event e(ResetMode::Manual);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, AutoIsTakenByOneWaiterEvenAfterRepeatedSets) {
    Event e(ResetMode::Auto);
    e.Set();
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitWakesWhenAnotherThreadSets) {
    Event e(ResetMode::Auto);
    std::thread t([&] { e.Set(); });
    EXPECT_TRUE(e.Wait(kWaitInfinite));
    t.join();
}

TEST(MessageBoxCapture, HeldBoxBlocksTheShowingThreadUntilReleased) {
    MessageBoxCapture capture;
    capture.Hold();
    std::atomic<bool> returned{false};
    std::thread t([&] {
        ShowMessageBox("File x is removed.", "KeloViewer", MB_ICONEXCLAMATION);
        returned = true;
    });
    ASSERT_TRUE(capture.WaitForCount(1, 5000));
    EXPECT_FALSE(returned.load());
    capture.Release();
    t.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(capture.Boxes()[0].text, "File x is removed.");
}

TEST(Trace, CaptureRecordsExactTexts) {
    TraceCapture capture;
    OutputDebugText("Set capture\n");
    EXPECT_EQ(capture.Count("Set capture\n"), 1);
    EXPECT_EQ(capture.Count("Set capture"), 0);
}

// Without a capture the terminal gets a trace only when the program turned traces on from
// its options; the variable itself, set after the start, changes nothing.
TEST(Trace, ReachesStandardErrorOnlyWhenTurnedOn) {
    setenv("KELO_DEBUG", "1", 1);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        SetDebugTraces(on);
        testing::internal::CaptureStderr();
        OutputDebugText("File got modified?\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), on ? "File got modified?\n" : "");
    }
    SetDebugTraces(false);
    unsetenv("KELO_DEBUG");
}

// An error reaches the terminal once, traces on or off, and a capture as well.
TEST(Trace, AnErrorReachesStandardErrorOnceAndTheCapture) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        SetDebugTraces(on);
        testing::internal::CaptureStderr();
        ReportError("no context\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "no context\n");
        TraceCapture capture;
        testing::internal::CaptureStderr();
        ReportError("no context\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "no context\n");
        EXPECT_EQ(capture.Count("no context\n"), 1);
    }
    SetDebugTraces(false);
}

// Switches and numbers from the environment: the values a user types, good and bad. A bad
// one is never taken silently: it gives the default and says so in one line.
TEST(Environment, SwitchesAndNumbersAreCheckedAndABadValueIsSaid) {
    const struct {
        const char* entry;  // null: unset
        bool on;
        bool warned;
    } flags[] = {{nullptr, false, false}, {"F=", false, false},   {"F=0", false, false},
                 {"F=1", true, false},    {"F=yes", false, true}, {"F=true", false, true},
                 {"F= 1", false, true},   {"F=10", false, true}};
    for (const auto& row : flags) {
        SCOPED_TRACE(row.entry != nullptr ? row.entry : "(unset)");
        const Environment env(row.entry != nullptr ? std::vector<std::string>{row.entry}
                                                   : std::vector<std::string>{});
        std::vector<std::string> warnings;
        EXPECT_EQ(env.Flag("F", warnings), row.on);
        EXPECT_EQ(warnings.size(), row.warned ? 1u : 0u);
    }
    const struct {
        const char* entry;
        uint64_t value;
        const char* warning;  // null: none
    } numbers[] = {
        {nullptr, 512, nullptr},
        {"N=", 512, nullptr},
        {"N=1", 1, nullptr},
        {"N=4096", 4096, nullptr},
        {"N=0", 512, "N=0 is not a whole number from 1 to 4096: 512 is used"},
        {"N=4097", 512, "N=4097 is not a whole number from 1 to 4096: 512 is used"},
        {"N=-3", 512, "N=-3 is not a whole number from 1 to 4096: 512 is used"},
        {"N=12MB", 512, "N=12MB is not a whole number from 1 to 4096: 512 is used"},
        {"N=99999999999999999999", 512,
         "N=99999999999999999999 is not a whole number from 1 to 4096: 512 is used"},
        {"N=\x1b[2J", 512, "N=\\x1b[2J is not a whole number from 1 to 4096: 512 is used"},
    };
    for (const auto& row : numbers) {
        SCOPED_TRACE(row.entry != nullptr ? row.entry : "(unset)");
        const Environment env(row.entry != nullptr ? std::vector<std::string>{row.entry}
                                                   : std::vector<std::string>{});
        std::vector<std::string> warnings;
        EXPECT_EQ(env.WholeNumber("N", 1, 4096, 512, warnings), row.value);
        EXPECT_EQ(warnings, row.warning != nullptr ? std::vector<std::string>{row.warning}
                                                   : std::vector<std::string>{});
    }
}

// The copy is the environment of the moment it was made.
TEST(Environment, ACopyKeepsWhatWasSetWhenItWasMade) {
    setenv("KELO_ENVIRONMENT_PROBE", "before", 1);
    const Environment env = Environment::OfProcess();
    setenv("KELO_ENVIRONMENT_PROBE", "after", 1);
    EXPECT_EQ(env.Find("KELO_ENVIRONMENT_PROBE"), "before");
    unsetenv("KELO_ENVIRONMENT_PROBE");
    EXPECT_EQ(env.Find("KELO_ENVIRONMENT_PROBE"), "before");
    EXPECT_EQ(Environment::OfProcess().Find("KELO_ENVIRONMENT_PROBE"), std::nullopt);
    EXPECT_EQ(Environment({"A=x=y", "B", "C="}).Find("A"), "x=y");
    EXPECT_EQ(Environment({"A=x=y", "B", "C="}).Find("B"), std::nullopt);
    EXPECT_EQ(Environment({"A=x=y", "B", "C="}).Find("C"), "");
}

TEST(MappedFile, ReadsWholeFilesAndRefusesWhatIsNotOne) {
    const TempDir dir;
    MappedFile f;
    ASSERT_TRUE(f.Open(dir.Write("a.txt", "hello")));
    EXPECT_EQ(f.Bytes(), "hello");
    ASSERT_TRUE(f.Open(dir.Write("empty.txt", "")));
    EXPECT_TRUE(f.Bytes().empty());
    EXPECT_FALSE(f.Open(dir.File("missing")));
    EXPECT_FALSE(f.Open(dir.Path().string()));
    EXPECT_FALSE(f.Open("/dev/zero")) << "a device that never ends is refused, not read forever";
}

TEST(MappedFile, AFileCutShortWhileMappedReadsAsZerosInsteadOfFaulting) {
    const TempDir dir;
    const std::string path = dir.Write("cut", std::string(3 * 4096 + 10, 'x'));
    MappedFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_EQ(f.Bytes()[0], 'x');
    // Another program cuts the file short while it is being read.
    fs::resize_file(path, 0);
    const std::string_view bytes = f.Bytes();
    EXPECT_EQ(bytes[bytes.size() - 1], '\0');
    EXPECT_EQ(bytes[4096], '\0');
    f.Release();
}

// A reader of the mapping asks afterwards whether a save landed while it read: every kind of
// save moves something, and an untouched file is never taken for a changed one.
TEST(MappedFile, TellsWhetherTheFileChangedSinceItWasOpened) {
    struct Change {
        const char* what;
        std::function<void(const std::string& path, const TempDir& dir)> make;
        bool unchanged;
    };
    const Change changes[] = {
        {"untouched", [](const std::string&, const TempDir&) {}, true},
        {"cut short", [](const std::string& path, const TempDir&) { fs::resize_file(path, 100); },
         false},
        {"grown", [](const std::string& path, const TempDir&) { fs::resize_file(path, 9000); },
         false},
        {"stamped later, same size",
         [](const std::string& path, const TempDir&) {
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
         },
         false},
        {"the same bytes renamed over it",
         [](const std::string& path, const TempDir& dir) {
             fs::rename(dir.Write("other", std::string(8192, 'x')), path);
         },
         false},
        {"removed", [](const std::string& path, const TempDir&) { fs::remove(path); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const TempDir dir;
        const std::string path = dir.Write("skin", std::string(8192, 'x'));
        MappedFile f;
        ASSERT_TRUE(f.Open(path));
        change.make(path, dir);
        EXPECT_EQ(f.Unchanged(), change.unchanged);
        // Moved with its owner, the question still concerns the same file.
        MappedFile moved = std::move(f);
        EXPECT_EQ(moved.Unchanged(), change.unchanged);
    }
}

TEST(FileTime, FormatsLocalTimeAndClampsCalendarSeconds) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(FormatLocalTime(0, "%A, %B %d, %Y, %H:%M:%S\n"),
              "Thursday, January 01, 1970, 00:00:00\n");
    EXPECT_EQ(ToCalendarSeconds(-5), -1);
    EXPECT_EQ(ToCalendarSeconds(int64_t{1} << 40), INT32_MAX);
}

// The part threads are shared: calls from several threads at once, with more parts than
// there are threads, calls from inside a part, and parts that throw all end with every part
// run exactly once.
TEST(ParallelFor, EveryPartRunsOnceWhateverCallsItAndWhereverItIsCalledFrom) {
    constexpr unsigned kCounts[] = {0, 1, 2, 7, 64};
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                for (const unsigned n : kCounts) {
                    std::vector<std::atomic<int>> runs(n);
                    const bool ok = kelo::platform::ParallelFor(n, [&](unsigned k) {
                        // A part that asks for parts of its own.
                        std::atomic<int> inner{0};
                        kelo::platform::ParallelFor(3, [&](unsigned) { ++inner; });
                        runs[k] += inner.load() == 3 ? 1 : 100;
                    });
                    for (const std::atomic<int>& r : runs) {
                        wrong += r.load() != 1;
                    }
                    wrong += !ok;
                }
            }
        });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);

    std::vector<std::atomic<int>> runs(16);
    const bool ok = kelo::platform::ParallelFor(16, [&](unsigned k) {
        ++runs[k];
        if (k % 5 == 0) {
            throw std::runtime_error("part failed");
        }
    });
    EXPECT_FALSE(ok);
    for (const std::atomic<int>& r : runs) {
        EXPECT_EQ(r.load(), 1);
    }
}

// The part threads are joined at exit however it comes: from main, from inside a part on a
// part thread, or while another thread's call is under way; and an exit that never used them
// makes none. The probe fails with status 3 when a part thread outlives the pool's exit step;
// under the sanitizers their own exit checks run as well.
TEST(ParallelFor, ThePartThreadsAreJoinedAtExit) {
    for (const char* mode : {"unused", "returns", "exit-in-part", "exit-while-busy"}) {
        SCOPED_TRACE(mode);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(KELO_POOL_EXIT_PROBE, KELO_POOL_EXIT_PROBE, mode, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
