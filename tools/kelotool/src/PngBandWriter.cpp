/*
 * Streams an RGB picture through libpng into an output file that takes the target's place only
 * when committed. Calls go Open, then WriteRows until the declared height is reached, then Finish;
 * a non-null m_png marks a picture in progress. Each libpng step runs in a small helper that sets
 * its own jump target and turns an error into false, while the reason travels through m_error,
 * which libpng holds as its error pointer. Failures after the file is opened, except a refused
 * band, drop the whole picture.
 */
#include "PngBandWriter.h"

#include <png.h>

#include <csetjmp>

namespace {

// libpng reports errors by a long jump out of its own frames; these keep the jumps inside
// functions that hold nothing to destroy.
void OnPngError(png_structp png, png_const_charp message) {
    // The text is copied before the jump, as libpng does not promise that it outlives the
    // callback.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr) {
        *error = message;
    }
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The reason goes into the writer's error, and the result that held it is gone before the
// jump, which destroys nothing on its way.
void WriteToFile(png_structp png, png_bytep data, png_size_t size) {
    bool written = false;
    {
        const kelo::platform::Result result =
            static_cast<kelo::platform::OutputFile*>(png_get_io_ptr(png))->Write(data, size);
        written = result.Ok();
        if (!written) {
            *static_cast<std::string*>(png_get_error_ptr(png)) = result.Why();
        }
    }
    if (!written) {
        // Jumps directly instead of calling png_error, which would go through OnPngError and
        // replace the file's reason with another message.
        png_longjmp(png, 1);
    }
}

// Given because a null flush function makes libpng fall back on its stdio one, which would take
// the io pointer for a FILE*.
void NoFlush(png_structp) {}

bool WriteHeader(png_structp png, png_infop info, kelo::platform::OutputFile& file, int width,
                 int height) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, &file, WriteToFile, NoFlush);
    // The library's default ceiling of a million rows is for reading untrusted files.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Sheets are large and mostly flat colour: a fast level compresses them nearly as well.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    return true;
}

bool WriteOneRow(png_structp png, const uint8_t* row) {
    // Set anew in each helper: a jump target is dead once the function that set it has returned.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_row(png, row);
    return true;
}

bool WriteEnd(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

PngBandWriter::~PngBandWriter() {
    Abandon();
}

// Can be called in any state and more than once, since the pointers are cleared after the
// structures are freed.
void PngBandWriter::Abandon() {
    if (m_png != nullptr) {
        auto* png = static_cast<png_structp>(m_png);
        auto* info = static_cast<png_infop>(m_info);
        png_destroy_write_struct(&png, &info);
        m_png = nullptr;
        m_info = nullptr;
    }
    m_file.Abandon();
}

kelo::platform::Result PngBandWriter::Open(const std::string& path, int width, int height) {
    Abandon();
    m_error.clear();
    if (kelo::platform::Result opened = m_file.Open(path); !opened) {
        return opened;
    }
    // libpng keeps the address of m_error, so the string must stay put while the structure lives;
    // the class cannot be copied.
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_error, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    m_png = png;
    m_info = info;
    // A null info covers both failed allocations. m_error is then still empty, which selects the
    // memory message.
    if (info == nullptr || !WriteHeader(png, info, m_file, width, height)) {
        auto failed = kelo::platform::Result::Failure(
            m_error.empty() ? "not enough memory for the PNG writer" : m_error);
        Abandon();
        return failed;
    }
    m_width = width;
    m_rowsLeft = height;
    return {};
}

kelo::platform::Result PngBandWriter::WriteRows(const uint8_t* rgb, int rows) {
    // A band that is too tall is refused before anything is written, and the picture stays open
    // with its count unchanged.
    if (m_png == nullptr || rows > m_rowsLeft) {
        return kelo::platform::Result::Failure("more rows than the picture has");
    }
    auto* png = static_cast<png_structp>(m_png);
    for (int r = 0; r < rows; ++r) {
        // Rows are packed at three bytes a pixel: with a width of 100, row 2 of the band starts at
        // byte 600.
        if (!WriteOneRow(png, rgb + static_cast<size_t>(r) * static_cast<size_t>(m_width) * 3)) {
            auto failed = kelo::platform::Result::Failure(m_error.empty() ? "the PNG writer failed"
                                                                          : m_error);
            Abandon();
            return failed;
        }
    }
    m_rowsLeft -= rows;
    return {};
}

kelo::platform::Result PngBandWriter::Finish() {
    // Finishing early drops the picture, so a later WriteRows is refused too.
    if (m_png == nullptr || m_rowsLeft != 0) {
        Abandon();
        return kelo::platform::Result::Failure("the picture is not complete");
    }
    auto* png = static_cast<png_structp>(m_png);
    auto* info = static_cast<png_infop>(m_info);
    // Writing the end can still send data to the file, so it must succeed before the commit; the
    // structures are freed either way.
    const bool ended = WriteEnd(png, info);
    png_destroy_write_struct(&png, &info);
    m_png = nullptr;
    m_info = nullptr;
    if (!ended) {
        m_file.Abandon();
        return kelo::platform::Result::Failure(m_error.empty() ? "the PNG writer failed" : m_error);
    }
    return m_file.Commit();
}
