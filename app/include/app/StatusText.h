#pragma once
// The texts of the status bar that follow from the scene alone.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene/MeshPicker.h"

namespace kelo {

class CSceneManager;

// A status text and where the file names in it are, as [begin, end) byte ranges: a field too
// narrow for the whole text shortens those in the middle rather than cutting off the end.
struct StatusLine {
    std::string text;
    std::vector<std::pair<size_t, size_t>> names;

    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// What the view shows: "head.skn, 1204 faces  |  skin.bmp 256 x 256". File names only (the
// directory is the scanned one); a texture that is not held says "not loaded".
[[nodiscard]] StatusLine ShownStatusText(const CSceneManager& scene);

// `line`'s text with `cut` characters taken out of its names, each time from the name that
// keeps the most, in its middle, where "…" stands for them; every name keeps a few at each
// end. The same text when `cut` is 0 or the line has no names.
[[nodiscard]] std::string ShortenNames(const StatusLine& line, size_t cut);
// The most characters ShortenNames can take out of `line`.
[[nodiscard]] size_t MostShortened(const StatusLine& line);

// What lies under the pointer in the 3D view: "Face 12  u 0.5000  v 0.2500  texel (128, 192)",
// the texel on the current texture (left out when no texture is held); empty over the
// background.
[[nodiscard]] std::string PointerStatusText(const CSceneManager& scene,
                                            const std::optional<PickHit>& hit);
// The same in the UV layout: "u 0.5000  v 0.2500  texel (128, 64)  faces 3, 4" (the texel
// left out without a texture, the faces when none holds the point). The faces are listed as
// far as the text stays within the 3D view's longest (", ..." then says more hold it), or
// counted ("12 faces") when not even one fits.
[[nodiscard]] std::string UvPointerStatusText(const CSceneManager& scene, float u, float v,
                                              const std::vector<int>& faces);
// The longest texts the two above give at six-digit face numbers and four-digit texels
// (texture coordinates from 0 to 1), in each of their forms: the status bar keeps room for
// the widest of them.
[[nodiscard]] std::vector<std::string> LongestPointerTexts();

}  // namespace kelo
