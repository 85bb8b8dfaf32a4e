// The overlays' caches (seam lines, UV lines, picker) are made once per mesh generation and
// follow the generation, not the mesh's address: a new mesh made where the old one lay gets
// its own.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "mesh/CSkinMesh.h"
#include "platform/DecodeWorker.h"
#include "scene/SceneOverlays.h"

using namespace kelo;

namespace {

MeshVertex Corner(float x, float y, float u, float v) {
    return {x, y, 0.0f, 0.0f, 0.0f, -1.0f, u, v};
}

// The mesh of a triangle list, faces 3k, 3k + 1, 3k + 2.
void Fill(CSkinMesh& mesh, const std::vector<MeshVertex>& corners) {
    const int count = static_cast<int>(corners.size());
    mesh.AllocVertices(count);
    for (int i = 0; i < count; ++i) {
        mesh.SetVertex(i, corners[i]);
    }
    mesh.AllocFaces(count / 3);
    for (int f = 0; f < count / 3; ++f) {
        mesh.SetFace(f, 3 * f, 3 * f + 1, 3 * f + 2);
    }
    mesh.ExpandFaces();
}

// A square of two faces cut apart on the texture along their shared diagonal: one seam,
// six UV edges.
const std::vector<MeshVertex> kCutSquare = {Corner(0, 0, 0, 0),       Corner(1, 0, 1, 0),
                                            Corner(1, 1, 1, 1),       Corner(0, 0, 0.5f, 0.5f),
                                            Corner(1, 1, 0.9f, 0.9f), Corner(0, 1, 0, 1)};
// One triangle: no seam, three UV edges.
const std::vector<MeshVertex> kTriangle = {Corner(0, 0, 0, 0), Corner(1, 0, 1, 0),
                                           Corner(0, 1, 0, 1)};

// What an overlay's cache holds for a mesh, as a count.
using Measure =
    std::function<int(SceneOverlays&, const CSkinMesh&, MeshGeneration, platform::DecodeWorker&)>;

int PickerFaces(SceneOverlays& overlays, const CSkinMesh& mesh, MeshGeneration generation,
                platform::DecodeWorker& worker) {
    const MeshPicker* picker = overlays.Picker(&mesh, generation, worker);
    if (picker == nullptr) {
        EXPECT_TRUE(overlays.PickerPending());
        EXPECT_TRUE(worker.WaitForWork(60000));
        worker.RunFinished();
        EXPECT_FALSE(overlays.PickerPending());
        picker = overlays.Picker(&mesh, generation, worker);
    }
    return picker != nullptr ? picker->FaceCount() : -1;
}

}  // namespace

TEST(SceneOverlays, EachCacheFollowsTheGenerationNotTheAddress) {
    struct Case {
        const char* name;
        Measure measure;
        int cutSquare;
        int triangle;
    };
    const Case cases[] = {
        {"seam lines",
         [](SceneOverlays& o, const CSkinMesh& m, MeshGeneration g, platform::DecodeWorker&) {
             return static_cast<int>(o.SeamLines(m, g).size());
         },
         2, 0},
        {"uv lines",
         [](SceneOverlays& o, const CSkinMesh& m, MeshGeneration g, platform::DecodeWorker&) {
             return static_cast<int>(o.UvLines(m, g).size());
         },
         6, 3},
        {"picker", PickerFaces, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneOverlays overlays;
        platform::DecodeWorker worker;
        std::optional<CSkinMesh> mesh;
        Fill(mesh.emplace(), kCutSquare);
        const CSkinMesh* first = &*mesh;
        EXPECT_EQ(c.measure(overlays, *mesh, 1, worker), c.cutSquare);

        // The next mesh lies where the first one did.
        mesh.reset();
        Fill(mesh.emplace(), kTriangle);
        ASSERT_EQ(&*mesh, first);
        // Under the old key the cache is what was made before: the key alone decides.
        EXPECT_EQ(c.measure(overlays, *mesh, 1, worker), c.cutSquare);
        EXPECT_EQ(c.measure(overlays, *mesh, 2, worker), c.triangle);
    }
}

// A picker asked for while another mesh's is still being built is the one that is kept; the
// older one's hand-over does not replace it, and a hand-over after the overlays are gone
// touches nothing.
TEST(SceneOverlays, OnlyThePickerOfTheLastMeshAskedForIsKept) {
    platform::DecodeWorker worker;
    CSkinMesh square;
    Fill(square, kCutSquare);
    CSkinMesh triangle;
    Fill(triangle, kTriangle);
    {
        SceneOverlays overlays;
        EXPECT_EQ(overlays.Picker(&square, 1, worker), nullptr);
        EXPECT_EQ(overlays.Picker(&triangle, 2, worker), nullptr);
        ASSERT_TRUE(worker.WaitForWork(60000));
        EXPECT_EQ(worker.RunFinished(), 2);
        const MeshPicker* picker = overlays.Picker(&triangle, 2, worker);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->FaceCount(), 1);
        EXPECT_EQ(overlays.Picker(nullptr, 3, worker), nullptr);
        EXPECT_FALSE(overlays.PickerPending());

        EXPECT_EQ(overlays.Picker(&square, 4, worker), nullptr);
    }
    ASSERT_TRUE(worker.WaitForWork(60000));
    EXPECT_EQ(worker.RunFinished(), 1);
}

// A worker that ends before it hands a build over (a live reload detached) leaves nothing
// pending: the next ask builds again on the worker there is then.
TEST(SceneOverlays, ABuildItsWorkerNeverHandedOverIsAskedForAgain) {
    CSkinMesh square;
    Fill(square, kCutSquare);
    SceneOverlays overlays;
    {
        platform::DecodeWorker going;
        EXPECT_EQ(overlays.Picker(&square, 1, going), nullptr);
        EXPECT_TRUE(overlays.PickerPending());
        ASSERT_TRUE(going.WaitForWork(60000));
    }
    EXPECT_FALSE(overlays.PickerPending());
    platform::DecodeWorker next;
    EXPECT_EQ(PickerFaces(overlays, square, 1, next), 2);
}
