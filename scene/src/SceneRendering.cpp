#include <algorithm>

#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

// The light's arrow, as a share of the camera's distance.
constexpr float kLightArrowShare = 0.3f;

}  // namespace

HRESULT CSceneManager::SetupDevice(RenderDevice* device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    DeviceCaps caps{};
    if (Failed(device->GetCaps(&caps))) {
        return E_FAIL;
    }
    Textures().RestoreTextures(device);
    device->SetRenderState(RenderState::ZEnable, ZB_TRUE);

    Matrix view{};
    BuildViewMatrix(view, Vector3{0.0f, 0.0f, -16.5f}, Vector3{0.0f, 0.0f, 0.0f},
                    Vector3{0.0f, 1.0f, 0.0f});
    device->SetTransform(TransformState::World, IdentityMatrix());
    device->SetTransform(TransformState::View, view);
    m_view.SetupProjection(device);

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
    const ViewSettings& settings = m_view.Settings();
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, settings.Background(), 1.0f, 0);
    m_shown.FrameDrawn();
    const CSkinMesh* mesh = m_shown.ShownMesh();
    if (mesh == nullptr) {
        return S_OK;
    }
    if (Failed(device->BeginScene())) {
        return S_OK;
    }
    device->SetTransform(TransformState::World, m_view.WorldMatrix());
    // Light 0 as SetupDevice made it, from where the view's light is now; a device that had
    // no directional light for it keeps it off.
    const Vector3 toward = m_view.Light().TowardLight(m_view.WorldMatrix());
    device->SetLight(0, FillLight(LIGHT_DIRECTIONAL, -toward.x, -toward.y, -toward.z));
    uint32_t lighting = 0;
    device->GetRenderState(RenderState::Lighting, &lighting);
    if (!settings.Lighting()) {
        device->SetRenderState(RenderState::Lighting, 0);
    }
    if (settings.Flat()) {
        device->SetRenderState(RenderState::ShadeMode, SHADE_FLAT);
    }
    if (settings.Gouraud()) {
        device->SetRenderState(RenderState::ShadeMode, SHADE_GOURAUD);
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
    if (Compare().Active()) {
        DrawMeshCompared(*device, drawMesh);
    } else {
        if (!CurrentTexture().empty() && settings.Texturing()) {
            device->SetTexture(0, Textures().TextureSurface(CurrentTexture()));
        }
        drawMesh();
    }
    device->SetTexture(0, nullptr);

    // The lines over the mesh are a logical pixel wide: as wide to the eye on a scaled
    // desktop as on any other.
    const float lineWidth = device->LineWidth();
    device->SetLineWidth(device->PixelScale());
    if (settings.WireOverlay()) {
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
    device->SetRenderState(RenderState::Lighting, lighting);
    if (settings.Seams()) {
        m_overlays.DrawSeams(*device, *mesh, m_shown.Generation());
    }
    if (m_view.TurningLight()) {
        // A steady size on the screen at any distance, well inside the near plane.
        DrawLightArrow(*device, toward, kLightArrowShare * m_view.Camera().Distance());
    }
    device->SetLineWidth(lineWidth);
    if (Compare().Active()) {
        DrawSplitLine(*device);
    }
    device->EndScene();
    return S_OK;
}

}  // namespace kelo
