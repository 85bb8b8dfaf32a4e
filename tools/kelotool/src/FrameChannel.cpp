/*
 * Carries a drawn frame, or a list of names, between two processes over a pipe or socket, and puts
 * the end of a child process into words. Sender and receiver must handle the fields in the same
 * order, since nothing in the stream marks where one starts. Each length travels ahead of its
 * bytes and is checked against a limit before memory is set aside for it. A false result means the
 * transfer broke off or was refused, and the stream cannot be picked up again from there.
 */
#include "FrameChannel.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace {

// What crosses ahead of a frame's strings and pixels.
struct Header {
    // The struct is sent as its raw memory, so both ends must agree on its layout, padding and
    // byte order. A child made by fork does, as it runs the same program.
    int32_t failure;
    int32_t width;
    int32_t height;
    uint32_t errorBytes;
    uint32_t textureProblemBytes;
    uint64_t rgbaBytes;
};

// A reason is a line or two; a path at most PATH_MAX. Anything longer is not what a
// renderer of ours sends.
constexpr uint32_t kMaxTextBytes = 64 * 1024;
// 1048576 names, checked before the receiver creates that many strings.
constexpr uint32_t kMaxNames = 1 << 20;

bool IsSocket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// Loops because one call may accept only part of the data. On a socket, MSG_NOSIGNAL turns a
// vanished reader into an error return instead of SIGPIPE; send works only on sockets, so a pipe
// gets plain write.
bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    const bool socket = IsSocket(fd);
    while (size > 0) {
        const ssize_t n = socket ? send(fd, p, size, MSG_NOSIGNAL) : write(fd, p, size);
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
        // Zero means the other end closed before `size` bytes arrived, which counts as failure
        // just like an error. This is how a parent notices a child that died part-way.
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

// On false, `frame` may be partly filled and should be dropped. `maxRgbaBytes` comes from the
// caller's own request, not from the sender: a 640 x 480 frame allows 640 * 480 * 4 = 1228800
// bytes.
bool ReceiveFrame(int fd, SceneFrame& frame, size_t maxRgbaBytes) {
    Header header{};
    if (!ReadAll(fd, &header, sizeof header)) {
        return false;
    }
    // These tests come before the resizes, so a damaged header cannot demand a huge allocation.
    // The failure code is range-checked before its cast to the enum; a value added after
    // TooMuchWork would be refused until this bound moves with it.
    if (header.errorBytes > kMaxTextBytes || header.textureProblemBytes > kMaxTextBytes ||
        header.rgbaBytes > maxRgbaBytes || header.failure < 0 ||
        header.failure > static_cast<int32_t>(SceneFrame::Failure::TooMuchWork)) {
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

bool SendNames(int fd, const std::vector<std::string>& names) {
    const auto count = static_cast<uint32_t>(names.size());
    if (!WriteAll(fd, &count, sizeof count)) {
        return false;
    }
    for (const std::string& name : names) {
        const auto bytes = static_cast<uint32_t>(name.size());
        if (!WriteAll(fd, &bytes, sizeof bytes) || !WriteAll(fd, name.data(), name.size())) {
            return false;
        }
    }
    return true;
}

// Reads what SendNames writes: a count, then a length and the bytes for each name. If it fails
// midway, `names` already has its full count, with the unread ones empty.
bool ReceiveNames(int fd, std::vector<std::string>& names) {
    uint32_t count = 0;
    if (!ReadAll(fd, &count, sizeof count) || count > kMaxNames) {
        return false;
    }
    names.assign(count, {});
    for (std::string& name : names) {
        uint32_t bytes = 0;
        if (!ReadAll(fd, &bytes, sizeof bytes) || bytes > kMaxTextBytes) {
            return false;
        }
        name.resize(bytes);
        if (!ReadAll(fd, name.data(), bytes)) {
            return false;
        }
    }
    return true;
}

// Expects a status from waitpid for a child that has ended. The text is the start of a sentence,
// to which RenderSceneFrameInChild adds what was being drawn.
std::string HowTheRendererEnded(int status) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        return "gave up after the CPU time limit";
    }
    if (WIFSIGNALED(status)) {
        // Reads this process's own soft limits, which match the child's as long as the child
        // inherited them and neither side has changed them since.
        const auto limited = [](int resource) {
            struct rlimit limit {};
            return getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
        };
        const int signal = WTERMSIG(status);
        // Gives the name without its prefix, such as "SEGV", or null for an unknown number, which
        // is then shown as "SIG?".
        const char* name = sigabbrev_np(signal);
        const std::string what = std::string("SIG") + (name != nullptr ? name : "?");
        // The signal alone does not prove the cause, so a hint is added only if a matching limit
        // is set: SIGSEGV with RLIMIT_AS set ends in "(likely at its memory limit)", and without a
        // memory limit it stands bare.
        const char* likely = signal == SIGKILL && limited(RLIMIT_CPU) ? " (at its CPU time limit)"
                             : signal == SIGSEGV && (limited(RLIMIT_DATA) || limited(RLIMIT_AS))
                                 ? " (likely at its memory limit)"
                                 : "";
        return "the renderer ended by " + what + likely;
    }
    return "the renderer ended with status " + std::to_string(WEXITSTATUS(status));
}
