#include "framework/TextureImage.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS kelo::MAX_TEXTURE_DIMENSION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/MappedFile.h"
#include "platform/ParallelFor.h"

namespace kelo {

namespace {

// The largest file read: a full-size 32-bit image plus generous room for headers, palette
// and run-length overhead.
constexpr uint64_t kMaxFileBytes =
    static_cast<uint64_t>(MAX_TEXTURE_DIMENSION) * MAX_TEXTURE_DIMENSION * 4 * 9 / 8 + 65536;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

uint32_t U16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8;
}

uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

platform::Result Fail(const char* reason) {
    return platform::Result::Failure(reason != nullptr ? reason : "corrupt image");
}

// The decoder reads zeros past the end of its input instead of failing, so a cut-off file
// would come out as an image with a black tail. The headers say how many bytes the pixels
// take; these checks refuse a file that stops short of that.
platform::Result BmpComplete(std::span<const uint8_t> b) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') {
        return Fail("not a BMP file");
    }
    const uint64_t dataOffset = U32(b, 10);
    const uint64_t headerSize = U32(b, 14);
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bits = 0;
    if (headerSize == 12) {
        width = U16(b, 18);
        height = U16(b, 20);
        bits = U16(b, 24);
    } else {
        if (b.size() < 34) {
            return Fail("truncated BMP header");
        }
        const auto signedWidth = static_cast<int32_t>(U32(b, 18));
        const auto signedHeight = static_cast<int32_t>(U32(b, 22));
        // A negative height says the rows are stored top first; a negative width means nothing.
        if (signedWidth < 0) {
            return Fail("BMP with a negative width");
        }
        width = static_cast<uint64_t>(signedWidth);
        height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(signedHeight)));
        bits = U16(b, 28);
        // Uncompressed and bit-field bitmaps decode; say which other kind a painter saved.
        const uint32_t compression = U32(b, 30);
        switch (compression) {
            case 0:
            case 3:
                break;
            case 1:
                return Fail("RLE-compressed BMP (8-bit run-length) is not supported");
            case 2:
                return Fail("RLE-compressed BMP (4-bit run-length) is not supported");
            case 4:
                return Fail("BMP holding a JPEG image is not supported");
            case 5:
                return Fail("BMP holding a PNG image is not supported");
            default:
                return Fail("BMP with an unknown compression is not supported");
        }
    }
    if (width == 0 || height == 0) {
        return Fail("image without pixels (zero width or height)");
    }
    if (width > MAX_TEXTURE_DIMENSION || height > MAX_TEXTURE_DIMENSION) {
        return Fail("image larger than 8192 x 8192");
    }
    if (dataOffset < 14 + headerSize) {
        return Fail("corrupt BMP header");
    }
    const uint64_t stride = (width * bits + 31) / 32 * 4;
    if (dataOffset + stride * height > b.size()) {
        return Fail("truncated BMP file");
    }
    return {};
}

platform::Result TgaComplete(std::span<const uint8_t> b) {
    if (b.size() < 18) {
        return Fail("truncated TGA header");
    }
    const uint32_t idLength = b[0];
    const uint32_t colorMapType = b[1];
    const uint32_t imageType = b[2];
    const uint32_t mapLength = U16(b, 5);
    const uint32_t mapEntryBits = b[7];
    const uint64_t width = U16(b, 12);
    const uint64_t height = U16(b, 14);
    const uint32_t bits = b[16];
    if (colorMapType > 1) {
        return Fail("not a TGA file");
    }
    // The decoder reads colour-mapped, true-colour and grey images, plain or run-length.
    if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 &&
        imageType != 11) {
        return Fail("unsupported TGA image type");
    }
    if (width == 0 || height == 0) {
        return Fail("image without pixels (zero width or height)");
    }
    if (width > MAX_TEXTURE_DIMENSION || height > MAX_TEXTURE_DIMENSION) {
        return Fail("image larger than 8192 x 8192");
    }
    const uint64_t pixelBytes = (bits + 7) / 8;
    uint64_t at = 18 + idLength + (colorMapType == 1 ? mapLength * ((mapEntryBits + 7) / 8) : 0);
    const uint64_t pixels = width * height;
    if (pixelBytes == 0) {
        return Fail("corrupt TGA header");
    }
    if (imageType < 8) {
        if (at + pixels * pixelBytes > b.size()) {
            return Fail("truncated TGA file");
        }
        return {};
    }
    // Run-length packets: walk them to the last pixel.
    for (uint64_t done = 0; done < pixels;) {
        if (at >= b.size()) {
            return Fail("truncated TGA file");
        }
        const uint8_t packet = b[at++];
        const uint64_t count = (packet & 0x7Fu) + 1u;
        const uint64_t bytes = (packet & 0x80u) ? pixelBytes : count * pixelBytes;
        if (at + bytes > b.size()) {
            return Fail("truncated TGA file");
        }
        at += bytes;
        done += count;
    }
    return {};
}

