#pragma once
// One triangle as three vertex indices, in the order the file gives them.

#include <cstdint>

namespace kelo {

class CMeshFace {
public:
    CMeshFace() = default;
    CMeshFace(int32_t a, int32_t b, int32_t c) : i0(a), i1(b), i2(c) {}
    // Meshes delete their faces through this.
    virtual ~CMeshFace();

    int32_t i0 = 0;
    int32_t i1 = 0;
    int32_t i2 = 0;
};

}  // namespace kelo
