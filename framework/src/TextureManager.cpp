#include "framework/TextureManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "framework/RenderDevice.h"

namespace {

struct TextureRecord {
    std::string name;
    std::string key;
    uint32_t stage = 0;
    Image image;
    std::unique_ptr<DeviceTexture> surface;
};

std::string KeyOf(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

std::vector<TextureRecord>& Records() {
    static std::vector<TextureRecord> records;
    return records;
}

TextureRecord* Find(const std::string& name) {
    const std::string key = KeyOf(name);
    for (TextureRecord& record : Records()) {
        if (record.key == key) {
            return &record;
        }
    }
    return nullptr;
}

bool FileOpens(const std::string& path) {
    // Without O_NONBLOCK a FIFO would keep the open waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

std::string MediaPath(const std::string& name) {
    const char* folder = std::getenv("KELO_MEDIA_PATH");
    if (folder == nullptr || *folder == '\0') {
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

HRESULT LoadTexture(const std::string& name, uint32_t stage, uint32_t /*flags*/) {
    if (name.empty() || !IsTextureFileName(name)) {
        return E_INVALIDARG;
    }
    if (Find(name) != nullptr) {
        return S_OK;
    }
    std::string path = name;
    if (!FileOpens(path)) {
        path = MediaPath(name);
        if (path.empty()) {
            return E_FAIL;
        }
    }
    TextureRecord record;
    if (!LoadTextureImage(path, record.image, nullptr)) {
        return E_FAIL;
    }
    record.name = name;
    record.key = KeyOf(name);
    record.stage = stage;
    Records().push_back(std::move(record));
    return S_OK;
}

HRESULT RestoreTextures(RenderDevice* device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    HRESULT result = S_OK;
    for (TextureRecord& record : Records()) {
        record.surface.reset();
        const HRESULT made = device->CreateTexture(record.image.rgba.data(), record.image.width,
                                                   record.image.height, record.surface);
        if (Failed(made) && Succeeded(result)) {
            result = made;
        }
    }
    return result;
}

HRESULT ReleaseTextureSurfaces() {
    for (TextureRecord& record : Records()) {
        record.surface.reset();
    }
    return S_OK;
}

HRESULT RemoveTexture(const std::string& name) {
    auto& records = Records();
    const std::string key = KeyOf(name);
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->key == key) {
            records.erase(it);
            return S_OK;
        }
    }
    return E_FAIL;
}

DeviceTexture* TextureSurface(const std::string& name) {
    TextureRecord* record = Find(name);
    return record != nullptr ? record->surface.get() : nullptr;
}

bool HasTexture(const std::string& name) {
    return Find(name) != nullptr;
}

const Image* HeldTextureImage(const std::string& name) {
    TextureRecord* record = Find(name);
    return record != nullptr ? &record->image : nullptr;
}

std::vector<std::string> TextureNames() {
    std::vector<std::string> names;
    for (const TextureRecord& record : Records()) {
        names.push_back(record.name);
    }
    return names;
}

void RemoveAllTextures() {
    Records().clear();
}
