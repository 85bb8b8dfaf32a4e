#pragma once
// The texture's seams on a mesh: edges where faces meet in space but take their texture
// coordinates from different places, so that a painter's stroke across them breaks.

#include <span>
#include <vector>

#include "framework/Matrix.h"
#include "mesh/MeshVertex.h"
#include "scene/BuildOn.h"

namespace kelo {

class CSkinMesh;

// One seam edge, as two positions to draw a line between.
struct SeamEdge {
    Vector3 a;
    Vector3 b;
};

// The seams of a triangle list (corners 3k, 3k + 1, 3k + 2 make face k): the edges that two
// or more faces share in space, corner positions counting as one when they lie within
// `tolerance` on every axis, whose texture coordinates at either end differ between the
// faces. Edges of one face only (the mesh's border) are no seams. Each seam comes once, in
// the order of the first face that has it, with that face's corner positions. Corners that
// are not finite take part in no edge. A large list's work is shared out to the part
// threads unless `on` says otherwise.
[[nodiscard]] std::vector<SeamEdge> FindSeams(std::span<const MeshVertex> triangleList,
                                              float tolerance, BuildOn on = BuildOn::Parts);

// The same with a tolerance of a millionth of the mesh's largest extent: float positions
// written out and read again land that close.
[[nodiscard]] std::vector<SeamEdge> FindSeams(std::span<const MeshVertex> triangleList,
                                              BuildOn on = BuildOn::Parts);

// The same for a mesh's triangle list, found from its indexed form while it holds one: the
// list's records are neither made nor read, and positions the faces share are weighed once.
[[nodiscard]] std::vector<SeamEdge> FindSeams(const CSkinMesh& mesh, BuildOn on = BuildOn::Parts);

}  // namespace kelo
