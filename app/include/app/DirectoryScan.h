#pragma once
// The directory scan behind File > "&Open...": which names are head meshes and head
// textures, how a directory is enumerated, and the scan that fills the Tool Box's Head
// page and hands the first mesh and texture to the scene. The name rules and the
// enumeration need no toolkit; only ScanDirectory and SelectAndScanDirectory touch windows.

#include <string>
#include <string_view>
#include <vector>

class CAppForm;
class wxWindow;

enum class EntryKind { Ignored, HeadTexture, HeadMesh };

// Classifies a directory entry by its name alone, case-sensitively and byte for byte:
// "bmp"/"BMP" at the end and 'C'/'c' first is a head texture; "skn"/"SKN" at the end with
// "HEAD" strictly between the second and third '-' is a head mesh; anything else is ignored.
[[nodiscard]] EntryKind ClassifyEntryName(std::string_view name);

// Every entry of `directory` except "." and "..", files and subdirectories alike, in the
// file system's own order, as the bytes it reports. Empty when the directory cannot be read.
[[nodiscard]] std::vector<std::string> ListDirectoryEntries(const std::string& directory);

// `directory` with one "/" after it; a directory that already ends in "/" (the root) is
// kept as it is, so paths built from it never hold "//".
[[nodiscard]] std::string DirectoryWithSeparator(std::string_view directory);

// A listed file: its name as the file system gave it, and the full path built from it.
struct HeadEntry {
    std::string name;
    std::string path;
};

// What one enumeration found, each kind in the order it was met.
struct HeadEntries {
    std::vector<HeadEntry> textures;
    std::vector<HeadEntry> meshes;
};

// Enumerates `directory` and classifies each entry. An unreadable directory gives none.
[[nodiscard]] HeadEntries CollectHeadEntries(const std::string& directory);

// The order of the Tool Box lists: ascending by the names' bytes (unsigned), so upper case
// sorts before lower case and names that are not valid UTF-8 still have a fixed place.
[[nodiscard]] bool ListOrderLess(const HeadEntry& a, const HeadEntry& b);

// `bytes` as valid UTF-8 for display: each byte that does not start a valid sequence
// becomes U+FFFD. The entry keeps the original bytes for loading.
[[nodiscard]] std::string DisplayText(std::string_view bytes);

// What the scan keeps between scans. The application object owns it for the program's life.
struct DirectoryScanState {
    // The last scanned directory with its separator; empty before the first scan.
    std::string m_strDirectory;
};

// Empties the Head page lists, lists the head textures and head meshes of `directory`, hands
// the textures to the view's scene, makes the first texture current and loads the first
// mesh, then restores the textures on the view's device; the directory is kept in the view's
// scan state. A directory that cannot be read leaves both
// lists empty and shows no message. When the user has closed the Tool Box, a new one is opened
// at its starting place first, so the lists of the directory just chosen are there to pick
// from. Always returns true.
bool ScanDirectory(CAppForm& view, std::string directory);

// Asks for a directory ("Select Directory") and scans it; Cancel changes nothing.
void SelectAndScanDirectory(CAppForm& view, wxWindow* parent);
