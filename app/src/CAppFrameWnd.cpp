#include "app/CAppFrameWnd.h"

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "app/CAppDoc.h"
#include <sys/stat.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/CAppForm.h"
#include "app/CKeysDlg.h"
#include "app/CStatusBar.h"
#include "app/CommandIds.h"
#include "app/DirectoryScan.h"
#include "app/PathDropTarget.h"
#include "app/Resources.h"
#include "app/StatusText.h"
#include "app/WxText.h"
#include "platform/ShownName.h"
#include "scene/CSceneManager.h"

namespace kelo {

CAppFrameWnd::CAppFrameWnd() = default;

// The view goes with the frame's children, after this; the document outlives both and must
// not keep pointing at it.
CAppFrameWnd::~CAppFrameWnd() {
    if (m_pDocument != nullptr) {
        m_pDocument->SetView(nullptr);
    }
    m_pView = nullptr;
}

bool CAppFrameWnd::LoadFrame(CAppDoc* document, const wxSize& size) {
    m_pDocument = document;
    if (!Create(nullptr, IDR_MAINFRAME, res::DocStringField(0), wxDefaultPosition, size, kStyle)) {
        return false;
    }
    SetIcon(res::MainIcon());
    SetMenuBar(res::CreateMainMenu());
    SetAcceleratorTable(res::CreateAcceleratorTable());
    return OnCreate();
}

bool CAppFrameWnd::OnCreate() {
    m_wndToolBar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TOP, WxId(AFX_IDW_TOOLBAR));
    if (m_wndToolBar == nullptr) {
        return false;
    }
    m_wndToolBar->SetToolBitmapSize(wxSize(res::kToolbarImageWidth, res::kToolbarImageHeight));
    for (const res::ToolRow& row : res::ToolbarButtons()) {
        if (row.id == 0) {
            m_wndToolBar->AddSeparator();
            continue;
        }
        m_wndToolBar->AddTool(WxId(row.id), wxString(), res::ToolbarImage(row.id),
                              ToWx(row.tooltip));
    }
    if (!m_wndToolBar->Realize()) {
        return false;
    }
    // Made before the window gets its starting size, so that its room comes from the form
    // and not from the screen.
    wxStatusBar* status = CreateStatusBar(3, wxSTB_DEFAULT_STYLE, WxId(AFX_IDW_STATUS_BAR));
    if (status == nullptr) {
        return false;
    }
    // The fields are the program's own: menu help prompts would overwrite what they say.
    SetStatusBarPane(-1);

    Bind(wxEVT_MOVE, &CAppFrameWnd::OnMove, this);
    Bind(wxEVT_ACTIVATE, &CAppFrameWnd::OnActivate, this);
    Bind(wxEVT_MENU, &CAppFrameWnd::OnViewToolbar, this, WxId(ID_VIEW_TOOLBAR));
    Bind(wxEVT_UPDATE_UI, &CAppFrameWnd::OnUpdateViewToolbar, this, WxId(ID_VIEW_TOOLBAR));
    Bind(wxEVT_MENU, &CAppFrameWnd::OnViewStatusBar, this, WxId(ID_VIEW_STATUS_BAR));
    Bind(wxEVT_UPDATE_UI, &CAppFrameWnd::OnUpdateViewStatusBar, this, WxId(ID_VIEW_STATUS_BAR));
    Bind(wxEVT_IDLE, &CAppFrameWnd::OnIdleUpdateStatus, this);
    Bind(wxEVT_MENU, &CAppFrameWnd::OnViewFullScreen, this, WxId(ID_VIEW_FULL_SCREEN));
    Bind(wxEVT_UPDATE_UI, &CAppFrameWnd::OnUpdateViewFullScreen, this, WxId(ID_VIEW_FULL_SCREEN));
    Bind(wxEVT_MENU, &CAppFrameWnd::OnLeaveFullScreen, this, WxId(ID_VIEW_LEAVE_FULL_SCREEN));
    Bind(wxEVT_MENU, &CAppFrameWnd::OnHelpKeys, this, WxId(ID_HELP_KEYS));
    Bind(wxEVT_MENU, &CAppFrameWnd::OnRecentDirectory, this, WxId(ID_FILE_RECENT_FIRST),
         WxId(ID_FILE_RECENT_LAST));
    return true;
}

CAppForm* CAppFrameWnd::CreateView(const ViewContext& context) {
    m_pScene = &context.scene;
    m_pScanState = &context.scanState;
    m_pView = new CAppForm(this, context);
    SetDropTarget(new PathDropTarget(*m_pView));
    if (m_pDocument != nullptr) {
        m_pDocument->SetView(m_pView);
    }
    return m_pView;
}

