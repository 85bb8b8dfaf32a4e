#include "scene/ShownContent.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "framework/DeviceTexture.h"
#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"
#include "platform/DecodeWorker.h"
#include "platform/FileTime.h"
#include "scene/EnvironmentOptions.h"

namespace kelo {

namespace {

// The last part of `path`, as the notices name a file.
std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ClockTime() {
    return platform::FormatLocalTime(platform::ToCalendarSeconds(std::time(nullptr)), "%H:%M:%S");
}

}  // namespace

struct ShownContent::EarlierVersion {
    std::string name;
    Image image;
    // Null while it has none on the device there is now: made again when drawn.
    std::unique_ptr<DeviceTexture> surface;
};

ShownContent::ShownContent(TextureManager& textures, std::function<platform::DecodeWorker&()> jobs)
    : m_textures(textures),
      m_jobs(std::move(jobs)),
      m_textureBudget(kDefaultTextureBudgetMb << 20),
      m_uploader(textures, [this](Image image) {
          // A large image takes a while to free: that happens off to the side, at once.
          m_jobs().Discard(std::make_shared<Image>(std::move(image)));
      }) {}

ShownContent::~ShownContent() = default;

platform::Result ShownContent::LoadMesh(const std::string& path) {
    if (!m_meshes) {
        m_meshes = std::make_unique<CMeshList>();
    } else {
        m_meshes->Clear();
    }
    m_meshPath = path;
    const platform::Result read = m_meshes->ReadSkn(path);
    // What is shown now: the new mesh, or nothing after a failed read.
    NewMeshShown();
    if (!read) {
        return platform::Result::Failure(read.Why().empty() ? "not a valid SKN file" : read.Why());
    }
    m_meshLoaded = true;
    return {};
}

bool ShownContent::ShowReloadedMesh(const std::string& path, std::unique_ptr<CMeshList> meshes) {
    // Another mesh is shown now.
    if (path != m_meshPath || !meshes) {
        return false;
    }
    // The old mesh's faces are freed one by one, which takes a while for a big one: that
    // happens off to the side.
    m_jobs().Discard(std::shared_ptr<CMeshList>(std::move(m_meshes)));
    m_meshes = std::move(meshes);
    NewMeshShown();
    m_meshLoaded = true;
    PostNotice(FileName(path) + " reloaded " + ClockTime());
    return true;
}

void ShownContent::UnloadMesh() {
    m_meshes.reset();
    m_meshPath.clear();
    NewMeshShown();
    m_meshLoaded = false;
}

void ShownContent::NewMeshShown() {
    ++m_meshGeneration;
}

const CSkinMesh* ShownContent::ShownMesh() const {
    return m_meshLoaded && m_meshes && m_meshes->Count() > 0 ? m_meshes->First() : nullptr;
}

std::set<std::string> ShownContent::FilesInUse() const {
    std::set<std::string> inUse;
    if (m_meshes && m_meshes->Count() > 0 && !m_meshPath.empty()) {
        inUse.insert(m_meshPath);
    }
    if (!m_currentTexture.empty()) {
        inUse.insert(m_currentTexture);
    }
    return inUse;
}

void ShownContent::RegisterTextures(const std::vector<std::string>* paths) {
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

void ShownContent::RegisterTexture(const std::string& path) {
    if (!IsRegistered(path)) {
        m_textureNames.push_back(path);
    }
}

void ShownContent::ForgetTexture(const std::string& path) {
    std::erase(m_textureNames, path);
    if (path != m_currentTexture) {
        m_textures.RemoveTexture(path);
    }
}

bool ShownContent::IsRegistered(const std::string& path) const {
    return std::find(m_textureNames.begin(), m_textureNames.end(), path) != m_textureNames.end();
}

void ShownContent::SelectTexture(const std::string& path) {
    if (path != m_currentTexture) {
        m_uploader.DropSpare();
        DropEarlierVersion();
        if (m_compare.Kind() == CompareKind::LastSave || m_compare.Other() == path) {
            m_compare.End();
        }
    }
    m_currentTexture = path;
    // The shown texture first: decoded here, so the next frame shows it.
    if (path.empty() || !IsRegistered(path)) {
        return;
    }
    // One that cannot be decoded says why, as a reload that fails does: the picture alone
    // (a grey checker) does not.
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

void ShownContent::SetTextureBudget(size_t bytes) {
    m_textureBudget = bytes;
    KeepTexturesInBudget();
}

void ShownContent::KeepTexturesInBudget() {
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

void ShownContent::PrefetchTextures(const std::vector<std::string>& paths) {
    m_prefetch.insert(m_prefetch.end(), paths.begin(), paths.end());
    m_drawnSincePrefetch = false;
}

void ShownContent::StartPrefetches(bool offToTheSide) {
    // Asked for with a texture just chosen: that texture's first frame comes first, and a
    // decode beside it would slow it down (two threads faulting in large images contend).
    if (m_prefetch.empty() || !m_drawnSincePrefetch) {
        return;
    }
    if (!offToTheSide) {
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
        m_jobs().Post(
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

void ShownContent::ReleaseDeviceTextures() {
    m_textures.ReleaseTextureSurfaces();
    // A surface being filled goes with the others; its image is held when the upload ends.
    m_uploader.ReleaseSurfaces();
    if (m_earlier) {
        m_earlier->surface.reset();
    }
}

void ShownContent::ShowReloadedTexture(const std::string& name, Image image) {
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

bool ShownContent::HoldReloadedTexture(const std::string& name, Image image) {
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

bool ShownContent::UploadsInBands(const std::string& path) const {
    const Image* held = m_textures.HeldTextureImage(path);
    return held != nullptr && TextureUploader::TakesBands(*held);
}

bool ShownContent::ContinueUpload(bool all) {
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

void ShownContent::PostNotice(std::string text) {
    ++m_notice.serial;
    m_notice.text = std::move(text);
}

void ShownContent::FrameDrawn() {
    m_drawnSincePrefetch = true;
    m_drawnNoticeSerial = m_notice.serial;
}

bool ShownContent::HasEarlierVersion() const {
    return m_earlier != nullptr && m_earlier->name == m_currentTexture;
}

size_t ShownContent::EarlierVersionBytes() const {
    return m_earlier ? static_cast<size_t>(m_earlier->image.width) *
                           static_cast<size_t>(m_earlier->image.height) * 4
                     : 0;
}

void ShownContent::KeepEarlierVersion(const std::string& name, Image image,
                                      std::unique_ptr<DeviceTexture> surface) {
    DropEarlierVersion();
    if (image.width <= 0 || image.height <= 0) {
        return;
    }
    m_earlier.reset(new EarlierVersion{name, std::move(image), std::move(surface)});
    // One surface beside the shown ones at most: this one serves as the spare from now on.
    m_uploader.DropSpare();
}

void ShownContent::DropEarlierVersion() {
    if (!m_earlier) {
        return;
    }
    // A large image takes a while to free: that happens off to the side.
    m_jobs().Discard(std::make_shared<Image>(std::move(m_earlier->image)));
    m_earlier.reset();
}

DeviceTexture* ShownContent::EarlierSurface(RenderDevice* device) {
    if (!HasEarlierVersion() || device == nullptr) {
        return nullptr;
    }
    if (m_earlier->surface && !device->Owns(*m_earlier->surface)) {
        m_earlier->surface.reset();
    }
    if (!m_earlier->surface) {
        const Image& image = m_earlier->image;
        if (Failed(device->CreateTexture(image.rgba.data(), image.width, image.height,
                                         m_earlier->surface))) {
            m_earlier->surface.reset();
        }
    }
    return m_earlier->surface.get();
}

bool ShownContent::CompareWithLastSave() {
    if (!HasEarlierVersion()) {
        return false;
    }
    m_compare.StartLastSave();
    return true;
}

bool ShownContent::CompareWithTexture(const std::string& path) {
    if (path.empty() || path == m_currentTexture || !IsRegistered(path)) {
        return false;
    }
    if (!m_textures.HasTexture(path)) {
        if (const platform::Result loaded = m_textures.LoadTexture(path, 0, 0); !loaded) {
            PostNotice(FileName(path) + ": " +
                       (loaded.Why().empty() ? "cannot be read" : loaded.Why()));
            return false;
        }
    }
    m_compare.StartOther(path);
    KeepTexturesInBudget();
    return m_compare.Active();
}

UvLayoutTexture ShownContent::CompareSide(RenderDevice* device, bool right) {
    UvLayoutTexture side;
    const bool earlier = m_compare.Kind() == CompareKind::LastSave && !right;
    const bool other = m_compare.Kind() == CompareKind::OtherTexture && right;
    if (earlier && EarlierSurface(device) != nullptr) {
        side.surface = m_earlier->surface.get();
        side.width = m_earlier->image.width;
        side.height = m_earlier->image.height;
        return side;
    }
    const std::string& name = other ? m_compare.Other() : m_currentTexture;
    const Image* image = m_textures.HeldTextureImage(name);
    if (image == nullptr) {
        return side;
    }
    if (device != nullptr && m_textures.TextureSurface(name) == nullptr) {
        m_textures.RestoreTexture(name, device);
    }
    side.surface = m_textures.TextureSurface(name);
    side.width = image->width;
    side.height = image->height;
    return side;
}

}  // namespace kelo
