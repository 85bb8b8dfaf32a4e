#pragma once
// The one way the program shows a message box. The application installs a handler that
// shows a real dialog (and hands boxes from other threads to the UI thread); with none
// installed the box is written to standard error and answered with IDOK.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kelo::platform {

inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_ICONERROR = 0x00000010;
inline constexpr unsigned MB_ICONWARNING = 0x00000030;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x00000030;
inline constexpr unsigned MB_ICONINFORMATION = 0x00000040;
inline constexpr unsigned MB_ICONMASK = 0x000000F0;
inline constexpr int IDOK = 1;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned style = MB_OK;
    // The box belongs to the application's main window (when there is one).
    bool ownedByMainWindow = false;
};

class MessageBoxHandler {
public:
    virtual ~MessageBoxHandler() = default;
    // Shows the box and returns the button pressed. May be called on any thread;
    // blocks the caller until the box is closed.
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// Installs `handler` (not owned; null restores the standard-error fallback).
void SetMessageBoxHandler(MessageBoxHandler* handler);

// Shows a box through the installed handler. Thread-safe.
int ShowMessageBox(const MessageBoxRequest& request);
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style,
                   bool ownedByMainWindow = false);

// A handler for tests: records every box and answers IDOK at once, or, while held,
// keeps the showing thread blocked until Release() (a box the user has not closed yet).
class MessageBoxCapture : public MessageBoxHandler {
public:
    MessageBoxCapture();
    ~MessageBoxCapture() override;
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    int Show(const MessageBoxRequest& request) override;

    [[nodiscard]] std::vector<MessageBoxRequest> Boxes() const;
    [[nodiscard]] size_t Count() const;
    // Waits until at least `n` boxes were shown or `timeoutMs` passed; true if shown.
    bool WaitForCount(size_t n, int timeoutMs) const;

    // While held, Show() blocks after recording its box.
    void Hold();
    void Release();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<MessageBoxRequest> m_boxes;
    bool m_held = false;
};

}  // namespace kelo::platform
