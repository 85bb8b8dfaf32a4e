#include "app/CViewerApp.h"

#include <sys/stat.h>
#include <wx/display.h>
#include <wx/filedlg.h>

#include <algorithm>

#include "app/CAppDoc.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CommandIds.h"
#include "app/DirectoryScan.h"
#include "app/Resources.h"
#include "app/ShowPath.h"
#include "app/ToolkitInput.h"
#include "app/ToolkitMessageBoxHandler.h"
#include "app/UvLineSetting.h"
#include "app/WxText.h"
#include "framework/DeviceList.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "platform/Trace.h"
#include "reload/LiveReload.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

// The main window's place: centred on the usable screen area, then 60 pixels left and 15
// up, with no clamping (a small screen puts it partly off the screen).
constexpr int kMainWidth = 380;
constexpr int kMainHeight = 400;
constexpr int kLeftOffset = 250;
constexpr int kTopOffset = 215;

// The services live to the end of the process: the watch thread, stopped only when the
// scene goes with the application object, may still ask for a box while it goes.
ToolkitMessageBoxHandler& MessageBoxes() {
    static ToolkitMessageBoxHandler handler;
    return handler;
}

bool IsUserInput(wxEventType type) {
    return type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_LEFT_DOWN ||
           type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DOWN ||
           type == wxEVT_RIGHT_UP || type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP ||
           type == wxEVT_MOUSEWHEEL || type == wxEVT_MENU || type == wxEVT_LISTBOX ||
           type == wxEVT_BUTTON;
}

}  // namespace

CViewerApp::CViewerApp()
    : m_textures(std::make_unique<TextureManager>()),
      m_scene(std::make_unique<CSceneManager>(*m_textures)),
      m_liveReload(std::make_unique<LiveReload>(*m_scene)),
      m_devices(std::make_unique<RenderDeviceList>()),
      m_pInput(std::make_unique<ToolkitInput>()) {}

CViewerApp::~CViewerApp() = default;

CAppForm* CViewerApp::Form() const {
    return m_pMainFrame != nullptr ? m_pMainFrame->View() : nullptr;
}

bool CViewerApp::OnInit() {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(FromWx(argv[i]));
    }
    // KeloMain has said already what was wrong with the environment's values.
    m_cmdInfo = ParseCommandLine(args, platform::Environment::OfProcess());
    if (!m_cmdInfo.error.empty()) {
        return false;
    }
    platform::SetDebugTraces(m_cmdInfo.environment.debugTraces);
    m_textures->SetMediaFolder(m_cmdInfo.environment.mediaFolder);
    m_scene->SetTextureBudget(m_cmdInfo.environment.textureBudgetBytes);
    m_devices->SetOptions(m_cmdInfo.environment.devices);
    m_scanState.m_recent.SetConfigPath(m_cmdInfo.settingsFile);
    SetAppDisplayName(res::kAppTitle);
    m_scanState.m_recent.Load();
    if (const std::optional<UvLineColour> line = ReadUvLineColour(m_cmdInfo.settingsFile)) {
        m_scene->Settings().SetUvLine(line->colour, line->opacity);
    }
    // A save wakes the idle loop, so that its reload need not wait for the next frame.
    m_liveReload->SetWakeUp([] { wxWakeUpIdle(); });
    // A file in use that goes away is told to the user; the box waits for the UI thread.
    m_liveReload->SetOnRemoved(ShowRemovalBox);
    // So does a file that comes into the scanned directory or leaves it, for the lists.
    m_scanState.m_follower.SetOnChanged([] { wxWakeUpIdle(); });
    platform::SetMessageBoxHandler(&MessageBoxes());
    platform::SetInputSource(m_pInput.get());
    // Only the menus, as they open, ask for check marks; toolbar buttons keep no state.
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    Bind(wxEVT_IDLE, &CViewerApp::OnIdleEvent, this);
    // The timer's event itself wakes the idle loop, which then draws the frame that is due.
    m_frameTimer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxWakeUpIdle(); });
    Bind(wxEVT_MENU, &CViewerApp::OnFileNew, this, WxId(ID_FILE_NEW));
    Bind(wxEVT_MENU, &CViewerApp::OnFileOpen, this, WxId(ID_FILE_OPEN));
    Bind(wxEVT_MENU, &CViewerApp::OnAppExit, this, WxId(ID_APP_EXIT));
    if (!InitInstance()) {
        return false;
    }
    CAppForm* form = Form();
    // What the start's scans add to the recent directories is written after the first frame.
    m_scanState.m_recent.HoldSaves();
    if (!m_cmdInfo.directory.empty() && form != nullptr && form->IsReady()) {
        // A path given as well shows what it names next: what this scan would show first
        // would be replaced before any frame showed it, so it is not read.
        struct stat info {};
        const bool pathShows =
            !m_cmdInfo.fileName.empty() && stat(m_cmdInfo.fileName.c_str(), &info) == 0;
        ScanDirectory(
            *form, m_cmdInfo.directory,
            pathShows ? ScanShows{.firstMesh = false, .firstTexture = false} : ScanShows{});
    }
    if (!m_cmdInfo.fileName.empty() && form != nullptr && form->IsReady()) {
        ShowPath(*form, m_cmdInfo.fileName);
    }
    return true;
}

