// The queue of reads of saved files on a real decode worker, with real files: a burst of saves
// waits as one read, a read that a later save overtakes is let go of unshown, and a file that
// leaves use has its reads called off and is marked stale.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ImageFiles.h"
#include "ReloadQueue.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "platform/DecodeWorker.h"

using namespace kelo;

namespace {

// A 64 x 64 bitmap of one colour: its first pixel tells the saves apart.
std::vector<uint8_t> Bitmap(uint32_t rgb) {
    return EncodeBmp(TestImage::Pattern(64, 64, {rgb}));
}

uint32_t FirstPixel(const Image& image) {
    return static_cast<uint32_t>(image.rgba[0] << 16 | image.rgba[1] << 8 | image.rgba[2]);
}

// Holds the worker in a job of its own until Release, so that what the test asks meanwhile
// waits behind it as it would behind a long read.
class WorkerGate {
public:
    explicit WorkerGate(platform::DecodeWorker& worker) {
        worker.Post([open = m_open.get_future().share()] { open.wait(); }, nullptr);
    }
    ~WorkerGate() { Release(); }
    void Release() {
        if (!m_released.exchange(true)) {
            m_open.set_value();
        }
    }

private:
    std::promise<void> m_open;
    std::atomic<bool> m_released{false};
};

class ReloadQueueTest : public ::testing::Test {
protected:
    // The queue goes before the worker (its discards go to the worker), so no job that
    // reaches the queue may still be running when the test ends.
    void TearDown() override {
        LetReadGoOn();
        EXPECT_TRUE(m_worker.WaitForWork(kWaitDeadlineMs));
    }

    // Posts `read` as the scene does: the work on the worker, the completion taken here.
    void Post(const std::shared_ptr<ReloadRead>& read) {
        ++m_posted;
        m_worker.Post([this, read] { m_queue.Run(read); }, nullptr);
    }
    // Asks for a read of `path` after a change and posts it when one is due.
    void Changed(const std::string& path, bool mesh = false) {
        if (std::shared_ptr<ReloadRead> read = m_queue.Request(path, mesh)) {
            m_latest = read;
            Post(read);
        }
    }

    // The next read to begin stops before it reads its file until LetReadGoOn, as a long
    // read would still be under way; WaitForHeldRead waits until it has stopped there.
    void HoldNextRead() {
        std::lock_guard held(m_holdLock);
        m_holdNext = true;
    }
    bool WaitForHeldRead() {
        std::unique_lock held(m_holdLock);
        return m_holdChanged.wait_for(held, kWaitDeadline, [&] { return m_holding; });
    }
    void LetReadGoOn() {
        std::lock_guard held(m_holdLock);
        m_goOn = true;
        m_holdChanged.notify_all();
    }

    TempDir m_dir;
    std::atomic<int> m_discarded{0};
    std::mutex m_holdLock;
    std::condition_variable m_holdChanged;
    bool m_holdNext = false;
    bool m_holding = false;
    bool m_goOn = false;
    platform::DecodeWorker m_worker;
    ReloadQueue m_queue{[this](std::shared_ptr<void> object) {
                            ++m_discarded;
                            m_worker.Discard(std::move(object));
                        },
                        [this](ReloadRead& read) {
                            {
                                std::unique_lock held(m_holdLock);
                                if (std::exchange(m_holdNext, false)) {
                                    m_holding = true;
                                    m_holdChanged.notify_all();
                                    m_holdChanged.wait(held, [&] { return m_goOn; });
                                }
                            }
                            ReadForReload(read.path, read.mesh, read.result);
                        }};
    int m_posted = 0;
    std::shared_ptr<ReloadRead> m_latest;
};

}  // namespace

// Saves faster than the worker gets to them: one read waits for all of them and reads the last.
// A save seen twice (by the watch thread, then by the frame that takes it) asks for nothing more.
TEST_F(ReloadQueueTest, ABurstOfSavesWaitsAsOneReadThatReadsTheLastSave) {
    const std::string path = m_dir.File("Cskin.bmp");
    WriteFile(path, Bitmap(0x000000));
    {
        WorkerGate gate(m_worker);
        // Saved from another thread, each save told as the watch thread tells it.
        std::thread writer([&] {
            for (uint32_t save = 1; save <= 40; ++save) {
                WriteFile(path, Bitmap(save));
                Changed(path);
            }
        });
        writer.join();
        EXPECT_EQ(m_posted, 1);
        EXPECT_TRUE(m_queue.Pending(path));
    }
    ASSERT_TRUE(m_worker.WaitForWork(kWaitDeadlineMs));
    const std::shared_ptr<ReloadRead> read = m_queue.TakeFinished(m_latest);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->result.ok) << read->result.why;
    EXPECT_EQ(FirstPixel(read->result.image), 40u);
    EXPECT_FALSE(m_queue.Pending(path));
    // The frame then takes the last change too: it was read already.
    Changed(path);
    EXPECT_EQ(m_posted, 1);
    // A newer save is read again.
    WriteFile(path, Bitmap(41));
    Changed(path);
    EXPECT_EQ(m_posted, 2);
}

