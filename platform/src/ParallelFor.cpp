#include "platform/ParallelFor.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kelo::platform::detail {

namespace {

// One call's parts. Every field is guarded by the threads' lock; a call returns only once
// every part it handed out is finished, and a call's batch leaves the queue when its last
// part is handed out, so no thread touches a batch after its call has returned.
struct Batch {
    void (*run)(const void*, unsigned);
    const void* context;
    unsigned count;
    unsigned next = 0;
    unsigned finished = 0;
};

class PartThreads {
public:
    // Never destroyed: a call still under way on another thread while the program exits
    // must not find the threads' lock gone. The threads end with the process.
    static PartThreads& Shared() {
        static PartThreads* const threads = new PartThreads;
        return *threads;
    }

    void Run(Batch& batch) {
        std::unique_lock lock(m_lock);
        StartThreadsLocked();
        m_batches.push_back(&batch);
        const size_t helpers = std::min<size_t>(batch.count - 1, m_threads.size());
        for (size_t i = 0; i < helpers; ++i) {
            m_wake.notify_one();
        }
        while (batch.next < batch.count) {
            const unsigned k = TakeLocked(batch);
            lock.unlock();
            batch.run(batch.context, k);
            lock.lock();
            ++batch.finished;
        }
        m_done.wait(lock, [&] { return batch.finished == batch.count; });
    }

private:
    PartThreads() = default;

    // Takes the next part of `batch`, which has one left; its last part takes it out of the
    // queue.
    unsigned TakeLocked(Batch& batch) {
        const unsigned k = batch.next++;
        if (batch.next == batch.count) {
            m_batches.erase(std::find(m_batches.begin(), m_batches.end(), &batch));
        }
        return k;
    }

    void StartThreadsLocked() {
        if (m_started) {
            return;
        }
        m_started = true;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 1; i < cores; ++i) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // Fewer threads, or none: the callers take the parts left over.
                break;
            }
        }
    }

    void Work() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_batches.empty(); });
            Batch& batch = *m_batches.front();
            const unsigned k = TakeLocked(batch);
            lock.unlock();
            batch.run(batch.context, k);
            lock.lock();
            if (++batch.finished == batch.count) {
                m_done.notify_all();
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Batch*> m_batches;
    std::vector<std::thread> m_threads;
    bool m_started = false;
};

}  // namespace

void RunInParts(unsigned n, void (*run)(const void*, unsigned), const void* context) {
    if (n == 0) {
        return;
    }
    if (n == 1) {
        run(context, 0);
        return;
    }
    Batch batch{run, context, n};
    PartThreads::Shared().Run(batch);
}

}  // namespace kelo::platform::detail
