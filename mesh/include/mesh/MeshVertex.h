#pragma once
// One vertex as the fixed-function pipeline takes it: position, normal, one texture
// coordinate pair; arrays of it are handed to the device as they are.

#include <cstddef>

namespace kelo {

struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};

static_assert(sizeof(MeshVertex) == 32, "MeshVertex must keep its 32-byte stride");
static_assert(offsetof(MeshVertex, x) == 0);
static_assert(offsetof(MeshVertex, y) == 4);
static_assert(offsetof(MeshVertex, z) == 8);
static_assert(offsetof(MeshVertex, nx) == 12);
static_assert(offsetof(MeshVertex, ny) == 16);
static_assert(offsetof(MeshVertex, nz) == 20);
static_assert(offsetof(MeshVertex, tu) == 24);
static_assert(offsetof(MeshVertex, tv) == 28);

}  // namespace kelo
