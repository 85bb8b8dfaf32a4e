// The compare: its commands, the drag of its split line and the labels either side of it.

#include <wx/event.h>

#include <algorithm>
#include <string>

#include "app/CAppForm.h"
#include "app/CRenderControl.h"
#include "app/CommandIds.h"
#include "app/DirectoryScan.h"
#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

// The labels keep this far from the line, and the handle takes a press this far outside it.
constexpr int kLabelGap = 6;
constexpr int kHandleSlack = 4;

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void CAppForm::BindCompare() {
    Bind(wxEVT_MENU, &CAppForm::OnViewCompare, this, WxId(ID_VIEW_COMPARE));
    Bind(wxEVT_UPDATE_UI, &CAppForm::OnUpdateViewCompare, this, WxId(ID_VIEW_COMPARE));
    Bind(wxEVT_MENU, &CAppForm::OnCompareNextTexture, this, WxId(ID_VIEW_COMPARE_NEXT_TEXTURE));
}

// C starts the compare with the last save, and ends any compare (one of two textures too).
void CAppForm::OnViewCompare(wxCommandEvent&) {
    if (!EndCompare()) {
        m_scene.CompareWithLastSave();
    }
    RequestFrame();
}

void CAppForm::OnUpdateViewCompare(wxUpdateUIEvent& event) {
    const bool comparing = m_scene.Compare().Active();
    event.Enable(comparing || m_scene.HasEarlierVersion());
    event.Check(comparing);
}

// The next texture of the list after the one on the right (after the shown one at first);
// past the last one it starts again at the first, passing over the shown one.
void CAppForm::OnCompareNextTexture(wxCommandEvent&) {
    const std::vector<std::string>& paths = m_scanState.m_texturePaths;
    if (paths.size() < 2) {
        return;
    }
    const TextureCompare& compare = m_scene.Compare();
    const std::string& from =
        compare.Kind() == CompareKind::OtherTexture ? compare.Other() : m_scene.CurrentTexture();
    const auto found = std::find(paths.begin(), paths.end(), from);
    size_t next = found == paths.end() ? 0 : static_cast<size_t>(found - paths.begin()) + 1;
    for (size_t tried = 0; tried < paths.size(); ++tried, ++next) {
        const std::string& path = paths[next % paths.size()];
        if (path != m_scene.CurrentTexture() && m_scene.CompareWithTexture(path)) {
            break;
        }
    }
    RequestFrame();
}

bool CAppForm::EndCompare() {
    if (!m_scene.Compare().Active()) {
        return false;
    }
    m_bDraggingSplit = false;
    m_scene.EndCompare();
    RequestFrame();
    return true;
}

bool CAppForm::OnSplitHandle(const wxPoint& client) const {
    const wxSize size = m_pRenderControl->GetClientSize();
    const TextureCompare& compare = m_scene.Compare();
    const DeviceRect handle = compare.HandleRect(size.x, size.y);
    const wxRect near(handle.x - kHandleSlack, handle.y - kHandleSlack,
                      handle.width + 2 * kHandleSlack, handle.height + 2 * kHandleSlack);
    return near.Contains(client);
}

void CAppForm::MoveSplitTo(int x) {
    const int width = m_pRenderControl->GetClientSize().x;
    if (width > 0) {
        m_scene.SetCompareSplit(static_cast<float>(x) / static_cast<float>(width));
        RequestFrame();
    }
}

void CAppForm::DrawCompareLabels() {
    const TextureCompare& compare = m_scene.Compare();
    if (!compare.Active() || m_renderDevice == nullptr) {
        return;
    }
    // Two saves of one texture are "before" and "after"; two textures are told by their names.
    const bool lastSave = compare.Kind() == CompareKind::LastSave;
    const std::string left = lastSave ? "before" : FileName(m_scene.CurrentTexture());
    const std::string right = lastSave ? "after" : FileName(compare.Other());
    const int width = m_renderDevice->Width();
    const int split = compare.SplitColumn(width);
    const int gap = ToDevicePixels(kLabelGap);
    const int leftWidth = OverlayFor(left).width;
    const int rightWidth = OverlayFor(right).width;
    DrawOverlayText(std::max(split - gap - leftWidth, 0), 0, left.c_str());
    DrawOverlayText(std::min(split + gap, std::max(width - rightWidth, 0)), 0, right.c_str());
}

}  // namespace kelo
