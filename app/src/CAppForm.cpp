#include "app/CAppForm.h"

#include <wx/app.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <strings.h>
#include <sys/stat.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/CAboutDlg.h"
#include "app/CAppFrameWnd.h"
#include "app/CChangeDeviceDlg.h"
#include "app/CHeadPage.h"
#include "app/HeadListEntry.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/ColorRef.h"
#include "app/CommandIds.h"
#include "app/DialogUnits.h"
#include "app/PathDropTarget.h"
#include "app/PictureFile.h"
#include "app/StatusText.h"
#include "app/StepThroughDirectory.h"
#include "app/WxText.h"
#include "framework/RenderFramework.h"
#include "framework/ReportRenderError.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/ShownName.h"
#include "platform/Trace.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

constexpr uint32_t kFpsInterval = 500;
// Overlay texts kept ready; the frame-rate text changes, so older ones are dropped.
constexpr size_t kOverlayCacheSize = 64;
// The UV layout's zoom per wheel notch, and per frame with Up or Down held.
constexpr float kUvWheelZoom = 1.25f;
constexpr float kUvKeyZoom = 1.04f;
// The overlay texts' lines are this far apart.
constexpr int kOverlayLineHeight = 15;

}  // namespace

CAppForm::CAppForm(wxWindow* parent, const ViewContext& context)
    : wxScrolledCanvas(parent, IDD_APP_FORM, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL),
      m_scene(context.scene),
      m_devices(context.devices),
      m_frameRate(context.frameRate),
      m_scanState(context.scanState),
      m_fatalReported(context.fatalReported),
      m_startTime(platform::TimeGetTime()) {
    SetFont(DialogUnits::TemplateFont(this));
    const DialogUnits units(this, GetFont());
    m_templateFormSize = units.ToPixels(wxSize(FORM_WIDTH_DU, FORM_HEIGHT_DU));
    SetVirtualSize(m_templateFormSize);
    SetScrollRate(8, 8);
    // Arrow keys move the camera; they must not scroll the form as well.
    DisableKeyboardScrolling();
    m_templateRenderSize = units.ToPixels(wxSize(RENDER_WIDTH_DU, RENDER_HEIGHT_DU));
    m_templateRenderPos = units.ToPixels(wxPoint(RENDER_X_DU, RENDER_Y_DU));
    m_pRenderControl =
        new CRenderControl(this, IDC_RENDER, m_templateRenderPos, m_templateRenderSize);

    Bind(wxEVT_LEFT_DOWN, &CAppForm::OnLButtonDown, this);
    // A second click soon after the first is a press like any other.
    Bind(wxEVT_LEFT_DCLICK, &CAppForm::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CAppForm::OnLButtonUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CAppForm::OnMouseWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CAppForm::OnCaptureLost, this);
    Bind(wxEVT_SIZE, &CAppForm::OnSize, this);
    Bind(wxEVT_MOTION, &CAppForm::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CAppForm::OnLeave, this);

    Bind(wxEVT_MENU, &CAppForm::OnChangeDevice, this, WxId(ID_FILE_CHANGE_DEVICE));
    Bind(wxEVT_MENU, &CAppForm::OnEditBackground, this, WxId(ID_EDIT_BACKGROUND));
    Bind(wxEVT_MENU, &CAppForm::OnToggleWireframe, this, WxId(ID_TOGGLE_WIREFRAME));
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateToggleWireframe, this, WxId(ID_TOGGLE_WIREFRAME));
    Bind(wxEVT_MENU, &CAppForm::OnToggleFlat, this, WxId(ID_TOGGLE_FLAT));
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateToggleFlat, this, WxId(ID_TOGGLE_FLAT));
    Bind(wxEVT_MENU, &CAppForm::OnToggleTexturing, this, WxId(ID_TOGGLE_TEXTURING));
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateToggleTexturing, this, WxId(ID_TOGGLE_TEXTURING));
    Bind(wxEVT_MENU, &CAppForm::OnToggleGouraud, this, WxId(ID_TOGGLE_GOURAUD));
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateToggleGouraud, this, WxId(ID_TOGGLE_GOURAUD));
    Bind(wxEVT_MENU, &CAppForm::OnHelpAbout, this, WxId(ID_APP_ABOUT));
    for (const int id : {ID_NEXT_MESH, ID_PREV_MESH, ID_NEXT_TEXTURE, ID_PREV_TEXTURE}) {
        Bind(wxEVT_MENU, &CAppForm::OnStep, this, WxId(id));
    }
    Bind(wxEVT_MENU, &CAppForm::OnViewHome, this, WxId(ID_VIEW_HOME));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { SetUvLayout(!m_bUvLayout); }, WxId(ID_VIEW_UV_LAYOUT));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Check(m_bUvLayout); },
         WxId(ID_VIEW_UV_LAYOUT));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        m_scene.Settings().SetSeams(!m_scene.Settings().Seams());
    }, WxId(ID_VIEW_SEAMS));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Check(m_scene.Settings().Seams()); },
         WxId(ID_VIEW_SEAMS));
    Bind(wxEVT_MENU, &CAppForm::OnViewToolBox, this, WxId(ID_VIEW_TOOL_BOX));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            event.Check(m_pToolBox != nullptr && m_pToolBox->IsShown());
        },
        WxId(ID_VIEW_TOOL_BOX));
    Bind(wxEVT_MENU, &CAppForm::OnQuickSavePicture, this, WxId(ID_FILE_QUICK_SAVE_PICTURE));
    Bind(wxEVT_MENU, &CAppForm::OnSavePicture, this, WxId(ID_FILE_SAVE_PICTURE));
}

