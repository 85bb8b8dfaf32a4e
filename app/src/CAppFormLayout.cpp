// The view's layout: the render control follows the main window's size, and full screen.

#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <algorithm>

#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"

namespace kelo {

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

}  // namespace kelo
