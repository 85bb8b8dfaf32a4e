/*
 * Moves the shown mesh or texture by a signed number of places along the directory scan's list and
 * loads the entry it lands on. The starting place is looked up from the scene's own path on each
 * call, so no index is kept that could go stale after a rescan. The Tool Box's selection is moved
 * before the load, and a texture step ends by prefetching the entries on both sides.
 */
#include "app/StepThroughDirectory.h"

#include <wx/listbox.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/CAppForm.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/DirectoryScan.h"
#include "scene/CSceneManager.h"

namespace kelo {

void StepHeadList(CAppForm& view, HeadList list, int delta) {
    const DirectoryScanState& state = view.ScanState();
    const bool meshes = list == HeadList::Meshes;
    const std::vector<std::string>& paths = meshes ? state.m_meshPaths : state.m_texturePaths;
    if (paths.empty() || delta == 0) {
        return;
    }
    CSceneManager& scene = view.Scene();
    const std::string& shown = meshes ? scene.MeshPath() : scene.CurrentTexture();
    const auto found = std::find(paths.begin(), paths.end(), shown);
    long next = 0;
    if (found == paths.end()) {
        // With the shown path not in the list, a forward step enters at the first entry and a
        // backward one at the last.
        next = delta > 0 ? 0 : static_cast<long>(paths.size()) - 1;
    } else {
        next = (found - paths.begin()) + delta;
        // Steps do not wrap: of 5 paths, index 4 with delta 1 gives 5 and nothing changes.
        if (next < 0 || next >= static_cast<long>(paths.size())) {
            return;
        }
    }
    // The Tool Box lists the same entries in the same order.
    if (CToolBoxDlg* box = view.ToolBox(); box != nullptr && box->HeadPage() != nullptr) {
        wxListBox* shownList = meshes ? box->HeadPage()->MeshList() : box->HeadPage()->TextureList();
        if (static_cast<long>(shownList->GetCount()) > next) {
            shownList->SetSelection(static_cast<int>(next));
        }
    }
    const std::string& path = paths[static_cast<size_t>(next)];
    if (meshes) {
        // A failure has said why in its box.
        (void)scene.LoadSkn(path);
        return;
    }
    scene.SelectTexture(path);
    // The next step is likely the same way again: the entries beside it are decoded ahead.
    std::vector<std::string> neighbours;
    // With delta 1 and next 3 these are entries 4 and 2; at an end just one is left.
    for (const long beside : {next + delta, next - delta}) {
        if (beside >= 0 && beside < static_cast<long>(paths.size())) {
            neighbours.push_back(paths[static_cast<size_t>(beside)]);
        }
    }
    scene.PrefetchTextures(neighbours);
}

}  // namespace kelo
