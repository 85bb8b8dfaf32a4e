#pragma once
// The vertices and faces of one SKN file. While the file is read the vertices are the
// file's indexed ones; ExpandFaces turns them into a triangle list of 3 x faces records.
// The list is kept as the file's records and one index per record until something asks
// for the records themselves: a draw takes the indexed form directly, so a large mesh's
// first frame waits for neither the list's copying nor its memory. The faces are one array
// of values, which serves as the list's indices as it stands; a mesh of any size is a
// handful of allocations, made and freed in as many calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "mesh/CMeshFace.h"
#include "mesh/MeshVertex.h"

namespace kelo {

namespace mesh_detail {
// Arrays this large are mapped from the system directly: a fresh array's pages then arrive
// zeroed, cost nothing until written and go back to the system when freed.
inline constexpr size_t kMappedBytes = size_t{1} << 20;
void Unmap(void* items, size_t bytes);

// Frees an array made by the allocation that suits its size (heap or mapping).
struct ArrayDeleter {
    size_t bytes = 0;
    template <class T>
    void operator()(T* items) const {
        if (bytes < kMappedBytes) {
            delete[] items;
        } else {
            Unmap(items, bytes);
        }
    }
};
}  // namespace mesh_detail

class CSkinMesh {
public:
    CSkinMesh() = default;
    // Frees the faces and both arrays. The list deletes meshes through this.
    virtual ~CSkinMesh();
    CSkinMesh(const CSkinMesh&) = delete;
    CSkinMesh& operator=(const CSkinMesh&) = delete;

    // The most faces a mesh can hold: its triangle list has 3 records per face.
    static constexpr int kMaxFaces = INT32_MAX / 3;

    // n faces, each (0, 0, 0) until set; FaceCount() = n. A negative n, or one above
    // kMaxFaces, gives none. Replaces the faces held before (a list expanded from them stays).
    void AllocFaces(int n);
    // n vertex records, zeroed; VertexCount() = n. A negative n gives none. Replaces any
    // vertices held before.
    void AllocVertices(int n);
    // Stores `face` at `index` when 0 <= index < FaceCount() and returns true; otherwise
    // does nothing and returns false. Before expansion, faces may be set from several
    // threads, each its own.
    bool SetFace(int index, CMeshFace face);
    bool SetFace(int index, int32_t a, int32_t b, int32_t c) {
        return SetFace(index, CMeshFace(a, b, c));
    }
    // The FaceCount() faces for a reader that fills them in place.
    [[nodiscard]] CMeshFace* MutableFaces();
    // Copies `v` into record `index` when 0 <= index < VertexCount(); false otherwise.
    bool SetVertex(int index, MeshVertex v);
    // A copy of record `index`; an all-zero record when the index is outside the array.
    [[nodiscard]] MeshVertex GetVertex(int index) const;
    // Replaces the vertices by the triangle list: record 3k + j becomes a copy of the
    // vertex that face k's index j names. Afterwards VertexCount() is the list's length,
    // 3 x FaceCount(), so that SetVertex and GetVertex stay inside the array. An index
    // outside the old array gives an all-zero record. Later changes to the faces do not
    // change the list.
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
    [[nodiscard]] const uint32_t* TriangleIndices() const { return m_indices; }
    [[nodiscard]] int FaceCount() const { return m_faceCount; }
    // The face at `index`; null for an index outside the faces.
    [[nodiscard]] const CMeshFace* Face(int index) const;

private:
    template <class T>
    using Array = std::unique_ptr<T[], mesh_detail::ArrayDeleter>;
    // n zeroed items.
    template <class T>
    static Array<T> AllocateArray(size_t n);

    // The list's indices given an array of their own when they are the faces' array, so
    // that the faces may change or go while the list stays.
    void OwnIndices();
    // Makes the triangle list's records from the indexed form, when not made yet.
    void MakeList() const;
    // The records made and the indexed form dropped: writes go to the records alone.
    void DropIndexed();

    int32_t m_vertexCount = 0;
    int32_t m_faceCount = 0;
    Array<CMeshFace> m_faces;
    // The records: before expansion the file's vertices; after it the triangle list, made
    // on first request while the indexed form below is held.
    mutable Array<MeshVertex> m_vertices;
    // The triangle list as records and indices into them (null when the mesh holds its
    // list as records only). The indices are the faces' array itself while every face names
    // a record and the faces stay as they were; otherwise an array of their own.
    Array<MeshVertex> m_indexed;
    size_t m_indexedCount = 0;
    const uint32_t* m_indices = nullptr;
    Array<uint32_t> m_ownIndices;
    mutable std::mutex m_listLock;
};

}  // namespace kelo
