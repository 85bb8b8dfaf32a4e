#include "scene/CSceneManager.h"

#include <algorithm>

#include "framework/TextureManager.h"
#include "platform/MessageBox.h"

namespace kelo {

CSceneManager::CSceneManager(TextureManager& textures) : m_textures(textures) {
    auto event = std::make_unique<platform::Event>(platform::ResetMode::Manual, false);
    // Without an event the watcher drops modified reports and the frame poll never fires.
    if (event->Valid()) {
        m_fileChangedEvent = std::move(event);
    }
    m_watcher.m_hChangedEvent = m_fileChangedEvent.get();
}

CSceneManager::~CSceneManager() = default;

HRESULT CSceneManager::ReleaseDeviceTextures() {
    m_textures.ReleaseTextureSurfaces();
    return S_OK;
}

HRESULT CSceneManager::RemoveCurrentTexture() {
    m_textures.RemoveTexture(m_currentTexture);
    return S_OK;
}

SknLoadResult CSceneManager::LoadSkn(std::string path) {
    // The previous mesh goes before the new file is read, whatever the outcome.
    if (!m_meshes) {
        m_meshes = std::make_unique<CMeshList>();
    } else {
        m_meshes->Clear();
    }
    SknLoadResult result;
    SknReport report;
    if (m_meshes->ReadSkn(path, &report) == -1) {
        result.reason = report.whyFailed.empty() ? "not a valid SKN file" : report.whyFailed;
        platform::ShowMessageBox("Error", "Error loading SKN file",
                                 platform::MB_OK | platform::MB_ICONWARNING,
                                 /*ownedByMainWindow=*/true);
    } else {
        // Rotation, distance and world matrix stay: the new mesh shows as the old one did.
        m_meshLoaded = true;
        result.loaded = true;
    }
    // Watched even when the read failed, so that a file that appears later is seen.
    m_watcher.AddFile(path);
    m_watcher.Start();
    return result;
}

void CSceneManager::UnloadMesh() {
    m_meshes.reset();
    m_meshLoaded = false;
}

void CSceneManager::SelectTexture(std::string path) {
    m_currentTexture = path;
    m_watcher.AddFile(path);
}

void CSceneManager::RegisterTextures(const std::vector<std::string>* paths) {
    if (paths == nullptr) {
        return;
    }
    if (m_textureNames.empty()) {
        m_textureNames = *paths;
        for (const std::string& path : *paths) {
            m_textures.LoadTexture(path, 0, 0);
        }
        return;
    }
    // A later scan replaces the registered set rather than ignoring it: otherwise the new
    // directory's textures would show only once their files changed on disk. The earlier
    // directory's textures are dropped, except the current one while no selection replaces
    // it; the new ones load from disk now and get surfaces from the RestoreTextures that
    // follows every scan.
    m_textures.ReleaseTextureSurfaces();
    for (const std::string& old : m_textureNames) {
        const bool stillListed = std::find(paths->begin(), paths->end(), old) != paths->end();
        if (old != m_currentTexture || stillListed) {
            m_textures.RemoveTexture(old);
        }
    }
    m_textureNames = *paths;
    for (const std::string& path : *paths) {
        m_textures.LoadTexture(path, 0, 0);
    }
}

void CSceneManager::ReloadTexture(std::string name) {
    std::lock_guard lock(m_lock);
    m_textures.RemoveTexture(name);
    m_textures.LoadTexture(name, 0, 0);
    // Without a device yet, the surfaces come with the next SetupDevice.
    if (m_device != nullptr) {
        m_textures.RestoreTextures(m_device);
    }
}

void CSceneManager::SetDragging(bool on, bool keep) {
    m_dragging = on;
    if (!on && keep) {
        m_camera.KeepAngles();
    }
}

}  // namespace kelo
