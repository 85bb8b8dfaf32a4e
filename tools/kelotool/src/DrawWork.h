#pragma once
// What a frame of a mesh will cost the software rasteriser, judged from the mesh and the
// frame before anything is drawn: the rasteriser has no way to stop part-way, and a hostile
// mesh (a million faces over the same triangle) would run it into its time or memory limit
// inside the driver.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/Matrix.h"

namespace kelo {
class CSkinMesh;
}

struct DrawWork {
    // Triangles sent, after those facing away are dropped.
    double triangles = 0;
    // Pixels covered, counted once for every triangle that covers them.
    double pixels = 0;
    // 64 x 64 tiles each triangle's box touches: the rasteriser keeps a record a tile.
    double tileRecords = 0;
    // The frame's size.
    int width = 0;
    int height = 0;
};

// The work of drawing `mesh` solid under `clip` (object to clip space, row vectors) into a
// `width` x `height` frame, the back faces culled as the device culls them.
[[nodiscard]] DrawWork EstimateDrawWork(const kelo::CSkinMesh& mesh, const kelo::Matrix& clip,
                                        int width, int height);

// What a run may spend on one frame.
struct DrawBudget {
    double seconds = 0;
    double bytes = 0;
};

// Why `work` does not fit `budget` (one clause, "it would ..."), or empty when it does.
[[nodiscard]] std::string WorkBeyond(const DrawWork& work, const DrawBudget& budget);
