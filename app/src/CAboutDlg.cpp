/*
 * Builds a fixed-layout box with an icon, the title text and an OK button. Positions and sizes are
 * dialog units turned into pixels, and the child windows belong to the dialog, which deletes them.
 */
#include "app/CAboutDlg.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/CommandIds.h"
#include "app/Resources.h"

namespace kelo {

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, IDD_ABOUTBOX, "About KeloEdit", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // The template's units are those of an 8-point font.
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    // Dialog units depend on the font, so SetFont must come first.
    SetClientSize(ConvertDialogToPixels(wxSize(237, 66)));
    new wxStaticBitmap(this, IDI_ABOUT, res::AboutIcon(), ConvertDialogToPixels(wxPoint(11, 17)),
                       ConvertDialogToPixels(wxSize(20, 20)));
    new wxStaticText(this, wxID_STATIC, res::kMainWindowTitle,
                     ConvertDialogToPixels(wxPoint(40, 10)), ConvertDialogToPixels(wxSize(119, 8)),
                     wxST_NO_AUTORESIZE);
    auto* ok = new wxButton(this, wxID_OK, "OK", ConvertDialogToPixels(wxPoint(178, 7)),
                            ConvertDialogToPixels(wxSize(50, 14)));
    ok->SetDefault();
    // With no Cancel button, Escape falls back to this one.
    SetAffirmativeId(wxID_OK);
}

}  // namespace kelo
