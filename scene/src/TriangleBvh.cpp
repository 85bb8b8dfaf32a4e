#include "TriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace scene_detail {
namespace {

constexpr int kBins = 16;
// Ranges this small become leaves outright; larger ones only when no split is cheaper.
constexpr uint32_t kMinLeaf = 2;
constexpr uint32_t kMaxLeaf = 8;
// The cost of stepping into a node against that of testing one triangle.
constexpr float kTraversalCost = 1.0f;

Box Empty() {
    const float big = std::numeric_limits<float>::max();
    return {{big, big, big}, {-big, -big, -big}};
}

void Grow(Box& box, const Box& other) {
    for (int a = 0; a < 3; ++a) {
        box.lo[a] = std::min(box.lo[a], other.lo[a]);
        box.hi[a] = std::max(box.hi[a], other.hi[a]);
    }
}

// Half the surface area: the relative chance that a ray through the parent meets it.
float HalfArea(const Box& box) {
    const float dx = box.hi[0] - box.lo[0];
    const float dy = box.hi[1] - box.lo[1];
    const float dz = box.hi[2] - box.lo[2];
    if (dx < 0.0f) {
        return 0.0f;
    }
    return dx * dy + dy * dz + dz * dx;
}

float Centre(const Box& box, int axis) {
    return 0.5f * (box.lo[axis] + box.hi[axis]);
}

bool Finite(const Box& box) {
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(box.lo[a]) || !std::isfinite(box.hi[a])) {
            return false;
        }
    }
    return true;
}

struct Split {
    int axis = -1;
    int bin = 0;  // bins [0, bin] go left
    float cost = std::numeric_limits<float>::max();
};

}  // namespace

TriangleBvh::TriangleBvh(std::span<const Box> boxes) {
    m_order.reserve(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (Finite(boxes[i])) {
            m_order.push_back(static_cast<uint32_t>(i));
        }
    }
    if (m_order.empty()) {
        return;
    }
    m_nodes.reserve(2 * (m_order.size() / kMinLeaf) + 1);
    m_nodes.push_back({Empty(), 0, static_cast<uint32_t>(m_order.size())});

    // Nodes waiting for a split hold their range in first/count until they are made.
    std::vector<uint32_t> pending{0};
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        const uint32_t begin = m_nodes[index].first;
        const uint32_t count = m_nodes[index].count;
        const uint32_t end = begin + count;

        Box bounds = Empty();
        Box centres = Empty();
        for (uint32_t i = begin; i < end; ++i) {
            const Box& b = boxes[m_order[i]];
            Grow(bounds, b);
            const Box c = {{Centre(b, 0), Centre(b, 1), Centre(b, 2)},
                           {Centre(b, 0), Centre(b, 1), Centre(b, 2)}};
            Grow(centres, c);
        }
        m_nodes[index].box = bounds;
        if (count <= kMinLeaf) {
            continue;
        }

        // Binned surface-area heuristic over the centres' extent on each axis.
        Split best;
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = centres.lo[axis];
            const float extent = centres.hi[axis] - lo;
            if (!(extent > 0.0f)) {
                continue;
            }
            const float scale = kBins / extent;
            Box binBox[kBins];
            uint32_t binCount[kBins] = {};
            for (Box& b : binBox) {
                b = Empty();
            }
            for (uint32_t i = begin; i < end; ++i) {
                const Box& b = boxes[m_order[i]];
                const int bin =
                    std::min(kBins - 1, static_cast<int>((Centre(b, axis) - lo) * scale));
                ++binCount[bin];
                Grow(binBox[bin], b);
            }
            float rightArea[kBins];
            uint32_t rightCount[kBins];
            Box grow = Empty();
            uint32_t n = 0;
            for (int bin = kBins - 1; bin > 0; --bin) {
                Grow(grow, binBox[bin]);
                n += binCount[bin];
                rightArea[bin] = HalfArea(grow);
                rightCount[bin] = n;
            }
            grow = Empty();
            n = 0;
            for (int bin = 0; bin < kBins - 1; ++bin) {
                Grow(grow, binBox[bin]);
                n += binCount[bin];
                const float cost = HalfArea(grow) * static_cast<float>(n) +
                                   rightArea[bin + 1] * static_cast<float>(rightCount[bin + 1]);
                if (n > 0 && rightCount[bin + 1] > 0 && cost < best.cost) {
                    best = {axis, bin, cost};
                }
            }
        }

        const float area = HalfArea(bounds);
        const float leafCost = static_cast<float>(count);
        const bool splitPays =
            best.axis >= 0 && (area <= 0.0f || kTraversalCost + best.cost / area < leafCost);
        if (count <= kMaxLeaf && !splitPays) {
            continue;
        }

        uint32_t middle = 0;
        if (best.axis >= 0) {
            const int axis = best.axis;
            const float lo = centres.lo[axis];
            const float scale = kBins / (centres.hi[axis] - lo);
            const auto* first = m_order.data() + begin;
            const auto* split =
                std::partition(m_order.data() + begin, m_order.data() + end, [&](uint32_t t) {
                    const int bin = std::min(
                        kBins - 1, static_cast<int>((Centre(boxes[t], axis) - lo) * scale));
                    return bin <= best.bin;
                });
            middle = begin + static_cast<uint32_t>(split - first);
        } else {
            // Every centre in one point: halve the range so that leaves stay small.
            middle = begin + count / 2;
        }

        const auto left = static_cast<uint32_t>(m_nodes.size());
        m_nodes.push_back({Empty(), begin, middle - begin});
        m_nodes.push_back({Empty(), middle, end - middle});
        m_nodes[index].first = left;
        m_nodes[index].count = 0;
        pending.push_back(left);
        pending.push_back(left + 1);
    }
}

}  // namespace scene_detail
