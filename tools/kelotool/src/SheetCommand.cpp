// sheet: a contact sheet of a directory, every head mesh drawn with every head texture (or
// the first), in the scan's order, one tile each with its names under it.
//
// Meshes are drawn by several software renderers at once, each a child process of its own
// (SheetRenderer) fed by a thread here; each reads its mesh itself, so meshes are also
// parsed side by side. A renderer that dies inside the driver ends the sheet with one line
// naming the mesh, and the output is left as it was. The sheet is written band by band
// (one row of tiles) while later meshes are drawn, and the renderers run at most a few
// meshes ahead of the band being written, so memory stays that of a few meshes and a few
// bands however many meshes the directory holds.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "LabelFont.h"
#include "PngBandWriter.h"
#include "SheetRenderer.h"
#include "platform/ShownName.h"
#include "scan/HeadEntries.h"

using namespace kelo;

namespace {

constexpr int kDefaultTileSide = 256;
constexpr int kMaxColumns = 64;
// The longest side of a sheet: what common image viewers and editors still open.
constexpr long long kMaxSheetSide = 16384;
static_assert(kMaxPictureSide <= kMaxSheetSide);
// The viewer's background.
constexpr uint32_t kViewerBackground = 0x009FFA;
// The strip under each tile: two lines of names.
constexpr int kLabelPixels = 12;
constexpr int kStripHeight = 36;
constexpr uint32_t kStripColour = 0x202020;
constexpr uint32_t kLabelColour = 0xE8E8E8;
// A tile that could not be drawn: dark, crossed and framed in red.
constexpr uint32_t kFailedFill = 0x404040;
constexpr uint32_t kFailedMark = 0xE02020;
// Below this many tiles a sheet is quick and no progress line is shown.
constexpr size_t kProgressFromTiles = 32;
// No raster threads in a renderer: llvmpipe's raster thread signals a frame's fence while
// the drawing thread, finding it already signalled, may free it, so the raster thread's
// unlock and wake-up land on freed memory (ThreadSanitizer shows the fence's lock and
// condition destroyed under the signalling thread), which can end the renderer inside the
// driver. Without them the frame is rasterised on the drawing thread itself. The renderers
// are processes of their own, a renderer for every two cores, so tiles are still drawn side
// by side; each also reads its own meshes on a second thread.
constexpr const char* kRendererThreads = "0";

constexpr const char* kUsage =
    "usage: kelotool sheet [--textures first|all] [--tile WxH] [--columns N]\n"
    "       [--background RRGGBB] --out SHEET.png DIR\n"
    "  --textures all|first  each mesh with every head texture (default) or the first\n"
    "  --tile WxH            the size of one tile, 1 to 8192 each (default 256x256)\n"
    "  --columns N           tiles a row, 1 to 64 (default: a sheet near square)\n"
    "  --background RRGGBB   the tiles' background in hex (default: the viewer's, 009ffa)\n"
    "  --out SHEET.png       the sheet to write (required)\n";

struct SheetOptions {
    std::string out;
    std::string directory;
    bool allTextures = true;
    int tileWidth = kDefaultTileSide;
    int tileHeight = kDefaultTileSide;
    int columns = 0;  // 0: the default
    uint32_t background = kViewerBackground;
};

std::optional<int> Parse(const CommandArgs& args, SheetOptions& o) {
    CommandLine line("sheet", kUsage);
    line.PngOutput("--out", o.out);
    line.Custom("--textures", [&o](const std::string& v) -> std::optional<std::string> {
        if (v != "all" && v != "first") {
            return "bad --textures '" + v + "' (all or first)";
        }
        o.allTextures = v == "all";
        return std::nullopt;
    });
    line.Size("--tile", o.tileWidth, o.tileHeight);
    line.Count("--columns", o.columns, 1, kMaxColumns);
    line.Colour("--background", o.background);
    std::vector<std::string> directories;
    if (const std::optional<int> stop = line.Parse(args, directories)) {
        return stop;
    }
    if (const std::optional<int> stop = line.Required("--out", o.out)) {
        return stop;
    }
    if (const std::optional<int> stop = line.One(directories, "directory", o.directory)) {
        return stop;
    }
    if (static_cast<long long>(o.columns) * o.tileWidth > kMaxSheetSide) {
        return line.UsageError(std::to_string(o.columns) + " columns of " +
                               std::to_string(o.tileWidth) + " pixels are wider than " +
                               std::to_string(kMaxSheetSide));
    }
    return std::nullopt;
}

// How far a sheet of `columns` is from square: |log(width / height)|.
double Squareness(size_t tiles, int columns, long long tileWidth, long long bandHeight) {
    const auto rows = static_cast<long long>((tiles + static_cast<size_t>(columns) - 1) /
                                             static_cast<size_t>(columns));
    return std::abs(std::log(static_cast<double>(columns * tileWidth) /
                             static_cast<double>(rows * bandHeight)));
}

// The columns of the default layout: the sheet as near square as the tiles allow, each side
// within kMaxSheetSide; a count that keeps each mesh's tiles together (whole meshes a row, or
// whole rows a mesh) when it is nearly as square. Nothing when no layout fits.
std::optional<int> DefaultColumns(size_t tiles, size_t tilesPerMesh, int tileWidth,
                                  int bandHeight) {
    const long long widest =
        std::min<long long>(kMaxSheetSide / tileWidth, static_cast<long long>(tiles));
    std::optional<int> best;
    std::optional<int> together;
    for (int c = 1; c <= widest; ++c) {
        const auto rows =
            static_cast<long long>((tiles + static_cast<size_t>(c) - 1) / static_cast<size_t>(c));
        if (rows * bandHeight > kMaxSheetSide) {
            continue;
        }
        const double score = Squareness(tiles, c, tileWidth, bandHeight);
        if (!best || score < Squareness(tiles, *best, tileWidth, bandHeight)) {
            best = c;
        }
        const auto perMesh = static_cast<int>(tilesPerMesh);
        if ((c % perMesh == 0 || perMesh % c == 0) &&
            (!together || score < Squareness(tiles, *together, tileWidth, bandHeight))) {
            together = c;
        }
    }
    // Half as long again one way as the nearest-square layout is still roughly square.
    if (together && Squareness(tiles, *together, tileWidth, bandHeight) <=
                        Squareness(tiles, *best, tileWidth, bandHeight) + std::log(1.5)) {
        return together;
    }
    return best;
}

// One mesh and the textures its tiles are drawn with (an empty name: none), tiles
// firstTile onwards.
struct MeshJob {
    scan::HeadEntry mesh;
    std::vector<scan::HeadEntry> textures;
    size_t firstTile = 0;
};

struct DrawnTile {
    std::vector<uint8_t> rgba;
    // Why the tile is left empty; empty when it was drawn.
    std::string failure;
    // For a failed mesh, so that its error is said once for all its tiles.
    bool meshFailed = false;
};

// What the renderers and the band writer share.
class TileBoard {
public:
    explicit TileBoard(size_t jobCount, size_t window) : m_jobCount(jobCount), m_window(window) {
        m_limit = std::min(jobCount, window);
    }

