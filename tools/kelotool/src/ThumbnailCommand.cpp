// thumbnail: a file manager's picture of a mesh. It runs on whatever lands in a folder,
// downloads included, in a sandbox with no display and no home: it caps its own time,
// memory and renderer threads, refuses large files, and leaves nothing but OUT.png behind
// (and, where the user's cache directory can take it, the renderer's shader cache).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ChildFrame.h"
#include "CommandLine.h"
#include "Commands.h"
#include "PngFile.h"
#include "SceneFrame.h"
#include "platform/FileType.h"
#include "platform/OutputFile.h"
#include "platform/ShownName.h"
#include "scan/FirstSelection.h"

using namespace kelo;

namespace {

constexpr int kDefaultSide = 256;
constexpr int kMaxSide = 4096;
constexpr unsigned long long kDefaultMaxBytes = 64ull << 20;
// The time limit is one of processor time (of all threads, each process its own), which a
// frame costs the same however loaded the machine is: a file manager's thumbnails are made
// while everything else runs too. Past the soft limit the kernel signals, past the hard one
// it kills. The wall clock only ends a run that waits on something for far longer than any
// draw takes (a file on a network mount that stopped answering), however busy the machine.
constexpr rlim_t kCpuSeconds = 20;
constexpr unsigned kWallSeconds = 120;
// Enough for a mesh at the size limit and the renderer; far below what a hostile file
// could make the reader ask for.
constexpr rlim_t kDataBytes = 2ull << 30;
// A sanitizer's shadow memory is counted as data, far beyond any limit that would mean
// something, so sanitizer builds run without the data limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitData = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kLimitData = false;
#else
constexpr bool kLimitData = true;
#endif
#else
constexpr bool kLimitData = true;
#endif
// What the draw itself may take of those, judged before it starts: in seconds of the
// renderer's two threads (twice as many of processor time), what is left after reading a mesh
// at the size limit; and half the data limit (the mesh holds the rest).
constexpr DrawBudget kDrawBudget{8.0, static_cast<double>(kDataBytes) / 2};
static_assert(2 * kDrawBudget.seconds < kCpuSeconds);
// llvmpipe starts a thread per core by default; a thumbnail is small.
constexpr const char* kRendererThreads = "2";

constexpr const char* kUsage =
    "usage: kelotool thumbnail [--size N] [--max-size BYTES] [--view VIEW] [--orthographic]\n"
    "                          MESH.skn OUT.png\n"
    "  --size N          the side of the square picture, 1 to 4096 (default 256)\n"
    "  --max-size BYTES  skip meshes larger than this; K, M or G suffix (default 64M)\n"
    "  --view VIEW       front (default), back, left, right, top or bottom\n"
    "  --orthographic    the orthographic projection instead of the perspective one\n";

struct ThumbnailOptions {
    int side = kDefaultSide;
    StandardView view = StandardView::Front;
    bool orthographic = false;
    unsigned long long maxBytes = kDefaultMaxBytes;
    std::string mesh;
    std::string out;
};

bool ParseBytes(const std::string& text, unsigned long long& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno == ERANGE) {
        return false;
    }
    const std::string suffix = end;
    int shift = 0;
    if (suffix == "K" || suffix == "k") {
        shift = 10;
    } else if (suffix == "M" || suffix == "m") {
        shift = 20;
    } else if (suffix == "G" || suffix == "g") {
        shift = 30;
    } else if (!suffix.empty()) {
        return false;
    }
    if (shift > 0 && v > (~0ull >> shift)) {
        return false;
    }
    out = v << shift;
    return true;
}

// Fills `o` from the arguments; a usage error's exit status when they are wrong.
std::optional<int> Parse(const CommandArgs& args, ThumbnailOptions& o) {
    CommandLine line("thumbnail", kUsage);
    // A file manager asks for at most 1024; far beyond that a thumbnail is no longer one.
    line.Side("--size", o.side, kMaxSide);
    line.Custom("--max-size", [&o](const std::string& v) -> std::optional<std::string> {
        if (!ParseBytes(v, o.maxBytes)) {
            return "bad byte count '" + v + "'";
        }
        return std::nullopt;
    });
    line.View("--view", o.view);
    line.Flag("--orthographic", o.orthographic);
    std::vector<std::string> files;
    if (const std::optional<int> stop = line.Parse(args, files)) {
        return stop;
    }
    if (files.size() < 2) {
        return line.UsageError("MESH.skn and OUT.png are required");
    }
    if (files.size() > 2) {
        return line.UsageError("too many arguments");
    }
    o.mesh = files[0];
    o.out = files[1];
    if (std::optional<std::string> why = CheckPngName(o.out)) {
        return line.UsageError(*why);
    }
    return std::nullopt;
}

