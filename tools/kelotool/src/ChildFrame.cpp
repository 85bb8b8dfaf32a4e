#include "ChildFrame.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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

// MSG_NOSIGNAL where the descriptor is a socket: a child that died gives EPIPE, not SIGPIPE.
bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) {
            n = write(fd, p, size);
        }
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

bool WriteText(int fd, const std::string& text) {
    const auto size = static_cast<uint32_t>(text.size());
    return WriteAll(fd, &size, sizeof size) && WriteAll(fd, text.data(), text.size());
}

bool ReadText(int fd, std::string& text) {
    uint32_t size = 0;
    if (!ReadAll(fd, &size, sizeof size)) {
        return false;
    }
    text.resize(size);
    return ReadAll(fd, text.data(), size);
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

// The request's fields as they are, the strings after them.
struct RequestFields {
    int32_t width;
    int32_t height;
    uint32_t background;
    uint8_t flat, texturing, wire, seams, fitToBounds, hasBudget;
    float angleX, angleY, angleZ, distance;
    double budgetSeconds, budgetBytes;
};

bool SendRequest(int fd, const SceneFrameRequest& r, const std::vector<std::string>& textures) {
    const RequestFields f{r.width,
                          r.height,
                          r.background,
                          r.flat,
                          r.texturing,
                          r.wire,
                          r.seams,
                          r.fitToBounds,
                          r.budget.has_value(),
                          r.angleX,
                          r.angleY,
                          r.angleZ,
                          r.distance,
                          r.budget ? r.budget->seconds : 0,
                          r.budget ? r.budget->bytes : 0};
    const auto count = static_cast<uint32_t>(textures.size());
    if (!WriteAll(fd, &f, sizeof f) || !WriteText(fd, r.mesh) || !WriteText(fd, r.texture) ||
        !WriteAll(fd, &count, sizeof count)) {
        return false;
    }
    for (const std::string& t : textures) {
        if (!WriteText(fd, t)) {
            return false;
        }
    }
    return true;
}

bool ReceiveRequest(int fd, SceneFrameRequest& r, std::vector<std::string>& textures) {
    RequestFields f{};
    uint32_t count = 0;
    if (!ReadAll(fd, &f, sizeof f) || !ReadText(fd, r.mesh) || !ReadText(fd, r.texture) ||
        !ReadAll(fd, &count, sizeof count)) {
        return false;
    }
    r.width = f.width;
    r.height = f.height;
    r.background = f.background;
    r.flat = f.flat != 0;
    r.texturing = f.texturing != 0;
    r.wire = f.wire != 0;
    r.seams = f.seams != 0;
    r.fitToBounds = f.fitToBounds != 0;
    r.angleX = f.angleX;
    r.angleY = f.angleY;
    r.angleZ = f.angleZ;
    r.distance = f.distance;
    r.budget.reset();
    if (f.hasBudget != 0) {
        r.budget = DrawBudget{f.budgetSeconds, f.budgetBytes};
    }
    textures.resize(count);
    for (std::string& t : textures) {
        if (!ReadText(fd, t)) {
            return false;
        }
    }
    return true;
}

// What every child does first, `fd` its end of the channel to the parent; returns the
// descriptor that end has now. The parent says how the child ended, in one line: the
// driver's own complaints are not passed on, and the CPU limit's signal ends the child as
// the kernel would. Every other descriptor is closed: another thread's child holding this
// one's parent end would never let it see the end of its requests.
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

ChildRenderer::ChildRenderer(int width, int height) : m_width(width), m_height(height) {}

ChildRenderer::~ChildRenderer() {
    Stop();
}

void ChildRenderer::Stop() {
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
    if (m_pid > 0) {
        Reap(m_pid);
        m_pid = -1;
    }
}

bool ChildRenderer::Start(std::string& why) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        why = std::string("cannot start the renderer: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        why = std::string("cannot start the renderer: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        const int channel = BecomeChild(fds[1]);
        // One renderer, opened on the first frame, for every request until the parent
        // closes its end.
        SceneFrameRenderer renderer(m_width, m_height);
        SceneFrameRequest request;
        std::vector<std::string> textures;
        while (ReceiveRequest(channel, request, textures)) {
            std::vector<SceneFrame> frames;
            try {
                frames = renderer.RenderEach(request, textures);
            } catch (const std::bad_alloc&) {
                frames.assign(textures.size(), OutOfMemory(request.mesh));
            }
            for (const SceneFrame& frame : frames) {
                if (!SendFrame(channel, frame)) {
                    _exit(1);
                }
            }
        }
        _exit(0);
    }
    close(fds[1]);
    m_socket = fds[0];
    m_pid = child;
    return true;
}

std::vector<SceneFrame> ChildRenderer::RenderEach(const SceneFrameRequest& request,
                                                  const std::vector<std::string>& textures) {
    std::vector<SceneFrame> frames(textures.size());
    std::string why;
    if (m_pid < 0 && !Start(why)) {
        for (SceneFrame& frame : frames) {
            frame.failure = SceneFrame::Failure::Renderer;
            frame.error = why;
        }
        return frames;
    }
    size_t received = 0;
    if (SendRequest(m_socket, request, textures)) {
        while (received < frames.size() && ReceiveFrame(m_socket, frames[received])) {
            ++received;
        }
    }
    if (received < frames.size()) {
        // The child ended part-way: the frames it owed fail as the mesh's, said once, and the
        // next mesh gets a new child.
        close(m_socket);
        m_socket = -1;
        const int status = Reap(m_pid);
        m_pid = -1;
        for (size_t k = received; k < frames.size(); ++k) {
            frames[k] = SceneFrame{};
            frames[k].failure = SceneFrame::Failure::Mesh;
            frames[k].error = HowItEnded(status) + " while drawing " + ShownName(request.mesh) +
                              "; its tiles are left empty";
        }
    }
    return frames;
}