// True-colour and grey TGA files may carry a colour map that nothing uses; the general
// decoder refuses such a file, so it gets a copy without the map. Empty for every other file.
std::vector<uint8_t> TgaWithoutUnusedMap(std::span<const uint8_t> b) {
    const uint32_t imageType = b[2];
    if (b[1] != 1 || (imageType != 2 && imageType != 3 && imageType != 10 && imageType != 11)) {
        return {};
    }
    const size_t mapStart = 18 + size_t{b[0]};
    const size_t mapBytes = size_t{U16(b, 5)} * ((size_t{b[7]} + 7) / 8);
    std::vector<uint8_t> copy;
    copy.reserve(b.size() - mapBytes);
    copy.insert(copy.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(mapStart));
    copy.insert(copy.end(), b.begin() + static_cast<std::ptrdiff_t>(mapStart + mapBytes), b.end());
    // No map: its type and its five bytes of description are zero.
    copy[1] = 0;
    std::fill(copy.begin() + 3, copy.begin() + 8, uint8_t{0});
    return copy;
}

// Runs `rows(first, last)` over [0, count) on several threads for a large image, or whole
// here for a small one. The threads take bands of rows in turn, so that one that starts late
// still gets its share.
template <typename Rows>
void InBands(int count, size_t pixels, const Rows& rows) {
    // A quarter of a megapixel a thread: a 1024 x 1024 reload, the common case of a paint
    // program's save, then decodes on four.
    constexpr size_t kPixelsPerPart = size_t{1} << 18;
    // Bands of a sixteenth of a part: small enough that the threads end together, large
    // enough that taking one costs nothing beside converting it.
    constexpr int kBandsPerPart = 16;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int parts = static_cast<int>(
        std::clamp<size_t>(pixels / kPixelsPerPart, 1, std::min<size_t>(cores, 8)));
    const int bands = std::clamp(parts * kBandsPerPart, 1, std::max(count, 1));
    std::atomic<int> next{0};
    platform::ParallelFor(static_cast<unsigned>(parts), [&](unsigned) {
        for (int band = next++; band < bands; band = next++) {
            rows(static_cast<int>(static_cast<int64_t>(count) * band / bands),
                 static_cast<int>(static_cast<int64_t>(count) * (band + 1) / bands));
        }
    });
}

// Rows of `width` pixels of `bytesPerPixel` (3: B, G, R; 4: B, G, R, A), `stride` bytes apart
// from `pixels`, bottom row first when `bottomUp`, as a top-row-first RGBA image (opaque for
// 3 bytes a pixel), converted in bands of rows on several threads for a large image.
Image BgrRowsToRgba(const uint8_t* pixels, size_t stride, int bytesPerPixel, bool bottomUp,
                    int width, int height) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(rowBytes * static_cast<size_t>(height));
    uint8_t* rgba = image.rgba.data();
    InBands(height, static_cast<size_t>(width) * static_cast<size_t>(height),
            [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    const uint8_t* in =
                        pixels + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
                    uint8_t* to = rgba + rowBytes * static_cast<size_t>(y);
                    for (int x = 0; x < width; ++x, in += bytesPerPixel, to += 4) {
                        to[0] = in[2];
                        to[1] = in[1];
                        to[2] = in[0];
                        to[3] = bytesPerPixel == 4 ? in[3] : 0xFF;
                    }
                }
            });
    return image;
}

