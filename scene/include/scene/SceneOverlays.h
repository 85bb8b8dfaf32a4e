#pragma once
// What the scene draws or answers beside the mesh itself, each made once per mesh shown and
// kept until another is: the seams' lines, the UV layout's lines, and the picker. Every
// cache is keyed by the mesh's generation, which moves with each mesh shown (a load or a
// reload), never by its address: a new mesh may be allocated where the old one was.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/Matrix.h"
#include "framework/ResultCodes.h"
#include "mesh/MeshVertex.h"
#include "scene/MeshPicker.h"
#include "scene/UvLayoutLines.h"
#include "scene/UvLayoutView.h"

namespace kelo {

namespace platform {
class DecodeWorker;
}
class CSkinMesh;
class DeviceTexture;
class RenderDevice;

// Moves with every mesh shown; 0 is no mesh.
using MeshGeneration = uint64_t;

// The texture the UV layout lies over: its surface (null: a grey checker instead) and the
// size of its image (0 x 0 frames a square).
struct UvLayoutTexture {
    DeviceTexture* surface = nullptr;
    int width = 0;
    int height = 0;
};

// `world` with an enlargement of 1 % about the model's origin applied first: what is drawn
// with it (the wire overlay, the seams) lies just outside the surface, so the depth test
// keeps it in front.
[[nodiscard]] Matrix OverlayWorld(const Matrix& world);

class SceneOverlays {
public:
    SceneOverlays();
    ~SceneOverlays();
    SceneOverlays(const SceneOverlays&) = delete;
    SceneOverlays& operator=(const SceneOverlays&) = delete;

    // The seams of `mesh` as a line list, two corners a seam.
    const std::vector<MeshVertex>& SeamLines(const CSkinMesh& mesh, MeshGeneration generation);
    // Draws the seams of `mesh` in the seam colour over what is drawn, with the world
    // transform the device holds; the device's states are as before afterwards.
    void DrawSeams(RenderDevice& device, const CSkinMesh& mesh, MeshGeneration generation);

    // The texture edges of `mesh`, each once (see UvEdges).
    const std::vector<UvEdge>& UvLines(const CSkinMesh& mesh, MeshGeneration generation);
    // The UV layout: the background, `texture` flat in `view`'s framing, and the texture
    // edges of `mesh` (when not null) over it as lines of `lines`' style. The device's
    // transforms and states are as before afterwards, so the 3D view comes back as it was.
    // Returns 0.
    HRESULT DrawUvLayout(RenderDevice& device, const UvLayoutView& view, uint32_t background,
                         const UvLayoutTexture& texture, const CSkinMesh* mesh,
                         MeshGeneration generation, const UvLineStyle& lines);

    // The picker of `mesh`, or null while it is built on `worker` (the first call for a
    // generation starts that; the worker's next RunFinished after the build hands it over,
    // also when these overlays are gone by then). Null for a null mesh.
    const MeshPicker* Picker(const CSkinMesh* mesh, MeshGeneration generation,
                             platform::DecodeWorker& worker);
    // True while a picker is being built.
    [[nodiscard]] bool PickerPending() const;

    // The surfaces the overlays made on a device, let go with the device's others.
    void ReleaseDeviceTextures();

private:
    // The seams as lines, and the one-texel texture that colours them.
    MeshGeneration m_seamsOf = 0;
    std::vector<MeshVertex> m_seamLines;
    std::unique_ptr<DeviceTexture> m_seamColour;
    // The UV layout's edges, its checker and what draws its lines.
    MeshGeneration m_uvLinesOf = 0;
    std::vector<UvEdge> m_uvLines;
    std::unique_ptr<DeviceTexture> m_checker;
    UvLinePainter m_uvLinePainter;
    // The picker, shared with the build's hand-over.
    struct Picking;
    struct Handover;
    std::shared_ptr<Picking> m_picking;
};

}  // namespace kelo
