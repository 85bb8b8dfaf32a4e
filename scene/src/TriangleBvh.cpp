#include "TriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/ParallelFor.h"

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

// The build moves the items themselves rather than indices into the boxes, so that every
// pass over a range reads memory in order.
struct Item {
    Box box;
    float centre[3];
    uint32_t index;
};

// What a pass over a range finds: the bounds of its boxes and of their centres.
struct Extent {
    Box bounds = Empty();
    Box centres = Empty();

    void Add(const Item& item) {
        Grow(bounds, item.box);
        for (int a = 0; a < 3; ++a) {
            centres.lo[a] = std::min(centres.lo[a], item.centre[a]);
            centres.hi[a] = std::max(centres.hi[a], item.centre[a]);
        }
    }
    void Add(const Extent& other) {
        Grow(bounds, other.bounds);
        Grow(centres, other.centres);
    }
};

// The bins of a range along its centres' longest axis: binning all three made the build
// slower and the trees no quicker to pick with.
struct Binning {
    int axis = 0;
    float lo = 0.0f;
    float scale = 0.0f;  // 0: every centre in one point along the axis, nothing to bin

    explicit Binning(const Box& centres) {
        for (int a = 1; a < 3; ++a) {
            if (centres.hi[a] - centres.lo[a] > centres.hi[axis] - centres.lo[axis]) {
                axis = a;
            }
        }
        const float extent = centres.hi[axis] - centres.lo[axis];
        lo = centres.lo[axis];
        scale = extent > 0.0f ? kBins / extent : 0.0f;
    }

    [[nodiscard]] int BinOf(const Item& item) const {
        return std::min(kBins - 1, static_cast<int>((item.centre[axis] - lo) * scale));
    }
};

struct Bins {
    Box box[kBins];
    uint32_t count[kBins] = {};

    Bins() {
        for (Box& b : box) {
            b = Empty();
        }
    }
    void Add(const Item& item, int bin) {
        ++count[bin];
        Grow(box[bin], item.box);
    }
    void Add(const Bins& other) {
        for (int b = 0; b < kBins; ++b) {
            Grow(box[b], other.box[b]);
            count[b] += other.count[b];
        }
    }
};

// The cheapest split of the bins by the surface-area heuristic; none (axis -1) when every
// item is in one bin.
Split ChooseSplit(const Bins& bins, int axis) {
    Split best;
    float rightArea[kBins];
    uint32_t rightCount[kBins];
    Box grow = Empty();
    uint32_t n = 0;
    for (int bin = kBins - 1; bin > 0; --bin) {
        Grow(grow, bins.box[bin]);
        n += bins.count[bin];
        rightArea[bin] = HalfArea(grow);
        rightCount[bin] = n;
    }
    grow = Empty();
    n = 0;
    for (int bin = 0; bin < kBins - 1; ++bin) {
        Grow(grow, bins.box[bin]);
        n += bins.count[bin];
        const float cost = HalfArea(grow) * static_cast<float>(n) +
                           rightArea[bin + 1] * static_cast<float>(rightCount[bin + 1]);
        if (n > 0 && rightCount[bin + 1] > 0 && cost < best.cost) {
            best = {axis, bin, cost};
        }
    }
    return best;
}

// Whether a range of `count` items within `bounds` is split at `best` (halved, when no
// split was found) rather than made a leaf.
bool SplitsAt(const Split& best, const Box& bounds, uint32_t count) {
    if (count <= kMinLeaf) {
        return false;
    }
    const float area = HalfArea(bounds);
    const bool splitPays = best.axis >= 0 && (area <= 0.0f || kTraversalCost + best.cost / area <
                                                                  static_cast<float>(count));
    return count > kMaxLeaf || splitPays;
}

// Ranges of at least this many items are split by several parts at once, in chunks of
// kChunk items; a tree's smaller ranges are built whole, each by one part. Both are fixed,
// so that the tree never depends on the cores.
constexpr uint32_t kSharedRangeFrom = 1 << 14;
constexpr uint32_t kChunk = 1 << 13;

}  // namespace

