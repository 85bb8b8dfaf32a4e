#include "scene/CSceneManager.h"

#include <algorithm>
#include <cstdlib>

#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "platform/Trace.h"

namespace {
CSceneManager* g_instance = nullptr;

void DeleteSingletonAtExit() {
    platform::OutputDebugText("atexit(): Deleting Singleton\n");
    CSingletonBase* instance = g_instance;
    g_instance = nullptr;
    delete instance;
}
}  // namespace

CSceneManager::CSceneManager() {
    auto event = std::make_unique<platform::Event>(platform::ResetMode::Manual, false);
    // Without an event the watcher drops modified reports and the frame poll never fires.
    if (event->Valid()) {
        m_hFileChangedEvent = std::move(event);
    }
    m_watcher.m_hChangedEvent = m_hFileChangedEvent.get();
}

CSceneManager::~CSceneManager() = default;

CSceneManager* CSceneManager::Instance() {
    if (g_instance == nullptr) {
        g_instance = new CSceneManager();
        std::atexit(DeleteSingletonAtExit);
    }
    return g_instance;
}

HRESULT CSceneManager::ReleaseDeviceTextures() {
    ReleaseTextureSurfaces();
    return S_OK;
}

HRESULT CSceneManager::RemoveCurrentTexture() {
    RemoveTexture(m_strTexture);
    return S_OK;
}

HRESULT CSceneManager::LoadSkn(std::string path) {
    // The previous mesh goes before the new file is read, whatever the outcome.
    if (!m_pMeshes) {
        m_pMeshes = std::make_unique<CMeshList>();
    } else {
        m_pMeshes->Clear();
    }
    if (m_pMeshes->ReadSkn(path) == -1) {
        platform::ShowMessageBox("Error", "Error loading SKN file",
                                 platform::MB_OK | platform::MB_ICONWARNING,
                                 /*ownedByMainWindow=*/true);
    } else {
        // Rotation, distance and world matrix stay: the new mesh shows as the old one did.
        m_bMeshLoaded = true;
    }
    // Watched even when the read failed, so that a file that appears later is seen.
    m_watcher.AddFile(path);
    m_watcher.Start();
    return S_OK;
}

void CSceneManager::SelectTexture(std::string path) {
    m_strTexture = path;
    m_watcher.AddFile(path);
}

void CSceneManager::RegisterTextures(const std::vector<std::string>* paths) {
    if (paths == nullptr) {
        return;
    }
    if (m_textureNames.empty()) {
        m_textureNames = *paths;
        for (const std::string& path : *paths) {
            LoadTexture(path, 0, 0);
        }
        return;
    }
    // A later scan replaces the registered set rather than ignoring it: otherwise the new
    // directory's textures would show only once their files changed on disk. The earlier
    // directory's textures are dropped, except the current one while no selection replaces
    // it; the new ones load from disk now and get surfaces from the RestoreTextures that
    // follows every scan.
    ReleaseTextureSurfaces();
    for (const std::string& old : m_textureNames) {
        const bool stillListed = std::find(paths->begin(), paths->end(), old) != paths->end();
        if (old != m_strTexture || stillListed) {
            RemoveTexture(old);
        }
    }
    m_textureNames = *paths;
    for (const std::string& path : *paths) {
        LoadTexture(path, 0, 0);
    }
}

void CSceneManager::ReloadTexture(std::string name) {
    std::lock_guard lock(m_lock);
    RemoveTexture(name);
    LoadTexture(name, 0, 0);
    // Without a device yet, the surfaces come with the next SetupDevice.
    if (m_pDevice != nullptr) {
        RestoreTextures(m_pDevice);
    }
}

void CSceneManager::SetDragging(bool on, bool keep) {
    m_bDragging = on;
    if (!on && keep) {
        m_fBaseAngleX = m_fAngleX;
        m_fBaseAngleY = m_fAngleY;
    }
}
