/*
 * Shows message boxes for callers on any thread. The UI thread opens the dialog directly; another
 * thread queues it with CallAfter and blocks until it is answered or shutdown begins. The closing
 * flag, the mutex and the condition variable live in a shared State, which queued calls and
 * waiters hold on to, so they may outlast the handler.
 */
#include "app/ToolkitMessageBoxHandler.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "app/WxText.h"

namespace kelo {

ToolkitMessageBoxHandler::ToolkitMessageBoxHandler() : m_state(std::make_shared<State>()) {}

ToolkitMessageBoxHandler::~ToolkitMessageBoxHandler() {
    BeginShutdown();
}

int ToolkitMessageBoxHandler::Show(const platform::MessageBoxRequest& request) {
    if (wxIsMainThread()) {
        return ShowOnUiThread(request);
    }
    std::shared_ptr<State> state = m_state;
    auto pending = std::make_shared<Pending>();
    // Held from the closing check until the wait releases it, so neither a shutdown nor an answer
    // can slip in between and leave this thread waiting.
    std::unique_lock lock(state->mutex);
    if (state->closing || wxTheApp == nullptr) {
        return platform::IDOK;
    }
    wxTheApp->CallAfter([state, pending, request] {
        {
            std::lock_guard guard(state->mutex);
            if (state->closing) {
                return;
            }
        }
        // Shown without the mutex: a modal box can stay open for long, and BeginShutdown needs the
        // lock meanwhile.
        const int answer = ShowOnUiThread(request);
        std::lock_guard guard(state->mutex);
        pending->answer = answer;
        pending->done = true;
        state->answered.notify_all();
    });
    // Waiters share one condition variable, so each checks its own Pending.
    state->answered.wait(lock, [&] { return pending->done || state->closing; });
    return pending->answer;
}

void ToolkitMessageBoxHandler::BeginShutdown() {
    std::lock_guard guard(m_state->mutex);
    m_state->closing = true;
    m_state->answered.notify_all();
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
        case platform::MB_ICONINFORMATION:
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

}  // namespace kelo
