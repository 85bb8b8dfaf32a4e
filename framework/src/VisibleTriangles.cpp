#include "VisibleTriangles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "platform/ParallelFor.h"

namespace kelo {

namespace {

// How far a corner may sit from where the rasteriser has it, in pixels, for a triangle to be
// judged: the rasteriser snaps corners to 1/256 of a pixel, so within 1/512 of its own
// computed place, and both computations round a few times, in proportion to the size of the
// coordinates (kRelative is 64 float steps of it). Each is about four times what it covers.
constexpr float kMargin = 1.0f / 128.0f;
constexpr float kRelative = 1.0f / 262144.0f;
// Beyond this many pixels from the viewport's corner, or nearer the eye's plane than this w,
// a vertex's window position is not exact enough to judge by: its triangles are kept.
constexpr float kFarthest = 16384.0f;
constexpr float kLeastW = 1e-6f;
// Most triangles of a dense mesh are judged by their corners' gaps between pixel centres
// alone (see Gap), where every corner lies within this many viewports of the origin; the
// margin of that judging then covers any such triangle's, and the rounding of both
// judgings many times over (kRounding of the coordinates' reach).
constexpr float kGapReachInViewports = 2.0f;
constexpr float kRounding = 1.0f / 524288.0f;
constexpr int16_t kNoGap = std::numeric_limits<int16_t>::min();
// A triangle whose box holds more pixel centres than this is kept without looking at each.
constexpr int kMostCentres = 16;
// Triangles or vertices a part of the work at least.
constexpr uint32_t kItemsPerPart = 1u << 14;
constexpr unsigned kMostParts = 8;

constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();

// [first, last) of `count` items for part `k` of `parts`.
std::pair<size_t, size_t> Range(size_t count, unsigned k, unsigned parts) {
    return {count * k / parts, count * (k + 1) / parts};
}

// The parts a pass over `count` items is cut into.
unsigned PartsFor(size_t count) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(
        std::clamp<size_t>(count / kItemsPerPart, 1, std::min(kMostParts, cores)));
}

// floor and ceil for the window's range (|v| well below 2^16), without a library call.
int Floor(float v) {
    return static_cast<int>(static_cast<double>(v) + 65536.0) - 65536;
}
int Ceil(float v) {
    return -Floor(-v);
}

// Whether [lo, hi] widened by `margin` reaches a pixel centre (i + 0.5 for begin <= i < end);
// the first and last it reaches in `first` and `last`.
bool ReachesACentre(float lo, float hi, float margin, int begin, int end, int& first, int& last) {
    first = std::max(Ceil(lo - margin - 0.5f), begin);
    last = std::min(Floor(hi + margin - 0.5f), end - 1);
    return first <= last;
}

// The gap between pixel centres that `v` (|v| within kFarthest) lies in more than `margin`
// from either centre, or kNoGap. Only v - 0.5 rounds: the rest is exact.
int16_t GapOf(float v, float margin) {
    const float s = v - 0.5f;
    const int gap = Floor(s);
    const float d = s - static_cast<float>(gap);
    return d > margin && d < 1.0f - margin ? static_cast<int16_t>(gap) : kNoGap;
}

// Whether a triangle whose corners lie in gaps a, b and c of one axis certainly reaches no
// pixel centre of [begin, end) on it: its corners all in one gap, or all past one end. Gap
// end - 1 lies past the last centre, gap begin - 1 before the first.
bool ClearOfCentres(int16_t a, int16_t b, int16_t c, int begin, int end) {
    if (a == kNoGap || b == kNoGap || c == kNoGap) {
        return false;
    }
    const int16_t lo = std::min({a, b, c});
    const int16_t hi = std::max({a, b, c});
    return lo == hi || lo >= end - 1 || hi <= begin - 1;
}

}  // namespace

size_t VisibleTriangles::KeptTriangles() const {
    size_t indices = 0;
    for (const KeptPart& part : m_parts) {
        indices += part.count;
    }
    return indices / 3;
}

std::span<const uint32_t> VisibleTriangles::Part(size_t k) const {
    return {m_parts[k].indices.data.get(), m_parts[k].count};
}

