#pragma once
// What a scene asks of the live reload its owner attaches to it (LiveReload, in reload/). The
// scene itself holds no thread, no lock and no watcher: a scene with nothing attached (as
// kelotool's) shows what it is given and never looks at its files again.

#include <set>
#include <string>

namespace kelo {

namespace platform {
class DecodeWorker;
}

class SceneReload {
public:
    virtual ~SceneReload() = default;

    // `path` is in the scene now (a mesh loaded, a texture made current): watched from now
    // on; with `start`, the watching begins if it has not yet.
    virtual void Watch(const std::string& path, bool start) = 0;
    // The files shown now: the mesh and the current texture.
    virtual void SetFilesInUse(const std::set<std::string>& paths) = 0;
    // `path` has just been read whole by the scene: what was read of it before is no use.
    virtual void Forget(const std::string& path) = 0;
    // True when `path` changed on disk while it was not shown (and forgets that it did).
    virtual bool TakeStale(const std::string& path) = 0;
    // Reads `path` again as it is now, for the scene to show when whole.
    virtual void Reload(const std::string& path) = 0;
    // Between two frames, on the scene's thread: the changes seen are read and what has been
    // read is handed to the scene. True when the picture may have changed.
    virtual bool TakeChanges() = 0;
    // The thread the scene's own slow work runs on (a picker built, textures decoded ahead,
    // what was replaced freed).
    virtual platform::DecodeWorker& Jobs() = 0;
};

}  // namespace kelo