// A save that lands while the last one is being read makes that read void: it is let go of as
// soon as it ends, never handed out, and the read that follows shows the newer save.
TEST_F(ReloadQueueTest, AReadOvertakenByASaveIsLetGoOfUnshown) {
    const std::string path = m_dir.File("Cskin.bmp");
    WriteFile(path, Bitmap(0x111111));
    const std::shared_ptr<ReloadRead> first = m_queue.Request(path, false);
    ASSERT_NE(first, nullptr);
    // The read is under way, and stays so, until the next save has been seen.
    HoldNextRead();
    Post(first);
    ASSERT_TRUE(WaitForHeldRead());
    WriteFile(path, Bitmap(0x222222));
    const std::shared_ptr<ReloadRead> second = m_queue.Request(path, false);
    ASSERT_NE(second, nullptr);
    // Another save while the second waits joins it.
    WriteFile(path, Bitmap(0x333333));
    EXPECT_EQ(m_queue.Request(path, false), nullptr);
    LetReadGoOn();
    Post(second);
    ASSERT_TRUE(m_worker.WaitForWork(kWaitDeadlineMs));
    EXPECT_EQ(m_queue.TakeFinished(first), nullptr);
    const std::weak_ptr<ReloadRead> overtaken = first;
    const std::shared_ptr<ReloadRead> shown = m_queue.TakeFinished(second);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->result.ok) << shown->result.why;
    EXPECT_EQ(FirstPixel(shown->result.image), 0x333333u);
    // Nothing but the test holds the overtaken read: the worker let go of its own hold.
    EXPECT_EQ(overtaken.use_count(), 1);
}

// Stepping to other files calls off what is queued for the ones left: nothing of theirs is
// read or shown, and each is marked stale, once, to be read again when it is shown.
TEST_F(ReloadQueueTest, AFileThatLeavesUseHasItsReadsCalledOffAndIsStale) {
    struct Case {
        const char* what;
        // How far the read of the file left got before it left use.
        enum { Waiting, Finished } stage;
    };
    for (const Case& c :
         {Case{"read waiting", Case::Waiting}, Case{"read finished", Case::Finished}}) {
        SCOPED_TRACE(c.what);
        const std::string left = m_dir.File(std::string("left-") + c.what + ".bmp");
        const std::string kept = m_dir.File(std::string("kept-") + c.what + ".bmp");
        WriteFile(left, Bitmap(0x0000FF));
        WriteFile(kept, Bitmap(0x00FF00));
        std::shared_ptr<ReloadRead> leftRead;
        std::shared_ptr<ReloadRead> keptRead;
        {
            WorkerGate gate(m_worker);
            leftRead = m_queue.Request(left, false);
            keptRead = m_queue.Request(kept, false);
            ASSERT_NE(leftRead, nullptr);
            ASSERT_NE(keptRead, nullptr);
            Post(leftRead);
            Post(keptRead);
            if (c.stage == Case::Waiting) {
                m_queue.KeepOnly({kept});
            }
        }
        ASSERT_TRUE(m_worker.WaitForWork(kWaitDeadlineMs));
        if (c.stage == Case::Finished) {
            m_queue.KeepOnly({kept});
        } else {
            // Called off before it began: the file was never read.
            EXPECT_FALSE(leftRead->versioned);
            EXPECT_TRUE(leftRead->result.image.rgba.empty());
        }
        EXPECT_EQ(m_queue.TakeFinished(leftRead), nullptr);
        EXPECT_EQ(m_queue.Latest(left), nullptr);
        EXPECT_TRUE(m_queue.TakeStale(left));
        EXPECT_FALSE(m_queue.TakeStale(left));
        EXPECT_FALSE(m_queue.TakeStale(kept));
        const std::shared_ptr<ReloadRead> shown = m_queue.TakeFinished(keptRead);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(FirstPixel(shown->result.image), 0x00FF00u);
        m_queue.KeepOnly({});
    }
}

// A failed read speaks only once its file stayed as the read found it until the time given; a
// save meanwhile, or a change found when it is due, keeps it unsaid.
TEST_F(ReloadQueueTest, AHeldFailureSpeaksOnlyForAFileThatStayedAsItWasRead) {
    using Clock = ReloadQueue::Clock;
    struct Case {
        const char* what;
        bool savedAgainAfterHold;
        bool changeTold;
        bool speaks;
    };
    const Case cases[] = {
        {"the file stayed", false, false, true},
        {"saved again, the save told", true, true, false},
        {"saved again, not told yet", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_dir.File("Cbad.bmp");
        WriteFile(path, std::string(100, 'x'));
        Changed(path);
        ASSERT_TRUE(m_worker.WaitForWork(kWaitDeadlineMs));
        const std::shared_ptr<ReloadRead> failed = m_queue.TakeFinished(m_latest);
        ASSERT_NE(failed, nullptr);
        ASSERT_FALSE(failed->result.ok);
        const Clock::time_point due = Clock::now() + std::chrono::seconds(60);
        m_queue.HoldFailure(*failed, "Cbad.bmp: " + failed->result.why, due);
        EXPECT_TRUE(m_queue.DueFailures(due - std::chrono::seconds(1)).empty());
        if (c.savedAgainAfterHold) {
            WriteFile(path, Bitmap(0x444444));
        }
        if (c.changeTold) {
            Changed(path);
        }
        const std::vector<std::string> said = m_queue.DueFailures(due);
        EXPECT_EQ(said.size(), c.speaks ? 1u : 0u);
        // Said once at most.
        EXPECT_TRUE(m_queue.DueFailures(due + std::chrono::seconds(1)).empty());
        ASSERT_TRUE(m_worker.WaitForWork(kWaitDeadlineMs));
        m_queue.Forget(path);
    }
}
