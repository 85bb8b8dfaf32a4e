/*
 * Draws the UV layout across the whole device or, while a compare is active, once per side of the
 * split, clipped to that side. Both sides get the same view, mesh, generation and line style, so
 * only their textures can differ. With texturing off, the texture is passed on as constructed.
 */
#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

namespace kelo {

// The size stays 0 x 0 when texturing is off, no texture is current or its image is not held;
// DrawUvLayout then asks for no surface.
void CSceneManager::UvLayoutImageSize(int& width, int& height) const {
    width = 0;
    height = 0;
    if (m_view.Settings().Texturing() && !CurrentTexture().empty()) {
        if (const Image* image = Textures().HeldTextureImage(CurrentTexture())) {
            width = image->width;
            height = image->height;
        }
    }
}

HRESULT CSceneManager::DrawUvLayout(RenderDevice* device, const UvLayoutView& view,
                                    float pixelScale) {
    if (device == nullptr) {
        return S_OK;
    }
    const ViewSettings& settings = m_view.Settings();
    const UvLineStyle lines{.colour = settings.UvLineColour(),
                            .opacity = settings.UvLineOpacity(),
                            .pixelScale = pixelScale};
    m_shown.FrameDrawn();
    if (Compare().Active()) {
        const int width = device->Width();
        const int height = device->Height();
        const int split = Compare().SplitColumn(width);
        // The split column belongs to the right side: a width of 800 split at 300 gives columns 0
        // to 299 and 300 to 799.
        const DeviceRect sides[2] = {{0, 0, split, height}, {split, 0, width - split, height}};
        for (int side = 0; side < 2; ++side) {
            UvLayoutTexture texture;
            if (settings.Texturing()) {
                texture = m_shown.CompareSide(device, side == 1);
            }
            device->SetClipRect(&sides[side]);
            m_overlays.DrawUvLayout(*device, view, settings.Background(), texture,
                                    m_shown.ShownMesh(), m_shown.Generation(), lines);
        }
        // Lifted before the split line is drawn, which would otherwise be clipped to the right
        // side.
        device->SetClipRect(nullptr);
        DrawSplitLine(*device);
        return S_OK;
    }
    UvLayoutTexture texture;
    UvLayoutImageSize(texture.width, texture.height);
    if (texture.width > 0) {
        texture.surface = Textures().TextureSurface(CurrentTexture());
    }
    return m_overlays.DrawUvLayout(*device, view, settings.Background(), texture,
                                   m_shown.ShownMesh(), m_shown.Generation(), lines);
}

}  // namespace kelo
