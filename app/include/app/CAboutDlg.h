#pragma once
// Dialog 100, "About KeloEdit": the program's icon, its name and version, and OK.

#include <wx/dialog.h>

namespace kelo {

class CAboutDlg : public wxDialog {
public:
    static constexpr int IDI_ABOUT = 129;

    explicit CAboutDlg(wxWindow* parent);
};

}  // namespace kelo
