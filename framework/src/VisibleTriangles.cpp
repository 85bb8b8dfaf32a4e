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
// A triangle whose box holds more pixel centres than this is kept without looking at each.
constexpr int kMostCentres = 16;
// Triangles a part of the work at least.
constexpr uint32_t kTrianglesPerPart = 1u << 14;
constexpr unsigned kMostParts = 8;

constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();

// [first, last) of `count` items for part `k` of `parts`.
std::pair<size_t, size_t> Range(size_t count, unsigned k, unsigned parts) {
    return {count * k / parts, count * (k + 1) / parts};
}

// floor and ceil for the window's range (|v| well below 2^16), without a library call.
int Floor(float v) {
    return static_cast<int>(static_cast<double>(v) + 65536.0) - 65536;
}
int Ceil(float v) {
    return -Floor(-v);
}

// Whether [lo, hi] widened by `margin` reaches a pixel centre (i + 0.5 for 0 <= i < size);
// the first and last it reaches in `first` and `last`.
bool ReachesACentre(float lo, float hi, float margin, int size, int& first, int& last) {
    first = std::max(Ceil(lo - margin - 0.5f), 0);
    last = std::min(Floor(hi + margin - 0.5f), size - 1);
    return first <= last;
}

}  // namespace

size_t VisibleTriangles::KeptTriangles() const {
    size_t indices = 0;
    for (const std::vector<uint32_t>& part : m_parts) {
        indices += part.size();
    }
    return indices / 3;
}

bool VisibleTriangles::MayLight(const uint32_t* triangle, int width, int height) {
    const Point& a = m_window[triangle[0]];
    const Point& b = m_window[triangle[1]];
    const Point& c = m_window[triangle[2]];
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
    if (!ReachesACentre(x0, x1, margin, width, i0, i1) ||
        !ReachesACentre(y0, y1, margin, height, j0, j1)) {
        return false;
    }
    // Twice the signed area, positive counter-clockwise (y runs up the window): culled only
    // when no moving of the corners by the margin could turn it round. That moving changes
    // it by at most 4 sqrt(2) margin (box width + height) + 8 margin^2.
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (area > 6.0f * margin * (x1 - x0 + y1 - y0) + 8.0f * margin * margin) {
        return false;
    }
    if (area == 0.0f || (i1 - i0 + 1) * (j1 - j0 + 1) > kMostCentres) {
        return true;
    }
    // Whatever the snapped triangle's facing, a centre it covers lies within the margin of
    // this one, so on the inner side of every edge, less the margin.
    const float side = area > 0.0f ? 1.0f : -1.0f;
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

bool VisibleTriangles::Select(const Matrix& clip, int width, int height, const uint8_t* vertices,
                              size_t vertexCount, size_t stride, const uint32_t* indices,
                              uint32_t indexCount) {
    const uint32_t triangles = indexCount / 3;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned parts = std::clamp<unsigned>(triangles / kTrianglesPerPart, 1,
                                                std::min(kMostParts, cores));
    // Out of memory for the judging, the list is drawn whole.
    const auto none = [this] {
        for (std::vector<uint32_t>& part : m_parts) {
            part.clear();
        }
        return false;
    };
    try {
        m_window.Reserve(vertexCount);
        m_used.Reserve(vertexCount);
        m_remap.Reserve(vertexCount);
        m_parts.resize(parts);
    } catch (const std::bad_alloc&) {
        return none();
    }

    // Every vertex's place in the window, or unknown where it cannot be judged by.
    const float halfWidth = 0.5f * static_cast<float>(width);
    const float halfHeight = 0.5f * static_cast<float>(height);
    platform::ParallelFor(parts, [&](unsigned k) {
        const auto [first, last] = Range(vertexCount, k, parts);
        for (size_t v = first; v < last; ++v) {
            float p[3];
            std::memcpy(p, vertices + v * stride, sizeof p);
            float c[4];
            for (int j = 0; j < 4; ++j) {
                c[j] = p[0] * clip.m[0][j] + p[1] * clip.m[1][j] + p[2] * clip.m[2][j] +
                       clip.m[3][j];
            }
            Point at{kUnknown, kUnknown};
            if (c[3] > kLeastW) {
                const float x = (c[0] / c[3] + 1.0f) * halfWidth;
                const float y = (c[1] / c[3] + 1.0f) * halfHeight;
                if (std::abs(x) <= kFarthest && std::abs(y) <= kFarthest) {
                    at = {x, y};
                }
            }
            m_window[v] = at;
            m_used[v] = 0;
        }
    });

    // The triangles kept, each part's in order, and the vertices they use.
    std::atomic<bool> outside{false};
    const bool judged = platform::ParallelFor(parts, [&](unsigned k) {
        const auto [first, last] = Range(triangles, k, parts);
        std::vector<uint32_t>& kept = m_parts[k];
        kept.clear();
        for (size_t t = first; t < last; ++t) {
            const uint32_t* i = indices + 3 * t;
            if (i[0] >= vertexCount || i[1] >= vertexCount || i[2] >= vertexCount) {
                outside.store(true, std::memory_order_relaxed);
                return;
            }
            if (MayLight(i, width, height)) {
                kept.insert(kept.end(), i, i + 3);
                for (int j = 0; j < 3; ++j) {
                    std::atomic_ref<uint8_t>(m_used[i[j]]).store(1, std::memory_order_relaxed);
                }
            }
        }
    });
    if (!judged || outside.load()) {
        return none();
    }

    // The used records packed in their order, and the kept triangles pointed at them.
    uint32_t packed = 0;
    for (size_t v = 0; v < vertexCount; ++v) {
        m_remap[v] = packed;
        packed += m_used[v];
    }
    try {
        m_packed.Reserve(static_cast<size_t>(packed) * stride);
    } catch (const std::bad_alloc&) {
        return none();
    }
    platform::ParallelFor(parts, [&](unsigned k) {
        const auto [first, last] = Range(vertexCount, k, parts);
        for (size_t v = first; v < last; ++v) {
            if (m_used[v] != 0) {
                std::memcpy(&m_packed[static_cast<size_t>(m_remap[v]) * stride],
                            vertices + v * stride, stride);
            }
        }
        for (uint32_t& index : m_parts[k]) {
            index = m_remap[index];
        }
    });
    return true;
}

}  // namespace kelo