bool VisibleTriangles::MayLight(const Point* window, const uint32_t* triangle, const Area& area) {
    const Point& a = window[triangle[0]];
    const Point& b = window[triangle[1]];
    const Point& c = window[triangle[2]];
    if (std::isnan(a.x) || std::isnan(b.x) || std::isnan(c.x)) {
        return true;
    }
    const float x0 = std::min({a.x, b.x, c.x});
    const float x1 = std::max({a.x, b.x, c.x});
    const float y0 = std::min({a.y, b.y, c.y});
    const float y1 = std::max({a.y, b.y, c.y});
    const float margin =
        kMargin + kRelative * std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)});
    int i0 = 0;
    int i1 = 0;
    int j0 = 0;
    int j1 = 0;
    if (!ReachesACentre(x0, x1, margin, area.left, area.right, i0, i1) ||
        !ReachesACentre(y0, y1, margin, area.bottom, area.top, j0, j1)) {
        return false;
    }
    // Twice the signed area, positive counter-clockwise (y runs up the window): culled only
    // when no moving of the corners by the margin could turn it round. That moving changes
    // it by at most 4 sqrt(2) margin (box width + height) + 8 margin^2.
    const float twiceArea = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (twiceArea > 6.0f * margin * (x1 - x0 + y1 - y0) + 8.0f * margin * margin) {
        return false;
    }
    if (twiceArea == 0.0f || (i1 - i0 + 1) * (j1 - j0 + 1) > kMostCentres) {
        return true;
    }
    // Whatever the snapped triangle's facing, a centre it covers lies within the margin of
    // this one, so on the inner side of every edge, less the margin.
    const float side = twiceArea > 0.0f ? 1.0f : -1.0f;
    const Point* corner[3] = {&a, &b, &c};
    float ex[3];
    float ey[3];
    float slack[3];
    for (int e = 0; e < 3; ++e) {
        const Point& from = *corner[e];
        const Point& to = *corner[(e + 1) % 3];
        ex[e] = side * (to.x - from.x);
        ey[e] = side * (to.y - from.y);
        slack[e] = -margin * std::sqrt(ex[e] * ex[e] + ey[e] * ey[e]);
    }
    for (int j = j0; j <= j1; ++j) {
        const float py = static_cast<float>(j) + 0.5f;
        for (int i = i0; i <= i1; ++i) {
            const float px = static_cast<float>(i) + 0.5f;
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e) {
                const Point& from = *corner[e];
                inside = ex[e] * (py - from.y) - ey[e] * (px - from.x) >= slack[e];
            }
            if (inside) {
                return true;
            }
        }
    }
    return false;
}