bool CViewerApp::InitInstance() {
    if (!ProcessShellCommand()) {
        return false;
    }
    PlaceMainWindow();
    m_pMainFrame->SetTitle(res::kMainWindowTitle);
    m_pMainFrame->Update();
    if (CAppForm* form = Form()) {
        form->FollowFormSize();
        m_pMainFrame->SetMinClientSize(form->MinimumClientSize());
    }
    return true;
}

void CViewerApp::PlaceMainWindow() {
    const int index = wxDisplay::GetFromWindow(m_pMainFrame);
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const int cx = area.width;
    const int cy = area.height;
    m_pMainFrame->SetSize(cx / 2 - kLeftOffset, cy / 2 - kTopOffset, kMainWidth, kMainHeight,
                          wxSIZE_ALLOW_MINUS_ONE);
}

bool CViewerApp::ProcessShellCommand() {
    // A file or directory given is shown once the view is up (OnInit), not opened as a
    // document: the document holds nothing of it.
    return InitialiseDocument();
}

bool CViewerApp::InitialiseDocument() {
    if (m_pDocument != nullptr) {
        m_pDocument->OnNewDocument();
        if (CAppForm* form = Form()) {
            form->OnInitialUpdate();
        }
        return true;
    }
    auto document = std::make_unique<CAppDoc>();
    auto* frame = new CAppFrameWnd();
    if (!frame->LoadFrame(document.get(), wxSize(kMainWidth, kMainHeight))) {
        frame->Destroy();
        platform::ShowMessageBox(res::kCreateDocumentFailed, res::kAppTitle,
                                 platform::MB_ICONEXCLAMATION);
        return false;
    }
    m_pDocument = std::move(document);
    m_pMainFrame = frame;
    frame->CreateView(ViewContext{*m_scene, *m_devices, m_frameRate, m_scanState, m_bFatalReported,
                                  m_cmdInfo.continuous, m_cmdInfo.kelotool});
    SetTopWindow(frame);
    frame->Bind(wxEVT_DESTROY, [this, frame](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame) {
            m_pMainFrame = nullptr;
        }
        event.Skip();
    });
    // The view's device needs a window that exists on the screen, so the frame is shown
    // before the initial update rather than after it.
    frame->Show();
    frame->View()->OnInitialUpdate();
    return true;
}

bool CViewerApp::OpenDocumentFile(const std::string& path) {
    if (m_pDocument == nullptr) {
        if (!InitialiseDocument()) {
            return false;
        }
        return m_pDocument->OnOpenDocument(path);
    }
    if (!m_pDocument->OnOpenDocument(path)) {
        return false;
    }
    if (CAppForm* form = Form()) {
        form->OnInitialUpdate();
    }
    return true;
}

void CViewerApp::OnFileNew(wxCommandEvent&) {
    InitialiseDocument();
}

