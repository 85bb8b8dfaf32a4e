#include "app/ToolkitInput.h"

#include <wx/defs.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace kelo {

namespace {

// The virtual key of a toolkit key code, or -1 for keys the scene does not read.
int VirtualKeyOf(int wxKey) {
    switch (wxKey) {
        case WXK_UP:
            return platform::VK_UP;
        case WXK_DOWN:
            return platform::VK_DOWN;
        default:
            return -1;
    }
}

int ToolkitKeyOf(int virtualKey) {
    switch (virtualKey) {
        case platform::VK_UP:
            return WXK_UP;
        case platform::VK_DOWN:
            return WXK_DOWN;
        default:
            return -1;
    }
}

// The keyboard's state is the whole display's: a key held while typing in the Tool Box's
// lists, or in another program, is not meant for the camera.
bool MainWindowHasFocus() {
    const wxWindow* focus = wxWindow::FindFocus();
    return focus != nullptr && wxTheApp != nullptr &&
           wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == wxTheApp->GetTopWindow();
}

}  // namespace

bool ToolkitInput::KeyDownOrPressed(int virtualKey) {
    const int key = ToolkitKeyOf(virtualKey);
    if (key < 0) {
        return false;
    }
    const bool pressed = m_pressed[static_cast<size_t>(virtualKey)].exchange(false);
    return (wxGetKeyState(static_cast<wxKeyCode>(key)) && MainWindowHasFocus()) || pressed;
}

platform::ScreenPoint ToolkitInput::CursorPos() {
    int x = 0;
    int y = 0;
    wxGetMousePosition(&x, &y);
    return {x, y};
}

void ToolkitInput::RecordKeyDown(int wxKey) {
    const int vk = VirtualKeyOf(wxKey);
    if (vk >= 0) {
        m_pressed[static_cast<size_t>(vk)] = true;
    }
}

}  // namespace kelo
