#include <gtest/gtest.h>

#include <filesystem>

#include "WatchTestSupport.h"
#include "platform/MessageBox.h"
#include "watch/CSceneFileWatcher.h"

namespace fs = std::filesystem;
using namespace watchtest;

namespace {

// The scene's watcher, also keeping the order of its reports.
class OrderedSceneWatcher : public CSceneFileWatcher {
public:
    ~OrderedSceneWatcher() override { StopAndWaitForWorkers(); }
    [[nodiscard]] std::vector<std::string> Modified() const {
        std::lock_guard lock(m_mutex);
        return m_modified;
    }

protected:
    void OnFileEvent(int kind, const std::string& path) override {
        if (kind == FILE_EVENT_MODIFIED) {
            std::lock_guard lock(m_mutex);
            m_modified.push_back(path);
        }
        CSceneFileWatcher::OnFileEvent(kind, path);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_modified;
};

bool StartAndSettle(CFileWatcher& watcher) {
    const int target = watcher.Examinations() + static_cast<int>(watcher.Directories().size());
    watcher.Start();
    return WaitUntil([&] { return watcher.Examinations() >= target; });
}

}  // namespace

TEST(SceneFileWatcher, ModifiedFileFillsTheSlotAndSignalsUntilTaken) {
    const TempDir temp;
    const std::string path = temp.File("head.bmp");
    WriteFile(path, "a");
    platform::Event changed(platform::ResetMode::Manual);
    CSceneFileWatcher watcher;
    watcher.m_hChangedEvent = &changed;
    watcher.AddFile(path);
    ASSERT_TRUE(StartAndSettle(watcher));
    EXPECT_FALSE(changed.Wait(0));

    SaveByRename(path, "b");
    ASSERT_TRUE(changed.Wait(kDeadlineMs));
    EXPECT_EQ(watcher.GetChangedFile(), path);
    EXPECT_FALSE(changed.Wait(0));
}

TEST(SceneFileWatcher, RemovedFileShowsOneBoxOwnedByTheMainWindow) {
    const TempDir temp;
    const std::string path = temp.File("head.bmp");
    WriteFile(path, "a");
    WriteFile(temp.File("other.bmp"), "o");
    platform::MessageBoxCapture boxes;
    CSceneFileWatcher watcher;
    watcher.AddFile(path);
    watcher.AddFile(temp.File("other.bmp"));
    ASSERT_TRUE(StartAndSettle(watcher));

    fs::remove(path);
    ASSERT_TRUE(boxes.WaitForCount(1, kDeadlineMs));
    const platform::MessageBoxRequest box = boxes.Boxes()[0];
    EXPECT_EQ(box.text, "File " + path + " is removed.");
    EXPECT_EQ(box.caption, "KeloViewer");
    EXPECT_EQ(box.style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_TRUE(box.ownedByMainWindow);

    SaveByRename(temp.File("other.bmp"), "o2");
    ASSERT_TRUE(WaitUntilRecorded(watcher, temp.File("other.bmp")));
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST(SceneFileWatcher, TwoFilesChangedBetweenWakeUpsReportInKeyOrderAndTheSlotKeepsTheLatest) {
    const TempDir temp;
    const std::string gone = temp.File("0gone.bmp");
    const std::string a = temp.File("a.bmp");
    const std::string b = temp.File("b.bmp");
    for (const std::string& p : {gone, a, b}) {
        WriteFile(p, "x");
    }
    platform::MessageBoxCapture boxes;
    platform::Event changed(platform::ResetMode::Manual);
    OrderedSceneWatcher watcher;
    watcher.m_hChangedEvent = &changed;
    watcher.AddFile(b);
    watcher.AddFile(a);
    watcher.AddFile(gone);
    ASSERT_TRUE(StartAndSettle(watcher));

    // The open box holds the worker inside a wake-up while both files change.
    boxes.Hold();
    fs::remove(gone);
    ASSERT_TRUE(boxes.WaitForCount(1, kDeadlineMs));
    SaveByRename(b, "b2");
    SaveByRename(a, "a2");
    boxes.Release();

    ASSERT_TRUE(WaitUntil([&] { return watcher.Modified().size() >= 2; }));
    EXPECT_EQ(watcher.Modified(), (std::vector<std::string>{a, b}));
    ASSERT_TRUE(changed.Wait(0));
    EXPECT_EQ(watcher.GetChangedFile(), b);
}

TEST(SceneFileWatcher, NullChangedEventDropsModifiedReportsButStillShowsRemovals) {
    const TempDir temp;
    const std::string a = temp.File("a.bmp");
    const std::string b = temp.File("b.bmp");
    WriteFile(a, "a");
    WriteFile(b, "b");
    platform::MessageBoxCapture boxes;
    CSceneFileWatcher watcher;
    watcher.AddFile(a);
    watcher.AddFile(b);
    ASSERT_TRUE(StartAndSettle(watcher));

    SaveByRename(a, "a2");
    ASSERT_TRUE(WaitUntilRecorded(watcher, a));
    EXPECT_EQ(watcher.GetChangedFile(), "");
    fs::remove(b);
    EXPECT_TRUE(boxes.WaitForCount(1, kDeadlineMs));
}

TEST(SceneFileWatcher, StopWhileTheRemovalBoxIsOpenEndsTheWorkerAfterTheBoxCloses) {
    const TempDir temp;
    const std::string path = temp.File("a.bmp");
    WriteFile(path, "a");
    platform::MessageBoxCapture boxes;
    CSceneFileWatcher watcher;
    watcher.AddFile(path);
    ASSERT_TRUE(StartAndSettle(watcher));
    boxes.Hold();
    fs::remove(path);
    ASSERT_TRUE(boxes.WaitForCount(1, kDeadlineMs));

    watcher.Stop();
    EXPECT_EQ(watcher.LiveWorkers(), 1);
    boxes.Release();
    EXPECT_TRUE(WaitUntil([&] { return watcher.LiveWorkers() == 0; }));
}

TEST(SceneFileWatcher, DestructionWithTheRemovalBoxOpenReturnsAndLeavesTheWorkerToEnd) {
    const TempDir temp;
    const std::string path = temp.File("a.bmp");
    WriteFile(path, "a");
    platform::MessageBoxCapture boxes;
    platform::Event changed(platform::ResetMode::Manual);
    auto watcher = std::make_unique<CSceneFileWatcher>();
    watcher->m_hChangedEvent = &changed;
    watcher->AddFile(path);
    ASSERT_TRUE(StartAndSettle(*watcher));
    boxes.Hold();
    fs::remove(path);
    ASSERT_TRUE(boxes.WaitForCount(1, kDeadlineMs));

    // The UI thread destroys the watcher while the worker waits for it to close the box.
    std::atomic<bool> destroyed{false};
    std::thread ui([&] {
        watcher.reset();
        destroyed = true;
    });
    const bool returned = WaitUntil([&] { return destroyed.load(); });
    boxes.Release();
    ui.join();
    EXPECT_TRUE(returned) << "destruction waited for the box";
    // The left worker touches nothing of the watcher when the box closes, and ends.
    EXPECT_TRUE(WaitUntil([] { return CFileWatcher::LiveWorkerThreads() == 0; }));
}
