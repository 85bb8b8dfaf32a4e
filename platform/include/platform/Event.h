#pragma once
// A kernel-style event: signalled or not, manual or auto reset. Its descriptor becomes
// readable while it is signalled, so a thread can wait on it together with others in
// one poll().

namespace kelo::platform {

enum class ResetMode { Manual, Auto };

inline constexpr int kWaitInfinite = -1;

class Event {
public:
    // A failure to make the descriptor leaves the event invalid (Valid() false); waits on
    // an invalid event fail at once.
    explicit Event(ResetMode mode, bool initiallySignalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] bool Valid() const { return m_fd >= 0; }
    void Set();
    void Reset();
    // Waits up to `timeoutMs` (kWaitInfinite: no limit). True when signalled; an auto-reset
    // event is then consumed by this waiter. False on time-out or failure.
    bool Wait(int timeoutMs);
    // Readable while signalled. For poll(); an auto-reset event must then be taken with
    // TryConsume(), since another waiter may have taken it first.
    [[nodiscard]] int Descriptor() const { return m_fd; }
    // For auto reset: takes the signal if it is still there. For manual: reports the state.
    bool TryConsume();

private:
    ResetMode m_mode;
    int m_fd = -1;
};

}  // namespace kelo::platform
