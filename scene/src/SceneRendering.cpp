#include <algorithm>

#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"
#include "scene/MeshSeams.h"

namespace kelo {

namespace {

constexpr float kOverlayScale = 1.01f;

// `world` with a scale of kOverlayScale about the origin applied first: what is drawn with it
// sits 1 % outside the surface, so the depth test keeps it in front.
Matrix OverlayWorld(const Matrix& world) {
    Matrix scale = IdentityMatrix();
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = kOverlayScale;
    return MultiplyMatrix(scale, world);
}

}  // namespace

HRESULT CSceneManager::SetupProjection(RenderDevice* device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    // Height over width: a square back buffer gives the square projection of old, a wide one
    // shows more to the sides instead of stretching the model.
    const float aspect = device->Width() > 0 && device->Height() > 0
                             ? static_cast<float>(device->Height()) / static_cast<float>(device->Width())
                             : 1.0f;
    Matrix projection{};
    const HRESULT rc = BuildProjectionMatrix(projection, 3.1415927f * 0.25f, aspect, 0.1f, 100.0f);
    if (Failed(rc)) {
        return rc;
    }
    return device->SetTransform(TransformState::Projection, projection);
}

void CSceneManager::ResetView(RenderDevice* device) {
    // The mesh's near limit stays with the mesh: a large one starts at it.
    const float nearLimit = m_camera.NearLimit();
    m_camera = SceneCamera{};
    m_camera.SetNearLimit(nearLimit);
    m_dragging = false;
    m_world = m_camera.WorldMatrix();
    if (device != nullptr) {
        device->SetTransform(TransformState::World, m_world);
    }
}

HRESULT CSceneManager::SetupDevice(RenderDevice* device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    DeviceCaps caps{};
    if (Failed(device->GetCaps(&caps))) {
        return E_FAIL;
    }
    m_textures.RestoreTextures(device);
    device->SetRenderState(RenderState::ZEnable, ZB_TRUE);

    Matrix view{};
    BuildViewMatrix(view, Vector3{0.0f, 0.0f, -16.5f}, Vector3{0.0f, 0.0f, 0.0f},
                    Vector3{0.0f, 1.0f, 0.0f});
    device->SetTransform(TransformState::World, IdentityMatrix());
    device->SetTransform(TransformState::View, view);
    SetupProjection(device);

    device->SetMaterial(FillMaterial(1.0f, 1.0f, 1.0f, 1.0f));

    if ((caps.dwVertexProcessingCaps & VTXPCAPS_DIRECTIONALLIGHTS) != 0) {
        device->SetLight(0, FillLight(LIGHT_DIRECTIONAL, 0.0f, 0.0f, -1.0f));
        device->LightEnable(0, true);
        device->SetRenderState(RenderState::Lighting, 1);
    }
    device->SetRenderState(RenderState::Ambient, 0);
    return S_OK;
}

HRESULT CSceneManager::DrawScene(RenderDevice* device) {
    if (device == nullptr) {
        return S_OK;
    }
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, m_settings.Background(), 1.0f, 0);
    m_drawnSincePrefetch = true;
    if (!m_meshLoaded || !m_meshes || m_meshes->Count() == 0) {
        return S_OK;
    }
    const CSkinMesh* mesh = m_meshes->First();
    if (Failed(device->BeginScene())) {
        return S_OK;
    }
    device->SetTransform(TransformState::World, m_world);
    if (m_settings.Flat()) {
        device->SetRenderState(RenderState::ShadeMode, SHADE_FLAT);
    }
    if (m_settings.Gouraud()) {
        device->SetRenderState(RenderState::ShadeMode, SHADE_GOURAUD);
    }
    if (!m_currentTexture.empty() && m_settings.Texturing()) {
        device->SetTexture(0, m_textures.TextureSurface(m_currentTexture));
    }
    const uint32_t vertexCount = 3u * static_cast<uint32_t>(mesh->FaceCount());
    // The indexed form while the mesh holds it: the device then shades each shared vertex
    // once, and the triangle list's records are never made.
    const auto drawMesh = [device, mesh, vertexCount] {
        if (mesh->TriangleIndices() != nullptr) {
            device->DrawIndexedPrimitive(
                PrimitiveType::TriangleList, FVF_VERTEX, mesh->IndexedRecords(),
                mesh->IndexedRecordCount(), mesh->TriangleIndices(),
                std::min(vertexCount, static_cast<uint32_t>(mesh->VertexCount())), 0);
        } else {
            device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, mesh->Vertices(),
                                  vertexCount, 0);
        }
    };
    drawMesh();
    device->SetTexture(0, nullptr);

    if (m_settings.WireOverlay()) {
        device->SetRenderState(RenderState::ZEnable, ZB_USEW);
        device->SetRenderState(RenderState::FillMode, FILL_WIREFRAME);
        Matrix saved{};
        device->GetTransform(TransformState::World, &saved);
        device->SetTransform(TransformState::World, OverlayWorld(saved));
        drawMesh();
        device->SetRenderState(RenderState::FillMode, FILL_SOLID);
        device->SetRenderState(RenderState::ZEnable, ZB_TRUE);
        device->SetTransform(TransformState::World, saved);
    }
    if (m_settings.Seams()) {
        DrawSeams(device, *mesh);
    }
    device->EndScene();
    return S_OK;
}

void CSceneManager::DrawSeams(RenderDevice* device, const CSkinMesh& mesh) {
    if (m_seamMesh != &mesh) {
        m_seamMesh = &mesh;
        m_seamLines.clear();
        const std::vector<SeamEdge> seams = FindSeams(
            std::span<const MeshVertex>(mesh.Vertices(), 3 * static_cast<size_t>(mesh.FaceCount())));
        m_seamLines.reserve(2 * seams.size());
        for (const SeamEdge& seam : seams) {
            m_seamLines.push_back(MeshVertex{seam.a.x, seam.a.y, seam.a.z, 0, 0, -1, 0, 0});
            m_seamLines.push_back(MeshVertex{seam.b.x, seam.b.y, seam.b.z, 0, 0, -1, 0, 0});
        }
    }
    if (m_seamLines.empty()) {
        return;
    }
    // Magenta reads over skin, hair and the default background alike: unlit white lines
    // modulated by a one-texel texture of it.
    if (m_seamColour == nullptr || !m_seamColour->Valid()) {
        const uint8_t magenta[4] = {255, 0, 255, 255};
        m_seamColour.reset();
        device->CreateTexture(magenta, 1, 1, m_seamColour);
    }
    uint32_t lighting = 0;
    device->GetRenderState(RenderState::Lighting, &lighting);
    device->SetRenderState(RenderState::Lighting, 0);
    device->SetRenderState(RenderState::ZEnable, ZB_USEW);
    Matrix saved{};
    device->GetTransform(TransformState::World, &saved);
    device->SetTransform(TransformState::World, OverlayWorld(saved));
    device->SetTexture(0, m_seamColour.get());
    device->DrawPrimitive(PrimitiveType::LineList, FVF_VERTEX, m_seamLines.data(),
                          static_cast<uint32_t>(m_seamLines.size()), 0);
    device->SetTexture(0, nullptr);
    device->SetTransform(TransformState::World, saved);
    device->SetRenderState(RenderState::ZEnable, ZB_TRUE);
    device->SetRenderState(RenderState::Lighting, lighting);
}

}  // namespace kelo
