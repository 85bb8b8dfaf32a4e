#pragma once
// The vertices and faces of one SKN file. While the file is read the vertices are the
// file's indexed ones; ExpandFaces turns them into a triangle list of 3 x faces records
// that the device draws without an index buffer. Owns its faces and vertex array.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mesh/CMeshFace.h"
#include "mesh/MeshVertex.h"

namespace kelo {

namespace mesh_detail {
// Frees `count` records made by the allocation that suits their number (heap or mapping).
struct RecordsDeleter {
    size_t count = 0;
    void operator()(MeshVertex* records) const;
};
}  // namespace mesh_detail

class CSkinMesh {
public:
    CSkinMesh() = default;
    // Deletes every face and both arrays. The list deletes meshes through this.
    virtual ~CSkinMesh();
    CSkinMesh(const CSkinMesh&) = delete;
    CSkinMesh& operator=(const CSkinMesh&) = delete;

    // The most faces a mesh can hold: its triangle list has 3 records per face.
    static constexpr int kMaxFaces = INT32_MAX / 3;

    // n face slots, all empty; FaceCount() = n. A negative n, or one above kMaxFaces, gives
    // none. Replaces (and deletes) any faces held before.
    void AllocFaces(int n);
    // n vertex records, zeroed; VertexCount() = n. A negative n gives none. Replaces any
    // vertices held before.
    void AllocVertices(int n);
    // Takes ownership of `face` when 0 <= index < FaceCount() and returns true (a face held
    // in that slot before is deleted); otherwise does nothing, the caller keeps the face,
    // and the result is false. Slots may be filled from several threads, each its own.
    bool SetFace(int index, CMeshFace* face);
    // Copies `v` into record `index` when 0 <= index < VertexCount(); false otherwise.
    bool SetVertex(int index, MeshVertex v);
    // A copy of record `index`; an all-zero record when the index is outside the array.
    [[nodiscard]] MeshVertex GetVertex(int index) const;
    // Replaces the vertices by the triangle list: record 3k + j becomes a copy of the
    // vertex that face k's index j names. Afterwards VertexCount() is the list's length,
    // 3 x FaceCount(), so that SetVertex and GetVertex stay inside the array. An index
    // outside the old array, or an empty face slot, gives all-zero records.
    void ExpandFaces();
    // The same, the copying shared by up to `threads` threads; the result is identical.
    void ExpandFaces(unsigned threads);

    // The records: the triangle list after expansion (null for an empty mesh).
    [[nodiscard]] const MeshVertex* Vertices() const { return m_vertices.get(); }
    // The same records for a reader that fills them in place (VertexCount() of them).
    [[nodiscard]] MeshVertex* MutableVertices() { return m_vertices.get(); }
    [[nodiscard]] int VertexCount() const { return m_vertexCount; }
    [[nodiscard]] int FaceCount() const { return m_faceCount; }
    // The face in slot `index`; null for an empty slot or an index outside the slots.
    [[nodiscard]] const CMeshFace* Face(int index) const;

private:
    using Records = std::unique_ptr<MeshVertex[], mesh_detail::RecordsDeleter>;
    static Records AllocateRecords(size_t n, bool prefault);

    void FreeFaces();

    int32_t m_vertexCount = 0;
    int32_t m_faceCount = 0;
    std::unique_ptr<std::unique_ptr<CMeshFace>[]> m_faces;
    Records m_vertices;
};

}  // namespace kelo
