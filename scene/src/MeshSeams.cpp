#include "scene/MeshSeams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace {

// Texture coordinates this close are the same: a coordinate written out and read again.
constexpr float kUvTolerance = 1e-6f;

struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};

// splitmix64's finaliser over each coordinate in turn: cells next to each other land far
// apart in the table.
uint64_t Mix(uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

struct CellHash {
    size_t operator()(const Cell& c) const {
        return static_cast<size_t>(
            Mix(Mix(Mix(static_cast<uint64_t>(c.x)) ^ static_cast<uint64_t>(c.y)) ^
                static_cast<uint64_t>(c.z)));
    }
};

struct Point {
    float x, y, z;
};

// Gives every corner position the number of the first position within the tolerance of it.
// Positions are kept in a grid of cells four tolerances wide, so that a position looks in
// the one cell it falls in, and in a neighbour only when it lies within the tolerance of
// that cell's side.
class PositionWelder {
public:
    PositionWelder(float tolerance, size_t expected) : m_tolerance(tolerance) {
        m_points.reserve(expected);
        m_next.reserve(expected);
        m_cells.reserve(expected);
    }

    uint32_t Weld(Point p) {
        const Cell home = CellOf(p, 0.0f);
        if (m_tolerance > 0.0f) {
            const Cell lo = CellOf(p, -m_tolerance);
            const Cell hi = CellOf(p, m_tolerance);
            for (int64_t x = lo.x; x <= hi.x; ++x) {
                for (int64_t y = lo.y; y <= hi.y; ++y) {
                    for (int64_t z = lo.z; z <= hi.z; ++z) {
                        if (const auto id = Find({x, y, z}, p)) {
                            return *id;
                        }
                    }
                }
            }
        } else if (const auto id = Find(home, p)) {
            return *id;
        }
        const auto id = static_cast<uint32_t>(m_points.size());
        m_points.push_back(p);
        // Each cell keeps its newest position; the older ones are chained behind it.
        const auto [cell, added] = m_cells.try_emplace(home, id);
        m_next.push_back(added ? kNone : cell->second);
        cell->second = id;
        return id;
    }

private:
    std::optional<uint32_t> Find(const Cell& cell, Point p) const {
        const auto found = m_cells.find(cell);
        if (found == m_cells.end()) {
            return std::nullopt;
        }
        for (uint32_t id = found->second; id != kNone; id = m_next[id]) {
            if (Near(m_points[id], p)) {
                return id;
            }
        }
        return std::nullopt;
    }

    // The cell that p moved by `shift` on every axis falls in.
    Cell CellOf(Point p, float shift) const {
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
        const double size = 4.0 * m_tolerance;
        auto index = [size, shift](float c) {
            const double i = std::floor((static_cast<double>(c) + shift) / size);
            return static_cast<int64_t>(std::clamp(i, -9e18, 9e18));
        };
        return {index(p.x), index(p.y), index(p.z)};
    }

    bool Near(Point a, Point b) const {
        return std::fabs(a.x - b.x) <= m_tolerance && std::fabs(a.y - b.y) <= m_tolerance &&
               std::fabs(a.z - b.z) <= m_tolerance;
    }

    static constexpr uint32_t kNone = UINT32_MAX;

    float m_tolerance;
    std::vector<Point> m_points;
    std::vector<uint32_t> m_next;
    std::unordered_map<Cell, uint32_t, CellHash> m_cells;
};

struct EdgeKey {
    uint32_t lo, hi;
    bool operator==(const EdgeKey&) const = default;
};

struct EdgeKeyHash {
    size_t operator()(const EdgeKey& k) const {
        return static_cast<size_t>(Mix(static_cast<uint64_t>(k.lo) << 32 | k.hi));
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
    PositionWelder welder(std::max(tolerance, 0.0f), faces);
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
