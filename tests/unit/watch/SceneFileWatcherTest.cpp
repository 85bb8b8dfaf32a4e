#include <gtest/gtest.h>

#include <filesystem>

#include "ProcessThreads.h"
#include "WatchFixture.h"
#include "platform/MessageBox.h"
#include "watch/CSceneFileWatcher.h"

using namespace kelo;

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

// Boxes are captured, and the changed event is there for the watchers that signal it.
class SceneFileWatcher : public WatchFixture {
protected:
    // A removal told to the owner becomes a box naming the file, as the viewer asks for one:
    // the box waits for the (test's) UI thread while it is held.
    static void BoxOnRemoval(CSceneFileWatcher& watcher) {
        watcher.SetOnRemoved([](const std::string& path) {
            platform::ShowMessageBox(path, "removed", platform::MB_OK, true);
        });
    }

    platform::MessageBoxCapture m_boxes;
    platform::Event m_changed{platform::ResetMode::Manual};
};

}  // namespace

TEST_F(SceneFileWatcher, ModifiedFileIsHandedOverOnceAndSignalsUntilTaken) {
    const std::string path = m_dir.Write("head.bmp", "a");
    CSceneFileWatcher watcher;
    BoxOnRemoval(watcher);
    watcher.m_hChangedEvent = &m_changed;
    ASSERT_TRUE(Watch(watcher, {path}));
    EXPECT_FALSE(m_changed.Wait(0));

    SaveByRename(path, "b");
    ASSERT_TRUE(m_changed.Wait(kWaitDeadlineMs));
    EXPECT_EQ(watcher.TakeChangedFiles(), std::vector<std::string>{path});
    EXPECT_FALSE(m_changed.Wait(0));
    // Taken is taken: the next frame does not reload it again.
    EXPECT_TRUE(watcher.TakeChangedFiles().empty());
}

// A mesh and its texture exported together: both names are handed over, however many
// reports come before the frame takes them, each once.
TEST_F(SceneFileWatcher, EveryChangedNameIsKeptUntilTakenEachOnce) {
    const std::string mesh = m_dir.Write("m-a-HEAD-01.skn", "a");
    const std::string texture = m_dir.Write("a.bmp", "a");
    CSceneFileWatcher watcher;
    BoxOnRemoval(watcher);
    watcher.m_hChangedEvent = &m_changed;
    ASSERT_TRUE(Watch(watcher, {mesh, texture}));

    SaveByRename(texture, "t2");
    ASSERT_TRUE(WaitUntilRecorded(watcher, texture));
    SaveByRename(mesh, "m2");
    ASSERT_TRUE(WaitUntilRecorded(watcher, mesh));
    SaveByRename(texture, "t3");
    ASSERT_TRUE(WaitUntilRecorded(watcher, texture));
    ASSERT_TRUE(m_changed.Wait(0));
    EXPECT_EQ(watcher.TakeChangedFiles(), (std::vector<std::string>{texture, mesh}));
}

// Only the shown mesh and texture are the user's concern when they go; a file visited
// earlier is only noted.
TEST_F(SceneFileWatcher, OnlyFilesInUseHaveTheirRemovalTold) {
    const std::string shown = m_dir.Write("shown.bmp", "a");
    const std::string earlier = m_dir.Write("earlier.bmp", "b");
    CSceneFileWatcher watcher;
    BoxOnRemoval(watcher);
    watcher.SetFilesInUse({shown});
    ASSERT_TRUE(Watch(watcher, {shown, earlier}));

    fs::remove(earlier);
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<CWatchedFile> files = watcher.Files();
        const CWatchedFile* f = Find(files, earlier);
        return f != nullptr && !f->m_bPresent;
    }));
    EXPECT_EQ(m_boxes.Count(), 0u);
    fs::remove(shown);
    ASSERT_TRUE(m_boxes.WaitForCount(1, kWaitDeadlineMs));
    EXPECT_EQ(m_boxes.Boxes()[0].text, shown);
}

