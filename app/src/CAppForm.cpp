/*
 * Hosts the control the scene is drawn in, owns the framework that draws there, and turns menu
 * commands into changes of the scene's settings and view. OnInitialUpdate picks a device and goes
 * through StartRenderer to OpenRenderer; a device change goes through RestartRenderer, which
 * reopens the same framework object. m_renderDevice comes from that framework, so closing it means
 * releasing the scene's textures first and clearing the pointer. m_bReady is set only once a start
 * or restart has succeeded. The Tool Box is a separate window, made when first needed and tracked
 * by callbacks.
 */
#include "app/CAppForm.h"

#include <wx/app.h>
#include <wx/colordlg.h>
#include <wx/listbox.h>

#include <algorithm>

#include "app/CAboutDlg.h"
#include "app/CAppFrameWnd.h"
#include "app/CChangeDeviceDlg.h"
#include "app/CHeadPage.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/ColorRef.h"
#include "app/CommandIds.h"
#include "app/DialogUnits.h"
#include "app/HeadListEntry.h"
#include "app/PathDropTarget.h"
#include "app/StepThroughDirectory.h"
#include "app/UvLineSetting.h"
#include "framework/RenderFramework.h"
#include "framework/ReportRenderError.h"
#include "platform/Clock.h"
#include "platform/ShownName.h"
#include "scene/CSceneManager.h"

namespace kelo {

// Makes the window and its bindings only; no device is opened before OnInitialUpdate.
CAppForm::CAppForm(wxWindow* parent, const ViewContext& context)
    : wxScrolledCanvas(parent, IDD_APP_FORM, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL),
      m_scene(context.scene),
      m_devices(context.devices),
      m_frameRate(context.frameRate),
      m_scanState(context.scanState),
      m_fatalReported(context.fatalReported),
      m_startTime(platform::TimeGetTime()),
      m_bContinuous(context.continuous),
      m_kelotool(context.kelotool) {
    // The font comes first, because the template sizes below are measured with it.
    SetFont(DialogUnits::TemplateFont(this));
    const DialogUnits units(this, GetFont());
    m_templateFormSize = units.ToPixels(wxSize(FORM_WIDTH_DU, FORM_HEIGHT_DU));
    // The form keeps its template size, so a smaller window scrolls over it, in steps of 8 pixels.
    SetVirtualSize(m_templateFormSize);
    SetScrollRate(8, 8);
    // Arrow keys move the camera; they must not scroll the form as well.
    DisableKeyboardScrolling();
    m_templateRenderSize = units.ToPixels(wxSize(RENDER_WIDTH_DU, RENDER_HEIGHT_DU));
    m_templateRenderPos = units.ToPixels(wxPoint(RENDER_X_DU, RENDER_Y_DU));
    m_pRenderControl =
        new CRenderControl(this, IDC_RENDER, m_templateRenderPos, m_templateRenderSize);
    // The callback holds `this`; the destructor takes it back before the view goes.
    m_pRenderControl->SetOnExposed([this] { PresentLastFrame(); });

    BindPointer();
    Bind(wxEVT_SIZE, &CAppForm::OnSize, this);

    Bind(wxEVT_MENU, &CAppForm::OnChangeDevice, this, WxId(ID_FILE_CHANGE_DEVICE));
    Bind(wxEVT_MENU, &CAppForm::OnEditBackground, this, WxId(ID_EDIT_BACKGROUND));
    Bind(wxEVT_MENU, &CAppForm::OnViewUvLineColour, this, WxId(ID_VIEW_UV_LINE_COLOR));
    Bind(wxEVT_MENU, &CAppForm::OnToggleWireframe, this, WxId(ID_TOGGLE_WIREFRAME));
    // Check marks are not set by the commands: the toolkit asks for them through update events, so
    // they follow a setting whichever way it was changed.
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateToggleWireframe, this, WxId(ID_TOGGLE_WIREFRAME));
    Bind(wxEVT_MENU, &CAppForm::OnToggleFlat, this, WxId(ID_TOGGLE_FLAT));
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateToggleFlat, this, WxId(ID_TOGGLE_FLAT));
    Bind(wxEVT_MENU, &CAppForm::OnToggleTexturing, this, WxId(ID_TOGGLE_TEXTURING));
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateToggleTexturing, this, WxId(ID_TOGGLE_TEXTURING));
    Bind(wxEVT_MENU, &CAppForm::OnToggleGouraud, this, WxId(ID_TOGGLE_GOURAUD));
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateToggleGouraud, this, WxId(ID_TOGGLE_GOURAUD));
    Bind(wxEVT_MENU, &CAppForm::OnHelpAbout, this, WxId(ID_APP_ABOUT));
    // One handler serves the four commands and tells them apart by the event's id.
    for (const int id : {ID_NEXT_MESH, ID_PREV_MESH, ID_NEXT_TEXTURE, ID_PREV_TEXTURE}) {
        Bind(wxEVT_MENU, &CAppForm::OnStep, this, WxId(id));
    }
    Bind(wxEVT_MENU, &CAppForm::OnViewHome, this, WxId(ID_VIEW_HOME));
    for (const int id :
         {ID_VIEW_FRONT, ID_VIEW_BACK, ID_VIEW_RIGHT, ID_VIEW_LEFT, ID_VIEW_TOP, ID_VIEW_BOTTOM}) {
        Bind(wxEVT_MENU, &CAppForm::OnStandardView, this, WxId(id));
    }
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            m_scene.Settings().SetOrthographic(!m_scene.Settings().Orthographic());
        },
        WxId(ID_VIEW_ORTHOGRAPHIC));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Check(m_scene.Settings().Orthographic()); },
        WxId(ID_VIEW_ORTHOGRAPHIC));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SetUvLayout(!m_bUvLayout); },
        WxId(ID_VIEW_UV_LAYOUT));
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Check(m_bUvLayout); },
        WxId(ID_VIEW_UV_LAYOUT));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) { m_scene.Settings().SetSeams(!m_scene.Settings().Seams()); },
        WxId(ID_VIEW_SEAMS));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Check(m_scene.Settings().Seams()); },
        WxId(ID_VIEW_SEAMS));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) { m_scene.Settings().SetLighting(!m_scene.Settings().Lighting()); },
        WxId(ID_VIEW_LIGHTING));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Check(m_scene.Settings().Lighting()); },
        WxId(ID_VIEW_LIGHTING));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            m_scene.View().SetLightFixedToMesh(!m_scene.View().Light().FixedToMesh());
        },
        WxId(ID_VIEW_LIGHT_FIXED_TO_MESH));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Check(m_scene.View().Light().FixedToMesh()); },
        WxId(ID_VIEW_LIGHT_FIXED_TO_MESH));
    Bind(wxEVT_MENU, &CAppForm::OnViewToolBox, this, WxId(ID_VIEW_TOOL_BOX));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            event.Check(m_pToolBox != nullptr && m_pToolBox->IsShown());
        },
        WxId(ID_VIEW_TOOL_BOX));
    BindPictureCommands();
    BindTurntableCommands();
    BindCompare();
}

