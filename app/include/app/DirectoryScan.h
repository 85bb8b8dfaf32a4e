#pragma once
// The directory scan behind File > "&Open...": the scan that fills the Tool Box's Head page
// and hands the first mesh and texture to the scene, and what it keeps between scans. The
// name rules and the enumeration it follows need no toolkit and live in scan/.

#include <string>
#include <vector>

#include "app/RecentDirectories.h"
#include "watch/CDirectoryFollower.h"

class wxWindow;

namespace kelo {

class CAppForm;

// What the scan keeps between scans. The application object owns it for the program's life.
struct DirectoryScanState {
    // The last scanned directory with its separator; empty before the first scan.
    std::string m_strDirectory;
    // The full paths of its head meshes and head textures, in the Tool Box's order, kept
    // for stepping through them when the Tool Box is closed.
    std::vector<std::string> m_meshPaths;
    std::vector<std::string> m_texturePaths;
    // Follows the last scanned directory's entries after the scan (see
    // FollowScannedDirectory); the application gives it its wake-up.
    CDirectoryFollower m_follower;
    // Directories opened, newest first (see RecentDirectories.h).
    RecentDirectories m_recent;

    // The last scanned directory, absolute, where the file and directory dialogs start;
    // empty before the first scan.
    [[nodiscard]] std::string ShownDirectory() const {
        return m_strDirectory.empty() ? std::string()
                                      : RecentDirectories::AbsoluteDirectory(m_strDirectory);
    }
};

// What a scan shows of the directory it lists: its first mesh and its first texture in list
// order, unless the caller shows a file of that kind itself (a path the user named), which
// then is the only file of its kind read.
struct ScanShows {
    bool firstMesh = true;
    bool firstTexture = true;
};

// Empties the Head page lists, lists the head textures and head meshes of `directory`, hands
// the textures to the view's scene, makes the first texture current and loads the first
// mesh, as `shows` says, then restores the textures on the view's device; the directory is
// kept in the view's scan state. A directory that cannot be read leaves both lists empty and
// says so in a box; a path that is no directory says so and changes nothing. An empty
// directory leaves nothing of the one before on screen: no mesh, no texture. A directory read
// is put first in the recent directories, and followed from then on (FollowScannedDirectory).
// When the user has closed the Tool Box, a new one is opened at its starting place first, so
// the lists of the directory just chosen are there to pick from. Always returns true.
bool ScanDirectory(CAppForm& view, std::string directory, ScanShows shows = {});

// Brings the Tool Box's lists, the scan state and the scene's registered textures up to the
// head files the scanned directory has gained and lost since the scan (or the last call), in
// list order, each list keeping its selected entry. Loads nothing. True when anything
// changed. Called on the UI thread whenever the follower may have news.
bool FollowScannedDirectory(CAppForm& view);

// A path the user gave that cannot be shown, said in the program's warning box.
void ReportPathProblem(const std::string& text);

// Asks for a directory ("Select Directory") and scans it; Cancel changes nothing.
void SelectAndScanDirectory(CAppForm& view, wxWindow* parent);

}  // namespace kelo
