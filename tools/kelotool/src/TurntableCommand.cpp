// turntable: a mesh turned once about the screen's vertical (the world's X axis), drawn as
// `render` draws it, frame by frame, into an animated WebP or a numbered set of PNG files.
//
// The frames are drawn side by side by renderer children (TurntableRenderer), frame k by
// child k mod R, and written in order here as they come, while later ones are drawn. A
// frame that cannot be drawn or written ends the command with nothing written.

#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "TurntableRenderer.h"
#include "TurntableWriter.h"
#include "platform/ShownName.h"

using kelo::platform::ShownName;

namespace {

// Those of `render`: the render control's size in the viewer's window, its background.
constexpr int kDefaultWidth = 330;
constexpr int kDefaultHeight = 280;
constexpr uint32_t kViewerBackground = 0x009FFA;
constexpr int kDefaultFrames = 36;
// A tenth of a second a frame at the default count.
constexpr double kDefaultSeconds = 3.6;
// The numbers of a set of PNG files have three digits.
constexpr int kMaxFrames = 999;
constexpr double kMaxSeconds = 3600;
// Browsers show a frame shorter than about a hundredth of a second for a tenth instead,
// which would make a quick turntable a slow one; below 20 ms is refused.
constexpr double kMinFrameMs = 20;
// Written in place of the frame number in the name of a set of PNG files.
constexpr const char* kNumberSuffix = "%03d.png";

constexpr const char* kUsage =
    "usage: kelotool turntable [--frames N] [--seconds S] [--size WxH] [--texture FILE]\n"
    "       [--view front|back|left|right|top|bottom] [--orthographic] [--angle-x RAD]\n"
    "       [--angle-y RAD] [--distance D] [--flat] [--no-texturing] [--wire] [--seams]\n"
    "       [--background RRGGBB|none] [--quality Q] [--progress] --out OUT MESH.skn\n"
    "  --frames N       frames in the one turn, 1 to 999 (default 36)\n"
    "  --seconds S      the time the turn takes (default 3.6; at least 20 ms a frame)\n"
    "  --size WxH       the frames' size (default 330x280, the viewer's)\n"
    "  --background     the background in hex (default 009ffa), or none: transparent\n"
    "  --quality Q      a lossy WebP at quality 0 to 100 (default: lossless)\n"
    "  --progress       a line \"K/N\" on standard output as each frame is written\n"
    "  --out OUT        FILE.webp: an animated WebP that loops for ever; NAME%03d.png:\n"
    "                   one PNG a frame, NAME000.png the first\n"
    "  The view options are those of kelotool render: its frame is the first one; the\n"
    "  mesh then turns about the screen's vertical, its front towards the right.\n";

struct TurntableOptions {
    std::string out;
    // For a set of PNG files: `out` with ### for its number; empty for a WebP.
    std::string pattern;
    int frames = kDefaultFrames;
    double seconds = kDefaultSeconds;
    int quality = -1;  // lossless
    bool transparent = false;
    bool progress = false;
    kelo::StandardView view = kelo::StandardView::Front;
    SceneFrameRequest frame = [] {
        SceneFrameRequest r;
        r.width = kDefaultWidth;
        r.height = kDefaultHeight;
        r.background = kViewerBackground;
        return r;
    }();
};

bool EndsWith(const std::string& text, const char* end, bool anyCase) {
    const size_t n = std::char_traits<char>::length(end);
    return text.size() > n && (anyCase ? strcasecmp(text.c_str() + text.size() - n, end) == 0
                                       : text.compare(text.size() - n, n, end) == 0);
}

// Reads the output's name into `o`: why it names neither a WebP nor a set of PNG files.
std::optional<std::string> TakeOutput(const std::string& v, TurntableOptions& o) {
    o.out = v;
    o.pattern.clear();
    const size_t slash = v.find_last_of('/');
    const std::string name = slash == std::string::npos ? v : v.substr(slash + 1);
    if (EndsWith(name, ".webp", true)) {
        return std::nullopt;
    }
    const bool png = EndsWith(name, ".png", true);
    if (png && name.size() >= 8 && v.compare(v.size() - 8, 4, "%03d") == 0) {
        const size_t digits = v.size() - 8;
        if (v.find('#') != std::string::npos) {
            return "the output " + v + " holds a #, which a set of PNG files cannot";
        }
        o.pattern = v.substr(0, digits) + "###" + v.substr(digits + 4);
        return std::nullopt;
    }
    if (png && name.find('%') != std::string::npos) {
        return "the output " + v + ": the frame number of a set of PNG files is written %03d, " +
               "just before .png";
    }
    if (png) {
        return "the output " + v + " names one PNG; a set of PNG files, one a frame, is named " +
               "NAME" + kNumberSuffix;
    }
    return "the output " + v + " ends in neither .webp nor " + kNumberSuffix;
}

std::optional<int> Parse(const CommandArgs& args, TurntableOptions& o) {
    CommandLine line("turntable", kUsage);
    line.Custom("--out", [&o](const std::string& v) { return TakeOutput(v, o); });
    line.Count("--frames", o.frames, 1, kMaxFrames);
    line.Custom("--seconds", [&o](const std::string& v) -> std::optional<std::string> {
        char* end = nullptr;
        errno = 0;
        const double s = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != '\0' || errno == ERANGE || !(s > 0 && s <= kMaxSeconds)) {
            return "bad --seconds '" + v + "' (more than 0, at most 3600)";
        }
        o.seconds = s;
        return std::nullopt;
    });
    line.Size("--size", o.frame.width, o.frame.height);
    line.Text("--texture", o.frame.texture);
    line.Custom("--background", [&o](const std::string& v) -> std::optional<std::string> {
        if (v == "none") {
            // Cleared to alpha 0, as the thumbnail is.
            o.transparent = true;
            o.frame.background = 0;
            return std::nullopt;
        }
        o.transparent = false;
        return ReadColour(v, o.frame.background);
    });
    line.Count("--quality", o.quality, 0, 100);
    line.Flag("--progress", o.progress);
    DeclareViewOptions(line, o.frame, o.view);
    std::vector<std::string> meshes;
    if (const std::optional<int> stop = line.Parse(args, meshes)) {
        return stop;
    }
    if (const std::optional<int> stop = line.Required("--out", o.out)) {
        return stop;
    }
    if (o.quality >= 0 && !o.pattern.empty()) {
        return line.UsageError("--quality is for a WebP; PNG files are lossless");
    }
    const double frameMs = o.seconds * 1000.0 / o.frames;
    if (frameMs < kMinFrameMs) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "%d frames in %g seconds are %.1f ms each; a frame needs at least %g ms",
                      o.frames, o.seconds, frameMs, kMinFrameMs);
        return line.UsageError(why);
    }
    TurnFromView(o.frame, o.view);
    return line.One(meshes, "mesh", o.frame.mesh);
}