CAppForm::~CAppForm() {
    StopRenderer();
    // A Tool Box that outlives the view must not report its closing to it.
    if (m_pToolBox != nullptr) {
        m_pToolBox->SetOnGone(nullptr);
    }
}

namespace {

// A list made anew holds what the directory shown holds, in the same order, with what is
// shown selected.
void FillFromScan(wxListBox* list, const std::vector<std::string>& paths, const std::string& prefix,
                  const std::string& shown) {
    std::vector<scan::HeadEntry> entries;
    entries.reserve(paths.size());
    for (const std::string& path : paths) {
        const bool inside = path.compare(0, prefix.size(), prefix) == 0;
        entries.push_back(
            {inside ? path.substr(prefix.size()) : path.substr(path.rfind('/') + 1), path});
    }
    CHeadPage::FillList(list, std::move(entries));
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        if (CHeadPage::EntryAt(list, static_cast<int>(i))->Path() == shown) {
            list->SetSelection(static_cast<int>(i));
        }
    }
}

}  // namespace

CToolBoxDlg* CAppForm::OpenToolBox() {
    if (m_pToolBox == nullptr && MakeToolBox()) {
        if (CHeadPage* page = m_pToolBox->HeadPage()) {
            FillFromScan(page->MeshList(), m_scanState.m_meshPaths, m_scanState.m_strDirectory,
                         m_scene.MeshPath());
            FillFromScan(page->TextureList(), m_scanState.m_texturePaths,
                         m_scanState.m_strDirectory, m_scene.CurrentTexture());
        }
        ShowToolBox(*m_pToolBox);
    }
    return m_pToolBox;
}

// The Tool Box closes here as its close box closes it; one closed comes back with the lists
// of the directory shown. (Made once at start and destroyed when closed, it had no way back
// but opening a directory again.)
void CAppForm::OnViewToolBox(wxCommandEvent&) {
    if (m_pToolBox == nullptr) {
        OpenToolBox();
    } else if (m_pToolBox->IsShown()) {
        m_pToolBox->Close();
    } else {
        // The initial update's, still waiting for the first frame.
        m_toolBoxWaitingSince = 0;
        ShowToolBox(*m_pToolBox);
    }
}

bool CAppForm::MakeToolBox() {
    m_pToolBox = CreateToolBox(wxGetTopLevelParent(this), m_scene);
    if (m_pToolBox == nullptr) {
        return false;
    }
    m_pToolBox->SetOnGone([this] {
        m_pToolBox = nullptr;
        m_toolBoxWaitingSince = 0;
        WindowActivated(false, false);
    });
    m_pToolBox->Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        event.Skip();
        WindowActivated(false, event.GetActive());
    });
    m_pToolBox->SetDropTarget(new PathDropTarget(*this));
    return true;
}

// Each window's own activations come in order, but the one going and the one coming may tell
// theirs either way round: each is kept, and the program is active while either is.
void CAppForm::WindowActivated(bool mainWindow, bool active) {
    (mainWindow ? m_bMainWindowActive : m_bToolBoxActive) = active;
    m_scene.SetAppActive(m_bMainWindowActive || m_bToolBoxActive);
}

