#pragma once
#include <cstdint>
#include <string>

// Writes `height` rows of `width` RGBA pixels (top row first) as a PNG; false on failure.
bool WritePngFile(const std::string& path, const uint8_t* rgba, int width, int height);
// The same with each pixel's alpha kept as given: for images meant to be layered.
bool WritePngFileWithAlpha(const std::string& path, const uint8_t* rgba, int width, int height);
