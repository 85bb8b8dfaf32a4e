#include <wx/listbox.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/CAppForm.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/DirectoryScan.h"
#include "scan/EntryKind.h"
#include "scan/HeadEntry.h"
#include "scene/CSceneManager.h"

namespace kelo {

using namespace kelo::scan;

namespace {

// Every path shares the directory's prefix, so ordering the paths orders the names as the
// lists do (ListOrderLess: their bytes, unsigned).
void InsertInListOrder(std::vector<std::string>& paths, const std::string& path) {
    const auto at = std::lower_bound(paths.begin(), paths.end(), path);
    if (at == paths.end() || *at != path) {
        paths.insert(at, path);
    }
}

}  // namespace

// A change never loads anything: a file that has just appeared may still be being written,
// and the picture is the user's choice.
//
// The shown mesh or texture whose file goes: the watcher's box says so and the picture
// stays as it was, but its entry leaves the list like any other, leaving nothing selected
// there (the list shows what the directory holds, and choosing a name that is gone could only
// show the old picture again). Nothing else is chosen in its place: that would change the
// picture under the box that speaks of it. Should the file come back, its entry is selected
// again, and the watcher reloads it as any save.
bool FollowScannedDirectory(CAppForm& view) {
    DirectoryScanState& state = view.ScanState();
    const std::vector<CDirectoryFollower::Change> changes = state.m_follower.TakeChanges();
    if (changes.empty()) {
        return false;
    }
    CSceneManager& scene = view.Scene();
    CToolBoxDlg* box = view.ToolBox();
    CHeadPage* page = box != nullptr ? box->HeadPage() : nullptr;
    for (const CDirectoryFollower::Change& change : changes) {
        const EntryKind kind = ClassifyEntryName(change.name);
        if (kind == EntryKind::Ignored) {
            continue;
        }
        const bool mesh = kind == EntryKind::HeadMesh;
        const std::string path = state.m_strDirectory + change.name;
        std::vector<std::string>& paths = mesh ? state.m_meshPaths : state.m_texturePaths;
        wxListBox* list = page == nullptr ? nullptr : mesh ? page->MeshList() : page->TextureList();
        if (!change.added) {
            std::erase(paths, path);
            if (!mesh) {
                scene.ForgetTexture(path);
            }
            if (list != nullptr) {
                CHeadPage::RemoveEntry(list, change.name);
            }
            continue;
        }
        InsertInListOrder(paths, path);
        if (!mesh) {
            scene.RegisterTexture(path);
        }
        if (list == nullptr || CHeadPage::IndexOf(list, change.name) != wxNOT_FOUND) {
            continue;
        }
        CHeadPage::InsertEntry(list, {change.name, path});
        const std::string& shown = mesh ? scene.MeshPath() : scene.CurrentTexture();
        if (list->GetSelection() == wxNOT_FOUND && path == shown) {
            list->SetSelection(CHeadPage::IndexOf(list, change.name));
        }
    }
    return true;
}

}  // namespace kelo
