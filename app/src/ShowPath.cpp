#include "app/ShowPath.h"

#include <sys/stat.h>
#include <wx/listbox.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/CAppForm.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/DirectoryScan.h"
#include "app/HeadListEntry.h"
#include "framework/TextureManager.h"
#include "platform/ShownName.h"
#include "scan/DirectoryEntries.h"
#include "scan/EntryKind.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

bool EndsWithNoCase(const std::string& name, const char* tail) {
    const size_t n = std::strlen(tail);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, tail) == 0;
}

// Selects the entry named `name` in `list`, when there is a list; none when it is not there.
void SelectByName(wxListBox* list, const std::string& name) {
    if (list == nullptr) {
        return;
    }
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        const HeadListEntry* entry = CHeadPage::EntryAt(list, static_cast<int>(i));
        if (entry != nullptr && entry->Name() == name) {
            // Selecting from code sends no selection event: the caller shows the file.
            list->SetSelection(static_cast<int>(i));
            return;
        }
    }
    list->SetSelection(wxNOT_FOUND);
}

wxListBox* HeadList(CAppForm& view, bool meshes) {
    CToolBoxDlg* box = view.ToolBox();
    if (box == nullptr || box->HeadPage() == nullptr) {
        return nullptr;
    }
    CHeadPage* page = box->HeadPage();
    return meshes ? page->MeshList() : page->TextureList();
}

}  // namespace

void ShowPath(CAppForm& view, const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        ReportPathProblem(platform::ShownName(path) + "\n\n" +
                          (errno == ENOENT || errno == ENOTDIR
                               ? std::string("No such file or directory.")
                               : std::string(std::strerror(errno)) + "."));
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        ScanDirectory(view, path);
        return;
    }
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
    const kelo::scan::EntryKind kind = kelo::scan::ClassifyEntryName(name);
    const bool mesh = kind == kelo::scan::EntryKind::HeadMesh || EndsWithNoCase(name, ".skn");
    const bool texture = kind == kelo::scan::EntryKind::HeadTexture ||
                         EndsWithNoCase(name, ".bmp") || EndsWithNoCase(name, ".tga");
    // The file named is shown in place of the directory's first of its kind, which is left
    // unread.
    ScanDirectory(view, directory, {.firstMesh = !mesh, .firstTexture = !texture});
    if (!mesh && !texture) {
        ReportPathProblem(platform::ShownName(path) +
                          "\n\nThis is not a mesh (.skn) or a texture (.bmp, .tga).");
        return;
    }

    CSceneManager& scene = view.Scene();
    const DirectoryScanState& state = view.ScanState();
    // The listed entry's path is the one the list loads on a click; a file left out of the
    // lists is shown by the path it was given.
    const std::vector<std::string>& listed = mesh ? state.m_meshPaths : state.m_texturePaths;
    const std::string listedPath = kelo::scan::DirectoryWithSeparator(directory) + name;
    const auto at = std::find(listed.begin(), listed.end(), listedPath);
    const bool inList = at != listed.end();
    SelectByName(HeadList(view, mesh), name);
    const std::string shown = inList ? listedPath : path;
    if (mesh) {
        // A failure has said why in its box.
        (void)scene.LoadSkn(shown);
        return;
    }
    // A texture the lists leave out is read here, and one that cannot be says why as a
    // listed one does: the untextured picture alone would not.
    if (!inList) {
        if (const platform::Result loaded = scene.Textures().LoadTexture(shown, 0, 0); !loaded) {
            scene.PostNotice(name + ": " + loaded.Why());
        }
    }
    scene.SelectTexture(shown);
    scene.Textures().RestoreTextures(view.Device());
    // The textures beside it in the list are the likely next choices, decoded ahead; beside
    // one left out of the list, the list's first.
    const long index = inList ? at - listed.begin() : -1;
    std::vector<std::string> neighbours;
    for (const long beside : {index + 1, index - 1}) {
        if (beside >= 0 && beside < static_cast<long>(listed.size())) {
            neighbours.push_back(listed[static_cast<size_t>(beside)]);
        }
    }
    scene.PrefetchTextures(neighbours);
}

}  // namespace kelo