// The chosen file is shown as `keloviewer PATH` shows it: its directory listed, the file
// selected and shown. Accepting it as an empty document, as once, showed nothing and reset
// the view.
void CViewerApp::OnFileOpen(wxCommandEvent&) {
    const wxString filter = ToWx(res::DocStringField(3)) + "|*" + ToWx(res::DocStringField(4)) +
                            "|Textures (*.bmp;*.tga)|*.bmp;*.BMP;*.tga;*.TGA|All Files (*.*)|*";
    wxFileDialog dialog(m_pMainFrame, "Open", ToWx(m_scanState.ShownDirectory()), wxString(),
                        filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    CAppForm* form = Form();
    const std::string path(dialog.GetPath().fn_str());
    if (form != nullptr && form->IsReady() && !path.empty()) {
        ShowPath(*form, path);
    }
}

void CViewerApp::OnAppExit(wxCommandEvent&) {
    if (m_pMainFrame != nullptr) {
        m_pMainFrame->Close();
    }
}

void CViewerApp::WakeForNextFrame() {
    if (m_frameTimer.IsRunning()) {
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        m_nextFrame - std::chrono::steady_clock::now());
    m_frameTimer.StartOnce(static_cast<int>(std::max<long long>(wait.count(), 1)));
}

bool CViewerApp::CappedFrameDue() {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    if (now < m_nextFrame) {
        WakeForNextFrame();
        return false;
    }
    // Frames keep their pace; one that came late starts the pace anew instead of hurrying.
    m_nextFrame =
        now - m_nextFrame > kFramePeriod ? now + kFramePeriod : m_nextFrame + kFramePeriod;
    return true;
}

bool CViewerApp::OnIdle(long) {
    if (m_pMainFrame == nullptr || m_pMainFrame->IsIconized() || !m_pMainFrame->IsShown()) {
        return false;
    }
    if (CAppForm* form = Form()) {
        form->RenderFrame();
        ++m_nIdleFrames;
    }
    return true;
}

// A frame is drawn when the view wants one (see CAppForm::FrameWanted): capped, when it is due,
// the frame timer waking the loop for it; uncapped, at once, asking for the next turn straight
// away while frames go on. When nothing is wanted and nothing is due, the loop asks for nothing
// and sleeps until an event comes: a still viewer costs nothing.
void CViewerApp::OnIdleEvent(wxIdleEvent& event) {
    event.Skip();
    CAppForm* form = Form();
    if (form == nullptr || m_pMainFrame == nullptr) {
        return;
    }
    // The lists follow the directory also while no frame is drawn (minimised, hidden).
    FollowScannedDirectory(*form);
    const bool visible = !m_pMainFrame->IsIconized() && m_pMainFrame->IsShown();
    // What waited for the first frame comes in a turn after the one that drew it, so that
    // nothing holds that frame back. A view that cannot draw (minimised, hidden) does not keep
    // the Tool Box waiting.
    form->ShowToolBoxWhenDue(visible);
    if (m_scanState.m_recent.SavesHeld() && !form->ToolBoxDue()) {
        m_scanState.m_recent.ReleaseSaves();
    }
    // Woken by a save: its reload starts now, and a finished one is shown at once rather than
    // at the next paced frame; the pace starts anew from that frame.
    const bool reloaded = form->TakeFileChanges();
    bool drew = false;
    if (visible && form->FrameWanted()) {
        if (reloaded && !m_cmdInfo.uncapped) {
            m_nextFrame = std::chrono::steady_clock::now() + kFramePeriod;
            drew = OnIdle(0);
        } else if (m_cmdInfo.uncapped || CappedFrameDue()) {
            drew = OnIdle(0);
        }
        // The prefetches a frame lets go start now, and what finished meanwhile asks for the
        // next frame.
        if (drew) {
            form->TakeFileChanges();
        }
    }
    if (!visible) {
        // No frames, and no wake-ups until something happens.
        return;
    }
    if (form->FrameWanted()) {
        if (m_cmdInfo.uncapped) {
            event.RequestMore();
        } else {
            WakeForNextFrame();
        }
    } else if (form->ToolBoxDue() && form->RenderControl()->FramesShown() > 0) {
        // The first frame is out: the Tool Box comes in the next turn.
        event.RequestMore();
    } else if (form->WaitsOnTime() || m_liveReload->HoldsFailures()) {
        // A failed reload says why once its file settled: a later turn takes that.
        WakeForNextFrame();
    }
}

int CViewerApp::FilterEvent(wxEvent& event) {
    // Only presses that reach the main window, or the Tool Box outside its lists, are the
    // camera's. The Tool Box takes Up and Down in its key hook, so that its tabs do not move
    // as well, and no key-down follows: there the hook's event is the one that counts.
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK) {
        const wxWindow* window = type == wxEVT_CHAR_HOOK
                                     ? wxWindow::FindFocus()
                                     : wxDynamicCast(event.GetEventObject(), wxWindow);
        if (KeysReachCamera(window)) {
            m_pInput->RecordKeyDown(static_cast<wxKeyEvent&>(event).GetKeyCode());
        }
    }
    // Whatever the user does may change the picture (a key, a click, a command from a menu,
    // the toolbar or a list): a frame after it costs one frame. A move of the pointer alone
    // does not; the view asks for the frames of a drag itself.
    if (IsUserInput(type)) {
        if (CAppForm* form = Form()) {
            form->RequestFrame();
        }
    }
    return wxApp::FilterEvent(event);
}

// A program that could not render and closed after saying so did not do what it was started
// for: a script or a desktop's launcher sees that in its status.
int CViewerApp::OnRun() {
    const int status = wxApp::OnRun();
    return m_bFatalReported ? 1 : status;
}

int CViewerApp::OnExit() {
    m_scanState.m_recent.ReleaseSaves();
    m_liveReload->SetWakeUp(nullptr);
    m_scanState.m_follower.SetOnChanged(nullptr);
    m_scanState.m_follower.StopFollowing();
    MessageBoxes().BeginShutdown();
    platform::SetMessageBoxHandler(nullptr);
    platform::SetInputSource(nullptr);
    return wxApp::OnExit();
}

}  // namespace kelo