// The render control is a child window, destroyed by the base class after this body, so it can
// still be used here.
CAppForm::~CAppForm() {
    // A turntable still being written is stopped, and must not report its end to the view.
    if (m_turntable) {
        m_turntable->Abandon();
    }
    // A repaint from here on must not call into a view that is half gone.
    m_pRenderControl->SetOnExposed(nullptr);
    // The framework draws into the control, so it has to close before the child windows are
    // destroyed.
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
        // With prefix "/d/heads/", "/d/heads/a/b.skn" is listed as "a/b.skn"; a path outside the
        // prefix is listed by its last part. Without any slash, rfind gives npos, which plus 1 is
        // 0, so the whole path is the name.
        const bool inside = path.compare(0, prefix.size(), prefix) == 0;
        entries.push_back(
            {inside ? path.substr(prefix.size()) : path.substr(path.rfind('/') + 1), path});
    }
    CHeadPage::FillList(list, std::move(entries));
    // The entries were moved into the list, so the shown one is looked for there, by full path.
    // SetSelection sends no event, so selecting does not load the file again; without a match
    // nothing is selected here.
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        if (CHeadPage::EntryAt(list, static_cast<int>(i))->Path() == shown) {
            list->SetSelection(static_cast<int>(i));
        }
    }
}

}  // namespace

// Returns the open Tool Box, or makes, fills and shows one; null when it cannot be made. One that
// exists but is hidden is returned as it is, neither refilled nor shown. Either way the wait for
// the first frame ends.
CToolBoxDlg* CAppForm::OpenToolBox() {
    m_toolBoxWaitingSince = 0;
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
        // Also the initial update's, still waiting for the first frame.
        OpenToolBox();
    } else if (m_pToolBox->IsShown()) {
        m_pToolBox->Close();
    } else {
        // Hidden but not destroyed: the same window returns with the lists it had.
        ShowToolBox(*m_pToolBox);
    }
}

