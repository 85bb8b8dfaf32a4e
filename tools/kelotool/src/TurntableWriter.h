#pragma once
// Where a turntable's frames go, one after the other as they are drawn: an animated WebP
// (libwebp's animation encoder), or a numbered set of PNG files. Either stands only once
// finished whole; a writer dropped before, or a run stopped by a signal, leaves nothing of
// it and what the names held before.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

struct TurntableFormat {
    int width = 0;
    int height = 0;
    int frames = 0;
    // The time one whole turn takes.
    double seconds = 0;
    // Lossy at this quality (0 to 100); lossless, at the encoder's fastest, when not set.
    std::optional<int> quality;
    // Each frame's alpha kept (a transparent background); else every pixel is opaque.
    bool transparent = false;
    // The canvas colour an animation may show before its first frame, 0x00RRGGBB.
    uint32_t background = 0;
};

class TurntableWriter {
public:
    virtual ~TurntableWriter() = default;
    // What of a frame can be made before its turn, on any thread and for several frames at
    // once: a PNG file's bytes; nothing for a frame that depends on the one before.
    [[nodiscard]] virtual std::vector<uint8_t> EncodeAlone(const uint8_t* /*rgba*/) const {
        return {};
    }
    // The next frame: width x height RGBA pixels, top row first, with what EncodeAlone made
    // of it. A failure says why, and then nothing more is taken.
    virtual kelo::platform::Result Add(const uint8_t* rgba, const std::vector<uint8_t>& alone) = 0;
    // Every frame added, written whole; a failure says why, and leaves nothing behind.
    virtual kelo::platform::Result Finish() = 0;
};

// An animated WebP at `path` that loops for ever, each frame shown for its share of the
// turn's time.
[[nodiscard]] std::unique_ptr<TurntableWriter> MakeWebpWriter(const std::string& path,
                                                              const TurntableFormat& format);
// PNG files named by `pattern` (its run of '#' the frame's number, from 0).
[[nodiscard]] std::unique_ptr<TurntableWriter> MakePngSequenceWriter(const std::string& pattern,
                                                                     const TurntableFormat& format);

// When frame `index` of a turn of `frames` frames over `seconds` begins, in whole
// milliseconds: rounded from the exact time, so the frames' lengths add up to the turn's.
[[nodiscard]] int FrameStartMs(int index, int frames, double seconds);
