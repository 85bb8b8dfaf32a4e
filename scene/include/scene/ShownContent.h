#pragma once
// What a scene shows: the meshes read from one file, the registered textures and the current
// one (decoded when chosen, within a budget), the compare of the current texture with its
// earlier version or with another texture, the notices about files in use, and a reloaded
// texture on its way to its surface a band of rows a frame. It holds no thread and is used on
// its scene's thread only; slow work goes to the jobs its scene hands it. The scene ties it
// to the watching (SceneReload) and fits the camera to the mesh it shows.

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/TextureUploader.h"
#include "mesh/CMeshList.h"
#include "platform/Result.h"
#include "scene/SceneOverlays.h"
#include "scene/TextureCompare.h"

namespace kelo {

namespace platform {
class DecodeWorker;
}
class DeviceTexture;
struct Image;
class RenderDevice;
class TextureManager;

// What last happened to a file in use, for people: "Cskin.bmp reloaded 14:02:31", or why a
// reload failed and what is shown instead. `serial` moves with every new notice.
struct SceneNotice {
    unsigned serial = 0;
    std::string text;
};

class ShownContent {
public:
    // Textures held in `textures`, which must outlive it; `jobs` names the thread slow work
    // runs on at the time of asking (the live reload's worker, or one that works in place).
    ShownContent(TextureManager& textures, std::function<platform::DecodeWorker&()> jobs);
    ~ShownContent();
    ShownContent(const ShownContent&) = delete;
    ShownContent& operator=(const ShownContent&) = delete;

    // The meshes.
    //
    // Replaces the meshes by those read from `path`; the previous ones go before the file is
    // read, whatever the outcome. On failure the list is empty and the reason never empty.
    platform::Result LoadMesh(const std::string& path);
    // Replaces the meshes by `meshes`, read again from the shown mesh file `path`, and says
    // so. False, and nothing changes, when another mesh file is shown now.
    bool ShowReloadedMesh(const std::string& path, std::unique_ptr<CMeshList> meshes);
    // Forgets the mesh: nothing is drawn until the next load.
    void UnloadMesh();
    // True once a mesh has loaded; a later failed load empties the list but leaves it set.
    [[nodiscard]] bool MeshLoaded() const { return m_meshLoaded; }
    // The meshes read (null before the first load).
    [[nodiscard]] const CMeshList* Meshes() const { return m_meshes.get(); }
    // The mesh file chosen last, also when it failed to load; empty before the first load
    // and after UnloadMesh.
    [[nodiscard]] const std::string& MeshPath() const { return m_meshPath; }
    // The mesh drawn, null when there is none.
    [[nodiscard]] const CSkinMesh* ShownMesh() const;
    // Moves with every mesh shown (a load, a reload, an unload).
    [[nodiscard]] MeshGeneration Generation() const { return m_meshGeneration; }
    // The files shown now: the mesh file while its meshes are held, and the current texture.
    [[nodiscard]] std::set<std::string> FilesInUse() const;

    // The textures.
    //
    // Records a scanned directory's textures (null: nothing); a later scan's replace them,
    // the earlier ones let go of except the current one while no selection replaces it.
    void RegisterTextures(const std::vector<std::string>* paths);
    void RegisterTexture(const std::string& path);
    void ForgetTexture(const std::string& path);
    [[nodiscard]] bool IsRegistered(const std::string& path) const;
    [[nodiscard]] const std::vector<std::string>& RegisteredTextures() const {
        return m_textureNames;
    }
    // Makes `path` current: a registered one not held is decoded now (a notice says why when
    // it cannot be) and given a surface on the device. Another texture chosen ends a compare
    // with the earlier version, or with `path`, and lets go of the earlier version.
    void SelectTexture(const std::string& path);
    [[nodiscard]] const std::string& CurrentTexture() const { return m_currentTexture; }
    [[nodiscard]] TextureManager& Textures() const { return m_textures; }
    // The most the decoded images may take, in bytes: kDefaultTextureBudgetMb megabytes
    // unless set (the programs set KELO_TEXTURE_BUDGET_MB's). The textures shown longest ago
    // are forgotten first (decoded again when chosen again); the current texture never is.
    [[nodiscard]] size_t TextureBudget() const { return m_textureBudget; }
    void SetTextureBudget(size_t bytes);
    // Registered textures to decode ahead, once a frame has been drawn since.
    void PrefetchTextures(const std::vector<std::string>& paths);
    // Posts the decodes asked for ahead when a frame has been drawn since they were; with
    // no worker `offToTheSide` they are forgotten (decoded when chosen).
    void StartPrefetches(bool offToTheSide);

