#pragma once
// `keloviewer PATH`, as a file manager's double click runs it: a directory is scanned as
// File > Open... scans it; a mesh or texture has its directory scanned and is then shown.

#include <string>

namespace kelo {

class CAppForm;

// A directory: the scan, as --dir. A head mesh or head texture the scan lists: selected in
// its list and shown (a mesh with the directory's first texture, a texture on its first mesh).
// A mesh (.skn) or texture (.bmp, .tga) the naming rules leave out: shown after the scan,
// with no list entry selected for it. A path that does not exist, or a file of another kind,
// gives a message box; the viewer goes on with what it has.
void ShowPath(CAppForm& view, const std::string& path);

}  // namespace kelo
