/*
 * Keeps named textures as decoded pixels in memory, each with an optional device surface made from
 * them. Records enter through LoadTexture, which decodes a file and makes no surface, or through
 * ReplaceTexture, which takes pixels already decoded. Because the pixels stay, RestoreTexture and
 * RestoreTextures can rebuild surfaces after ReleaseTextureSurfaces without reading a file. A use
 * counter, advanced by loading, replacing and MarkUsed, gives TrimToBudget its order of age.
 */
#include "framework/TextureManager.h"

#include <cstdlib>
#include <memory>

#include "framework/RenderDevice.h"
#include "platform/FileTime.h"
#include "platform/FileType.h"

namespace kelo {

// Held through unique_ptr, so a pointer to a record or its image survives growth of the vector and
// ends only when that record is erased.
struct TextureManager::Record {
    std::string name;
    uint32_t stage = 0;
    Image image;
    std::unique_ptr<DeviceTexture> surface;
    // The value of m_useClock at the last use. The clock advances before each store, so no two
    // records tie.
    uint64_t lastUse = 0;
};

namespace {

constexpr const char* kNotATextureName = "not a .bmp or .tga file";

// Only the last component of the name is kept: folder "media" and name "a/b.bmp" give
// "media/b.bmp". An empty folder gives an empty path, which the caller takes as nowhere else to
// look.
std::string MediaPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return {};
    }
    std::string path = folder;
    if (path.back() != '/') {
        path += '/';
    }
    const size_t slash = name.find_last_of('/');
    return path + (slash == std::string::npos ? name : name.substr(slash + 1));
}

}  // namespace

TextureManager::TextureManager() = default;

TextureManager::~TextureManager() = default;

TextureManager::Record* TextureManager::Find(const std::string& name) const {
    for (const std::unique_ptr<Record>& record : m_records) {
        if (record->name == name) {
            return record.get();
        }
    }
    return nullptr;
}

platform::Result TextureManager::DecodeTextureFile(const std::string& name, Image& out,
                                                   const std::string& mediaFolder) {
    if (name.empty() || !IsTextureFileName(name)) {
        return platform::Result::Failure(kNotATextureName);
    }
    std::string path = name;
    // The name as given comes first; the media folder is tried only when that cannot be opened.
    if (!platform::CanOpenForReading(path)) {
        path = MediaPath(mediaFolder, name);
        if (path.empty()) {
            // A socket cannot be opened: say what it is.
            const std::string notRegular = platform::NotRegularFileReason(name);
            return platform::Result::Failure(notRegular.empty() ? "cannot open the file"
                                                                : notRegular);
        }
    }
    return LoadTextureImage(path, out);
}

platform::Result TextureManager::LoadTexture(const std::string& name, uint32_t stage,
                                             uint32_t /*flags*/) {
    if (name.empty() || !IsTextureFileName(name)) {
        return platform::Result::Failure(kNotATextureName);
    }
    // A name already held succeeds without reading the file again, and its stage and last use stay
    // as they were.
    if (Find(name) != nullptr) {
        return {};
    }
    auto record = std::make_unique<Record>();
    // The record joins the list only after decoding succeeds, so a failed load leaves no entry
    // behind.
    if (platform::Result decoded = DecodeTextureFile(name, record->image, m_mediaFolder);
        !decoded) {
        return decoded;
    }
    record->name = name;
    record->stage = stage;
    record->lastUse = ++m_useClock;
    m_records.push_back(std::move(record));
    return {};
}

HRESULT TextureManager::ReplaceTexture(const std::string& name, Image image, RenderDevice* device,
                                       uint32_t stage) {
    std::unique_ptr<DeviceTexture> surface;
    // The surface is made before any record is touched, so a failure leaves the old texture in
    // place. Without a device the record gets its pixels and no surface.
    if (device != nullptr) {
        const HRESULT made =
            device->CreateTexture(image.rgba.data(), image.width, image.height, surface);
        if (Failed(made)) {
            return made;
        }
    }
    ReplaceTexture(name, std::move(image), std::move(surface), stage);
    return S_OK;
}

