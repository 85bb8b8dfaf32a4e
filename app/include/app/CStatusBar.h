#pragma once
// The main window's status bar: three fields that share the width by what they hold. The
// pointer field, while it says something, keeps room for the longest pointer text, so that it
// neither jumps about nor cuts its text as the pointer moves; what is left goes first to the
// notice of what happened, and the field of what is shown gives way, its file names shortened
// in the middle. Every field's whole text is its tooltip.

#include <wx/statusbr.h>

#include <string>

#include "app/StatusText.h"

namespace kelo {

class CStatusBar : public wxStatusBar {
public:
    static constexpr int kFields = 3;
    // The fields, left to right.
    enum : int { SHOWN = 0, EVENT = 1, POINTER = 2 };

    CStatusBar(wxWindow* parent, wxWindowID id);

    // Field `field`'s whole text and the file names in it.
    void SetField(int field, const StatusLine& line);
    // Field `field`'s whole text, which the field may show shortened.
    [[nodiscard]] const std::string& FieldText(int field) const { return m_lines[field].text; }
    // The width the pointer field takes while it holds a text, its borders included.
    [[nodiscard]] int PointerFieldWidth() const { return m_pointerWidth; }

private:
    // The fields' widths from what they hold and the width there is, and the shown field's
    // text shortened to its width.
    void LayOut();
    // The width the fields share: the bar's less the size grip, as the toolkit lays it out.
    [[nodiscard]] int FieldsWidth() const;
    // Field `field`'s whole text as the tooltip (none for -1 or an empty field).
    void ShowTip(int field);
    // The width `text` takes in a field, its margins and borders included.
    int FieldWidthOf(const std::string& text) const;
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);

    StatusLine m_lines[kFields];
    int m_pointerWidth = 0;
    // The width the fields had at the last layout (0: none yet), and the field whose text is
    // the tooltip (-1: none).
    int m_laidOutFor = 0;
    int m_tipField = -1;
};

}  // namespace kelo