bool VisibleTriangles::Place(const Matrix& clip, int width, int height, const uint8_t* vertices,
                             size_t vertexCount, size_t stride) {
    m_placed = false;
    try {
        m_window.Reserve(vertexCount);
        m_gap.Reserve(vertexCount);
        m_used.Reserve(vertexCount);
        m_remap.Reserve(vertexCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Point* const window = m_window.data.get();
    Gap* const gaps = m_gap.data.get();

    // Every vertex's place in the window, or unknown where it cannot be judged by, and the
    // gaps it lies in.
    const float halfWidth = 0.5f * static_cast<float>(width);
    const float halfHeight = 0.5f * static_cast<float>(height);
    const float gapReach =
        std::min(kFarthest, kGapReachInViewports * static_cast<float>(std::max(width, height)));
    const float gapMargin = kMargin + (kRelative + kRounding) * gapReach;
    const Matrix m = clip;
    const unsigned parts = PartsFor(vertexCount);
    platform::ParallelFor(parts, [&](unsigned k) {
        const auto [first, last] = Range(vertexCount, k, parts);
        for (size_t v = first; v < last; ++v) {
            float p[3];
            std::memcpy(p, vertices + v * stride, sizeof p);
            float c[4];
            for (int j = 0; j < 4; ++j) {
                c[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
            }
            Point at{kUnknown, kUnknown};
            Gap gap{kNoGap, kNoGap};
            if (c[3] > kLeastW) {
                const float x = (c[0] / c[3] + 1.0f) * halfWidth;
                const float y = (c[1] / c[3] + 1.0f) * halfHeight;
                if (std::abs(x) <= kFarthest && std::abs(y) <= kFarthest) {
                    at = {x, y};
                }
                if (std::abs(x) <= gapReach && std::abs(y) <= gapReach) {
                    gap = {GapOf(x, gapMargin), GapOf(y, gapMargin)};
                }
            }
            window[v] = at;
            gaps[v] = gap;
        }
    });
    m_placement = {clip, width, height, vertices, vertexCount, stride};
    m_placed = true;
    return true;
}

bool VisibleTriangles::Placed(const Matrix& clip, int width, int height, const uint8_t* vertices,
                              size_t vertexCount, size_t stride) const {
    const Placement& p = m_placement;
    return m_placed && p.width == width && p.height == height && p.vertices == vertices &&
           p.vertexCount == vertexCount && p.stride == stride &&
           std::memcmp(&p.clip, &clip, sizeof clip) == 0;
}

bool VisibleTriangles::Select(const Area& area, const uint32_t* indices, uint32_t indexCount) {
    // Out of memory for the judging, the list is drawn whole.
    const auto none = [this] {
        for (KeptPart& part : m_parts) {
            part.count = 0;
        }
        return false;
    };
    if (!m_placed) {
        return none();
    }
    const uint8_t* const vertices = m_placement.vertices;
    const size_t vertexCount = m_placement.vertexCount;
    const size_t stride = m_placement.stride;
    const uint32_t triangles = indexCount / 3;
    const unsigned parts = PartsFor(triangles);
    try {
        m_parts.resize(parts);
        for (unsigned k = 0; k < parts; ++k) {
            const auto [first, last] = Range(triangles, k, parts);
            m_parts[k].indices.Reserve(3 * (last - first));
            m_parts[k].count = 0;
        }
    } catch (const std::bad_alloc&) {
        return none();
    }
    const Point* const window = m_window.data.get();
    const Gap* const gaps = m_gap.data.get();
    uint8_t* const used = m_used.data.get();
    std::memset(used, 0, vertexCount);

    // The triangles kept, each part's in order, and the vertices they use.
    std::atomic<bool> outside{false};
    const Area within = area;
    const bool judged = platform::ParallelFor(parts, [&](unsigned k) {
        const auto [first, last] = Range(triangles, k, parts);
        uint32_t* const kept = m_parts[k].indices.data.get();
        size_t count = 0;
        for (size_t t = first; t < last; ++t) {
            const uint32_t* i = indices + 3 * t;
            const uint32_t i0 = i[0];
            const uint32_t i1 = i[1];
            const uint32_t i2 = i[2];
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
                outside.store(true, std::memory_order_relaxed);
                return;
            }
            const Gap a = gaps[i0];
            const Gap b = gaps[i1];
            const Gap c = gaps[i2];
            if (ClearOfCentres(a.x, b.x, c.x, within.left, within.right) ||
                ClearOfCentres(a.y, b.y, c.y, within.bottom, within.top) ||
                !MayLight(window, i, within)) {
                continue;
            }
            kept[count] = i0;
            kept[count + 1] = i1;
            kept[count + 2] = i2;
            count += 3;
            std::atomic_ref<uint8_t>(used[i0]).store(1, std::memory_order_relaxed);
            std::atomic_ref<uint8_t>(used[i1]).store(1, std::memory_order_relaxed);
            std::atomic_ref<uint8_t>(used[i2]).store(1, std::memory_order_relaxed);
        }
        m_parts[k].count = count;
    });
    if (!judged || outside.load()) {
        return none();
    }

    // The used records packed in their order, and the kept triangles pointed at them.
    uint32_t* const remap = m_remap.data.get();
    uint32_t packed = 0;
    for (size_t v = 0; v < vertexCount; ++v) {
        remap[v] = packed;
        packed += used[v];
    }
    try {
        m_packed.Reserve(static_cast<size_t>(packed) * stride);
    } catch (const std::bad_alloc&) {
        return none();
    }
    uint8_t* const records = m_packed.data.get();
    platform::ParallelFor(parts, [&](unsigned k) {
        const auto [first, last] = Range(vertexCount, k, parts);
        for (size_t v = first; v < last; ++v) {
            if (used[v] != 0) {
                std::memcpy(records + static_cast<size_t>(remap[v]) * stride, vertices + v * stride,
                            stride);
            }
        }
        uint32_t* const kept = m_parts[k].indices.data.get();
        for (size_t n = 0; n < m_parts[k].count; ++n) {
            kept[n] = remap[kept[n]];
        }
    });
    return true;
}

}  // namespace kelo
