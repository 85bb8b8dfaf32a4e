#include "ChildFrame.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/ShownName.h"

using kelo::platform::ShownName;

namespace {

std::atomic<pid_t> g_child{0};

// What crosses the pipe ahead of a frame's strings and pixels.
struct Header {
    int32_t failure;
    int32_t width;
    int32_t height;
    uint32_t errorBytes;
    uint32_t textureProblemBytes;
    uint64_t rgbaBytes;
};

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendFrame(int fd, const SceneFrame& frame) {
    const Header header{static_cast<int32_t>(frame.failure),
                        frame.width,
                        frame.height,
                        static_cast<uint32_t>(frame.error.size()),
                        static_cast<uint32_t>(frame.textureProblem.size()),
                        frame.rgba.size()};
    return WriteAll(fd, &header, sizeof header) &&
           WriteAll(fd, frame.error.data(), frame.error.size()) &&
           WriteAll(fd, frame.textureProblem.data(), frame.textureProblem.size()) &&
           WriteAll(fd, frame.rgba.data(), frame.rgba.size());
}

bool ReceiveFrame(int fd, SceneFrame& frame) {
    Header header{};
    if (!ReadAll(fd, &header, sizeof header)) {
        return false;
    }
    frame.failure = static_cast<SceneFrame::Failure>(header.failure);
    frame.width = header.width;
    frame.height = header.height;
    frame.error.resize(header.errorBytes);
    frame.textureProblem.resize(header.textureProblemBytes);
    frame.rgba.resize(header.rgbaBytes);
    if (!ReadAll(fd, frame.error.data(), frame.error.size()) ||
        !ReadAll(fd, frame.textureProblem.data(), frame.textureProblem.size()) ||
        !ReadAll(fd, frame.rgba.data(), frame.rgba.size())) {
        return false;
    }
    // One line, whatever the renderer's own messages hold.
    for (std::string* text : {&frame.error, &frame.textureProblem}) {
        for (char& c : *text) {
            c = c == '\n' ? ' ' : c;
        }
    }
    return true;
}

// What the child does first, `fd` its end of the channel to the parent; returns the
// descriptor that end has now. The parent says how the child ended, in one line: the
// driver's own complaints are not passed on, and the CPU limit's signal ends the child as
// the kernel would. No other descriptor of the parent's stays open in the child.
int BecomeChild(int fd) {
    // A child left behind by a parent that was stopped would run on to its own limits.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) {
        _exit(1);
    }
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDERR_FILENO);
    }
    constexpr int kChannel = 3;
    if (fd != kChannel && dup2(fd, kChannel) != kChannel) {
        _exit(1);
    }
    close_range(kChannel + 1, ~0u, 0);
    signal(SIGXCPU, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
    return kChannel;
}

SceneFrame OutOfMemory(const std::string& mesh) {
    SceneFrame frame;
    frame.failure = SceneFrame::Failure::Renderer;
    frame.error = "not enough memory to draw " + ShownName(mesh) + " (the memory limit)";
    return frame;
}

[[noreturn]] void DrawAndSend(const SceneFrameRequest& request, int parentEnd) {
    const int fd = BecomeChild(parentEnd);
    SceneFrame frame;
    try {
        frame = RenderSceneFrame(request);
    } catch (const std::bad_alloc&) {
        frame = OutOfMemory(request.mesh);
    }
    // No destructors of the renderer's: the parent has what it needs.
    _exit(SendFrame(fd, frame) ? 0 : 1);
}

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        return "gave up after the CPU time limit";
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        const std::string what = std::string("SIG") + (name != nullptr ? name : "?");
        const char* likely = signal == SIGKILL   ? " (at its CPU time limit)"
                             : signal == SIGSEGV ? " (likely at its memory limit)"
                                                 : "";
        return "the renderer ended by " + what + likely;
    }
    return "the renderer ended with status " + std::to_string(WEXITSTATUS(status));
}

int Reap(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

void KillChildFrame() noexcept {
    const pid_t child = g_child.load();
    if (child > 0) {
        kill(child, SIGKILL);
    }
}

SceneFrame RenderSceneFrameInChild(const SceneFrameRequest& request) {
    SceneFrame frame;
    frame.failure = SceneFrame::Failure::Renderer;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        frame.error = std::string("cannot start the renderer: ") + std::strerror(errno);
        return frame;
    }
    const pid_t child = fork();
    if (child < 0) {
        frame.error = std::string("cannot start the renderer: ") + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return frame;
    }
    if (child == 0) {
        DrawAndSend(request, pipeFds[1]);
    }
    g_child.store(child);
    close(pipeFds[1]);
    SceneFrame sent;
    const bool whole = ReceiveFrame(pipeFds[0], sent);
    close(pipeFds[0]);
    const int status = Reap(child);
    g_child.store(0);
    if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        frame.error = HowItEnded(status) + " while drawing " + ShownName(request.mesh);
        return frame;
    }
    return sent;
}
