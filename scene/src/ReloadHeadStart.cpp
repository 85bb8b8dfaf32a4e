/*
 * Reads a mesh or texture file into a timed result, and keeps the newest slot for each path. Begin
 * registers a slot, Latest looks it up, and TakeFinished hands it over once its read flag is set.
 * One lock covers the map and the id counter; ReadForReload takes no lock.
 */
#include "ReloadHeadStart.h"

#include <chrono>

#include "framework/TextureManager.h"

namespace kelo {

void ReadForReload(const std::string& path, bool mesh, ReloadResult& out,
                   DecodedRows* finished) {
    const auto start = std::chrono::steady_clock::now();
    // Only a texture read is given `finished`; a mesh read ignores it.
    if (mesh) {
        out.meshes = std::make_unique<CMeshList>();
        out.ok = out.meshes->ReadSkn(path, &out.report) != -1;
    } else {
        out.ok = TextureManager::DecodeTextureFile(path, out.image, &out.why, finished);
    }
    out.readMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::shared_ptr<ReloadHeadStart::Slot> ReloadHeadStart::Begin(const std::string& path,
                                                              bool mesh) {
    auto slot = std::make_shared<Slot>();
    slot->mesh = mesh;
    std::lock_guard lock(m_lock);
    slot->id = ++m_lastId;
    slot->result.readId = slot->id;
    // Replaces an earlier slot for the path, which lives on while anyone still holds it.
    m_latest[path] = slot;
    return slot;
}

std::shared_ptr<ReloadHeadStart::Slot> ReloadHeadStart::Latest(const std::string& path) {
    std::lock_guard lock(m_lock);
    const auto found = m_latest.find(path);
    return found == m_latest.end() ? nullptr : found->second;
}

std::shared_ptr<ReloadHeadStart::Slot> ReloadHeadStart::TakeFinished(const std::string& path,
                                                                     bool mesh) {
    std::lock_guard lock(m_lock);
    const auto found = m_latest.find(path);
    if (found == m_latest.end() || !found->second->read) {
        return nullptr;
    }
    std::shared_ptr<Slot> slot = std::move(found->second);
    // A finished slot leaves the map even when its kind is the wrong one and the caller gets null.
    m_latest.erase(found);
    return slot->mesh == mesh ? slot : nullptr;
}

void ReloadHeadStart::KeepOnly(const std::set<std::string>& kept) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_latest, [&](const auto& entry) { return kept.count(entry.first) == 0; });
}

}  // namespace kelo
