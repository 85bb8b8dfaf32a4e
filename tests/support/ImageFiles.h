#pragma once
// BMP and TGA files made in memory for tests, from rows of RGBA pixels (top row first).

#include <cstdint>
#include <filesystem>
#include <vector>

struct TestImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // A width x height image whose pixel (x, y) is colors[(y * width + x) % colors.size()],
    // each colour 0x00RRGGBB, alpha 255.
    static TestImage Pattern(int width, int height, const std::vector<uint32_t>& colors);
};

// 24-bit, bottom-up (the usual kind) or top-down with a negative height.
std::vector<uint8_t> EncodeBmp(const TestImage& image, bool topDown = false);
// 24-bit, bottom-left origin; run-length packets when `rle`.
std::vector<uint8_t> EncodeTga(const TestImage& image, bool rle = false);

// Writes `bytes` to `path`, replacing what it held; throws when the file cannot be written.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
