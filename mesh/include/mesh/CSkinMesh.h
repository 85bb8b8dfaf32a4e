#pragma once
// The vertices and faces of one SKN file. While the file is read the vertices are the
// file's indexed ones; ExpandFaces turns them into a triangle list of 3 x faces records
// that the device draws without an index buffer. Owns its faces and vertex array.

#include <cstdint>

#include "mesh/CMeshFace.h"
#include "mesh/MeshVertex.h"

class CSkinMesh {
public:
    CSkinMesh() = default;
    // Deletes every face and both arrays. The list deletes meshes through this.
    virtual ~CSkinMesh();
    CSkinMesh(const CSkinMesh&) = delete;
    CSkinMesh& operator=(const CSkinMesh&) = delete;

    // The most faces a mesh can hold: its triangle list has 3 records per face.
    static constexpr int kMaxFaces = INT32_MAX / 3;

    // n face slots, all empty; m_nFaces = n. A negative n, or one above kMaxFaces, gives
    // none. Replaces (and deletes) any faces held before.
    void AllocFaces(int n);
    // n vertex records, zeroed; m_nVertices = n. A negative n gives none. Replaces any
    // vertices held before.
    void AllocVertices(int n);
    // Takes ownership of `face` when 0 <= index < m_nFaces and returns true (a face held
    // in that slot before is deleted); otherwise does nothing, the caller keeps the face,
    // and the result is false.
    bool SetFace(int index, CMeshFace* face);
    // Copies `v` into record `index` when 0 <= index < m_nVertices; false otherwise.
    bool SetVertex(int index, MeshVertex v);
    // A copy of record `index`; an all-zero record when the index is outside the array.
    [[nodiscard]] MeshVertex GetVertex(int index) const;
    // Replaces the vertices by the triangle list: record 3k + j becomes a copy of the
    // vertex that face k's index j names. Afterwards m_nVertices is the list's length,
    // 3 x m_nFaces, so that SetVertex and GetVertex stay inside the array. An index
    // outside the old array, or an empty face slot, gives all-zero records.
    void ExpandFaces();
    // The same, the copying shared by up to `threads` threads; the result is identical.
    void ExpandFaces(unsigned threads);

    // The triangle list after expansion (null for an empty mesh).
    [[nodiscard]] const MeshVertex* Vertices() const { return m_pVertices; }
    [[nodiscard]] int FaceCount() const { return m_nFaces; }

    // Read directly by the reader, the drawing and the tests.
    int32_t m_nVertices = 0;
    int32_t m_nFaces = 0;
    CMeshFace** m_ppFaces = nullptr;
    MeshVertex* m_pVertices = nullptr;

private:
    void FreeFaces();
};
