#include "scene/CSceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include "EarlierVersion.h"
#include "framework/DeviceTexture.h"
#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/ParallelFor.h"
#include "scene/EnvironmentOptions.h"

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
    : m_textures(textures),
      m_textureBudget(kDefaultTextureBudgetMb << 20),
      m_uploader(textures, [this](Image image) {
          // A large image takes a while to free: that happens off to the side, at once.
          Jobs().Discard(std::make_shared<Image>(std::move(image)));
      }) {}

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
    m_textures.ReleaseTextureSurfaces();
    // A surface being filled goes with the others; its image is held when the upload ends.
    m_uploader.ReleaseSurfaces();
    if (m_earlier) {
        m_earlier->surface.reset();
    }
    m_overlays.ReleaseDeviceTextures();
    return S_OK;
}

HRESULT CSceneManager::RemoveCurrentTexture() {
    m_textures.RemoveTexture(m_currentTexture);
    return S_OK;
}

platform::Result CSceneManager::LoadSkn(std::string path) {
    // The previous mesh goes before the new file is read, whatever the outcome.
    if (!m_meshes) {
        m_meshes = std::make_unique<CMeshList>();
    } else {
        m_meshes->Clear();
    }
    m_meshPath = path;
    // Read whole here: what was read of it before is no longer of use.
    if (m_reload != nullptr) {
        m_reload->Forget(path);
    }
    SknReport report;
    const bool read = m_meshes->ReadSkn(path, &report) != -1;
    // What is shown now: the new mesh, or nothing after a failed read.
    NewMeshShown();
    platform::Result result;
    if (!read) {
        result = platform::Result::Failure(report.whyFailed.empty() ? "not a valid SKN file"
                                                                    : report.whyFailed);
        UpdateFilesInUse();
        PostNotice(FileName(path) + ": " + result.Why());
        platform::ShowMessageBox("Error\n" + result.Why(), "Error loading SKN file",
                                 platform::MB_OK | platform::MB_ICONWARNING,
                                 /*ownedByMainWindow=*/true);
    } else {
        // Rotation, distance and world matrix stay: the new mesh shows as the old one did.
        m_meshLoaded = true;
        UpdateFilesInUse();
    }
    // Watched even when the read failed, so that a file that appears later is seen.
    if (m_reload != nullptr) {
        m_reload->Watch(path, /*start=*/true);
    }
    return result;
}

void CSceneManager::NewMeshShown() {
    // The near limit follows what is shown; a mesh that reaches past the camera moves it
    // out, and with none shown the camera may come as near as it ever can.
    Camera().SetNearLimit(NearLimitFor(BoundingRadius(m_meshes.get())));
    ++m_meshGeneration;
}

void CSceneManager::UnloadMesh() {
    m_meshes.reset();
    m_meshPath.clear();
    NewMeshShown();
    m_meshLoaded = false;
    UpdateFilesInUse();
}

const CSkinMesh* CSceneManager::ShownMesh() const {
    return m_meshLoaded && m_meshes && m_meshes->Count() > 0 ? m_meshes->First() : nullptr;
}

bool CSceneManager::IsRegistered(const std::string& path) const {
    return std::find(m_textureNames.begin(), m_textureNames.end(), path) != m_textureNames.end();
}

void CSceneManager::SetTextureBudget(size_t bytes) {
    m_textureBudget = bytes;
    KeepTexturesInBudget();
}

void CSceneManager::KeepTexturesInBudget() {
    // The texture compared with is in use as much as the current one.
    if (m_compare.Kind() == CompareKind::OtherTexture) {
        m_textures.MarkUsed(m_compare.Other());
    }
    // The earlier version's room is taken first, so that the others go before it does.
    const size_t earlier = EarlierVersionBytes();
    m_textures.TrimToBudget(m_textureBudget > earlier ? m_textureBudget - earlier : 0,
                            m_currentTexture);
    if (earlier > 0 && m_textures.HeldImageBytes() + earlier > m_textureBudget) {
        DropEarlierVersion();
    }
    if (m_compare.Kind() == CompareKind::OtherTexture &&
        !m_textures.HasTexture(m_compare.Other())) {
        m_compare.End();
    }
}

