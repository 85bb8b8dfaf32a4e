/*
 * Lets other threads use an image's rows while it is still being decoded. Decoders mark rows in
 * any order through Finished, while readers in WaitForMore see only m_top, the length of the
 * unbroken run from the top. One lock guards this state, and End wakes the waiters for good.
 */
#include "framework/DecodedRows.h"

#include <algorithm>

namespace kelo {

void DecodedRows::Open(int width, int height, const uint8_t* rgba) {
    std::lock_guard lock(m_lock);
    m_width = width;
    m_height = std::max(0, height);
    m_rgba = rgba;
    m_final.assign(static_cast<size_t>(m_height), false);
    m_top = 0;
}

void DecodedRows::SetOnMoreForTesting(std::function<void(int rows)> onMore) {
    std::lock_guard lock(m_lock);
    m_onMore = std::move(onMore);
}

void DecodedRows::Finished(int first, int last) {
    int rows = 0;
    {
        std::lock_guard lock(m_lock);
        first = std::max(first, 0);
        last = std::min(last, m_height);
        for (int y = first; y < last; ++y) {
            m_final[static_cast<size_t>(y)] = true;
        }
        // The run grows only over finished neighbours: with rows 4 to 7 done first it stays 0,
        // then rows 0 to 3 move it straight to 8.
        const int top = m_top;
        while (m_top < m_height && m_final[static_cast<size_t>(m_top)]) {
            ++m_top;
        }
        if (m_top == top) {
            return;
        }
        m_changed.notify_all();
        rows = m_top;
    }
    // Called without the lock, so that it may ask what there is.
    if (m_onMore) {
        m_onMore(rows);
    }
}

void DecodedRows::Keep(PixelBytes pixels) {
    std::lock_guard lock(m_lock);
    m_kept = std::move(pixels);
}

void DecodedRows::End() {
    std::lock_guard lock(m_lock);
    m_ended = true;
    m_changed.notify_all();
}

DecodedRows::Seen DecodedRows::SeenLocked() const {
    return Seen{m_width, m_height, m_rgba, m_top, m_ended};
}

DecodedRows::Seen DecodedRows::WaitForMore(int rows,
                                           std::chrono::steady_clock::time_point until) const {
    std::unique_lock lock(m_lock);
    // Also returns at the deadline, so the caller must compare the returned count with `rows`.
    m_changed.wait_until(lock, until, [&] { return m_ended || m_top > rows; });
    return SeenLocked();
}

}  // namespace kelo
