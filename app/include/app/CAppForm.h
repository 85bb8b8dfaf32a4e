#pragma once
// The program's only view: a form holding the render control, the rendering objects
// opened on it, and the frame loop the application's idle time drives. Commands that change
// the scene's switches and the mouse control of the model are handled here too. The class
// spans a file per concern: CAppForm.cpp (the renderer's life, the Tool Box, commands),
// CAppFormFrame.cpp (frames and overlays), CAppFormInput.cpp (the pointer, the UV layout's pan
// and zoom), CAppFormPicture.cpp (pictures), CAppFormTurntable.cpp (turntables) and
// CAppFormLayout.cpp (size and full screen).

#include <wx/scrolwin.h>
#include <wx/weakref.h>

class wxImage;

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/DirectoryScan.h"
#include "app/TurntableExport.h"
#include "framework/DeviceList.h"
#include "framework/ResultCodes.h"
#include "scene/SceneCamera.h"
#include "scene/SceneLight.h"
#include "scene/SceneOverlays.h"
#include "scene/TextureCompare.h"
#include "scene/UvLayoutView.h"
#include "scene/ViewSettings.h"

namespace kelo {

class CRenderControl;
class CSceneManager;
class CToolBoxDlg;
class RenderDevice;
class RenderFramework;

// The frame-rate measurement: frames drawn back to back since the measurement under way
// began, at lastFpsTime (milliseconds of platform::TimeGetTime), and whether such a run has
// given the figure shown yet.
struct FrameRateCounter {
    uint32_t frameCount = 0;
    uint32_t lastFpsTime = 0;
    bool runMeasured = false;
};

// The long-lived parts the view works with. The application object owns them; they outlive
// the view.
struct ViewContext {
    CSceneManager& scene;
    RenderDeviceList& devices;
    FrameRateCounter& frameRate;
    DirectoryScanState& scanState;
    // Set when a rendering failure was reported as fatal and closed the main window: the
    // program then ends with status 1.
    bool& fatalReported;
    // A frame follows every frame, rather than only what changed.
    bool continuous = false;
    // The kelotool File > Save Turntable... runs (KELO_KELOTOOL); empty: found as
    // KelotoolProgram says.
    std::string kelotool;
};

// A scrolled plain window rather than a panel: a panel would hand the keyboard focus on to
// the render control, and the view itself must hold it.
class CAppForm : public wxScrolledCanvas {
public:
    // The form's size and the render control's place, in dialog units.
    static constexpr int FORM_WIDTH_DU = 231;
    static constexpr int FORM_HEIGHT_DU = 196;
    static constexpr int RENDER_X_DU = 5;
    static constexpr int RENDER_Y_DU = 5;
    static constexpr int RENDER_WIDTH_DU = 220;
    static constexpr int RENDER_HEIGHT_DU = 185;

    // Creates the form and its render control as a child of `parent` (the main frame),
    // working with the parts of `context`. Nothing renders before OnInitialUpdate.
    CAppForm(wxWindow* parent, const ViewContext& context);
    ~CAppForm() override;
    CAppForm(const CAppForm&) = delete;
    CAppForm& operator=(const CAppForm&) = delete;

    // Chooses a device, opens the rendering objects in the render control, sets the scene up
    // on them and opens the Tool Box. A failure is reported and closes the main window. A
    // second call (New, Open of a file) closes the earlier rendering objects first and keeps
    // the Tool Box that is open.
    void OnInitialUpdate();

    // One frame: scene update and drawing, the overlay texts, present. Nothing while not ready.
    void RenderFrame();
    // Between frames: starts the reloads of files reported changed and swaps in what finished
    // decoding. True when something was swapped in: a frame is asked for to show it.
    bool TakeFileChanges();
    // Asks for a frame: the next turn of the idle loop draws one. Input, commands, sizes and
    // devices ask; so does anything that changes what is shown without one of them.
    void RequestFrame();
    // True when the next turn of the idle loop should draw: a frame was asked for, what the
    // scene shows is not what the last frame showed, the last frame found a movement under
    // way (a held arrow key, a drag whose pointer moved), or frames are continuous.
    [[nodiscard]] bool FrameWanted() const;
    // True while something is due that no event will announce (a reload going to its surface
    // band by band, the Tool Box waiting for the first frame): the idle loop keeps turning at
    // the frame pace, drawing only when asked.
    [[nodiscard]] bool WaitsOnTime() const;
    // The picture on the screen again without drawing the scene, from the back buffer that
    // holds the last frame (for a window uncovered or mapped again); a frame is asked for
    // when it holds none.
    void PresentLastFrame();
    // Frames drawn since the view was made (the scene drawn and presented; a present of the
    // last frame again is not one).
    [[nodiscard]] long FramesDrawn() const { return m_nFramesDrawn; }
    // Tells the rendering objects where the render control now is on the screen.
    void FollowWindowMove();
    // From now on the render control follows the form's size: the template's size plus the
    // change of the form's client size since this call, never below kMinRenderSide. The
    // application calls it once the main window has its starting size.
    void FollowFormSize();
    // The main window's client size the render area is measured from (none before
    // FollowFormSize): the one it has while it keeps its starting size and layout.
    [[nodiscard]] wxSize StartClientSize() const { return m_startClientSize; }
    // The main window's client size that keeps the render control at kMinRenderSide a side.
    [[nodiscard]] wxSize MinimumClientSize() const;
    static constexpr int kMinRenderSide = 64;

