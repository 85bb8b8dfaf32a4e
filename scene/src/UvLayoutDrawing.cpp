#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

namespace kelo {

void CSceneManager::UvLayoutImageSize(int& width, int& height) const {
    width = 0;
    height = 0;
    if (m_view.Settings().Texturing() && !m_currentTexture.empty()) {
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
    m_drawnSincePrefetch = true;
    UvLayoutTexture texture;
    UvLayoutImageSize(texture.width, texture.height);
    if (texture.width > 0) {
        texture.surface = m_textures.TextureSurface(m_currentTexture);
    }
    return m_overlays.DrawUvLayout(*device, view, m_view.Settings().Background(), texture,
                                   ShownMesh(), m_meshGeneration);
}

}  // namespace kelo
