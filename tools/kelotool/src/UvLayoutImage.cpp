/*
 * Draws texture-coordinate triangles into a square picture, keeping two buffers of the same side:
 * RGBA colour and one byte of line coverage per pixel. FillColour and DrawTexture change the
 * colour at once, while AddTriangleEdges only raises coverage, which DrawLines later blends over
 * the colour. The fill replaces what is there, so it belongs before the texture, and both belong
 * before DrawLines. Coverage is not cleared by drawing, so a second DrawLines lays the same lines
 * on again.
 */
#include "UvLayoutImage.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace kelo;

namespace {

struct Weight {
    int source;
    double share;
};

// For each of `to` output pixels along one axis, the `from` source pixels it covers and
// the share of its width each one takes.
std::vector<std::vector<Weight>> AreaWeights(int from, int to) {
    std::vector<std::vector<Weight>> out(static_cast<size_t>(to));
    // Shrinking 3 pixels to 2 gives a scale of 1.5: output 0 covers 0 to 1.5, so source 0 has
    // share 2/3 and source 1 has 1/3. Enlarging 1 to 2 gives both outputs source 0 with share 1.
    const double scale = static_cast<double>(from) / to;
    for (int o = 0; o < to; ++o) {
        const double lo = o * scale;
        const double hi = (o + 1) * scale;
        for (int s = static_cast<int>(std::floor(lo)); s < from && s < hi; ++s) {
            const double share = (std::min<double>(s + 1, hi) - std::max<double>(s, lo)) / scale;
            if (share > 0.0) {
                out[static_cast<size_t>(o)].push_back({s, share});
            }
        }
    }
    return out;
}

// Never negative, even left of zero: -0.25 gives 0.75, which AddLine needs because its coordinates
// may lie outside the image.
double FractionalPart(double x) {
    return x - std::floor(x);
}

// Clips the segment to the box [lo, hi] on both axes (Liang-Barsky); false when nothing of it
// is inside.
bool Clip(double& x0, double& y0, double& x1, double& y1, double lo, double hi) {
    // What is kept runs from t0 to t1 along the segment. A side the line enters by (p below 0)
    // raises t0, one it leaves by lowers t1. With x from -6 to 10 and lo = -2, t0 becomes -4 / -16
    // = 0.25, which puts the new x0 at -2.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lo, hi - x0, y0 - lo, hi - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: either wholly outside it or not limited by it, and there is
        // nothing to divide by. A segment of no length takes this branch for all four sides.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    // The far end is moved first, since both ends are computed from the original x0 and y0.
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 += t0 * dx;
    y0 += t0 * dy;
    return true;
}

uint8_t ToByte(double v) {
    // Clamped after rounding, so a slight overshoot such as 255.6 stays 255 instead of wrapping to
    // 0.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Straight-alpha "over": colour (r, g, b) at opacity `alpha` (0..1) laid on `pixel`.
void Over(uint8_t* pixel, double r, double g, double b, double alpha) {
    // White at 0.5 over opaque black has below = 0.5 and out = 1, giving grey 128, opaque. Over a
    // clear pixel, below is 0 and the colour stays pure white with alpha 128.
    const double below = pixel[3] / 255.0 * (1.0 - alpha);
    const double out = alpha + below;
    // Nothing visible in either layer; the colour divisions by `out` below could not be made.
    if (out <= 0.0) {
        pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
        return;
    }
    pixel[0] = ToByte((r * alpha + pixel[0] * below) / out);
    pixel[1] = ToByte((g * alpha + pixel[1] * below) / out);
    pixel[2] = ToByte((b * alpha + pixel[2] * below) / out);
    pixel[3] = ToByte(out * 255.0);
}

}  // namespace

UvLayoutImage::UvLayoutImage(int side)
    : m_side(std::max(side, 1)),
      m_rgba(static_cast<size_t>(m_side) * m_side * 4, 0),
      m_coverage(static_cast<size_t>(m_side) * m_side, 0) {}

void UvLayoutImage::FillColour(uint32_t rgb) {
    for (size_t i = 0; i < m_rgba.size(); i += 4) {
        m_rgba[i] = static_cast<uint8_t>(rgb >> 16);
        m_rgba[i + 1] = static_cast<uint8_t>(rgb >> 8);
        m_rgba[i + 2] = static_cast<uint8_t>(rgb);
        m_rgba[i + 3] = 0xFF;
    }
}

void UvLayoutImage::DrawTexture(const Image& texture) {
    // A texture with no size, or with fewer bytes than its size calls for, leaves the image as it
    // was; the loops below index it without further checks.
    if (texture.width < 1 || texture.height < 1 ||
        texture.rgba.size() < static_cast<size_t>(texture.width) * texture.height * 4) {
        return;
    }
    // The weights along one axis do not depend on the other, so they are worked out once per axis
    // and multiplied per texel.
    const auto columns = AreaWeights(texture.width, m_side);
    const auto rows = AreaWeights(texture.height, m_side);
    for (int y = 0; y < m_side; ++y) {
        for (int x = 0; x < m_side; ++x) {
            // Colours are weighted by their alpha, so that clear texels lend no colour.
            double sum[4] = {};
            for (const Weight& row : rows[static_cast<size_t>(y)]) {
                for (const Weight& column : columns[static_cast<size_t>(x)]) {
                    const uint8_t* t =
                        &texture.rgba[(static_cast<size_t>(row.source) * texture.width +
                                       static_cast<size_t>(column.source)) *
                                      4];
                    const double w = row.share * column.share;
                    const double a = t[3] * w;
                    sum[0] += t[0] * a;
                    sum[1] += t[1] * a;
                    sum[2] += t[2] * a;
                    sum[3] += a;
                }
            }
            if (sum[3] <= 0.0) {
                continue;
            }
            // Dividing by sum[3] undoes the alpha weighting. Half opaque white and half clear
            // gives sum[3] = 127.5 and colour 255: white at half opacity, not grey.
            Over(&m_rgba[(static_cast<size_t>(y) * m_side + static_cast<size_t>(x)) * 4],
                 sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], sum[3] / 255.0);
        }
    }
}

