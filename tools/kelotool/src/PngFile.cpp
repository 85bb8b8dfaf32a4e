#include "PngFile.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <vector>

bool WritePngFile(const std::string& path, const uint8_t* rgba, int width, int height) {
    // The back buffer's alpha is whatever the clear colour's top byte held (0): the picture
    // on screen is opaque, so the file is too.
    std::vector<uint8_t> opaque(rgba, rgba + static_cast<size_t>(width) * height * 4);
    for (size_t i = 3; i < opaque.size(); i += 4) {
        opaque[i] = 0xFF;
    }
    return stbi_write_png(path.c_str(), width, height, 4, opaque.data(), width * 4) != 0;
}

bool WritePngFileWithAlpha(const std::string& path, const uint8_t* rgba, int width, int height) {
    return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}
