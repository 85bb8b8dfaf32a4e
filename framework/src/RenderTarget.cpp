/*
 * Converts a target's logical size to device pixels and keeps a copy of the last frame shown
 * offscreen.
 */
#include "framework/RenderTarget.h"

#include <cmath>

namespace kelo {

namespace {

int Scaled(int logical, double scale) {
    // Rounds to nearest, halves away from zero: 101 at 1.5 is 151.5 and gives 152.
    return static_cast<int>(std::lround(static_cast<double>(logical) * scale));
}

}  // namespace

double UsableScale(double scale) {
    // Zero, negative, infinite and NaN scales all become 1.0.
    return scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
}

TargetSize RenderTarget::DeviceSize() const {
    const TargetSize logical = ClientSize();
    const double scale = UsableScale(ContentScale());
    return {Scaled(logical.width, scale), Scaled(logical.height, scale)};
}

bool OffscreenTarget::ShowFrame(const uint8_t* rgba, int width, int height) {
    if (m_refuse || rgba == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    m_frame.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    m_frameSize = {width, height};
    ++m_framesShown;
    return true;
}

}  // namespace kelo
