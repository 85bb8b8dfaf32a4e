// The pointer over the view: the drag that turns the model (or, with Ctrl, the light), the
// wheel that moves the camera,
// the pan and zoom of the UV layout, and what lies under the pointer in the status bar.

#include <wx/utils.h>

#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/StatusText.h"
#include "framework/RenderDevice.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

// The UV layout's zoom per wheel notch, and per frame with Up or Down held.
constexpr float kUvWheelZoom = 1.25f;
constexpr float kUvKeyZoom = 1.04f;

}  // namespace

void CAppForm::BindPointer() {
    Bind(wxEVT_LEFT_DOWN, &CAppForm::OnLButtonDown, this);
    // A second click soon after the first is a press like any other.
    Bind(wxEVT_LEFT_DCLICK, &CAppForm::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CAppForm::OnLButtonUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CAppForm::OnMouseWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CAppForm::OnCaptureLost, this);
    Bind(wxEVT_MOTION, &CAppForm::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CAppForm::OnLeave, this);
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
    // The compare's line follows a drag of its handle, and the pointer while Shift is held.
    if (m_bDraggingSplit || (m_pointer && event.ShiftDown() && m_scene.Compare().Active() &&
                             !m_scene.View().Dragging() && !m_scene.View().TurningLight() &&
                             !m_panFrom)) {
        MoveSplitTo(p.x);
    }
    // A drag turns the model or the light, or pans the UV layout, as the pointer moves.
    if (m_scene.View().Dragging() || m_scene.View().TurningLight() || m_panFrom) {
        RequestFrame();
    }
}

// Up and Down zoom the layout a step a frame while held; a pan follows the cursor frame by
// frame, as a turn of the 3D view does.
void CAppForm::StepUvLayout() {
    platform::InputSource& input = platform::Input();
    if (input.KeyDownOrPressed(platform::VK_UP) && m_scene.View().AppActive()) {
        ZoomUvLayout(kUvKeyZoom);
    } else if (input.KeyDownOrPressed(platform::VK_DOWN) && m_scene.View().AppActive()) {
        ZoomUvLayout(1.0f / kUvKeyZoom);
    }
    if (m_panFrom) {
        const wxPoint now = wxGetMousePosition();
        if (now != *m_panFrom) {
            // The layout is framed in the back buffer's pixels, the pointer moves in logical ones.
            m_uvView.PanBy(static_cast<float>(now.x - m_panFrom->x) * PixelScale(),
                           static_cast<float>(now.y - m_panFrom->y) * PixelScale());
            m_panFrom = now;
            UpdatePointerStatus(true);
        }
    }
}

void CAppForm::ZoomUvLayout(float factor) {
    if (m_renderDevice == nullptr) {
        return;
    }
    // About the pointer when it is over the picture, else about the middle.
    const int width = m_renderDevice->Width();
    const int height = m_renderDevice->Height();
    const auto [x, y] =
        m_pointer ? ToBackBuffer(*m_pointer)
                  : std::pair{static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f};
    m_uvView.ZoomAbout(factor, x, y, width, height);
    UpdatePointerStatus(true);
    RequestFrame();
}

std::pair<float, float> CAppForm::ToBackBuffer(const wxPoint& client) const {
    const float scale = PixelScale();
    return {(static_cast<float>(client.x) + 0.5f) * scale,
            (static_cast<float>(client.y) + 0.5f) * scale};
}

void CAppForm::SetUvLayout(bool on) {
    if (on == m_bUvLayout) {
        return;
    }
    // A drag of the one view does not go on in the other.
    if (m_scene.View().Dragging()) {
        m_scene.View().SetDragging(false, true);
    }
    m_scene.View().SetTurningLight(false);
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
    const PickedView now{m_scene.Camera(),
                         m_scene.Settings().Orthographic(),
                         m_scene.ShownMeshGeneration(),
                         m_scene.CurrentTexture(),
                         m_renderDevice->Width(),
                         m_renderDevice->Height(),
                         false};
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
        const PixelRect rect =
            m_uvView.TextureRect(m_renderDevice->Width(), m_renderDevice->Height(), w, h);
        const auto [x, y] = ToBackBuffer(*m_pointer);
        const UvPoint uv = m_uvView.UvAt(x, y, rect);
        frame->SetStatusPointer(
            UvPointerStatusText(m_scene, uv.u, uv.v, m_scene.FacesAtUv(uv.u, uv.v)));
        return;
    }
    bool pending = false;
    const auto [x, y] = ToBackBuffer(*m_pointer);
    const std::optional<PickHit> hit = m_scene.PickAt(m_renderDevice, x, y, &pending);
    // The picker of a newly shown mesh is still being built: asked again on later frames.
    m_picked.pending = pending;
    frame->SetStatusPointer(PointerStatusText(m_scene, hit));
}

void CAppForm::OnLButtonDown(wxMouseEvent& event) {
    const platform::ScreenPoint p = platform::Input().CursorPos();
    const wxRect render = m_pRenderControl->GetScreenRect();
    // The compare's line is taken by its handle, in either view, before the view's own drag.
    if (m_scene.Compare().Active() &&
        OnSplitHandle(m_pRenderControl->ScreenToClient(wxPoint(p.x, p.y)))) {
        m_bDraggingSplit = true;
        if (!HasCapture()) {
            CaptureMouse();
        }
        SetFocus();
        event.Skip();
        return;
    }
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
        if (event.ControlDown()) {
            m_scene.View().SetTurningLight(true);
        } else {
            m_scene.View().SetDragging(true, false);
        }
        m_scene.View().SetDragStart(p);
        platform::OutputDebugText("Set capture\n");
        if (!HasCapture()) {
            CaptureMouse();
        }
    }
    SetFocus();
    event.Skip();
}

void CAppForm::OnLButtonUp(wxMouseEvent& event) {
    if (m_bDraggingSplit) {
        m_bDraggingSplit = false;
        if (HasCapture()) {
            ReleaseMouse();
        }
    }
    if (m_panFrom) {
        m_panFrom.reset();
        if (HasCapture()) {
            ReleaseMouse();
        }
    }
    if (m_scene.View().Dragging() || m_scene.View().TurningLight()) {
        m_scene.View().SetDragging(false, true);
        m_scene.View().SetTurningLight(false);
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
    m_bDraggingSplit = false;
    m_panFrom.reset();
    if (m_scene.View().Dragging() || m_scene.View().TurningLight()) {
        m_scene.View().SetDragging(false, true);
        m_scene.View().SetTurningLight(false);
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
