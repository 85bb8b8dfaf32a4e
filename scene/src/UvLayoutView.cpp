/*
 * Places a texture's picture in an area from the current zoom and pan, and turns points of the
 * area back into UV coordinates. Zooming and panning change only that state, so a rectangle from
 * TextureRect is out of date after either. UvAt needs one made since the last change.
 */
#include "scene/UvLayoutView.h"

#include <algorithm>

namespace kelo {

PixelRect UvLayoutView::TextureRect(int areaWidth, int areaHeight, int textureWidth,
                                    int textureHeight) const {
    const float w = static_cast<float>(std::max(areaWidth, 1));
    const float h = static_cast<float>(std::max(areaHeight, 1));
    const float aspect = textureWidth >= 1 && textureHeight >= 1
                             ? static_cast<float>(textureWidth) / static_cast<float>(textureHeight)
                             : 1.0f;
    const float room = 1.0f - 2.0f * kMargin;
    float fitW = w * room;
    float fitH = fitW / aspect;
    // The width is tried first; in a square area a texture twice as high as wide overshoots, so
    // the height takes the room and the width becomes half of it.
    if (fitH > h * room) {
        fitH = h * room;
        fitW = fitH * aspect;
    }
    PixelRect rect;
    rect.width = fitW * m_zoom;
    rect.height = fitH * m_zoom;
    rect.x = w / 2.0f + m_panX - rect.width / 2.0f;
    rect.y = h / 2.0f + m_panY - rect.height / 2.0f;
    return rect;
}

UvPoint UvLayoutView::UvAt(float x, float y, const PixelRect& rect) const {
    if (rect.width <= 0.0f || rect.height <= 0.0f) {
        return {};
    }
    return {(x - rect.x) / rect.width, (y - rect.y) / rect.height};
}

void UvLayoutView::Fit() {
    *this = UvLayoutView{};
}

void UvLayoutView::ZoomAbout(float factor, float x, float y, int areaWidth, int areaHeight) {
    const float zoom = std::clamp(m_zoom * factor, kMinZoom, kMaxZoom);
    // The ratio after clamping, not `factor`, moves the pan, so at a zoom limit the picture stays
    // put. Doubling the zoom about x = 300 with the centre at 400 adds 100 to the pan: the point
    // was 100 left of the centre and is now 200 left of 500, still 300.
    const float applied = zoom / m_zoom;
    // The picture's centre moves away from the point as the picture grows about it.
    const float cx = static_cast<float>(areaWidth) / 2.0f + m_panX;
    const float cy = static_cast<float>(areaHeight) / 2.0f + m_panY;
    m_panX += (cx - x) * (applied - 1.0f);
    m_panY += (cy - y) * (applied - 1.0f);
    m_zoom = zoom;
}

void UvLayoutView::PanBy(float dx, float dy) {
    m_panX += dx;
    m_panY += dy;
}

}  // namespace kelo
