#pragma once
// A dialog that lives on its own beside the main window: OK, Cancel (Enter, Esc, the close
// box) and a posted close request all destroy the window, and the object goes with it.
// Objects of this class and its subclasses are created with new and never deleted by hand.

#include <wx/dialog.h>
#include <wx/event.h>

namespace kelo {

// Posted to a modeless dialog to close it from outside, like OK and Cancel do.
wxDECLARE_EVENT(EVT_MODELESS_CLOSE_REQUEST, wxCommandEvent);

class CModelessDialog : public wxDialog {
public:
    // `templateId` names the dialog's layout; the subclass creates the window, with the
    // main window as its owner.
    explicit CModelessDialog(int templateId);
    ~CModelessDialog() override;
    CModelessDialog(const CModelessDialog&) = delete;
    CModelessDialog& operator=(const CModelessDialog&) = delete;

    [[nodiscard]] int TemplateId() const { return m_nTemplateId; }

    virtual void OnOK();
    virtual void OnCancel();
    void OnCloseRequest(wxCommandEvent& event);

protected:
    // Runs once the window is about to go, before it is destroyed: the place to tell others
    // that it no longer exists.
    virtual void OnClosing() {}
    // A key other than Esc and Enter, seen before the control with the focus: true when the
    // dialog took it, so that the control never sees it.
    virtual bool TakeKey(const wxKeyEvent&) { return false; }

private:
    void DestroyAndDelete();
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    int m_nTemplateId;
};

}  // namespace kelo
