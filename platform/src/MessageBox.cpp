/*
 * Sends message boxes to an installed handler, or prints them to stderr and answers IDOK when
 * there is none. MessageBoxCapture is a handler that installs itself on construction and records
 * each request. One mutex and one condition variable serve both the threads showing boxes and
 * those waiting for a count.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace kelo::platform {
namespace {
std::atomic<MessageBoxHandler*> g_handler{nullptr};
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler* handler) { g_handler.store(handler); }

int ShowMessageBox(const MessageBoxRequest& request) {
    if (MessageBoxHandler* handler = g_handler.load()) {
        return handler->Show(request);
    }
    std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
    return IDOK;
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style,
                   bool ownedByMainWindow) {
    return ShowMessageBox(MessageBoxRequest{text, caption, style, ownedByMainWindow});
}

MessageBoxCapture::MessageBoxCapture() { SetMessageBoxHandler(this); }

MessageBoxCapture::~MessageBoxCapture() {
    // Wakes callers still held in Show, which would otherwise keep waiting.
    Release();
    MessageBoxHandler* self = this;
    // Clears the handler only if it is still this one, so a handler installed later stays in
    // place.
    g_handler.compare_exchange_strong(self, nullptr);
}

int MessageBoxCapture::Show(const MessageBoxRequest& request) {
    std::unique_lock lock(m_mutex);
    m_boxes.push_back(request);
    m_changed.notify_all();
    // The box is recorded before this wait, so WaitForCount sees it while its caller is held.
    // Waiting gives up the mutex, which lets Release get in.
    m_changed.wait(lock, [this] { return !m_held; });
    return IDOK;
}

std::vector<MessageBoxRequest> MessageBoxCapture::Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

size_t MessageBoxCapture::Count() const {
    std::lock_guard lock(m_mutex);
    return m_boxes.size();
}

bool MessageBoxCapture::WaitForCount(size_t n, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_boxes.size() >= n; });
}

void MessageBoxCapture::Hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void MessageBoxCapture::Release() {
    std::lock_guard lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
}

}  // namespace kelo::platform
