#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

namespace kelo {

const MeshPicker* CSceneManager::Picker() {
    if (!m_meshLoaded || !m_meshes || m_meshes->Count() == 0) {
        return nullptr;
    }
    if (m_picker != nullptr && m_pickerMesh == m_meshShown) {
        return m_picker.get();
    }
    if (m_pickerPending == m_meshShown) {
        return nullptr;
    }
    // The worker gets a copy: the mesh may be replaced or freed on this thread meanwhile.
    const CSkinMesh* mesh = m_meshes->First();
    const MeshVertex* list = mesh->Vertices();
    auto corners = std::make_shared<std::vector<MeshVertex>>(
        list, list + 3 * static_cast<size_t>(mesh->FaceCount()));
    auto built = std::make_shared<std::shared_ptr<MeshPicker>>();
    const unsigned shown = m_meshShown;
    m_pickerPending = shown;
    m_loader.Post([corners, built] { *built = std::make_shared<MeshPicker>(*corners); },
                  [this, built, shown] {
                      if (m_pickerPending == shown) {
                          m_pickerPending = 0;
                      }
                      if (shown == m_meshShown) {
                          m_picker = *built;
                          m_pickerMesh = shown;
                      }
                  });
    return nullptr;
}

std::optional<PickHit> CSceneManager::PickAt(RenderDevice* device, float x, float y, bool* pending) {
    if (pending != nullptr) {
        *pending = false;
    }
    if (device == nullptr) {
        return std::nullopt;
    }
    const MeshPicker* picker = Picker();
    if (picker == nullptr) {
        if (pending != nullptr) {
            *pending = m_pickerPending != 0;
        }
        return std::nullopt;
    }
    PickView view;
    view.world = m_world;
    device->GetTransform(TransformState::View, &view.view);
    device->GetTransform(TransformState::Projection, &view.projection);
    view.width = device->Width();
    view.height = device->Height();
    return picker->Pick(view, x, y);
}

std::vector<int> CSceneManager::FacesAtUv(float u, float v) {
    const MeshPicker* picker = Picker();
    return picker != nullptr ? picker->FacesAtUv(u, v) : std::vector<int>{};
}

}  // namespace kelo