void UvLayoutImage::AddTriangleEdges(std::span<const MeshVertex> triangleList) {
    const double side = m_side;
    // One or two corners left over at the end make no triangle and are passed over.
    for (size_t k = 0; k + 2 < triangleList.size(); k += 3) {
        for (int j = 0; j < 3; ++j) {
            const MeshVertex& a = triangleList[k + static_cast<size_t>(j)];
            const MeshVertex& b = triangleList[k + static_cast<size_t>((j + 1) % 3)];
            // u = 0 is the first column's left edge: in pixel-centre terms, -0.5.
            AddLine(a.tu * side - 0.5, a.tv * side - 0.5, b.tu * side - 0.5, b.tv * side - 0.5);
        }
    }
}

void UvLayoutImage::DrawLines(uint32_t rgb, double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    const double r = (rgb >> 16) & 0xFF;
    const double g = (rgb >> 8) & 0xFF;
    const double b = rgb & 0xFF;
    for (size_t i = 0; i < m_coverage.size(); ++i) {
        if (m_coverage[i] != 0) {
            // Coverage 128 at opacity 0.5 blends at about 0.25.
            Over(&m_rgba[i * 4], r, g, b, m_coverage[i] / 255.0 * opacity);
        }
    }
}

void UvLayoutImage::Cover(int64_t x, int64_t y, double amount) {
    // AddLine clips to a box slightly larger than the image and also plots the neighbouring pixel,
    // so points just outside do arrive here.
    if (x < 0 || y < 0 || x >= m_side || y >= m_side) {
        return;
    }
    uint8_t& c =
        m_coverage[static_cast<size_t>(y) * static_cast<size_t>(m_side) + static_cast<size_t>(x)];
    // The larger value wins rather than the sum, so going over a shared edge again does not
    // thicken it.
    c = std::max(c, ToByte(amount * 255.0));
}

// Xiaolin Wu's line: along the major axis one step a pixel, the coverage shared between the
// two pixels the line passes between, the end pixels weighted by how much of them it reaches.
void UvLayoutImage::AddLine(double x0, double y0, double x1, double y1) {
    // Checked before Clip, whose comparisons would not reliably turn a NaN away, and before the
    // casts to integers, which are undefined for such values.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        return;
    }
    // Far-off coordinates would cost a step for every pixel between them and the image.
    if (!Clip(x0, y0, x1, y1, -2.0, m_side + 1.0)) {
        return;
    }
    // Swapping the axes of a steep line keeps the gradient within -1 to 1, so one step per pixel
    // leaves no gaps; `plot` swaps them back.
    const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    auto plot = [&](int64_t major, int64_t minor, double amount) {
        if (steep) {
            Cover(minor, major, amount);
        } else {
            Cover(major, minor, amount);
        }
    };
    const double dx = x1 - x0;
    // After the swaps dx is 0 only when both ends coincide; any finite gradient will do then.
    const double gradient = dx == 0.0 ? 1.0 : (y1 - y0) / dx;

    // The first pixel is the one whose centre is nearest. For x0 = 2.3 that is pixel 2, spanning
    // 1.5 to 2.5, and the line reaches only its last 0.2, which is gap0.
    const double xEnd0 = std::floor(x0 + 0.5);
    const double yEnd0 = y0 + gradient * (xEnd0 - x0);
    const double gap0 = 1.0 - FractionalPart(x0 + 0.5);
    const auto first = static_cast<int64_t>(xEnd0);
    plot(first, static_cast<int64_t>(std::floor(yEnd0)), (1.0 - FractionalPart(yEnd0)) * gap0);
    plot(first, static_cast<int64_t>(std::floor(yEnd0)) + 1, FractionalPart(yEnd0) * gap0);

    const double xEnd1 = std::floor(x1 + 0.5);
    const double yEnd1 = y1 + gradient * (xEnd1 - x1);
    // The mirror of gap0: x1 = 6.1 ends in pixel 6, spanning 5.5 to 6.5, with 0.6 of it reached.
    const double gap1 = FractionalPart(x1 + 0.5);
    const auto last = static_cast<int64_t>(xEnd1);
    plot(last, static_cast<int64_t>(std::floor(yEnd1)), (1.0 - FractionalPart(yEnd1)) * gap1);
    plot(last, static_cast<int64_t>(std::floor(yEnd1)) + 1, FractionalPart(yEnd1) * gap1);

    double y = yEnd0 + gradient;
    // Both end pixels are already plotted, so only those between them are left. At y = 4.25, row 4
    // gets 0.75 and row 5 gets 0.25.
    for (int64_t x = first + 1; x < last; ++x) {
        const double row = std::floor(y);
        plot(x, static_cast<int64_t>(row), 1.0 - (y - row));
        plot(x, static_cast<int64_t>(row) + 1, y - row);
        y += gradient;
    }
}
