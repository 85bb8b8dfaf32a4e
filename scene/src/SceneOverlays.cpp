#include "scene/SceneOverlays.h"

#include <array>
#include <span>
#include <utility>

#include "framework/DeviceTexture.h"
#include "framework/RenderDevice.h"
#include "mesh/CSkinMesh.h"
#include "platform/DecodeWorker.h"
#include "scene/MeshSeams.h"

namespace kelo {

namespace {

constexpr float kOverlayScale = 1.01f;
// Cells of the checker shown when there is no texture to lay the triangles over.
constexpr int kCheckerCells = 8;

std::span<const MeshVertex> TriangleList(const CSkinMesh& mesh) {
    return {mesh.Vertices(), 3 * static_cast<size_t>(mesh.FaceCount())};
}

MeshVertex UvCorner(float u, float v, float tu, float tv) {
    return MeshVertex{u, v, 0.5f, 0.0f, 0.0f, -1.0f, tu, tv};
}

// The transform from texture space (u right, v down) to clip space for `rect` of a
// width x height area, nudged by (dx, dy) pixels.
Matrix UvToClip(const PixelRect& rect, int width, int height, float dx, float dy) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    Matrix m = IdentityMatrix();
    m.m[0][0] = 2.0f * rect.width / w;
    m.m[1][1] = -2.0f * rect.height / h;
    m.m[3][0] = 2.0f * (rect.x + dx) / w - 1.0f;
    m.m[3][1] = 1.0f - 2.0f * (rect.y + dy) / h;
    return m;
}

void MakeOneTexel(RenderDevice& device, std::unique_ptr<DeviceTexture>& out, uint8_t r, uint8_t g,
                  uint8_t b) {
    if (out == nullptr || !out->Valid()) {
        const uint8_t rgba[4] = {r, g, b, 255};
        out.reset();
        device.CreateTexture(rgba, 1, 1, out);
    }
}

}  // namespace

Matrix OverlayWorld(const Matrix& world) {
    Matrix scale = IdentityMatrix();
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = kOverlayScale;
    return MultiplyMatrix(scale, world);
}

struct SceneOverlays::Picking {
    // The generation `picker` was built for, and the one whose picker is being built (0:
    // none).
    MeshGeneration of = 0;
    std::shared_ptr<MeshPicker> picker;
    MeshGeneration pending = 0;
};

// A picker build's hand-over, as its completion holds it. A completion the worker lets go of
// without running it (the worker ended first: a live reload detached, and its worker with
// it) leaves no build pending, so that the next ask posts the build again instead of waiting
// for it for ever. The completion is run or let go of on the owner's thread.
struct SceneOverlays::Handover {
    std::weak_ptr<Picking> slot;
    MeshGeneration generation = 0;
    bool ran = false;

    ~Handover() {
        if (const std::shared_ptr<Picking> picking = slot.lock();
            !ran && picking && picking->pending == generation) {
            picking->pending = 0;
        }
    }
};

SceneOverlays::SceneOverlays() : m_picking(std::make_shared<Picking>()) {}

SceneOverlays::~SceneOverlays() = default;

const std::vector<MeshVertex>& SceneOverlays::SeamLines(const CSkinMesh& mesh,
                                                        MeshGeneration generation) {
    if (m_seamsOf != generation) {
        m_seamsOf = generation;
        m_seamLines.clear();
        const std::vector<SeamEdge> seams = FindSeams(mesh);
        m_seamLines.reserve(2 * seams.size());
        for (const SeamEdge& seam : seams) {
            m_seamLines.push_back(MeshVertex{seam.a.x, seam.a.y, seam.a.z, 0, 0, -1, 0, 0});
            m_seamLines.push_back(MeshVertex{seam.b.x, seam.b.y, seam.b.z, 0, 0, -1, 0, 0});
        }
    }
    return m_seamLines;
}

void SceneOverlays::DrawSeams(RenderDevice& device, const CSkinMesh& mesh,
                              MeshGeneration generation) {
    const std::vector<MeshVertex>& lines = SeamLines(mesh, generation);
    if (lines.empty()) {
        return;
    }
    // Magenta reads over skin, hair and the default background alike: unlit white lines
    // modulated by a one-texel texture of it.
    MakeOneTexel(device, m_seamColour, 255, 0, 255);
    uint32_t lighting = 0;
    device.GetRenderState(RenderState::Lighting, &lighting);
    device.SetRenderState(RenderState::Lighting, 0);
    device.SetRenderState(RenderState::ZEnable, ZB_USEW);
    Matrix saved{};
    device.GetTransform(TransformState::World, &saved);
    device.SetTransform(TransformState::World, OverlayWorld(saved));
    device.SetTexture(0, m_seamColour.get());
    device.DrawPrimitive(PrimitiveType::LineList, FVF_VERTEX, lines.data(),
                         static_cast<uint32_t>(lines.size()), 0);
    device.SetTexture(0, nullptr);
    device.SetTransform(TransformState::World, saved);
    device.SetRenderState(RenderState::ZEnable, ZB_TRUE);
    device.SetRenderState(RenderState::Lighting, lighting);
}

