#include "PngFile.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>

namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* rgba, int width, int height, PngAlpha alpha) {
    std::vector<uint8_t> pixels(rgba, rgba + static_cast<size_t>(width) * height * 4);
    if (alpha == PngAlpha::Opaque) {
        for (size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = 0xFF;
        }
    }
    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(Append, &png, width, height, 4, pixels.data(), width * 4) == 0) {
        png.clear();
    }
    return png;
}

bool WritePngFile(const std::string& path, const uint8_t* rgba, int width, int height,
                  PngAlpha alpha) {
    const std::vector<uint8_t> png = EncodePng(rgba, width, height, alpha);
    if (png.empty()) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}