void CAppForm::ShowToolBoxWhenDue(bool drawing) {
    if (m_toolBoxWaitingSince == 0 || m_pToolBox == nullptr || m_bFullScreen) {
        return;
    }
    // A view that draws no frames (minimised, or its device lost) does not keep it hidden.
    constexpr uint32_t kLongestWait = 1000;
    if (drawing && m_bReady && m_pRenderControl->FramesShown() == 0 &&
        platform::TimeGetTime() - m_toolBoxWaitingSince < kLongestWait) {
        return;
    }
    m_toolBoxWaitingSince = 0;
    ShowToolBox(*m_pToolBox);
}

HRESULT CAppForm::AcceptAnyDevice(const DriverCaps&, const RenderDeviceInfo&) {
    return S_OK;
}

void CAppForm::OnInitialUpdate() {
    m_bReady = false;
    // A repeated initial update (New, Open of a file) closes the rendering objects it made
    // before and opens new ones; the scene keeps its textures and mesh, and the Tool Box that
    // is open stays the one Tool Box.
    if (m_pFramework != nullptr) {
        m_scene.ReleaseDeviceTextures();
        m_scene.SetDevice(nullptr);
        m_renderDevice = nullptr;
        m_pFramework.reset();
    }
    m_pWindowDevice = nullptr;

    HRESULT rc = m_devices.EnumerateRenderDevices(&CAppForm::AcceptAnyDevice);
    if (Failed(rc)) {
        ReportFatal(rc);
        return;
    }
    rc = m_devices.PickDefaultDevice(&m_pWindowDevice, 0);
    if (Failed(rc)) {
        ReportFatal(rc);
        return;
    }
    ResolveWindowDevice();
    rc = StartRenderer();
    if (Failed(rc)) {
        StopRenderer();
        ReportFatal(rc);
        return;
    }
    if (m_pToolBox == nullptr && MakeToolBox()) {
        m_toolBoxWaitingSince = std::max<uint32_t>(platform::TimeGetTime(), 1);
    }
    m_scene.SetDevice(m_renderDevice);
    m_bReady = true;
}

void CAppForm::ReportFatal(HRESULT rc) {
    m_fatalReported = true;
    ReportRenderError(rc, REPORT_FATAL);
    wxWindow* frame = wxGetTopLevelParent(this);
    auto* close = new wxCloseEvent(wxEVT_CLOSE_WINDOW, frame->GetId());
    close->SetEventObject(frame);
    close->SetCanVeto(true);
    frame->GetEventHandler()->QueueEvent(close);
}

void CAppForm::ResolveWindowDevice() {
    if (m_pWindowDevice == nullptr) {
        return;
    }
    if ((m_pWindowDevice->driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED) != 0) {
        m_bFullscreenNote = false;
        return;
    }
    m_devices.PickDefaultDevice(&m_pWindowDevice, PickSoftwareOnly);
    m_bFullscreenNote = true;
}

HRESULT CAppForm::OpenRenderer(CRenderControl* target) {
    if (m_pWindowDevice == nullptr) {
        return E_FAIL;
    }
    const Guid* driver = m_pWindowDevice->primaryDriver ? nullptr : &m_pWindowDevice->driverGuid;
    HRESULT rc =
        m_pFramework->Open(target, driver, &m_pWindowDevice->deviceGuid, nullptr, FwZBuffer);
    if (Failed(rc)) {
        return rc;
    }
    m_renderDevice = m_pFramework->Device();
    rc = m_scene.SetupDevice(m_renderDevice);
    if (Succeeded(rc)) {
        return S_OK;
    }
    m_scene.ReleaseDeviceTextures();
    m_pFramework->Close();
    m_renderDevice = nullptr;
    return rc;
}

