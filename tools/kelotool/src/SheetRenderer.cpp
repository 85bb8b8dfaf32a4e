#include "SheetRenderer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FrameChannel.h"
#include "platform/MessageBox.h"
#include "platform/ShownName.h"
#include "platform/Trace.h"

extern char** environ;

namespace {

constexpr int kChannel = 3;
constexpr const char* kCommand = "sheet-renderer";

}  // namespace

SheetRenderer::~SheetRenderer() {
    End();
}

bool SheetRenderer::Start(int width, int height, uint32_t background, std::string& why) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "%06x", background & 0xFFFFFFu);
    return StartCommand(kCommand, {std::to_string(width), std::to_string(height), colour},
                        static_cast<size_t>(width) * static_cast<size_t>(height) * 4, why);
}

bool SheetRenderer::StartCommand(const char* command, const std::vector<std::string>& args,
                                 size_t frameBytes, std::string& why) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("cannot start a renderer: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> words = {"kelotool", command};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The child's standard streams lead nowhere: the driver's own complaints would break the
    // sheet's one-line messages, and the child says what it has to over the channel. It
    // gets no other descriptor of this process, and a group of its own, so that a stop
    // from the terminal reaches this process alone, which removes its unfinished output;
    // the child ends with it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], kChannel);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kChannel + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    const int rc =
        posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (rc != 0) {
        close(ends[0]);
        why = std::string("cannot start a renderer: ") + std::strerror(rc);
        return false;
    }
    m_child = child;
    m_channel = ends[0];
    m_frameBytes = frameBytes;
    return true;
}

bool SheetRenderer::Ask(const std::string& mesh, const std::vector<std::string>& textures,
                        std::string& why) {
    if (m_channel < 0) {
        why = "the renderer is not running";
        return false;
    }
    std::vector<std::string> names;
    names.reserve(textures.size() + 1);
    names.push_back(mesh);
    names.insert(names.end(), textures.begin(), textures.end());
    if (SendNames(m_channel, names)) {
        return true;
    }
    return Ended(why);
}

bool SheetRenderer::Receive(size_t count, std::vector<SceneFrame>& frames, std::string& why) {
    if (m_channel < 0) {
        why = "the renderer is not running";
        return false;
    }
    frames.assign(count, {});
    bool whole = true;
    for (size_t k = 0; whole && k < frames.size(); ++k) {
        whole = ReceiveFrame(m_channel, frames[k], m_frameBytes);
    }
    return whole || Ended(why);
}

bool SheetRenderer::Ended(std::string& why) {
    const int status = End();
    why = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "the renderer stopped answering"
                                                        : HowTheRendererEnded(status);
    return false;
}

int SheetRenderer::End() {
    if (m_channel >= 0) {
        close(m_channel);
        m_channel = -1;
    }
    int status = 0;
    if (m_child > 0) {
        while (waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
        }
        m_child = -1;
    }
    return status;
}

int RunSheetRenderer(const std::vector<std::string>& args, const ToolOptions& options) {
    struct stat channel {};
    if (args.size() != 3 || fstat(kChannel, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
        std::fprintf(stderr, "kelotool: %s is started by kelotool sheet, not by hand\n", kCommand);
        return 2;
    }
    // Left behind by a sheet that was stopped, it would draw on for nobody.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) {
        return 1;
    }
    SceneFrameRequest request;
    request.width = std::atoi(args[0].c_str());
    request.height = std::atoi(args[1].c_str());
    request.background = static_cast<uint32_t>(std::strtoul(args[2].c_str(), nullptr, 16));
    request.fitToBounds = true;
    request.environment = options.environment;
    if (request.width < 1 || request.height < 1) {
        return 2;
    }
    // The scene reports a bad mesh with a box and traces what it does; the frame's error
    // says it instead.
    kelo::platform::MessageBoxCapture boxes;
    kelo::platform::TraceCapture quiet;
    SceneFrameRenderer renderer(request.width, request.height);
    std::vector<std::string> names;
    std::vector<std::string> next;
    bool more = ReceiveNames(kChannel, names);
    while (more && !names.empty()) {
        // The sheet asks for the next mesh before this one's frames when it has one: read
        // while these are drawn. Never waited for: the sheet may have none to give yet.
        pollfd waiting{kChannel, POLLIN, 0};
        const bool nextThere = poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
        const bool haveNext = nextThere && ReceiveNames(kChannel, next) && !next.empty();
        if (haveNext) {
            SceneFrameRequest ahead = request;
            ahead.mesh = next.front();
            renderer.ReadAhead(ahead);
        }
        request.mesh = names.front();
        const std::vector<std::string> textures(names.begin() + 1, names.end());
        std::vector<SceneFrame> frames;
        try {
            frames = renderer.RenderEach(request, textures);
        } catch (const std::bad_alloc&) {
            frames.assign(textures.size(), {});
            for (SceneFrame& frame : frames) {
                frame.failure = SceneFrame::Failure::Renderer;
                frame.error =
                    "not enough memory to draw " + kelo::platform::ShownName(request.mesh);
            }
        }
        for (const SceneFrame& frame : frames) {
            if (!SendFrame(kChannel, frame)) {
                return 1;
            }
        }
        // Nobody reads them: they would only pile up over thousands of meshes.
        quiet.Clear();
        if (haveNext) {
            names.swap(next);
        } else {
            more = ReceiveNames(kChannel, names);
        }
    }
    return 0;
}
