#pragma once
// A file or directory dropped on the main window or the Tool Box: shown as `keloviewer PATH`
// shows it.

#include <wx/dnd.h>

namespace kelo {

class CAppForm;

class PathDropTarget : public wxFileDropTarget {
public:
    // `view` must outlive the target (the windows it is set on go before the view).
    explicit PathDropTarget(CAppForm& view) : m_view(view) {}
    // The first path of a drop of several: one mesh is shown at a time.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& paths) override;

private:
    CAppForm& m_view;
};

}  // namespace kelo
