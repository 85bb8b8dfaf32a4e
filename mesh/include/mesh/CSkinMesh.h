#pragma once
// The vertices and faces of one SKN file. While the file is read the vertices are the
// file's indexed ones; ExpandFaces turns them into a triangle list of 3 x faces records.
// The list is kept as the file's records and one index per record until something asks
// for the records themselves: a draw takes the indexed form directly, so a large mesh's
// first frame waits for neither the list's copying nor its memory. Owns its faces and
// vertex arrays.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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
    // outside the old array, or an empty face slot, gives all-zero records. Later changes
    // to the faces do not change the list.
    void ExpandFaces();
    // The same, the work shared by up to `threads` threads; the result is identical.
    void ExpandFaces(unsigned threads);

    // The records: the triangle list after expansion (null for an empty mesh). After
    // expansion the first call makes the list's records, on several threads; safe to call
    // from several threads at once.
    [[nodiscard]] const MeshVertex* Vertices() const;
    // The same records for a reader that fills them in place (VertexCount() of them).
    [[nodiscard]] MeshVertex* MutableVertices();
    [[nodiscard]] int VertexCount() const { return m_vertexCount; }

    // The triangle list in indexed form, for a draw that takes indices: record k of the list
    // is IndexedRecords()[TriangleIndices()[k]] for k < VertexCount(). Null once the list's
    // records were written to (SetVertex, MutableVertices), and before expansion; draw
    // Vertices() then.
    [[nodiscard]] const MeshVertex* IndexedRecords() const { return m_indexed.get(); }
    [[nodiscard]] size_t IndexedRecordCount() const { return m_indexedCount; }
    [[nodiscard]] const uint32_t* TriangleIndices() const { return m_indices.get(); }
    [[nodiscard]] int FaceCount() const { return m_faceCount; }
    // The face in slot `index`; null for an empty slot or an index outside the slots.
    [[nodiscard]] const CMeshFace* Face(int index) const;

private:
    using Records = std::unique_ptr<MeshVertex[], mesh_detail::RecordsDeleter>;
    // n zeroed records.
    static Records AllocateRecords(size_t n);

    void FreeFaces();
    // Makes the triangle list's records from the indexed form, when not made yet.
    void MakeList() const;
    // The records made and the indexed form dropped: writes go to the records alone.
    void DropIndexed();

    int32_t m_vertexCount = 0;
    int32_t m_faceCount = 0;
    std::unique_ptr<std::unique_ptr<CMeshFace>[]> m_faces;
    // The records: before expansion the file's vertices; after it the triangle list, made
    // on first request while the indexed form below is held.
    mutable Records m_vertices;
    // The triangle list as records and indices into them (null when the mesh holds its
    // list as records only).
    Records m_indexed;
    size_t m_indexedCount = 0;
    std::unique_ptr<uint32_t[]> m_indices;
    mutable std::mutex m_listLock;
};

}  // namespace kelo
