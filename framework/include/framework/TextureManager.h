#pragma once
// A texture manager: images kept by name, each with a surface on the current device once
// RestoreTextures has run. Names are compared byte for byte, as the file system compares
// them: "Cab.bmp" and "cab.BMP" are two files and two textures. Used on one thread (the
// one that renders), except DecodeTextureFile. Each manager holds its own textures: the application
// owns one for its scene, and tests and tools make their own.
//
// A name is loaded from the file as named; if that cannot be opened, from the media folder
// (KELO_MEDIA_PATH in the programs' options; the name's last path component joined to it).
// Only ".bmp" and ".tga" files load, at most MAX_TEXTURE_DIMENSION (8192) pixels either way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/DeviceTexture.h"
#include "framework/ResultCodes.h"
#include "framework/TextureImage.h"
#include "platform/Result.h"

namespace kelo {

class RenderDevice;

class TextureManager {
public:
    TextureManager();
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // The folder a name not found as given is looked up in; empty: none. Set before the
    // first load: decodes on other threads read it.
    void SetMediaFolder(std::string folder) { m_mediaFolder = std::move(folder); }
    [[nodiscard]] const std::string& MediaFolder() const { return m_mediaFolder; }

    // Loads the image `name` unless one of that name is held already (then nothing is
    // reloaded). A failure says why, for people: "not a .bmp or .tga file" for an empty name
    // or one not ending in ".bmp" / ".tga", else why no file could be read or decoded. A
    // failed load leaves every held texture as it was.
    platform::Result LoadTexture(const std::string& name, uint32_t stage = 0, uint32_t flags = 0);

    // Reads and decodes the file of texture `name` as LoadTexture would (the file, else the
    // file of that name in `mediaFolder` when one is given), touching no manager: safe on
    // any thread. It fails as LoadTexture does. A reload passes no folder: it reads the file
    // whose change it follows.
    static platform::Result DecodeTextureFile(const std::string& name, Image& out,
                                              const std::string& mediaFolder = {});

    // Holds `image` under `name` in place of what was held (added last when nothing was),
    // with a surface on `device` made first when the device is not null; the other textures
    // keep theirs. When that surface cannot be made the held texture stays as it was and the
    // device's failure is returned; else S_OK.
    HRESULT ReplaceTexture(const std::string& name, Image image, RenderDevice* device,
                           uint32_t stage = 0);
    // The same with `surface` (null: none yet), already made from `image`, as its surface.
    // What was held under `name` is handed back, for the caller to reuse or to let go of
    // where that keeps nobody waiting.
    struct Replaced {
        Image image;
        std::unique_ptr<DeviceTexture> surface;
    };
    Replaced ReplaceTexture(const std::string& name, Image image,
                            std::unique_ptr<DeviceTexture> surface, uint32_t stage = 0);

    // Gives the held image `name` a fresh surface on `device` (the others keep theirs).
    // E_INVALIDARG for a null device, E_FAIL when no image of that name is held, else the
    // device's result.
    HRESULT RestoreTexture(const std::string& name, RenderDevice* device);

    // Bytes of the decoded images held, by the manager's own count (width x height x 4).
    [[nodiscard]] size_t HeldImageBytes() const;
    // Marks `name` as used now: the textures used longest ago go first when room is needed.
    void MarkUsed(const std::string& name);
    // Forgets held textures, the one used longest ago first, until the images take at most
    // `budgetBytes`; `keep` is never forgotten (it may be over the budget on its own).
    // Returns how many were forgotten.
    size_t TrimToBudget(size_t budgetBytes, const std::string& keep);

    // Gives every held image a fresh surface on `device`. E_INVALIDARG for a null device;
    // otherwise the first failure of a surface (the others are still made), or S_OK.
    HRESULT RestoreTextures(RenderDevice* device);

    // Releases every surface; the images stay. S_OK.
    HRESULT ReleaseTextureSurfaces();

    // Forgets the texture `name` and its surface. E_FAIL when none of that name is held.
    HRESULT RemoveTexture(const std::string& name);

    // The surface of `name`, or null when the name is not held or has no surface yet.
    [[nodiscard]] DeviceTexture* TextureSurface(const std::string& name) const;

    [[nodiscard]] bool HasTexture(const std::string& name) const;
    // The image held under `name`, or null.
    [[nodiscard]] const Image* HeldTextureImage(const std::string& name) const;
    // The names held, as first loaded, in load order.
    [[nodiscard]] std::vector<std::string> TextureNames() const;
    // Forgets every texture.
    void RemoveAllTextures();

private:
    struct Record;
    [[nodiscard]] Record* Find(const std::string& name) const;

    std::vector<std::unique_ptr<Record>> m_records;
    std::string m_mediaFolder;
    // Counts uses; a record's last use is the count at that moment.
    uint64_t m_useClock = 0;
};

}  // namespace kelo
