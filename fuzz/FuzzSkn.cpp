// Any bytes as an SKN file: the reader gives a complete, expanded mesh or -1, and accepts
// exactly the files that plain stream extraction reads, with the same triangle list. The
// parallel reader, made to take even these small inputs, must give the same result.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzRequire.h"
#include "StreamReference.h"
#include "mesh/CMeshList.h"

using namespace kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CMeshList list;
    SknReport report;
    const platform::Result read = list.ReadSknBytes(text, &report, SknReadOptions{1});
    const std::optional<ReferenceMesh> reference = StreamReadSkn(text);

    CMeshList parallelList;
    const platform::Result parallelRead =
        parallelList.ReadSknBytes(text, nullptr, SknReadOptions{3, 0});
    Require(parallelRead.Ok() == read.Ok(), "the parallel reader decided otherwise");
    Require(parallelRead.Why() == read.Why(), "the parallel reader's reason differs");
    if (read) {
        const CSkinMesh& a = *list.First();
        const CSkinMesh& b = *parallelList.First();
        Require(a.VertexCount() == b.VertexCount() &&
                    (a.VertexCount() == 0 ||
                     std::memcmp(a.Vertices(), b.Vertices(),
                                 sizeof(MeshVertex) * static_cast<size_t>(a.VertexCount())) == 0),
                "the parallel reader's triangle list differs");
    }

    if (!read) {
        Require(list.Count() == 0, "a refused file left a mesh in the list");
        Require(!read.Why().empty(), "a refused file without a reason");
        Require(!reference.has_value(), "refused a file that stream extraction reads");
        return 0;
    }
    Require(list.Count() == 1, "an accepted file is not the list's only mesh");
    Require(read.Why().empty(), "an accepted file with a reason for failing");
    Require(reference.has_value(), "accepted a file that stream extraction refuses");

    const CSkinMesh& mesh = *list.First();
    const int faces = mesh.FaceCount();
    Require(faces == report.faces && faces == reference->faces, "face count differs");
    Require(mesh.VertexCount() == 3 * faces, "the triangle list is not 3 records per face");
    Require((mesh.Vertices() == nullptr) == (faces == 0), "triangle list storage");
    for (int k = 0; k < faces; ++k) {
        const CMeshFace* face = mesh.Face(k);
        Require(face != nullptr, "an empty face slot");
        for (const int32_t i : {face->i0, face->i1, face->i2}) {
            Require(i >= 0 && i < report.vertices, "a face index outside the vertices");
        }
    }
    // Record 3k + j is the vertex face k's index j names: the reference builds it that way.
    Require(reference->triangles.size() == static_cast<size_t>(mesh.VertexCount()),
            "triangle list length differs from the reference");
    Require(faces == 0 || std::memcmp(mesh.Vertices(), reference->triangles.data(),
                                      sizeof(MeshVertex) * reference->triangles.size()) == 0,
            "triangle list differs from the reference");
    return 0;
}