void WriteStderr(const char* text) {
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

extern "C" void OnStopSignal(int signal) {
    KillChildFrame();
    kelo::platform::RemoveUnfinishedOutputs();
    WriteStderr(signal == SIGALRM ? "kelotool thumbnail: gave up after the time limit\n"
                                  : "kelotool thumbnail: gave up after the CPU time limit\n");
    _exit(1);
}

// Whether the renderer may keep Mesa's shader cache in `cacheHome`: a directory that exists
// and in which a file can be made. Anything else (no home at all, as in a file manager's
// sandbox, a home that is not there or cannot be written) keeps the cache off, so that
// nothing is written but the picture; with it on, the renderer's start is much shorter.
bool ShaderCacheFits(const std::string& cacheHome) {
    struct stat info {};
    if (cacheHome.empty() || stat(cacheHome.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    // Made and removed at once: a permission check alone would pass for a read-only place
    // that the superuser may not write either.
    std::string probe = cacheHome + "/.kelotool-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

void CapResources(const ToolOptions& options) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigaction(SIGXCPU, &action, nullptr);
    alarm(kWallSeconds);
    // The hard CPU limit kills outright a few seconds after the soft one's signal. Limits
    // already lower stay: an unprivileged process cannot raise a hard limit.
    rlimit cpu{};
    if (getrlimit(RLIMIT_CPU, &cpu) == 0) {
        cpu.rlim_max = std::min(cpu.rlim_max, kCpuSeconds + 5);
        cpu.rlim_cur = std::min({cpu.rlim_cur, kCpuSeconds, cpu.rlim_max});
        setrlimit(RLIMIT_CPU, &cpu);
    }
    // A data limit, not an address-space one: the renderer's threads reserve address space
    // far beyond what they use.
    rlimit data{};
    if (kLimitData && getrlimit(RLIMIT_DATA, &data) == 0 &&
        (data.rlim_cur == RLIM_INFINITY || data.rlim_cur > kDataBytes)) {
        data.rlim_cur = kDataBytes;
        setrlimit(RLIMIT_DATA, &data);
    }
    // Before the renderer starts, which reads them: the shader cache in the user's cache
    // directory (a cache the user chose, or turned off, stays so) or none at all, and few
    // renderer threads.
    if (ShaderCacheFits(options.cacheHome)) {
        setenv("MESA_SHADER_CACHE_DIR", (options.cacheHome + "/mesa_shader_cache").c_str(), 0);
    } else {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    }
    setenv("LP_NUM_THREADS", kRendererThreads, 1);
}

// A mesh worth reading: a regular file within the size limit. An error line otherwise.
std::optional<std::string> CheckMeshFile(const ThumbnailOptions& o) {
    struct stat info {};
    if (stat(o.mesh.c_str(), &info) != 0) {
        return "Error loading SKN file: " + platform::ShownName(o.mesh) + ": " +
               std::strerror(errno);
    }
    if (const std::string notRegular = platform::NotRegularFileReason(info.st_mode);
        !notRegular.empty()) {
        return "Error loading SKN file: " + platform::ShownName(o.mesh) + ": " + notRegular;
    }
    if (static_cast<unsigned long long>(info.st_size) > o.maxBytes) {
        return "skipped " + platform::ShownName(o.mesh) + ": " + std::to_string(info.st_size) +
               " bytes is over the limit of " + std::to_string(o.maxBytes) + " (--max-size)";
    }
    return std::nullopt;
}

// The texture a scan of the mesh's directory would make current; empty when there is none.
std::string FirstHeadTexture(const std::string& mesh) {
    const size_t slash = mesh.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : mesh.substr(0, slash);
    return kelo::scan::ScanFirstSelection(directory).texture;
}

bool AnyOpaquePixel(const SceneFrame& frame) {
    for (size_t k = 3; k < frame.rgba.size(); k += 4) {
        if (frame.rgba[k] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int RunThumbnail(const CommandArgs& args, const ToolOptions& options) {
    ThumbnailOptions o;
    if (const std::optional<int> status = Parse(args, o)) {
        return *status;
    }
    CapResources(options);
    if (auto problem = CheckMeshFile(o)) {
        std::fprintf(stderr, "kelotool thumbnail: %s\n", problem->c_str());
        return 1;
    }

    SceneFrameRequest request;
    request.mesh = o.mesh;
    request.texture = FirstHeadTexture(o.mesh);
    request.width = o.side;
    request.height = o.side;
    request.background = 0x00000000;  // transparent
    // The viewer's start, or one of its standard views: the mesh's bounding sphere filling
    // the square.
    const ViewAngles view = StandardViewAngles(o.view);
    request.angleX = view.x;
    request.angleY = view.y;
    request.orthographic = o.orthographic;
    request.fitToBounds = true;
    request.fitSphere = true;
    // Where the directory is hidden (GNOME's sandbox shows the thumbnailer the mesh alone) or
    // holds no head texture: clay with the seams, not a flat white.
    request.clay = request.texture.empty();
    // A blank picture would be kept as the file's thumbnail; a failure lets the file manager
    // show the type's icon instead.
    request.refuseEmpty = true;
    request.budget = kDrawBudget;
    request.environment = options.environment;
    const SceneFrame frame = RenderSceneFrameInChild(request);
    // The drawing child ends while the picture is written; no process outlives this one.
    struct Reaped {
        ~Reaped() { WaitForChildFrame(); }
    } reaped;
    if (frame.failure != SceneFrame::Failure::None) {
        if (!frame.error.empty()) {
            std::fprintf(stderr, "kelotool thumbnail: %s\n", frame.error.c_str());
        }
        return 1;
    }
    if (!AnyOpaquePixel(frame)) {
        std::fprintf(stderr, "kelotool thumbnail: nothing of %s is on screen\n",
                     platform::ShownName(o.mesh).c_str());
        return 1;
    }
    if (const platform::Result written =
            WritePngFile(o.out, frame.rgba.data(), frame.width, frame.height, PngAlpha::Keep);
        !written) {
        std::fprintf(stderr, "kelotool thumbnail: cannot write %s: %s\n",
                     platform::ShownName(o.out).c_str(), written.Why().c_str());
        return 1;
    }
    return 0;
}
