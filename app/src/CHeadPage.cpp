#include "app/CHeadPage.h"

#include <wx/arrstr.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

#include "app/CommandIds.h"
#include "app/HeadListEntry.h"
#include "platform/ShownName.h"
#include "scene/CSceneManager.h"

namespace kelo {

using namespace kelo::scan;

namespace {

// Sorting is ours, not the toolkit's: the lists order the names' bytes
// (ListOrderLess), which a toolkit sort of display strings could not do for
// names that are not valid UTF-8.
constexpr long kListStyle = wxLB_SINGLE | wxLB_NEEDED_SB | wxBORDER_SIMPLE;

wxRect DialogRect(wxWindow* window, int x, int y, int width, int height) {
    return {window->ConvertDialogToPixels(wxPoint(x, y)),
            window->ConvertDialogToPixels(wxSize(width, height))};
}

// A height the layout computes for a very small page can fall below zero; a
// control is then given no height rather than the toolkit's "keep the current
// size" that -1 means.
void MoveControl(wxWindow* control, int x, int y, int width, int height, bool repaint) {
    control->SetSize(x, y, std::max(width, 0), std::max(height, 0), wxSIZE_ALLOW_MINUS_ONE);
    if (repaint) {
        control->Refresh();
    }
}

}  // namespace

CHeadPage::CHeadPage(CSceneManager& scene) : m_scene(scene) {}

// The lists' entries are wxClientData objects that the list boxes delete with
// their items, so the page's destruction frees every path with the controls.
CHeadPage::~CHeadPage() = default;

bool CHeadPage::Create(wxWindow* parent) {
    if (!wxPanel::Create(parent, IDD_HEAD_PAGE, wxDefaultPosition, wxDefaultSize,
                         wxTAB_TRAVERSAL | wxBORDER_NONE)) {
        return false;
    }
    SetSize(DialogRect(this, 0, 0, 125, 140));
    const wxRect meshes = DialogRect(this, 20, 30, 85, 40);
    const wxRect textures = DialogRect(this, 20, 90, 85, 40);
    const wxRect meshLabel = DialogRect(this, 15, 5, 95, 15);
    const wxRect textureLabel = DialogRect(this, 15, 75, 90, 10);
    m_pMeshes = new wxListBox(this, IDC_HEAD_MESHES, meshes.GetPosition(), meshes.GetSize(), 0,
                              nullptr, kListStyle);
    m_pTextures = new wxListBox(this, IDC_HEAD_TEXTURES, textures.GetPosition(), textures.GetSize(),
                                0, nullptr, kListStyle);
    m_lblMeshes = new wxStaticText(this, IDC_LABEL_MESHES, "Head meshes", meshLabel.GetPosition(),
                                   meshLabel.GetSize(), wxST_NO_AUTORESIZE);
    m_lblTextures =
        new wxStaticText(this, IDC_LABEL_TEXTURES, "Head textures", textureLabel.GetPosition(),
                         textureLabel.GetSize(), wxST_NO_AUTORESIZE);
    m_pMeshes->Bind(wxEVT_LISTBOX, &CHeadPage::OnSelChange, this);
    m_pTextures->Bind(wxEVT_LISTBOX, &CHeadPage::OnSelChange, this);
    m_pTextures->Bind(wxEVT_LEFT_DOWN, &CHeadPage::OnTexturesLeftDown, this);
    LayoutControls();
    return true;
}

void CHeadPage::PlaceInRect(const wxRect& rect, bool repaint) {
    MoveControl(this, rect.x, rect.y, rect.width, rect.height, repaint);
    LayoutControls();
}

void CHeadPage::LayoutControls() {
    const wxSize client = GetClientSize();
    const int width = client.GetWidth();
    const int half = client.GetHeight() / 2;
    MoveControl(m_lblMeshes, 0, 0, width, 15, true);
    MoveControl(m_pMeshes, 0, 15, width, half - 15, true);
    MoveControl(m_lblTextures, 0, half, width, 15, true);
    MoveControl(m_pTextures, 0, half + 15, width, half - 15, true);
}

void CHeadPage::EmptyLists() {
    m_pTextures->Clear();
    m_pMeshes->Clear();
}

void CHeadPage::FillList(wxListBox* list, std::vector<HeadEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), ListOrderLess);
    wxArrayString texts;
    texts.reserve(entries.size());
    std::vector<wxClientData*> owned;
    owned.reserve(entries.size());
    for (HeadEntry& entry : entries) {
        texts.push_back(wxString::FromUTF8(platform::ShownName(entry.name)));
        owned.push_back(new HeadListEntry(std::move(entry.name), std::move(entry.path)));
    }
    list->Freeze();
    list->Clear();
    if (!texts.empty()) {
        list->Append(texts, owned.data());
    }
    list->Thaw();
}

