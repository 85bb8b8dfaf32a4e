#pragma once
// SKN files read the plain way, with formatted stream extraction, as the reference the
// fast reader must agree with: the same file accepted or refused, the same triangle list.

#include <optional>
#include <string>
#include <vector>

#include "mesh/MeshVertex.h"

struct ReferenceMesh {
    int faces = 0;
    std::vector<kelo::MeshVertex> triangles;
};

// The triangle list, or nothing when extraction fails anywhere, a count is negative or a
// face index lies outside the vertices.
std::optional<ReferenceMesh> StreamReadSkn(const std::string& text);
