#include "app/ToolkitMessageBoxHandler.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <memory>

#include "app/WxText.h"

ToolkitMessageBoxHandler::~ToolkitMessageBoxHandler() {
    BeginShutdown();
}

int ToolkitMessageBoxHandler::Show(const platform::MessageBoxRequest& request) {
    if (wxIsMainThread()) {
        return ShowOnUiThread(request);
    }
    auto pending = std::make_shared<Pending>();
    std::unique_lock lock(m_mutex);
    if (m_bClosing || wxTheApp == nullptr) {
        return platform::IDOK;
    }
    wxTheApp->CallAfter([this, pending, request] {
        {
            std::lock_guard guard(m_mutex);
            if (m_bClosing) {
                return;
            }
        }
        const int answer = ShowOnUiThread(request);
        std::lock_guard guard(m_mutex);
        pending->answer = answer;
        pending->done = true;
        m_answered.notify_all();
    });
    m_answered.wait(lock, [&] { return pending->done || m_bClosing; });
    return pending->answer;
}

void ToolkitMessageBoxHandler::BeginShutdown() {
    std::lock_guard guard(m_mutex);
    m_bClosing = true;
    m_answered.notify_all();
}

int ToolkitMessageBoxHandler::ShowOnUiThread(const platform::MessageBoxRequest& request) {
    long style = wxOK | wxCENTRE;
    switch (request.style & platform::MB_ICONMASK) {
        case platform::MB_ICONERROR:
            style |= wxICON_ERROR;
            break;
        case platform::MB_ICONWARNING:
            style |= wxICON_WARNING;
            break;
        case 0x40:
            style |= wxICON_INFORMATION;
            break;
        default:
            break;
    }
    wxWindow* owner = request.ownedByMainWindow && wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog box(owner, ToWx(request.text), ToWx(request.caption), style);
    box.ShowModal();
    return platform::IDOK;
}
