#pragma once
// PNG files read back for tests of what the program writes.

#include <cstdint>
#include <filesystem>
#include <vector>

// A decoded PNG as RGBA rows, top row first; empty (0 x 0) when the file is not a PNG.
struct PngImage {
    int width = 0;
    int height = 0;
    int channels = 0;  // as the file stores them: 3 without alpha, 4 with
    std::vector<uint8_t> rgba;

    [[nodiscard]] bool Empty() const { return rgba.empty(); }
    // The four bytes of pixel (x, y).
    [[nodiscard]] const uint8_t* Pixel(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
    // Pixel (x, y) as 0x00RRGGBB.
    [[nodiscard]] uint32_t Rgb(int x, int y) const {
        const uint8_t* p = Pixel(x, y);
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
};

[[nodiscard]] PngImage ReadPng(const std::filesystem::path& path);
