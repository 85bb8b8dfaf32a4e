#pragma once
// A bounding-volume tree over triangles' boxes, built once per mesh. It holds boxes and an
// order only; the triangles stay with the caller, who tests the ones a query reaches.

#include <cstdint>
#include <span>
#include <vector>

namespace kelo {

namespace scene_detail {

struct Box {
    float lo[3];
    float hi[3];
};

// A ray as the slab test takes it: its origin and 1 / its direction, per axis.
struct BoxRay {
    float origin[3];
    float inverse[3];
};

class TriangleBvh {
public:
    TriangleBvh() = default;
    // One box per triangle, in the triangles' order. Boxes that are not finite are never
    // reached. A large tree's build is shared out to the part threads unless `oneThread`;
    // either way the tree answers every query the same.
    explicit TriangleBvh(std::span<const Box> boxes, bool oneThread = false);

    // Calls `test(index)` for each triangle whose box the ray enters with a parameter in
    // [0, limit]; `test` may lower `limit` (the nearest hit so far) to prune the rest.
    template <class Test>
    void ForEachAlongRay(const BoxRay& ray, float& limit, Test&& test) const;

    // Calls `test(index)` for each triangle whose box holds the point in x and y (z is not
    // looked at: trees over texture coordinates are flat).
    template <class Test>
    void ForEachHoldingXy(float x, float y, Test&& test) const;

private:
    // A leaf when count > 0 (its triangles are m_order[first .. first + count)); otherwise
    // its children are nodes first and first + 1.
    struct Node {
        Box box;
        uint32_t first;
        uint32_t count;
    };

    // The entry parameter of the ray into `box`, or a negative value when it misses it
    // within [0, limit].
    static float Enter(const Box& box, const BoxRay& ray, float limit);

    std::vector<Node> m_nodes;
    std::vector<uint32_t> m_order;
};

inline float TriangleBvh::Enter(const Box& box, const BoxRay& ray, float limit) {
    float near = 0.0f;
    float far = limit;
    for (int a = 0; a < 3; ++a) {
        float t0 = (box.lo[a] - ray.origin[a]) * ray.inverse[a];
        float t1 = (box.hi[a] - ray.origin[a]) * ray.inverse[a];
        if (t0 > t1) {
            const float swap = t0;
            t0 = t1;
            t1 = swap;
        }
        // A NaN (0 x infinity on a ray inside a slab's plane) leaves the range as it was.
        near = t0 > near ? t0 : near;
        far = t1 < far ? t1 : far;
        if (near > far) {
            return -1.0f;
        }
    }
    return near;
}

template <class Test>
void TriangleBvh::ForEachAlongRay(const BoxRay& ray, float& limit, Test&& test) const {
    if (m_nodes.empty()) {
        return;
    }
    const float rootEntry = Enter(m_nodes[0].box, ray, limit);
    if (rootEntry < 0.0f) {
        return;
    }
    // Each waiting node keeps the parameter it is entered at: once a hit is nearer than
    // that, the node is dropped unopened.
    struct Waiting {
        uint32_t node;
        float entry;
    };
    std::vector<Waiting> stack;
    stack.reserve(64);
    stack.push_back({0, rootEntry});
    while (!stack.empty()) {
        const Waiting top = stack.back();
        stack.pop_back();
        if (top.entry > limit) {
            continue;
        }
        const Node& node = m_nodes[top.node];
        if (node.count > 0) {
            for (uint32_t i = node.first; i < node.first + node.count; ++i) {
                test(m_order[i]);
            }
            continue;
        }
        const uint32_t left = node.first;
        const uint32_t right = node.first + 1;
        const float a = Enter(m_nodes[left].box, ray, limit);
        const float b = Enter(m_nodes[right].box, ray, limit);
        // The nearer child is opened first, so that its hits prune the farther one.
        if (a >= 0.0f && b >= 0.0f) {
            if (a <= b) {
                stack.push_back({right, b});
                stack.push_back({left, a});
            } else {
                stack.push_back({left, a});
                stack.push_back({right, b});
            }
        } else if (a >= 0.0f) {
            stack.push_back({left, a});
        } else if (b >= 0.0f) {
            stack.push_back({right, b});
        }
    }
}

template <class Test>
void TriangleBvh::ForEachHoldingXy(float x, float y, Test&& test) const {
    auto holds = [x, y](const Box& b) {
        return x >= b.lo[0] && x <= b.hi[0] && y >= b.lo[1] && y <= b.hi[1];
    };
    if (m_nodes.empty() || !holds(m_nodes[0].box)) {
        return;
    }
    std::vector<uint32_t> stack;
    stack.reserve(64);
    stack.push_back(0);
    while (!stack.empty()) {
        const Node& node = m_nodes[stack.back()];
        stack.pop_back();
        if (node.count > 0) {
            for (uint32_t i = node.first; i < node.first + node.count; ++i) {
                test(m_order[i]);
            }
            continue;
        }
        for (uint32_t child = node.first; child < node.first + 2; ++child) {
            if (holds(m_nodes[child].box)) {
                stack.push_back(child);
            }
        }
    }
}

}  // namespace scene_detail

}  // namespace kelo