// Frames a renderer draws before another one pays: each starts as a process of its own and
// compiles the software renderer's shaders there, which costs more than a dozen frames of a
// head.
constexpr int kFramesPerRenderer = 12;

// What the frames between the renderers and the writer may take.
constexpr size_t kHeldFrameBytes = size_t{256} << 20;

unsigned Cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Renderers for `frames` frames: one for every kFramesPerRenderer, at most one for every two
// cores, as the sheet starts.
unsigned RendererCount(int frames) {
    const auto wanted =
        static_cast<unsigned>((frames + kFramesPerRenderer - 1) / kFramesPerRenderer);
    return std::min(wanted, std::max(1u, Cores() / 2));
}

// The frame's turn about X: the first at the view's own angle, the front then turning
// towards the right as a drag to the right turns it.
float TurnAngle(float start, int index, int frames) {
    return static_cast<float>(static_cast<double>(start) - 2.0 * M_PI * index / frames);
}

// A frame received from its renderer, with what the writer could make of it alone.
struct ReceivedFrame {
    SceneFrame frame;
    std::vector<uint8_t> alone;
};

// Frames on their way from the threads that receive them (one a renderer) through the
// threads that encode them (what can be made of a frame alone) to the writer, which takes
// them in order. A receiver waits while it is too far ahead of the writer, so that frames
// do not pile up in memory; its renderer then waits on the channel in turn.
class FrameBoard {
public:
    explicit FrameBoard(int window) : m_window(window) {}

