#pragma once
// A scene: what it shows (ShownContent: the mesh, the textures, the compare, the notices), its
// view (SceneView: the camera, the settings and the world matrix) and its overlays
// (SceneOverlays). Its owner makes it with the texture manager it draws from; scenes are
// independent of each other. It holds no thread and no lock and is used on one thread only:
// the live reload its owner may attach (SceneReload) hands it, between two frames and on that
// thread, what was read again on others.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Matrix.h"
#include "framework/ResultCodes.h"
#include "mesh/CMeshList.h"
#include "platform/DecodeWorker.h"
#include "platform/Input.h"
#include "platform/Result.h"
#include "scene/MeshPicker.h"
#include "scene/SceneOverlays.h"
#include "scene/SceneReload.h"
#include "scene/SceneView.h"
#include "scene/ShownContent.h"
#include "scene/TextureCompare.h"

namespace kelo {

struct Image;
class RenderDevice;
class TextureManager;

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
    // Per frame: the view follows the input (SceneView::Update, `seconds` as it says), then
    // ProcessFileChanges. Returns 0.
    HRESULT UpdateFrame(RenderDevice* device, float seconds);
    // Clears to the background and draws the mesh with the view settings. Returns 0.
    HRESULT DrawScene(RenderDevice* device);
    // Replaces the mesh by the one in `path`, and sets the camera's near limit for it (a
    // reload does too); on failure shows the "Error loading SKN file"
    // box with the reason on its second line, leaves the list empty and fails with that
    // reason (never empty). With a live reload attached the path is watched either way.
    platform::Result LoadSkn(std::string path);
    // Records a scanned directory's textures (null: nothing). None is decoded yet: a texture
    // is decoded when it is first made current (SelectTexture) or asked for ahead
    // (PrefetchTextures), so a directory of many large textures opens at once.
    void RegisterTextures(const std::vector<std::string>* paths) {
        m_shown.RegisterTextures(paths);
    }
    // A texture that came into the scanned directory: registered as the scan's are. One
    // registered already changes nothing.
    void RegisterTexture(const std::string& path) { m_shown.RegisterTexture(path); }
    // A texture that left the scanned directory: no longer registered, and what was decoded
    // of it is forgotten, so a file of that name that comes later is read anew. The current
    // texture stays shown until another is chosen.
    void ForgetTexture(const std::string& path) { m_shown.ForgetTexture(path); }
    // Decodes registered textures that are not held, on the decode worker, so that choosing
    // one later shows at once; the decoding starts once a frame has been drawn since. Names
    // not registered, or held already, are left alone.
    void PrefetchTextures(const std::vector<std::string>& paths) {
        m_shown.PrefetchTextures(paths);
    }
    // The most the decoded images may take, in bytes (see ShownContent::TextureBudget).
    void SetTextureBudget(size_t bytes) { m_shown.SetTextureBudget(bytes); }
    // Makes `path` the current texture (watched, with a live reload attached). A registered
    // texture not held yet is decoded now (when it cannot be, LastNotice says why) and given
    // a surface on the device; one held that changed on disk while it was not shown is read
    // again, the last good one showing meanwhile. A name not registered is made current but
    // not decoded here.
    void SelectTexture(std::string path);
    [[nodiscard]] const SceneNotice& LastNotice() const { return m_shown.LastNotice(); }
    // A notice for people about a file in use (a reload that failed, and why).
    void PostNotice(std::string text) { m_shown.PostNotice(std::move(text)); }

    // The live reload that watches this scene's files (null: none; then nothing is watched
    // and the scene's slow work runs in place). It must stay until it is replaced or
    // detached; LiveReload attaches and detaches itself.
    void AttachReload(SceneReload* reload);

    // What the live reload read again, handed over on this thread between two frames:
    // - the meshes of the shown mesh file `path`, which replace the shown ones at once
    //   (camera, rotation and switches stay);
    void ShowReloadedMesh(const std::string& path, std::unique_ptr<CMeshList> meshes);
    // - the image of texture `name`, which reaches its surface a band of rows a frame and
    //   replaces the held texture once every row is in;
    void ShowReloadedTexture(const std::string& name, Image image);
    // - the next band of such an image; true when it replaced the held texture. While one
    //   is on its way (Shown().UploadUnderWay()) no wake-up announces the bands, so the owner
    //   calls ProcessFileChanges again soon meanwhile.
    bool ContinueUpload() { return m_shown.ContinueUpload(false); }

    // The device textures are reloaded onto (null: none, the surfaces come with the next
    // SetupDevice).
    [[nodiscard]] RenderDevice* Device() const { return m_shown.Device(); }
    void SetDevice(RenderDevice* device) { m_shown.SetDevice(device); }

    // The camera, the settings, the world matrix and the drag.
    [[nodiscard]] SceneView& View() { return m_view; }
    [[nodiscard]] const SceneView& View() const { return m_view; }
    // The view's settings and camera, which most callers want of the scene.
    [[nodiscard]] ViewSettings& Settings() { return m_view.Settings(); }
    [[nodiscard]] const ViewSettings& Settings() const { return m_view.Settings(); }
    [[nodiscard]] SceneCamera& Camera() { return m_view.Camera(); }
    [[nodiscard]] const SceneCamera& Camera() const { return m_view.Camera(); }

