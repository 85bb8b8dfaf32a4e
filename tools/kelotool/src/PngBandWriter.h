#pragma once
// A PNG written a band of rows at a time (libpng's row writer), so that a picture far
// larger than memory can be made: only the band being written is ever held. The file is
// written whole or not at all (platform::OutputFile).

#include <cstdint>
#include <string>

#include "platform/OutputFile.h"

class PngBandWriter {
public:
    PngBandWriter() = default;
    // A picture left unfinished is dropped: the target keeps what it held.
    ~PngBandWriter();
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;

    // Starts the picture that replaces `path` and writes the header of an opaque RGB picture of
    // `width` x `height`. A failure says why the file cannot be made.
    kelo::platform::Result Open(const std::string& path, int width, int height);
    // The next `rows` rows, `width` RGB pixels each, top row first; a failure says why they
    // cannot be written.
    kelo::platform::Result WriteRows(const uint8_t* rgb, int rows);
    // Ends the picture once every row was written and puts it in place of `path`; a failure
    // says why not, and `path` is as it was.
    kelo::platform::Result Finish();

private:
    void Abandon();

    kelo::platform::OutputFile m_file;
    void* m_png = nullptr;   // png_structp
    void* m_info = nullptr;  // png_infop
    int m_width = 0;
    int m_rowsLeft = 0;
    // libpng's own complaint, or the file's.
    std::string m_error;
};
