#include "app/ToolkitInput.h"

#include <wx/defs.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "app/CToolBoxDlg.h"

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

}  // namespace

bool KeysReachCamera(const wxWindow* focus) {
    if (focus == nullptr || wxTheApp == nullptr) {
        return false;
    }
    const wxWindow* top = wxGetTopLevelParent(const_cast<wxWindow*>(focus));
    return top == wxTheApp->GetTopWindow() ||
           (dynamic_cast<const CToolBoxDlg*>(top) != nullptr && !CToolBoxDlg::IsList(focus));
}

bool ToolkitInput::KeyHeld(int virtualKey) {
    const int key = ToolkitKeyOf(virtualKey);
    // The keyboard's state is the whole display's: a key held while moving through the Tool
    // Box's lists, or in another program, is not meant for the camera.
    return key >= 0 && wxGetKeyState(static_cast<wxKeyCode>(key)) &&
           KeysReachCamera(wxWindow::FindFocus());
}

bool ToolkitInput::KeyDownOrPressed(int virtualKey) {
    if (ToolkitKeyOf(virtualKey) < 0) {
        return false;
    }
    const bool pressed = m_pressed[static_cast<size_t>(virtualKey)].exchange(false);
    return KeyHeld(virtualKey) || pressed;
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
