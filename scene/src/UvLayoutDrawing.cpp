#include <array>

#include "framework/DeviceTexture.h"
#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

// Cells of the checker shown when there is no texture to lay the triangles over.
constexpr int kCheckerCells = 8;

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

void MakeOneTexel(RenderDevice* device, std::unique_ptr<DeviceTexture>& out, uint8_t r, uint8_t g,
                  uint8_t b) {
    if (out == nullptr || !out->Valid()) {
        const uint8_t rgba[4] = {r, g, b, 255};
        out.reset();
        device->CreateTexture(rgba, 1, 1, out);
    }
}

}  // namespace

void CSceneManager::UvLayoutImageSize(int& width, int& height) const {
    width = 0;
    height = 0;
    if (m_settings.Texturing() && !m_currentTexture.empty()) {
        if (const Image* image = m_textures.HeldTextureImage(m_currentTexture)) {
            width = image->width;
            height = image->height;
        }
    }
}

HRESULT CSceneManager::DrawUvLayout(RenderDevice* device, const UvLayoutView& view) {
    if (device == nullptr) {
        return S_OK;
    }
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, m_settings.Background(), 1.0f, 0);
    m_drawnSincePrefetch = true;
    if (Failed(device->BeginScene())) {
        return S_OK;
    }
    Matrix saved[3]{};
    const TransformState states[3] = {TransformState::World, TransformState::View,
                                      TransformState::Projection};
    for (int i = 0; i < 3; ++i) {
        device->GetTransform(states[i], &saved[i]);
    }
    uint32_t lighting = 0;
    uint32_t zEnable = ZB_TRUE;
    device->GetRenderState(RenderState::Lighting, &lighting);
    device->GetRenderState(RenderState::ZEnable, &zEnable);
    device->SetRenderState(RenderState::Lighting, 0);
    device->SetRenderState(RenderState::ZEnable, ZB_FALSE);
    device->SetTransform(TransformState::View, IdentityMatrix());
    device->SetTransform(TransformState::Projection, IdentityMatrix());

    int imageWidth = 0;
    int imageHeight = 0;
    UvLayoutImageSize(imageWidth, imageHeight);
    const PixelRect rect = view.TextureRect(device->Width(), device->Height(), imageWidth, imageHeight);
    device->SetTransform(TransformState::World, UvToClip(rect, device->Width(), device->Height(), 0, 0));

    // The texture as a paint program shows its file: v = 0 at the top row.
    DeviceTexture* surface = imageWidth > 0 ? m_textures.TextureSurface(m_currentTexture) : nullptr;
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
            device->CreateTexture(rgba.data(), 2, 2, m_checker);
        }
        surface = m_checker.get();
        repeat = static_cast<float>(kCheckerCells) / 2.0f;
    }
    // Clockwise on screen, as the device draws front faces.
    const MeshVertex quad[6] = {UvCorner(0, 0, 0, 0),           UvCorner(1, 0, repeat, 0),
                                UvCorner(1, 1, repeat, repeat), UvCorner(0, 0, 0, 0),
                                UvCorner(1, 1, repeat, repeat), UvCorner(0, 1, 0, repeat)};
    device->SetTexture(0, surface);
    device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, quad, 6, 0);

    // The triangles' edges: a dark edge a pixel to each side, then white lines over it.
    const CSkinMesh* mesh =
        m_meshLoaded && m_meshes && m_meshes->Count() > 0 ? m_meshes->First() : nullptr;
    if (mesh != nullptr && m_uvLinesMesh != m_meshShown) {
        m_uvLinesMesh = m_meshShown;
        m_uvLines.clear();
        const MeshVertex* corners = mesh->Vertices();
        const size_t faces = static_cast<size_t>(mesh->FaceCount());
        m_uvLines.reserve(6 * faces);
        for (size_t f = 0; f < faces; ++f) {
            for (int e = 0; e < 3; ++e) {
                const MeshVertex& a = corners[3 * f + e];
                const MeshVertex& b = corners[3 * f + (e + 1) % 3];
                m_uvLines.push_back(UvCorner(a.tu, a.tv, 0, 0));
                m_uvLines.push_back(UvCorner(b.tu, b.tv, 0, 0));
            }
        }
    }
    if (mesh != nullptr && !m_uvLines.empty()) {
        const auto count = static_cast<uint32_t>(m_uvLines.size());
        MakeOneTexel(device, m_lineEdge, 20, 20, 20);
        device->SetTexture(0, m_lineEdge.get());
        for (const auto& [dx, dy] : {std::pair{-1.0f, 0.0f}, std::pair{1.0f, 0.0f},
                                     std::pair{0.0f, -1.0f}, std::pair{0.0f, 1.0f}}) {
            device->SetTransform(TransformState::World,
                                 UvToClip(rect, device->Width(), device->Height(), dx, dy));
            device->DrawPrimitive(PrimitiveType::LineList, FVF_VERTEX, m_uvLines.data(), count, 0);
        }
        device->SetTexture(0, nullptr);
        device->SetTransform(TransformState::World, UvToClip(rect, device->Width(), device->Height(), 0, 0));
        device->DrawPrimitive(PrimitiveType::LineList, FVF_VERTEX, m_uvLines.data(), count, 0);
    }
    device->SetTexture(0, nullptr);

    for (int i = 0; i < 3; ++i) {
        device->SetTransform(states[i], saved[i]);
    }
    device->SetRenderState(RenderState::ZEnable, zEnable);
    device->SetRenderState(RenderState::Lighting, lighting);
    device->EndScene();
    return S_OK;
}

}  // namespace kelo
