/*
 * Runs posted jobs one at a time, in order, on a thread started by the first Post, and holds each
 * job's done callback until RunFinished runs it on its caller's thread. A second thread, started
 * by the first Discard, drops references, so that a slow destructor does not hold up the caller.
 * Both share m_lock and m_stopping but wait on separate conditions. An in-place worker starts
 * neither thread: work and releases happen inside the call, while done callbacks still wait for
 * RunFinished.
 */
#include "platform/DecodeWorker.h"

#include <chrono>
#include <system_error>

#include "platform/ThreadName.h"

namespace kelo::platform {

DecodeWorker::DecodeWorker() = default;

DecodeWorker::DecodeWorker(InPlace) : m_inPlace(true) {}

// Queued jobs are dropped unrun, but one under way is waited for. The flag is set under the lock,
// so a thread about to sleep cannot miss the wake-up.
DecodeWorker::~DecodeWorker() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_changed.notify_all();
        m_discardsChanged.notify_all();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_discarder.joinable()) {
        m_discarder.join();
    }
}

void DecodeWorker::Discard(std::shared_ptr<void> object) {
    if (!object) {
        return;
    }
    std::unique_lock lock(m_lock);
    if (!m_discarder.joinable() && !m_stopping && !m_inPlace) {
        try {
            m_discarder = std::thread([this] {
                NameThisThread(kFreeingThreadName);
                RunDiscards();
            });
        } catch (const std::system_error&) {
            lock.unlock();
            object.reset();
            return;
        }
    }
    if (!m_discarder.joinable()) {
        // Let go outside the lock: this may be the last reference, and its destructor may take
        // long or call this worker.
        lock.unlock();
        object.reset();
        return;
    }
    m_discards.push_back(std::move(object));
    m_discardsChanged.notify_all();
}

void DecodeWorker::RunDiscards() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_discardsChanged.wait(lock, [&] { return m_stopping || !m_discards.empty(); });
        // What is left at the end is let go of too, before the thread ends.
        if (m_discards.empty()) {
            return;
        }
        std::shared_ptr<void> object = std::move(m_discards.front());
        m_discards.pop_front();
        lock.unlock();
        object.reset();
        lock.lock();
    }
}

void DecodeWorker::Post(std::function<void()> work, std::function<void()> done) {
    std::unique_lock lock(m_lock);
    bool threaded = !m_inPlace;
    if (threaded && !m_thread.joinable()) {
        try {
            m_thread = std::thread([this] {
                NameThisThread(kThreadName);
                Run();
            });
        } catch (const std::system_error&) {
            // Holds for this call only; m_thread is still not joinable, so the next Post tries
            // again.
            threaded = false;
        }
    }
    if (!threaded) {
        // Without a thread the work still gets done, only not off to the side.
        lock.unlock();
        work();
        lock.lock();
        m_finished.push_back(std::move(done));
        m_changed.notify_all();
        return;
    }
    m_todo.push_back(Job{std::move(work), std::move(done)});
    m_changed.notify_all();
}

void DecodeWorker::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_todo.empty(); });
        if (m_stopping) {
            return;
        }
        Job job = std::move(m_todo.front());
        m_todo.pop_front();
        // The job has left m_todo, so this flag keeps it counted: two queued, one running and one
        // finished make Unfinished() 4.
        m_working = true;
        lock.unlock();
        job.work();
        lock.lock();
        m_working = false;
        m_finished.push_back(std::move(job.done));
        m_changed.notify_all();
        // Called on the worker thread with m_lock held, so the callback must not call back into
        // this worker.
        if (m_onDone) {
            m_onDone();
        }
    }
}

void DecodeWorker::SetOnWorkDone(std::function<void()> onDone) {
    std::lock_guard lock(m_lock);
    m_onDone = std::move(onDone);
}

int DecodeWorker::RunFinished() {
    int ran = 0;
    for (;;) {
        std::function<void()> done;
        {
            // The lock covers only the pop, so a done callback may itself call Post.
            std::lock_guard lock(m_lock);
            if (m_finished.empty()) {
                return ran;
            }
            done = std::move(m_finished.front());
            m_finished.pop_front();
        }
        if (done) {
            done();
        }
        ++ran;
    }
}

int DecodeWorker::Unfinished() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_todo.size() + m_finished.size()) + (m_working ? 1 : 0);
}

bool DecodeWorker::WaitForWork(int timeoutMs) const {
    std::unique_lock lock(m_lock);
    // True means the work is done; done callbacks may still be waiting for RunFinished.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_todo.empty() && !m_working; });
}

}  // namespace kelo::platform
