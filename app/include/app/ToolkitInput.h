#pragma once
// Keys and cursor for the scene, read from the toolkit. "Pressed since the last query" comes
// from the key-down events the application sees, so a tap between two frames still counts.

#include <array>
#include <atomic>

#include "platform/Input.h"

class wxWindow;

namespace kelo {

// True when keys pressed while `focus` has the keyboard focus are the camera's: anywhere in
// the main window, and in the Tool Box outside its lists, where Up and Down are the list's.
[[nodiscard]] bool KeysReachCamera(const wxWindow* focus);

class ToolkitInput : public platform::InputSource {
public:
    bool KeyDownOrPressed(int virtualKey) override;
    platform::ScreenPoint CursorPos() override;

    // A key-down event for the toolkit key code `wxKey` (keys the scene does not read are
    // ignored).
    void RecordKeyDown(int wxKey);
    // The key is down now, for the camera (see KeysReachCamera); a press already over does
    // not count, and nothing is taken from what KeyDownOrPressed reports.
    [[nodiscard]] static bool KeyHeld(int virtualKey);

private:
    std::array<std::atomic<bool>, 256> m_pressed{};
};

}  // namespace kelo
