/*
 * Builds a panel with two empty list boxes, one above the other, and fits the panel into a
 * rectangle on request. The lists keep the places they get at creation.
 */
#include "app/CBodyPage.h"

#include <wx/listbox.h>

#include <algorithm>

#include "app/CommandIds.h"

namespace kelo {

CBodyPage::CBodyPage() = default;

CBodyPage::~CBodyPage() = default;

bool CBodyPage::Create(wxWindow* parent) {
    if (!wxPanel::Create(parent, IDD_BODY_PAGE, wxDefaultPosition, wxDefaultSize,
                         wxTAB_TRAVERSAL | wxBORDER_NONE)) {
        return false;
    }
    SetSize(ConvertDialogToPixels(wxSize(96, 95)));
    constexpr long style = wxLB_SINGLE | wxLB_NEEDED_SB | wxBORDER_SIMPLE;
    new wxListBox(this, IDC_BODY_LIST1, ConvertDialogToPixels(wxPoint(5, 50)),
                  ConvertDialogToPixels(wxSize(85, 40)), 0, nullptr, style);
    // The second id is the upper list, at 5 units; the first lies below it, at 50.
    new wxListBox(this, IDC_BODY_LIST2, ConvertDialogToPixels(wxPoint(5, 5)),
                  ConvertDialogToPixels(wxSize(85, 40)), 0, nullptr, style);
    return true;
}

void CBodyPage::PlaceInRect(const wxRect& rect, bool repaint) {
    // Negative sizes become 0, and the flag makes a coordinate of -1 a real position.
    SetSize(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0),
            wxSIZE_ALLOW_MINUS_ONE);
    if (repaint) {
        Refresh();
    }
}

}  // namespace kelo
