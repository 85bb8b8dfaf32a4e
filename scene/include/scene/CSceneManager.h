#pragma once
// A scene: the current mesh, the texture names and the current texture, the camera, the
// view settings, and the watcher of the files in use. Its owner makes it with the texture
// manager it draws from; scenes are independent of each other. Everything runs on the UI
// thread; the watch thread reaches the scene only through the watcher's changed-file slot
// and the changed-file event.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DecodeWorker.h"
#include "framework/Matrix.h"
#include "framework/ResultCodes.h"
#include "mesh/CMeshList.h"
#include "platform/Event.h"
#include "platform/Input.h"
#include "scene/MeshPicker.h"
#include "scene/SceneOverlays.h"
#include "scene/SceneView.h"
#include "watch/CSceneFileWatcher.h"

namespace kelo {

class DeviceTexture;
struct Image;
class DecodedRows;
class ReloadQueue;
struct ReloadRead;
class RenderDevice;
class TextureManager;

// What LoadSkn did: `loaded` when the mesh replaced the old one; otherwise `reason` says
// why, for people (never empty then).
struct SknLoadResult {
    bool loaded = false;
    std::string reason;
};

// What last happened to a file in use, for people: "Cskin.bmp reloaded 14:02:31", or why a
// reload failed and what is shown instead. `serial` moves with every new notice.
struct SceneNotice {
    unsigned serial = 0;
    std::string text;
};

class CSceneManager {
public:
    // A scene whose textures are held in `textures`, which must outlive it.
    explicit CSceneManager(TextureManager& textures);
    ~CSceneManager();
    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    // Initial device state and texture surfaces: E_INVALIDARG for a null device, E_FAIL when
    // its caps cannot be read, else 0.
    HRESULT SetupDevice(RenderDevice* device);
    // Every texture surface released; images and names stay. Returns 0.
    HRESULT ReleaseDeviceTextures();
    // The current texture removed from the texture manager. Returns 0.
    HRESULT RemoveCurrentTexture();
    // Per frame: the view follows the input (SceneView::Update, `seconds` as it says), a
    // reload is started for every file the watcher reported, and the reloads that finished
    // are shown. Returns 0.
    HRESULT UpdateFrame(RenderDevice* device, float seconds);
    // Clears to the background and draws the mesh with the view settings. Returns 0.
    HRESULT DrawScene(RenderDevice* device);
    // Replaces the mesh by the one in `path`, and sets the camera's near limit for it (a
    // reload does too); on failure shows the "Error loading SKN file"
    // box with the reason on its second line, leaves the list empty and says why in the
    // result. The path is watched either way.
    SknLoadResult LoadSkn(std::string path);
    // Records a scanned directory's textures (null: nothing). None is decoded yet: a texture
    // is decoded when it is first made current (SelectTexture) or asked for ahead
    // (PrefetchTextures), so a directory of many large textures opens at once.
    void RegisterTextures(const std::vector<std::string>* paths);
    // A texture that came into the scanned directory: registered as the scan's are. One
    // registered already changes nothing.
    void RegisterTexture(const std::string& path);
    // A texture that left the scanned directory: no longer registered, and what was decoded
    // of it is forgotten, so a file of that name that comes later is read anew. The current
    // texture stays shown until another is chosen.
    void ForgetTexture(const std::string& path);
    // Decodes registered textures that are not held, on the decode worker, so that choosing
    // one later shows at once; the decoding starts once a frame has been drawn since. Names
    // not registered, or held already, are left alone.
    void PrefetchTextures(const std::vector<std::string>& paths);
    // The most the decoded images may take, in bytes: kDefaultTextureBudgetMb megabytes
    // unless set (the programs set KELO_TEXTURE_BUDGET_MB's). The textures shown longest ago are
    // forgotten first (decoded again when chosen again); the current texture is never forgotten.
    [[nodiscard]] size_t TextureBudget() const { return m_textureBudget; }
    void SetTextureBudget(size_t bytes);
    // Makes `path` the current texture and watches it. A registered texture not yet decoded
    // is decoded now, and given a surface on the device (when it cannot be decoded,
    // LastNotice says why); other names are not loaded here.
    void SelectTexture(std::string path);
    // Answers a change of file `path` on disk: the shown mesh is parsed again, the current
    // texture decoded again, both away from this thread, one read at a time per file; the
    // result replaces what is shown only when whole (a later UpdateFrame) and when the file
    // did not change again meanwhile. A file that fails keeps the last good one on screen,
    // with no box, and says why in LastNotice once the file has stayed so for the watcher's
    // change settle time. A held texture not shown is decoded again when it is next chosen.
    // Other files are left alone.
    void ReloadFile(const std::string& path);
    // The texture part of ReloadFile: `name` decoded off the UI thread, then swapped in under
    // the scene's lock with a surface on the current device.
    void ReloadTexture(const std::string& name);
    // Reloads started and not yet shown or refused.
    [[nodiscard]] int PendingReloads() const { return m_loader.Unfinished(); }
    // Waits up to `timeoutMs` until the reloads started have done their decoding; the next
    // UpdateFrame shows them. For tools and tests that draw single frames.
    bool WaitForReloads(int timeoutMs) const { return m_loader.WaitForWork(timeoutMs); }
    [[nodiscard]] const SceneNotice& LastNotice() const { return m_notice; }

