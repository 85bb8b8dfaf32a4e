// The decode worker does the work on its own thread, one job at a time in posting order, and
// hands each completion to the owner's thread only when the owner asks.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ProcessThreads.h"
#include "WaitUntil.h"
#include "platform/DecodeWorker.h"

using namespace kelo;

TEST(DecodeWorker, WorkRunsOffTheOwnersThreadInOrderAndCompletionsOnlyWhenAsked) {
    platform::DecodeWorker worker;
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<int> worked;
    std::vector<int> done;
    std::atomic<bool> offThread{true};
    for (int job = 0; job < 5; ++job) {
        worker.Post(
            [&, job] {
                offThread = offThread && std::this_thread::get_id() != owner;
                worked.push_back(job);
            },
            [&, job] {
                EXPECT_EQ(std::this_thread::get_id(), owner);
                done.push_back(job);
            });
    }
    EXPECT_EQ(worker.Unfinished(), 5);
    ASSERT_TRUE(worker.WaitForWork(kWaitDeadlineMs));
    EXPECT_TRUE(done.empty()) << "no completion before RunFinished";
    EXPECT_EQ(worker.Unfinished(), 5);
    EXPECT_EQ(worker.RunFinished(), 5);
    EXPECT_EQ(worked, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(done, worked);
    EXPECT_TRUE(offThread);
    EXPECT_EQ(worker.Unfinished(), 0);
    EXPECT_EQ(worker.RunFinished(), 0);
}

// What the owner lets go of is freed at once on a thread of its own: neither behind a job under
// way and the queue after it, nor on the owner's thread; what is left at the end is freed too.
TEST(DecodeWorker, DiscardedObjectsAreFreedAtOnceOffTheOwnersThread) {
    std::atomic<bool> open{false};
    std::atomic<int> freed{0};
    std::atomic<bool> freedElsewhere{true};
    const std::thread::id owner = std::this_thread::get_id();
    struct Tracked {
        std::atomic<int>* freed;
        std::atomic<bool>* elsewhere;
        std::thread::id owner;
        ~Tracked() {
            *elsewhere = *elsewhere && std::this_thread::get_id() != owner;
            ++*freed;
        }
    };
    {
        platform::DecodeWorker worker;
        for (int job = 0; job < 3; ++job) {
            worker.Post([&] { WaitUntil([&] { return open.load(); }); }, nullptr);
        }
        worker.Discard(std::make_shared<Tracked>(&freed, &freedElsewhere, owner));
        EXPECT_TRUE(WaitUntil([&] { return freed.load() == 1; }));
        EXPECT_GT(worker.Unfinished(), 0) << "the jobs were still under way";
        // Both threads carry their names, for ps -L and debuggers (the job thread names
        // itself once it runs, which may come after the posts).
        EXPECT_TRUE(WaitUntil([] {
            return ThreadsNamed(platform::DecodeWorker::kThreadName) == 1 &&
                   ThreadsNamed(platform::DecodeWorker::kFreeingThreadName) == 1;
        }));
        open = true;
        ASSERT_TRUE(worker.WaitForWork(kWaitDeadlineMs));
        for (int i = 0; i < 20; ++i) {
            worker.Discard(std::make_shared<Tracked>(&freed, &freedElsewhere, owner));
        }
    }
    EXPECT_EQ(freed.load(), 21);
    EXPECT_TRUE(freedElsewhere.load());
}