    // The Tool Box (null while there is none: not yet created, or closed by the user).
    [[nodiscard]] CToolBoxDlg* ToolBox() const { return m_pToolBox; }
    // True while the Tool Box the initial update asked for waits for the first frame: it is
    // made then, with the lists of what the scan found.
    [[nodiscard]] bool ToolBoxDue() const { return m_toolBoxWaitingSince != 0; }
    // The Tool Box, opened first when there is none: at its starting place, with the lists of
    // the directory shown and what is shown selected. Null if its window cannot be made.
    CToolBoxDlg* OpenToolBox();
    // The main window (`mainWindow`) or the Tool Box became active or inactive. The scene
    // reads its keys while the program is active: while either window is.
    void WindowActivated(bool mainWindow, bool active);
    // Called after each turn of the idle loop, `drawing` when the view draws frames: opens
    // the Tool Box that the initial update asked for once the first frame is on the screen.
    void ShowToolBoxWhenDue(bool drawing);
    // The scene drawn anew without the overlay texts, at the render area's size; false when
    // there is nothing to draw with or the pixels cannot be read.
    bool CapturePicture(wxImage& picture);
    // Writes the picture to `path` (a PNG) and says where, or why not, in the status bar.
    bool SavePictureAs(const std::string& path);
    // Starts writing a turntable of the view to `path` (FILE.webp, or NAME%03d.png), at the
    // view's size, with its texture, view and background; says in the status bar where it
    // went, or why not, once it ends. False when it could not be started.
    bool SaveTurntableAs(const std::string& path);
    // The turntable being written, with its window; null when none is.
    [[nodiscard]] TurntableExport* Turntable() const { return m_turntable; }
    // The device the scene draws with; valid while rendering objects are open.
    [[nodiscard]] RenderDevice* Device() const { return m_renderDevice; }

    [[nodiscard]] CSceneManager& Scene() const { return m_scene; }
    [[nodiscard]] DirectoryScanState& ScanState() const { return m_scanState; }

