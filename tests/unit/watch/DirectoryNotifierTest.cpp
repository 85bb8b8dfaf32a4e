/*
 * Runs the descriptor wait and DirectoryNotifier against real events, temporary directories and
 * the kernel's inotify state. The notifier tests follow one path: Add a directory and get its
 * watch id, change something on disk, wait until the descriptor is readable, then Drain and look
 * at the changes. A watch has to be added before the change it should report. What a drain returns
 * is grouped by watch, with the entry names as a set and a flag that says the watch has ended.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "WatchFixture.h"
#include "platform/DirectoryNotifier.h"
#include "platform/Event.h"
#include "platform/Wait.h"

using namespace kelo;

using namespace platform;
using watchtest::WatcherDir;

namespace {

// Waits for the notifier to become readable, then takes what is queued.
DrainResult DrainWhenReadable(DirectoryNotifier& notifier) {
    const int fds[] = {notifier.Descriptor()};
    // Only index 0 can come back from a list of one; a timeout or a failure gives another value.
    // EXPECT is used because ASSERT cannot return from a function that has a result, so Drain
    // still runs after a failed wait.
    EXPECT_EQ(WaitForFirstReadable(fds, kWaitDeadlineMs), 0);
    return notifier.Drain();
}

// How many watches the kernel keeps on the notifier's descriptor: one "inotify wd:" line each.
int KernelWatchCount(const DirectoryNotifier& notifier) {
    // A file that cannot be opened counts as 0 too, so a 0 says something only after the same
    // notifier has shown a 1.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(notifier.Descriptor()));
    int count = 0;
    for (std::string line; std::getline(info, line);) {
        count += line.rfind("inotify wd:", 0) == 0 ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST(WaitForFirstReadable, LowestReadableIndexWinsAndFailuresAreNotIndices) {
    // Manual reset keeps an event set across waits. Once both are set, both descriptors are
    // readable, and the answer changes from 1 to 0 by index although the second was set first.
    Event first(ResetMode::Manual);
    Event second(ResetMode::Manual);
    const int both[] = {first.Descriptor(), second.Descriptor()};
    EXPECT_EQ(WaitForFirstReadable(both, 0), kWaitTimedOut);
    second.Set();
    EXPECT_EQ(WaitForFirstReadable(both, kWaitInfinite), 1);
    first.Set();
    EXPECT_EQ(WaitForFirstReadable(both, kWaitInfinite), 0);
    // The second event is still set here, so the invalid entry outweighs a readable one instead of
    // being skipped.
    const int withInvalid[] = {-1, second.Descriptor()};
    EXPECT_EQ(WaitForFirstReadable(withInvalid, kWaitInfinite), kWaitFailed);
}

TEST(DirectoryNotifier, WatchCannotBeMadeForWhatIsNoDirectory) {
    TempDir temp;
    WriteFile(temp.File("plain"), "x");
    DirectoryNotifier notifier;
    // Without this, a notifier that never opened could return the -1 expected below for the wrong
    // reason.
    ASSERT_TRUE(notifier.Valid());
    for (const std::string& dir : {std::string(), temp.File("missing/"), temp.File("plain")}) {
        EXPECT_EQ(notifier.Add(dir), -1) << "'" << dir << "'";
    }
}

TEST(DirectoryNotifier, TwoSpellingsOfOneDirectoryShareOneWatch) {
    TempDir temp;
    DirectoryNotifier notifier;
    const int id = notifier.Add(WatcherDir(temp));
    ASSERT_GE(id, 0);
    // inotify keeps one watch per inode, whatever path led to it, so a caller can get the same id
    // for two different strings.
    EXPECT_EQ(notifier.Add(WatcherDir(temp) + "./"), id);
}

TEST(DirectoryNotifier, ReportsEntryNamesButNothingFromASubdirectory) {
    TempDir temp;
    TempDir outside;
    std::filesystem::create_directory(temp.File("sub"));
    WriteFile(outside.File("marker"), "m");
    DirectoryNotifier notifier;
    const int id = notifier.Add(WatcherDir(temp));
    ASSERT_GE(id, 0);

    // The change below comes first. Had it been reported, its name would be queued ahead of the
    // marker and show up in the same drain.
    WriteFile(temp.File("sub/inner.bmp"), "changed below");
    std::filesystem::rename(outside.File("marker"), temp.File("marker"));

    const DrainResult drained = DrainWhenReadable(notifier);
    ASSERT_EQ(drained.changes.size(), 1u);
    EXPECT_EQ(drained.changes[0].watchId, id);
    EXPECT_EQ(drained.changes[0].names, std::set<std::string>{"marker"});
    EXPECT_FALSE(drained.changes[0].ended);
}

TEST(DirectoryNotifier, NameSizeTimeAndAttributeChangesAllSignal) {
    TempDir temp;
    WriteFile(temp.File("a.bmp"), "a");
    // The cases depend on their order: all work on one file, which the rename turns into b.bmp for
    // the delete to remove.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"write", [&] { WriteFile(temp.File("a.bmp"), "longer"); }},
        {"time",
         [&] {
             std::filesystem::last_write_time(temp.File("a.bmp"),
                                              std::filesystem::file_time_type{});
         }},
        {"attributes", [&] { chmod(temp.File("a.bmp").c_str(), 0600); }},
        {"rename", [&] { std::filesystem::rename(temp.File("a.bmp"), temp.File("b.bmp")); }},
        {"delete", [&] { std::filesystem::remove(temp.File("b.bmp")); }},
    };
    DirectoryNotifier notifier;
    ASSERT_GE(notifier.Add(WatcherDir(temp)), 0);
    for (const auto& c : cases) {
        c.change();
        // The change is complete by now, so its events are queued together. A rename touches two
        // names but still gives one entry, as both belong to one watch.
        const DrainResult drained = DrainWhenReadable(notifier);
        EXPECT_EQ(drained.changes.size(), 1u) << c.what;
    }
}

TEST(DirectoryNotifier, WatchEndsWhenTheDirectoryIsDeleted) {
    TempDir temp;
    const std::string dir = temp.File("gone");
    std::filesystem::create_directory(dir);
    DirectoryNotifier notifier;
    ASSERT_GE(notifier.Add(dir), 0);
    std::filesystem::remove(dir);
    bool ended = false;
    // The end may arrive behind other events, so drains repeat until the last change carries it.
    // An empty drain fails the test instead of looping on.
    while (!ended) {
        const DrainResult drained = DrainWhenReadable(notifier);
        ASSERT_FALSE(drained.changes.empty());
        ended = drained.changes.back().ended;
    }
}

// A directory deleted or moved away ends its watch, and the kernel keeps none for it: a
// watch still following a moved directory would be lost to the caller and count against
// the user's limit for the rest of the run.
TEST(DirectoryNotifier, EndedWatchIsGoneFromTheKernel) {
    const struct {
        const char* what;
        void (*end)(const std::string& dir);
    } cases[] = {
        {"deleted", [](const std::string& dir) { std::filesystem::remove(dir); }},
        {"moved away",
         [](const std::string& dir) { std::filesystem::rename(dir, dir + "-moved"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string dir = temp.File("watched");
        std::filesystem::create_directory(dir);
        DirectoryNotifier notifier;
        ASSERT_GE(notifier.Add(dir), 0);
        ASSERT_EQ(KernelWatchCount(notifier), 1);
        c.end(dir);
        bool ended = false;
        while (!ended) {
            const DrainResult drained = DrainWhenReadable(notifier);
            ASSERT_FALSE(drained.changes.empty());
            ended = drained.changes.back().ended;
        }
        // The kernel drops the watch of a deleted directory by itself. A moved one keeps its inode
        // and with it the watch, so 0 is reached there only if the notifier removes it.
        EXPECT_EQ(KernelWatchCount(notifier), 0);
    }
}
