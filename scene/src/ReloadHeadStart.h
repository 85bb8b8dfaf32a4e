#pragma once
// Reloads of the files in use, begun on the watch thread the moment a save is seen: the parse
// or decode then runs while the frame under way is drawn, and the reload that the UI thread
// posts when it takes the change finds it done. Both run on the one decode worker, which
// runs jobs in posting order, so a reload always comes after the early work of every change
// it answers.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "framework/DecodedRows.h"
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
    // The early read it comes from (ReloadHeadStart::Slot::id); 0 for a read of its own.
    uint64_t readId = 0;
};

// Reads `path` again as a mesh or as a texture into `out`; a texture's rows are told to
// `finished` (when given) as they are decoded.
void ReadForReload(const std::string& path, bool mesh, ReloadResult& out,
                   DecodedRows* finished = nullptr);

class ReloadHeadStart {
public:
    // Any thread: the slot an early read of `path` (as a mesh or not) fills; it replaces an
    // earlier one of that path. The read itself is the caller's to post.
    struct Slot {
        bool mesh = false;
        // Not 0, and another for every early read.
        uint64_t id = 0;
        ReloadResult result;
        // A texture's rows as its decode finishes them; ended when the read is over.
        DecodedRows rows;
        std::atomic<bool> read{false};
    };
    std::shared_ptr<Slot> Begin(const std::string& path, bool mesh);

    // Any thread: the latest early read of `path`, finished or not; null when none is held.
    std::shared_ptr<Slot> Latest(const std::string& path);

    // On the decode worker: the latest early read of `path`, taken, when it was read as the
    // same kind and has finished; otherwise null, and a later one not run yet stays for the
    // reload of the change it was begun for.
    std::shared_ptr<Slot> TakeFinished(const std::string& path, bool mesh);

    // Drops the early reads of every path not in `kept` (files no longer in use).
    void KeepOnly(const std::set<std::string>& kept);

private:
    std::mutex m_lock;
    std::map<std::string, std::shared_ptr<Slot>> m_latest;
    uint64_t m_lastId = 0;
};

}  // namespace kelo
