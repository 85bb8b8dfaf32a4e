/*
 * Lays out the entries of res::KeyHelp() as two columns, keys beside action, above an OK button.
 */
#include "app/CKeysDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/Resources.h"
#include "app/WxText.h"

namespace kelo {

CKeysDlg::CKeysDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Keyboard and Mouse", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    auto* rows = new wxFlexGridSizer(2, wxSize(16, 4));
    for (const res::KeyHelpRow& row : res::KeyHelp()) {
        rows->Add(new wxStaticText(this, wxID_ANY, ToWx(row.keys)));
        rows->Add(new wxStaticText(this, wxID_ANY, ToWx(row.action)));
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(rows, 1, wxALL | wxEXPAND, 12);
    // The stock wxID_OK lets wxDialog close itself, so no handler is bound.
    top->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL | wxALIGN_RIGHT, 8);
    // Fits to the children added above; centring follows because it needs the final size.
    SetSizerAndFit(top);
    CentreOnParent();
}

}  // namespace kelo
