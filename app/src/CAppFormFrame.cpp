// The frame loop of the view: a frame drawn, the overlay texts over it, and the back buffer
// following the render control's size and place.

#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdio>

#include "app/CAppForm.h"
#include "app/CRenderControl.h"
#include "app/WxText.h"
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

}  // namespace

bool CAppForm::TakeFileChanges() {
    return m_bReady && m_scene.ProcessFileChanges();
}

void CAppForm::RenderFrame() {
    if (!m_bReady || !FollowRenderTarget()) {
        return;
    }
    UpdateView();
    DrawPicture();
    MeasureFrameRate();
    DrawOverlays();
    PresentFrame();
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
        m_scene.DrawUvLayout(m_renderDevice, m_uvView);
    } else {
        m_scene.DrawScene(m_renderDevice);
    }
}

void CAppForm::MeasureFrameRate() {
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
}

// The notes take the top lines; the frame-rate text of the last measurement goes on the line
// below them, on every frame, so that it can be read.
void CAppForm::DrawOverlays() {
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
}

void CAppForm::PresentFrame() {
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

void CAppForm::FollowRenderControlSize() {
    const HRESULT rc = m_pFramework->FollowTargetSize();
    if (rc == S_FALSE) {
        return;
    }
    if (Succeeded(rc)) {
        SceneView::SetupProjection(m_renderDevice);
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
