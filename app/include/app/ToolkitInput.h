#pragma once
// Keys and cursor for the scene, read from the toolkit. "Pressed since the last query" comes
// from the key-down events the application sees, so a tap between two frames still counts.

#include <array>
#include <atomic>

#include "platform/Input.h"

namespace kelo {

class ToolkitInput : public platform::InputSource {
public:
    bool KeyDownOrPressed(int virtualKey) override;
    platform::ScreenPoint CursorPos() override;

    // A key-down event for the toolkit key code `wxKey` (keys the scene does not read are
    // ignored).
    void RecordKeyDown(int wxKey);

private:
    std::array<std::atomic<bool>, 256> m_pressed{};
};

}  // namespace kelo
