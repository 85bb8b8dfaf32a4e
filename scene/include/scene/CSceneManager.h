#pragma once
// The one scene of the process: the current mesh, the texture names and the current
// texture, camera and rotation, the render switches and the background colour, and the
// watcher of the files in use. Everything runs on the UI thread; the watch thread reaches
// the scene only through `m_watcher`'s changed-file slot and `m_hFileChangedEvent`.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Matrix.h"
#include "framework/ResultCodes.h"
#include "mesh/CMeshList.h"
#include "platform/Event.h"
#include "platform/Input.h"
#include "scene/CSingletonBase.h"
#include "watch/CSceneFileWatcher.h"

class RenderDevice;

class CSceneManager : public CSingletonBase {
public:
    // Public so that tests can make scenes of their own; the program uses Instance().
    CSceneManager();
    ~CSceneManager() override;
    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    // The one instance, made on first use; an exit-list entry traces
    // "atexit(): Deleting Singleton\n" and deletes it at process exit.
    static CSceneManager* Instance();

    // Initial device state and texture surfaces: E_INVALIDARG for a null device, E_FAIL when
    // its caps cannot be read, else 0. `hWnd` is not used.
    HRESULT SetupDevice(void* hWnd, RenderDevice* device);
    // Every texture surface released; images and names stay. Returns 0.
    HRESULT ReleaseDeviceTextures();
    // The current texture removed from the texture manager. Returns 0.
    HRESULT RemoveCurrentTexture();
    // Per frame: world matrix read back, arrow keys, view from the distance, drag rotation,
    // at most one texture reload from the watcher. `seconds` is not used. Returns 0.
    HRESULT UpdateFrame(RenderDevice* device, float seconds);
    // Clears to the background and draws the mesh with the switches. Returns 0.
    HRESULT DrawScene(RenderDevice* device);
    // Replaces the mesh by the one in `path`; on failure shows the "Error loading SKN file"
    // box and leaves the list empty. The path is watched either way. Returns 0.
    HRESULT LoadSkn(std::string path);
    // Records and loads a scanned directory's textures (null: nothing).
    void RegisterTextures(const std::vector<std::string>* paths);
    // Makes `path` the current texture and watches it; it is not loaded here.
    void SelectTexture(std::string path);
    void SetDragging(bool on, bool keep);
    // Reloads texture `name` from its file onto the current device, under `m_lock`.
    void ReloadTexture(std::string name);

    RenderDevice* m_pDevice = nullptr;
    // Declared before the watcher so that it outlives the watcher's workers, which signal it.
    std::unique_ptr<platform::Event> m_hFileChangedEvent;
    CSceneFileWatcher m_watcher;
    std::vector<std::string> m_textureNames;
    std::unique_ptr<CMeshList> m_pMeshes;
    bool m_bMeshLoaded = false;
    bool m_bDragging = false;
    bool m_bAppActive = true;
    bool m_bWireOverlay = false;
    bool m_bFlat = false;
    bool m_bGouraud = true;
    bool m_bTexturing = true;
    std::string m_strTexture;
    uint32_t m_clrBackground = 0x00009FFA;
    platform::ScreenPoint m_ptDragStart;
    Matrix m_matWorld = IdentityMatrix();
    float m_fDistance = 2.0f;
    float m_fAngleX = 0.0f;
    float m_fAngleY = 0.0f;
    float m_fBaseAngleX = 0.0f;
    float m_fBaseAngleY = 0.0f;
    std::mutex m_lock;
};

// Radians of rotation per pixel of drag.
inline constexpr float kDragRadiansPerPixel = 3.1415927f * 0.00390625f;
// Camera step per wheel message and per frame with an arrow key down.
inline constexpr float kZoomStep = 0.1f;

// The world matrix of a drag: RotY(angleY) x RotX(angleX), the Y rotation applied first.
[[nodiscard]] Matrix BuildSceneWorldMatrix(float angleX, float angleY);
// The camera on +Z at `distance` looking at the origin with +X up. E_INVALIDARG (and `out`
// untouched) when the distance is within 1e-6 of 0.
HRESULT BuildSceneViewMatrix(float distance, Matrix& out);
