/*
 * Passes the first dropped path to ShowPath, ignoring the others, and refuses drops until the view
 * is ready.
 */
#include "app/PathDropTarget.h"

#include "app/CAppForm.h"
#include "app/ShowPath.h"

namespace kelo {

bool PathDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& paths) {
    if (paths.empty() || !m_view.IsReady()) {
        return false;
    }
    ShowPath(m_view, std::string(paths[0].fn_str()));
    return true;
}

}  // namespace kelo