TriangleBvh::TriangleBvh(std::span<const Box> boxes, bool oneThread) {
    const size_t n = boxes.size();
    // The finite boxes, in order: each chunk counts its own, then writes them where they go.
    const auto chunks = static_cast<unsigned>(std::max<size_t>(1, (n + kChunk - 1) / kChunk));
    std::vector<uint32_t> kept(chunks + 1, 0);
    const auto keep = [&](unsigned k, Item* out) {
        uint32_t count = 0;
        for (size_t i = size_t{k} * kChunk; i < std::min(n, size_t{k + 1} * kChunk); ++i) {
            const Box& b = boxes[i];
            if (Finite(b)) {
                if (out != nullptr) {
                    out[count] = {
                        b, {Centre(b, 0), Centre(b, 1), Centre(b, 2)}, static_cast<uint32_t>(i)};
                }
                ++count;
            }
        }
        return count;
    };
    const auto each = [oneThread](unsigned count, const auto& body) {
        if (oneThread) {
            for (unsigned k = 0; k < count; ++k) {
                body(k);
            }
        } else if (!platform::ParallelFor(count, body)) {
            // A part ran out of memory (nothing else throws here): no half-built tree.
            throw std::bad_alloc();
        }
    };
    each(chunks, [&](unsigned k) { kept[k + 1] = keep(k, nullptr); });
    for (unsigned k = 0; k < chunks; ++k) {
        kept[k + 1] += kept[k];
    }
    std::vector<Item> items(kept[chunks]);
    each(chunks, [&](unsigned k) { keep(k, items.data() + kept[k]); });
    if (items.empty()) {
        return;
    }
    m_nodes.reserve(2 * (items.size() / kMinLeaf) + 1);
    m_nodes.push_back({Empty(), 0, static_cast<uint32_t>(items.size())});

    // The largest ranges level by level, every pass over them shared out in chunks; what is
    // left, each range built whole by one part into nodes of its own, joined on at the end.
    std::vector<uint32_t> level{0};
    std::vector<uint32_t> subtrees;
    if (oneThread) {
        subtrees.push_back(0);
        level.clear();
    }
    std::vector<Item> scratch;
    while (!level.empty()) {
        std::vector<uint32_t> shared;
        for (const uint32_t node : level) {
            (m_nodes[node].count >= kSharedRangeFrom ? shared : subtrees).push_back(node);
        }
        level.clear();
        if (shared.empty()) {
            break;
        }
        if (scratch.empty()) {
            scratch.resize(items.size());
        }
        struct Chunk {
            uint32_t node;  // its index in `shared`
            uint32_t begin, end;
        };
        std::vector<Chunk> parts;
        for (uint32_t s = 0; s < shared.size(); ++s) {
            const Node& node = m_nodes[shared[s]];
            for (uint32_t b = node.first; b < node.first + node.count; b += kChunk) {
                parts.push_back({s, b, std::min(node.first + node.count, b + kChunk)});
            }
        }
        const auto partCount = static_cast<unsigned>(parts.size());
        std::vector<Extent> extents(parts.size());
        each(partCount, [&](unsigned k) {
            for (uint32_t i = parts[k].begin; i < parts[k].end; ++i) {
                extents[k].Add(items[i]);
            }
        });
        std::vector<Extent> nodeExtents(shared.size());
        for (unsigned k = 0; k < partCount; ++k) {
            nodeExtents[parts[k].node].Add(extents[k]);
        }
        std::vector<Binning> binnings;
        for (const Extent& e : nodeExtents) {
            binnings.emplace_back(e.centres);
        }
        std::vector<Bins> bins(parts.size());
        each(partCount, [&](unsigned k) {
            const Binning& binning = binnings[parts[k].node];
            if (binning.scale > 0.0f) {
                for (uint32_t i = parts[k].begin; i < parts[k].end; ++i) {
                    bins[k].Add(items[i], binning.BinOf(items[i]));
                }
            }
        });
        std::vector<Bins> nodeBins(shared.size());
        for (unsigned k = 0; k < partCount; ++k) {
            nodeBins[parts[k].node].Add(bins[k]);
        }
        std::vector<Split> splits(shared.size());
        for (size_t s = 0; s < shared.size(); ++s) {
            m_nodes[shared[s]].box = nodeExtents[s].bounds;
            if (binnings[s].scale > 0.0f) {
                splits[s] = ChooseSplit(nodeBins[s], binnings[s].axis);
            }
        }
        // Items going left keep their order, and so do those going right: each chunk counts
        // its own, then moves them where they go.
        const auto left = [&](unsigned k, uint32_t i) {
            const uint32_t s = parts[k].node;
            if (splits[s].axis < 0) {
                // Every centre in one point: halve the range so that leaves stay small.
                const Node& node = m_nodes[shared[s]];
                return i < node.first + node.count / 2;
            }
            return binnings[s].BinOf(items[i]) <= splits[s].bin;
        };
        std::vector<uint32_t> lefts(parts.size(), 0);
        each(partCount, [&](unsigned k) {
            for (uint32_t i = parts[k].begin; i < parts[k].end; ++i) {
                lefts[k] += left(k, i) ? 1 : 0;
            }
        });
        std::vector<uint32_t> leftAt(parts.size());
        std::vector<uint32_t> rightAt(parts.size());
        std::vector<uint32_t> middles(shared.size());
        for (unsigned k = 0; k < partCount;) {
            const uint32_t s = parts[k].node;
            const Node& node = m_nodes[shared[s]];
            uint32_t leftCount = 0;
            unsigned end = k;
            for (; end < partCount && parts[end].node == s; ++end) {
                leftCount += lefts[end];
            }
            uint32_t l = node.first;
            uint32_t r = node.first + leftCount;
            middles[s] = r;
            for (; k < end; ++k) {
                leftAt[k] = l;
                rightAt[k] = r;
                l += lefts[k];
                r += (parts[k].end - parts[k].begin) - lefts[k];
            }
        }
        each(partCount, [&](unsigned k) {
            uint32_t l = leftAt[k];
            uint32_t r = rightAt[k];
            for (uint32_t i = parts[k].begin; i < parts[k].end; ++i) {
                scratch[left(k, i) ? l++ : r++] = items[i];
            }
        });
        each(partCount, [&](unsigned k) {
            std::copy(scratch.begin() + parts[k].begin, scratch.begin() + parts[k].end,
                      items.begin() + parts[k].begin);
        });
        for (size_t s = 0; s < shared.size(); ++s) {
            const uint32_t index = shared[s];
            const uint32_t begin = m_nodes[index].first;
            const uint32_t end = begin + m_nodes[index].count;
            const auto child = static_cast<uint32_t>(m_nodes.size());
            m_nodes.push_back({Empty(), begin, middles[s] - begin});
            m_nodes.push_back({Empty(), middles[s], end - middles[s]});
            m_nodes[index].first = child;
            m_nodes[index].count = 0;
            level.push_back(child);
            level.push_back(child + 1);
        }
    }
    scratch = {};

    // Each remaining range into nodes of its own (its root first, children by their place
    // there), then all joined on behind the shared levels' nodes.
    std::vector<std::vector<Node>> built(subtrees.size());
    each(static_cast<unsigned>(subtrees.size()), [&](unsigned t) {
        std::vector<Node>& nodes = built[t];
        const Node& root = m_nodes[subtrees[t]];
        nodes.push_back({Empty(), root.first, root.count});
        std::vector<uint32_t> pending{0};
        while (!pending.empty()) {
            const uint32_t index = pending.back();
            pending.pop_back();
            const uint32_t begin = nodes[index].first;
            const uint32_t count = nodes[index].count;
            const uint32_t end = begin + count;
            Extent extent;
            for (uint32_t i = begin; i < end; ++i) {
                extent.Add(items[i]);
            }
            nodes[index].box = extent.bounds;
            if (count <= kMinLeaf) {
                continue;
            }
            const Binning binning(extent.centres);
            Split best;
            if (binning.scale > 0.0f) {
                Bins bins;
                for (uint32_t i = begin; i < end; ++i) {
                    bins.Add(items[i], binning.BinOf(items[i]));
                }
                best = ChooseSplit(bins, binning.axis);
            }
            if (!SplitsAt(best, extent.bounds, count)) {
                continue;
            }
            uint32_t middle = 0;
            if (best.axis >= 0) {
                const auto split = std::partition(
                    items.begin() + begin, items.begin() + end,
                    [&](const Item& item) { return binning.BinOf(item) <= best.bin; });
                middle = static_cast<uint32_t>(split - items.begin());
            } else {
                // Every centre in one point: halve the range so that leaves stay small.
                middle = begin + count / 2;
            }
            const auto child = static_cast<uint32_t>(nodes.size());
            nodes.push_back({Empty(), begin, middle - begin});
            nodes.push_back({Empty(), middle, end - middle});
            nodes[index].first = child;
            nodes[index].count = 0;
            pending.push_back(child);
            pending.push_back(child + 1);
        }
    });
    std::vector<uint32_t> placedAt(subtrees.size());
    for (size_t t = 0; t < subtrees.size(); ++t) {
        placedAt[t] = static_cast<uint32_t>(m_nodes.size());
        m_nodes.resize(m_nodes.size() + built[t].size() - 1);
    }
    each(static_cast<unsigned>(subtrees.size()), [&](unsigned t) {
        // Local node j > 0 lands at placedAt + j - 1; the root takes the range's own place.
        const auto place = [&](uint32_t j) { return j == 0 ? subtrees[t] : placedAt[t] + j - 1; };
        for (uint32_t j = 0; j < built[t].size(); ++j) {
            Node node = built[t][j];
            if (node.count == 0) {
                node.first = place(node.first);
            }
            m_nodes[place(j)] = node;
        }
        built[t] = {};
    });
    m_order.resize(items.size());
    each(chunks, [&](unsigned k) {
        for (size_t i = size_t{k} * kChunk; i < std::min(items.size(), size_t{k + 1} * kChunk);
             ++i) {
            m_order[i] = items[i].index;
        }
    });
}

}  // namespace scene_detail

}  // namespace kelo
