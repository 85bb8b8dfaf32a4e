#pragma once
// A UV template drawn on the processor: a square image of texture space, u = 0 at the left
// edge of the first column and u = 1 at the right edge of the last, v = 0 at the top, with
// the triangles' edges as antialiased lines over a background.

#include <cstdint>
#include <span>
#include <vector>

#include "framework/TextureImage.h"
#include "mesh/MeshVertex.h"

class UvLayoutImage {
public:
    // A side x side image, every pixel transparent black. `side` must be at least 1.
    explicit UvLayoutImage(int side);

    // Fills every pixel with the colour 0xRRGGBB, opaque.
    void FillColour(uint32_t rgb);
    // Lays `texture` over the image, scaled to its size with each pixel the area-weighted
    // mean of the texels it covers; the texture's alpha composites it over what is there.
    void DrawTexture(const kelo::Image& texture);
    // Adds 1-pixel antialiased lines along each edge of each triangle of the list (corners
    // 3k, 3k + 1, 3k + 2) in texture space. Lines are kept as coverage, so an edge two faces
    // share is drawn once; coordinates outside 0..1 are drawn where they fall, clipped.
    void AddTriangleEdges(std::span<const kelo::MeshVertex> triangleList);
    // Composites the lines in colour 0xRRGGBB at `opacity` (0..1) over the image, each pixel
    // by its coverage times the opacity.
    void DrawLines(uint32_t rgb, double opacity = 1.0);

    [[nodiscard]] int Side() const { return m_side; }
    // side rows of side RGBA pixels, top row first, alpha not premultiplied.
    [[nodiscard]] const std::vector<uint8_t>& Rgba() const { return m_rgba; }

private:
    // One line between two points in pixel-centre coordinates (pixel i's centre at i).
    void AddLine(double x0, double y0, double x1, double y1);
    void Cover(int64_t x, int64_t y, double amount);

    int m_side;
    std::vector<uint8_t> m_rgba;
    std::vector<uint8_t> m_coverage;
};