// Sets m_pToolBox, and leaves it null on failure. The lists are left to OpenToolBox.
bool CAppForm::MakeToolBox() {
    m_pToolBox = CreateToolBox(wxGetTopLevelParent(this), m_scene);
    if (m_pToolBox == nullptr) {
        return false;
    }
    // The pointer does not own the window, so it is cleared when the window reports its end. The
    // Tool Box also stops counting as active, or the program would go on counting as active with
    // no window in front.
    m_pToolBox->SetOnGone([this] {
        m_pToolBox = nullptr;
        m_toolBoxWaitingSince = 0;
        WindowActivated(false, false);
    });
    m_pToolBox->Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        // Lets the toolkit's own handling of the activation go on.
        event.Skip();
        WindowActivated(false, event.GetActive());
    });
    // The window takes ownership of the drop target.
    m_pToolBox->SetDropTarget(new PathDropTarget(*this));
    return true;
}

// Each window's own activations come in order, but the one going and the one coming may tell
// theirs either way round: each is kept, and the program is active while either is.
void CAppForm::WindowActivated(bool mainWindow, bool active) {
    (mainWindow ? m_bMainWindowActive : m_bToolBoxActive) = active;
    // If the main window's loss is told before the Tool Box's gain, the scene is inactive for a
    // moment and then active again; told the other way round, it stays active throughout.
    m_scene.View().SetAppActive(m_bMainWindowActive || m_bToolBoxActive);
}

// Shows the Tool Box once the first frame is on screen, or after the longest wait.
void CAppForm::ShowToolBoxWhenDue(bool drawing) {
    // Zero means that nothing waits. In full screen the wait is kept, so the box comes after
    // leaving it.
    if (m_toolBoxWaitingSince == 0 || m_bFullScreen) {
        return;
    }
    // A view that draws no frames (minimised, or its device lost) does not keep it hidden.
    constexpr uint32_t kLongestWait = 1000;
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 it is 0x200, or 512 ms, still under the limit.
    if (drawing && m_bReady && m_pRenderControl->FramesShown() == 0 &&
        platform::TimeGetTime() - m_toolBoxWaitingSince < kLongestWait) {
        return;
    }
    // Ends the wait even when the box cannot be made, so a failure is not tried again with every
    // call.
    OpenToolBox();
}

// Given to the enumeration as its filter; it turns no device down.
HRESULT CAppForm::AcceptAnyDevice(const DriverCaps&, const RenderDeviceInfo&) {
    return S_OK;
}

void CAppForm::OnInitialUpdate() {
    // Cleared before anything can fail, so each early return below leaves the view not ready.
    m_bReady = false;
    // A repeated initial update (New, Open of a file) closes the rendering objects it made
    // before and opens new ones; the scene keeps its textures and mesh, and the Tool Box that
    // is open stays the one Tool Box.
    if (m_pFramework != nullptr) {
        // The textures live on the device, so they are released while the framework still holds
        // it; then the scene lets go of the device, and only then is the framework destroyed.
        m_scene.ReleaseDeviceTextures();
        m_scene.SetDevice(nullptr);
        m_renderDevice = nullptr;
        m_pFramework.reset();
    }
    // A failing enumeration must not leave the previous choice behind.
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
    // The default may be a device that cannot draw in a window, so it is checked before the start.
    ResolveWindowDevice();
    rc = StartRenderer();
    if (Failed(rc)) {
        // Drops the framework object too, so that a later RestartRenderer finds none and returns
        // E_FAIL.
        StopRenderer();
        ReportFatal(rc);
        return;
    }
    if (m_pToolBox == nullptr) {
        // The box is only put on the waiting list here; ShowToolBoxWhenDue opens it. The time is
        // at least 1, because a clock reading of 0 would be taken for "not waiting".
        m_toolBoxWaitingSince = std::max<uint32_t>(platform::TimeGetTime(), 1);
    }
    m_scene.SetDevice(m_renderDevice);
    m_bReady = true;
}

// Tells the user, then asks the main window to close. Callers return right after it, with m_bReady
// still false.
void CAppForm::ReportFatal(HRESULT rc) {
    m_fatalReported = true;
    ReportRenderError(rc, REPORT_FATAL);
    wxWindow* frame = wxGetTopLevelParent(this);
    auto* close = new wxCloseEvent(wxEVT_CLOSE_WINDOW, frame->GetId());
    close->SetEventObject(frame);
    close->SetCanVeto(true);
    // Queued rather than sent, so the frame cannot be destroyed while this view's methods are
    // still on the stack. The queue owns and deletes the event.
    frame->GetEventHandler()->QueueEvent(close);
}

