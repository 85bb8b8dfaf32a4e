/*
 * Holds what a texture is compared with and where the dividing line stands, and works out pixel
 * rectangles for the line and its handle. The split is kept as a share of the width, so it holds
 * across buffer sizes; either start puts it back to the middle. Both rectangles are placed from
 * the same split column.
 */
#include "scene/TextureCompare.h"

#include <algorithm>
#include <cmath>

namespace kelo {

void TextureCompare::StartLastSave() {
    m_kind = CompareKind::LastSave;
    m_other.clear();
    m_split = 0.5f;
}

void TextureCompare::StartOther(std::string path) {
    m_kind = CompareKind::OtherTexture;
    m_other = std::move(path);
    m_split = 0.5f;
}

void TextureCompare::End() {
    m_kind = CompareKind::Off;
    m_other.clear();
}

void TextureCompare::SetSplit(float share) {
    // A NaN keeps the line where it was.
    if (share == share) {
        m_split = std::clamp(share, 0.0f, 1.0f);
    }
}

// Ranges from 0 to width inclusive, so a split of 1 gives the column just past the last.
int TextureCompare::SplitColumn(int width) const {
    return std::clamp(static_cast<int>(std::lround(m_split * static_cast<float>(width))), 0,
                      std::max(width, 0));
}

namespace {

// A logical length in pixels of the buffer, never below one.
int Scaled(int length, float scale) {
    // A zero, negative, NaN or infinite scale counts as 1.
    const float usable = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
    return std::max(static_cast<int>(std::lround(static_cast<float>(length) * usable)), 1);
}

}  // namespace

DeviceRect TextureCompare::LineRect(int width, int height, float scale) const {
    const int line = Scaled(kLineWidth, scale);
    // Keeps the whole line inside the buffer: 2 pixels wide at split 1 of width 100, it starts at
    // 98, not 99.
    const int x = std::clamp(SplitColumn(width) - line / 2, 0, std::max(width - line, 0));
    return {x, 0, std::min(line, std::max(width, 0)), std::max(height, 0)};
}

DeviceRect TextureCompare::HandleRect(int width, int height, float scale) const {
    const int handleWidth = Scaled(kHandleWidth, scale);
    const int handleHeight = Scaled(kHandleHeight, scale);
    // Not clamped as the line is: at split 0 x goes negative, keeping the handle centred on the
    // split.
    const int x = SplitColumn(width) - handleWidth / 2;
    return {x, std::max(height, 0) / 2 - handleHeight / 2, handleWidth, handleHeight};
}

}  // namespace kelo
