#pragma once
// Decoding of texture files: BMP and TGA only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelo {

class DecodedRows;

// The largest image accepted, in either direction.
inline constexpr int MAX_TEXTURE_DIMENSION = 8192;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // height rows of width RGBA pixels, top row first
};

// True when `name` ends in ".bmp" or ".tga", in any case.
[[nodiscard]] bool IsTextureFileName(std::string_view name);

// Decodes the bytes of a file whose name ends in `extension` (".bmp" or ".tga", any case).
// False, with `out` untouched and the reason in `*why` (when given), for another
// extension, a truncated or corrupt file, or an image wider or taller than
// MAX_TEXTURE_DIMENSION. The rows that `finished` (when given) is told of before the decode
// is over belong to the image that ends in `out`: an image that turns out bad is found so
// before any row is. `finished` is not ended here.
bool DecodeTextureImage(std::span<const uint8_t> bytes, std::string_view extension, Image& out,
                        std::string* why, DecodedRows* finished = nullptr);

// Reads and decodes the file at `path`; the extension is taken from the path.
bool LoadTextureImage(const std::string& path, Image& out, std::string* why,
                      DecodedRows* finished = nullptr);

}  // namespace kelo
