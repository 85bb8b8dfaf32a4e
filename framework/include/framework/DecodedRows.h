#pragma once
// The rows of an image that a decode has finished so far, told to a reader on another
// thread: a reload can put the first rows on their surface while the decode is still at
// the last ones, instead of starting the whole upload only after it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "framework/TextureImage.h"

namespace kelo {

class DecodedRows {
public:
    // What the reader may use: rows [0, rows) of `width` x `height` RGBA pixels at `rgba`
    // are final. `ended`: no more rows come (the decode is over, however it went).
    struct Seen {
        int width = 0;
        int height = 0;
        const uint8_t* rgba = nullptr;
        int rows = 0;
        bool ended = false;
    };

    // The decoder: the pixels of the image it decodes into (sized for every row already;
    // they stay where they are until the reader is done with them).
    void Open(int width, int height, const uint8_t* rgba);
    // The decoder: rows [first, last) are final. Rows may finish in any order.
    void Finished(int first, int last);
    // The decoder: the pixels it opened with, when they do not end in an image after all (the
    // file changed while it was read): kept here, as a reader may still be at their rows.
    void Keep(PixelBytes pixels);
    // The decoder: it is over. Also when nothing was opened (a file that failed, an image the
    // decoder makes in one piece).
    void End();

    // For tests, which no reader of the program needs: `onMore` is called with the number of
    // rows final from the top each time it grows, on the decoder's thread (on several at once
    // for a decode in parts) before that part goes on, so that a test can hold a decode or
    // change its file half-way. Set before the decode starts.
    void SetOnMoreForTesting(std::function<void(int rows)> onMore);

    // The reader: waits until more than `rows` rows from the top are final, the decode has
    // ended, or `until` has passed, and says what there is then.
    Seen WaitForMore(int rows, std::chrono::steady_clock::time_point until) const;

private:
    Seen SeenLocked() const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_width = 0;
    int m_height = 0;
    const uint8_t* m_rgba = nullptr;
    std::vector<bool> m_final;
    // The first row not final yet.
    int m_top = 0;
    bool m_ended = false;
    std::function<void(int)> m_onMore;
    PixelBytes m_kept;
};

}  // namespace kelo
