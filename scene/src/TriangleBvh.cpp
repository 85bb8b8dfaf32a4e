#include "TriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelo {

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

// Written out per axis so that the compiler keeps it inline and branch-free: the build
// spends most of its time here.
inline void Grow(Box& box, const Box& other) {
    box.lo[0] = other.lo[0] < box.lo[0] ? other.lo[0] : box.lo[0];
    box.lo[1] = other.lo[1] < box.lo[1] ? other.lo[1] : box.lo[1];
    box.lo[2] = other.lo[2] < box.lo[2] ? other.lo[2] : box.lo[2];
    box.hi[0] = other.hi[0] > box.hi[0] ? other.hi[0] : box.hi[0];
    box.hi[1] = other.hi[1] > box.hi[1] ? other.hi[1] : box.hi[1];
    box.hi[2] = other.hi[2] > box.hi[2] ? other.hi[2] : box.hi[2];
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
    // The build moves the items themselves rather than indices into `boxes`, so that every
    // pass over a range reads memory in order.
    struct Item {
        Box box;
        float centre[3];
        uint32_t index;
    };
    std::vector<Item> items;
    items.reserve(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        if (Finite(b)) {
            items.push_back(
                {b, {Centre(b, 0), Centre(b, 1), Centre(b, 2)}, static_cast<uint32_t>(i)});
        }
    }
    if (items.empty()) {
        return;
    }
    m_nodes.reserve(2 * (items.size() / kMinLeaf) + 1);
    m_nodes.push_back({Empty(), 0, static_cast<uint32_t>(items.size())});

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
            const Item& item = items[i];
            Grow(bounds, item.box);
            for (int a = 0; a < 3; ++a) {
                centres.lo[a] = std::min(centres.lo[a], item.centre[a]);
                centres.hi[a] = std::max(centres.hi[a], item.centre[a]);
            }
        }
        m_nodes[index].box = bounds;
        if (count <= kMinLeaf) {
            continue;
        }

        // Binned surface-area heuristic along the centres' longest axis: binning all three
        // made the build slower and the trees no quicker to pick with.
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (centres.hi[a] - centres.lo[a] > centres.hi[axis] - centres.lo[axis]) {
                axis = a;
            }
        }
        const float extent = centres.hi[axis] - centres.lo[axis];
        const float scale = extent > 0.0f ? kBins / extent : 0.0f;
        auto binOf = [&](const Item& item) {
            return std::min(kBins - 1,
                            static_cast<int>((item.centre[axis] - centres.lo[axis]) * scale));
        };
        Split best;
        if (scale > 0.0f) {
            Box binBox[kBins];
            uint32_t binCount[kBins] = {};
            for (Box& box : binBox) {
                box = Empty();
            }
            for (uint32_t i = begin; i < end; ++i) {
                const int bin = binOf(items[i]);
                ++binCount[bin];
                Grow(binBox[bin], items[i].box);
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
            const auto split =
                std::partition(items.begin() + begin, items.begin() + end,
                               [&](const Item& item) { return binOf(item) <= best.bin; });
            middle = static_cast<uint32_t>(split - items.begin());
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
    m_order.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        m_order[i] = items[i].index;
    }
}

}  // namespace scene_detail

}  // namespace kelo
