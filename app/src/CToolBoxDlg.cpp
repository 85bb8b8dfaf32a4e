#include "app/CToolBoxDlg.h"

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include "app/CBodyPage.h"
#include "app/CHeadPage.h"
#include "app/CommandIds.h"

namespace kelo {

CToolBoxDlg::CToolBoxDlg(CSceneManager& scene) : CModelessDialog(IDD_TOOLBOX), m_scene(scene) {}

CToolBoxDlg::~CToolBoxDlg() {
    ReportGone();
}

bool CToolBoxDlg::Create(wxWindow* owner) {
    constexpr long style =
        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW;
    if (!wxDialog::Create(owner, wxID_ANY, "Tool Box", wxPoint(0, 0), wxDefaultSize, style)) {
        return false;
    }
    SetSize(ConvertDialogToPixels(wxSize(140, 171)));
    m_tabCtrl = new wxNotebook(this, IDC_TOOLBOX_TAB, wxPoint(0, 0),
                               ConvertDialogToPixels(wxSize(140, 170)));
    Bind(wxEVT_SIZE, &CToolBoxDlg::OnSize, this);
    return OnInitDialog();
}

bool CToolBoxDlg::OnInitDialog() {
    PlaceTabControl();
    auto* head = new CHeadPage(m_scene);
    auto* body = new CBodyPage();
    for (const char* text : {"Head", "Body"}) {
        auto* sheet = new wxPanel(m_tabCtrl, wxID_ANY);
        sheet->Bind(wxEVT_SIZE, &CToolBoxDlg::OnSheetSize, this);
        m_tabCtrl->AddPage(sheet, text);
        m_sheets.push_back(sheet);
    }
    if (!head->Create(m_sheets[0]) || !body->Create(m_sheets[1])) {
        delete head;
        delete body;
        return false;
    }
    m_pages = {head, body};
    PlacePage(0);
    PlacePage(1);
    return true;
}

CHeadPage* CToolBoxDlg::HeadPage() const {
    return m_pages.empty() ? nullptr : static_cast<CHeadPage*>(m_pages[0]);
}

// The layout follows every change of size, the view's first resize and each step of a border
// drag alike, and always from the size the window has now.
void CToolBoxDlg::OnSize(wxSizeEvent&) {
    PlaceTabControl();
}

// The tab control settles its display area after the window's own size event, so each page
// follows its tab's sheet rather than the window.
void CToolBoxDlg::OnSheetSize(wxSizeEvent& event) {
    for (size_t i = 0; i < m_sheets.size() && i < m_pages.size(); ++i) {
        if (m_sheets[i] == event.GetEventObject()) {
            PlacePage(i);
        }
    }
    event.Skip();
}

void CToolBoxDlg::PlaceTabControl() {
    if (m_tabCtrl != nullptr) {
        m_tabCtrl->SetSize(wxRect(wxPoint(0, 0), GetClientSize()));
    }
}

// The tab control keeps its sheets clear of the tab row, so the page needs only the margin
// on each side of the sheet.
void CToolBoxDlg::PlacePage(size_t index) {
    const wxRect area = wxRect(m_sheets[index]->GetClientSize()).Deflate(kPageMargin);
    if (index == 0) {
        static_cast<CHeadPage*>(m_pages[0])->PlaceInRect(area, true);
    } else {
        static_cast<CBodyPage*>(m_pages[index])->PlaceInRect(area, true);
    }
}

void CToolBoxDlg::OnClosing() {
    ReportGone();
}

bool CToolBoxDlg::IsListKey(int keyCode) {
    switch (keyCode) {
        case WXK_UP:
        case WXK_DOWN:
        case WXK_HOME:
        case WXK_END:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
            return true;
        default:
            return false;
    }
}

bool CToolBoxDlg::IsList(const wxWindow* window) {
    return dynamic_cast<const wxListBox*>(window) != nullptr &&
           dynamic_cast<const CToolBoxDlg*>(wxGetTopLevelParent(const_cast<wxWindow*>(window))) !=
               nullptr;
}

// The Tool Box keeps the focus after a click in a list (a click-to-focus window manager gives
// it no reason to move), and the keys must still work: what is not a list's own goes to the
// main window as its accelerators send it, so it works as it does from the view.
bool CToolBoxDlg::TakeKey(const wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Shift+Page Down is the compare's, not the list's.
    const bool comparesNext = key == WXK_PAGEDOWN && event.GetModifiers() == wxMOD_SHIFT;
    if (IsListKey(key) && !comparesNext && IsList(FindFocus())) {
        return false;
    }
    // The camera reads Up and Down from the keyboard itself; the tabs must not move as well.
    if (key == WXK_UP || key == WXK_DOWN) {
        return true;
    }
    wxWindow* owner = GetParent();
    const wxAcceleratorTable* keys = owner != nullptr ? owner->GetAcceleratorTable() : nullptr;
    const int command = keys != nullptr && keys->IsOk() ? keys->GetCommand(event) : -1;
    if (command == -1) {
        return false;
    }
    wxCommandEvent menu(wxEVT_MENU, command);
    menu.SetEventObject(owner);
    owner->HandleWindowEvent(menu);
    return true;
}

// The view keeps the Tool Box's pointer; it must never point at a window that is going.
void CToolBoxDlg::ReportGone() {
    if (m_onGone) {
        const std::function<void()> onGone = std::move(m_onGone);
        m_onGone = nullptr;
        onGone();
    }
}

void CToolBoxDlg::ShowAt(const wxRect& place) {
    // The toolkit passes a move on to the window system only when the position changes, and an
    // owned dialog whose position the window system never heard of is centred on its owner as
    // it is mapped; so the window goes one pixel off first, then to its place.
    SetSize(place.x + 1, place.y, place.width, place.height);
    SetSize(place);
    Show();
}

CToolBoxDlg* CreateToolBox(wxWindow* mainWindow, CSceneManager& scene) {
    auto* box = new CToolBoxDlg(scene);
    if (!box->Create(mainWindow)) {
        // A top-level window the toolkit may already know goes through its own teardown.
        box->Destroy();
        return nullptr;
    }
    return box;
}

void ShowToolBox(CToolBoxDlg& box) {
    box.ShowAt(wxRect(0, 0, 230, 300));
}

}  // namespace kelo
