#pragma once
// The texts of the status bar that follow from the scene alone.

#include <optional>
#include <string>
#include <vector>

#include "scene/MeshPicker.h"

namespace kelo {

class CSceneManager;

// What the view shows: "head.skn, 1204 faces  |  skin.bmp 256 x 256". File names only (the
// directory is the scanned one); a texture that is not held says "not loaded".
[[nodiscard]] std::string ShownStatusText(const CSceneManager& scene);

// What lies under the pointer in the 3D view: "Face 12  u 0.5000  v 0.2500  texel (128, 192)",
// the texel on the current texture (left out when no texture is held); empty over the
// background.
[[nodiscard]] std::string PointerStatusText(const CSceneManager& scene,
                                            const std::optional<PickHit>& hit);
// The same in the UV layout: "u 0.5000  v 0.2500  texel (128, 64)  faces 3, 4" (the texel
// left out without a texture, the faces when none holds the point).
[[nodiscard]] std::string UvPointerStatusText(const CSceneManager& scene, float u, float v,
                                              const std::vector<int>& faces);

}  // namespace kelo