    // The device textures are reloaded onto (null: none, the surfaces come with the next
    // SetupDevice).
    [[nodiscard]] RenderDevice* Device() const { return m_device; }
    void SetDevice(RenderDevice* device) { m_device = device; }

    // The camera, the settings, the world matrix and the drag.
    [[nodiscard]] SceneView& View() { return m_view; }
    [[nodiscard]] const SceneView& View() const { return m_view; }
    // The view's settings and camera, which most callers want of the scene.
    [[nodiscard]] ViewSettings& Settings() { return m_view.Settings(); }
    [[nodiscard]] const ViewSettings& Settings() const { return m_view.Settings(); }
    [[nodiscard]] SceneCamera& Camera() { return m_view.Camera(); }
    [[nodiscard]] const SceneCamera& Camera() const { return m_view.Camera(); }

    // True once a mesh has loaded; a later failed load empties the list but leaves it set.
    [[nodiscard]] bool MeshLoaded() const { return m_meshLoaded; }
    // Forgets the mesh: nothing is drawn and no drag starts until the next load.
    void UnloadMesh();
    // The meshes read (null before the first LoadSkn).
    [[nodiscard]] const CMeshList* Meshes() const { return m_meshes.get(); }
    // The mesh file chosen last (by LoadSkn), also when it failed to load; empty before the
    // first load and after UnloadMesh.
    [[nodiscard]] const std::string& MeshPath() const { return m_meshPath; }

    [[nodiscard]] const std::string& CurrentTexture() const { return m_currentTexture; }
    // The textures the last scan registered.
    [[nodiscard]] const std::vector<std::string>& RegisteredTextures() const {
        return m_textureNames;
    }
    [[nodiscard]] TextureManager& Textures() const { return m_textures; }

    [[nodiscard]] const CSceneFileWatcher& Watcher() const { return m_watcher; }
    [[nodiscard]] CSceneFileWatcher& Watcher() { return m_watcher; }
    // Signalled by the watcher when a file in use changed (null if it could not be made).
    [[nodiscard]] platform::Event* FileChangedEvent() const { return m_fileChangedEvent.get(); }

