/*
 * Checks what a CMeshList makes of SKN text, given as a string to ReadSknBytes or as a path to
 * ReadSkn. The text runs in a fixed order: header with face count, face indices, six words,
 * texture coordinates with their count, a word, then positions with theirs. A good read appends a
 * mesh whose triangle list repeats the named vertices face by face, and the tests compare these
 * records byte for byte. A refused read must give a reason and leave the list as it was. Each test
 * builds its own lists; only the current directory is shared, and the test that changes it puts it
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "mesh/CMeshList.h"
#include "platform/Trace.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

// Two faces over three vertices, laid out one record a line.
const char* const kSmall =
    "skin v1 7 faces 2\n"
    "0 1 2\n"
    "2 0 1\n"
    "a b c d e f 3\n"
    "0.25 0.5\n"
    "0.75 1\n"
    "1 0\n"
    "positions 3\n"
    "1 2 3 0 0 1\n"
    "4 5 6 0 1 0\n"
    "7 8 9 1 0 0\n";

// Takes the position and normal first and tu, tv last, the order of the record in memory; the file
// gives tu and tv in an earlier section.
MeshVertex V(float x, float y, float z, float nx, float ny, float nz, float tu, float tv) {
    return {x, y, z, nx, ny, nz, tu, tv};
}

// The sizes are checked fatally so that the loop cannot run past the mesh's vertices. A fatal
// failure leaves only this helper, and the calling test goes on.
void ExpectTriangles(const CSkinMesh& mesh, const std::vector<MeshVertex>& expected) {
    ASSERT_EQ(mesh.VertexCount(), static_cast<int>(expected.size()));
    ASSERT_EQ(3 * mesh.FaceCount(), static_cast<int>(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(std::memcmp(&mesh.Vertices()[k], &expected[k], sizeof(MeshVertex)), 0)
            << "triangle-list record " << k;
    }
}

}  // namespace

TEST(SknReader, ReadsFacesInFileOrderWithTheirVertices) {
    CMeshList list;
    SknReport report;
    const platform::Result read = list.ReadSknBytes(kSmall, &report);
    ASSERT_TRUE(read) << read.Why();
    EXPECT_EQ(report.faces, 2);
    EXPECT_EQ(report.vertices, 3);
    EXPECT_EQ(report.positions, 3);
    const MeshVertex v0 = V(1, 2, 3, 0, 0, 1, 0.25f, 0.5f);
    const MeshVertex v1 = V(4, 5, 6, 0, 1, 0, 0.75f, 1);
    const MeshVertex v2 = V(7, 8, 9, 1, 0, 0, 1, 0);
    // The faces are 0 1 2 and 2 0 1, so each vertex appears twice. Vertex k joins texture record k
    // with position record k.
    ExpectTriangles(*list.First(), {v0, v1, v2, v2, v0, v1});
    EXPECT_EQ(list.First()->Face(1)->i0, 2);
}

TEST(SknReader, CountsNeedNotAgree) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<MeshVertex> triangles;
    };
    // In the first case, face 1 0 1 gives the second vertex, the first and the second again, and
    // the record of nines goes nowhere. In the second, vertex 2 has no position record: its
    // position and normal are zero, but it keeps its tu and tv of 0.125 and 0.75.
    const Case cases[] = {
        {"more positions than vertices: the extra is dropped",
         "a b 0 f 1 1 0 1  a b c d e f 2 0.5 0.25 1 1  p 3 1 1 1 0 0 1 2 2 2 0 1 0 9 9 9 9 9 9",
         {V(2, 2, 2, 0, 1, 0, 1, 1), V(1, 1, 1, 0, 0, 1, 0.5f, 0.25f), V(2, 2, 2, 0, 1, 0, 1, 1)}},
        {"fewer positions than vertices: the rest stay at zero",
         "a b 0 f 1 2 1 0  a b c d e f 3 0.5 0.25 1 1 0.125 0.75  p 2 1 1 1 0 0 1 2 2 2 0 1 0",
         {V(0, 0, 0, 0, 0, 0, 0.125f, 0.75f), V(2, 2, 2, 0, 1, 0, 1, 1),
          V(1, 1, 1, 0, 0, 1, 0.5f, 0.25f)}},
        {"no faces: an empty triangle list", "a b 0 f 0 a b c d e f 1 0 0 p 1 1 1 1 1 1 1", {}},
        {"nothing read after the last position", "a b 0 f 0 a b c d e f 0 p 0 ### 1 2 ?", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMeshList list;
        const platform::Result read = list.ReadSknBytes(c.text);
        ASSERT_TRUE(read) << read.Why();
        ExpectTriangles(*list.First(), c.triangles);
    }
}

TEST(SknReader, LineBreaksAreOnlySeparators) {
    std::string joined = kSmall;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    std::string spread;
    // Only spaces are replaced, each by three whitespace characters; the line breaks already in
    // the text stay.
    for (const char c : std::string(kSmall)) {
        spread += c == ' ' ? std::string("\r\n\t") : std::string(1, c);
    }
    CMeshList list;
    ASSERT_TRUE(list.ReadSknBytes(kSmall));
    for (const std::string& text : {joined, spread}) {
        // The count before a read is the index the new mesh will get, since reads append.
        const size_t next = list.Count();
        ASSERT_TRUE(list.ReadSknBytes(text));
        ASSERT_EQ(list.Count(), next + 1);
        const CSkinMesh* mesh = list.At(next);
        ASSERT_EQ(mesh->VertexCount(), list.First()->VertexCount());
        EXPECT_EQ(std::memcmp(mesh->Vertices(), list.First()->Vertices(),
                              sizeof(MeshVertex) * static_cast<size_t>(mesh->VertexCount())),
                  0);
    }
}

// Each text breaks one rule, and the expected words show which check stopped the read. They are
// searched for within the message, so the rest of its wording may change.
TEST(SknReader, RefusesBadInputAndLeavesTheListAlone) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Trailing spaces make some texts long enough for the records they declare; the count then
    // passes and the read fails later, at the records. In 2.5 the face count takes 2 and the first
    // index meets .5. A negative index is refused even where the text ends before a vertex count,
    // while the upper bound needs that count: with 0 vertices the range reads 0 to -1.
    const Case cases[] = {
        {"", "ends early in the first word"},
        {"a b", "ends early in the leading integer"},
        {"a b x f 0", "leading integer does not read as an integer: \"x\""},
        {"a b 1 f", "ends early in the face count"},
        {"a b 1 f 2.5 1 0 1           ",
         "face records (record 0) does not read as an integer: \".5\""},
        {"a b 1 f -1 a b c d e f 0 p 0", "face count is negative: -1"},
        {"a b 1 f 2147483648 ", "face count does not read as an integer"},
        {"a b 1 f 2000000000 0 1 2 a b c d e f 3 0 0", "face count 2000000000 is more than"},
        {"a b 1 f 1 0 1       ", "ends early in the face records (record 0)"},
        {"a b 1 f 1 0 -1 2", "face 0 has the negative index -1"},
        {"a b 1 f 2 0 1 2 0 3 1 a b c d e f 3 0 0 0 0 0 0 p 0",
         "face 1 has the index 3 outside 0 to 2"},
        {"a b 1 f 1 0 0 0 a b c d e f 0 p 0", "face 0 has the index 0 outside 0 to -1"},
        {"a b 1 f 0 a b c d e", "ends early in the words after the face records"},
        {"a b 1 f 0 a b c d e f", "ends early in the texture-coordinate count"},
        {"a b 1 f 0 a b c d e f -2 p 0", "texture-coordinate count is negative"},
        {"a b 1 f 0 a b c d e f 9 0 0 0 0", "texture-coordinate count 9 is more than"},
        {"a b 1 f 0 a b c d e f 2 0 0 0     ",
         "ends early in the texture-coordinate records (record 1)"},
        {"a b 1 f 0 a b c d e f 1 0 inf p 0",
         "records (record 0) does not read as a number: \"inf\""},
        {"a b 1 f 0 a b c d e f 1 0 0", "ends early in the word before the position count"},
        {"a b 1 f 0 a b c d e f 1 0 0 p x", "position count does not read as an integer"},
        {"a b 1 f 0 a b c d e f 1 0 0 p -1", "position count is negative"},
        {"a b 1 f 0 a b c d e f 1 0 0 p 1 1 2 3 4 5     ",
         "ends early in the position records (record 0)"},
        {"a b 1 f 0 a b c d e f 1 0 0 p 1 1 2 3 4 5 1e",
         "position records (record 0) does not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMeshList list;
        ASSERT_TRUE(list.ReadSknBytes(kSmall));
        // The same pointer must come back after the failed read, which shows that the earlier mesh
        // was neither replaced nor moved.
        const CSkinMesh* before = list.First();
        const platform::Result read = list.ReadSknBytes(c.text);
        EXPECT_FALSE(read);
        EXPECT_NE(read.Why().find(c.why), std::string::npos) << read.Why();
        EXPECT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.First(), before);
    }
}

TEST(SknReader, ReadsFilesAndTracesOnesItCannotOpen) {
    TempDir dir;
    const fs::path good = dir.Write("m-x-HEAD-01.skn", kSmall);
    // Declares three faces but holds two numbers; the spaces give the count enough room, so the
    // failure comes in the records.
    const fs::path bad = dir.Write("broken.skn", "a b 1 f 3 0 1                    ");
    struct Case {
        fs::path path;
        bool reads;
        const char* why;
        int traces;
    };
    // A trace is expected only when the path cannot be opened as a file. Broken content is
    // reported through the result alone.
    const Case cases[] = {
        {good, true, "", 0},
        {dir.Path() / "missing.skn", false, "cannot open the file", 1},
        {dir.Path(), false, "a directory, not a regular file", 1},
        {bad, false, "ends early in the face records", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform::TraceCapture traces;
        CMeshList list;
        const platform::Result read = list.ReadSkn(c.path.string());
        EXPECT_EQ(read.Ok(), c.reads);
        // An empty expected text is found in any string, so for the good file the next line is the
        // one that demands an empty reason.
        EXPECT_NE(read.Why().find(c.why), std::string::npos) << read.Why();
        EXPECT_EQ(c.reads, read.Why().empty());
        EXPECT_EQ(list.Count(), c.reads ? 1u : 0u);
        EXPECT_EQ(traces.Count("Could not open ascii file\n"), c.traces);
        // The total must equal the count of the one known message, so any other trace fails the
        // test too.
        EXPECT_EQ(static_cast<int>(traces.Texts().size()), c.traces);
        // Reading the same path again must append a second mesh instead of reusing the first. This
        // comes after the trace counts, because a path that cannot be opened would trace again.
        EXPECT_EQ(list.ReadSkn(c.path.string()).Ok(), c.reads);
        EXPECT_EQ(list.Count(), c.reads ? 2u : 0u);
    }
}

TEST(SknReader, RelativePathsStartAtTheCurrentDirectory) {
    TempDir dir;
    dir.Write("rel.skn", kSmall);
    // The current directory belongs to the whole process, so it is kept here and put back right
    // after the read, before any result is checked.
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    CMeshList list;
    const platform::Result read = list.ReadSkn("rel.skn");
    fs::current_path(before);
    EXPECT_TRUE(read) << read.Why();
    EXPECT_EQ(list.Count(), 1u);
}

TEST(SknReader, ListIndexesAppendAndClearEmpties) {
    CMeshList list;
    // An empty list answers with null and not with a failure, both for the first mesh and for an
    // index past the end.
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.At(0), nullptr);
    ASSERT_TRUE(list.ReadSknBytes(kSmall));
    ASSERT_TRUE(list.ReadSknBytes(kSmall));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.At(0), list.First());
    // The same text read twice gives two separate meshes; the list does not merge equal ones.
    EXPECT_NE(list.At(1), list.First());
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.First(), nullptr);
    // A cleared list must still be usable, and its count starts again from zero.
    EXPECT_TRUE(list.ReadSknBytes(kSmall));
    EXPECT_EQ(list.Count(), 1u);
}
