#pragma once
// The reads of files in use that changed on disk, at most one waiting per file. A save seen on
// the watch thread starts its read at once on the decode worker, while the frame under way is
// drawn, and the frame that takes the change finds it under way or done instead of starting
// another. A newer change of a file joins the read still waiting for it; once that read has
// begun, the change makes it void: a read whose file changed again before it was shown is let
// go of, never shown, and another read follows. A file that leaves use has its reads called
// off and is marked stale, to be read again when it is shown.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/TextureImage.h"
#include "mesh/CMeshList.h"
#include "platform/FileVersion.h"

namespace kelo {

// What reading a changed file gave: a mesh list for a mesh, an image for a texture.
struct ReloadResult {
    bool ok = false;
    std::unique_ptr<CMeshList> meshes;
    Image image;
    std::string why;
    // How long the read took.
    double readMs = 0.0;
};

// Reads `path` again as a mesh or as a texture into `out`.
void ReadForReload(const std::string& path, bool mesh, ReloadResult& out);

// One read of a file, from the change that asked for it to the frame that shows it.
struct ReloadRead {
    std::string path;
    bool mesh = false;
    ReloadResult result;
    // What the file was as the read began (when it could be looked at).
    bool versioned = false;
    platform::FileVersion version;
};

class ReloadQueue {
public:
    using Clock = std::chrono::steady_clock;

    using Read = ReloadRead;

    // `discard` lets go of what a dropped read held, away from the calling thread.
    // How a read reads its file, on the decode worker: ReadForReload of its path into its
    // result.
    using Reader = std::function<void(Read& read)>;

    // `discard` lets go of what a dropped read held, away from the calling thread. `reader`
    // reads each file (ReadForReload when empty); one that wraps it can hold a read while it
    // is under way, as a long read would be.
    explicit ReloadQueue(std::function<void(std::shared_ptr<void>)> discard, Reader reader = {});

    // Any thread: `path` changed on disk and is read as a mesh or a texture. Returns the read
    // to post (its work is Run), or null when a read waiting already answers the change, or
    // one begun, finished or shown read the file as it is now.
    std::shared_ptr<Read> Request(const std::string& path, bool mesh);
    // On the decode worker: reads the file unless the read was called off before it began.
    // A read whose file changed meanwhile, or that a later change or a call-off made void
    // while it ran, is let go of here and now.
    void Run(const std::shared_ptr<Read>& read);
    // `read` when it finished and is still the one to show (the file's entry then remembers
    // what was shown); otherwise null.
    std::shared_ptr<Read> TakeFinished(const std::shared_ptr<Read>& read);

    // Any thread: the latest read of `path`, waiting, under way or finished; null when none.
    std::shared_ptr<Read> Latest(const std::string& path);
    // Whether a read of `path` is waiting or under way.
    bool Pending(const std::string& path);

    // Calls off the reads of every file not in `kept` (files no longer in use); a file whose
    // change was then never shown is marked stale.
    void KeepOnly(const std::set<std::string>& kept);
    // Forgets every read of `path`, which has just been read whole another way.
    void Forget(const std::string& path);
    // `path` changed while it was not shown, or its read was called off: it is read again
    // when it is shown. TakeStale tells whether it was marked, and clears the mark.
    void MarkStale(const std::string& path);
    bool TakeStale(const std::string& path);

    // The failed `read` says `text` at `due`, once its file has stayed as the read found it
    // until then; a later change of the file drops it unsaid.
    void HoldFailure(const Read& read, std::string text, Clock::time_point due);
    // The texts of the held failures due by `now` whose files did not change; the others due
    // are dropped.
    std::vector<std::string> DueFailures(Clock::time_point now);
    // True while a failure is held, due or not.
    [[nodiscard]] bool HoldsFailures();

private:
    struct Entry {
        // Posted and not begun; begun and not over; over and not shown yet.
        std::shared_ptr<Read> waiting;
        std::shared_ptr<Read> running;
        std::shared_ptr<Read> finished;
        // What the last read that was shown read (its failure counts as shown).
        bool answered = false;
        platform::FileVersion answeredVersion;
        // A failure held until the file has stayed unchanged for a while.
        bool holding = false;
        std::string failure;
        Clock::time_point failureDue;
        platform::FileVersion failureVersion;
    };
    // With m_lock held: lets go of `read` away from this thread.
    void DropLocked(std::shared_ptr<Read>& read);

    std::function<void(std::shared_ptr<void>)> m_discard;
    Reader m_read;
    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
    std::set<std::string> m_stale;
};

}  // namespace kelo
