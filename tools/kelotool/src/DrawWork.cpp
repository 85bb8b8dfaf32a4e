#include "DrawWork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mesh/CSkinMesh.h"

using namespace kelo;

namespace {

constexpr int kTile = 64;

// The software rasteriser's rates with the thumbnail's two threads, for a 1M-face mesh of
// one triangle repeated and a 1M-face grid, taken on the slow side: a frame judged to fit
// may still run out (the child process reports that), but none that fits well is refused.
constexpr double kSecondsPerPixel = 1.0 / 150e6;
constexpr double kSecondsPerTriangle = 1.0 / 1e6;
constexpr double kSecondsPerTileRecord = 1.0 / 50e6;
// Bytes the rasteriser holds for each triangle (its set-up planes and inputs) and for each
// record of a triangle in a tile, while a frame is under way.
constexpr double kBytesPerTriangle = 400;
constexpr double kBytesPerTileRecord = 24;

struct Window {
    double x;
    double y;
    bool known;  // false behind the eye's plane: its triangles are taken as covering the frame
};

Window ToWindow(const MeshVertex& v, const Matrix& clip, int width, int height) {
    double c[4];
    for (int j = 0; j < 4; ++j) {
        c[j] = v.x * clip.m[0][j] + v.y * clip.m[1][j] + v.z * clip.m[2][j] + clip.m[3][j];
    }
    if (!(c[3] > 1e-6) || !std::isfinite(c[0]) || !std::isfinite(c[1])) {
        return {0, 0, false};
    }
    return {(c[0] / c[3] + 1.0) * 0.5 * width, (c[1] / c[3] + 1.0) * 0.5 * height, true};
}

}  // namespace

DrawWork EstimateDrawWork(const CSkinMesh& mesh, const Matrix& clip, int width, int height) {
    DrawWork work;
    work.width = width;
    work.height = height;
    const MeshVertex* records = mesh.IndexedRecords();
    const uint32_t* indices = mesh.TriangleIndices();
    const MeshVertex* list = records == nullptr ? mesh.Vertices() : nullptr;
    if (records == nullptr && list == nullptr) {
        return work;
    }
    const auto corner = [&](size_t k) -> const MeshVertex& {
        return records != nullptr ? records[indices[k]] : list[k];
    };
    const double tilesAcross = std::ceil(static_cast<double>(width) / kTile);
    const double tilesDown = std::ceil(static_cast<double>(height) / kTile);
    const auto faces = static_cast<size_t>(mesh.FaceCount());
    for (size_t f = 0; f < faces; ++f) {
        const Window a = ToWindow(corner(3 * f), clip, width, height);
        const Window b = ToWindow(corner(3 * f + 1), clip, width, height);
        const Window c = ToWindow(corner(3 * f + 2), clip, width, height);
        if (!a.known || !b.known || !c.known) {
            work.triangles += 1;
            work.pixels += static_cast<double>(width) * height;
            work.tileRecords += tilesAcross * tilesDown;
            continue;
        }
        // Counter-clockwise with y up the window faces away, and is culled.
        const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area > 0) {
            continue;
        }
        const double x0 = std::clamp(std::min({a.x, b.x, c.x}), 0.0, static_cast<double>(width));
        const double x1 = std::clamp(std::max({a.x, b.x, c.x}), 0.0, static_cast<double>(width));
        const double y0 = std::clamp(std::min({a.y, b.y, c.y}), 0.0, static_cast<double>(height));
        const double y1 = std::clamp(std::max({a.y, b.y, c.y}), 0.0, static_cast<double>(height));
        if (x1 <= x0 || y1 <= y0) {
            continue;
        }
        work.triangles += 1;
        work.pixels += std::min(-0.5 * area, (x1 - x0) * (y1 - y0));
        work.tileRecords += (std::floor(x1 / kTile) - std::floor(x0 / kTile) + 1) *
                            (std::floor(y1 / kTile) - std::floor(y0 / kTile) + 1);
    }
    return work;
}

std::string WorkBeyond(const DrawWork& work, const DrawBudget& budget) {
    const double seconds = work.pixels * kSecondsPerPixel + work.triangles * kSecondsPerTriangle +
                           work.tileRecords * kSecondsPerTileRecord;
    const double bytes =
        work.triangles * kBytesPerTriangle + work.tileRecords * kBytesPerTileRecord;
    char text[200];
    if (seconds > budget.seconds) {
        std::snprintf(text, sizeof text,
                      "its faces would cover the %d x %d frame %.0f times over, more than "
                      "the time limit allows",
                      work.width, work.height,
                      work.pixels / std::max(1.0, static_cast<double>(work.width) * work.height));
        return text;
    }
    if (bytes > budget.bytes) {
        std::snprintf(text, sizeof text,
                      "drawing it would take about %.0f MB, more than the memory limit allows",
                      bytes / (1 << 20));
        return text;
    }
    return {};
}