TextureManager::Replaced TextureManager::ReplaceTexture(const std::string& name, Image image,
                                                        std::unique_ptr<DeviceTexture> surface,
                                                        uint32_t stage) {
    Record* record = Find(name);
    if (record == nullptr) {
        auto added = std::make_unique<Record>();
        added->name = name;
        record = added.get();
        m_records.push_back(std::move(added));
    }
    // The old contents must be moved out before the assignments below overwrite them. For a record
    // just added, they are a default image and a null surface.
    Replaced replaced{std::move(record->image), std::move(record->surface)};
    record->stage = stage;
    record->image = std::move(image);
    record->surface = std::move(surface);
    record->lastUse = ++m_useClock;
    return replaced;
}

HRESULT TextureManager::RestoreTexture(const std::string& name, RenderDevice* device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    Record* record = Find(name);
    if (record == nullptr) {
        return E_FAIL;
    }
    // The old surface is released before the new one is requested, so if creation fails the old
    // one is gone but the pixels remain for another try.
    record->surface.reset();
    return device->CreateTexture(record->image.rgba.data(), record->image.width,
                                 record->image.height, record->surface);
}

size_t TextureManager::HeldImageBytes() const {
    size_t bytes = 0;
    for (const std::unique_ptr<Record>& record : m_records) {
        bytes += record->image.rgba.size();
    }
    return bytes;
}

void TextureManager::MarkUsed(const std::string& name) {
    if (Record* record = Find(name)) {
        record->lastUse = ++m_useClock;
    }
}

// Erases the least recently used records, surfaces included, until the pixel bytes fit. With
// images of 40, 30 and 50 bytes from oldest to newest and a budget of 60, the total goes 120, 80,
// 50 and the result is 2.
size_t TextureManager::TrimToBudget(size_t budgetBytes, const std::string& keep) {
    size_t dropped = 0;
    size_t bytes = HeldImageBytes();
    while (bytes > budgetBytes) {
        auto oldest = m_records.end();
        for (auto it = m_records.begin(); it != m_records.end(); ++it) {
            // end() stands for no candidate yet, and is tested first so that it is not
            // dereferenced.
            if ((*it)->name != keep &&
                (oldest == m_records.end() || (*it)->lastUse < (*oldest)->lastUse)) {
                oldest = it;
            }
        }
        // Nothing but the kept texture is left, so the loop stops even if that one alone exceeds
        // the budget.
        if (oldest == m_records.end()) {
            break;
        }
        bytes -= (*oldest)->image.rgba.size();
        m_records.erase(oldest);
        ++dropped;
    }
    return dropped;
}

HRESULT TextureManager::RestoreTextures(RenderDevice* device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    // One failure does not stop the others from being restored; the first failing code is what the
    // caller gets.
    HRESULT result = S_OK;
    for (const std::unique_ptr<Record>& record : m_records) {
        record->surface.reset();
        const HRESULT made = device->CreateTexture(record->image.rgba.data(), record->image.width,
                                                   record->image.height, record->surface);
        if (Failed(made) && Succeeded(result)) {
            result = made;
        }
    }
    return result;
}

HRESULT TextureManager::ReleaseTextureSurfaces() {
    for (const std::unique_ptr<Record>& record : m_records) {
        record->surface.reset();
    }
    return S_OK;
}

HRESULT TextureManager::RemoveTexture(const std::string& name) {
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if ((*it)->name == name) {
            m_records.erase(it);
            return S_OK;
        }
    }
    return E_FAIL;
}

// Null means either no such record or a record without a surface; HasTexture tells the two apart.
DeviceTexture* TextureManager::TextureSurface(const std::string& name) const {
    const Record* record = Find(name);
    return record != nullptr ? record->surface.get() : nullptr;
}

bool TextureManager::HasTexture(const std::string& name) const {
    return Find(name) != nullptr;
}

// Points into the record: removal or trimming ends it, and ReplaceTexture changes what it shows.
const Image* TextureManager::HeldTextureImage(const std::string& name) const {
    const Record* record = Find(name);
    return record != nullptr ? &record->image : nullptr;
}

std::vector<std::string> TextureManager::TextureNames() const {
    std::vector<std::string> names;
    for (const std::unique_ptr<Record>& record : m_records) {
        names.push_back(record->name);
    }
    return names;
}

void TextureManager::RemoveAllTextures() {
    m_records.clear();
}

}  // namespace kelo
