#include "app/CModelessDialog.h"

namespace kelo {

wxDEFINE_EVENT(EVT_MODELESS_CLOSE_REQUEST, wxCommandEvent);

CModelessDialog::CModelessDialog(int templateId) : m_nTemplateId(templateId) {
    Bind(wxEVT_CHAR_HOOK, &CModelessDialog::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CModelessDialog::OnCloseWindow, this);
    Bind(EVT_MODELESS_CLOSE_REQUEST, &CModelessDialog::OnCloseRequest, this);
}

CModelessDialog::~CModelessDialog() = default;

void CModelessDialog::OnOK() {
    DestroyAndDelete();
}

void CModelessDialog::OnCancel() {
    DestroyAndDelete();
}

void CModelessDialog::OnCloseRequest(wxCommandEvent&) {
    DestroyAndDelete();
}

void CModelessDialog::DestroyAndDelete() {
    if (IsBeingDeleted()) {
        return;
    }
    OnClosing();
    // A top-level window is deleted by the toolkit once pending events are done, so no
    // handler further up the stack runs on a freed object.
    Destroy();
}

// The dialog manager's keys: Esc is Cancel wherever the focus is inside the dialog; Enter is
// OK where the focused control leaves it alone. A list takes Enter as its own key before the
// dialog sees it, so Enter in a list keeps the dialog open.
void CModelessDialog::OnCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            OnCancel();
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            OnOK();
            return;
        default:
            if (!TakeKey(event)) {
                event.Skip();
            }
    }
}

void CModelessDialog::OnCloseWindow(wxCloseEvent&) {
    OnCancel();
}

}  // namespace kelo
