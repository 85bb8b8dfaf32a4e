#include "TriangleBvh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "platform/ParallelFor.h"

namespace kelo {

namespace scene_detail {
namespace {

// Ranges this small become leaves.
constexpr uint32_t kMaxLeaf = 4;
// Passes over the boxes are cut into chunks of this many, fixed so that the tree never
// depends on the cores.
constexpr size_t kChunk = 1 << 14;
// The centres are placed on a grid of 2^10 cells a side: 30 bits of Morton code.
constexpr int kGridBits = 10;
constexpr int kDigitBits = 10;
constexpr uint32_t kDigits = 1u << kDigitBits;

Box Empty() {
    const float big = std::numeric_limits<float>::max();
    return {{big, big, big}, {-big, -big, -big}};
}

// Written out per axis so that the compiler keeps it inline and branch-free.
inline void Grow(Box& box, const Box& other) {
    box.lo[0] = other.lo[0] < box.lo[0] ? other.lo[0] : box.lo[0];
    box.lo[1] = other.lo[1] < box.lo[1] ? other.lo[1] : box.lo[1];
    box.lo[2] = other.lo[2] < box.lo[2] ? other.lo[2] : box.lo[2];
    box.hi[0] = other.hi[0] > box.hi[0] ? other.hi[0] : box.hi[0];
    box.hi[1] = other.hi[1] > box.hi[1] ? other.hi[1] : box.hi[1];
    box.hi[2] = other.hi[2] > box.hi[2] ? other.hi[2] : box.hi[2];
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

// The ten low bits of v spread out to every third bit.
uint32_t Spread(uint32_t v) {
    v = (v | (v << 16)) & 0x030000FFu;
    v = (v | (v << 8)) & 0x0300F00Fu;
    v = (v | (v << 4)) & 0x030C30C3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
}

// Where the range [begin, end) of keys sorted by code splits: after the last key that
// shares more leading bits with the first than the last does; the middle when all the
// codes are one.
uint32_t SplitOf(const uint64_t* keys, uint32_t begin, uint32_t end) {
    const auto code = [keys](uint32_t i) { return static_cast<uint32_t>(keys[i] >> 32); };
    const uint32_t first = code(begin);
    const uint32_t last = code(end - 1);
    if (first == last) {
        return begin + (end - begin) / 2;
    }
    const int common = std::countl_zero(first ^ last);
    // The first key whose code differs from the first one's within the common prefix's
    // next bit: a binary search, since the codes are sorted.
    uint32_t lo = begin + 1;
    uint32_t hi = end - 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (std::countl_zero(first ^ code(mid)) > common) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

}  // namespace

// The tree follows the boxes' centres along a Morton curve: sorted by their codes, a range
// splits where its codes first differ, so that every pass is over the whole array in order
// and none over a range again and again. Its trees are a little looser than ones chosen by
// area, at a small part of the build's cost; a query tests its triangles exactly either way.
TriangleBvh::TriangleBvh(std::span<const Box> boxes, bool oneThread) {
    const size_t n = boxes.size();
    const auto chunks = static_cast<unsigned>(std::max<size_t>(1, (n + kChunk - 1) / kChunk));
    const auto begin = [](unsigned k) { return size_t{k} * kChunk; };
    const auto end = [n](unsigned k) { return std::min(n, size_t{k + 1} * kChunk); };
    const auto each = [oneThread](unsigned count, const auto& body) {
        if (oneThread || count == 1) {
            for (unsigned k = 0; k < count; ++k) {
                body(k);
            }
        } else if (!platform::ParallelFor(count, body)) {
            // A part ran out of memory (nothing else throws here): no half-built tree.
            throw std::bad_alloc();
        }
    };

    // The finite boxes, in order, and the bounds of their centres: each chunk counts its
    // own, then writes them where they go.
    std::vector<uint32_t> kept(chunks + 1, 0);
    std::vector<Box> centres(chunks, Empty());
    each(chunks, [&](unsigned k) {
        uint32_t count = 0;
        Box& c = centres[k];
        for (size_t i = begin(k); i < end(k); ++i) {
            if (Finite(boxes[i])) {
                ++count;
                for (int a = 0; a < 3; ++a) {
                    const float centre = Centre(boxes[i], a);
                    c.lo[a] = std::min(c.lo[a], centre);
                    c.hi[a] = std::max(c.hi[a], centre);
                }
            }
        }
        kept[k + 1] = count;
    });
    Box bounds = Empty();
    for (unsigned k = 0; k < chunks; ++k) {
        kept[k + 1] += kept[k];
        Grow(bounds, centres[k]);
    }
    const uint32_t items = kept[chunks];
    if (items == 0) {
        return;
    }
    float scale[3];
    for (int a = 0; a < 3; ++a) {
        const float extent = bounds.hi[a] - bounds.lo[a];
        const float cells = static_cast<float>(1 << kGridBits);
        scale[a] = extent > 0.0f && std::isfinite(cells / extent) ? cells / extent : 0.0f;
    }
    // Each box's code above its index.
    std::vector<uint64_t> keys(items);
    each(chunks, [&](unsigned k) {
        uint32_t at = kept[k];
        for (size_t i = begin(k); i < end(k); ++i) {
            const Box& b = boxes[i];
            if (!Finite(b)) {
                continue;
            }
            uint32_t code = 0;
            for (int a = 0; a < 3; ++a) {
                const float cell = (Centre(b, a) - bounds.lo[a]) * scale[a];
                const auto c = static_cast<uint32_t>(
                    std::clamp(cell, 0.0f, static_cast<float>((1 << kGridBits) - 1)));
                code |= Spread(c) << (2 - a);
            }
            keys[at++] = static_cast<uint64_t>(code) << 32 | static_cast<uint32_t>(i);
        }
    });

    // A radix sort of the codes, digit by digit from the lowest, each pass stable: boxes of
    // one code stay in the order they came.
    const auto keyChunks = static_cast<unsigned>((items + kChunk - 1) / kChunk);
    const auto keyEnd = [items](unsigned k) { return std::min<size_t>(items, (k + 1) * kChunk); };
    std::vector<uint64_t> sorted(items);
    std::vector<uint32_t> counts(static_cast<size_t>(keyChunks) * kDigits);
    for (int shift = 32; shift < 32 + 3 * kGridBits; shift += kDigitBits) {
        const auto digit = [shift](uint64_t key) {
            return static_cast<uint32_t>(key >> shift) & (kDigits - 1);
        };
        std::fill(counts.begin(), counts.end(), 0u);
        each(keyChunks, [&](unsigned k) {
            uint32_t* mine = counts.data() + static_cast<size_t>(k) * kDigits;
            for (size_t i = begin(k); i < keyEnd(k); ++i) {
                ++mine[digit(keys[i])];
            }
        });
        // Digit by digit, chunk by chunk within a digit.
        uint32_t at = 0;
        for (uint32_t d = 0; d < kDigits; ++d) {
            for (unsigned k = 0; k < keyChunks; ++k) {
                uint32_t& c = counts[static_cast<size_t>(k) * kDigits + d];
                const uint32_t here = c;
                c = at;
                at += here;
            }
        }
        each(keyChunks, [&](unsigned k) {
            uint32_t* next = counts.data() + static_cast<size_t>(k) * kDigits;
            for (size_t i = begin(k); i < keyEnd(k); ++i) {
                sorted[next[digit(keys[i])]++] = keys[i];
            }
        });
        keys.swap(sorted);
    }
    sorted = {};
    counts = {};

    // The nodes top-down, a node's two children side by side.
    m_nodes.reserve(items / 2 + 1);
    m_nodes.push_back({Empty(), 0, items});
    std::vector<uint32_t> pending{0};
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        const uint32_t first = m_nodes[index].first;
        const uint32_t count = m_nodes[index].count;
        if (count <= kMaxLeaf) {
            continue;
        }
        const uint32_t middle = SplitOf(keys.data(), first, first + count);
        const auto child = static_cast<uint32_t>(m_nodes.size());
        m_nodes.push_back({Empty(), first, middle - first});
        m_nodes.push_back({Empty(), middle, first + count - middle});
        m_nodes[index].first = child;
        m_nodes[index].count = 0;
        pending.push_back(child + 1);
        pending.push_back(child);
    }
    m_order.resize(items);
    each(keyChunks, [&](unsigned k) {
        for (size_t i = begin(k); i < keyEnd(k); ++i) {
            m_order[i] = static_cast<uint32_t>(keys[i]);
        }
    });
    keys = {};

    // The leaves' boxes from their triangles', then every other node's from its children,
    // which come after it.
    const auto nodes = static_cast<uint32_t>(m_nodes.size());
    const auto nodeChunks = static_cast<unsigned>((nodes + kChunk - 1) / kChunk);
    each(nodeChunks, [&](unsigned k) {
        for (size_t i = begin(k); i < std::min<size_t>(nodes, (k + 1) * kChunk); ++i) {
            Node& node = m_nodes[i];
            for (uint32_t j = node.first; node.count > 0 && j < node.first + node.count; ++j) {
                Grow(node.box, boxes[m_order[j]]);
            }
        }
    });
    for (uint32_t i = nodes; i-- > 0;) {
        Node& node = m_nodes[i];
        if (node.count == 0) {
            node.box = m_nodes[node.first].box;
            Grow(node.box, m_nodes[node.first + 1].box);
        }
    }
}

}  // namespace scene_detail

}  // namespace kelo
