/*
 * Checks how a mesh turns separate faces and vertices into a triangle list. A test allocates and
 * fills both arrays, calls ExpandFaces, and from then on the vertex calls speak of the list, with
 * three entries per face, instead of the vertices first stored. Indices that name no vertex must
 * come out as zeroed records. The list is compared both as plain records and through its indexed
 * form, and it must survive later changes to the faces, while a write to a list entry drops the
 * indexed form.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "mesh/CSkinMesh.h"

using namespace kelo;

namespace {

// Eight consecutive values, one per field, so a field that is swapped or left out shows up. Tags
// ten apart share no value.
MeshVertex Tagged(float tag) {
    return {tag, tag + 1, tag + 2, tag + 3, tag + 4, tag + 5, tag + 6, tag + 7};
}

// Compares bits, so 0 and -0 differ and a default MeshVertex matches only one that is zero
// throughout.
bool Same(const MeshVertex& a, const MeshVertex& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Same(const CMeshFace* face, int a, int b, int c) {
    return face != nullptr && face->i0 == a && face->i1 == b && face->i2 == c;
}

}  // namespace

TEST(SkinMesh, StartsEmpty) {
    CSkinMesh mesh;
    EXPECT_EQ(mesh.VertexCount(), 0);
    EXPECT_EQ(mesh.FaceCount(), 0);
    EXPECT_EQ(mesh.Face(0), nullptr);
    EXPECT_EQ(mesh.Vertices(), nullptr);
}

TEST(SkinMesh, SettersChangeNothingOutsideTheirBounds) {
    struct Case {
        int index;
        bool stored;
    };
    // Index 3 is one past the end of three entries; INT32_MIN would overflow if it were negated.
    for (const Case c :
         {Case{-1, false}, Case{0, true}, Case{2, true}, Case{3, false}, Case{INT32_MIN, false}}) {
        SCOPED_TRACE(c.index);
        CSkinMesh mesh;
        mesh.AllocVertices(3);
        mesh.AllocFaces(3);
        EXPECT_EQ(mesh.SetVertex(c.index, Tagged(10)), c.stored);
        // A refused index reads back as a zeroed vertex, not as an error.
        EXPECT_TRUE(Same(mesh.GetVertex(c.index), c.stored ? Tagged(10) : MeshVertex{}));
        EXPECT_EQ(mesh.SetFace(c.index, CMeshFace(4, 5, 6)), c.stored);
        // Looks at every slot, so a refused write that landed in a neighbour would be seen. For a
        // bad index no slot counts as set.
        for (int k = 0; k < 3; ++k) {
            const bool set = k == c.index;
            EXPECT_TRUE(Same(mesh.Face(k), set ? 4 : 0, set ? 5 : 0, set ? 6 : 0)) << k;
            EXPECT_TRUE(Same(mesh.GetVertex(k), set ? Tagged(10) : MeshVertex{}));
        }
        EXPECT_EQ(mesh.Face(-1), nullptr);
        EXPECT_EQ(mesh.Face(3), nullptr);
    }
}

TEST(SkinMesh, ExpandCopiesTheNamedVerticesInFileOrder) {
    CSkinMesh mesh;
    mesh.AllocFaces(2);
    mesh.SetFace(0, CMeshFace(2, 0, 1));
    mesh.SetFace(1, 1, 1, 3);
    mesh.AllocVertices(5);
    for (int k = 0; k < 5; ++k) {
        mesh.SetVertex(k, Tagged(10.0f * k));
    }
    mesh.ExpandFaces();

    ASSERT_EQ(mesh.VertexCount(), 6);
    // Faces (2, 0, 1) and (1, 1, 3) laid end to end. Vertex 4 is named by no face and drops out,
    // and the count goes from 5 to 6.
    const int expected[] = {2, 0, 1, 1, 1, 3};
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(Same(mesh.Vertices()[k], Tagged(10.0f * expected[k]))) << k;
    }
    // Shared indices give independent records.
    mesh.SetVertex(3, Tagged(99));
    // Entries 3 and 4 both came from vertex 1; writing 3 must leave 4 alone.
    EXPECT_TRUE(Same(mesh.GetVertex(4), Tagged(10)));
    EXPECT_EQ(mesh.FaceCount(), 2);
    EXPECT_EQ(mesh.Face(0)->i0, 2);
}

TEST(SkinMesh, ExpandNeverReadsOutsideTheVertexArray) {
    CSkinMesh mesh;
    mesh.AllocFaces(3);
    // With two vertices, index 2 is one past the end and -1 lies before the start. Both corners
    // become zeroed records, and the list still gets its three entries for the face.
    mesh.SetFace(0, 0, 2, -1);
    mesh.SetFace(1, 1, 0, INT32_MIN);
    // Face 2 stays as allocated: (0, 0, 0).
    mesh.AllocVertices(2);
    mesh.SetVertex(0, Tagged(1));
    mesh.SetVertex(1, Tagged(2));
    mesh.ExpandFaces();

    ASSERT_EQ(mesh.VertexCount(), 9);
    const MeshVertex expected[] = {Tagged(1), {},        {},        Tagged(2), Tagged(1),
                                   {},        Tagged(1), Tagged(1), Tagged(1)};
    for (int k = 0; k < 9; ++k) {
        EXPECT_TRUE(Same(mesh.Vertices()[k], expected[k])) << k;
    }
}

TEST(SkinMesh, NoFacesExpandToAnEmptyList) {
    CSkinMesh mesh;
    mesh.AllocFaces(0);
    mesh.AllocVertices(4);
    mesh.ExpandFaces();
    // The four allocated vertices are gone as well: with no face to name them the list is empty,
    // and index 0 is refused.
    EXPECT_EQ(mesh.Vertices(), nullptr);
    EXPECT_EQ(mesh.VertexCount(), 0);
    EXPECT_FALSE(mesh.SetVertex(0, Tagged(1)));
}

TEST(SkinMesh, CountsThatCannotBeHeldGiveNothing) {
    for (const int n : {-1, INT32_MIN, CSkinMesh::kMaxFaces + 1}) {
        SCOPED_TRACE(n);
        CSkinMesh mesh;
        mesh.AllocFaces(n);
        EXPECT_EQ(mesh.FaceCount(), 0);
        EXPECT_EQ(mesh.Face(0), nullptr);
        // The upper limit tried here is one on faces, so only the negative counts are put to the
        // vertices.
        if (n < 0) {
            mesh.AllocVertices(n);
            EXPECT_EQ(mesh.VertexCount(), 0);
            EXPECT_EQ(mesh.Vertices(), nullptr);
        }
    }
}

// The faces serve as the list's indices while they stay as they were expanded; a change to
// them, in any of the ways a mesh offers, leaves the list as it was.
TEST(SkinMesh, TheListStaysWhateverBecomesOfItsFaces) {
    const std::pair<const char*, void (*)(CSkinMesh&)> changes[] = {
        {"SetFace", [](CSkinMesh& m) { EXPECT_TRUE(m.SetFace(1, 0, 0, 0)); }},
        {"MutableFaces", [](CSkinMesh& m) { m.MutableFaces()[0] = CMeshFace(1, 1, 1); }},
        {"AllocFaces of fewer", [](CSkinMesh& m) { m.AllocFaces(1); }},
        {"AllocFaces of none", [](CSkinMesh& m) { m.AllocFaces(0); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        CSkinMesh mesh;
        mesh.AllocFaces(2);
        mesh.SetFace(0, 2, 0, 1);
        mesh.SetFace(1, 1, 2, 2);
        mesh.AllocVertices(3);
        for (int k = 0; k < 3; ++k) {
            mesh.SetVertex(k, Tagged(10.0f * k));
        }
        mesh.ExpandFaces();
        change(mesh);
        // The corners of both faces as they stood at expansion. AllocFaces(0) leaves no face at
        // all, yet these six indices must still be there.
        const uint32_t indices[] = {2, 0, 1, 1, 2, 2};
        ASSERT_EQ(mesh.VertexCount(), 6);
        ASSERT_NE(mesh.TriangleIndices(), nullptr);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(mesh.TriangleIndices()[k], indices[k]) << k;
            EXPECT_TRUE(Same(mesh.GetVertex(k), Tagged(10.0f * indices[k]))) << k;
            EXPECT_TRUE(Same(mesh.Vertices()[k], Tagged(10.0f * indices[k]))) << k;
        }
    }
}

// Arrays of tens of megabytes take another allocation path; they must behave the same,
// zeroed on allocation and expanded alike by one thread or several.
TEST(SkinMesh, LargeMeshesExpandAlikeOnOneThreadOrSeveral) {
    constexpr int kVertices = 1'100'000;
    constexpr int kFaces = 400'000;
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        CSkinMesh mesh;
        mesh.AllocVertices(kVertices);
        ASSERT_EQ(mesh.VertexCount(), kVertices);
        for (const int k : {0, kVertices / 2, kVertices - 1}) {
            EXPECT_TRUE(Same(mesh.GetVertex(k), MeshVertex{})) << k;
        }
        for (int k = 0; k < kVertices; k += 1000) {
            mesh.SetVertex(k, Tagged(static_cast<float>(k)));
        }
        mesh.AllocFaces(kFaces);
        for (int k = 0; k < kFaces; ++k) {
            // The first index is a multiple of 1000 and so names a tagged vertex: for k = 777,
            // 1554000 % 1100000 = 454000. The third counts down from the end and is mostly
            // untagged: 1099222 for k = 777 is zeroed, while 700000 for the last face is tagged.
            // The product stays below 800 million, within an int.
            mesh.SetFace(k, 2000 * k % kVertices, 1000, kVertices - 1 - k);
        }
        mesh.ExpandFaces(threads);
        ASSERT_EQ(mesh.VertexCount(), 3 * kFaces);
        for (const int k : {0, 1, 777, kFaces - 1}) {
            const float first = static_cast<float>(2000 * k % kVertices);
            EXPECT_TRUE(Same(mesh.Vertices()[3 * k], Tagged(first))) << k;
            EXPECT_TRUE(Same(mesh.Vertices()[3 * k + 1], Tagged(1000))) << k;
            EXPECT_TRUE(Same(mesh.Vertices()[3 * k + 2], (kVertices - 1 - k) % 1000 == 0
                                                             ? Tagged(kVertices - 1.0f - k)
                                                             : MeshVertex{}))
                << k;
        }
    }
}

// After expansion the list is held as records and indices until asked for: the indexed form
// names the same records the list holds, for faces that name no vertex too, and a write
// to the list drops it, so that a draw of it never shows a stale record.
TEST(SkinMesh, TheIndexedFormSaysWhatTheListSays) {
    CSkinMesh mesh;
    mesh.AllocFaces(3);
    mesh.SetFace(0, 2, 0, 1);
    mesh.SetFace(1, 1, 7, 0);  // 7 names no vertex
    // Face 2 stays as allocated: (0, 0, 0).
    mesh.AllocVertices(3);
    for (int k = 0; k < 3; ++k) {
        mesh.SetVertex(k, Tagged(10.0f * k));
    }
    mesh.ExpandFaces(2);
    ASSERT_EQ(mesh.VertexCount(), 9);
    ASSERT_NE(mesh.TriangleIndices(), nullptr);
    const MeshVertex expected[] = {Tagged(20), Tagged(0), Tagged(10), Tagged(10), {},
                                   Tagged(0),  Tagged(0), Tagged(0),  Tagged(0)};
    for (int k = 0; k < 9; ++k) {
        const uint32_t index = mesh.TriangleIndices()[k];
        // Holds for the corner that named vertex 7 too: its index leads to a zeroed record inside
        // the array, so the indices can be followed without a check.
        ASSERT_LT(index, mesh.IndexedRecordCount()) << k;
        EXPECT_TRUE(Same(mesh.IndexedRecords()[index], expected[k])) << k;
        EXPECT_TRUE(Same(mesh.GetVertex(k), expected[k])) << k;
    }
    // Later faces do not change the list.
    mesh.SetFace(0, 0, 0, 0);
    for (int k = 0; k < 9; ++k) {
        EXPECT_TRUE(Same(mesh.Vertices()[k], expected[k])) << k;
    }
    // The list's records made, the indexed form is still there and the same.
    ASSERT_NE(mesh.TriangleIndices(), nullptr);
    // Entry 4 is the zeroed corner of face 1. Once it differs from its indexed record, both
    // indexed pointers must turn null, while its neighbour 5 keeps its value.
    mesh.SetVertex(4, Tagged(99));
    EXPECT_EQ(mesh.TriangleIndices(), nullptr);
    EXPECT_EQ(mesh.IndexedRecords(), nullptr);
    EXPECT_TRUE(Same(mesh.GetVertex(4), Tagged(99)));
    EXPECT_TRUE(Same(mesh.Vertices()[5], Tagged(0)));
}
