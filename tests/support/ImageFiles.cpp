/*
 * Makes small test images in memory and turns them into the bytes of 24-bit BMP files or of TGA
 * files, plain or run-length packed. Both encoders drop the alpha byte and write each pixel as
 * blue, green, red, and they share the little-endian helpers for the header fields. WriteFile then
 * puts such bytes on disk by viewing them as text for the string_view overload.
 */
#include "ImageFiles.h"

#include <algorithm>

#include "TempDir.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The low half goes first, so 54 is written as 36 00 00 00 in hex.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

const uint8_t* PixelAt(const TestImage& image, int x, int y) {
    return &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
}

}  // namespace

// The colours repeat row after row without restarting at a row's start, so colors must hold at
// least one entry for the remainder to be defined.
TestImage TestImage::Pattern(int width, int height, const std::vector<uint32_t>& colors) {
    TestImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        const uint32_t c = colors[static_cast<size_t>(i) % colors.size()];
        image.rgba.insert(image.rgba.end(),
                          {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c), 255});
    }
    return image;
}

std::vector<uint8_t> EncodeBmp(const TestImage& image, bool topDown) {
    // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
    const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) / 4 * 4;
    const uint32_t dataSize = stride * static_cast<uint32_t>(image.height);
    std::vector<uint8_t> out{'B', 'M'};
    // The pixels start after a 14-byte file header and a 40-byte info header, hence the 54 here
    // and below.
    Put32(out, 54 + dataSize);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(image.width));
    Put32(out,
          topDown ? static_cast<uint32_t>(-image.height) : static_cast<uint32_t>(image.height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, dataSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int row = 0; row < image.height; ++row) {
        const int y = topDown ? row : image.height - 1 - row;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = PixelAt(image, x, y);
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        // The bytes that resize adds are zero, which fills the row up to the stride.
        out.resize(out.size() + (stride - static_cast<uint32_t>(image.width) * 3));
    }
    return out;
}

std::vector<uint8_t> EncodeTga(const TestImage& image, bool rle) {
    std::vector<uint8_t> out{0, 0, static_cast<uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(out, static_cast<uint32_t>(image.width));
    Put16(out, static_cast<uint32_t>(image.height));
    out.push_back(24);
    out.push_back(0);  // bottom-left origin
    std::vector<uint8_t> pixels;
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = PixelAt(image, x, y);
            pixels.insert(pixels.end(), {p[2], p[1], p[0]});
        }
    }
    if (!rle) {
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
    // Runs of equal pixels as run packets, everything else as one-pixel raw packets.
    const size_t count = pixels.size() / 3;
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        // A run packet keeps its length less one in seven bits, so 128 is the longest run. The
        // pixels hold no row breaks here, so a run can carry on into the next row.
        while (i + run < count && run < 128 &&
               std::equal(&pixels[i * 3], &pixels[i * 3 + 3], &pixels[(i + run) * 3])) {
            ++run;
        }
        // Five equal pixels give 0x84 and the pixel once; a lone pixel gives 0 and the pixel.
        out.push_back(run > 1 ? static_cast<uint8_t>(0x80 | (run - 1)) : 0);
        out.insert(out.end(), &pixels[i * 3], &pixels[i * 3 + 3]);
        i += run;
    }
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