    [[nodiscard]] bool IsReady() const { return m_bReady; }
    [[nodiscard]] bool ShowsFullscreenNote() const { return m_bFullscreenNote; }
    // The frame-rate text drawn on every frame (empty until the first measurement closes).
    [[nodiscard]] const std::string& FrameRateText() const { return m_strFrameRate; }
    // View > UV Layout: the render area shows the texture flat with the mesh's texture
    // triangles over it; off, the 3D view comes back as it was.
    void SetUvLayout(bool on);
    [[nodiscard]] bool ShowsUvLayout() const { return m_bUvLayout; }
    [[nodiscard]] UvLayoutView& UvLayout() { return m_uvView; }
    // A left drag is panning the UV layout.
    [[nodiscard]] bool PanningUvLayout() const { return m_panFrom.has_value(); }
    // Ends the compare (View > Compare With Last Save, a Ctrl+click in the Tool Box); false
    // when there was none.
    bool EndCompare();
    // While full screen the view says how to return, the render area fills the whole screen
    // and the Tool Box is hidden (shown again after, if it was).
    void SetFullScreen(bool on);
    [[nodiscard]] bool IsFullScreen() const { return m_bFullScreen; }
    [[nodiscard]] RenderFramework* Framework() const { return m_pFramework.get(); }
    [[nodiscard]] const RenderDeviceInfo* WindowDevice() const { return m_pWindowDevice; }
    [[nodiscard]] CRenderControl* RenderControl() const { return m_pRenderControl; }

private:
    // Renderer's life and commands (CAppForm.cpp).
    // Makes the Tool Box, hidden; false if its window cannot be made.
    bool MakeToolBox();
    void OnChangeDevice(wxCommandEvent& event);
    void OnEditBackground(wxCommandEvent& event);
    void OnViewUvLineColour(wxCommandEvent& event);
    void OnToggleWireframe(wxCommandEvent& event);
    void OnUpdateToggleWireframe(wxUpdateUIEvent& event);
    void OnToggleFlat(wxCommandEvent& event);
    void OnUpdateToggleFlat(wxUpdateUIEvent& event);
    void OnToggleTexturing(wxCommandEvent& event);
    void OnUpdateToggleTexturing(wxUpdateUIEvent& event);
    void OnToggleGouraud(wxCommandEvent& event);
    void OnUpdateToggleGouraud(wxUpdateUIEvent& event);
    void OnHelpAbout(wxCommandEvent& event);
    void OnStep(wxCommandEvent& event);
    void OnViewHome(wxCommandEvent& event);
    void OnStandardView(wxCommandEvent& event);
    // Ends a drag of the mesh or of the light, as a command that puts the view elsewhere must.
    void EndDragForView();
    void OnViewToolBox(wxCommandEvent& event);
    static HRESULT AcceptAnyDevice(const DriverCaps& caps, const RenderDeviceInfo& device);
    void ResolveWindowDevice();
    HRESULT OpenRenderer(CRenderControl* target);
    HRESULT StartRenderer();
    HRESULT RestartRenderer();
    void StopRenderer();
    // Shows a fatal report and asks the main window to close, as a posted close request.
    void ReportFatal(HRESULT rc);

    // The frame loop and its overlays (CAppFormFrame.cpp), RenderFrame's steps in order.
    // False when the rendering objects were lost following the render control's size.
    bool FollowRenderTarget();
    // The camera, the drag and the reloads brought up to now (or the UV layout's zoom and pan).
    void UpdateView();
    void DrawPicture();
    // `start`, `startMs`: when the frame began (steady clock, platform::TimeGetTime);
    // `inRun`: it follows a frame that found a movement under way.
    void MeasureFrameRate(std::chrono::steady_clock::time_point start, uint32_t startMs,
                          bool inRun);
    void DrawOverlays();
    // The pointer's status for what the frame shows, and the frame to the screen.
    void PresentFrame();
    // What the frame leaves for the next: what it showed, whether a movement goes on, and
    // the figure of a run of frames that ended with it.
    void FinishFrame(uint32_t startMs, bool inRun);
    // A held arrow key, or a drag or pan whose pointer moved since the last frame.
    bool MovementUnderWay();
    // Gives the back buffer and the projection the render control's size, when it changed.
    void FollowRenderControlSize();
    // `text` with its top-left corner at (x, y) of the back buffer.
    void DrawOverlayText(int x, int y, const char* text);
    // Device pixels per logical pixel of the back buffer (1 while there is no device), and a
    // logical length in device pixels.
    [[nodiscard]] float PixelScale() const;
    [[nodiscard]] int ToDevicePixels(int logical) const;
    // The pointer at `client` (a logical pixel of the render control) as a point of the back
    // buffer: the middle of the device pixels that logical pixel covers.
    [[nodiscard]] std::pair<float, float> ToBackBuffer(const wxPoint& client) const;

    // The pointer and the UV layout's pan and zoom (CAppFormInput.cpp).
    void BindPointer();
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    // The UV layout's share of a frame: the zoom of a held Up or Down, the pan of a drag.
    void StepUvLayout();
    void ZoomUvLayout(float factor);
    // Picks what lies under the pointer and shows it in the status bar, when the pointer or
    // the view changed since the last pick.
    void UpdatePointerStatus(bool pointerMoved);

    // The compare's commands, its line's drag and its labels (CAppFormCompare.cpp).
    void BindCompare();
    void OnViewCompare(wxCommandEvent& event);
    void OnUpdateViewCompare(wxUpdateUIEvent& event);
    void OnCompareNextTexture(wxCommandEvent& event);
    // True when `client` (a point of the render control) takes the split line's handle.
    [[nodiscard]] bool OnSplitHandle(const wxPoint& client) const;
    // The line moved to the render control's column `x`.
    void MoveSplitTo(int x);
    // "before" and "after" (or the two textures' names) at the top, either side of the line.
    void DrawCompareLabels();