HRESULT CAppForm::StartRenderer() {
    m_pFramework.reset(new (std::nothrow) RenderFramework());
    if (m_pFramework == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT rc = OpenRenderer(m_pRenderControl);
    if (Succeeded(rc)) {
        return S_OK;
    }
    if (m_pWindowDevice != nullptr && m_pWindowDevice->hardware) {
        ReportRenderError(rc, REPORT_SWITCHING);
        m_devices.PickDefaultDevice(&m_pWindowDevice, PickSoftwareOnly);
        ResolveWindowDevice();
        return OpenRenderer(m_pRenderControl);
    }
    return rc;
}

HRESULT CAppForm::RestartRenderer() {
    if (m_pFramework == nullptr) {
        return E_FAIL;
    }
    m_scene.ReleaseDeviceTextures();
    m_pFramework->Close();
    // The device object is gone; the scene must not draw with, or reload onto, it.
    m_scene.SetDevice(nullptr);
    m_renderDevice = nullptr;
    const HRESULT rc = OpenRenderer(m_pRenderControl);
    if (Succeeded(rc)) {
        m_scene.SetDevice(m_renderDevice);
    }
    return rc;
}

void CAppForm::StopRenderer() {
    m_bReady = false;
    if (m_pFramework == nullptr) {
        return;
    }
    m_scene.ReleaseDeviceTextures();
    m_scene.RemoveCurrentTexture();
    if (m_scene.Device() == m_renderDevice) {
        m_scene.SetDevice(nullptr);
    }
    m_renderDevice = nullptr;
    m_pFramework.reset();
}

bool CAppForm::TakeFileChanges() {
    return m_bReady && m_scene.ProcessFileChanges();
}

void CAppForm::RenderFrame() {
    if (!m_bReady) {
        return;
    }
    FollowRenderControlSize();
    if (!m_bReady) {
        return;
    }
    // A window manager may move the window inside its frame (when it tells the frame's size
    // late) with no move of the window itself to follow.
    FollowWindowMove();
    if (m_bUvLayout) {
        // Up and Down zoom the layout here, a step a frame while held; saves still show.
        platform::InputSource& input = platform::Input();
        if (input.KeyDownOrPressed(platform::VK_UP) && m_scene.AppActive()) {
            ZoomUvLayout(kUvKeyZoom);
        } else if (input.KeyDownOrPressed(platform::VK_DOWN) && m_scene.AppActive()) {
            ZoomUvLayout(1.0f / kUvKeyZoom);
        }
        // A pan follows the cursor frame by frame, as a turn of the 3D view does.
        if (m_panFrom) {
            const wxPoint now = wxGetMousePosition();
            if (now != *m_panFrom) {
                m_uvView.PanBy(static_cast<float>(now.x - m_panFrom->x),
                               static_cast<float>(now.y - m_panFrom->y));
                m_panFrom = now;
                UpdatePointerStatus(true);
            }
        }
        m_scene.ProcessFileChanges();
        m_scene.DrawUvLayout(m_renderDevice, m_uvView);
    } else {
        // Seconds since the view was made: small enough for a float to keep milliseconds.
        const uint32_t t = platform::TimeGetTime() - m_startTime;
        m_scene.UpdateFrame(m_renderDevice, static_cast<float>(t) * 0.001f);
        m_scene.DrawScene(m_renderDevice);
    }
    // The first measurement starts with the first frame: measured from time 0 it would say
    // "0.0 fps" for half a second.
    if (m_frameRate.lastFpsTime == 0) {
        m_frameRate.lastFpsTime = platform::TimeGetTime();
    }
    ++m_frameRate.frameCount;
    if (platform::TimeGetTime() - m_frameRate.lastFpsTime > kFpsInterval) {
        const float fps = static_cast<float>(m_frameRate.frameCount) * 1000.0f /
                          static_cast<float>(platform::TimeGetTime() - m_frameRate.lastFpsTime);
        m_frameRate.lastFpsTime = platform::TimeGetTime();
        m_frameRate.frameCount = 0;
        char text[32];
        std::snprintf(text, sizeof text, "%4.1f fps", static_cast<double>(fps));
        m_strFrameRate = text;
    }
    // The notes take the top lines; the frame-rate text of the last measurement goes on the
    // line below them, on every frame, so that it can be read.
    int line = 0;
    if (m_bFullScreen) {
        DrawOverlayText(0, line, "Hit <ESC> to return");
        line += kOverlayLineHeight;
    }
    if (m_bFullscreenNote) {
        DrawOverlayText(0, line, "Note: Must go fullscreen");
        DrawOverlayText(0, line + kOverlayLineHeight, "for the selected device");
        line += 2 * kOverlayLineHeight;
    }
    if (!m_strFrameRate.empty()) {
        DrawOverlayText(0, line, m_strFrameRate.c_str());
    }
    UpdatePointerStatus(false);
    if (m_pFramework->Present() == DDERR_SURFACELOST) {
        m_pFramework->RecoverSurfaces();
    }
}

const CAppForm::OverlayImage& CAppForm::OverlayFor(const std::string& text) {
    auto found = m_overlays.find(text);
    if (found != m_overlays.end()) {
        return found->second;
    }
    if (m_overlays.size() >= kOverlayCacheSize) {
        m_overlays.clear();
    }
    // White on black gives the coverage of each pixel, which becomes the alpha of yellow.
    const wxString label = ToWx(text);
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    OverlayImage overlay;
    {
        wxBitmap probe(1, 1);
        wxMemoryDC dc(probe);
        dc.SetFont(font);
        const wxSize extent = dc.GetTextExtent(label);
        overlay.width = std::max(extent.x, 1);
        overlay.height = std::max(extent.y, 1);
    }
    wxBitmap bitmap(overlay.width, overlay.height, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(label, 0, 0);
    }
    const wxImage image = bitmap.ConvertToImage();
    const unsigned char* rgb = image.GetData();
    const size_t pixels = static_cast<size_t>(overlay.width) * static_cast<size_t>(overlay.height);
    overlay.rgba.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char coverage = std::max({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
        overlay.rgba[4 * i] = 255;
        overlay.rgba[4 * i + 1] = 255;
        overlay.rgba[4 * i + 2] = 0;
        overlay.rgba[4 * i + 3] = coverage;
    }
    return m_overlays.emplace(text, std::move(overlay)).first->second;
}

void CAppForm::DrawOverlayText(int x, int y, const char* text) {
    if (m_pFramework == nullptr || !m_pFramework->IsOpen()) {
        return;
    }
    const OverlayImage& overlay = OverlayFor(text);
    m_pFramework->DrawRgbaOverlay(x, y, overlay.width, overlay.height, overlay.rgba.data());
}

void CAppForm::FollowWindowMove() {
    if (m_pFramework == nullptr || !m_bReady) {
        return;
    }
    const TargetPoint origin = m_pRenderControl->ScreenOrigin();
    m_pFramework->MoveTo(origin.x, origin.y);
}

// The form fills the main window's client area; that area, not the form's own client (which
// loses the width of a scroll bar while the form is smaller than its virtual size), is the
// size the render area follows.
wxSize CAppForm::FormArea() const {
    return GetParent() != nullptr ? GetParent()->GetClientSize() : GetClientSize();
}

void CAppForm::FollowFormSize() {
    m_startClientSize = FormArea();
    m_startWindowSize = GetParent() != nullptr ? GetParent()->GetSize() : GetSize();
    wxSizeEvent event(GetSize(), GetId());
    OnSize(event);
}

bool CAppForm::AtStartLayout() const {
    const auto* frame = dynamic_cast<const CAppFrameWnd*>(GetParent());
    if (frame == nullptr || m_bFullScreen) {
        return false;
    }
    const wxStatusBar* status = frame->GetStatusBar();
    return frame->GetSize() == m_startWindowSize && !frame->IsMaximized() &&
           frame->ToolBar() != nullptr && frame->ToolBar()->IsShown() && status != nullptr &&
           status->IsShown();
}

wxSize CAppForm::MinimumClientSize() const {
    if (m_startClientSize == wxSize()) {
        return wxDefaultSize;
    }
    return m_startClientSize - m_templateRenderSize + wxSize(kMinRenderSide, kMinRenderSide);
}

void CAppForm::SetFullScreen(bool on) {
    if (on == m_bFullScreen) {
        return;
    }
    m_bFullScreen = on;
    // Over a full-screen view the Tool Box would hide its top-left corner, where the texts are.
    if (on && m_pToolBox != nullptr && m_pToolBox->IsShown()) {
        m_pToolBox->Hide();
        m_bToolBoxHiddenForFullScreen = true;
    } else if (!on && m_bToolBoxHiddenForFullScreen) {
        m_bToolBoxHiddenForFullScreen = false;
        if (m_pToolBox != nullptr) {
            m_pToolBox->Show();
        }
    }
    wxSizeEvent event(GetSize(), GetId());
    OnSize(event);
}

void CAppForm::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (m_startClientSize == wxSize()) {
        return;
    }
    if (m_bFullScreen) {
        // The view alone: the picture covers the whole area, without the template's margins
        // and with the control's frame just outside it.
        Scroll(0, 0);
        SetVirtualSize(GetClientSize());
        const wxSize border = m_pRenderControl->GetWindowBorderSize();
        const wxRect whole(wxPoint(-border.x / 2, -border.y / 2), GetClientSize() + border);
        if (m_pRenderControl->GetRect() != whole) {
            m_pRenderControl->SetSize(whole, wxSIZE_ALLOW_MINUS_ONE);
        }
        return;
    }
    // A window manager's frame, known only once the window is on the screen, and the
    // toolkit's late layout take room from a window of the starting size that the user did
    // not: at that size the render area is the template's.
    if (AtStartLayout() && FormArea() != m_startClientSize) {
        m_startClientSize = FormArea();
        if (GetParent()->GetMinClientSize() != wxDefaultSize) {
            GetParent()->SetMinClientSize(MinimumClientSize());
        }
    }
    const wxSize grown = m_templateRenderSize + FormArea() - m_startClientSize;
    const wxSize wanted(std::max(grown.x, kMinRenderSide), std::max(grown.y, kMinRenderSide));
    // The form scrolls over what a window smaller than its minimum leaves out.
    SetVirtualSize(m_templateFormSize + wanted - m_templateRenderSize);
    const wxRect placed(CalcScrolledPosition(m_templateRenderPos), wanted);
    if (m_pRenderControl->GetRect() != placed) {
        m_pRenderControl->SetSize(placed);
    }
}

void CAppForm::OnMotion(wxMouseEvent& event) {
    event.Skip();
    const wxPoint p = m_pRenderControl->ScreenToClient(wxGetMousePosition());
    const wxSize client = m_pRenderControl->GetClientSize();
    if (p.x >= 0 && p.y >= 0 && p.x < client.x && p.y < client.y) {
        m_pointer = p;
    } else {
        m_pointer.reset();
    }
    UpdatePointerStatus(true);
}

void CAppForm::ZoomUvLayout(float factor) {
    // About the pointer when it is over the picture, else about the middle.
    const wxSize client = m_pRenderControl->GetClientSize();
    const wxPoint about = m_pointer.value_or(wxPoint(client.x / 2, client.y / 2));
    m_uvView.ZoomAbout(factor, static_cast<float>(about.x) + 0.5f, static_cast<float>(about.y) + 0.5f,
                       client.x, client.y);
    UpdatePointerStatus(true);
}

void CAppForm::SetUvLayout(bool on) {
    if (on == m_bUvLayout) {
        return;
    }
    // A drag of the one view does not go on in the other.
    if (m_scene.Dragging()) {
        m_scene.SetDragging(false, true);
    }
    m_panFrom.reset();
    if (HasCapture()) {
        ReleaseMouse();
    }
    m_bUvLayout = on;
    UpdatePointerStatus(true);
}

void CAppForm::OnLeave(wxMouseEvent& event) {
    event.Skip();
    const wxPoint p = m_pRenderControl->ScreenToClient(wxGetMousePosition());
    if (!wxRect(m_pRenderControl->GetClientSize()).Contains(p)) {
        m_pointer.reset();
        UpdatePointerStatus(true);
    }
}

void CAppForm::UpdatePointerStatus(bool pointerMoved) {
    auto* frame = dynamic_cast<CAppFrameWnd*>(wxGetTopLevelParent(this));
    if (frame == nullptr || !m_bReady || m_renderDevice == nullptr) {
        return;
    }
    const PickedView now{m_scene.Camera(), m_scene.MeshShown(), m_scene.CurrentTexture(),
                         m_renderDevice->Width(), m_renderDevice->Height(), false};
    PickedView last = m_picked;
    last.pending = false;
    // Picking costs far less than a frame, but it is still done only when something changed.
    if (!pointerMoved && now == last && !m_picked.pending) {
        return;
    }
    m_picked = now;
    if (!m_pointer) {
        frame->SetStatusPointer(std::string());
        return;
    }
    if (m_bUvLayout) {
        int w = 0;
        int h = 0;
        m_scene.UvLayoutImageSize(w, h);
        const PixelRect rect = m_uvView.TextureRect(m_renderDevice->Width(), m_renderDevice->Height(), w, h);
        const UvPoint uv = m_uvView.UvAt(static_cast<float>(m_pointer->x) + 0.5f,
                                         static_cast<float>(m_pointer->y) + 0.5f, rect);
        frame->SetStatusPointer(UvPointerStatusText(m_scene, uv.u, uv.v, m_scene.FacesAtUv(uv.u, uv.v)));
        return;
    }
    bool pending = false;
    const std::optional<PickHit> hit = m_scene.PickAt(
        m_renderDevice, static_cast<float>(m_pointer->x) + 0.5f, static_cast<float>(m_pointer->y) + 0.5f,
        &pending);
    // The picker of a newly shown mesh is still being built: asked again on later frames.
    m_picked.pending = pending;
    frame->SetStatusPointer(PointerStatusText(m_scene, hit));
}

void CAppForm::FollowRenderControlSize() {
    const HRESULT rc = m_pFramework->FollowTargetSize();
    if (rc == S_FALSE) {
        return;
    }
    if (Succeeded(rc)) {
        CSceneManager::SetupProjection(m_renderDevice);
        return;
    }
    // The old buffers are gone: the device is opened anew at the new size.
    m_bReady = false;
    const HRESULT restarted = RestartRenderer();
    if (Failed(restarted)) {
        ReportFatal(restarted);
        return;
    }
    m_bReady = true;
}

void CAppForm::OnChangeDevice(wxCommandEvent&) {
    if (!m_bReady) {
        return;
    }
    // Frames go on while the dialog is open, so that what the closing menu covered is drawn
    // over at once; only the restart stops them.
    ChangeDeviceDialog(this, m_devices, &m_pWindowDevice);
    m_bReady = false;
    ResolveWindowDevice();
    const HRESULT rc = RestartRenderer();
    if (Failed(rc)) {
        ReportFatal(rc);
        return;
    }
    m_bReady = true;
}

void CAppForm::OnEditBackground(wxCommandEvent&) {
    const uint32_t initial = ToColorRef(m_scene.Settings().Background());
    wxColourData data;
    data.SetColour(wxColour(static_cast<unsigned long>(initial)));
    wxColourDialog dialog(nullptr, &data);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    m_scene.Settings().SetBackground(FromColorRef(dialog.GetColourData().GetColour().GetRGB()));
}

void CAppForm::OnToggleWireframe(wxCommandEvent&) {
    ViewSettings& settings = m_scene.Settings();
    settings.SetWireOverlay(!settings.WireOverlay());
}

void CAppForm::OnUpdateToggleWireframe(wxUpdateUIEvent& event) {
    event.Check(m_scene.Settings().WireOverlay());
}

void CAppForm::OnToggleFlat(wxCommandEvent&) {
    m_scene.Settings().SetShading(Shading::Flat);
}

void CAppForm::OnUpdateToggleFlat(wxUpdateUIEvent& event) {
    event.Check(m_scene.Settings().Flat());
}

void CAppForm::OnToggleTexturing(wxCommandEvent&) {
    ViewSettings& settings = m_scene.Settings();
    settings.SetTexturing(!settings.Texturing());
}

void CAppForm::OnUpdateToggleTexturing(wxUpdateUIEvent& event) {
    event.Check(m_scene.Settings().Texturing());
}

void CAppForm::OnToggleGouraud(wxCommandEvent&) {
    m_scene.Settings().SetShading(Shading::Gouraud);
}

void CAppForm::OnUpdateToggleGouraud(wxUpdateUIEvent& event) {
    event.Check(m_scene.Settings().Gouraud());
}

void CAppForm::OnHelpAbout(wxCommandEvent&) {
    CAboutDlg dialog(this);
    dialog.ShowModal();
}

void CAppForm::OnStep(wxCommandEvent& event) {
    if (!m_bReady) {
        return;
    }
    switch (CommandOf(event.GetId())) {
        case ID_NEXT_MESH:
            StepHeadList(*this, HeadList::Meshes, 1);
            break;
        case ID_PREV_MESH:
            StepHeadList(*this, HeadList::Meshes, -1);
            break;
        case ID_NEXT_TEXTURE:
            StepHeadList(*this, HeadList::Textures, 1);
            break;
        case ID_PREV_TEXTURE:
            StepHeadList(*this, HeadList::Textures, -1);
            break;
        default:
            break;
    }
}

void CAppForm::OnViewHome(wxCommandEvent&) {
    if (m_bUvLayout) {
        m_uvView.Fit();
        UpdatePointerStatus(true);
        return;
    }
    if (m_scene.Dragging() && HasCapture()) {
        ReleaseMouse();
    }
    m_scene.ResetView(m_renderDevice);
}

bool CAppForm::CapturePicture(wxImage& picture) {
    if (!m_bReady || m_pFramework == nullptr) {
        return false;
    }
    FollowRenderControlSize();
    m_scene.DrawScene(m_renderDevice);
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    if (Failed(m_pFramework->ReadBackBuffer(rgba, w, h)) || w <= 0 || h <= 0) {
        return false;
    }
    picture.Create(w, h, false);
    unsigned char* rgb = picture.GetData();
    for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) {
        rgb[3 * i] = rgba[4 * i];
        rgb[3 * i + 1] = rgba[4 * i + 1];
        rgb[3 * i + 2] = rgba[4 * i + 2];
    }
    return true;
}

