/*
 * Sends a texture's pixels to the device in bands of rows over several calls. Begin takes the
 * image and obtains storage, then Continue is called while it reports Pending; the last band hands
 * image and surface to the TextureManager, which keeps its previous texture until then. At most
 * one upload and one spare surface are held.
 */
#include "framework/TextureUploader.h"

#include <algorithm>
#include <utility>

#include "framework/DeviceTexture.h"
#include "framework/RenderDevice.h"
#include "framework/TextureManager.h"

namespace kelo {

namespace {

// A band of about this many bytes goes up per step: one band for up to 1448 x 1448.
constexpr size_t kBandBytes = size_t{8} << 20;

}  // namespace

struct TextureUploader::Upload {
    std::string name;
    Image image;
    std::unique_ptr<DeviceTexture> surface;
    // Rows before this one are already on the device.
    int nextRow = 0;
};

TextureUploader::TextureUploader(TextureManager& textures, std::function<void(Image)> discard)
    : m_textures(textures), m_discard(std::move(discard)) {}

TextureUploader::~TextureUploader() = default;

bool TextureUploader::TakesBands(const Image& image) {
    return image.rgba.size() > kBandBytes;
}

const std::string& TextureUploader::Name() const {
    static const std::string kNone;
    return m_upload ? m_upload->name : kNone;
}

std::unique_ptr<DeviceTexture> TextureUploader::TakeSpare(RenderDevice* device, int width,
                                                          int height) {
    // A spare that does not fit stays where it is for a later request.
    if (m_spare && device->Owns(*m_spare) && m_spare->Width() == width &&
        m_spare->Height() == height) {
        return std::move(m_spare);
    }
    return nullptr;
}

void TextureUploader::KeepAsSpare(std::unique_ptr<DeviceTexture> surface) {
    // A spare already held wins; the surface offered is then destroyed on return.
    if (!m_spare) {
        m_spare = std::move(surface);
    }
}

bool TextureUploader::Begin(RenderDevice* device, const std::string& name, Image& image) {
    if (device == nullptr) {
        return false;
    }
    // Storage is obtained before anything else changes, so on failure the caller still has its
    // image and a running upload goes on.
    std::unique_ptr<DeviceTexture> surface = TakeSpare(device, image.width, image.height);
    if (!surface && Failed(device->CreateTextureStorage(image.width, image.height, surface))) {
        return false;
    }
    if (m_upload && m_upload->name == name) {
        Cancel();
    }
    m_upload.reset(new Upload{name, std::move(image), std::move(surface), 0});
    return true;
}

void TextureUploader::Cancel() {
    if (!m_upload) {
        return;
    }
    // Detached first, so m_upload is already empty when the discard callback runs.
    const std::unique_ptr<Upload> dropped = std::move(m_upload);
    m_discard(std::move(dropped->image));
    KeepAsSpare(std::move(dropped->surface));
}

TextureUploader::Progress TextureUploader::Continue(RenderDevice* device, bool all,
                                                    TextureManager::Replaced* replaced) {
    Progress progress;
    if (!m_upload) {
        return progress;
    }
    Upload& upload = *m_upload;
    progress.name = upload.name;
    const int height = upload.image.height;
    const size_t rowBytes = static_cast<size_t>(upload.image.width) * 4;
    // A width of 4096 gives 16384 bytes a row and 512 rows a band, so a height of 1200 goes up as
    // 512, 512 and 176. The minimum of one row keeps wider images advancing.
    const int band = all ? height - upload.nextRow
                         : std::min(height - upload.nextRow,
                                    static_cast<int>(std::max<size_t>(1, kBandBytes / rowBytes)));
    // The surface is null after ReleaseSurfaces. The upload ends here and its pixels go back to
    // the caller in progress.image.
    if (!upload.surface || device == nullptr ||
        Failed(device->UploadTextureRows(*upload.surface, upload.nextRow, band,
                                         upload.image.rgba.data()))) {
        progress.step = Step::Unfinished;
        progress.image = std::move(upload.image);
        m_upload.reset();
        return progress;
    }
    upload.nextRow += band;
    if (upload.nextRow < height) {
        progress.step = Step::Pending;
        return progress;
    }
    TextureManager::Replaced old =
        m_textures.ReplaceTexture(upload.name, std::move(upload.image), std::move(upload.surface));
    // `upload` refers into m_upload and must not be used after this; progress.name is a copy.
    m_upload.reset();
    if (replaced != nullptr) {
        *replaced = std::move(old);
    } else {
        // Unlike KeepAsSpare, this displaces any spare already held.
        m_spare = std::move(old.surface);
        m_discard(std::move(old.image));
    }
    progress.step = Step::Replaced;
    return progress;
}

void TextureUploader::DropSpare() {
    m_spare.reset();
}

void TextureUploader::ReleaseSurfaces() {
    if (m_upload) {
        m_upload->surface.reset();
    }
    m_spare.reset();
}

}  // namespace kelo
