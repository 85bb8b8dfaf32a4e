#pragma once
// Keys, cursor and mouse capture as the scene reads them. The application installs its
// toolkit implementation; with none installed no key is down and the cursor is at (0, 0).

namespace kelo::platform {

inline constexpr int VK_UP = 0x26;
inline constexpr int VK_DOWN = 0x28;

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Non-zero when the key is down now, or was pressed since the last query of it.
    virtual bool KeyDownOrPressed(int virtualKey) = 0;
    // The cursor's position in screen coordinates.
    virtual ScreenPoint CursorPos() = 0;
};

// Installs `source` (not owned; null restores the idle default).
void SetInputSource(InputSource* source);
[[nodiscard]] InputSource& Input();

}  // namespace kelo::platform