// Commands reach the view first and the document next, then the frame and the application.
bool CAppFrameWnd::TryBefore(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (!m_bRouting && (type == wxEVT_MENU || type == wxEVT_UPDATE_UI)) {
        m_bRouting = true;
        bool handled = false;
        if (m_pView != nullptr && event.GetEventObject() != m_pView) {
            handled = m_pView->GetEventHandler()->ProcessEventLocally(event);
        }
        if (!handled && m_pDocument != nullptr) {
            handled = m_pDocument->ProcessEventLocally(event);
        }
        m_bRouting = false;
        if (handled) {
            return true;
        }
    }
    return wxFrame::TryBefore(event);
}

void CAppFrameWnd::OnMove(wxMoveEvent& event) {
    event.Skip();
    // A manager that counts its border apart from the window's place (twm) puts a window
    // moved back by its size that border's width off: the one move that came of it is undone.
    if (m_bCheckWindowedPlace && GetSize() == m_windowedRect.GetSize()) {
        m_bCheckWindowedPlace = false;
        const wxPoint off = GetPosition() - m_windowedRect.GetPosition();
        constexpr int kWidestBorder = 32;
        if (off != wxPoint() && std::abs(off.x) <= kWidestBorder &&
            std::abs(off.y) <= kWidestBorder) {
            Move(m_windowedRect.GetPosition() - off);
        }
    }
    if (m_pView != nullptr) {
        m_pView->FollowWindowMove();
    }
}

void CAppFrameWnd::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (m_pView != nullptr) {
        m_pView->WindowActivated(true, event.GetActive());
    } else if (m_pScene != nullptr) {
        m_pScene->View().SetAppActive(event.GetActive());
    }
}

void CAppFrameWnd::OnViewToolbar(wxCommandEvent&) {
    m_wndToolBar->Show(!m_wndToolBar->IsShown());
    SendSizeEvent();
}

void CAppFrameWnd::OnUpdateViewToolbar(wxUpdateUIEvent& event) {
    event.Check(m_wndToolBar->IsShown());
}

void CAppFrameWnd::OnViewStatusBar(wxCommandEvent&) {
    wxStatusBar* status = GetStatusBar();
    if (status == nullptr) {
        return;
    }
    status->Show(!status->IsShown());
    SendSizeEvent();
}

void CAppFrameWnd::OnUpdateViewStatusBar(wxUpdateUIEvent& event) {
    const wxStatusBar* status = GetStatusBar();
    event.Check(status != nullptr && status->IsShown());
}

// What is shown changes with loads, reloads and picks from many places; following it here
// costs one short text per idle turn and keeps all of them out of it.
void CAppFrameWnd::OnIdleUpdateStatus(wxIdleEvent& event) {
    event.Skip();
    if (m_pScene != nullptr) {
        SetStatusShown(ShownStatusText(*m_pScene));
        // A new notice of the scene's (a reload, why one failed) is what last happened; other
        // commands may have written the field since the one before.
        const SceneNotice& notice = m_pScene->LastNotice();
        if (notice.serial != m_noticeShown) {
            m_noticeShown = notice.serial;
            SetStatusEvent(notice.text);
        }
    }
    if (m_pScanState != nullptr && m_pScanState->m_recent.Serial() != m_recentShown) {
        UpdateRecentMenu();
    }
    // The settings' problems are told here, never in a box: a box would hold the start back.
    if (m_pScanState != nullptr &&
        m_pScanState->m_recent.LastNotice().serial != m_settingsNoticeShown) {
        m_settingsNoticeShown = m_pScanState->m_recent.LastNotice().serial;
        SetStatusEvent(m_pScanState->m_recent.LastNotice().text);
    }
}

void CAppFrameWnd::UpdateRecentMenu() {
    m_recentShown = m_pScanState->m_recent.Serial();
    wxMenu* file = nullptr;
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr || bar->FindItem(WxId(ID_APP_EXIT), &file) == nullptr || file == nullptr) {
        return;
    }
    // What was shown goes: the directories, and the separator after them.
    for (int id = ID_FILE_RECENT_FIRST; id <= ID_FILE_RECENT_LAST; ++id) {
        if (file->FindItem(WxId(id)) != nullptr) {
            file->Destroy(WxId(id));
        }
    }
    if (m_recentItems > 0) {
        const int exitAt = file->GetMenuItems().IndexOf(file->FindItem(WxId(ID_APP_EXIT)));
        file->Destroy(file->FindItemByPosition(static_cast<size_t>(exitAt - 1)));
    }
    const std::vector<std::string>& list = m_pScanState->m_recent.List();
    m_recentItems = list.size();
    if (list.empty()) {
        return;
    }
    size_t at = static_cast<size_t>(file->GetMenuItems().IndexOf(file->FindItem(WxId(ID_APP_EXIT))));
    for (size_t i = 0; i < list.size(); ++i) {
        // "&" would make a mnemonic of the next letter of a directory's name.
        wxString label = ToWx(platform::ShownName(list[i]));
        label.Replace("&", "&&");
        file->Insert(at++, WxId(ID_FILE_RECENT_FIRST + static_cast<int>(i)),
                     wxString::Format("&%zu %s", i + 1, label));
    }
    file->InsertSeparator(at);
}

