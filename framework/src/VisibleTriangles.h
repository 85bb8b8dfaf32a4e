#pragma once
// The triangles of a large indexed list that can light a pixel, for the software rasteriser.
//
// A mesh of a million faces in a frame of a few hundred pixels a side is mostly triangles that
// fall between pixel centres or face away. The software rasteriser shades every vertex and sets
// up every triangle before it finds that out, and bins each survivor in fresh memory; dropping
// those triangles first, on several threads, and packing the records the rest use cuts the
// draw of such a mesh to a fraction. Only triangles that certainly light no pixel are dropped:
// the frame is the same to the byte.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/Matrix.h"

namespace kelo {

class VisibleTriangles {
public:
    // Below this many triangles the passes cost about what they save: in the viewer's frame a
    // 100k-face mesh draws about as fast either way, a 1M-face one in half the time.
    static constexpr uint32_t kLeastTriangles = 1u << 16;

    // The pixels a draw may light: columns [left, right) and rows [bottom, top) of the
    // viewport, rows counted from the bottom as OpenGL's window counts them.
    struct Area {
        int left = 0;
        int bottom = 0;
        int right = 0;
        int top = 0;
    };

    // Places the `vertexCount` records of `stride` bytes at `vertices` (the position first,
    // 3 floats) in a `width` x `height` viewport at the origin under `clip` (object to clip
    // space, row vectors), for Select. False, with nothing placed, when there is no memory for
    // it. The records must stay as they are until the last Select of them.
    bool Place(const Matrix& clip, int width, int height, const uint8_t* vertices,
               size_t vertexCount, size_t stride);
    // Whether the last Place was of these records under this matrix and viewport.
    [[nodiscard]] bool Placed(const Matrix& clip, int width, int height, const uint8_t* vertices,
                              size_t vertexCount, size_t stride) const;
    // Keeps the triangles of the list `indices` (`indexCount` of them, 3 a triangle) over the
    // placed records that may cover a pixel centre in `area` and do not run counter-clockwise
    // on screen, where the device's culling would drop them. False, with nothing kept, when
    // nothing is placed, an index lies outside the records or there is no memory for the
    // judging: the list is then drawn as it is.
    bool Select(const Area& area, const uint32_t* indices, uint32_t indexCount);

    // After Select: the records the kept triangles use, in the list's order of records, and
    // the kept triangles as indices into them, in the list's order, in parts.
    [[nodiscard]] const uint8_t* Records() const { return m_packed.data.get(); }
    [[nodiscard]] size_t PartCount() const { return m_parts.size(); }
    [[nodiscard]] std::span<const uint32_t> Part(size_t k) const;
    [[nodiscard]] size_t KeptTriangles() const;

private:
    struct Point {
        float x;
        float y;
    };
    // The gaps between pixel centres a vertex lies in, on each axis, clear of the nearer
    // centre by more than any triangle of such vertices is widened by (kNoGap: not clear of
    // one, or not judged that way). Gap c lies between the centres of pixels c and c + 1.
    struct Gap {
        int16_t x;
        int16_t y;
    };
    // Room for `size` items kept from draw to draw, not cleared: each pass writes what it
    // reads, on the threads that then own those pages.
    template <typename T>
    struct Scratch {
        std::unique_ptr<T[]> data;
        size_t size = 0;
        void Reserve(size_t n) {
            if (size < n) {
                data = std::make_unique_for_overwrite<T[]>(n);
                size = n;
            }
        }
        T& operator[](size_t k) { return data[k]; }
    };

    // The kept triangles of one part of the list, `count` indices of them.
    struct KeptPart {
        Scratch<uint32_t> indices;
        size_t count = 0;
    };

    // Whether a triangle, its corners at `window`, may light a pixel centre of `area` (see
    // Select).
    static bool MayLight(const Point* window, const uint32_t* triangle, const Area& area);

    struct Placement {
        Matrix clip{};
        int width = 0;
        int height = 0;
        const uint8_t* vertices = nullptr;
        size_t vertexCount = 0;
        size_t stride = 0;
    };

    Placement m_placement;
    bool m_placed = false;
    Scratch<Point> m_window;
    Scratch<Gap> m_gap;
    Scratch<uint8_t> m_used;
    Scratch<uint32_t> m_remap;
    Scratch<uint8_t> m_packed;
    std::vector<KeptPart> m_parts;
};

}  // namespace kelo