bool CAppForm::SavePictureAs(const std::string& path) {
    auto* frame = dynamic_cast<CAppFrameWnd*>(wxGetTopLevelParent(this));
    wxImage picture;
    std::string why;
    bool saved = false;
    if (!CapturePicture(picture)) {
        why = "there is no picture to save";
    } else if (WritePicturePng(picture, path, why)) {
        saved = true;
    } else {
        why += " (" + path + ")";
    }
    if (frame != nullptr) {
        frame->SetStatusEvent(saved ? "Picture saved to " + path
                                    : "The picture was not saved: " + why);
    }
    return saved;
}

void CAppForm::OnQuickSavePicture(wxCommandEvent&) {
    SavePictureAs(UnusedPictureName(PicturesFolder(), std::time(nullptr)));
}

void CAppForm::OnSavePicture(wxCommandEvent&) {
    const std::string suggested = UnusedPictureName(PicturesFolder(), std::time(nullptr));
    const size_t slash = suggested.find_last_of('/');
    wxFileDialog dialog(wxGetTopLevelParent(this), "Save Picture",
                        ToWx(suggested.substr(0, slash)), ToWx(suggested.substr(slash + 1)),
                        "PNG pictures (*.png)|*.png", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    std::string path(dialog.GetPath().fn_str());
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".png") != 0) {
        path += ".png";
        // The name the user confirmed was another: a file under the completed name is
        // not replaced without asking.
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 &&
            wxMessageBox(ToWx(platform::ShownName(path) + " exists already. Replace it?"),
                         "Save Picture", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                         this) != wxYES) {
            return;
        }
    }
    SavePictureAs(path);
}

