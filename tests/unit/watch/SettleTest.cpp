// A change is reported once its writer is done: a close after writing or a rename onto the
// name says so at once, quiet for the settle time says so otherwise, and a file that is gone
// only for a moment was saved, not removed. Links report changes of the file they lead to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "WatchFixture.h"

using namespace kelo;

namespace fs = std::filesystem;
using namespace watchtest;

namespace {

// Long enough that no test waits for it: what a test sees before it is the close's doing.
constexpr int64_t kNever = 3'600'000;

class Settle : public WatchFixture {
protected:
    // Waits until the watcher has seen a change of `path` that it holds back.
    bool WaitUntilSettling(const CFileWatcher& watcher, const std::string& path) const {
        return WaitUntil([&] {
            const std::vector<CWatchedFile> files = watcher.Files();
            const CWatchedFile* f = Find(files, path);
            return f != nullptr && (f->m_settleUntil != 0 || f->m_goneSince != 0);
        });
    }
};

// A file written through one descriptor that the test closes when it chooses.
class OpenWriter {
public:
    explicit OpenWriter(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    ~OpenWriter() { Close(); }
    OpenWriter(const OpenWriter&) = delete;
    OpenWriter& operator=(const OpenWriter&) = delete;
    [[nodiscard]] bool Valid() const { return m_file != nullptr; }
    void Write(const std::string& bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), m_file);
        std::fflush(m_file);
    }
    void Close() {
        if (m_file != nullptr) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }

private:
    std::FILE* m_file;
};

}  // namespace

TEST_F(Settle, AFileStillOpenIsHeldBackUntilItsWriterClosesIt) {
    const std::string path = m_dir.Write("skin.bmp", "old");
    RecordingWatcher watcher;
    watcher.SetSettleTimes({kNever, CFileWatcher::kCloseSettleMs, kNever});
    ASSERT_TRUE(Watch(watcher, {path}));

    OpenWriter writer(path);
    ASSERT_TRUE(writer.Valid());
    writer.Write("first half ");
    ASSERT_TRUE(WaitUntilSettling(watcher, path));
    // Counted before the write, so that the look the write causes cannot slip in unnoticed.
    const int examined = watcher.Examinations();
    writer.Write("second half");
    // Seen twice now and still not reported: the writer has not said it is done.
    ASSERT_TRUE(WaitUntil([&] { return watcher.Examinations() > examined; }));
    EXPECT_TRUE(watcher.Reports().empty());

    writer.Close();
    ASSERT_TRUE(watcher.WaitForReports(1));
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_MODIFIED, path}));
    ASSERT_TRUE(WaitUntilRecorded(watcher, path));
    EXPECT_EQ(watcher.SettlingFiles(), 0);
    EXPECT_EQ(watcher.Reports().size(), 1u);
}

// Each way of saving is reported once, with what the save left, and never as a removal,
// under the settle times the program uses.
TEST_F(Settle, EachSaveStyleIsOneModifiedReportOfItsFinalContent) {
    const struct {
        const char* how;
        std::function<void(const std::string&)> save;
    } cases[] = {
        {"in place", [](const std::string& p) { WriteFile(p, "in place"); }},
        {"by rename", [](const std::string& p) { SaveByRename(p, "by rename"); }},
        {"delete, then create",
         [](const std::string& p) {
             fs::remove(p);
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             WriteFile(p, "created anew");
         }},
        {"in pieces with pauses shorter than the settle time, never closed until the end",
         [](const std::string& p) {
             OpenWriter writer(p);
             for (int piece = 0; piece < 4; ++piece) {
                 writer.Write("piece ");
                 std::this_thread::sleep_for(std::chrono::milliseconds(60));
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const TempDir dir;
        const std::string path = dir.Write("skin.bmp", "old");
        RecordingWatcher watcher;
        ASSERT_TRUE(Watch(watcher, {path}));
        c.save(path);
        ASSERT_TRUE(watcher.WaitForReports(1));
        ASSERT_TRUE(WaitUntilRecorded(watcher, path));
        ASSERT_TRUE(WaitUntil([&] { return watcher.SettlingFiles() == 0; }));
        EXPECT_EQ(watcher.Reports(), (std::vector<Report>{{FILE_EVENT_MODIFIED, path}}));
    }
}

TEST_F(Settle, AWriterThatNeverClosesIsReadOnceTheSettleTimeHasPassed) {
    const std::string path = m_dir.Write("skin.bmp", "old");
    RecordingWatcher watcher;
    watcher.SetSettleTimes({50, CFileWatcher::kCloseSettleMs, CFileWatcher::kRemovalSettleMs});
    ASSERT_TRUE(Watch(watcher, {path}));
    OpenWriter writer(path);
    writer.Write("written and left open");
    ASSERT_TRUE(watcher.WaitForReports(1));
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_MODIFIED, path}));
    EXPECT_TRUE(WaitUntilRecorded(watcher, path));
}

TEST_F(Settle, AFileBackWithinTheRemovalSettleTimeIsASaveAndOneThatStaysAwayIsRemoved) {
    const std::string back = m_dir.Write("back.bmp", "a");
    const std::string gone = m_dir.Write("gone.bmp", "b");
    RecordingWatcher watcher;
    watcher.SetSettleTimes({CFileWatcher::kChangeSettleMs, CFileWatcher::kCloseSettleMs, kNever});
    ASSERT_TRUE(Watch(watcher, {back, gone}));

    fs::remove(back);
    ASSERT_TRUE(WaitUntilSettling(watcher, back));
    WriteFile(back, "saved anew");
    ASSERT_TRUE(watcher.WaitForReports(1));
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_MODIFIED, back}));

    // Away for longer than the settle time: removed, once.
    watcher.SetSettleTimes({CFileWatcher::kChangeSettleMs, CFileWatcher::kCloseSettleMs, 50});
    fs::remove(gone);
    ASSERT_TRUE(watcher.WaitForReports(2));
    EXPECT_EQ(watcher.Reports()[1], (Report{FILE_EVENT_REMOVED, gone}));
    ASSERT_TRUE(WaitUntil([&] { return watcher.SettlingFiles() == 0; }));
    EXPECT_EQ(watcher.Reports().size(), 2u);
}

// Saving the file a link leads to changes nothing in the link's own directory: the target's
// directory is watched too, and the change is reported under the link's name.
TEST_F(Settle, ALinkReportsSavesOfTheFileItLeadsTo) {
    const TempDir targets;
    const std::string target = targets.Write("real skin.bmp", "old");
    const std::string link = File("skin.bmp");
    fs::create_symlink(target, link);
    RecordingWatcher watcher;
    ASSERT_TRUE(Watch(watcher, {link}));
    const std::vector<WatchedDirectory> dirs = watcher.Directories();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[1].strPath, WatcherDir(targets));

    WriteFile(target, "saved in place");
    ASSERT_TRUE(watcher.WaitForReports(1));
    EXPECT_EQ(watcher.Reports()[0], (Report{FILE_EVENT_MODIFIED, link}));
    SaveByRename(target, "saved by rename");
    ASSERT_TRUE(watcher.WaitForReports(2));
    EXPECT_EQ(watcher.Reports()[1], (Report{FILE_EVENT_MODIFIED, link}));

    // Both directories are given back with the file.
    watcher.ReleaseFile(link);
    EXPECT_TRUE(watcher.Directories().empty());
}