    // The face of the shown mesh drawn at (x, y) of the device's viewport, (0, 0) at its
    // top-left, with the transforms the last frame was drawn with. Nothing over the background,
    // and nothing yet while the picker for a newly shown mesh is still being built (on the
    // decode worker, for a large mesh over many frames); `pending` then says so.
    std::optional<PickHit> PickAt(RenderDevice* device, float x, float y, bool* pending = nullptr);
    // The faces of the shown mesh whose texture triangle holds (u, v) (none while the picker
    // is being built).
    std::vector<int> FacesAtUv(float u, float v);
    // The UV layout: the current texture flat in `view`'s framing (a grey checker when there
    // is none or texturing is off), the current mesh's texture triangles over it as white
    // lines with a dark edge. The device's transforms and states are as before afterwards, so
    // the 3D view comes back as it was. Returns 0.
    HRESULT DrawUvLayout(RenderDevice* device, const UvLayoutView& view);
    // The size of the image the UV layout shows (0 x 0 for the checker).
    void UvLayoutImageSize(int& width, int& height) const;
    // The reloads part of UpdateFrame alone: the files the watcher reported are reloaded and
    // what finished is swapped in; the camera and the world matrix are left alone. True when
    // something finished (the picture may have changed).
    bool ProcessFileChanges();
    // `wake` is called from the watch thread when a file changed and from the decode worker
    // when a decode finished, so that the owner's UI thread can run ProcessFileChanges at
    // once rather than at its next frame. Null: nobody is called; once this returns, the one
    // set before is never called again.
    // With a wake-up set, a save of a file in use is also read at once, on the decode worker,
    // while the frame under way is drawn; the reload the frame then starts finds it read.
    void SetWakeUp(const std::function<void()>& wake);
    // Moves with every mesh shown (a load, a reload, an unload), so that what was made of or
    // picked on an older one is known stale.
    [[nodiscard]] MeshGeneration ShownMeshGeneration() const { return m_meshGeneration; }

private:
    // Any thread: posts a read of `path` unless one waiting, or one of the file as it is now,
    // answers the change.
    void RequestRead(const std::string& path, bool mesh);
    // The finished read `read` (when it is still the one to show) swapped in, or its failure
    // held until the file has stayed unchanged.
    void ShowRead(const std::shared_ptr<ReloadRead>& read);
    void ShowReloadedMesh(ReloadRead& read);
    void ShowReloadedTexture(ReloadRead& read);
    // Says why `read` failed once its file has stayed as the read found it for the change
    // settle time; a later change of it says nothing.
    void HoldFailure(const ReloadRead& read, std::string text);
    // Fills the next band of rows of m_upload's surface (every row left, with `all`); once
    // the last is in, the texture replaces the held one. True when it did.
    bool ContinueUpload(bool all);
    // True when texture `path`, as held now, reaches its surface over more than one band.
    bool UploadsInBands(const std::string& path) const;
    // Holds the reloaded `image` as texture `name` with a whole surface on the device there
    // is now (none without one: it comes with the next restore), and says so or why not.
    // True when it is held.
    bool HoldReloadedTexture(const std::string& name, Image image);
    // m_spareSurface when it is `width` x `height` on the device there is now; else null.
    std::unique_ptr<DeviceTexture> TakeSpareSurface(int width, int height);
    // Makes `surface` the spare unless there is one already.
    void KeepAsSpare(std::unique_ptr<DeviceTexture> surface);
    // The surface holding the first rows of the `width` x `height` image that early read
    // `readId` of texture `name` gave, put there while it was decoded; their count in `rows`.
    // Null (rows 0) when none are.
    std::unique_ptr<DeviceTexture> TakeEarlyRows(const std::string& name, uint64_t readId,
                                                 int width, int height, int& rows);
    // While early read `readId` of texture `name` decodes, until it ends or `until`: puts the
    // rows it has finished (`rows`) on a surface as they come, kept in m_earlyRows, so that
    // the reload that shows it has only the last ones left to upload.
    void UploadRowsWhileRead(const std::string& name, uint64_t readId, const DecodedRows& rows,
                             std::chrono::steady_clock::time_point until);
    void Notify(std::string text);
    // Tells the watcher which files are in use now: the shown mesh and the current texture.
    void UpdateFilesInUse();
    [[nodiscard]] bool IsRegistered(const std::string& path) const;
    // The mesh shown, null when there is none.
    [[nodiscard]] const CSkinMesh* ShownMesh() const;
    // The shown mesh is new: every overlay made of the one before is stale.
    void NewMeshShown() { ++m_meshGeneration; }
    // Forgets the textures used longest ago while the decoded images exceed the budget.
    void KeepTexturesInBudget();
    // Posts the prefetches asked for, once a frame has been drawn since they were.
    void StartPrefetches();

    TextureManager& m_textures;
    RenderDevice* m_device = nullptr;
    // Declared before the watcher so that it outlives the watcher's workers, which signal it.
    std::unique_ptr<platform::Event> m_fileChangedEvent;
    CSceneFileWatcher m_watcher;
    std::vector<std::string> m_textureNames;
    std::unique_ptr<CMeshList> m_meshes;
    std::string m_meshPath;
    bool m_meshLoaded = false;
    // Starts at 1: 0 means no mesh.
    MeshGeneration m_meshGeneration = 1;
    SceneView m_view;
    SceneOverlays m_overlays;
    std::string m_currentTexture;
    std::mutex m_lock;
    SceneNotice m_notice;
    size_t m_textureBudget;
    std::vector<std::string> m_prefetch;
    bool m_drawnSincePrefetch = false;
    // A reloaded texture whose surface is filled a band of rows a frame, so that no frame waits
    // for a large one's whole upload (4096 x 4096 took 60 to 80 ms); null when none is.
    struct BandedUpload;
    std::unique_ptr<BandedUpload> m_upload;
    // The surface the last reload replaced, filled by the next one of that size: making a
    // surface took longer than filling it. Let go with the device's surfaces and when another
    // texture is chosen.
    std::unique_ptr<DeviceTexture> m_spareSurface;
    // A reload's first rows, on a surface of their own, put there while it was decoded.
    struct EarlyRows;
    std::unique_ptr<EarlyRows> m_earlyRows;
    // How long the last reload's read of a texture [0] and of a mesh [1] took (0: none yet):
    // a frame waits only for a read that should end within its wait.
    double m_lastReadMs[2] = {0.0, 0.0};
    // The reads of saved files in use; the decode worker's jobs use it, so it comes before
    // the worker.
    std::unique_ptr<ReloadQueue> m_reloads;
    // Declared last: it goes first, so no decoding outlives the scene.
    platform::DecodeWorker m_loader;
};

}  // namespace kelo