    // Waits until frame `k` may be received; false once the board is stopped.
    bool WaitForRoom(int k) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || k < m_taken + m_window; });
        return !m_stopped;
    }
    // Frame `k` as received, or (`encoded`) once encoded.
    void Put(int k, ReceivedFrame frame, bool encoded) {
        std::lock_guard lock(m_mutex);
        Entry& entry = m_frames[k];
        entry.frame = std::move(frame);
        entry.received = true;
        entry.encoded = encoded;
        m_changed.notify_all();
    }
    // Waits for the first frame received and not yet taken to encode, and takes it: its
    // number into `k`. False once stopped, or once all `frames` have been taken.
    bool TakeToEncode(int frames, int& k, ReceivedFrame& frame) {
        std::unique_lock lock(m_mutex);
        std::map<int, Entry>::iterator found;
        m_changed.wait(lock, [&] {
            found = std::find_if(m_frames.begin(), m_frames.end(), [](const auto& entry) {
                return entry.second.received && !entry.second.encoding;
            });
            return m_stopped || m_toEncode >= frames || found != m_frames.end();
        });
        if (m_stopped || found == m_frames.end()) {
            return false;
        }
        k = found->first;
        frame = std::move(found->second.frame);
        found->second.encoding = true;
        ++m_toEncode;
        return true;
    }
    // Waits for frame `k` encoded, the one after the last taken.
    ReceivedFrame Take(int k) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_frames[k].encoded; });
        ReceivedFrame frame = std::move(m_frames[k].frame);
        m_frames.erase(k);
        m_taken = k + 1;
        m_changed.notify_all();
        return frame;
    }
    void Stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    struct Entry {
        ReceivedFrame frame;
        bool received = false;
        bool encoding = false;
        bool encoded = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Entry> m_frames;
    int m_window;
    int m_taken = 0;
    int m_toEncode = 0;
    bool m_stopped = false;
};

class Turntable {
public:
    explicit Turntable(const TurntableOptions& o) : m_o(o) {
        m_progressLine = !o.progress && isatty(STDERR_FILENO) == 1;
        m_format.width = o.frame.width;
        m_format.height = o.frame.height;
        m_format.frames = o.frames;
        m_format.seconds = o.seconds;
        if (o.quality >= 0) {
            m_format.quality = o.quality;
        }
        m_format.transparent = o.transparent;
        m_format.background = o.frame.background;
    }

    int Run() {
        // Before the renderers start, which inherit it: the sheet's renderers draw without
        // raster threads, and so do these, for the same reason (SheetCommand.cpp), whatever
        // is set: the viewer, which runs this command for File > Save Turntable, sets its own
        // count for its view, and a renderer must not end inside the driver half-way.
        setenv("LP_NUM_THREADS", "0", 1);
        std::vector<std::unique_ptr<SheetRenderer>> renderers;
        std::string why;
        for (unsigned k = 0, wanted = RendererCount(m_o.frames); k < wanted; ++k) {
            auto renderer = std::make_unique<SheetRenderer>();
            if (!StartTurntableRenderer(*renderer, m_o.frame, why)) {
                break;
            }
            renderers.push_back(std::move(renderer));
        }
        if (renderers.empty()) {
            return Fail(why);
        }
        const int count = static_cast<int>(renderers.size());
        for (int r = 0; r < count; ++r) {
            std::vector<float> angles;
            for (int k = r; k < m_o.frames; k += count) {
                angles.push_back(TurnAngle(m_o.frame.angleX, k, m_o.frames));
            }
            if (!AskTurns(*renderers[static_cast<size_t>(r)], m_o.frame, angles, why)) {
                return Fail(why + " while drawing " + ShownName(m_o.frame.mesh));
            }
        }
        const std::unique_ptr<TurntableWriter> writer =
            m_o.pattern.empty() ? MakeWebpWriter(m_o.out, m_format)
                                : MakePngSequenceWriter(m_o.pattern, m_format);
        // The frames are encoded (as PNG files) side by side on the cores the renderers
        // leave: encoding a frame takes longer than drawing it.
        // At most kHeldFrameBytes of frames wait between the renderers and the writer (two
        // frames at least), however large the frames are.
        const size_t frameBytes =
            static_cast<size_t>(m_format.width) * static_cast<size_t>(m_format.height) * 4;
        const int held = static_cast<int>(std::max<size_t>(
            2, std::min<size_t>(kHeldFrameBytes / frameBytes, static_cast<size_t>(m_o.frames))));
        const int encoders =
            std::min({m_o.frames, held, std::max(1, static_cast<int>(Cores()) - count)});
        FrameBoard board(std::min(held, 2 * std::max(count, encoders)));
        std::vector<std::jthread> threads;
        // These threads take no stop signal: it reaches this one, which writes the output, so
        // that the handler removing an unfinished output never runs beside a write making a
        // new one.
        sigset_t stops;
        sigset_t before;
        sigemptyset(&stops);
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
            sigaddset(&stops, signal);
        }
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        for (int r = 0; r < count; ++r) {
            threads.emplace_back([this, r, count, &board, &renderers] {
                Receive(*renderers[static_cast<size_t>(r)], r, count, board);
            });
        }
        for (int e = 0; e < encoders; ++e) {
            threads.emplace_back([this, &board, &writer] { Encode(board, *writer); });
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        const int status = Write(board, *writer);
        // A receiver may wait for room, or for a frame its renderer is still drawing; an
        // encoder for a frame that will not come.
        board.Stop();
        for (std::jthread& thread : threads) {
            thread.join();
        }
        return status;
    }

private:
    // Frames r, r + count, ... from `renderer` onto the board; one that did not come whole
    // is a frame that says why.
    void Receive(SheetRenderer& renderer, int r, int count, FrameBoard& board) const {
        std::vector<SceneFrame> got;
        std::string why;
        for (int k = r; k < m_o.frames && board.WaitForRoom(k); k += count) {
            ReceivedFrame received;
            if (!renderer.Receive(1, got, why)) {
                received.frame.failure = SceneFrame::Failure::Renderer;
                received.frame.error = why + " while drawing " + ShownName(m_o.frame.mesh);
                board.Put(k, std::move(received), false);
                return;
            }
            received.frame = std::move(got.front());
            board.Put(k, std::move(received), false);
        }
    }