    // The next mesh to draw, waiting while the renderers are too far ahead of the writer;
    // nothing when every mesh is taken.
    std::optional<size_t> Claim() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_next >= m_jobCount || m_next < m_limit; });
        if (m_next >= m_jobCount) {
            return std::nullopt;
        }
        return m_next++;
    }

    // The same without waiting: nothing while the renderers are too far ahead.
    std::optional<size_t> TryClaim() {
        std::lock_guard lock(m_mutex);
        if (m_next >= m_jobCount || m_next >= m_limit) {
            return std::nullopt;
        }
        return m_next++;
    }

    void Put(size_t tile, DrawnTile drawn) {
        std::lock_guard lock(m_mutex);
        m_tiles.emplace(tile, std::move(drawn));
        m_changed.notify_all();
    }

    // Waits for tiles first..last-1 and takes them; false, with `why`, when the sheet was
    // given up first.
    bool Take(size_t first, size_t last, std::vector<DrawnTile>& taken, std::string& why) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            if (!m_givenUp.empty()) {
                return true;
            }
            for (size_t t = first; t < last; ++t) {
                if (m_tiles.count(t) == 0) {
                    return false;
                }
            }
            return true;
        });
        if (!m_givenUp.empty()) {
            why = m_givenUp;
            return false;
        }
        taken.clear();
        for (size_t t = first; t < last; ++t) {
            auto it = m_tiles.find(t);
            taken.push_back(std::move(it->second));
            m_tiles.erase(it);
        }
        return true;
    }

    // The sheet cannot be finished: no mesh is handed out any more, and the writer is
    // told `why` (the first reason given) instead of its tiles.
    void GiveUp(const std::string& why) {
        std::lock_guard lock(m_mutex);
        if (m_givenUp.empty()) {
            m_givenUp = why;
        }
        m_next = m_jobCount;
        m_changed.notify_all();
    }

    // The writer needs nothing before mesh `job` any more: renderers may run up to the
    // window past it.
    void Advance(size_t job) {
        std::lock_guard lock(m_mutex);
        m_limit = std::min(m_jobCount, job + m_window);
        m_changed.notify_all();
    }

    // No mesh is handed out any more.
    void Stop() {
        std::lock_guard lock(m_mutex);
        m_next = m_jobCount;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_jobCount;
    size_t m_window;
    size_t m_next = 0;
    size_t m_limit = 0;
    std::map<size_t, DrawnTile> m_tiles;
    std::string m_givenUp;
};