void CAppForm::OnLButtonDown(wxMouseEvent& event) {
    const platform::ScreenPoint p = platform::Input().CursorPos();
    const wxRect render = m_pRenderControl->GetScreenRect();
    if (m_bUvLayout) {
        // In the UV layout a drag pans the picture.
        if (render.Contains(p.x, p.y)) {
            m_panFrom = wxPoint(p.x, p.y);
            if (!HasCapture()) {
                CaptureMouse();
            }
        }
        SetFocus();
        event.Skip();
        return;
    }
    if (render.Contains(p.x, p.y) && m_scene.MeshLoaded()) {
        m_scene.SetDragging(true, false);
        m_scene.SetDragStart(p);
        platform::OutputDebugText("Set capture\n");
        if (!HasCapture()) {
            CaptureMouse();
        }
    }
    SetFocus();
    event.Skip();
}

void CAppForm::OnLButtonUp(wxMouseEvent& event) {
    if (m_panFrom) {
        m_panFrom.reset();
        if (HasCapture()) {
            ReleaseMouse();
        }
    }
    if (m_scene.Dragging()) {
        m_scene.SetDragging(false, true);
        platform::OutputDebugText("Released capture\n");
        if (HasCapture()) {
            ReleaseMouse();
        }
    }
    event.Skip();
}

// Another window took the mouse in mid-drag (a dialog, the window manager): the button's
// release will never reach the view, so the drag ends here, keeping the angles reached, rather
// than turning the model with every later cursor move.
void CAppForm::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_panFrom.reset();
    if (m_scene.Dragging()) {
        m_scene.SetDragging(false, true);
        platform::OutputDebugText("Released capture\n");
    }
}

// The form does not scroll with the wheel: the wheel is the camera's.
void CAppForm::OnMouseWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        return;
    }
    if (m_bUvLayout) {
        ZoomUvLayout(event.GetWheelRotation() > 0 ? kUvWheelZoom : 1.0f / kUvWheelZoom);
        return;
    }
    if (event.GetWheelRotation() < 0) {
        m_scene.Camera().MoveBy(kZoomStep);
    } else {
        m_scene.Camera().MoveBy(-kZoomStep);
    }
}

}  // namespace kelo
