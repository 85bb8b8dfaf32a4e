/*
 * Decodes a PNG into RGBA bytes with stb_image, whose code is compiled into this unit alone and
 * limited to PNG.
 */
#include "PngFiles.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

PngImage ReadPng(const std::filesystem::path& path) {
    PngImage png;
    // The final 4 asks for RGBA output, while channels still receives the file's own count.
    stbi_uc* data = stbi_load(path.c_str(), &png.width, &png.height, &png.channels, 4);
    if (data == nullptr) {
        png.width = png.height = png.channels = 0;
        return png;
    }
    png.rgba.assign(data, data + static_cast<size_t>(png.width) * png.height * 4);
    stbi_image_free(data);
    return png;
}