void CSceneManager::SelectTexture(std::string path) {
    if (path != m_currentTexture) {
        m_uploader.DropSpare();
        DropEarlierVersion();
        if (m_compare.Kind() == CompareKind::LastSave || m_compare.Other() == path) {
            m_compare.End();
        }
    }
    m_currentTexture = path;
    // Held from before, and changed on disk since while it was not shown: read again.
    const bool stale =
        m_reload != nullptr && m_reload->TakeStale(path) && m_textures.HasTexture(path);
    // The shown texture first: decoded here, so the next frame shows it.
    if (!path.empty() && IsRegistered(path)) {
        // One that cannot be decoded says why, as a reload that fails does: the picture
        // alone (a grey checker) does not.
        if (!m_textures.HasTexture(path)) {
            if (const platform::Result loaded = m_textures.LoadTexture(path, 0, 0); !loaded) {
                PostNotice(FileName(path) + ": " +
                           (loaded.Why().empty() ? "cannot be read" : loaded.Why()));
            }
        }
        if (m_device != nullptr && m_textures.HasTexture(path) &&
            m_textures.TextureSurface(path) == nullptr) {
            m_textures.RestoreTexture(path, m_device);
        }
        m_textures.MarkUsed(path);
        KeepTexturesInBudget();
    }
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
    std::set<std::string> inUse;
    if (m_meshes && m_meshes->Count() > 0 && !m_meshPath.empty()) {
        inUse.insert(m_meshPath);
    }
    if (!m_currentTexture.empty()) {
        inUse.insert(m_currentTexture);
    }
    if (m_reload != nullptr) {
        m_reload->SetFilesInUse(inUse);
    }
}

void CSceneManager::PostNotice(std::string text) {
    ++m_notice.serial;
    m_notice.text = std::move(text);
}

namespace {

std::string ClockTime() {
    return platform::FormatLocalTime(platform::ToCalendarSeconds(std::time(nullptr)), "%H:%M:%S");
}

}  // namespace

void CSceneManager::ShowReloadedMesh(const std::string& path, std::unique_ptr<CMeshList> meshes) {
    // Another mesh is shown now.
    if (path != m_meshPath || !meshes) {
        return;
    }
    const std::string name = FileName(path);
    // Camera, rotation and switches are the scene's, not the mesh's: they stay. The old mesh's
    // faces are freed one by one, which takes a while for a big one: that happens off to the
    // side.
    Jobs().Discard(std::shared_ptr<CMeshList>(std::move(m_meshes)));
    m_meshes = std::move(meshes);
    NewMeshShown();
    m_meshLoaded = true;
    UpdateFilesInUse();
    PostNotice(name + " reloaded " + ClockTime());
}

void CSceneManager::RegisterTextures(const std::vector<std::string>* paths) {
    if (paths == nullptr) {
        return;
    }
    if (m_textureNames.empty()) {
        m_textureNames = *paths;
        return;
    }
    // A later scan replaces the registered set rather than ignoring it. The earlier
    // directory's textures are dropped, except the current one while no selection replaces
    // it; the new ones are decoded from disk when chosen.
    m_textures.ReleaseTextureSurfaces();
    for (const std::string& old : m_textureNames) {
        const bool stillListed = std::find(paths->begin(), paths->end(), old) != paths->end();
        if (old != m_currentTexture || stillListed) {
            m_textures.RemoveTexture(old);
        }
    }
    m_textureNames = *paths;
}

void CSceneManager::RegisterTexture(const std::string& path) {
    if (!IsRegistered(path)) {
        m_textureNames.push_back(path);
    }
}

void CSceneManager::ForgetTexture(const std::string& path) {
    std::erase(m_textureNames, path);
    if (path != m_currentTexture) {
        m_textures.RemoveTexture(path);
    }
}

void CSceneManager::PrefetchTextures(const std::vector<std::string>& paths) {
    m_prefetch.insert(m_prefetch.end(), paths.begin(), paths.end());
    m_drawnSincePrefetch = false;
}

