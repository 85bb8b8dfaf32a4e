#include "scene/CSceneManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "platform/ParallelFor.h"

namespace kelo {

namespace {

// The last part of `path`, as the notices name a file.
std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The farthest any finite point of the list's meshes lies from the origin (0 for none): as
// far as a turn about the origin can bring one towards the camera. The records the file gave
// are read rather than the triangle list, which is not made for it; a large mesh's are read
// in parts on several threads.
float BoundingRadius(const CMeshList* meshes) {
    float radius = 0.0f;
    if (meshes == nullptr) {
        return radius;
    }
    for (size_t m = 0; m < meshes->Count(); ++m) {
        const CSkinMesh* mesh = meshes->At(m);
        const MeshVertex* records = mesh->IndexedRecords();
        size_t count = mesh->IndexedRecordCount();
        if (records == nullptr) {
            records = mesh->Vertices();
            count = records != nullptr ? static_cast<size_t>(mesh->VertexCount()) : 0;
        }
        constexpr size_t kPartRecords = size_t{1} << 16;
        const auto parts = static_cast<unsigned>((count + kPartRecords - 1) / kPartRecords);
        std::vector<float> farthest(parts, 0.0f);
        platform::ParallelFor(parts, [&](unsigned part) {
            float squared = 0.0f;
            const size_t end = std::min(count, (part + 1) * kPartRecords);
            for (size_t k = part * kPartRecords; k < end; ++k) {
                const MeshVertex& v = records[k];
                const float d = v.x * v.x + v.y * v.y + v.z * v.z;
                // A NaN compares false and is passed over; so is a point too far to square.
                if (d > squared && d <= std::numeric_limits<float>::max()) {
                    squared = d;
                }
            }
            farthest[part] = squared;
        });
        for (const float squared : farthest) {
            radius = std::max(radius, std::sqrt(squared));
        }
    }
    return radius;
}

}  // namespace

CSceneManager::CSceneManager(TextureManager& textures)
    : m_shown(textures, [this]() -> platform::DecodeWorker& { return Jobs(); }) {}

CSceneManager::~CSceneManager() = default;

void CSceneManager::AttachReload(SceneReload* reload) {
    m_reload = reload;
    if (m_reload != nullptr) {
        UpdateFilesInUse();
    }
}

platform::DecodeWorker& CSceneManager::Jobs() {
    return m_reload != nullptr ? m_reload->Jobs() : m_inPlace;
}

HRESULT CSceneManager::ReleaseDeviceTextures() {
    m_shown.ReleaseDeviceTextures();
    m_overlays.ReleaseDeviceTextures();
    return S_OK;
}

HRESULT CSceneManager::RemoveCurrentTexture() {
    Textures().RemoveTexture(CurrentTexture());
    return S_OK;
}

platform::Result CSceneManager::LoadSkn(std::string path) {
    // Read whole here: what was read of it before is no longer of use.
    if (m_reload != nullptr) {
        m_reload->Forget(path);
    }
    const platform::Result result = m_shown.LoadMesh(path);
    FitCameraToMesh();
    UpdateFilesInUse();
    if (!result) {
        PostNotice(FileName(path) + ": " + result.Why());
        platform::ShowMessageBox("Error\n" + result.Why(), "Error loading SKN file",
                                 platform::MB_OK | platform::MB_ICONWARNING,
                                 /*ownedByMainWindow=*/true);
    }
    // Rotation, distance and world matrix stay: the new mesh shows as the old one did. The
    // path is watched even when the read failed, so that a file that appears later is seen.
    if (m_reload != nullptr) {
        m_reload->Watch(path, /*start=*/true);
    }
    return result;
}

void CSceneManager::FitCameraToMesh() {
    // The near limit follows what is shown; a mesh that reaches past the camera moves it
    // out, and with none shown the camera may come as near as it ever can.
    Camera().SetNearLimit(NearLimitFor(BoundingRadius(Meshes())));
}

void CSceneManager::UnloadMesh() {
    m_shown.UnloadMesh();
    FitCameraToMesh();
    UpdateFilesInUse();
}

void CSceneManager::SelectTexture(std::string path) {
    // Held from before, and changed on disk since while it was not shown: read again.
    const bool stale =
        m_reload != nullptr && m_reload->TakeStale(path) && Textures().HasTexture(path);
    m_shown.SelectTexture(path);
    UpdateFilesInUse();
    // No texture (an empty directory was opened) is nothing to watch.
    if (!path.empty() && m_reload != nullptr) {
        m_reload->Watch(path, /*start=*/false);
    }
    // The last good picture shows until the read is done, as for a save seen while shown.
    if (stale) {
        m_reload->Reload(path);
    }
}

void CSceneManager::UpdateFilesInUse() {
    if (m_reload != nullptr) {
        m_reload->SetFilesInUse(m_shown.FilesInUse());
    }
}

void CSceneManager::ShowReloadedMesh(const std::string& path, std::unique_ptr<CMeshList> meshes) {
    // Camera, rotation and switches are the scene's, not the mesh's: they stay.
    if (m_shown.ShowReloadedMesh(path, std::move(meshes))) {
        FitCameraToMesh();
        UpdateFilesInUse();
    }
}

void CSceneManager::ShowReloadedTexture(const std::string& name, Image image) {
    m_shown.ShowReloadedTexture(name, std::move(image));
}

}  // namespace kelo