void FillRect(uint8_t* rgb, size_t stride, int x0, int y0, int x1, int y1, uint32_t colour) {
    const uint8_t c[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                          static_cast<uint8_t>(colour)};
    for (int y = y0; y < y1; ++y) {
        uint8_t* p = rgb + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 3;
        for (int x = x0; x < x1; ++x, p += 3) {
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
}

void DrawFailedTile(uint8_t* rgb, size_t stride, int x0, int w, int h) {
    FillRect(rgb, stride, x0, 0, x0 + w, h, kFailedFill);
    const int border = std::max(1, std::min(w, h) / 64);
    FillRect(rgb, stride, x0, 0, x0 + w, border, kFailedMark);
    FillRect(rgb, stride, x0, h - border, x0 + w, h, kFailedMark);
    FillRect(rgb, stride, x0, 0, x0 + border, h, kFailedMark);
    FillRect(rgb, stride, x0 + w - border, 0, x0 + w, h, kFailedMark);
    // Both diagonals, as thick as the border.
    for (int y = 0; y < h; ++y) {
        const int x = static_cast<int>(static_cast<long long>(y) * w / h);
        for (const int cx : {x, w - 1 - x}) {
            FillRect(rgb, stride, x0 + std::max(0, cx - border), y,
                     x0 + std::min(w, cx + border + 1), y + 1, kFailedMark);
        }
    }
}

class SheetWriter {
public:
    SheetWriter(const SheetOptions& o, const std::vector<MeshJob>& jobs, size_t tileCount,
                int columns)
        : m_o(o), m_jobs(jobs), m_tileCount(tileCount), m_columns(columns) {
        if (const platform::Result found = LabelFont::Find(kLabelPixels, m_font); !found) {
            std::fprintf(stderr, "kelotool sheet: warning: %s; the tiles have no labels\n",
                         found.Why().c_str());
        }
        m_progress = isatty(STDERR_FILENO) == 1 && tileCount >= kProgressFromTiles;
    }

    [[nodiscard]] int BandHeight() const { return m_o.tileHeight + kStripHeight; }
    [[nodiscard]] int Width() const { return m_columns * m_o.tileWidth; }
    [[nodiscard]] size_t Bands() const {
        return (m_tileCount + static_cast<size_t>(m_columns) - 1) / static_cast<size_t>(m_columns);
    }

    // Writes every band as its tiles arrive; false when any tile failed or the file could
    // not be written (said on standard error).
    bool Run(TileBoard& board) {
        if (const platform::Result opened =
                m_png.Open(m_o.out, Width(), static_cast<int>(Bands()) * BandHeight());
            !opened) {
            Say("cannot write " + m_o.out + ": " + opened.Why());
            return false;
        }
        std::string why;
        const size_t stride = static_cast<size_t>(Width()) * 3;
        std::vector<uint8_t> band(stride * static_cast<size_t>(BandHeight()));
        std::vector<DrawnTile> tiles;
        for (size_t b = 0; b < Bands(); ++b) {
            const size_t first = b * static_cast<size_t>(m_columns);
            const size_t last = std::min(m_tileCount, first + static_cast<size_t>(m_columns));
            if (!board.Take(first, last, tiles, why)) {
                // The picture is dropped unfinished: whatever the target held stays.
                Say(why);
                return false;
            }
            if (last < m_tileCount) {
                board.Advance(JobOf(last));
            }
            FillRect(band.data(), stride, 0, 0, Width(), BandHeight(), m_o.background);
            for (size_t t = first; t < last; ++t) {
                ComposeTile(t, tiles[t - first], band.data(), stride,
                            static_cast<int>(t - first) * m_o.tileWidth);
            }
            if (const platform::Result written = m_png.WriteRows(band.data(), BandHeight());
                !written) {
                Say("cannot write " + m_o.out + ": " + written.Why());
                return false;
            }
            if (m_progress) {
                std::fprintf(stderr, "\rkelotool sheet: %zu of %zu tiles", last, m_tileCount);
                std::fflush(stderr);
            }
        }
        if (m_progress) {
            std::fputc('\n', stderr);
        }
        if (const platform::Result finished = m_png.Finish(); !finished) {
            Say("cannot write " + m_o.out + ": " + finished.Why());
            return false;
        }
        return !m_anyFailed;
    }

private:
    size_t JobOf(size_t tile) const {
        const auto it =
            std::upper_bound(m_jobs.begin(), m_jobs.end(), tile,
                             [](size_t t, const MeshJob& job) { return t < job.firstTile; });
        return static_cast<size_t>(it - m_jobs.begin()) - 1;
    }

    // Each line holds a name or two: shown safely, it stays one line.
    void Say(const std::string& line) {
        std::fprintf(stderr, "%skelotool sheet: %s\n", m_progress ? "\r\033[K" : "",
                     platform::ShownName(line).c_str());
    }

    void ComposeTile(size_t tile, const DrawnTile& drawn, uint8_t* band, size_t stride, int x0) {
        const MeshJob& job = m_jobs[JobOf(tile)];
        const scan::HeadEntry& texture = job.textures[tile - job.firstTile];
        const int w = m_o.tileWidth;
        const int h = m_o.tileHeight;
        if (!drawn.failure.empty()) {
            m_anyFailed = true;
            // A mesh that failed is said once; a texture once for the whole sheet.
            if (drawn.meshFailed ? tile == job.firstTile
                                 : m_saidTextures.insert(texture.path).second) {
                Say(drawn.failure);
            }
            DrawFailedTile(band, stride, x0, w, h);
        } else {
            for (int y = 0; y < h; ++y) {
                const uint8_t* from = drawn.rgba.data() + static_cast<size_t>(y) * w * 4;
                uint8_t* to = band + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 3;
                for (int x = 0; x < w; ++x, from += 4, to += 3) {
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                }
            }
        }
        FillRect(band, stride, x0, h, x0 + w, h + kStripHeight, kStripColour);
        if (m_font) {
            const int margin = 4;
            const int firstBaseline = h + margin + m_font->Ascent();
            const std::string lines[2] = {platform::ShownName(job.mesh.name),
                                          texture.name.empty() ? std::string("(no texture)")
                                                               : platform::ShownName(texture.name)};
            for (int k = 0; k < 2; ++k) {
                m_font->Draw(lines[k], x0 + margin, firstBaseline + k * m_font->LineHeight(),
                             kLabelColour, band, stride, x0 + w - margin, h, h + kStripHeight);
            }
        }
    }

    const SheetOptions& m_o;
    const std::vector<MeshJob>& m_jobs;
    size_t m_tileCount;
    int m_columns;
    std::unique_ptr<LabelFont> m_font;
    PngBandWriter m_png;
    bool m_progress = false;
    bool m_anyFailed = false;
    std::set<std::string> m_saidTextures;
};

// The tile a frame of the renderer gives.
DrawnTile TileOf(SceneFrame& frame, const std::string& texture, int width, int height) {
    DrawnTile drawn;
    if (frame.failure != SceneFrame::Failure::None) {
        drawn.failure = frame.error;
        drawn.meshFailed = frame.failure == SceneFrame::Failure::Mesh;
    } else if (!frame.textureProblem.empty()) {
        drawn.failure = "texture " + platform::ShownName(texture) + " did not load (" +
                        frame.textureProblem + "); its tiles are left empty";
    } else if (frame.width != width || frame.height != height ||
               frame.rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        // The band copies exactly a tile's pixels out of it.
        drawn.failure = "the renderer gave a frame of " + std::to_string(frame.width) + "x" +
                        std::to_string(frame.height) + " for a tile of " + std::to_string(width) +
                        "x" + std::to_string(height);
        drawn.meshFailed = true;
    } else {
        drawn.rgba = std::move(frame.rgba);
    }
    return drawn;
}

// Has `renderer` draw the meshes board hands out until none is left, asking for the next
// before the frames of the one it draws (so that it reads that mesh meanwhile) when the
// board has one to give; one that ends gives the sheet up, naming the mesh it was drawing.
void FeedRenderer(const SheetOptions& o, const std::vector<MeshJob>& jobs, TileBoard& board,
                  SheetRenderer& renderer) {
    constexpr size_t kAsked = 2;
    std::vector<size_t> asked;
    std::vector<std::string> textures;
    std::vector<SceneFrame> frames;
    std::string why;
    for (;;) {
        while (asked.size() < kAsked) {
            const std::optional<size_t> claimed = asked.empty() ? board.Claim() : board.TryClaim();
            if (!claimed) {
                break;
            }
            textures.clear();
            for (const scan::HeadEntry& t : jobs[*claimed].textures) {
                textures.push_back(t.path);
            }
            asked.push_back(*claimed);
            if (!renderer.Ask(jobs[*claimed].mesh.path, textures, why)) {
                board.GiveUp(why + " while drawing " + jobs[asked.front()].mesh.path);
                return;
            }
        }
        if (asked.empty()) {
            return;
        }
        const MeshJob& job = jobs[asked.front()];
        if (!renderer.Receive(job.textures.size(), frames, why)) {
            board.GiveUp(why + " while drawing " + job.mesh.path);
            return;
        }
        for (size_t k = 0; k < frames.size(); ++k) {
            board.Put(job.firstTile + k,
                      TileOf(frames[k], job.textures[k].path, o.tileWidth, o.tileHeight));
        }
        asked.erase(asked.begin());
    }
}

unsigned RendererCount(size_t jobs) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(jobs, std::max(1u, cores / 2)));
}

}  // namespace