    // True once a mesh has loaded; a later failed load empties the list but leaves it set.
    [[nodiscard]] bool MeshLoaded() const { return m_shown.MeshLoaded(); }
    // Forgets the mesh: nothing is drawn and no drag starts until the next load.
    void UnloadMesh();
    // The meshes read (null before the first LoadSkn).
    [[nodiscard]] const CMeshList* Meshes() const { return m_shown.Meshes(); }
    // The mesh file chosen last (by LoadSkn), also when it failed to load; empty before the
    // first load and after UnloadMesh.
    [[nodiscard]] const std::string& MeshPath() const { return m_shown.MeshPath(); }

    [[nodiscard]] const std::string& CurrentTexture() const { return m_shown.CurrentTexture(); }
    // The textures the last scan registered.
    [[nodiscard]] const std::vector<std::string>& RegisteredTextures() const {
        return m_shown.RegisteredTextures();
    }
    [[nodiscard]] TextureManager& Textures() const { return m_shown.Textures(); }

    // The face of the shown mesh drawn at (x, y) of the device's viewport, (0, 0) at its
    // top-left, with the transforms the last frame was drawn with. Nothing over the background,
    // and nothing yet while the picker for a newly shown mesh is still being built (on the
    // live reload's worker, for a large mesh over many frames; in place without one);
    // `pending` then says so.
    std::optional<PickHit> PickAt(RenderDevice* device, float x, float y, bool* pending = nullptr);
    // The faces of the shown mesh whose texture triangle holds (u, v) (none while the picker
    // is being built).
    std::vector<int> FacesAtUv(float u, float v);
    // The UV layout: the current texture flat in `view`'s framing (a grey checker when there
    // is none or texturing is off), the current mesh's texture edges over it as lines of the
    // settings' UV line colour with a halo, `pixelScale` device pixels wide. The device's
    // transforms and states are as before afterwards, so the 3D view comes back as it was.
    // Returns 0.
    HRESULT DrawUvLayout(RenderDevice* device, const UvLayoutView& view, float pixelScale = 1.0f);
    // The size of the image the UV layout shows (0 x 0 for the checker).
    void UvLayoutImageSize(int& width, int& height) const;
    // The reloads part of UpdateFrame alone: what the live reload read is shown (see
    // SceneReload::TakeChanges), slow work that finished is taken and the decodes asked for
    // ahead begin; the camera and the world matrix are left alone. True when something
    // finished (the picture may have changed).
    bool ProcessFileChanges();
    // The compare (TextureCompare): the view split by a vertical line, drawn in two passes
    // each clipped to its side. While it is on, DrawScene and DrawUvLayout show the left
    // picture left of the line and the right one right of it, and the line over both.
    //
    // True when the current texture's image from before its last reload is held: each reload
    // of the shown texture keeps the image it replaces (with its surface), in place of the
    // one kept before. It counts against the texture budget and goes only after every other
    // texture but the current one; it goes too when another texture is chosen.
    [[nodiscard]] bool HasEarlierVersion() const { return m_shown.HasEarlierVersion(); }
    // Compares the current texture as it was before its last reload (left) with it as it is
    // (right); a later reload moves what is shown right to the left. False, and nothing
    // changes, when no earlier version is held.
    bool CompareWithLastSave() { return m_shown.CompareWithLastSave(); }
    // Compares the current texture (left) with the registered texture `path` (right),
    // decoded now when it is not held. False, and nothing changes, for the current texture,
    // a name not registered or one that cannot be decoded (LastNotice says why).
    bool CompareWithTexture(const std::string& path) { return m_shown.CompareWithTexture(path); }
    // Back to one picture.
    void EndCompare() { m_shown.EndCompare(); }
    [[nodiscard]] const TextureCompare& Compare() const { return m_shown.Compare(); }
    // Moves the line to `share` of the width (0..1).
    void SetCompareSplit(float share) { m_shown.SetCompareSplit(share); }

    // Moves with every mesh shown (a load, a reload, an unload), so that what was made of or
    // picked on an older one is known stale.
    [[nodiscard]] MeshGeneration ShownMeshGeneration() const { return m_shown.Generation(); }

    // What is shown, for what the calls above do not ask of it.
    [[nodiscard]] const ShownContent& Shown() const { return m_shown; }

private:
    // The thread slow work runs on: the live reload's worker, or in place without one.
    platform::DecodeWorker& Jobs();
    // Tells the live reload which files are in use now: the shown mesh and the current texture.
    void UpdateFilesInUse();
    // Another mesh is shown (a load, a reload, an unload): the camera's near limit is fitted
    // to it. The overlays follow the shown mesh's generation.
    void FitCameraToMesh();
    // The mesh drawn by `drawMesh` twice, each pass clipped to its side of the line with its
    // side's texture (none with texturing off).
    void DrawMeshCompared(RenderDevice& device, const std::function<void()>& drawMesh);
    // The line and its handle over what is drawn.
    void DrawSplitLine(RenderDevice& device) const;

    SceneReload* m_reload = nullptr;
    platform::DecodeWorker m_inPlace{platform::DecodeWorker::InPlace{}};
    SceneView m_view;
    SceneOverlays m_overlays;
    ShownContent m_shown;
};

}  // namespace kelo