const std::vector<UvEdge>& SceneOverlays::UvLines(const CSkinMesh& mesh,
                                                  MeshGeneration generation) {
    if (m_uvLinesOf != generation) {
        m_uvLinesOf = generation;
        m_uvLines = UvEdges(TriangleList(mesh));
    }
    return m_uvLines;
}

HRESULT SceneOverlays::DrawUvLayout(RenderDevice& device, const UvLayoutView& view,
                                    uint32_t background, const UvLayoutTexture& texture,
                                    const CSkinMesh* mesh, MeshGeneration generation,
                                    const UvLineStyle& lines) {
    device.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, background, 1.0f, 0);
    if (Failed(device.BeginScene())) {
        return S_OK;
    }
    Matrix saved[3]{};
    const TransformState states[3] = {TransformState::World, TransformState::View,
                                      TransformState::Projection};
    for (int i = 0; i < 3; ++i) {
        device.GetTransform(states[i], &saved[i]);
    }
    uint32_t lighting = 0;
    uint32_t zEnable = ZB_TRUE;
    device.GetRenderState(RenderState::Lighting, &lighting);
    device.GetRenderState(RenderState::ZEnable, &zEnable);
    device.SetRenderState(RenderState::Lighting, 0);
    device.SetRenderState(RenderState::ZEnable, ZB_FALSE);
    device.SetTransform(TransformState::View, IdentityMatrix());
    device.SetTransform(TransformState::Projection, IdentityMatrix());

    const int width = device.Width();
    const int height = device.Height();
    const PixelRect rect = view.TextureRect(width, height, texture.width, texture.height);
    device.SetTransform(TransformState::World, UvToClip(rect, width, height, 0, 0));

    // The texture as a paint program shows its file: v = 0 at the top row.
    DeviceTexture* surface = texture.surface;
    float repeat = 1.0f;
    if (surface == nullptr) {
        if (m_checker == nullptr || !m_checker->Valid()) {
            std::array<uint8_t, 4 * 4> rgba{};
            for (int i = 0; i < 4; ++i) {
                const uint8_t grey = (i == 0 || i == 3) ? 170 : 110;
                rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = grey;
                rgba[4 * i + 3] = 255;
            }
            m_checker.reset();
            device.CreateTexture(rgba.data(), 2, 2, m_checker);
        }
        surface = m_checker.get();
        repeat = static_cast<float>(kCheckerCells) / 2.0f;
    }
    // Clockwise on screen, as the device draws front faces.
    const MeshVertex quad[6] = {UvCorner(0, 0, 0, 0),           UvCorner(1, 0, repeat, 0),
                                UvCorner(1, 1, repeat, repeat), UvCorner(0, 0, 0, 0),
                                UvCorner(1, 1, repeat, repeat), UvCorner(0, 1, 0, repeat)};
    device.SetTexture(0, surface);
    device.DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, quad, 6, 0);

    if (mesh != nullptr) {
        m_uvLinePainter.Draw(device, UvLines(*mesh, generation), rect, lines);
    }
    device.SetTexture(0, nullptr);

    for (int i = 0; i < 3; ++i) {
        device.SetTransform(states[i], saved[i]);
    }
    device.SetRenderState(RenderState::ZEnable, zEnable);
    device.SetRenderState(RenderState::Lighting, lighting);
    device.EndScene();
    return S_OK;
}

const MeshPicker* SceneOverlays::Picker(const CSkinMesh* mesh, MeshGeneration generation,
                                        platform::DecodeWorker& worker) {
    Picking& picking = *m_picking;
    if (mesh == nullptr) {
        return nullptr;
    }
    if (picking.picker != nullptr && picking.of == generation) {
        return picking.picker.get();
    }
    // Another mesh's picker is of no more use; a large one is let go of off this thread.
    if (picking.picker != nullptr) {
        worker.Discard(std::move(picking.picker));
        picking.of = 0;
    }
    if (picking.pending == generation) {
        return nullptr;
    }
    // The worker gets a copy: the mesh may be replaced or freed on this thread meanwhile.
    // It is the indexed form's positions, coordinates and faces, not the triangle list.
    auto corners = std::make_shared<PickMesh>(PickMesh::Of(*mesh));
    auto built = std::make_shared<std::shared_ptr<MeshPicker>>();
    auto handover = std::make_shared<Handover>();
    handover->slot = m_picking;
    handover->generation = generation;
    picking.pending = generation;
    worker.Post([corners, built] { *built = std::make_shared<MeshPicker>(std::move(*corners)); },
                [handover, built, generation] {
                    handover->ran = true;
                    const std::shared_ptr<Picking> slot = handover->slot.lock();
                    if (!slot) {
                        return;
                    }
                    if (slot->pending == generation) {
                        slot->pending = 0;
                    }
                    // Builds end in the order they were asked for; one for a mesh asked
                    // for since is not kept.
                    if (slot->pending == 0 && generation > slot->of) {
                        slot->picker = std::move(*built);
                        slot->of = generation;
                    }
                });
    return nullptr;
}

bool SceneOverlays::PickerPending() const {
    return m_picking->pending != 0;
}

void SceneOverlays::ReleaseDeviceTextures() {
    m_seamColour.reset();
    m_checker.reset();
    m_uvLinePainter.ReleaseDeviceTextures();
}

}  // namespace kelo
