// The frame loop of the view: a frame drawn, the overlay texts over it, and the back buffer
// following the render control's size and place.

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/CAppForm.h"
#include "app/CRenderControl.h"
#include "app/ToolkitInput.h"
#include "app/WxText.h"
#include "framework/RenderDevice.h"
#include "framework/RenderFramework.h"
#include "platform/Clock.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

constexpr uint32_t kFpsInterval = 500;
// Overlay texts kept ready; the frame-rate text changes, so older ones are dropped.
constexpr size_t kOverlayCacheSize = 64;
// The overlay texts' lines are this far apart.
constexpr int kOverlayLineHeight = 15;

std::string FpsText(float fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%4.1f fps", static_cast<double>(fps));
    return text;
}

}  // namespace

bool CAppForm::TakeFileChanges() {
    if (!m_bReady || !m_scene.ProcessFileChanges()) {
        return false;
    }
    RequestFrame();
    return true;
}

void CAppForm::RequestFrame() {
    if (!m_bFrameAsked) {
        m_bFrameAsked = true;
        wxWakeUpIdle();
    }
}

CAppForm::ShownState CAppForm::ShownNow() const {
    return {m_scene.ShownMeshGeneration(),
            m_scene.MeshLoaded(),
            m_scene.CurrentTexture(),
            m_scene.Settings(),
            m_scene.Camera(),
            m_scene.View().Light(),
            m_bUvLayout,
            m_scene.Compare(),
            m_bFullScreen,
            m_bFullscreenNote,
            m_pRenderControl->GetClientSize(),
            m_pRenderControl->ContentScale()};
}

bool CAppForm::FrameWanted() const {
    return m_bReady && (m_bContinuous || m_bFrameAsked || m_bMoving || !(ShownNow() == m_drawn));
}

bool CAppForm::WaitsOnTime() const {
    return m_bReady && (m_toolBoxWaitingSince != 0 || m_scene.Shown().UploadUnderWay());
}

void CAppForm::PresentLastFrame() {
    if (!m_bReady || m_pFramework == nullptr) {
        return;
    }
    if (!m_bBackBufferDrawn) {
        RequestFrame();
        return;
    }
    if (m_pFramework->Present() == DDERR_SURFACELOST) {
        m_pFramework->RecoverSurfaces();
        RequestFrame();
    }
}

void CAppForm::RenderFrame() {
    if (!m_bReady || !FollowRenderTarget()) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const uint32_t startMs = platform::TimeGetTime();
    // Back to back with the frame before: that one found the picture still moving.
    const bool inRun = m_bMoving;
    UpdateView();
    DrawPicture();
    MeasureFrameRate(start, startMs, inRun);
    DrawOverlays();
    PresentFrame();
    FinishFrame(startMs, inRun);
}

bool CAppForm::FollowRenderTarget() {
    FollowRenderControlSize();
    if (!m_bReady) {
        return false;
    }
    // A window manager may move the window inside its frame (when it tells the frame's size
    // late) with no move of the window itself to follow.
    FollowWindowMove();
    return true;
}

void CAppForm::UpdateView() {
    if (m_bUvLayout) {
        StepUvLayout();
        // Saves still show in the UV layout, which runs no scene update.
        m_scene.ProcessFileChanges();
        return;
    }
    // Seconds since the view was made: small enough for a float to keep milliseconds.
    const uint32_t t = platform::TimeGetTime() - m_startTime;
    m_scene.UpdateFrame(m_renderDevice, static_cast<float>(t) * 0.001f);
}

void CAppForm::DrawPicture() {
    if (m_bUvLayout) {
        m_scene.DrawUvLayout(m_renderDevice, m_uvView, PixelScale());
    } else {
        m_scene.DrawScene(m_renderDevice);
    }
}

// The figure is the rate of frames drawn back to back (a drag, a held key, continuous
// frames), measured over half a second at a time as they come; a single frame after a still
// picture leaves it as it is. Until such a run has given one, the figure is the rate that
// this frame's drawing allows: the frame is waited for to know that.
void CAppForm::MeasureFrameRate(std::chrono::steady_clock::time_point start, uint32_t startMs,
                                bool inRun) {
    if (!inRun) {
        m_frameRate.lastFpsTime = startMs;
        m_frameRate.frameCount = 0;
    }
    ++m_frameRate.frameCount;
    float fps = 0.0f;
    if (inRun && platform::TimeGetTime() - m_frameRate.lastFpsTime > kFpsInterval) {
        fps = static_cast<float>(m_frameRate.frameCount) * 1000.0f /
              static_cast<float>(platform::TimeGetTime() - m_frameRate.lastFpsTime);
        m_frameRate.lastFpsTime = platform::TimeGetTime();
        m_frameRate.frameCount = 0;
        m_frameRate.runMeasured = true;
    } else if (!m_frameRate.runMeasured) {
        glFinish();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fps = static_cast<float>(1.0 / std::max(seconds, 1e-4));
    } else {
        return;
    }
    m_strFrameRate = FpsText(fps);
}

