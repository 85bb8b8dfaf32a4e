#include <gtest/gtest.h>

#include "WatchTestSupport.h"
#include "watch/CFileWatcher.h"

using watchtest::RecordingWatcher;
using watchtest::TempDir;
using watchtest::WriteFile;

namespace {

std::vector<std::pair<std::string, int>> Uses(const CFileWatcher& watcher) {
    std::vector<std::pair<std::string, int>> result;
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

}  // namespace

TEST(CWatchedFile, SplitsOnTheLastSlashOnly) {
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
    TempDir temp;
    WriteFile(temp.File("a.bmp"), "12345");
    const CWatchedFile present(temp.File("a.bmp"));
    EXPECT_TRUE(present.m_bPresent);
    EXPECT_EQ(present.m_version.stamp.size, 5);
    const platform::FileVersion version = watchtest::VersionOf(temp.File("a.bmp"));
    EXPECT_EQ(present.m_version, version);
    EXPECT_EQ(present.m_lastWrite, platform::ToCalendarSeconds(version.stamp.seconds));

    const CWatchedFile absent(temp.File("missing.bmp"));
    EXPECT_FALSE(absent.m_bPresent);
    EXPECT_EQ(absent.m_lastWrite, 0);
}

TEST(Registry, SamePathTwiceChangesNothingAndKeepsTheFirstStamp) {
    TempDir temp;
    const std::string path = temp.File("a.bmp");
    WriteFile(path, "first");
    RecordingWatcher watcher;
    watcher.AddFile(path);
    const platform::FileVersion first = watcher.Files().at(0).m_version;
    WriteFile(path, "second, longer");
    watcher.AddFile(path);
    ASSERT_EQ(watcher.Files().size(), 1u);
    EXPECT_EQ(watcher.Files()[0].m_version, first);
    EXPECT_EQ(Uses(watcher), (std::vector<std::pair<std::string, int>>{{temp.Dir(), 1}}));
}

TEST(Registry, TwoSpellingsOfOneFileAreTwoRecordsInTwoDirectories) {
    TempDir temp;
    WriteFile(temp.File("a.bmp"), "a");
    RecordingWatcher watcher;
    watcher.AddFile(temp.File("a.bmp"));
    watcher.AddFile(temp.Dir() + "./a.bmp");
    EXPECT_EQ(watcher.Files().size(), 2u);
    EXPECT_EQ(Uses(watcher),
              (std::vector<std::pair<std::string, int>>{{temp.Dir(), 1}, {temp.Dir() + "./", 1}}));
}

TEST(Registry, KeysOrderByUnsignedBytesShorterFirst) {
    RecordingWatcher watcher;
    for (const char* path : {"/d/\xC3\xA9.bmp", "/d/b", "/d/ab", "/d/a", "/d/Z"}) {
        watcher.AddFile(path);
    }
    EXPECT_EQ(Keys(watcher),
              (std::vector<std::string>{"/d/Z", "/d/a", "/d/ab", "/d/b", "/d/\xC3\xA9.bmp"}));
}

TEST(Registry, FilesOfOneDirectoryShareItsEntryWithoutARestart) {
    TempDir temp;
    RecordingWatcher watcher;
    watcher.AddFile(temp.File("mesh.skn"));
    ASSERT_TRUE(watcher.StartAndSettle());
    watcher.AddFile(temp.File("head.bmp"));
    EXPECT_EQ(Uses(watcher), (std::vector<std::pair<std::string, int>>{{temp.Dir(), 2}}));
    EXPECT_EQ(watcher.WorkersStarted(), 1);
    EXPECT_EQ(watcher.LiveWorkers(), 1);
}

TEST(Registry, NewDirectoryIsAppendedAndRestartsOnlyARunningWorker) {
    TempDir first;
    TempDir second;
    TempDir third;
    RecordingWatcher watcher;
    watcher.AddFile(first.File("a.bmp"));
    watcher.AddFile(second.File("b.bmp"));
    EXPECT_EQ(watcher.WorkersStarted(), 0);
    EXPECT_FALSE(watcher.IsRunning());

    ASSERT_TRUE(watcher.StartAndSettle());
    watcher.AddFile(third.File("c.bmp"));
    EXPECT_EQ(Uses(watcher), (std::vector<std::pair<std::string, int>>{
                                 {first.Dir(), 1}, {second.Dir(), 1}, {third.Dir(), 1}}));
    EXPECT_EQ(watcher.WorkersStarted(), 2);
    EXPECT_TRUE(watcher.IsRunning());
    // The replaced worker ends on its own stop request, which the new one did not take.
    EXPECT_TRUE(watchtest::WaitUntil([&] { return watcher.LiveWorkers() == 1; }));
}

TEST(Registry, ReleaseGivesBackOneUseOncePerRegistration) {
    TempDir first;
    TempDir second;
    RecordingWatcher watcher;
    watcher.AddFile(first.File("a.bmp"));
    watcher.AddFile(first.File("b.bmp"));
    watcher.AddFile(second.File("c.bmp"));
    using Table = std::vector<std::pair<std::string, int>>;

    watcher.ReleaseFile(first.File("a.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{first.Dir(), 1}, {second.Dir(), 1}}));
    watcher.ReleaseFile(first.File("a.bmp"));
    watcher.ReleaseFile(first.File("unknown.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{first.Dir(), 1}, {second.Dir(), 1}}));
    watcher.ReleaseFile(first.File("b.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{second.Dir(), 1}}));
    // The released record stays, and registering it again takes its use back.
    EXPECT_EQ(watcher.Files().size(), 3u);
    watcher.AddFile(first.File("a.bmp"));
    EXPECT_EQ(Uses(watcher), (Table{{second.Dir(), 1}, {first.Dir(), 1}}));
}
