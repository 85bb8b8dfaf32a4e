#pragma once
// The "Tool Box": a small resizable tool window beside the main window with the tabs "Head"
// and "Body". The Head tab holds the lists that the directory scan fills; its choices go to
// the scene it was made for. Closing the Tool Box destroys it; whoever keeps a pointer to it
// hears of that moment through the callback given to SetOnGone. Its lists keep a list's own
// keys; every other key of its owner's accelerator table does what it does in the owner.

#include <wx/gdicmn.h>

#include <functional>
#include <vector>

#include "app/CModelessDialog.h"

class wxNotebook;
class wxPanel;
class wxSizeEvent;

namespace kelo {

class CHeadPage;
class CSceneManager;

class CToolBoxDlg : public CModelessDialog {
public:
    static constexpr int kPageMargin = 10;

    // A Tool Box whose Head page loads into `scene`, which must outlive it.
    explicit CToolBoxDlg(CSceneManager& scene);
    ~CToolBoxDlg() override;
    CToolBoxDlg(const CToolBoxDlg&) = delete;
    CToolBoxDlg& operator=(const CToolBoxDlg&) = delete;

    // Creates the window, owned by `owner` (it stays in front of it), hidden, with its tabs and
    // pages; false if the window cannot be made.
    bool Create(wxWindow* owner);

    // Moves the window to `place` (screen coordinates) and shows it there.
    void ShowAt(const wxRect& place);

    // `onGone` runs once when the Tool Box closes or is destroyed (null: nothing runs).
    void SetOnGone(std::function<void()> onGone) { m_onGone = std::move(onGone); }

    // The Head page (element 0 of m_pages); null before Create.
    [[nodiscard]] CHeadPage* HeadPage() const;

    // Up, Down, Home, End, Page Up and Page Down: a list's own keys while it has the focus.
    [[nodiscard]] static bool IsListKey(int keyCode);
    // `window` is a list of a Tool Box.
    [[nodiscard]] static bool IsList(const wxWindow* window);

    // The tab control; each tab's sheet carries one page, the Head page first.
    wxNotebook* m_tabCtrl = nullptr;
    std::vector<wxPanel*> m_pages;

protected:
    void OnClosing() override;
    bool TakeKey(const wxKeyEvent& event) override;

private:
    bool OnInitDialog();
    void OnSize(wxSizeEvent& event);
    void OnSheetSize(wxSizeEvent& event);
    void PlaceTabControl();
    void PlacePage(size_t index);
    void ReportGone();

    CSceneManager& m_scene;
    std::function<void()> m_onGone;
    std::vector<wxPanel*> m_sheets;
};

// Makes the Tool Box for `scene`, owned by `mainWindow`, hidden; null if its window cannot be
// made. ShowToolBox then shows it at its starting place.
CToolBoxDlg* CreateToolBox(wxWindow* mainWindow, CSceneManager& scene);

// Shows `box` at the screen's top-left corner, 230 x 300 pixels.
void ShowToolBox(CToolBoxDlg& box);

}  // namespace kelo
