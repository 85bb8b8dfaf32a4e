#include "ChildFrame.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include "FrameChannel.h"
#include "platform/ShownName.h"

using kelo::platform::ShownName;

namespace {

std::atomic<pid_t> g_child{0};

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

// The most pixels a frame of the request can have.
size_t RgbaBytes(const SceneFrameRequest& request) {
    return static_cast<size_t>(request.width) * static_cast<size_t>(request.height) * 4;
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
    const bool whole = ReceiveFrame(pipeFds[0], sent, RgbaBytes(request));
    close(pipeFds[0]);
    if (whole) {
        // All the child had to say: its exit (the renderer's memory given back) runs while
        // the caller writes the output.
        return sent;
    }
    const int status = Reap(child);
    g_child.store(0);
    frame.error = HowTheRendererEnded(status) + " while drawing " + ShownName(request.mesh);
    return frame;
}

void WaitForChildFrame() {
    if (const pid_t child = g_child.load(); child > 0) {
        Reap(child);
        g_child.store(0);
    }
}