// The kinds painters save most, uncompressed 24-bit bitmaps and uncompressed 24- and 32-bit
// true-colour TGA files without a colour map, are decoded here, straight into the image and on
// several threads, much sooner than the general decoder would have them. The result is the
// general decoder's to the byte. False, leaving `out` alone, for
// every other kind, which the general decoder reads. The file is complete (BmpComplete or
// TgaComplete).
bool DecodePlainBmp24(std::span<const uint8_t> b, Image& out) {
    const uint32_t headerSize = U32(b, 14);
    if (headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124) {
        return false;
    }
    const auto width = static_cast<int32_t>(U32(b, 18));
    const auto signedHeight = static_cast<int32_t>(U32(b, 22));
    if (width <= 0 || signedHeight == 0 || signedHeight == std::numeric_limits<int32_t>::min() ||
        U16(b, 26) != 1 || U16(b, 28) != 24 || U32(b, 30) != 0) {
        return false;
    }
    const size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
    out = BgrRowsToRgba(b.data() + U32(b, 10), stride, 3, signedHeight > 0, width,
                        std::abs(signedHeight));
    return true;
}

bool DecodePlainTga(std::span<const uint8_t> b, Image& out) {
    const uint32_t idLength = b[0];
    const uint32_t bits = b[16];
    const int width = static_cast<int>(U16(b, 12));
    const int height = static_cast<int>(U16(b, 14));
    // Right-to-left rows (descriptor bit 4) are read as left-to-right, as the general decoder
    // reads them; bit 5 says the first row is the top one.
    if (b[1] != 0 || b[2] != 2 || (bits != 24 && bits != 32) || width == 0 || height == 0) {
        return false;
    }
    const int bytesPerPixel = static_cast<int>(bits / 8);
    out = BgrRowsToRgba(b.data() + 18 + idLength, static_cast<size_t>(width) * bytesPerPixel,
                        bytesPerPixel, (b[17] & 0x20) == 0, width, height);
    return true;
}

}  // namespace

bool IsTextureFileName(std::string_view name) {
    return EndsWithNoCase(name, ".bmp") || EndsWithNoCase(name, ".tga");
}

platform::Result DecodeTextureImage(std::span<const uint8_t> bytes, std::string_view extension,
                                    Image& out) {
    const bool bmp = EqualsNoCase(extension, ".bmp");
    const bool tga = EqualsNoCase(extension, ".tga");
    if (!bmp && !tga) {
        return Fail("not a BMP or TGA file");
    }
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return Fail("file too large");
    }
    if (platform::Result complete = bmp ? BmpComplete(bytes) : TgaComplete(bytes); !complete) {
        return complete;
    }
    const std::vector<uint8_t> withoutMap =
        tga ? TgaWithoutUnusedMap(bytes) : std::vector<uint8_t>();
    if (!withoutMap.empty()) {
        bytes = withoutMap;
    }
    // The decoder picks its format from the content: a TGA header never starts with "BM",
    // so a file named .tga cannot be read as a bitmap.
    if (tga && bytes[0] == 'B' && bytes[1] == 'M') {
        return Fail("not a TGA file");
    }
    if (bmp ? DecodePlainBmp24(bytes, out) : DecodePlainTga(bytes, out)) {
        return {};
    }
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return Fail(stbi_failure_reason());
    }
    // The headers were checked against the cap already; this guards the decoder's own view.
    if (width <= 0 || height <= 0 || width > MAX_TEXTURE_DIMENSION ||
        height > MAX_TEXTURE_DIMENSION) {
        stbi_image_free(pixels);
        return Fail("image larger than 8192 x 8192");
    }
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(pixels,
                      pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    out = std::move(image);
    return {};
}

platform::Result LoadTextureImage(const std::string& path, Image& out) {
    if (!IsTextureFileName(path)) {
        return Fail("not a BMP or TGA file");
    }
    platform::MappedFile file;
    if (platform::Result opened = file.Open(path); !opened) {
        return opened;
    }
    return DecodeMappedTextureImage(file, std::string_view(path).substr(path.size() - 4), out);
}

platform::Result DecodeMappedTextureImage(const platform::MappedFile& file,
                                          std::string_view extension, Image& out) {
    const std::string_view bytes = file.Bytes();
    if (bytes.size() > kMaxFileBytes) {
        return Fail("file too large");
    }
    // Decoded straight from the mapping, not from a copy of the file, which would cost a
    // pass over every byte. A save that lands meanwhile (a cut part reads as zeros) would give
    // a picture of neither save, so a file that changed during the decode is refused; the
    // save is read when the watcher reports it.
    Image image;
    if (platform::Result decoded = DecodeTextureImage(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), extension,
            image);
        !decoded) {
        return decoded;
    }
    if (!file.Unchanged()) {
        return Fail("changed while it was read");
    }
    out = std::move(image);
    return {};
}

}  // namespace kelo