    // Pictures (CAppFormPicture.cpp).
    void BindPictureCommands();
    void OnQuickSavePicture(wxCommandEvent& event);
    void OnSavePicture(wxCommandEvent& event);

    // Turntables (CAppFormTurntable.cpp).
    void BindTurntableCommands();
    void OnSaveTurntable(wxCommandEvent& event);

    // The layout (CAppFormLayout.cpp).
    void OnSize(wxSizeEvent& event);
    [[nodiscard]] wxSize FormArea() const;
    // True while the main window has its starting size and every bar it starts with.
    [[nodiscard]] bool AtStartLayout() const;

    // An overlay text drawn once with the toolkit: yellow, straight alpha.
    struct OverlayImage {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };
    const OverlayImage& OverlayFor(const std::string& text);

    // The turntable being written: its window, which the main window owns.
    wxWeakRef<TurntableExport> m_turntable;
    CSceneManager& m_scene;
    RenderDeviceList& m_devices;
    FrameRateCounter& m_frameRate;
    DirectoryScanState& m_scanState;
    bool& m_fatalReported;
    uint32_t m_startTime;
    // The render control's size in the template, and the form's client size it goes with;
    // no size yet while the render control keeps the template's size.
    wxSize m_templateRenderSize;
    wxSize m_templateFormSize;
    wxSize m_startClientSize;
    // The main window's size (frame included) when FollowFormSize was called.
    wxSize m_startWindowSize;
    // The render control's place in the template.
    wxPoint m_templateRenderPos;
    CToolBoxDlg* m_pToolBox = nullptr;
    // The initial update's Tool Box is made after the first frame, which needs nothing of it,
    // and filled from the scan state: making it first kept that frame back. The time the
    // initial update asked for it, or 0 when none is waiting.
    uint32_t m_toolBoxWaitingSince = 0;
    bool m_bMainWindowActive = true;
    bool m_bToolBoxActive = false;
    RenderDevice* m_renderDevice = nullptr;
    RenderDeviceInfo* m_pWindowDevice = nullptr;
    std::unique_ptr<RenderFramework> m_pFramework;
    bool m_bFullscreenNote = false;
    CRenderControl* m_pRenderControl = nullptr;
    bool m_bReady = false;
    std::map<std::string, OverlayImage> m_overlays;
    // The pixel scale the overlay texts were made at.
    float m_overlayScale = 1.0f;
    // The text of the last frame-rate measurement; empty before the first.
    std::string m_strFrameRate;
    // What a frame shows, beside the input that moves it: what differs from the last frame's
    // asks for a frame, whatever changed it (a command, a list, a drop, a test).
    struct ShownState {
        MeshGeneration mesh = 0;
        bool meshLoaded = false;
        std::string texture;
        ViewSettings settings;
        SceneCamera camera;
        SceneLight light;
        bool uvLayout = false;
        TextureCompare compare;
        bool fullScreen = false;
        bool fullscreenNote = false;
        wxSize area;
        double contentScale = 1.0;
        friend bool operator==(const ShownState&, const ShownState&) = default;
    };
    [[nodiscard]] ShownState ShownNow() const;
    ShownState m_drawn;
    bool m_bContinuous = false;
    std::string m_kelotool;
    bool m_bFrameAsked = true;
    // The last frame found a movement under way: the next one follows it at once.
    bool m_bMoving = false;
    // The back buffer holds the last frame drawn (not yet when it was made anew).
    bool m_bBackBufferDrawn = false;
    long m_nFramesDrawn = 0;
    // The pointer at the last frame of a drag or pan (none outside one).
    std::optional<wxPoint> m_frameCursor;
    // Where the pointer is over the render area (none: elsewhere), and what the last pick saw.
    std::optional<wxPoint> m_pointer;
    struct PickedView {
        SceneCamera camera;
        bool orthographic = false;
        MeshGeneration mesh = 0;
        std::string texture;
        int width = 0;
        int height = 0;
        bool pending = false;
        friend bool operator==(const PickedView&, const PickedView&) = default;
    };
    PickedView m_picked;
    bool m_bUvLayout = false;
    UvLayoutView m_uvView;
    // The left button holds the compare's split line.
    bool m_bDraggingSplit = false;
    // Where a pan of the UV layout last was, on the screen, while the left button is down.
    std::optional<wxPoint> m_panFrom;
    // The main window shows the view full screen; the Tool Box was hidden for it.
    bool m_bFullScreen = false;
    bool m_bToolBoxHiddenForFullScreen = false;
};

}  // namespace kelo