// Keeps a device that can render in a window, and otherwise picks a software one in its place;
// m_bFullscreenNote records which of the two happened. It has to run after each new choice and
// before the renderer opens.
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

// Opens the framework on the chosen device and sets the scene up on it. On success m_renderDevice
// is set and a frame requested; on failure the framework object survives, closed, so a caller can
// try again with another device.
HRESULT CAppForm::OpenRenderer(CRenderControl* target) {
    if (m_pWindowDevice == nullptr) {
        return E_FAIL;
    }
    // The primary driver is named by a null guid, any other by its own.
    const Guid* driver = m_pWindowDevice->primaryDriver ? nullptr : &m_pWindowDevice->driverGuid;
    // Options have to be in place before Open, which creates the device.
    m_pFramework->SetDeviceOptions(m_devices.Options());
    HRESULT rc =
        m_pFramework->Open(target, driver, &m_pWindowDevice->deviceGuid, nullptr, FwZBuffer);
    if (Failed(rc)) {
        return rc;
    }
    m_renderDevice = m_pFramework->Device();
    // The new back buffer holds no frame yet.
    m_bBackBufferDrawn = false;
    rc = m_scene.SetupDevice(m_renderDevice);
    if (Succeeded(rc)) {
        RequestFrame();
        return S_OK;
    }
    // The device opened but the scene could not be set up on it: the steps are undone in reverse,
    // textures before the device they belong to.
    m_scene.ReleaseDeviceTextures();
    m_pFramework->Close();
    m_renderDevice = nullptr;
    return rc;
}

HRESULT CAppForm::StartRenderer() {
    // The nothrow form gives null instead of throwing, so running out of memory is reported as a
    // result code like the other failures.
    m_pFramework.reset(new (std::nothrow) RenderFramework());
    if (m_pFramework == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT rc = OpenRenderer(m_pRenderControl);
    if (Succeeded(rc)) {
        return S_OK;
    }
    // A hardware device that fails is replaced by a software one, after telling the user. The
    // second attempt calls OpenRenderer directly, so there is one retry at most and its result is
    // final.
    if (m_pWindowDevice != nullptr && m_pWindowDevice->hardware) {
        ReportRenderError(rc, REPORT_SWITCHING);
        m_devices.PickDefaultDevice(&m_pWindowDevice, PickSoftwareOnly);
        ResolveWindowDevice();
        return OpenRenderer(m_pRenderControl);
    }
    return rc;
}

// Closes the device and opens the one now chosen, in the same framework object. Unlike
// StartRenderer it does not fall back to software: a failure goes to the caller with the scene
// left without a device.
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

// Used after a failed start and by the destructor. With no framework it only clears m_bReady, so
// calling it twice does no harm.
void CAppForm::StopRenderer() {
    m_bReady = false;
    if (m_pFramework == nullptr) {
        return;
    }
    m_scene.ReleaseDeviceTextures();
    // A restart keeps the current texture for the next device; a stop gives it up.
    m_scene.RemoveCurrentTexture();
    // The scene is detached only if it still uses this view's device.
    if (m_scene.Device() == m_renderDevice) {
        m_scene.SetDevice(nullptr);
    }
    m_renderDevice = nullptr;
    m_pFramework.reset();
}

void CAppForm::OnChangeDevice(wxCommandEvent&) {
    if (!m_bReady) {
        return;
    }
    // Frames go on while the dialog is open, so that what the closing menu covered is drawn
    // over at once; only the restart stops them.
    ChangeDeviceDialog(this, m_devices, &m_pWindowDevice);
    // Set again only after a successful restart, so commands that test it do nothing meanwhile, or
    // after a failure.
    m_bReady = false;
    // The dialog may have chosen a device that cannot draw in a window.
    ResolveWindowDevice();
    const HRESULT rc = RestartRenderer();
    if (Failed(rc)) {
        ReportFatal(rc);
        return;
    }
    m_bReady = true;
}

void CAppForm::OnEditBackground(wxCommandEvent&) {
    // The toolkit's packed colour has red in the lowest byte: RRGGBB FF8000 is 0x000080FF there.
    // The same conversion is undone when the chosen colour is stored.
    const uint32_t initial = ToColorRef(m_scene.Settings().Background());
    wxColourData data;
    data.SetColour(wxColour(static_cast<unsigned long>(initial)));
    wxColourDialog dialog(nullptr, &data);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    m_scene.Settings().SetBackground(FromColorRef(dialog.GetColourData().GetColour().GetRGB()));
}

// The same chooser as the background's, with the opacity offered too. The colour is kept in
// the settings at once, as the recent directories are, so a second viewer started meanwhile
// draws with it.
void CAppForm::OnViewUvLineColour(wxCommandEvent&) {
    ViewSettings& settings = m_scene.Settings();
    const uint32_t initial = settings.UvLineColour();
    wxColourData data;
    data.SetChooseAlpha(true);
    // Each cast keeps the low byte: 0x003366CC gives red 0x33, green 0x66 and blue 0xCC.
    data.SetColour(wxColour(static_cast<unsigned char>(initial >> 16),
                            static_cast<unsigned char>(initial >> 8),
                            static_cast<unsigned char>(initial), settings.UvLineOpacity()));
    wxColourDialog dialog(nullptr, &data);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const wxColour chosen = dialog.GetColourData().GetColour();
    const UvLineColour line{
        static_cast<uint32_t>(chosen.Red() << 16 | chosen.Green() << 8 | chosen.Blue()),
        chosen.Alpha()};
    // Applied before it is saved, so the view uses the colour even when the file cannot be
    // written.
    settings.SetUvLine(line.colour, line.opacity);
    RequestFrame();
    const std::string& path = m_scanState.m_recent.ConfigPath();
    // A failed save is told in the status bar, not in a box, since the choice already holds for
    // this run.
    if (const platform::Result saved = SaveUvLineColour(path, line); !saved) {
        if (auto* frame = dynamic_cast<CAppFrameWnd*>(wxGetTopLevelParent(this))) {
            frame->SetStatusEvent("The UV line colour is not saved to " +
                                  platform::ShownName(path) + " (" + saved.Why() + ")");
        }
    }
}

// The overlay is a switch of its own, drawn with either shading.
void CAppForm::OnToggleWireframe(wxCommandEvent&) {
    ViewSettings& settings = m_scene.Settings();
    settings.SetWireOverlay(!settings.WireOverlay());
}

void CAppForm::OnUpdateToggleWireframe(wxUpdateUIEvent& event) {
    event.Check(m_scene.Settings().WireOverlay());
}

// Selects rather than toggles: flat and Gouraud are values of one setting, so choosing one ends
// the other, and choosing it again changes nothing.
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
    // The dialog lives on the stack: ShowModal returns when it is closed, and it is destroyed with
    // this scope.
    CAboutDlg dialog(this);
    dialog.ShowModal();
}

