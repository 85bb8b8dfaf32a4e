#include "scene/MeshSeams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kelo {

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

// One face's edge: the welded numbers of its ends (lower first) and the edge's place in the
// triangle list, corner `order` to the next corner of the same face.
struct EdgeEntry {
    uint64_t ends;
    uint32_t order;
    bool lowerFirst;
};

bool SameUv(const float* a, const float* b) {
    return std::fabs(a[0] - b[0]) <= kUvTolerance && std::fabs(a[1] - b[1]) <= kUvTolerance;
}

bool Finite(const MeshVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::vector<SeamEdge> FindSeams(std::span<const MeshVertex> triangleList, float tolerance) {
    const size_t corners = triangleList.size() / 3 * 3;
    constexpr uint32_t kNoPosition = UINT32_MAX;

    // Corners at the very same place (most of them, in a mesh with shared indices) are
    // grouped by sorting, so that only one of each group goes through the welder.
    struct Placed {
        std::array<float, 3> p;
        uint32_t corner;
    };
    std::vector<Placed> byPlace;
    byPlace.reserve(corners);
    for (size_t i = 0; i < corners; ++i) {
        const MeshVertex& v = triangleList[i];
        if (Finite(v)) {
            byPlace.push_back({{v.x, v.y, v.z}, static_cast<uint32_t>(i)});
        }
    }
    std::sort(byPlace.begin(), byPlace.end(),
              [](const Placed& a, const Placed& b) { return a.p < b.p; });
    std::vector<uint32_t> welded(corners, kNoPosition);
    PositionWelder welder(std::max(tolerance, 0.0f), byPlace.size() / 4 + 1);
    for (size_t g = 0; g < byPlace.size();) {
        const std::array<float, 3> p = byPlace[g].p;
        const uint32_t id = welder.Weld({p[0], p[1], p[2]});
        for (; g < byPlace.size() && byPlace[g].p == p; ++g) {
            welded[byPlace[g].corner] = id;
        }
    }
    byPlace = {};

    std::vector<EdgeEntry> edges;
    edges.reserve(corners);
    for (size_t i = 0; i < corners; ++i) {
        const size_t next = i / 3 * 3 + (i % 3 + 1) % 3;
        const uint32_t a = welded[i];
        const uint32_t b = welded[next];
        if (a == kNoPosition || b == kNoPosition || a == b) {
            continue;
        }
        const uint64_t lo = std::min(a, b);
        const uint64_t hi = std::max(a, b);
        edges.push_back({lo << 32 | hi, static_cast<uint32_t>(i), a < b});
    }
    welded = {};
    std::sort(edges.begin(), edges.end(), [](const EdgeEntry& x, const EdgeEntry& y) {
        return x.ends != y.ends ? x.ends < y.ends : x.order < y.order;
    });

    // Each group of entries is one edge in space; its first entry is its first face's.
    auto ends = [&](const EdgeEntry& e) {
        const MeshVertex& a = triangleList[e.order];
        const MeshVertex& b = triangleList[e.order / 3 * 3 + (e.order % 3 + 1) % 3];
        return e.lowerFirst ? std::pair{&a, &b} : std::pair{&b, &a};
    };
    std::vector<uint32_t> seams;
    for (size_t g = 0; g < edges.size();) {
        const EdgeEntry& first = edges[g];
        const auto [lo, hi] = ends(first);
        const float uvLo[2] = {lo->tu, lo->tv};
        const float uvHi[2] = {hi->tu, hi->tv};
        bool seam = false;
        for (++g; g < edges.size() && edges[g].ends == first.ends; ++g) {
            const auto [otherLo, otherHi] = ends(edges[g]);
            const float otherUvLo[2] = {otherLo->tu, otherLo->tv};
            const float otherUvHi[2] = {otherHi->tu, otherHi->tv};
            seam = seam || !SameUv(uvLo, otherUvLo) || !SameUv(uvHi, otherUvHi);
        }
        if (seam) {
            seams.push_back(first.order);
        }
    }
    std::sort(seams.begin(), seams.end());
    std::vector<SeamEdge> out;
    out.reserve(seams.size());
    for (uint32_t order : seams) {
        const MeshVertex& a = triangleList[order];
        const MeshVertex& b = triangleList[order / 3 * 3 + (order % 3 + 1) % 3];
        out.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}});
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

}  // namespace kelo
