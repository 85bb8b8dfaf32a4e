#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

// Whether a frame's alpha is kept or every pixel made opaque.
enum class PngAlpha { Keep, Opaque };

// `height` rows of `width` RGBA pixels (top row first) as the bytes of a PNG file; empty on
// failure.
[[nodiscard]] std::vector<uint8_t> EncodePng(const uint8_t* rgba, int width, int height,
                                             PngAlpha alpha);

// Writes the pixels as a PNG to `path`, whole or not at all; a failure says why.
kelo::platform::Result WritePngFile(const std::string& path, const uint8_t* rgba, int width,
                                    int height, PngAlpha alpha);