void CAppForm::OnStep(wxCommandEvent& event) {
    // No file is loaded while the renderer is restarting or after it failed.
    if (!m_bReady) {
        return;
    }
    // Undoes the WxId mapping used when binding, so the cases can be the program's own command
    // ids.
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

// Acts on the view that is showing: in the UV layout only that is fitted, and the 3D view keeps
// its angles and distance.
void CAppForm::OnViewHome(wxCommandEvent&) {
    if (m_bUvLayout) {
        m_uvView.Fit();
        // The pointer has not moved, but what lies under it has.
        UpdatePointerStatus(true);
        RequestFrame();
        return;
    }
    // The drag ends before the reset, or the next mouse movement could carry on from it and turn
    // the fresh view away.
    EndDragForView();
    m_scene.View().Reset(m_renderDevice);
}

void CAppForm::EndDragForView() {
    // Capture is tested as well, because the toolkit treats releasing a mouse that is not captured
    // as an error.
    if ((m_scene.View().Dragging() || m_scene.View().TurningLight()) && HasCapture()) {
        ReleaseMouse();
    }
}

// The standard views turn the 3D view, also while the UV layout shows: it comes back turned.
void CAppForm::OnStandardView(wxCommandEvent& event) {
    // Front has no case below: it is the starting value, kept by the default branch.
    StandardView view = StandardView::Front;
    switch (CommandOf(event.GetId())) {
        case ID_VIEW_BACK:
            view = StandardView::Back;
            break;
        case ID_VIEW_RIGHT:
            view = StandardView::Right;
            break;
        case ID_VIEW_LEFT:
            view = StandardView::Left;
            break;
        case ID_VIEW_TOP:
            view = StandardView::Top;
            break;
        case ID_VIEW_BOTTOM:
            view = StandardView::Bottom;
            break;
        default:
            break;
    }
    EndDragForView();
    m_scene.View().ShowStandardView(view, m_renderDevice);
}

}  // namespace kelo