void CHeadPage::InsertEntry(wxListBox* list, HeadEntry entry) {
    // After every entry it does not sort before, as the scan's stable sort places it.
    unsigned low = 0;
    unsigned high = list->GetCount();
    while (low < high) {
        const unsigned middle = low + (high - low) / 2;
        const HeadListEntry* listed = EntryAt(list, static_cast<int>(middle));
        if (ListOrderLess(entry, HeadEntry{listed->Name(), listed->Path()})) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    const int selected = list->GetSelection();
    const wxString text = wxString::FromUTF8(platform::ShownName(entry.name));
    list->Insert(text, low, new HeadListEntry(std::move(entry.name), std::move(entry.path)));
    // The toolkit need not move the selection with its row; selecting from code sends no event.
    if (selected != wxNOT_FOUND) {
        list->SetSelection(selected >= static_cast<int>(low) ? selected + 1 : selected);
    }
}

bool CHeadPage::RemoveEntry(wxListBox* list, const std::string& name) {
    const int removed = IndexOf(list, name);
    if (removed == wxNOT_FOUND) {
        return false;
    }
    const int selected = list->GetSelection();
    list->Delete(static_cast<unsigned>(removed));
    if (selected == removed) {
        list->SetSelection(wxNOT_FOUND);
    } else if (selected != wxNOT_FOUND) {
        list->SetSelection(selected > removed ? selected - 1 : selected);
    }
    return true;
}

int CHeadPage::IndexOf(const wxListBox* list, const std::string& name) {
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        if (EntryAt(list, static_cast<int>(i))->Name() == name) {
            return static_cast<int>(i);
        }
    }
    return wxNOT_FOUND;
}

const HeadListEntry* CHeadPage::EntryAt(const wxListBox* list, int index) {
    if (index < 0 || static_cast<unsigned>(index) >= list->GetCount()) {
        return nullptr;
    }
    return static_cast<const HeadListEntry*>(list->GetClientObject(index));
}

void CHeadPage::OnTexturesLeftDown(wxMouseEvent& event) {
    if (!event.ControlDown()) {
        event.Skip();
        return;
    }
    if (const HeadListEntry* entry =
            EntryAt(m_pTextures, m_pTextures->HitTest(event.GetPosition()))) {
        m_scene.CompareWithTexture(entry->Path());
    }
}

void CHeadPage::OnSelChange(wxCommandEvent& event) {
    const auto* list = static_cast<const wxListBox*>(event.GetEventObject());
    const HeadListEntry* entry = EntryAt(list, list->GetSelection());
    if (entry == nullptr) {
        return;
    }
    if (list == m_pMeshes) {
        // A failure has said why in its box.
        (void)m_scene.LoadSkn(entry->Path());
        return;
    }
    m_scene.SelectTexture(entry->Path());
    // The entries beside it are the likely next choices: decoded ahead, off this thread.
    std::vector<std::string> neighbours;
    for (const int beside : {list->GetSelection() + 1, list->GetSelection() - 1}) {
        if (const HeadListEntry* next = EntryAt(list, beside)) {
            neighbours.push_back(next->Path());
        }
    }
    m_scene.PrefetchTextures(neighbours);
}

}  // namespace kelo
