// The mesh's face array against the file's face records, read by one thread and by the
// parallel reader: every face as the file gives it, and nothing left of a file refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/CMeshList.h"

using namespace kelo;

namespace {

// The three indices as written to the text; the refusal test also puts negative and too large ones
// here.
struct Face {
    int a, b, c;
};

// An SKN text of `faces` over `vertices` vertices, every vertex at the origin; `tail` is
// put after the face records in place of the rest when not null.
std::string Skn(const std::string& faceCount, const std::vector<Face>& faces, int vertices,
                const char* tail = nullptr) {
    // The count is passed as text apart from the faces, so that a test can declare more records
    // than it writes, or a number too large for an int.
    std::string text = "mesh v1 3 faces " + faceCount + "\n";
    for (const Face& f : faces) {
        text += std::to_string(f.a) + " " + std::to_string(f.b) + " " + std::to_string(f.c) + "\n";
    }
    if (tail != nullptr) {
        return text + tail;
    }
    text += "a b c d e f " + std::to_string(vertices) + "\n";
    for (int k = 0; k < vertices; ++k) {
        text += "0.5 0.25\n";
    }
    // All vertices are alike, because these tests look at the indices and not at what they point
    // to.
    text += "positions " + std::to_string(vertices) + "\n";
    for (int k = 0; k < vertices; ++k) {
        text += "1 2 3 0 0 1\n";
    }
    return text;
}

const SknReadOptions kOneThread{1, SIZE_MAX};
// Zero as the size limit lets even the shortest text go to the parallel reader, where SIZE_MAX
// above keeps it out.
const SknReadOptions kParallel{4, 0};

}  // namespace

// Runs each case through both readers and compares the counts, each face record and the flat index
// list with the faces the text was built from.
TEST(SknFaceArray, HoldsEveryFaceAsTheFileGivesIt) {
    struct Case {
        const char* name;
        std::vector<Face> faces;
        int vertices;
    };
    const Case cases[] = {
        {"no faces", {}, 1},
        {"one face naming one vertex thrice", {{0, 0, 0}}, 1},
        {"indices up to the last vertex", {{2, 0, 1}, {1, 2, 2}, {0, 1, 2}}, 3},
        {"vertices no face names", {{4, 3, 4}}, 9},
        {"many faces, cut across the parallel reader's parts",
         [] {
             std::vector<Face> many;
             // All three indices stay within 0 to 96, and each follows its own pattern: face 1 is
             // 1, 7, 95 and face 2 is 2, 14, 94. Swapped corners or a part placed one face off
             // would therefore show.
             for (int k = 0; k < 5000; ++k) {
                 many.push_back({k % 97, (k * 7) % 97, 96 - k % 97});
             }
             return many;
         }(),
         97},
    };
    for (const Case& c : cases) {
        for (const SknReadOptions& options : {kOneThread, kParallel}) {
            SCOPED_TRACE(std::string(c.name) +
                         (options.threads == 1 ? ", one thread" : ", parallel"));
            const std::string text = Skn(std::to_string(c.faces.size()), c.faces, c.vertices);
            CMeshList list;
            const platform::Result read = list.ReadSknBytes(text, nullptr, options);
            ASSERT_TRUE(read) << read.Why();
            const CSkinMesh& mesh = *list.First();
            ASSERT_EQ(mesh.FaceCount(), static_cast<int>(c.faces.size()));
            // The triangle list repeats vertices instead of sharing them, so its length depends on
            // the faces alone: the case with 9 vertices and one face gives 3.
            ASSERT_EQ(mesh.VertexCount(), 3 * mesh.FaceCount());
            for (int k = 0; k < mesh.FaceCount(); ++k) {
                const CMeshFace* face = mesh.Face(k);
                // Fatal, because the lines below read through the pointer.
                ASSERT_NE(face, nullptr) << k;
                const Face& want = c.faces[static_cast<size_t>(k)];
                EXPECT_EQ(face->i0, want.a) << k;
                EXPECT_EQ(face->i1, want.b) << k;
                EXPECT_EQ(face->i2, want.c) << k;
                // The list's indices say the same.
                EXPECT_EQ(mesh.TriangleIndices()[3 * k], static_cast<uint32_t>(want.a)) << k;
                EXPECT_EQ(mesh.TriangleIndices()[3 * k + 2], static_cast<uint32_t>(want.c)) << k;
            }
            // One past the last face must give null. For the mesh without faces this asks for face
            // 0.
            EXPECT_EQ(mesh.Face(mesh.FaceCount()), nullptr);
        }
    }
}

TEST(SknFaceArray, AFileRefusedAtItsFacesLeavesNoMesh) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string kMax = std::to_string(CSkinMesh::kMaxFaces);
    // Widened before adding, so the sum cannot overflow even if the limit is the largest int.
    const std::string kBeyond = std::to_string(int64_t{CSkinMesh::kMaxFaces} + 1);
    // Where one record is lacking, the tail's first three zeros pass as the third face, the next
    // six as words and the next as a vertex count of 0, which leaves index 0 out of range. In the
    // last case 4294967296 is 2^32; cut to 32 bits it would become 0 and pass. The two bad indices
    // within int range come after a good face, so checking only the first would not be enough.
    const Case cases[] = {
        {"a negative face count", Skn("-1", {}, 1)},
        {"a count beyond the most faces a mesh holds", Skn(kBeyond, {{0, 0, 0}}, 1)},
        {"the most faces, which the rest of the file cannot hold", Skn(kMax, {{0, 0, 0}}, 1)},
        {"one face more than the records that follow",
         Skn("3", {{0, 0, 0}, {0, 0, 0}}, 1, "0 0 0 0 0 0 0 0 0 0 0 0 0 0")},
        {"the last face cut short", Skn("2", {{0, 0, 0}}, 1, "0 0")},
        {"an index one past the last vertex", Skn("2", {{0, 1, 0}, {1, 2, 1}}, 2)},
        {"a negative index", Skn("2", {{0, 1, 0}, {1, -1, 1}}, 2)},
        {"an index beyond 32 bits", Skn("1", {}, 2, "0 1 4294967296 a b c d e f 2 0 0 0 0 p 0")},
    };
    for (const Case& c : cases) {
        for (const SknReadOptions& options : {kOneThread, kParallel}) {
            SCOPED_TRACE(std::string(c.name) +
                         (options.threads == 1 ? ", one thread" : ", parallel"));
            CMeshList list;
            const platform::Result read = list.ReadSknBytes(c.text, nullptr, options);
            // The wording is left open here; what matters is that both readers refuse with some
            // reason and leave the list empty.
            EXPECT_FALSE(read);
            EXPECT_FALSE(read.Why().empty());
            EXPECT_EQ(list.Count(), 0u);
            EXPECT_EQ(list.First(), nullptr);
        }
    }
}
