#include <wx/dirdlg.h>
#include <wx/listbox.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "app/CAppForm.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/DirectoryScan.h"
#include "app/HeadListEntry.h"
#include "app/Resources.h"
#include "app/WxText.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "platform/ShownName.h"
#include "scan/DirectoryEntries.h"
#include "scan/EntryKind.h"
#include "scan/HeadEntries.h"
#include "scene/CSceneManager.h"

namespace kelo {

using namespace kelo::scan;

namespace {

// The Head page the scan fills. A Tool Box the user has closed is opened again, where the
// view first opened it: the user has just asked for a directory, and its lists are the only
// way to pick anything but its first mesh and texture. A view that is not rendering (it is
// closing after a failure) gets none, and the scan goes to the scene alone; so does the scan
// at start, whose lists the Tool Box takes from the scan state after the first frame.
CHeadPage* HeadPageFor(CAppForm& view) {
    if (view.ToolBoxDue()) {
        return nullptr;
    }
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

std::vector<std::string> PathsOf(const std::vector<HeadEntry>& entries) {
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (const HeadEntry& entry : entries) {
        paths.push_back(entry.path);
    }
    return paths;
}

std::vector<std::string> PathsInListOrder(std::vector<HeadEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), ListOrderLess);
    return PathsOf(entries);
}

// From the listing just made: what changes after it is reported, even before the watch.
void FollowFrom(CDirectoryFollower& follower, const std::string& directory,
                const HeadEntries& found) {
    std::set<std::string> listed;
    for (const auto* entries : {&found.textures, &found.meshes}) {
        for (const HeadEntry& entry : *entries) {
            listed.insert(entry.name);
        }
    }
    follower.Follow(directory, std::move(listed),
                    [](const std::string& dir, const std::string& name) {
                        return HeadEntryKindAt(dir, name) != EntryKind::Ignored;
                    });
}

}  // namespace

void ReportPathProblem(const std::string& text) {
    platform::ShowMessageBox(text, res::kAppTitle, platform::MB_ICONEXCLAMATION);
}

bool ScanDirectory(CAppForm& view, std::string directory, ScanShows shows) {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        const int error = errno;
        ReportPathProblem(
            platform::ShownName(directory) + "\n\n" +
            (info.st_mode != 0 && !S_ISDIR(info.st_mode) ? std::string("This is not a directory.")
             : error == ENOENT || error == ENOTDIR       ? std::string("No such directory.")
                                                   : std::string(std::strerror(error)) + "."));
        return true;
    }
    CHeadPage* page = HeadPageFor(view);
    if (page != nullptr) {
        page->EmptyLists();
    }
    DirectoryScanState& state = view.ScanState();
    // What the directory before gains or loses is no concern of these lists any more.
    state.m_follower.StopFollowing();
    state.m_strDirectory = DirectoryWithSeparator(directory);
    state.m_meshPaths.clear();
    state.m_texturePaths.clear();

    if (DIR* readable = opendir(directory.c_str())) {
        closedir(readable);
    } else {
        const int error = errno;
        ReportPathProblem(platform::ShownName(directory) +
                          "\n\nThe directory cannot be read: " + std::strerror(error) + ".");
        return true;
    }
    state.m_recent.Add(directory);

    HeadEntries found = CollectHeadEntries(directory);
    FollowFrom(state.m_follower, directory, found);
    // The scene takes the textures in the order they were met; stepping goes in list order.
    const std::vector<std::string> texturePaths = PathsOf(found.textures);
    state.m_texturePaths = PathsInListOrder(found.textures);
    state.m_meshPaths = PathsInListOrder(found.meshes);
    const std::string firstTexture =
        FillAndSelectFirst(page ? page->TextureList() : nullptr, std::move(found.textures));
    const std::string firstMesh =
        FillAndSelectFirst(page ? page->MeshList() : nullptr, std::move(found.meshes));

    CSceneManager& scene = view.Scene();
    scene.RegisterTextures(&texturePaths);
    // The entry's own name bytes, not its display text, which may have lost bytes that are
    // not valid UTF-8.
    if (shows.firstTexture) {
        scene.SelectTexture(firstTexture.empty() ? std::string()
                                                 : state.m_strDirectory + firstTexture);
    }
    if (shows.firstMesh) {
        if (!firstMesh.empty()) {
            // A failure has said why in its box.
            (void)scene.LoadSkn(state.m_strDirectory + firstMesh);
        } else {
            scene.UnloadMesh();
        }
    }
    scene.Textures().RestoreTextures(view.Device());
    // The first texture is shown; the one after it in the list is decoded ahead.
    if (shows.firstTexture && state.m_texturePaths.size() > 1) {
        scene.PrefetchTextures({state.m_texturePaths[1]});
    }
    return true;
}

void SelectAndScanDirectory(CAppForm& view, wxWindow* parent) {
    wxDirDialog dialog(parent, "Select Directory", ToWx(view.ScanState().ShownDirectory()),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // Cancel keeps the lists and the scene as they were.
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) {
        return;
    }
    ScanDirectory(view, std::string(dialog.GetPath().fn_str()));
}

}  // namespace kelo
