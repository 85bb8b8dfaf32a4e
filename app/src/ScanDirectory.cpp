#include <wx/dirdlg.h>
#include <wx/listbox.h>

#include <utility>

#include "app/CAppForm.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/DirectoryScan.h"
#include "app/HeadListEntry.h"
#include "framework/TextureManager.h"
#include "scan/DirectoryEntries.h"
#include "scan/HeadEntries.h"
#include "scene/CSceneManager.h"

namespace kelo {

using namespace kelo::scan;

namespace {

// The Head page the scan fills. A Tool Box the user has closed is opened again, where the
// view first opened it: the user has just asked for a directory, and its lists are the only
// way to pick anything but its first mesh and texture. A view that is not rendering (it is
// closing after a failure) gets none, and the scan goes to the scene alone.
CHeadPage* HeadPageFor(CAppForm& view) {
    CToolBoxDlg* box = view.IsReady() ? view.OpenToolBox() : view.ToolBox();
    return box != nullptr ? box->HeadPage() : nullptr;
}

// Fills `list` (when there is one) and gives the name of its entry 0, selected; without a
// list, the name that would come first in it. Empty when there are no entries.
std::string FillAndSelectFirst(wxListBox* list, std::vector<HeadEntry> entries) {
    if (list == nullptr) {
        const HeadEntry* first = FirstInListOrder(entries);
        return first != nullptr ? first->name : std::string();
    }
    CHeadPage::FillList(list, std::move(entries));
    if (list->GetCount() == 0) {
        return {};
    }
    // Selecting from code sends no selection event, so the page does not load it a second time.
    list->SetSelection(0);
    return CHeadPage::EntryAt(list, 0)->Name();
}

}  // namespace

bool ScanDirectory(CAppForm& view, std::string directory) {
    CHeadPage* page = HeadPageFor(view);
    if (page != nullptr) {
        page->EmptyLists();
    }
    DirectoryScanState& state = view.ScanState();
    state.m_strDirectory = DirectoryWithSeparator(directory);

    HeadEntries found = CollectHeadEntries(directory);
    std::vector<std::string> texturePaths;
    texturePaths.reserve(found.textures.size());
    for (const HeadEntry& entry : found.textures) {
        texturePaths.push_back(entry.path);
    }
    const std::string firstTexture =
        FillAndSelectFirst(page ? page->TextureList() : nullptr, std::move(found.textures));
    const std::string firstMesh =
        FillAndSelectFirst(page ? page->MeshList() : nullptr, std::move(found.meshes));

    CSceneManager& scene = view.Scene();
    scene.RegisterTextures(&texturePaths);
    // The entry's own name bytes, not its display text, which may have lost bytes that are
    // not valid UTF-8.
    if (!firstTexture.empty()) {
        scene.SelectTexture(state.m_strDirectory + firstTexture);
    }
    if (!firstMesh.empty()) {
        scene.LoadSkn(state.m_strDirectory + firstMesh);
    }
    scene.Textures().RestoreTextures(view.Device());
    return true;
}

void SelectAndScanDirectory(CAppForm& view, wxWindow* parent) {
    wxDirDialog dialog(parent, "Select Directory", wxEmptyString,
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // Cancel keeps the lists and the scene as they were.
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) {
        return;
    }
    ScanDirectory(view, std::string(dialog.GetPath().fn_str()));
}

}  // namespace kelo
