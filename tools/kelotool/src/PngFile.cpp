/*
 * Encodes RGBA pixels as a PNG in memory and can then write the bytes to a file in one go.
 * EncodePng copies the pixels, sets their alpha if asked and hands row pointers to Encode, where
 * libpng's output is gathered by Append. An empty vector is the one sign of failure, and
 * WritePngFile relies on it to leave the target untouched when encoding fails.
 */
#include "PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "platform/OutputFile.h"

namespace {

// libpng requires that an error handler never return. The message is dropped, as callers learn
// only that encoding failed.
void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Called many times for one picture, so each piece goes on the end of what is already there.
void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

// libpng reports errors by a long jump out of its own frames: this function holds nothing
// that needs destroying when one lands here.
bool Encode(png_structp png, png_infop info, std::vector<uint8_t>& out,
            const std::vector<png_bytep>& rows, int width, int height) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A fast level: a rendered frame is mostly flat colour, and the slowest levels took
    // longer than drawing a large mesh's frame.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // The cast only satisfies libpng's signature, which takes non-const row pointers.
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* rgba, int width, int height, PngAlpha alpha) {
    // An empty picture is refused here, before the sizes are converted to unsigned types.
    if (rgba == nullptr || width <= 0 || height <= 0) {
        return {};
    }
    // A private copy, so that making it opaque leaves the caller's frame as it was.
    std::vector<uint8_t> pixels(rgba, rgba + static_cast<size_t>(width) * height * 4);
    if (alpha == PngAlpha::Opaque) {
        // Alpha is the fourth byte of each pixel: 3, 7, 11 and so on.
        for (size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = 0xFF;
        }
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // The pointers lead into `pixels`, which must not be resized until encoding is over. With
        // a width of 2, row 1 starts at byte 8.
        rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * width * 4;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> out;
    if (info == nullptr || !Encode(png, info, out, rows, width, height)) {
        // An error may come after some bytes were gathered; clearing them keeps a partial PNG from
        // passing for a whole one.
        out.clear();
    }
    // Reached on success and failure alike; libpng accepts null structures here, so failed
    // creation needs no branch of its own.
    png_destroy_write_struct(&png, &info);
    return out;
}

kelo::platform::Result WritePngFile(const std::string& path, const uint8_t* rgba, int width,
                                    int height, PngAlpha alpha) {
    const std::vector<uint8_t> png = EncodePng(rgba, width, height, alpha);
    if (png.empty()) {
        return kelo::platform::Result::Failure("not enough memory to encode the picture");
    }
    return kelo::platform::WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}
