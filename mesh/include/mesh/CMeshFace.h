#pragma once
// One triangle as three vertex indices, in the order the file gives them. A mesh holds its
// faces as one array of these values, which is also the triangle list's index array.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kelo {

class CMeshFace {
public:
    CMeshFace() = default;
    CMeshFace(int32_t a, int32_t b, int32_t c) : i0(a), i1(b), i2(c) {}

    int32_t i0 = 0;
    int32_t i1 = 0;
    int32_t i2 = 0;
};

// An array of faces is read as 3 x n indices, one after another.
static_assert(sizeof(CMeshFace) == 12, "CMeshFace must stay three packed indices");
static_assert(std::is_standard_layout_v<CMeshFace> && std::is_trivially_copyable_v<CMeshFace>);
static_assert(offsetof(CMeshFace, i0) == 0 && offsetof(CMeshFace, i1) == 4 &&
              offsetof(CMeshFace, i2) == 8);

}  // namespace kelo
