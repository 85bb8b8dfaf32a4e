/*
 * Drives the watcher's worker thread against real files and checks which reports come out, in what
 * order, and how the use counts of the directories move. A test usually registers its files,
 * starts the worker, lets it look at each directory once, makes a change, then waits for a report
 * count or for polled watcher state before it asserts. That first look has to be over before the
 * change, except where a test is about changes made earlier. Tests that need the worker to stand
 * still block it inside a report with a gate and go on while it is held.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "ProcessThreads.h"
#include "WatchFixture.h"
#include "platform/Trace.h"

using namespace kelo;

namespace fs = std::filesystem;
using namespace watchtest;

namespace {

// Expected lines are built with this and compared as whole strings, so it has to match the
// watcher's own trace format down to the final newline.
const char* const kFormat = "%A, %B %d, %Y, %H:%M:%S\n";

// Sets only the modification time, in whole seconds with zero nanoseconds. The assertion inside
// leaves this helper alone when it fails; the calling test runs on with the failure recorded.
void SetTime(const std::string& path, int64_t seconds) {
    // The first entry is the access time, left as it is; the second is the modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The three lines expected for a file that is examined and found unchanged: both times come from
// the file as it is now, so this fits only while the watcher's recorded time equals the file's.
std::vector<std::string> TimeLines(const std::string& path) {
    const int32_t t = platform::ToCalendarSeconds(VersionOf(path).stamp.seconds);
    return {"File got modified?\n", "File time is: " + platform::FormatLocalTime(t, kFormat),
            "Time in map is: " + platform::FormatLocalTime(t, kFormat)};
}

// The emptiness check is needed because all_of holds for an empty range. One or more reports pass,
// so a save seen in several steps is accepted as long as no step was a removal or named another
// file.
bool OnlyModified(const std::vector<Report>& reports, const std::string& path) {
    return !reports.empty() && std::all_of(reports.begin(), reports.end(), [&](const Report& r) {
        return r == Report{FILE_EVENT_MODIFIED, path};
    });
}

class WatchThread : public WatchFixture {};

}  // namespace

TEST_F(WatchThread, SavesAreReportedAsModifiedAndNeverAsRemoved) {
    const struct {
        const char* how;
        std::function<void(const TempDir&, const std::string&)> save;
    } cases[] = {
        {"in place", [](const TempDir&, const std::string& p) { WriteFile(p, "new content"); }},
        {"by rename", [](const TempDir&, const std::string& p) { SaveByRename(p, "new"); }},
        {"older copy renamed over",
         [](const TempDir& d, const std::string& p) {
             WriteFile(d.File("backup"), "old");
             // A rename keeps the modification time, so the file that arrives is older than the
             // one recorded. A watcher that accepted only later times would miss this save.
             SetTime(d.File("backup"), 946684800);
             fs::rename(d.File("backup"), p);
         }},
        {"moved in from another directory",
         [](const TempDir&, const std::string& p) {
             // A rename cannot cross file systems, so this directory has to be on the same one as
             // the watched directory. It is deleted when the lambda ends, after the file has left
             // it.
             const TempDir other;
             WriteFile(other.File("x"), "from elsewhere");
             fs::rename(other.File("x"), p);
         }},
        {"same size within the same second",
         [](const TempDir&, const std::string& p) { WriteFile(p, "original"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const TempDir temp;
        // The last case writes these same eight bytes back, so neither size nor content tells that
        // save from the old file.
        const std::string path = temp.Write("head.bmp", "original");
        RecordingWatcher watcher;
        ASSERT_TRUE(Watch(watcher, {path}));
        c.save(temp, path);
        EXPECT_TRUE(WaitUntilRecorded(watcher, path));
        ASSERT_TRUE(watcher.WaitForReports(1));
        EXPECT_TRUE(OnlyModified(watcher.Reports(), path));
    }
}

TEST_F(WatchThread, SecondSaveRightAfterTheFirstShowsToo) {
    const std::string path = m_dir.Write("head.bmp", "aaaa");
    RecordingWatcher watcher;
    ASSERT_TRUE(Watch(watcher, {path}));
    // A save by rename changes the file once, so each save is one report.
    SaveByRename(path, "bbbb");
    // Without this wait both renames could fall into one look, and the second report would never
    // come.
    ASSERT_TRUE(watcher.WaitForReports(1));
    SaveByRename(path, "cccc");
    ASSERT_TRUE(watcher.WaitForReports(2));
    EXPECT_TRUE(WaitUntilRecorded(watcher, path));
    EXPECT_TRUE(OnlyModified(watcher.Reports(), path));
}

TEST_F(WatchThread, EachExaminedFileWritesThreeLinesAndAnUnwatchedNewFileReportsNothing) {
    const TempDir outside;
    const std::string a = m_dir.Write("a.bmp", "a");
    const std::string b = m_dir.Write("b.bmp", "b");
    const std::string fresh = outside.Write("new.bmp", "n");
    // Gives b a time unlike a's, so the expected lines also show which file was examined first.
    SetTime(b, 1600000000);
    platform::TraceCapture traces;
    RecordingWatcher watcher;
    // Registered as b, a, while the lines are expected for a before b: the order within a
    // directory is not that of registration.
    ASSERT_TRUE(Watch(watcher, {b, a}));
    traces.Clear();

    // One rename in is one event, so one wake-up.
    fs::rename(fresh, File("new.bmp"));
    // Two watched files at three lines each make six. The exact comparison below then fails if
    // new.bmp had written lines of its own.
    ASSERT_TRUE(WaitUntil([&] { return traces.Texts().size() >= 6; }));
    std::vector<std::string> expected = TimeLines(a);
    const std::vector<std::string> bLines = TimeLines(b);
    expected.insert(expected.end(), bLines.begin(), bLines.end());
    EXPECT_EQ(traces.Texts(), expected);
    EXPECT_TRUE(watcher.Reports().empty());
}

TEST_F(WatchThread, TimeInMapIsTheTimeBeforeTheChange) {
    const std::string path = m_dir.Write("a.bmp", "a");
    SetTime(path, 1500000000);
    platform::TraceCapture traces;
    RecordingWatcher watcher;
    ASSERT_TRUE(Watch(watcher, {path}));
    traces.Clear();
    // Only the time changes here, not the content, and that alone must count as a modification.
    SetTime(path, 1700000000);
    ASSERT_TRUE(watcher.WaitForReports(1));
    const std::vector<std::string> texts = traces.Texts();
    // The file may be examined again while its change settles, so more lines can follow; the first
    // three belong to the look that found the change.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "File got modified?\n");
    EXPECT_EQ(texts[1], "File time is: " + platform::FormatLocalTime(1700000000, kFormat));
    EXPECT_EQ(texts[2], "Time in map is: " + platform::FormatLocalTime(1500000000, kFormat));
    // Read without a further wait, so the new time has to be stored before the report goes out.
    EXPECT_EQ(watcher.Files()[0].m_lastWrite, 1700000000);
}

TEST_F(WatchThread, RemovalIsReportedAndReleasedOnceAndAReturningFileIsWatchedAgain) {
    const std::string a = m_dir.Write("a.bmp", "a");
    const std::string b = m_dir.Write("b.bmp", "b");
    RecordingWatcher watcher;
    ASSERT_TRUE(Watch(watcher, {a, b}));

    fs::remove(a);
    ASSERT_TRUE(watcher.WaitForReports(1));
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_REMOVED, a}));
    // Two files gave the directory two uses, and the removal takes one back. This is polled
    // because the report can arrive before the count drops.
    EXPECT_TRUE(WaitUntil([&] { return watcher.Directories().at(0).nUseCount == 1; }));

    // Later wake-ups of the directory neither report nor release it again.
    SaveByRename(b, "b2");
    ASSERT_TRUE(WaitUntilRecorded(watcher, b));
    SaveByRename(b, "b3");
    ASSERT_TRUE(WaitUntilRecorded(watcher, b));
    ASSERT_EQ(watcher.Directories().size(), 1u);
    EXPECT_EQ(watcher.Directories()[0].nUseCount, 1);

    SaveByRename(a, "back");
    // Four in all: the removal of a, the two saves of b, and the return of a.
    ASSERT_TRUE(watcher.WaitForReports(4));
    const std::vector<Report> reports = watcher.Reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), Report{FILE_EVENT_REMOVED, a}), 1);
    EXPECT_EQ(reports.back(), (Report{FILE_EVENT_MODIFIED, a}));
    // The returning file takes its use again with no new AddFile call.
    EXPECT_EQ(watcher.Directories()[0].nUseCount, 2);
}

TEST_F(WatchThread, LastFileOfADirectoryRemovedThenRestoredIsSeenAgain) {
    const std::string path = m_dir.Write("a.bmp", "a");
    RecordingWatcher watcher;
    ASSERT_TRUE(Watch(watcher, {path}));
    fs::remove(path);
    ASSERT_TRUE(watcher.WaitForReports(1));
    // The use is given back, but the directory stays watched for the file's return.
    ASSERT_TRUE(WaitUntil([&] {
        const auto dirs = watcher.Directories();
        return dirs.size() == 1 && dirs[0].nUseCount == 0;
    }));

    SaveByRename(path, "restored");
    ASSERT_TRUE(watcher.WaitForReports(2));
    EXPECT_EQ(watcher.Reports()[1], (Report{FILE_EVENT_MODIFIED, path}));
    EXPECT_EQ(watcher.Directories()[0].nUseCount, 1);
    watcher.AddFile(path);
    // Adding a file that is already watched neither starts another worker nor adds a second use.
    EXPECT_EQ(watcher.WorkersStarted(), 1) << "its directory was never dropped";
    EXPECT_EQ(watcher.Directories()[0].nUseCount, 1);
}

TEST_F(WatchThread, FileMissingAtRegistrationIsReportedModifiedWhenItAppears) {
    const std::string path = File("later.bmp");
    RecordingWatcher watcher;
    ASSERT_TRUE(Watch(watcher, {path}));
    // A file absent from the start is not a removal, so the first look reports nothing.
    EXPECT_TRUE(watcher.Reports().empty());
    SaveByRename(path, "now here");
    ASSERT_TRUE(watcher.WaitForReports(1));
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_MODIFIED, path}));
}

TEST_F(WatchThread, DirectoryThatCannotBeWatchedReportsItsFilesRemovedOnceWithoutSpinning) {
    const struct {
        const char* when;
        bool deleteBeforeStart;
    } cases[] = {{"deleted before the start", true}, {"deleted while watched", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const TempDir temp;
        const TempDir other;
        fs::create_directory(temp.File("sub"));
        const std::string doomed = temp.Write("sub/a.bmp", "a");
        const std::string kept = other.Write("b.bmp", "b");
        RecordingWatcher watcher;
        watcher.AddFile(doomed);
        watcher.AddFile(kept);
        if (c.deleteBeforeStart) {
            fs::remove_all(temp.File("sub"));
            // The settle target counts both listed directories, including the one that no longer
            // exists.
            ASSERT_TRUE(StartAndSettle(watcher));
        } else {
            ASSERT_TRUE(StartAndSettle(watcher));
            fs::remove_all(temp.File("sub"));
        }
        ASSERT_TRUE(watcher.WaitForReports(1));
        EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_REMOVED, doomed}));
        // The doomed directory gives its use back and stays listed for the file's return.
        ASSERT_TRUE(WaitUntil([&] {
            for (const WatchedDirectory& d : watcher.Directories()) {
                if (d.strPath == temp.File("sub/") && d.nUseCount == 0) {
                    return true;
                }
            }
            return false;
        }));

        // A spinning worker would have examined far more by the time this change is seen.
        const int before = watcher.Examinations();
        SaveByRename(kept, "b2");
        ASSERT_TRUE(watcher.WaitForReports(2));
        // The limit leaves room for the several looks that the temporary file and its rename can
        // cause.
        EXPECT_LE(watcher.Examinations() - before, 10);
        EXPECT_EQ(watcher.Reports()[1], (Report{FILE_EVENT_MODIFIED, kept}));
    }
}

TEST_F(WatchThread, DirectoryRegisteredFirstIsExaminedFirst) {
    const TempDir first;
    const TempDir second;
    const std::string gate = m_dir.Write("gate.bmp", "g");
    const std::string a = first.Write("a.bmp", "a");
    const std::string b = second.Write("b.bmp", "b");
    // Declared before the watcher, which keeps a reference to it and opens it on destruction, so
    // the gate has to outlive the watcher.
    Gate held;
    GatedWatcher watcher(gate, held);
    ASSERT_TRUE(Watch(watcher, {gate, a, b}));

    fs::remove(gate);
    // The report is recorded before the worker enters the gate, so this returns while the worker
    // is still held.
    ASSERT_TRUE(watcher.WaitForReports(1));
    // Both change while the worker is held, the later-registered one first.
    SaveByRename(b, "b2");
    SaveByRename(a, "a2");
    held.Open();
    ASSERT_TRUE(watcher.WaitForReports(3));
    const std::vector<Report> reports = watcher.Reports();
    // The file changed last is reported first, because its directory was registered earlier.
    EXPECT_EQ(reports[1], (Report{FILE_EVENT_MODIFIED, a}));
    EXPECT_EQ(reports[2], (Report{FILE_EVENT_MODIFIED, b}));
}

TEST_F(WatchThread, StopWhileWaitingEndsTheWorkerAndAStartWatchesAgain) {
    const std::string path = m_dir.Write("a.bmp", "a");
    RecordingWatcher watcher;
    ASSERT_TRUE(Watch(watcher, {path}));
    // Its thread is told apart from the others by name.
    EXPECT_EQ(ThreadsNamed(CFileWatcher::kThreadName), 1);
    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    // Stop does not wait for the worker: the watcher already counts as not running while its
    // thread may still be finishing.
    ASSERT_TRUE(WaitUntil([&] { return watcher.LiveWorkers() == 0; }));
    // A worker says it ended just before its thread does.
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed(CFileWatcher::kThreadName) == 0; }));

    ASSERT_TRUE(StartAndSettle(watcher));
    SaveByRename(path, "b");
    ASSERT_TRUE(watcher.WaitForReports(1));
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_MODIFIED, path}));
}

TEST_F(WatchThread, RestartDuringALongReportKeepsEachStopWithItsWorker) {
    const TempDir added;
    const std::string gate = m_dir.Write("gate.bmp", "g");
    const std::string c = added.Write("c.bmp", "c");
    Gate held;
    GatedWatcher watcher(gate, held);
    ASSERT_TRUE(Watch(watcher, {gate}));
    fs::remove(gate);
    ASSERT_TRUE(watcher.WaitForReports(1));

    const int before = watcher.Examinations();
    watcher.AddFile(c);
    // The new directory needs a watch, and the first worker is stuck in its report, so a second
    // one starts beside it.
    EXPECT_EQ(watcher.WorkersStarted(), 2);
    // One look for each of the two directories. The held worker can make neither, so both come
    // from the new one.
    ASSERT_TRUE(WaitUntil([&] { return watcher.Examinations() >= before + 2; }));
    EXPECT_EQ(watcher.LiveWorkers(), 2);
    SaveByRename(c, "c2");
    ASSERT_TRUE(watcher.WaitForReports(2));
    EXPECT_EQ(watcher.Reports()[1], (Report{FILE_EVENT_MODIFIED, c}));

    held.Open();
    // Once released, the old worker must obey its own stop and end, while the new worker keeps
    // running.
    EXPECT_TRUE(WaitUntil([&] { return watcher.LiveWorkers() == 1; }));
    EXPECT_TRUE(watcher.IsRunning());
}

TEST_F(WatchThread, DestructionWaitsForAWorkerInsideAReport) {
    const std::string path = m_dir.Write("a.bmp", "a");
    Gate held;
    // With the default, the destructor would open the gate itself and there would be no blocked
    // worker to wait for.
    auto watcher = std::make_unique<GatedWatcher>(path, held, /*openOnDestroy*/ false);
    ASSERT_TRUE(Watch(*watcher, {path, File("b.bmp")}));
    SaveByRename(path, "b");
    ASSERT_TRUE(watcher->WaitForReports(1));

    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        watcher.reset();
        destroyed = true;
    });
    EXPECT_FALSE(destroyed.load());
    held.Open();
    // The join returns only after the destructor has, and that needs the worker to get through the
    // gate.
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed(CFileWatcher::kThreadName) == 0; }));
}

