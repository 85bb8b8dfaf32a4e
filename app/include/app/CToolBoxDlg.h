#pragma once
// The "Tool Box": a small resizable tool window beside the main window with the tabs "Head"
// and "Body". The Head tab holds the lists that the directory scan fills. Closing the Tool Box
// destroys it; the view's pointer to it is cleared at that moment.

#include <wx/gdicmn.h>

#include <vector>

#include "app/CModelessDialog.h"

class wxNotebook;
class wxPanel;
class wxSizeEvent;
class CHeadPage;

class CToolBoxDlg : public CModelessDialog {
public:
    static constexpr int IDD_TOOLBOX = 135;
    static constexpr int IDC_TOOLBOX_TAB = 1013;
    static constexpr int kPageMargin = 10;

    CToolBoxDlg();
    ~CToolBoxDlg() override;
    CToolBoxDlg(const CToolBoxDlg&) = delete;
    CToolBoxDlg& operator=(const CToolBoxDlg&) = delete;

    // Creates the window, owned by `owner` (it stays in front of it), hidden, with its tabs and
    // pages; false if the window cannot be made.
    bool Create(wxWindow* owner);

    // Moves the window to `place` (screen coordinates) and shows it there.
    void ShowAt(const wxRect& place);

    // The Head page (element 0 of m_pages); null before Create.
    [[nodiscard]] CHeadPage* HeadPage() const;

    // The tab control; each tab's sheet carries one page, the Head page first.
    wxNotebook* m_tabCtrl = nullptr;
    std::vector<wxPanel*> m_pages;

protected:
    void OnClosing() override;

private:
    bool OnInitDialog();
    void OnSize(wxSizeEvent& event);
    void OnSheetSize(wxSizeEvent& event);
    void PlaceTabControl();
    void PlacePage(size_t index);
    void ForgetInView();

    std::vector<wxPanel*> m_sheets;
};

// Opens the Tool Box at the screen's top-left corner, 230 x 300 pixels, owned by `mainWindow`,
// and shows it. Null if its window cannot be made.
CToolBoxDlg* CreateToolBox(wxWindow* mainWindow);