// Its renderers read the environment themselves, as kelotool started again.
int RunSheet(const CommandArgs& args, const ToolOptions& /*options*/) {
    SheetOptions o;
    if (const std::optional<int> status = Parse(args, o)) {
        return *status;
    }
    if (DIR* d = opendir(o.directory.c_str())) {
        closedir(d);
    } else {
        std::fprintf(stderr, "kelotool sheet: cannot read the directory %s: %s\n",
                     platform::ShownName(o.directory).c_str(), std::strerror(errno));
        return 1;
    }
    scan::HeadEntries found = scan::CollectHeadEntries(o.directory);
    std::stable_sort(found.meshes.begin(), found.meshes.end(), scan::ListOrderLess);
    std::stable_sort(found.textures.begin(), found.textures.end(), scan::ListOrderLess);
    if (found.meshes.empty()) {
        std::fprintf(stderr, "kelotool sheet: %s holds no head meshes (*-*-HEAD-*.skn)\n",
                     platform::ShownName(o.directory).c_str());
        return 1;
    }
    std::vector<scan::HeadEntry> textures = found.textures;
    if (textures.empty()) {
        textures.push_back({});
    } else if (!o.allTextures) {
        textures.resize(1);
    }
    std::vector<MeshJob> jobs;
    size_t tileCount = 0;
    for (scan::HeadEntry& mesh : found.meshes) {
        jobs.push_back({std::move(mesh), textures, tileCount});
        tileCount += textures.size();
    }
    const int bandHeight = o.tileHeight + kStripHeight;
    const std::optional<int> fitted =
        o.columns > 0 ? std::optional<int>(o.columns)
                      : DefaultColumns(tileCount, textures.size(), o.tileWidth, bandHeight);
    const auto rows = static_cast<long long>(
        fitted ? (tileCount + static_cast<size_t>(*fitted) - 1) / static_cast<size_t>(*fitted) : 0);
    if (!fitted) {
        std::fprintf(stderr,
                     "kelotool sheet: %zu tiles of %dx%d (with their labels) do not fit a sheet of "
                     "%lld x %lld pixels; use a smaller --tile%s\n",
                     tileCount, o.tileWidth, bandHeight, kMaxSheetSide, kMaxSheetSide,
                     o.allTextures && textures.size() > 1 ? " or --textures first" : "");
        return 1;
    }
    if (rows * bandHeight > kMaxSheetSide) {
        std::fprintf(stderr,
                     "kelotool sheet: %zu tiles in %d columns make a sheet %lld pixels high, more "
                     "than %lld; use more --columns or a smaller --tile\n",
                     tileCount, *fitted, rows * bandHeight, kMaxSheetSide);
        return 1;
    }
    const int columns = *fitted;

    // Before the renderers start, which inherit it: llvmpipe reads it when it starts. A value
    // the user set stays.
    setenv("LP_NUM_THREADS", kRendererThreads, 0);
    // All started from this thread, which lives as long as they do: each ends when the
    // thread that started it does.
    std::vector<std::unique_ptr<SheetRenderer>> renderers;
    std::string why;
    for (unsigned k = 0, wanted = RendererCount(jobs.size()); k < wanted; ++k) {
        auto renderer = std::make_unique<SheetRenderer>();
        if (!renderer->Start(o.tileWidth, o.tileHeight, o.background, why)) {
            break;
        }
        renderers.push_back(std::move(renderer));
    }
    if (renderers.empty()) {
        std::fprintf(stderr, "kelotool sheet: %s\n", why.c_str());
        return 1;
    }

    // Each band needs the meshes it shows; the renderers may be a band and one mesh each
    // ahead of it.
    const size_t meshesPerBand =
        (static_cast<size_t>(columns) + textures.size() - 1) / textures.size() + 1;
    TileBoard board(jobs.size(), meshesPerBand + 2 * renderers.size());
    SheetWriter writer(o, jobs, tileCount, columns);
    std::vector<std::thread> feeders;
    for (const std::unique_ptr<SheetRenderer>& renderer : renderers) {
        feeders.emplace_back(FeedRenderer, std::cref(o), std::cref(jobs), std::ref(board),
                             std::ref(*renderer));
    }
    const bool ok = writer.Run(board);
    // A writer that stopped early would leave the renderers waiting for room.
    board.Stop();
    for (std::thread& t : feeders) {
        t.join();
    }
    return ok ? 0 : 1;
}
