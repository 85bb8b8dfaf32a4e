#pragma once
// The two ways of turning SKN bytes into an expanded mesh.

#include <memory>
#include <string>
#include <string_view>

#include "mesh/CMeshList.h"
#include "mesh/CSkinMesh.h"

namespace kelo {

namespace mesh_detail {

// Token by token, in file order: the mesh, or null with `whyFailed` set.
std::unique_ptr<CSkinMesh> ParseSkn(std::string_view bytes, SknReport& report,
                                    std::string& whyFailed);

// Spread over `threads` threads. Works only on files whose every token stands alone
// between white space and reads whole as what its place needs; for any other file,
// valid or not, it gives null and leaves `report` alone, and the caller reads the file
// token by token instead. What it does accept comes out exactly as ParseSkn makes it.
std::unique_ptr<CSkinMesh> ParseSknParallel(std::string_view bytes, unsigned threads,
                                            SknReport& report);

}  // namespace mesh_detail

}  // namespace kelo