void CSceneManager::StartPrefetches() {
    // Asked for with a texture just chosen: that texture's first frame comes first, and a
    // decode beside it would slow it down (two threads faulting in large images contend).
    if (m_prefetch.empty() || !m_drawnSincePrefetch) {
        return;
    }
    // Without a worker to decode them on, they are decoded when chosen.
    if (m_reload == nullptr) {
        m_prefetch.clear();
        return;
    }
    std::vector<std::string> paths;
    paths.swap(m_prefetch);
    for (const std::string& path : paths) {
        if (!IsRegistered(path) || m_textures.HasTexture(path)) {
            continue;
        }
        auto decoded = std::make_shared<Image>();
        auto ok = std::make_shared<bool>(false);
        Jobs().Post(
            [path, decoded, ok, folder = m_textures.MediaFolder()] {
                *ok = TextureManager::DecodeTextureFile(path, *decoded, folder).Ok();
            },
            [this, path, decoded, ok] {
                // Chosen meanwhile (decoded then), or no longer listed: nothing to add.
                if (!*ok || !IsRegistered(path) || m_textures.HasTexture(path)) {
                    return;
                }
                // The surface comes when it is chosen.
                m_textures.ReplaceTexture(path, std::move(*decoded), nullptr);
                KeepTexturesInBudget();
            });
    }
}

void CSceneManager::ShowReloadedTexture(const std::string& name, Image image) {
    // A scan of another directory let go of it meanwhile: it stays let go.
    if (name != m_currentTexture && !m_textures.HasTexture(name)) {
        return;
    }
    // One upload at a time: another texture's is finished first.
    if (m_uploader.UnderWay() && m_uploader.Name() != name) {
        ContinueUpload(true);
    }
    // A save of the shown texture replaces its earlier version, whose surface serves as the
    // spare: no more than one image and one surface beside the shown ones are held.
    if (name == m_currentTexture && m_earlier && m_device != nullptr) {
        if (m_earlier->surface && m_device->Owns(*m_earlier->surface) &&
            m_earlier->surface->Width() == image.width &&
            m_earlier->surface->Height() == image.height) {
            m_uploader.KeepAsSpare(std::move(m_earlier->surface));
        }
        DropEarlierVersion();
    }
    // The last good one shows until every row is in.
    if (m_uploader.Begin(m_device, name, image)) {
        ContinueUpload(false);
        return;
    }
    HoldReloadedTexture(name, std::move(image));
}

bool CSceneManager::HoldReloadedTexture(const std::string& name, Image image) {
    const bool current = name == m_currentTexture;
    const std::string file = FileName(name);
    const char* keeping = m_textures.HasTexture(name) ? ", showing the last good texture" : "";
    // Without a device yet, the surface comes with the next SetupDevice.
    std::unique_ptr<DeviceTexture> surface;
    if (m_device != nullptr &&
        Failed(m_device->CreateTexture(image.rgba.data(), image.width, image.height, surface))) {
        if (current) {
            PostNotice(file + ": no room for its surface on the device" + keeping);
        }
        return false;
    }
    TextureManager::Replaced old =
        m_textures.ReplaceTexture(name, std::move(image), std::move(surface));
    if (current) {
        KeepEarlierVersion(name, std::move(old.image), std::move(old.surface));
    }
    KeepTexturesInBudget();
    if (current) {
        PostNotice(file + " reloaded " + ClockTime());
    }
    return true;
}

bool CSceneManager::UploadsInBands(const std::string& path) const {
    const Image* held = m_textures.HeldTextureImage(path);
    return held != nullptr && TextureUploader::TakesBands(*held);
}

bool CSceneManager::ContinueUpload(bool all) {
    if (!m_uploader.UnderWay()) {
        return false;
    }
    // Let go meanwhile (another directory, the budget): it stays let go.
    if (m_uploader.Name() != m_currentTexture && !m_textures.HasTexture(m_uploader.Name())) {
        m_uploader.Cancel();
        return false;
    }
    // What a reload of the shown texture replaces is kept as its earlier version.
    TextureManager::Replaced replaced;
    const bool current = m_uploader.Name() == m_currentTexture;
    TextureUploader::Progress progress =
        m_uploader.Continue(m_device, all, current ? &replaced : nullptr);
    switch (progress.step) {
        case TextureUploader::Step::Idle:
        case TextureUploader::Step::Pending:
            return false;
        case TextureUploader::Step::Unfinished:
            // Its device closed or changed meanwhile: the image gets a whole surface on the
            // device there is now, or none without one.
            return HoldReloadedTexture(progress.name, std::move(progress.image));
        case TextureUploader::Step::Replaced:
            break;
    }
    if (current) {
        KeepEarlierVersion(progress.name, std::move(replaced.image), std::move(replaced.surface));
    }
    KeepTexturesInBudget();
    if (progress.name == m_currentTexture) {
        PostNotice(FileName(progress.name) + " reloaded " + ClockTime());
    }
    return true;
}

}  // namespace kelo
