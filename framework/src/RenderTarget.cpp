#include "framework/RenderTarget.h"

namespace kelo {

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