TEST_F(SceneFileWatcher, ARemovedFileIsToldOnce) {
    const std::string path = m_dir.Write("head.bmp", "a");
    const std::string other = m_dir.Write("other.bmp", "o");
    CSceneFileWatcher watcher;
    BoxOnRemoval(watcher);
    ASSERT_TRUE(Watch(watcher, {path, other}));

    fs::remove(path);
    ASSERT_TRUE(m_boxes.WaitForCount(1, kWaitDeadlineMs));
    EXPECT_EQ(m_boxes.Boxes()[0].text, path);

    SaveByRename(other, "o2");
    ASSERT_TRUE(WaitUntilRecorded(watcher, other));
    EXPECT_EQ(m_boxes.Count(), 1u);
}

TEST_F(SceneFileWatcher, TwoFilesChangedBetweenWakeUpsReportInKeyOrderAndBothAreHandedOver) {
    const std::string gone = m_dir.Write("0gone.bmp", "x");
    const std::string a = m_dir.Write("a.bmp", "x");
    const std::string b = m_dir.Write("b.bmp", "x");
    OrderedSceneWatcher watcher;
    BoxOnRemoval(watcher);
    watcher.m_hChangedEvent = &m_changed;
    ASSERT_TRUE(Watch(watcher, {b, a, gone}));

    // The open box holds the worker inside a wake-up while both files change.
    m_boxes.Hold();
    fs::remove(gone);
    ASSERT_TRUE(m_boxes.WaitForCount(1, kWaitDeadlineMs));
    SaveByRename(b, "b2");
    SaveByRename(a, "a2");
    m_boxes.Release();

    ASSERT_TRUE(WaitUntil([&] { return watcher.Modified().size() >= 2; }));
    EXPECT_EQ(watcher.Modified(), (std::vector<std::string>{a, b}));
    ASSERT_TRUE(m_changed.Wait(0));
    EXPECT_EQ(watcher.TakeChangedFiles(), (std::vector<std::string>{a, b}));
}

TEST_F(SceneFileWatcher, NullChangedEventDropsModifiedReportsButStillTellsRemovals) {
    const std::string a = m_dir.Write("a.bmp", "a");
    const std::string b = m_dir.Write("b.bmp", "b");
    CSceneFileWatcher watcher;
    BoxOnRemoval(watcher);
    ASSERT_TRUE(Watch(watcher, {a, b}));

    SaveByRename(a, "a2");
    ASSERT_TRUE(WaitUntilRecorded(watcher, a));
    EXPECT_TRUE(watcher.TakeChangedFiles().empty());
    fs::remove(b);
    EXPECT_TRUE(m_boxes.WaitForCount(1, kWaitDeadlineMs));
}

TEST_F(SceneFileWatcher, StopWhileTheRemovalBoxIsOpenEndsTheWorkerAfterTheBoxCloses) {
    const std::string path = m_dir.Write("a.bmp", "a");
    CSceneFileWatcher watcher;
    BoxOnRemoval(watcher);
    ASSERT_TRUE(Watch(watcher, {path}));
    m_boxes.Hold();
    fs::remove(path);
    ASSERT_TRUE(m_boxes.WaitForCount(1, kWaitDeadlineMs));

    watcher.Stop();
    EXPECT_EQ(watcher.LiveWorkers(), 1);
    m_boxes.Release();
    EXPECT_TRUE(WaitUntil([&] { return watcher.LiveWorkers() == 0; }));
}

TEST_F(SceneFileWatcher, DestructionWithTheRemovalBoxOpenReturnsAndLeavesTheWorkerToEnd) {
    const std::string path = m_dir.Write("a.bmp", "a");
    auto watcher = std::make_unique<CSceneFileWatcher>();
    BoxOnRemoval(*watcher);
    watcher->m_hChangedEvent = &m_changed;
    ASSERT_TRUE(Watch(*watcher, {path}));
    m_boxes.Hold();
    fs::remove(path);
    ASSERT_TRUE(m_boxes.WaitForCount(1, kWaitDeadlineMs));

    // The UI thread destroys the watcher while the worker waits for it to close the box.
    std::atomic<bool> destroyed{false};
    std::thread ui([&] {
        watcher.reset();
        destroyed = true;
    });
    const bool returned = WaitUntil([&] { return destroyed.load(); });
    m_boxes.Release();
    ui.join();
    EXPECT_TRUE(returned) << "destruction waited for the box";
    // The left worker touches nothing of the watcher when the box closes, and ends.
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed(CFileWatcher::kThreadName) == 0; }));
}