    // The device the textures' surfaces are made on (null: none, the surfaces come with the
    // next restore).
    [[nodiscard]] RenderDevice* Device() const { return m_device; }
    void SetDevice(RenderDevice* device) { m_device = device; }
    // Every surface let go of (the held textures', the upload's, the earlier version's);
    // the images stay.
    void ReleaseDeviceTextures();

    // A texture read again.
    //
    // The image of texture `name`, which reaches its surface a band of rows a frame and
    // replaces the held texture once every row is in.
    void ShowReloadedTexture(const std::string& name, Image image);
    // The next band of such an image (every row left, with `all`); true when it replaced
    // the held texture.
    bool ContinueUpload(bool all);
    // True while such an image is on its way band by band.
    [[nodiscard]] bool UploadUnderWay() const { return m_uploader.UnderWay(); }
    // True when texture `path`, as held now, reaches its surface over more than one band.
    [[nodiscard]] bool UploadsInBands(const std::string& path) const;

    // The notices.
    [[nodiscard]] const SceneNotice& LastNotice() const { return m_notice; }
    // The notice's serial as it stood when the last frame was drawn (the 3D view or the UV
    // layout): a frame drawn with what a notice tells of has that notice's serial here or a
    // later one. A swap may come between two frames, so a moved notice alone says nothing of
    // what is on the screen.
    [[nodiscard]] unsigned DrawnNoticeSerial() const { return m_drawnNoticeSerial; }
    void PostNotice(std::string text);
    // A frame has been drawn of what is shown now (the 3D view or the UV layout).
    void FrameDrawn();

    // The compare.
    //
    // True when the current texture's image from before its last reload is held.
    [[nodiscard]] bool HasEarlierVersion() const;
    // Bytes of that image (0: none held).
    [[nodiscard]] size_t EarlierVersionBytes() const;
    bool CompareWithLastSave();
    bool CompareWithTexture(const std::string& path);
    void EndCompare() { m_compare.End(); }
    [[nodiscard]] const TextureCompare& Compare() const { return m_compare; }
    void SetCompareSplit(float share) { m_compare.SetSplit(share); }
    // The texture each side of the split shows on `device` (the current one for a side
    // whose image is not there, as while a save's image goes to its surface).
    [[nodiscard]] UvLayoutTexture CompareSide(RenderDevice* device, bool right);

private:
    // The shown mesh is new: the generation moves. The only place it does.
    void NewMeshShown();
    // Holds the reloaded `image` as texture `name` with a whole surface on the device there
    // is now (none without one), and says so or why not. True when it is held.
    bool HoldReloadedTexture(const std::string& name, Image image);
    // Forgets the textures used longest ago while the decoded images exceed the budget.
    void KeepTexturesInBudget();
    // Holds what a reload of the current texture `name` replaced as its earlier version, in
    // place of the one held before.
    void KeepEarlierVersion(const std::string& name, Image image,
                            std::unique_ptr<DeviceTexture> surface);
    // Lets go of the earlier version (its image freed off to the side).
    void DropEarlierVersion();
    // The earlier version's surface on `device`, made again when it has none there; null
    // when none is held or it cannot be made.
    DeviceTexture* EarlierSurface(RenderDevice* device);

    TextureManager& m_textures;
    std::function<platform::DecodeWorker&()> m_jobs;
    RenderDevice* m_device = nullptr;
    std::unique_ptr<CMeshList> m_meshes;
    std::string m_meshPath;
    bool m_meshLoaded = false;
    // Starts at 1: 0 means no mesh.
    MeshGeneration m_meshGeneration = 1;
    std::vector<std::string> m_textureNames;
    std::string m_currentTexture;
    size_t m_textureBudget;
    std::vector<std::string> m_prefetch;
    bool m_drawnSincePrefetch = false;
    SceneNotice m_notice;
    unsigned m_drawnNoticeSerial = 0;
    // A reloaded texture's surface filled a band of rows a frame, and the surface the last
    // reload replaced, kept for the next one of that size; the spare is let go of with the
    // device's surfaces and when another texture is chosen.
    TextureUploader m_uploader;
    // The current texture as it was before its last reload; null when none is held.
    struct EarlierVersion;
    std::unique_ptr<EarlierVersion> m_earlier;
    TextureCompare m_compare;
};

}  // namespace kelo
