#pragma once
// The application object: start-up of document, main frame and view, the idle loop that
// draws the view's frames when it wants them, and the platform services the lower layers
// use (message boxes, keys and cursor). It owns the program's long-lived parts (the scene
// and its texture manager, the device list, the frame-rate counter, the scan state) and
// hands references to them down to the view.

#include <wx/app.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/CAppForm.h"
#include "app/CommandLine.h"
#include "app/DirectoryScan.h"

namespace kelo {

class CAppDoc;
class CAppFrameWnd;
class CSceneManager;
class LiveReload;
class RenderDeviceList;
class TextureManager;
class ToolkitInput;

class CViewerApp : public wxApp {
public:
    CViewerApp();
    ~CViewerApp() override;
    CViewerApp(const CViewerApp&) = delete;
    CViewerApp& operator=(const CViewerApp&) = delete;

    // Start-up in order: document, main frame with its toolbar, view and its initial update;
    // then the window's place, size and title. False ends the program.
    bool InitInstance();
    // One frame unless the main window is minimised or hidden; false when none was drawn.
    bool OnIdle(long count);

    // The standard New: the first call creates document, frame and view; later calls
    // re-initialise the document and run the view's initial update again.
    void OnFileNew(wxCommandEvent& event);
    // The standard Open: asks for a mesh or texture file and shows it as a path argument
    // would. Cancel does nothing.
    void OnFileOpen(wxCommandEvent& event);
    void OnAppExit(wxCommandEvent& event);

    [[nodiscard]] CAppDoc* Document() const { return m_pDocument.get(); }
    [[nodiscard]] CAppFrameWnd* MainFrame() const { return m_pMainFrame; }
    // The view, null while there is no main window.
    [[nodiscard]] CAppForm* Form() const;
    [[nodiscard]] CSceneManager& Scene() const { return *m_scene; }
    // What follows the scene's files on disk and shows their saves.
    [[nodiscard]] LiveReload& Reload() const { return *m_liveReload; }
    [[nodiscard]] TextureManager& Textures() const { return *m_textures; }
    [[nodiscard]] RenderDeviceList& Devices() const { return *m_devices; }
    [[nodiscard]] DirectoryScanState& ScanState() { return m_scanState; }
    [[nodiscard]] FrameRateCounter& FrameRate() { return m_frameRate; }
    // Frames asked of the view by the idle loop since start.
    [[nodiscard]] unsigned long IdleFrames() const { return m_nIdleFrames; }
    // At most this many frames a second, unless uncapped.
    static constexpr int kFramesPerSecondCap = 60;
    static constexpr std::chrono::steady_clock::duration kFramePeriod =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / kFramesPerSecondCap));
    [[nodiscard]] bool Uncapped() const { return m_cmdInfo.uncapped; }
    // A frame after every frame (--continuous or --uncapped), not only when something changed.
    [[nodiscard]] bool Continuous() const { return m_cmdInfo.continuous; }
    // The arguments InitInstance works from (parsed from argv by OnInit).
    CommandLineInfo m_cmdInfo;

    bool OnInit() override;
    // The main loop's status, or 1 when a fatal rendering report ended the program.
    int OnRun() override;
    int OnExit() override;
    // True once a rendering failure was reported as fatal.
    [[nodiscard]] bool FatalReported() const { return m_bFatalReported; }
    int FilterEvent(wxEvent& event) override;

private:
    bool ProcessShellCommand();
    bool OpenDocumentFile(const std::string& path);
    bool InitialiseDocument();
    void PlaceMainWindow();
    void OnIdleEvent(wxIdleEvent& event);
    // True when the next capped frame is due; otherwise the frame timer wakes the idle loop
    // when it is.
    bool CappedFrameDue();
    void WakeForNextFrame();

    // The scene goes with the application object, after the windows and after OnExit has
    // begun the message boxes' shutdown, so that a watch worker waiting on a box is answered;
    // its live reload goes just before it.
    std::unique_ptr<TextureManager> m_textures;
    std::unique_ptr<CSceneManager> m_scene;
    std::unique_ptr<LiveReload> m_liveReload;
    std::unique_ptr<RenderDeviceList> m_devices;
    FrameRateCounter m_frameRate;
    DirectoryScanState m_scanState;
    std::unique_ptr<CAppDoc> m_pDocument;
    CAppFrameWnd* m_pMainFrame = nullptr;
    std::unique_ptr<ToolkitInput> m_pInput;
    unsigned long m_nIdleFrames = 0;
    bool m_bFatalReported = false;
    std::chrono::steady_clock::time_point m_nextFrame;
    wxTimer m_frameTimer;
};

}  // namespace kelo

wxDECLARE_APP(kelo::CViewerApp);
