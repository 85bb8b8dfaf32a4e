#include "scene/MeshSeams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

// Texture coordinates this close are the same: a coordinate written out and read again.
constexpr float kUvTolerance = 1e-6f;

struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};

struct CellHash {
    size_t operator()(const Cell& c) const {
        uint64_t h = static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

struct Point {
    float x, y, z;
};

// Gives every corner position the number of the first position within the tolerance of it.
class PositionWelder {
public:
    explicit PositionWelder(float tolerance) : m_tolerance(tolerance) {}

    uint32_t Weld(Point p) {
        const Cell home = CellOf(p);
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = m_cells.find({home.x + dx, home.y + dy, home.z + dz});
                    if (found == m_cells.end()) {
                        continue;
                    }
                    for (uint32_t id : found->second) {
                        if (Near(m_points[id], p)) {
                            return id;
                        }
                    }
                }
            }
        }
        const auto id = static_cast<uint32_t>(m_points.size());
        m_points.push_back(p);
        m_cells[home].push_back(id);
        return id;
    }

private:
    Cell CellOf(Point p) const {
        if (m_tolerance <= 0.0f) {
            // Exact matches only: the cell is the position's bits (+0 and -0 as one).
            auto bits = [](float c) {
                uint32_t b = 0;
                const float positive = c + 0.0f;
                std::memcpy(&b, &positive, sizeof b);
                return static_cast<int64_t>(b);
            };
            return {bits(p.x), bits(p.y), bits(p.z)};
        }
        const double size = m_tolerance;
        auto index = [size](float c) {
            const double i = std::floor(c / size);
            return static_cast<int64_t>(std::clamp(i, -9e18, 9e18));
        };
        return {index(p.x), index(p.y), index(p.z)};
    }

    bool Near(Point a, Point b) const {
        return std::fabs(a.x - b.x) <= m_tolerance && std::fabs(a.y - b.y) <= m_tolerance &&
               std::fabs(a.z - b.z) <= m_tolerance;
    }

    float m_tolerance;
    std::vector<Point> m_points;
    std::unordered_map<Cell, std::vector<uint32_t>, CellHash> m_cells;
};

struct EdgeKey {
    uint32_t lo, hi;
    bool operator==(const EdgeKey&) const = default;
};

struct EdgeKeyHash {
    size_t operator()(const EdgeKey& k) const {
        return static_cast<size_t>((static_cast<uint64_t>(k.lo) << 32 | k.hi) *
                                   0x9E3779B97F4A7C15ull);
    }
};

// The first face's view of an edge: its texture coordinates at the lower and the higher
// welded end, and where it lies.
struct EdgeRecord {
    float uvLo[2];
    float uvHi[2];
    SeamEdge positions;
    size_t order;
    bool seam = false;
};

bool SameUv(const float* a, const float* b) {
    return std::fabs(a[0] - b[0]) <= kUvTolerance && std::fabs(a[1] - b[1]) <= kUvTolerance;
}

bool Finite(const MeshVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::vector<SeamEdge> FindSeams(std::span<const MeshVertex> triangleList, float tolerance) {
    const size_t faces = triangleList.size() / 3;
    PositionWelder welder(std::max(tolerance, 0.0f));
    std::unordered_map<EdgeKey, EdgeRecord, EdgeKeyHash> edges;
    edges.reserve(faces * 3 / 2 + 1);
    size_t nextOrder = 0;
    for (size_t k = 0; k < faces; ++k) {
        const MeshVertex* corner = &triangleList[3 * k];
        uint32_t ids[3];
        bool finite[3];
        for (int j = 0; j < 3; ++j) {
            finite[j] = Finite(corner[j]);
            ids[j] = finite[j] ? welder.Weld({corner[j].x, corner[j].y, corner[j].z}) : 0;
        }
        for (int j = 0; j < 3; ++j) {
            const int n = (j + 1) % 3;
            if (!finite[j] || !finite[n] || ids[j] == ids[n]) {
                continue;
            }
            const MeshVertex& a = corner[ids[j] < ids[n] ? j : n];
            const MeshVertex& b = corner[ids[j] < ids[n] ? n : j];
            const float uvLo[2] = {a.tu, a.tv};
            const float uvHi[2] = {b.tu, b.tv};
            const EdgeKey key{std::min(ids[j], ids[n]), std::max(ids[j], ids[n])};
            const auto [it, inserted] = edges.try_emplace(key);
            EdgeRecord& r = it->second;
            if (inserted) {
                std::memcpy(r.uvLo, uvLo, sizeof uvLo);
                std::memcpy(r.uvHi, uvHi, sizeof uvHi);
                r.positions = {{corner[j].x, corner[j].y, corner[j].z},
                               {corner[n].x, corner[n].y, corner[n].z}};
                r.order = nextOrder++;
            } else if (!SameUv(r.uvLo, uvLo) || !SameUv(r.uvHi, uvHi)) {
                r.seam = true;
            }
        }
    }
    std::vector<const EdgeRecord*> seams;
    for (const auto& [key, record] : edges) {
        if (record.seam) {
            seams.push_back(&record);
        }
    }
    std::sort(seams.begin(), seams.end(),
              [](const EdgeRecord* a, const EdgeRecord* b) { return a->order < b->order; });
    std::vector<SeamEdge> out;
    out.reserve(seams.size());
    for (const EdgeRecord* r : seams) {
        out.push_back(r->positions);
    }
    return out;
}

std::vector<SeamEdge> FindSeams(std::span<const MeshVertex> triangleList) {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const MeshVertex& v : triangleList) {
        if (!Finite(v)) {
            continue;
        }
        const float p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) {
        extent = std::max(extent, hi[a] - lo[a]);
    }
    return FindSeams(triangleList, extent * 1e-6f);
}
