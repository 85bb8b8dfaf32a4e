/*
 * Checks how a watched path is split and stamped, and how the watcher keeps its tables of files
 * and directories. AddFile makes a record for a new path and counts one use on its directory;
 * ReleaseFile gives that use back, and a directory without uses leaves the table while the file's
 * record stays. The worker thread comes into it only where a new directory is added while one is
 * running. Paths are compared as text throughout, so spelling matters.
 */
#include <gtest/gtest.h>

#include "WatchFixture.h"
#include "watch/CFileWatcher.h"

using namespace kelo;

using namespace watchtest;

namespace {

using Table = std::vector<std::pair<std::string, int>>;

// Keeps the watcher's own order, so comparing with a Table also checks where a directory stands,
// not just its count.
Table Uses(const CFileWatcher& watcher) {
    Table result;
    for (const WatchedDirectory& d : watcher.Directories()) {
        result.emplace_back(d.strPath, d.nUseCount);
    }
    return result;
}

std::vector<std::string> Keys(const CFileWatcher& watcher) {
    std::vector<std::string> keys;
    for (const CWatchedFile& f : watcher.Files()) {
        keys.push_back(f.m_strPath);
    }
    return keys;
}

class Registry : public WatchFixture {};

}  // namespace

TEST(CWatchedFile, SplitsOnTheLastSlashOnly) {
    // The directory part keeps its slash, so joining both parts gives the path back in each case,
    // even when one part is empty.
    const struct {
        std::string path, dir, name;
    } cases[] = {
        {"/skins/head.bmp", "/skins/", "head.bmp"},
        {"/head.bmp", "/", "head.bmp"},
        {"head.bmp", "", "head.bmp"},
        {"/skins/", "/skins/", ""},
        {"/a/b/c.d/e", "/a/b/c.d/", "e"},
        // A backslash is part of a name on Linux, and there is no drive.
        {"/skins/old\\head.bmp", "/skins/", "old\\head.bmp"},
        {"C:\\Skins\\head.bmp", "", "C:\\Skins\\head.bmp"},
        // No cut at 255 characters: that would name another directory.
        {"/" + std::string(300, 'x') + "/h.bmp", "/" + std::string(300, 'x') + "/", "h.bmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CWatchedFile::DirectoryOf(c.path), c.dir) << c.path;
        EXPECT_EQ(CWatchedFile::NameOf(c.path), c.name) << c.path;
    }
}

TEST(CWatchedFile, RecordsTheStampOfAFileThatExistsAndAbsenceOfOneThatDoesNot) {
    const TempDir temp;
    const std::string path = temp.Write("a.bmp", "12345");
    const CWatchedFile present(path);
    EXPECT_TRUE(present.m_bPresent);
    EXPECT_EQ(present.m_version.stamp.size, 5);
    const platform::FileVersion version = VersionOf(path);
    EXPECT_EQ(present.m_version, version);
    EXPECT_EQ(present.m_lastWrite, platform::ToCalendarSeconds(version.stamp.seconds));

    const CWatchedFile absent(temp.File("missing.bmp"));
    EXPECT_FALSE(absent.m_bPresent);
    // Zero stands for no time here; m_bPresent is what tells an absent file.
    EXPECT_EQ(absent.m_lastWrite, 0);
}

TEST_F(Registry, SamePathTwiceChangesNothingAndKeepsTheFirstStamp) {
    const std::string path = m_dir.Write("a.bmp", "first");
    RecordingWatcher watcher;
    watcher.AddFile(path);
    const platform::FileVersion first = watcher.Files().at(0).m_version;
    // The size goes from 5 to 14 bytes, so a stamp read again would differ even if both writes
    // fell on the same time.
    WriteFile(path, "second, longer");
    watcher.AddFile(path);
    ASSERT_EQ(watcher.Files().size(), 1u);
    EXPECT_EQ(watcher.Files()[0].m_version, first);
    EXPECT_EQ(Uses(watcher), (Table{{Dir(), 1}}));
}

TEST_F(Registry, TwoSpellingsOfOneFileAreTwoRecordsInTwoDirectories) {
    RecordingWatcher watcher;
    watcher.AddFile(m_dir.Write("a.bmp", "a"));
    // The path is not normalised: "./" makes another key and another directory entry, although the
    // notifier would give both directories one watch.
    watcher.AddFile(Dir() + "./a.bmp");
    EXPECT_EQ(watcher.Files().size(), 2u);
    EXPECT_EQ(Uses(watcher), (Table{{Dir(), 1}, {Dir() + "./", 1}}));
}

TEST_F(Registry, KeysOrderByUnsignedBytesShorterFirst) {
    RecordingWatcher watcher;
    // These files need not exist to be registered. As unsigned bytes, Z is 0x5A, a is 0x61 and
    // 0xC3 comes last; compared as signed values, 0xC3 would be negative and come first.
    for (const char* path : {"/d/\xC3\xA9.bmp", "/d/b", "/d/ab", "/d/a", "/d/Z"}) {
        watcher.AddFile(path);
    }
    EXPECT_EQ(Keys(watcher),
              (std::vector<std::string>{"/d/Z", "/d/a", "/d/ab", "/d/b", "/d/\xC3\xA9.bmp"}));
}

TEST_F(Registry, FilesOfOneDirectoryShareItsEntryWithoutARestart) {
    RecordingWatcher watcher;
    ASSERT_TRUE(Watch(watcher, {File("mesh.skn")}));
    watcher.AddFile(File("head.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{Dir(), 2}}));
    // The running worker already covers this directory, so the second file raises only the use
    // count.
    EXPECT_EQ(watcher.WorkersStarted(), 1);
    EXPECT_EQ(watcher.LiveWorkers(), 1);
}

TEST_F(Registry, NewDirectoryIsAppendedAndRestartsOnlyARunningWorker) {
    const TempDir second;
    const TempDir third;
    RecordingWatcher watcher;
    watcher.AddFile(File("a.bmp"));
    watcher.AddFile(second.File("b.bmp"));
    EXPECT_EQ(watcher.WorkersStarted(), 0);
    EXPECT_FALSE(watcher.IsRunning());

    ASSERT_TRUE(StartAndSettle(watcher));
    // The earlier two directories were added before the start and cost no worker. This one arrives
    // while a worker runs, which makes the second start.
    watcher.AddFile(third.File("c.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{Dir(), 1}, {WatcherDir(second), 1}, {WatcherDir(third), 1}}));
    EXPECT_EQ(watcher.WorkersStarted(), 2);
    EXPECT_TRUE(watcher.IsRunning());
    // The replaced worker ends on its own stop request, which the new one did not take.
    EXPECT_TRUE(WaitUntil([&] { return watcher.LiveWorkers() == 1; }));
}

TEST_F(Registry, ReleaseGivesBackOneUseOncePerRegistration) {
    const TempDir second;
    RecordingWatcher watcher;
    watcher.AddFile(File("a.bmp"));
    watcher.AddFile(File("b.bmp"));
    watcher.AddFile(second.File("c.bmp"));

    watcher.ReleaseFile(File("a.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{Dir(), 1}, {WatcherDir(second), 1}}));
    // This registration's use is already given back. Taking another would bring the count from 1
    // to 0 and drop the directory while b.bmp still needs it.
    watcher.ReleaseFile(File("a.bmp"));
    watcher.ReleaseFile(File("unknown.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{Dir(), 1}, {WatcherDir(second), 1}}));
    // The last use goes, so the entry is removed and the second directory moves up to the front.
    watcher.ReleaseFile(File("b.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{WatcherDir(second), 1}}));
    // The released record stays, and registering it again takes its use back.
    EXPECT_EQ(watcher.Files().size(), 3u);
    watcher.AddFile(File("a.bmp"));
    // The directory comes back as a new entry at the end, behind the one that stayed, so a
    // position in this table is not a lasting handle.
    EXPECT_EQ(Uses(watcher), (Table{{WatcherDir(second), 1}, {Dir(), 1}}));
}
