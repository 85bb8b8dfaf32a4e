#pragma once
// The Tool Box's Body page: two lists that no naming rule fills; it is what the "Body" tab
// shows, so that tab never shows the Head page's lists under its own name.

#include <wx/gdicmn.h>
#include <wx/panel.h>

class wxListBox;

namespace kelo {

class CBodyPage : public wxPanel {
public:

    CBodyPage();
    ~CBodyPage() override;
    CBodyPage(const CBodyPage&) = delete;
    CBodyPage& operator=(const CBodyPage&) = delete;

    // Creates the page's window and its two lists as a child of `parent`; false on failure.
    bool Create(wxWindow* parent);
    // Moves the page to `rect` (in the parent's client coordinates); the lists keep their
    // places inside it.
    void PlaceInRect(const wxRect& rect, bool repaint);
};

}  // namespace kelo
