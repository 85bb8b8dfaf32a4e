// Any bytes as a BMP and as a TGA file: an image within the size cap with a buffer of
// exactly its pixels, or a refusal with a reason that leaves the image untouched.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzRequire.h"
#include "framework/TextureImage.h"

using namespace kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const char* extension : {".bmp", ".tga"}) {
        Image image;
        image.width = -1;
        image.height = -1;
        const platform::Result decoded = DecodeTextureImage(bytes, extension, image);
        if (decoded) {
            Require(image.width > 0 && image.width <= MAX_TEXTURE_DIMENSION, "image width");
            Require(image.height > 0 && image.height <= MAX_TEXTURE_DIMENSION, "image height");
            Require(image.rgba.size() ==
                        static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4,
                    "pixel buffer is not width x height x 4 bytes");
        } else {
            Require(image.width == -1 && image.height == -1 && image.rgba.empty(),
                    "a refusal changed the image");
            Require(!decoded.Why().empty(), "a refusal without a reason");
        }
    }
    return 0;
}