TEST_F(WatchThread, MoreThanSixtyThreeDirectoriesAreAllWatched) {
    RecordingWatcher watcher;
    std::vector<std::string> files;
    for (int i = 0; i < 70; ++i) {
        const std::string dir = File("d" + std::to_string(i));
        fs::create_directory(dir);
        files.push_back(dir + "/head.bmp");
        WriteFile(files.back(), "x");
        watcher.AddFile(files.back());
    }
    ASSERT_TRUE(StartAndSettle(watcher));
    // Changes the file registered last, the seventieth, so its directory lies beyond the first
    // sixty-three.
    SaveByRename(files.back(), "y");
    ASSERT_TRUE(watcher.WaitForReports(1));
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_MODIFIED, files.back()}));
}

TEST_F(WatchThread, ChangeMadeBeforeTheWatchExistedIsReportedWhenTheWorkerStarts) {
    const std::string path = m_dir.Write("head.bmp", "picked before any mesh was loaded");
    RecordingWatcher watcher;
    watcher.AddFile(path);
    // Replaces the file between registration and start, so only a comparison with what AddFile
    // recorded can reveal the change.
    SaveByRename(path, "changed while nothing watched");
    ASSERT_TRUE(StartAndSettle(watcher));
    // Nothing says whether its writer is done, so it is reported after the settle time.
    ASSERT_TRUE(watcher.WaitForReports(1));
    // Waits until no change is held back, so that a second report still pending would be counted
    // below.
    ASSERT_TRUE(WaitUntil([&] { return watcher.SettlingFiles() == 0; }));
    ASSERT_EQ(watcher.Reports().size(), 1u);
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_MODIFIED, path}));
}