void CAppFrameWnd::OnRecentDirectory(wxCommandEvent& event) {
    if (m_pScanState == nullptr || m_pView == nullptr || !m_pView->IsReady()) {
        return;
    }
    const size_t index = static_cast<size_t>(CommandOf(event.GetId()) - ID_FILE_RECENT_FIRST);
    const std::vector<std::string>& list = m_pScanState->m_recent.List();
    if (index >= list.size()) {
        return;
    }
    const std::string directory = list[index];
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        m_pScanState->m_recent.Remove(directory);
        ReportPathProblem(platform::ShownName(directory) +
                          "\n\nThis directory no longer exists. It is taken off the list.");
        return;
    }
    ScanDirectory(*m_pView, directory);
}

namespace {

// True when a window manager runs that keeps a full-screen state for its windows
// (_NET_WM_STATE_FULLSCREEN among what it says it supports).
bool WindowManagerHasFullScreen() {
    auto* display = static_cast<Display*>(wxGetX11Display());
    if (display == nullptr) {
        return false;
    }
    const auto windowProperty = [display](Window window, const char* name, Atom type,
                                          std::vector<unsigned long>& items) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        items.clear();
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                               type, &actual, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32) {
                const auto* values = reinterpret_cast<const unsigned long*>(data);
                items.assign(values, values + count);
            }
            XFree(data);
        }
    };
    const Window root = DefaultRootWindow(display);
    std::vector<unsigned long> check;
    windowProperty(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, check);
    if (check.size() != 1) {
        return false;
    }
    // A manager that has gone leaves its root property behind; its check window goes with it.
    std::vector<unsigned long> own;
    windowProperty(check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, own);
    if (own.size() != 1 || own[0] != check[0]) {
        return false;
    }
    std::vector<unsigned long> supported;
    windowProperty(root, "_NET_SUPPORTED", XA_ATOM, supported);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    return std::find(supported.begin(), supported.end(), fullScreen) != supported.end();
}

}  // namespace

// A window manager with a full-screen state places the window itself and puts it back after.
// Without one (no manager, twm) the toolkit's own way misses the screen by a pixel and puts the
// window back elsewhere: there the frame takes the screen's size and, after, its place back.
void CAppFrameWnd::SetViewFullScreen(bool on) {
    if (on == IsFullScreen()) {
        return;
    }
    const bool byManager = WindowManagerHasFullScreen();
    if (on) {
        m_windowedRect = GetRect();
    }
    if (m_pView != nullptr) {
        m_pView->SetFullScreen(on);
    }
    ShowFullScreen(on, wxFULLSCREEN_ALL);
    if (!byManager) {
        const int index = wxDisplay::GetFromWindow(this);
        const wxRect screen =
            wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
        SetSize(on ? screen : m_windowedRect);
        m_bCheckWindowedPlace = !on;
    }
}

void CAppFrameWnd::OnViewFullScreen(wxCommandEvent&) {
    SetViewFullScreen(!IsFullScreen());
}

void CAppFrameWnd::OnUpdateViewFullScreen(wxUpdateUIEvent& event) {
    event.Check(IsFullScreen());
}

void CAppFrameWnd::OnLeaveFullScreen(wxCommandEvent&) {
    // Esc ends a compare first, and full screen only after.
    if (m_pView != nullptr && m_pView->EndCompare()) {
        return;
    }
    SetViewFullScreen(false);
}

void CAppFrameWnd::OnHelpKeys(wxCommandEvent&) {
    CKeysDlg dialog(this);
    dialog.ShowModal();
}

// The fields share the width by what they hold (CStatusBar).
wxStatusBar* CAppFrameWnd::OnCreateStatusBar(int, long, wxWindowID id, const wxString&) {
    return new CStatusBar(this, id);
}

void CAppFrameWnd::SetStatusField(StatusField field, const StatusLine& line) {
    if (auto* status = dynamic_cast<CStatusBar*>(GetStatusBar())) {
        status->SetField(field, line);
    }
}

std::string CAppFrameWnd::StatusText(StatusField field) const {
    const auto* status = dynamic_cast<const CStatusBar*>(GetStatusBar());
    return status != nullptr ? platform::ShownName(status->FieldText(field)) : std::string();
}

}  // namespace kelo
