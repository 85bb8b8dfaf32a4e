/*
 * Converts dialog units to pixels from the measured size of a font: four horizontal units make one
 * base width and eight vertical units one base height, with fractions dropped.
 */
#include "app/DialogUnits.h"

#include <wx/window.h>

namespace kelo {

namespace {

wxSize MeasureBase(wxWindow* window, const wxFont& font) {
    int width = 0;
    int height = 0;
    // The alphabet is there twice, so width / 26 is twice the average letter width; adding 1 and
    // halving rounds it. 390 pixels give 15, then 8.
    window->GetTextExtent("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", &width, &height,
                          nullptr, nullptr, &font);
    // Rounded to the nearest pixel, as the base units of a dialog font are.
    return {(width / 26 + 1) / 2, height};
}

wxFont SansFont(int points) {
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
}

}  // namespace

DialogUnits::DialogUnits(wxWindow* window, const wxFont& font)
    : m_base(MeasureBase(window, font)) {}

wxPoint DialogUnits::ToPixels(wxPoint du) const {
    return {du.x * m_base.x / 4, du.y * m_base.y / 8};
}

wxSize DialogUnits::ToPixels(wxSize du) const {
    return {du.x * m_base.x / 4, du.y * m_base.y / 8};
}

// Tries 8, 7 and 6 points and takes the first whose base width fits kTemplateBaseWidth; when none
// fits, 6 points are used anyway.
wxFont DialogUnits::TemplateFont(wxWindow* window) {
    for (int points = 8; points > 5; --points) {
        const wxFont font = SansFont(points);
        if (MeasureBase(window, font).x <= kTemplateBaseWidth) {
            return font;
        }
    }
    return SansFont(6);
}

}  // namespace kelo
