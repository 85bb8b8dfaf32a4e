#pragma once
// Help > "&Keyboard and Mouse" (F1): every key, accelerator and mouse action of the viewer.

#include <wx/dialog.h>

namespace kelo {

class CKeysDlg : public wxDialog {
public:
    explicit CKeysDlg(wxWindow* parent);
};

}  // namespace kelo
