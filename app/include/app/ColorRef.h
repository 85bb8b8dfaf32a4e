#pragma once
// The background is kept as 0x00RRGGBB; the colour dialog speaks COLORREF, 0x00BBGGRR.

#include <cstdint>

namespace kelo {

[[nodiscard]] constexpr uint32_t ToColorRef(uint32_t rgb) {
    const uint32_t red = (rgb >> 16) & 0xFF;
    const uint32_t green = (rgb >> 8) & 0xFF;
    const uint32_t blue = rgb & 0xFF;
    return red | green << 8 | blue << 16;
}

// The top byte of the result is always zero.
[[nodiscard]] constexpr uint32_t FromColorRef(uint32_t colorRef) {
    return (colorRef & 0xFF) << 16 | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

}  // namespace kelo
