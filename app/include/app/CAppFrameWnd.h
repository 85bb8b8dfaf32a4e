#pragma once
// The main window: caption, system menu, minimise, maximise and close boxes and a sizing
// border (the view follows the window's size, or fills the screen); the menu, accelerators
// and flat toolbar of resource 128, and a status bar of three fields below the view.
// Commands go first to the view, then to the document, then to the frame and the application,
// as the document architecture routes them.

#include <wx/frame.h>

#include <string>

#include "app/StatusText.h"

class wxToolBar;

namespace kelo {

class CAppDoc;
class CAppForm;
class CSceneManager;
struct DirectoryScanState;
struct ViewContext;

class CAppFrameWnd : public wxFrame {
public:
    // The window style: caption, system menu (with its close box), minimise and maximise
    // boxes, sizing border. They are the frame's from its creation: the toolkit tells the
    // window manager what a window allows when it is realised, and a style added later never
    // reaches the manager, which then can neither resize nor maximise it.
    static constexpr long kStyle =
        wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER | wxMAXIMIZE_BOX;

    CAppFrameWnd();
    ~CAppFrameWnd() override;
    CAppFrameWnd(const CAppFrameWnd&) = delete;
    CAppFrameWnd& operator=(const CAppFrameWnd&) = delete;

    // Creates the window with menu, accelerators, icon and title "KeloViewer", then the
    // toolbar (OnCreate). False when the window or its toolbar could not be made.
    // `size` is the window's starting size: the toolbar and the status bar are laid out for it
    // (made for the toolkit's default size they would ask for that width later).
    bool LoadFrame(CAppDoc* document, const wxSize& size = wxDefaultSize);
    // Makes the view (the frame's client) once the frame exists, working with `context`, and
    // gives it to the document.
    CAppForm* CreateView(const ViewContext& context);

    [[nodiscard]] wxToolBar* ToolBar() const { return m_wndToolBar; }

    // The status bar's three fields, shown from start until View > Status Bar hides it.
    enum StatusField : int {
        STATUS_SHOWN = 0,    // what the view shows: mesh file and faces, texture file and size
        STATUS_EVENT = 1,    // what last happened: a reload, why one failed, a saved picture
        STATUS_POINTER = 2,  // what lies under the pointer, filled by the commands that know
    };
    // Each sets one field; setting the text it holds already changes nothing on the screen.
    void SetStatusShown(const StatusLine& line) { SetStatusField(STATUS_SHOWN, line); }
    void SetStatusEvent(const std::string& text) { SetStatusField(STATUS_EVENT, {text, {}}); }
    void SetStatusPointer(const std::string& text) { SetStatusField(STATUS_POINTER, {text, {}}); }
    // The whole text of one field, which may show it shortened (empty when there is no
    // status bar).
    [[nodiscard]] std::string StatusText(StatusField field) const;
    [[nodiscard]] CAppForm* View() const { return m_pView; }
    // Full screen on or off: the view alone on the screen, menu bar, toolbar and status bar
    // hidden, the keys still working.
    void SetViewFullScreen(bool on);

protected:
    bool TryBefore(wxEvent& event) override;

private:
    bool OnCreate();
    void OnMove(wxMoveEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnViewToolbar(wxCommandEvent& event);
    void OnUpdateViewToolbar(wxUpdateUIEvent& event);
    void OnViewStatusBar(wxCommandEvent& event);
    void OnUpdateViewStatusBar(wxUpdateUIEvent& event);
    void OnIdleUpdateStatus(wxIdleEvent& event);
    void OnViewFullScreen(wxCommandEvent& event);
    void OnUpdateViewFullScreen(wxUpdateUIEvent& event);
    void OnLeaveFullScreen(wxCommandEvent& event);
    void OnHelpKeys(wxCommandEvent& event);
    void OnRecentDirectory(wxCommandEvent& event);
    // Puts the recent directories into the File menu, before "E&xit".
    void UpdateRecentMenu();
    void SetStatusField(StatusField field, const StatusLine& line);
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id,
                                   const wxString& name) override;

    wxToolBar* m_wndToolBar = nullptr;
    CAppForm* m_pView = nullptr;
    CAppDoc* m_pDocument = nullptr;
    // The view's scene, which outlives the frame: the frame's activation is the scene's.
    CSceneManager* m_pScene = nullptr;
    DirectoryScanState* m_pScanState = nullptr;
    bool m_bRouting = false;
    // Where the window was before it went full screen, and whether the window manager has
    // yet to say where it put it back, when the frame itself did.
    wxRect m_windowedRect;
    bool m_bCheckWindowedPlace = false;
    // The scene notice last put in the event field.
    unsigned m_noticeShown = 0;
    // The settings notice last put in the event field.
    unsigned m_settingsNoticeShown = 0;
    // The recent list as the File menu shows it (its serial, and the items there).
    unsigned m_recentShown = ~0u;
    size_t m_recentItems = 0;
};

}  // namespace kelo
