/*
 * Sends diagnostic text to standard error or to the one registered TraceCapture. A capture
 * registers itself when constructed and unregisters when destroyed. g_sinkMutex guards that
 * pointer and stays held while a text is recorded, so a capture cannot finish its destructor in
 * the middle of a Record. Locks nest in one order, g_sinkMutex first and then the capture's own
 * m_mutex.
 */
#include "platform/Trace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace kelo::platform {
namespace {
std::mutex g_sinkMutex;
TraceCapture* g_capture = nullptr;
bool g_toStandardError = false;
}  // namespace

void SetDebugTraces(bool toStandardError) {
    std::lock_guard lock(g_sinkMutex);
    g_toStandardError = toStandardError;
}

void OutputDebugText(std::string_view text) {
    std::lock_guard lock(g_sinkMutex);
    if (g_capture != nullptr) {
        g_capture->Record(text);
        return;
    }
    if (!g_toStandardError) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Unlike debug text, an error still reaches standard error while a capture is registered, and
// g_toStandardError does not silence it.
void ReportError(std::string_view text) {
    std::lock_guard lock(g_sinkMutex);
    if (g_capture != nullptr) {
        g_capture->Record(text);
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

TraceCapture::TraceCapture() {
    std::lock_guard lock(g_sinkMutex);
    g_capture = this;
}

TraceCapture::~TraceCapture() {
    std::lock_guard lock(g_sinkMutex);
    // A capture made later has taken the place of this one and must stay registered.
    if (g_capture == this) {
        g_capture = nullptr;
    }
}

std::vector<std::string> TraceCapture::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

int TraceCapture::Count(std::string_view text) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_texts.begin(), m_texts.end(), text));
}

void TraceCapture::Clear() {
    std::lock_guard lock(m_mutex);
    m_texts.clear();
}

void TraceCapture::Record(std::string_view text) {
    std::lock_guard lock(m_mutex);
    m_texts.emplace_back(text);
}

}  // namespace kelo::platform
