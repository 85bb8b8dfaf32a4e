/*
 * Keeps the process-wide input source in an atomic pointer and falls back to an idle source while
 * none is set.
 */
#include "platform/Input.h"

#include <atomic>

namespace kelo::platform {
namespace {
class IdleInput final : public InputSource {
public:
    bool KeyDownOrPressed(int) override { return false; }
    ScreenPoint CursorPos() override { return {}; }
};
IdleInput g_idle;
std::atomic<InputSource*> g_source{nullptr};
}  // namespace

// Only the pointer is stored, so the source must outlive its use here.
void SetInputSource(InputSource* source) { g_source.store(source); }

InputSource& Input() {
    InputSource* source = g_source.load();
    return source != nullptr ? *source : g_idle;
}

}  // namespace kelo::platform
