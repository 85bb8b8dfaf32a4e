/*
 * Runs a test body in a forked child whose directory accepts a limited number of bytes. The child
 * sets up the limit, runs the body, sends its text through a pipe and cleans up; the parent reads
 * the pipe to its end and then reaps the child. The exit status tells the parent how to take that
 * text: as the reason for a skip, or as the failures found. Limits and mounts are made after the
 * fork, so the test process itself keeps its own.
 */
#include "LimitedSpace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The child's exit status for a limit that could not be set up; the parent then stores the piped
// text in skipped instead of failures.
constexpr int kSkipped = 77;

// The text sits in the stream's buffer until the flush, so a refusal by the kernel shows only
// after it.
bool WriteText(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// A mount namespace of this process's own, whose mounts nobody else sees: as root at once,
// else in a user namespace of its own where the kernel allows one.
std::string PrivateMounts() {
    if (unshare(CLONE_NEWNS) != 0) {
        // Read before the second unshare: inside a new user namespace without id maps, these calls
        // no longer return the outer ids that the maps need.
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("no private mount namespace here: ") + std::strerror(errno);
        }
        // An unprivileged process may write gid_map only once setgroups is denied, so this comes
        // first.
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
            return "the user namespace takes no id map";
        }
    }
    // A new mount namespace can still share mount events with the one it was copied from; without
    // this the tmpfs could appear outside.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace

const char* SpaceLimitName(SpaceLimit limit) {
    return limit == SpaceLimit::FullFileSystem ? "a full file system" : "a file-size limit";
}

LimitedRun RunWithLimitedSpace(SpaceLimit limit, size_t bytes,
                               const std::function<std::string(const fs::path&)>& body) {
    LimitedRun run;
    int report[2];
    if (pipe(report) != 0) {
        run.failures = "no pipe";
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        run.failures = "no child process";
        return run;
    }
    if (child == 0) {
        close(report[0]);
        const auto say = [&](const std::string& text) {
            const ssize_t ignored = write(report[1], text.data(), text.size());
            (void)ignored;
        };
        std::string base = (fs::temp_directory_path() / "kelo-space-XXXXXX").string();
        if (mkdtemp(base.data()) == nullptr) {
            say("no temporary directory");
            _exit(1);
        }
        // Taken after mkdtemp, which replaces the XXXXXX in base in place.
        const fs::path dir = base;
        int status = 0;
        if (limit == SpaceLimit::FullFileSystem) {
            const std::string why = PrivateMounts();
            // The mount is tried only when why is empty, so the message below reports either the
            // namespace's reason or the mount's errno.
            if (!why.empty() || mount("tmpfs", base.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                      ("size=" + std::to_string(bytes)).c_str()) != 0) {
                say(!why.empty() ? why
                                 : std::string("cannot mount a tmpfs: ") + std::strerror(errno));
                // Nothing has been put in the directory yet, so rmdir is enough. Leaving by _exit
                // keeps the child from running the exit handlers and flushing the stdio buffers
                // copied from the test process.
                rmdir(base.c_str());
                _exit(kSkipped);
            }
            say(body(dir));
            // A lazy detach works even when the body left a file open in the tmpfs; the bare
            // directory is removed below.
            umount2(base.c_str(), MNT_DETACH);
        } else {
            // This limit is for regular files, so the report pipe is not cut short by it.
            const rlimit size{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) {
                say(std::string("cannot set a file-size limit: ") + std::strerror(errno));
                status = kSkipped;
            } else {
                say(body(dir));
            }
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        _exit(status);
    }
    // While the parent held this end open, the read loop would never see the end of the pipe.
    close(report[1]);
    std::string text;
    char buffer[4096];
    // Read to the end before waitpid: a report larger than the pipe's buffer would otherwise block
    // the child in write while the parent waited for it.
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) {
        run.skipped = text;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The number is the raw wait status, so a child that left with _exit(1) is shown as 256.
        run.failures = text + " (the child ended with status " + std::to_string(status) + ")";
    } else {
        run.failures = text;
    }
    return run;
}
