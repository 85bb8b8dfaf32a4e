#pragma once
// The texts of the status bar that follow from the scene alone.

#include <string>

namespace kelo {

class CSceneManager;

// What the view shows: "head.skn, 1204 faces  |  skin.bmp 256 x 256". File names only (the
// directory is the scanned one); a texture that is not held says "not loaded".
[[nodiscard]] std::string ShownStatusText(const CSceneManager& scene);

}  // namespace kelo
