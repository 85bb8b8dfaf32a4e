/*
 * Finds what lies under a screen point or a texture coordinate of the shown mesh, through a picker
 * built on a worker. The first query for a mesh only starts that build, so the caller has to ask
 * again.
 */
#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

namespace kelo {

std::optional<PickHit> CSceneManager::PickAt(RenderDevice* device, float x, float y,
                                             bool* pending) {
    if (pending != nullptr) {
        *pending = false;
    }
    if (device == nullptr) {
        return std::nullopt;
    }
    const MeshPicker* picker = m_overlays.Picker(m_shown.ShownMesh(), m_shown.Generation(), Jobs());
    if (picker == nullptr) {
        if (pending != nullptr) {
            *pending = m_overlays.PickerPending();
        }
        return std::nullopt;
    }
    PickView view;
    // Taken from the view, since the device's world matrix is only as new as the last draw.
    view.world = m_view.WorldMatrix();
    device->GetTransform(TransformState::View, &view.view);
    device->GetTransform(TransformState::Projection, &view.projection);
    view.width = device->Width();
    view.height = device->Height();
    return picker->Pick(view, x, y);
}

std::vector<int> CSceneManager::FacesAtUv(float u, float v) {
    // An empty list can also mean that the picker is still being built.
    const MeshPicker* picker = m_overlays.Picker(m_shown.ShownMesh(), m_shown.Generation(), Jobs());
    return picker != nullptr ? picker->FacesAtUv(u, v) : std::vector<int>{};
}

}  // namespace kelo