// The notes take the top lines; the frame-rate text of the last measurement goes on the line
// below them, on every frame, so that it can be read.
void CAppForm::DrawOverlays() {
    DrawCompareLabels();
    const int lineHeight = ToDevicePixels(kOverlayLineHeight);
    int line = 0;
    if (m_bFullScreen) {
        DrawOverlayText(0, line, "Hit <ESC> to return");
        line += lineHeight;
    }
    if (m_bFullscreenNote) {
        DrawOverlayText(0, line, "Note: Must go fullscreen");
        DrawOverlayText(0, line + lineHeight, "for the selected device");
        line += 2 * lineHeight;
    }
    if (!m_strFrameRate.empty()) {
        DrawOverlayText(0, line, m_strFrameRate.c_str());
    }
}

void CAppForm::PresentFrame() {
    UpdatePointerStatus(false);
    if (m_pFramework->Present() == DDERR_SURFACELOST) {
        m_pFramework->RecoverSurfaces();
    }
}

void CAppForm::FinishFrame(uint32_t startMs, bool inRun) {
    ++m_nFramesDrawn;
    m_bBackBufferDrawn = true;
    m_bFrameAsked = false;
    m_drawn = ShownNow();
    m_bMoving = m_bContinuous || MovementUnderWay();
    // A run that ended before half a second closed its measurement (a short drag or hold of
    // a key) still gives the figure, from the frames' starts, and one frame more shows it.
    if (inRun && !m_bMoving && m_frameRate.frameCount >= 2) {
        const uint32_t elapsed = std::max<uint32_t>(startMs - m_frameRate.lastFpsTime, 1);
        const std::string text = FpsText(static_cast<float>(m_frameRate.frameCount - 1) * 1000.0f /
                                         static_cast<float>(elapsed));
        m_frameRate.frameCount = 0;
        m_frameRate.runMeasured = true;
        if (text != m_strFrameRate) {
            m_strFrameRate = text;
            RequestFrame();
        }
    }
}

bool CAppForm::MovementUnderWay() {
    if (m_scene.View().Dragging() || m_scene.View().TurningLight() || m_panFrom) {
        const wxPoint now = wxGetMousePosition();
        const bool moved = m_frameCursor.has_value() && *m_frameCursor != now;
        m_frameCursor = now;
        if (moved) {
            return true;
        }
    } else {
        m_frameCursor.reset();
    }
    return m_scene.View().AppActive() &&
           (ToolkitInput::KeyHeld(platform::VK_UP) || ToolkitInput::KeyHeld(platform::VK_DOWN));
}

float CAppForm::PixelScale() const {
    return m_renderDevice != nullptr ? m_renderDevice->PixelScale() : 1.0f;
}

int CAppForm::ToDevicePixels(int logical) const {
    return static_cast<int>(std::lround(static_cast<float>(logical) * PixelScale()));
}

const CAppForm::OverlayImage& CAppForm::OverlayFor(const std::string& text) {
    // Texts made at another scale are of no more use.
    if (m_overlayScale != PixelScale()) {
        m_overlays.clear();
        m_overlayScale = PixelScale();
    }
    auto found = m_overlays.find(text);
    if (found != m_overlays.end()) {
        return found->second;
    }
    if (m_overlays.size() >= kOverlayCacheSize) {
        m_overlays.clear();
    }
    // White on black gives the coverage of each pixel, which becomes the alpha of yellow.
    // The bitmap has the back buffer's pixels, so the font is the desktop's, scaled with it.
    const wxString label = ToWx(text);
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (m_overlayScale != 1.0f) {
        font = font.Scaled(m_overlayScale);
    }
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

void CAppForm::FollowRenderControlSize() {
    const HRESULT rc = m_pFramework->FollowTargetSize();
    if (rc == S_FALSE) {
        return;
    }
    if (Succeeded(rc)) {
        m_scene.View().SetupProjection(m_renderDevice);
        m_bBackBufferDrawn = false;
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

}  // namespace kelo
