#include "app/CStatusBar.h"

#include <algorithm>

#include "app/WxText.h"
#include "platform/ShownName.h"

namespace kelo {

namespace {

// The room the toolkit leaves on each side of a field's text inside its border.
constexpr int kTextMargin = 2;

// Names of files are in most texts: one line of text, whatever bytes they hold.
wxString Shown(const std::string& text) {
    return ToWx(platform::ShownName(text));
}

}  // namespace

// No tooltips of the toolkit's own: they would name only a field whose text it cut, and only
// as long as that field was the last one set.
CStatusBar::CStatusBar(wxWindow* parent, wxWindowID id)
    : wxStatusBar(parent, id, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE) {
    SetFieldsCount(kFields);
    for (const std::string& text : LongestPointerTexts()) {
        m_pointerWidth = std::max(m_pointerWidth, FieldWidthOf(text));
    }
    Bind(wxEVT_SIZE, &CStatusBar::OnSize, this);
    Bind(wxEVT_MOTION, &CStatusBar::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CStatusBar::OnLeave, this);
    LayOut();
}

int CStatusBar::FieldWidthOf(const std::string& text) const {
    if (text.empty()) {
        return 0;
    }
    return GetTextExtent(Shown(text)).x + 2 * (kTextMargin + GetBorderX());
}

void CStatusBar::SetField(int field, const StatusLine& line) {
    if (field < 0 || field >= kFields || m_lines[field] == line) {
        return;
    }
    // The pointer's text changes with every move: only its coming and going moves the others.
    const bool moves = field != POINTER || m_lines[field].text.empty() != line.text.empty();
    m_lines[field] = line;
    if (moves) {
        LayOut();
    }
    if (field == POINTER) {
        SetStatusText(Shown(line.text), field);
    }
    if (field == m_tipField) {
        ShowTip(field);
    }
}

void CStatusBar::LayOut() {
    const int width = FieldsWidth();
    m_laidOutFor = width;
    // The others keep at least their borders: narrower, a field is drawn inside out.
    const int least = 2 * GetBorderX() + 1;
    const int pointer = m_lines[POINTER].text.empty()
                            ? least
                            : std::max(least, std::min(m_pointerWidth, width - 2 * least));
    const int rest = std::max(2 * least, width - pointer);
    const int shownWants = FieldWidthOf(m_lines[SHOWN].text);
    const int eventWants = FieldWidthOf(m_lines[EVENT].text);
    // What is shown gives way first, down to half of what is left; the two share it then.
    const int event = std::max(least, std::min(eventWants, std::max(rest / 2, rest - shownWants)));
    const int shown = std::max(least, rest - event);
    const int widths[kFields] = {shown, -1, pointer};
    SetStatusWidths(kFields, widths);

    // A field too narrow for even an ellipsis shows nothing (its tooltip still has it all).
    const int usable = FieldWidthOf("...");
    wxRect eventRect;
    GetFieldRect(EVENT, eventRect);
    const bool eventShows = eventRect.width + 2 * GetBorderX() >= usable;
    SetStatusText(eventShows ? Shown(m_lines[EVENT].text) : wxString(), EVENT);
    // The shown text loses characters from its names until it fits (as few as will do).
    const StatusLine& line = m_lines[SHOWN];
    if (shown < usable) {
        SetStatusText(wxString(), SHOWN);
        return;
    }
    const int room = shown - 2 * (kTextMargin + GetBorderX());
    size_t cut = 0;
    if (FieldWidthOf(line.text) > shown) {
        size_t low = 1;
        size_t high = MostShortened(line);
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (GetTextExtent(Shown(ShortenNames(line, mid))).x <= room) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        cut = high;
    }
    SetStatusText(Shown(ShortenNames(line, cut)), SHOWN);
}

void CStatusBar::OnSize(wxSizeEvent& event) {
    event.Skip();
    // The toolkit takes the new size first; the fields follow it then.
    CallAfter([this] {
        if (FieldsWidth() != m_laidOutFor) {
            LayOut();
        }
    });
}

void CStatusBar::OnMotion(wxMouseEvent& event) {
    event.Skip();
    int over = -1;
    for (int i = 0; i < kFields; ++i) {
        wxRect rect;
        if (GetFieldRect(i, rect) && rect.Contains(event.GetPosition())) {
            over = i;
        }
    }
    if (over == m_tipField) {
        return;
    }
    m_tipField = over;
    ShowTip(over);
}

void CStatusBar::ShowTip(int field) {
    if (field < 0 || m_lines[field].text.empty()) {
        UnsetToolTip();
    } else {
        SetToolTip(Shown(m_lines[field].text));
    }
}

// Not the sum of the fields' widths: while the fixed fields are wider than the bar (as they are
// just after it shrank, from a maximised window's width say) the toolkit makes them overflow
// it, and the fields would be laid out again for the width they had.
int CStatusBar::FieldsWidth() const {
    const int grip = ShowsSizeGrip() ? GetSizeGripRect().width : 0;
    return std::max(0, GetClientSize().x - grip);
}

void CStatusBar::OnLeave(wxMouseEvent& event) {
    event.Skip();
    m_tipField = -1;
}

}  // namespace kelo
