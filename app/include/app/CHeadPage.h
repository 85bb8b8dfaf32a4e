#pragma once
// The Tool Box's Head page: the sorted lists of head meshes and head textures that the
// directory scan fills. Choosing an entry (click or arrow keys) loads that mesh or makes that
// texture current.

#include <wx/gdicmn.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "scan/HeadEntry.h"

class wxListBox;
class wxStaticText;

namespace kelo {

class HeadListEntry;
class CSceneManager;

class CHeadPage : public wxPanel {
public:

    // A page whose choices load into `scene`, which must outlive it.
    explicit CHeadPage(CSceneManager& scene);
    ~CHeadPage() override;
    CHeadPage(const CHeadPage&) = delete;
    CHeadPage& operator=(const CHeadPage&) = delete;

    // Creates the page's window and controls as a child of `parent`; false if that fails.
    bool Create(wxWindow* parent);

    // Moves the page to `rect` (in the parent's client coordinates) and lays its controls out.
    void PlaceInRect(const wxRect& rect, bool repaint);
    // Labels and lists over the client area: each list takes half the height less its label.
    void LayoutControls();

    [[nodiscard]] wxListBox* MeshList() const { return m_pMeshes; }
    [[nodiscard]] wxListBox* TextureList() const { return m_pTextures; }

    // Empties both lists, textures first; every entry is freed with its item.
    void EmptyLists();
    // Replaces `list`'s items by `entries` in list order, each item owning its entry.
    static void FillList(wxListBox* list, std::vector<kelo::scan::HeadEntry> entries);
    // Puts `entry` into `list` at its place in list order; the selected entry stays selected.
    static void InsertEntry(wxListBox* list, kelo::scan::HeadEntry entry);
    // Takes the entry named `name` out of `list`; false when there is none. Another selected
    // entry stays selected; the removed one leaves nothing selected, and nothing is loaded.
    static bool RemoveEntry(wxListBox* list, const std::string& name);
    // The index of the entry named `name` in `list`, or wxNOT_FOUND.
    [[nodiscard]] static int IndexOf(const wxListBox* list, const std::string& name);
    // The entry of item `index`, or null when there is none.
    [[nodiscard]] static const HeadListEntry* EntryAt(const wxListBox* list, int index);

private:
    void OnSelChange(wxCommandEvent& event);
    // Ctrl+click on a texture compares it with the one shown, in place of the list's own
    // Ctrl+click, which would take the selection away.
    void OnTexturesLeftDown(wxMouseEvent& event);

    CSceneManager& m_scene;
    wxStaticText* m_lblTextures = nullptr;
    wxStaticText* m_lblMeshes = nullptr;
    wxListBox* m_pMeshes = nullptr;
    wxListBox* m_pTextures = nullptr;
};

}  // namespace kelo
