#pragma once
// Dialog units of a form template: a quarter of the template font's average character width
// across, an eighth of its height down. The toolkit measures dialog units with the font of the
// top-level window, so a form inside the main window measures its own font here.

#include <wx/font.h>
#include <wx/gdicmn.h>

class wxWindow;

namespace kelo {

class DialogUnits {
public:
    // Base units of the template font "8 MS Sans Serif" (average width 6, height 13 pixels).
    static constexpr int kTemplateBaseWidth = 6;
    static constexpr int kTemplateBaseHeight = 13;

    // Measures `font` on `window`'s display.
    DialogUnits(wxWindow* window, const wxFont& font);

    [[nodiscard]] wxPoint ToPixels(wxPoint du) const;
    [[nodiscard]] wxSize ToPixels(wxSize du) const;
    [[nodiscard]] wxSize BaseUnits() const { return m_base; }

    // The form font: the largest sans-serif size of at most 8 points whose average character
    // is no wider than the template font's, so that the form fits the main window as designed.
    [[nodiscard]] static wxFont TemplateFont(wxWindow* window);

private:
    wxSize m_base;
};

}  // namespace kelo