    // Frames as they are received, first come first, with what the writer makes of each
    // alone.
    void Encode(FrameBoard& board, const TurntableWriter& writer) const {
        ReceivedFrame frame;
        int k = 0;
        while (board.TakeToEncode(m_o.frames, k, frame)) {
            if (frame.frame.failure == SceneFrame::Failure::None && Whole(frame.frame)) {
                frame.alone = writer.EncodeAlone(frame.frame.rgba.data());
            }
            board.Put(k, std::move(frame), true);
        }
    }

    bool Whole(const SceneFrame& frame) const {
        return frame.width == m_format.width && frame.height == m_format.height &&
               frame.rgba.size() ==
                   static_cast<size_t>(m_format.width) * static_cast<size_t>(m_format.height) * 4;
    }

    // Takes the frames in order and writes them; the exit status.
    int Write(FrameBoard& board, TurntableWriter& writer) const {
        for (int k = 0; k < m_o.frames; ++k) {
            const ReceivedFrame received = board.Take(k);
            const SceneFrame& frame = received.frame;
            if (frame.failure == SceneFrame::Failure::Mesh) {
                // The mesh's own error names it and says what it is, as `render` says it.
                std::fprintf(stderr, "%s%s\n", ClearLine(), frame.error.c_str());
                return 1;
            }
            if (frame.failure != SceneFrame::Failure::None) {
                return Fail(frame.error);
            }
            if (!Whole(frame)) {
                return Fail("the renderer gave a frame of another size");
            }
            if (k == 0) {
                WarnOnce(frame);
            }
            if (const kelo::platform::Result added = writer.Add(frame.rgba.data(), received.alone);
                !added) {
                return Fail("cannot write " + m_o.out + ": " + added.Why());
            }
            Progress(k + 1);
        }
        if (const kelo::platform::Result finished = writer.Finish(); !finished) {
            return Fail("cannot write " + m_o.out + ": " + finished.Why());
        }
        if (m_progressLine) {
            std::fputc('\n', stderr);
        }
        std::printf("wrote %s (%d frame%s, %dx%d)\n", ShownName(m_o.out).c_str(), m_o.frames,
                    m_o.frames == 1 ? "" : "s", m_format.width, m_format.height);
        return 0;
    }

    const char* ClearLine() const { return m_progressLine ? "\r\033[K" : ""; }

    int Fail(const std::string& why) const {
        std::fprintf(stderr, "%skelotool turntable: %s\n", ClearLine(), ShownName(why).c_str());
        return 1;
    }

    void WarnOnce(const SceneFrame& frame) const {
        if (!frame.textureProblem.empty()) {
            std::fprintf(stderr,
                         "kelotool turntable: warning: texture %s did not load (%s); "
                         "drawing the mesh untextured\n",
                         ShownName(m_o.frame.texture).c_str(), frame.textureProblem.c_str());
        }
        if (frame.movedOutTo > 0.0f) {
            std::fprintf(stderr,
                         "kelotool turntable: distance %g is inside the mesh's reach; drawing "
                         "from %.2f instead\n",
                         static_cast<double>(m_o.frame.distance),
                         static_cast<double>(frame.movedOutTo));
        }
    }

    void Progress(int written) const {
        if (m_o.progress) {
            std::printf("%d/%d\n", written, m_o.frames);
            std::fflush(stdout);
        } else if (m_progressLine) {
            std::fprintf(stderr, "\rkelotool turntable: %d of %d frames", written, m_o.frames);
            std::fflush(stderr);
        }
    }

    const TurntableOptions& m_o;
    TurntableFormat m_format;
    bool m_progressLine = false;
};

}  // namespace

// Its renderers read the environment themselves, as kelotool started again.
int RunTurntable(const CommandArgs& args, const ToolOptions& /*options*/) {
    TurntableOptions o;
    if (const std::optional<int> status = Parse(args, o)) {
        return *status;
    }
    return Turntable(o).Run();
}
