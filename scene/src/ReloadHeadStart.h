#pragma once
// Reloads of the files in use, begun on the watch thread the moment a save is seen: the parse
// or decode then runs while the frame under way is drawn, and the reload that the UI thread
// posts when it takes the change finds it done. Both run on the one decode worker, which
// runs jobs in posting order, so a reload always comes after the early work of every change
// it answers.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "framework/TextureImage.h"
#include "mesh/CMeshList.h"

namespace kelo {

// What reading a changed file gave: a mesh list for a mesh, an image for a texture.
struct ReloadResult {
    bool ok = false;
    std::unique_ptr<CMeshList> meshes;
    SknReport report;
    Image image;
    std::string why;
    // How long the read took.
    double readMs = 0.0;
};

// Reads `path` again as a mesh or as a texture into `out`.
void ReadForReload(const std::string& path, bool mesh, ReloadResult& out);

class ReloadHeadStart {
public:
    // Any thread: the slot an early read of `path` (as a mesh or not) fills; it replaces an
    // earlier one of that path. The read itself is the caller's to post.
    struct Slot {
        bool mesh = false;
        ReloadResult result;
        std::atomic<bool> read{false};
    };
    std::shared_ptr<Slot> Begin(const std::string& path, bool mesh);

    // On the decode worker: the latest early read of `path`, taken, when it was read as the
    // same kind and has finished; otherwise null, and a later one not run yet stays for the
    // reload of the change it was begun for.
    std::shared_ptr<Slot> TakeFinished(const std::string& path, bool mesh);

    // Drops the early reads of every path not in `kept` (files no longer in use).
    void KeepOnly(const std::set<std::string>& kept);

private:
    std::mutex m_lock;
    std::map<std::string, std::shared_ptr<Slot>> m_latest;
};

}  // namespace kelo
