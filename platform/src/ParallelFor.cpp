#include "platform/ParallelFor.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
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
    static PartThreads& Shared() {
        // Built in place on first use and never destroyed: its threads are joined at exit
        // (JoinAtExit), but a caller on a thread the exit did not wait for may still be
        // inside Run, or be waiting there for a part that a thread calling exit was running;
        // its lock and conditions must outlive that, and a condition destroyed while waited
        // on would hang the exit.
        union Storage {
            Storage() : threads() {}
            ~Storage() {}
            PartThreads threads;
        };
        static Storage storage;
        return storage.threads;
    }

    void Start() {
        std::lock_guard lock(m_lock);
        StartThreadsLocked();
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
        // Registered before the first thread exists, so the threads are joined before the
        // objects made earlier than the pool are destroyed.
        std::atexit([] { Shared().JoinAtExit(); });
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 1; i < cores; ++i) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // Fewer threads, or none: the callers take the parts left over.
                break;
            }
            // Named, so that a test (or a developer in a debugger) can tell the pool's
            // threads from the renderer's and the watcher's.
            pthread_setname_np(m_threads.back().native_handle(), "kelo-parts");
        }
    }

    // Ends the threads once each has finished the part it holds (a caller takes the parts
    // still queued, so every call under way finishes), and joins them. Calls made from then
    // on run every part on the calling thread. When exit is called from inside a part on one
    // of the threads, that thread is the one running this and is left to the exit.
    void JoinAtExit() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (std::thread& thread : threads) {
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();
            } else {
                thread.join();
            }
        }
    }

    void Work() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_batches.empty(); });
            if (m_stopping) {
                return;
            }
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
    bool m_stopping = false;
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

namespace kelo::platform {

void StartPartThreads() {
    detail::PartThreads::Shared().Start();
}

}  // namespace kelo::platform
