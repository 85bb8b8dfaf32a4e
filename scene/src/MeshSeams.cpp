#include "scene/MeshSeams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "SortInParts.h"
#include "mesh/CSkinMesh.h"
#include "platform/ParallelFor.h"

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

// The welder's cells are four tolerances wide.
constexpr double kWeldCell = 4.0;

// The cell of a grid of cells `width` tolerances wide that p moved by `shift` on every axis
// falls in.
Cell CellOf(Point p, float shift, float tolerance, double width = kWeldCell) {
    if (tolerance <= 0.0f) {
        // Exact matches only: the cell is the position's bits (+0 and -0 as one).
        auto bits = [](float c) {
            uint32_t b = 0;
            const float positive = c + 0.0f;
            std::memcpy(&b, &positive, sizeof b);
            return static_cast<int64_t>(b);
        };
        return {bits(p.x), bits(p.y), bits(p.z)};
    }
    const double size = width * tolerance;
    auto index = [size, shift](float c) {
        const double i = std::floor((static_cast<double>(c) + shift) / size);
        return static_cast<int64_t>(std::clamp(i, -9e18, 9e18));
    };
    return {index(p.x), index(p.y), index(p.z)};
}

bool Near(Point a, Point b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// Calls visit(cell) for every cell a position within the tolerance of p may lie in: the
// one p falls in, and a neighbour only when p lies within the tolerance of that cell's side.
// visit returns true to stop.
template <class Visit>
bool ForEachNearCell(Point p, float tolerance, const Visit& visit, double width = kWeldCell) {
    if (tolerance <= 0.0f) {
        return visit(CellOf(p, 0.0f, tolerance));
    }
    const Cell lo = CellOf(p, -tolerance, tolerance, width);
    const Cell hi = CellOf(p, tolerance, tolerance, width);
    for (int64_t x = lo.x; x <= hi.x; ++x) {
        for (int64_t y = lo.y; y <= hi.y; ++y) {
            for (int64_t z = lo.z; z <= hi.z; ++z) {
                if (visit(Cell{x, y, z})) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Gives every corner position the number of the first position within the tolerance of it.
// Positions are kept in a grid of cells, so that a position looks only in the cells
// ForEachNearCell names.
class PositionWelder {
public:
    PositionWelder(float tolerance, size_t expected) : m_tolerance(tolerance) {
        m_points.reserve(expected);
        m_next.reserve(expected);
        m_cells.reserve(expected);
    }

    uint32_t Weld(Point p) {
        std::optional<uint32_t> found;
        ForEachNearCell(p, m_tolerance, [&](const Cell& cell) {
            found = Find(cell, p);
            return found.has_value();
        });
        if (found) {
            return *found;
        }
        const auto id = static_cast<uint32_t>(m_points.size());
        m_points.push_back(p);
        // Each cell keeps its newest position; the older ones are chained behind it.
        const auto [cell, added] = m_cells.try_emplace(CellOf(p, 0.0f, m_tolerance), id);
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
            if (Near(m_points[id], p, m_tolerance)) {
                return id;
            }
        }
        return std::nullopt;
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

// body(0) .. body(count - 1) on the part threads; one part runs on the calling thread alone.
template <class Body>
void EachPart(unsigned count, const Body& body) {
    if (count == 1) {
        body(0u);
    } else if (!platform::ParallelFor(count, body)) {
        // A part ran out of memory (nothing else throws here): no seams half found.
        throw std::bad_alloc();
    }
}

// Fixed parts of an array of n, so that what the parts find never depends on the cores.
struct Parts {
    // One part for `oneThread`, which then runs on the calling thread alone.
    Parts(size_t n, bool oneThread)
        : size(n), count(oneThread ? 1u : static_cast<unsigned>(std::max<size_t>(1, n / kPart))) {}
    [[nodiscard]] size_t Begin(unsigned k) const { return size * k / count; }
    [[nodiscard]] size_t End(unsigned k) const { return size * (k + 1) / count; }

    // Values of its elements in [0, n) that `keep(i, out)` writes (returning true), kept in
    // the elements' order: each part counts its own, then writes them where they go.
    template <class T, class Keep>
    std::vector<T> Gather(const Keep& keep) const {
        std::vector<size_t> offsets(count + 1, 0);
        EachPart(count, [&](unsigned k) {
            T scratch{};
            for (size_t i = Begin(k); i < End(k); ++i) {
                offsets[k + 1] += keep(i, scratch) ? 1 : 0;
            }
        });
        for (unsigned k = 0; k < count; ++k) {
            offsets[k + 1] += offsets[k];
        }
        std::vector<T> out(offsets[count]);
        EachPart(count, [&](unsigned k) {
            size_t at = offsets[k];
            T value{};
            for (size_t i = Begin(k); i < End(k); ++i) {
                if (keep(i, value)) {
                    out[at++] = value;
                }
            }
        });
        return out;
    }

    // Groups the elements [0, n) whose keys are the same: calls joined(i, first) for each
    // element i that is not the first (lowest) of its group, `first` being that one, in
    // ascending i within a group; elements of one group are all seen by one part. hash(i)
    // must be the same for elements of one group, same(i, j) true exactly for them.
    template <class Hash, class Same, class Joined>
    void Group(const Hash& hash, const Same& same, const Joined& joined) const {
        // Elements are spread over buckets by hash, each bucket keeping them in order, and
        // each bucket's groups are found with a table of its own.
        const uint32_t buckets = count == 1 ? 1 : 1024;
        std::vector<uint32_t> hashes(size);
        std::vector<uint32_t> counts(static_cast<size_t>(count) * buckets, 0);
        EachPart(count, [&](unsigned k) {
            uint32_t* mine = counts.data() + static_cast<size_t>(k) * buckets;
            for (size_t i = Begin(k); i < End(k); ++i) {
                hashes[i] = static_cast<uint32_t>(hash(i));
                ++mine[hashes[i] % buckets];
            }
        });
        // Bucket by bucket, part by part within a bucket: a bucket's elements stay in order.
        std::vector<size_t> bucketStart(buckets + 1, 0);
        size_t at = 0;
        for (uint32_t b = 0; b < buckets; ++b) {
            bucketStart[b] = at;
            for (unsigned k = 0; k < count; ++k) {
                const size_t n = counts[static_cast<size_t>(k) * buckets + b];
                counts[static_cast<size_t>(k) * buckets + b] = static_cast<uint32_t>(at);
                at += n;
            }
        }
        bucketStart[buckets] = at;
        std::vector<uint32_t> order(size);
        EachPart(count, [&](unsigned k) {
            uint32_t* next = counts.data() + static_cast<size_t>(k) * buckets;
            for (size_t i = Begin(k); i < End(k); ++i) {
                order[next[hashes[i] % buckets]++] = static_cast<uint32_t>(i);
            }
        });
        const unsigned bucketsPerPart = count == 1 ? 1 : 16;
        EachPart(buckets / bucketsPerPart, [&](unsigned k) {
            std::vector<uint32_t> table;
            for (uint32_t b = k * bucketsPerPart; b < (k + 1) * bucketsPerPart; ++b) {
                const size_t n = bucketStart[b + 1] - bucketStart[b];
                size_t slots = 16;
                while (slots < 2 * n) {
                    slots *= 2;
                }
                table.assign(slots, UINT32_MAX);
                for (size_t e = bucketStart[b]; e < bucketStart[b + 1]; ++e) {
                    const uint32_t i = order[e];
                    // The bucket took the hash's low bits; the table starts from its high ones.
                    for (size_t slot = (hashes[i] / buckets) & (slots - 1);;
                         slot = (slot + 1) & (slots - 1)) {
                        if (table[slot] == UINT32_MAX) {
                            table[slot] = i;
                            break;
                        }
                        const uint32_t first = table[slot];
                        if (hashes[first] == hashes[i] && same(first, i)) {
                            joined(i, first);
                            break;
                        }
                    }
                }
            }
        });
    }

    static constexpr size_t kPart = 1 << 16;
    size_t size;
    unsigned count;
};

// Which of `points` (each a different position) have another within the tolerance. Only
// those need the welder, which must take them one after another (which earlier position a
// later one joins depends on the order); any other is a position of its own, and most are.
std::vector<uint8_t> HaveNeighbours(const std::vector<Point>& points, float tolerance,
                                    bool oneThread) {
    std::vector<uint8_t> out(points.size(), 0);
    if (tolerance <= 0.0f) {
        // Positions that are the same to the bit are one already.
        return out;
    }
    struct Placed {
        Cell cell;
        uint32_t point;
    };
    const auto cellLess = [](const Cell& a, const Cell& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    };
    // Cells far wider than the welder's: a position then seldom lies near another cell's
    // side, and its own cell's others are its neighbours in the sorted list.
    constexpr double kWidth = 64.0;
    const Parts parts(points.size(), oneThread);
    std::vector<Placed> byCell(points.size());
    EachPart(parts.count, [&](unsigned k) {
        for (size_t i = parts.Begin(k); i < parts.End(k); ++i) {
            byCell[i] = {CellOf(points[i], 0.0f, tolerance, kWidth), static_cast<uint32_t>(i)};
        }
    });
    const auto placedLess = [&](const Placed& a, const Placed& b) {
        return cellLess(a.cell, b.cell) || (a.cell == b.cell && a.point < b.point);
    };
    if (oneThread) {
        std::sort(byCell.begin(), byCell.end(), placedLess);
    } else {
        scene_detail::SortInParts(byCell, placedLess);
    }
    EachPart(parts.count, [&](unsigned k) {
        for (size_t j = parts.Begin(k); j < parts.End(k); ++j) {
            const uint32_t i = byCell[j].point;
            const Point p = points[i];
            const Cell home = byCell[j].cell;
            const auto near = [&](size_t e) { return Near(points[byCell[e].point], p, tolerance); };
            bool found = false;
            for (size_t e = j; !found && e-- > 0 && byCell[e].cell == home;) {
                found = near(e);
            }
            for (size_t e = j + 1; !found && e < byCell.size() && byCell[e].cell == home; ++e) {
                found = near(e);
            }
            found = found || ForEachNearCell(
                                 p, tolerance,
                                 [&](const Cell& cell) {
                                     if (cell == home) {
                                         return false;
                                     }
                                     auto at =
                                         std::lower_bound(byCell.begin(), byCell.end(), cell,
                                                          [&](const Placed& e, const Cell& c) {
                                                              return cellLess(e.cell, c);
                                                          });
                                     for (; at != byCell.end() && at->cell == cell; ++at) {
                                         if (near(static_cast<size_t>(at - byCell.begin()))) {
                                             return true;
                                         }
                                     }
                                     return false;
                                 },
                                 kWidth);
            out[i] = found ? 1 : 0;
        }
    });
    return out;
}

uint32_t PositionBits(float c) {
    uint32_t b = 0;
    // +0 and -0 are one position, as they compare equal.
    const float positive = c + 0.0f;
    std::memcpy(&b, &positive, sizeof b);
    return b;
}

}  // namespace

namespace {

// A triangle list as records and, when given, one record number a corner (otherwise
// corner i is record i).
struct Triangles {
    std::span<const MeshVertex> records;
    const uint32_t* indices = nullptr;
    size_t corners = 0;

    [[nodiscard]] uint32_t RecordOf(size_t corner) const {
        return indices != nullptr ? indices[corner] : static_cast<uint32_t>(corner);
    }
    [[nodiscard]] const MeshVertex& Corner(size_t corner) const {
        return records[RecordOf(corner)];
    }
};

// The next corner of the same face.
size_t NextCorner(size_t i) {
    return i / 3 * 3 + (i % 3 + 1) % 3;
}

std::vector<SeamEdge> Seams(const Triangles& triangles, float tolerance, bool oneThread) {
    const size_t corners = triangles.corners;
    const size_t records = triangles.records.size();
    constexpr uint32_t kNoPosition = UINT32_MAX;
    const Parts recordParts(records, oneThread);
    const Parts cornerParts(corners, oneThread);
    auto pointOf = [&](size_t r) {
        const MeshVertex& v = triangles.records[r];
        return Point{v.x, v.y, v.z};
    };

    // The records some face names, unless each corner is its own: what no face names has no
    // say in which positions meet.
    std::vector<uint8_t> named;
    if (triangles.indices != nullptr) {
        named.assign(records, 0);
        for (size_t i = 0; i < corners; ++i) {
            named[triangles.indices[i]] = 1;
        }
    }
    // Records at the very same place (most of a mesh's corners, in its list) are one group,
    // numbered by its first record, so that only one of each goes on to the welder.
    std::vector<uint32_t> welded(records);
    EachPart(recordParts.count, [&](unsigned k) {
        for (size_t r = recordParts.Begin(k); r < recordParts.End(k); ++r) {
            const bool used = named.empty() || named[r] != 0;
            welded[r] =
                used && Finite(triangles.records[r]) ? static_cast<uint32_t>(r) : kNoPosition;
        }
    });
    named = {};
    recordParts.Group(
        [&](size_t r) {
            if (welded[r] == kNoPosition) {
                return uint64_t{0};
            }
            const Point p = pointOf(r);
            return Mix(Mix(Mix(PositionBits(p.x)) ^ PositionBits(p.y)) ^ PositionBits(p.z));
        },
        [&](size_t a, size_t b) {
            const Point p = pointOf(a);
            const Point q = pointOf(b);
            return welded[a] != kNoPosition && welded[b] != kNoPosition && p.x == q.x &&
                   p.y == q.y && p.z == q.z;
        },
        [&](size_t r, size_t first) { welded[r] = static_cast<uint32_t>(first); });

    // The welder takes the groups that have another within the tolerance one after another in
    // the order of their positions (which earlier position a later one joins depends on the
    // order); any other group is a position of its own, and most are.
    const std::vector<uint32_t> firsts = recordParts.Gather<uint32_t>([&](size_t r, uint32_t& out) {
        out = static_cast<uint32_t>(r);
        return welded[r] == r;
    });
    std::vector<Point> positions(firsts.size());
    for (size_t k = 0; k < firsts.size(); ++k) {
        positions[k] = pointOf(firsts[k]);
    }
    const float weldTolerance = std::max(tolerance, 0.0f);
    const std::vector<uint8_t> crowded = HaveNeighbours(positions, weldTolerance, oneThread);
    std::vector<uint32_t> inOrder;
    for (size_t k = 0; k < firsts.size(); ++k) {
        if (crowded[k] != 0) {
            inOrder.push_back(static_cast<uint32_t>(k));
        }
    }
    std::sort(inOrder.begin(), inOrder.end(), [&](uint32_t a, uint32_t b) {
        const Point p = positions[a];
        const Point q = positions[b];
        return std::array{p.x, p.y, p.z} < std::array{q.x, q.y, q.z};
    });
    // What each group's first record is joined to: itself, or the first record of the group
    // the welder joined it to.
    std::vector<uint32_t> joinedTo(records, kNoPosition);
    for (const uint32_t first : firsts) {
        joinedTo[first] = first;
    }
    PositionWelder welder(weldTolerance, inOrder.size());
    std::vector<uint32_t> firstOfWelded;
    for (const uint32_t k : inOrder) {
        const uint32_t id = welder.Weld(positions[k]);
        if (id == firstOfWelded.size()) {
            firstOfWelded.push_back(firsts[k]);
        }
        joinedTo[firsts[k]] = firstOfWelded[id];
    }
    EachPart(recordParts.count, [&](unsigned k) {
        for (size_t r = recordParts.Begin(k); r < recordParts.End(k); ++r) {
            if (welded[r] != kNoPosition) {
                welded[r] = joinedTo[welded[r]];
            }
        }
    });
    joinedTo = {};

    // Every face's edges between two welded positions, in the triangle list's order.
    std::vector<EdgeEntry> edges = cornerParts.Gather<EdgeEntry>([&](size_t i, EdgeEntry& out) {
        const uint32_t a = welded[triangles.RecordOf(i)];
        const uint32_t b = welded[triangles.RecordOf(NextCorner(i))];
        if (a == kNoPosition || b == kNoPosition || a == b) {
            return false;
        }
        const uint64_t lo = std::min(a, b);
        const uint64_t hi = std::max(a, b);
        out = {lo << 32 | hi, static_cast<uint32_t>(i), a < b};
        return true;
    });
    welded = {};

    // Each group of entries with the same ends is one edge in space; its first entry is its
    // first face's, which the others are compared with.
    auto ends = [&](const EdgeEntry& e) {
        const MeshVertex& a = triangles.Corner(e.order);
        const MeshVertex& b = triangles.Corner(NextCorner(e.order));
        return e.lowerFirst ? std::pair{&a, &b} : std::pair{&b, &a};
    };
    std::vector<uint8_t> seam(edges.size(), 0);
    const auto compare = [&](uint32_t e, uint32_t first) {
        if (seam[first] != 0) {
            return;
        }
        const auto [lo, hi] = ends(edges[first]);
        const auto [otherLo, otherHi] = ends(edges[e]);
        const float uvLo[2] = {lo->tu, lo->tv};
        const float uvHi[2] = {hi->tu, hi->tv};
        const float otherUvLo[2] = {otherLo->tu, otherLo->tv};
        const float otherUvHi[2] = {otherHi->tu, otherHi->tv};
        if (!SameUv(uvLo, otherUvLo) || !SameUv(uvHi, otherUvHi)) {
            seam[first] = 1;
        }
    };
    // The entries by their lower end, each end's in the list's order: every entry of an edge
    // is under the same end, and an end has few edges, so that a short look through its
    // entries finds each one's first.
    const auto lowerEnd = [&](uint32_t e) { return static_cast<size_t>(edges[e].ends >> 32); };
    const auto edgeCount = static_cast<uint32_t>(edges.size());
    std::vector<uint32_t> endStart(records + 1, 0);
    for (uint32_t e = 0; e < edgeCount; ++e) {
        ++endStart[lowerEnd(e) + 1];
    }
    for (size_t r = 0; r < records; ++r) {
        endStart[r + 1] += endStart[r];
    }
    std::vector<uint32_t> byEnd(edges.size());
    {
        std::vector<uint32_t> next(endStart.begin(), endStart.end() - 1);
        for (uint32_t e = 0; e < edgeCount; ++e) {
            byEnd[next[lowerEnd(e)]++] = e;
        }
    }
    // Beyond this many entries (a fan's centre) an end's are sorted instead.
    constexpr size_t kShortEnd = 24;
    EachPart(recordParts.count, [&](unsigned k) {
        std::vector<uint32_t> sorted;
        for (size_t r = recordParts.Begin(k); r < recordParts.End(k); ++r) {
            const uint32_t* at = byEnd.data() + endStart[r];
            const size_t n = endStart[r + 1] - endStart[r];
            if (n <= kShortEnd) {
                for (size_t j = 1; j < n; ++j) {
                    const uint64_t key = edges[at[j]].ends;
                    for (size_t i = 0; i < j; ++i) {
                        if (edges[at[i]].ends == key) {
                            compare(at[j], at[i]);
                            break;
                        }
                    }
                }
                continue;
            }
            sorted.assign(at, at + n);
            std::sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
                return edges[a].ends != edges[b].ends ? edges[a].ends < edges[b].ends : a < b;
            });
            for (size_t j = 1, first = 0; j < n; ++j) {
                if (edges[sorted[j]].ends != edges[sorted[first]].ends) {
                    first = j;
                } else {
                    compare(sorted[j], sorted[first]);
                }
            }
        }
    });
    byEnd = {};
    endStart = {};
    const Parts edgeParts(edges.size(), oneThread);
    // In the triangle list's order, each with its first face's corner positions.
    const std::vector<SeamEdge> out = edgeParts.Gather<SeamEdge>([&](size_t e, SeamEdge& edge) {
        if (seam[e] == 0) {
            return false;
        }
        const uint32_t order = edges[e].order;
        const MeshVertex& a = triangles.Corner(order);
        const MeshVertex& b = triangles.Corner(NextCorner(order));
        edge = {{a.x, a.y, a.z}, {b.x, b.y, b.z}};
        return true;
    });
    return out;
}

// A millionth of the largest extent of the positions the corners name: float positions
// written out and read again land that close.
float DefaultTolerance(const Triangles& triangles) {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    const auto add = [&](const MeshVertex& v) {
        if (!Finite(v)) {
            return;
        }
        const float p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    };
    if (triangles.indices == nullptr) {
        for (size_t i = 0; i < triangles.corners; ++i) {
            add(triangles.records[i]);
        }
    } else {
        // Each record once, if some face names it.
        std::vector<uint8_t> named(triangles.records.size(), 0);
        for (size_t i = 0; i < triangles.corners; ++i) {
            named[triangles.indices[i]] = 1;
        }
        for (size_t r = 0; r < named.size(); ++r) {
            if (named[r] != 0) {
                add(triangles.records[r]);
            }
        }
    }
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) {
        extent = std::max(extent, hi[a] - lo[a]);
    }
    return extent * 1e-6f;
}

Triangles ListOf(std::span<const MeshVertex> triangleList) {
    const size_t corners = triangleList.size() / 3 * 3;
    return {triangleList.first(corners), nullptr, corners};
}

// The mesh's indexed form while it holds one, so that its list's records are not made.
Triangles TrianglesOf(const CSkinMesh& mesh) {
    const size_t corners = 3 * static_cast<size_t>(mesh.FaceCount());
    if (mesh.IndexedRecords() != nullptr && static_cast<size_t>(mesh.VertexCount()) == corners) {
        return {
            {mesh.IndexedRecords(), mesh.IndexedRecordCount()}, mesh.TriangleIndices(), corners};
    }
    return ListOf({mesh.Vertices(), std::min(corners, static_cast<size_t>(mesh.VertexCount()))});
}

}  // namespace

std::vector<SeamEdge> FindSeams(std::span<const MeshVertex> triangleList, float tolerance,
                                BuildOn on) {
    return Seams(ListOf(triangleList), tolerance, on == BuildOn::CallingThread);
}

std::vector<SeamEdge> FindSeams(std::span<const MeshVertex> triangleList, BuildOn on) {
    const Triangles triangles = ListOf(triangleList);
    return Seams(triangles, DefaultTolerance(triangles), on == BuildOn::CallingThread);
}

std::vector<SeamEdge> FindSeams(const CSkinMesh& mesh, BuildOn on) {
    const Triangles triangles = TrianglesOf(mesh);
    return Seams(triangles, DefaultTolerance(triangles), on == BuildOn::CallingThread);
}

}  // namespace kelo
