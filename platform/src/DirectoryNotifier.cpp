#include "platform/DirectoryNotifier.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace kelo::platform {
namespace {

// File-name changes (create, delete, both halves of a rename), size and last-write changes
// (writes, a close after writing) and attribute changes (touch); the two self events say
// that the watched directory itself went away.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;

}  // namespace

DirectoryNotifier::DirectoryNotifier() {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

DirectoryNotifier::~DirectoryNotifier() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

int DirectoryNotifier::Add(const std::string& dir) {
    if (m_fd < 0 || dir.empty()) {
        return -1;
    }
    const int wd = inotify_add_watch(m_fd, dir.c_str(), kWatchMask);
    return wd >= 0 ? wd : -1;
}

void DirectoryNotifier::Remove(int watchId) {
    if (m_fd >= 0 && watchId >= 0) {
        inotify_rm_watch(m_fd, watchId);
    }
}

DrainResult DirectoryNotifier::Drain() {
    DrainResult result;
    if (m_fd < 0) {
        return result;
    }
    std::map<int, DirectoryChange> byWatch;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* name = buffer + offset + sizeof event;
            offset += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                result.overflow = true;
                continue;
            }
            DirectoryChange& change = byWatch[event.wd];
            change.watchId = event.wd;
            if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                change.ended = true;
            }
            // The kernel drops the watch of a deleted directory by itself but keeps following
            // one that was moved away; callers forget an ended watch, so it goes here.
            if ((event.mask & IN_MOVE_SELF) != 0) {
                inotify_rm_watch(m_fd, event.wd);
            }
            if (event.len > 0) {
                std::string entry(name, strnlen(name, event.len));
                if ((event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
                    change.finished.insert(entry);
                }
                change.names.insert(std::move(entry));
            }
        }
    }
    for (auto& [wd, change] : byWatch) {
        result.changes.push_back(std::move(change));
    }
    return result;
}

}  // namespace kelo::platform
