#pragma once
// One thread that does slow work (decoding an image, parsing a mesh) away from the thread
// that draws, and hands each result back to it. Jobs run one at a time in the order they
// were posted; each job's completion runs later on the owner's thread, inside RunFinished.
// A second thread lets go of what the owner no longer needs (a replaced mesh or image), so
// that freeing waits neither on the drawing thread nor behind the jobs.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kelo::platform {

class DecodeWorker {
public:
    // The names its two threads carry (see ThreadName.h).
    static constexpr const char* kThreadName = "kelo-decode";
    static constexpr const char* kFreeingThreadName = "kelo-free";

    // No thread yet: the first Post starts it.
    DecodeWorker();
    // One that never starts a thread: work runs inside Post (its completion still waits for
    // RunFinished) and what is discarded is freed at once, for an owner that has no use for
    // work off to the side (a scene drawing single frames).
    struct InPlace {};
    explicit DecodeWorker(InPlace);
    // Lets the job under way finish and ends the thread; jobs not started are dropped and
    // no completion runs any more.
    ~DecodeWorker();
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // Queues `work` for the worker thread and `done` for the owner's next RunFinished after
    // it. `work` must not touch what the owner's thread uses meanwhile. When no thread can be
    // started, `work` runs here and now, and `done` still waits for RunFinished.
    void Post(std::function<void()> work, std::function<void()> done);
    // Runs, on the calling thread, the completions of the jobs whose work has finished, in
    // posting order. Returns how many ran.
    int RunFinished();
    // Jobs posted whose completion has not run yet.
    [[nodiscard]] int Unfinished() const;
    // Waits up to `timeoutMs` until every job posted so far has finished its work (its
    // completion may still be waiting). False on time-out.
    bool WaitForWork(int timeoutMs) const;
    // Lets go of `object` on the freeing thread, at once: the last holder's destructor runs
    // there. Without a thread it is let go of here.
    void Discard(std::shared_ptr<void> object);
    // Called on the worker thread each time a job's work has finished, so that the owner can
    // be woken to run its completion (null: nobody is called). Once this returns, the one
    // set before is never called again.
    void SetOnWorkDone(std::function<void()> onDone);

private:
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
    };
    void Run();
    void RunDiscards();

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    // Jobs not started, in order; whether one is under way; completions waiting, in order.
    std::deque<Job> m_todo;
    bool m_working = false;
    std::deque<std::function<void()>> m_finished;
    bool m_stopping = false;
    bool m_inPlace = false;
    std::function<void()> m_onDone;
    std::thread m_thread;
    std::deque<std::shared_ptr<void>> m_discards;
    std::condition_variable m_discardsChanged;
    std::thread m_discarder;
};

}  // namespace kelo::platform
