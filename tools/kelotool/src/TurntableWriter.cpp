/*
 * Takes a turntable's frames one at a time and turns them into output, behind one interface with
 * two makers. The animated form hands each frame to libwebp's animation encoder and touches the
 * path only in Finish, which assembles the whole file in memory and writes it in one call. The
 * numbered form has its encoding done ahead by EncodeAlone, so that Add only passes finished PNG
 * bytes to the output sequence. Both expect one Add per frame, in order, and then Finish, because
 * start times and the final count come from the number added.
 */
#include "TurntableWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "PngFile.h"
#include "platform/OutputFile.h"

using kelo::platform::Result;

namespace {

class WebpWriter : public TurntableWriter {
public:
    WebpWriter(std::string path, const TurntableFormat& format)
        : m_path(std::move(path)), m_format(format) {
        WebPAnimEncoderOptions options;
        // A constructor has no Result to return, so a failed start leaves m_encoder null, and Add
        // and Finish test for that before anything else.
        if (WebPAnimEncoderOptionsInit(&options) == 0 || WebPConfigInit(&m_config) == 0) {
            return;
        }
        options.anim_params.loop_count = 0;
        // The colour is given an opaque alpha byte on top: 0x102030 becomes 0xFF102030, while a
        // transparent turntable gets 0, clear black.
        options.anim_params.bgcolor =
            format.transparent ? 0u : 0xFF000000u | (format.background & 0xFFFFFFu);
        m_encoder = WebPAnimEncoderNew(format.width, format.height, &options);
        if (format.quality) {
            // The encoder's own default method: a lossy turntable is asked for to be small.
            m_config.lossless = 0;
            m_config.quality = static_cast<float>(*format.quality);
        } else if (WebPConfigLosslessPreset(&m_config, 0) == 0) {
            // Reached only when the preset call fails, since on success it has set lossless mode
            // itself; these lines make the fastest lossless setting by hand.
            m_config.lossless = 1;
            m_config.method = 0;
            m_config.quality = 0;
        }
    }
    ~WebpWriter() override {
        if (m_encoder != nullptr) {
            WebPAnimEncoderDelete(m_encoder);
        }
    }
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    Result Add(const uint8_t* rgba, const std::vector<uint8_t>& /*alone*/) override {
        if (m_encoder == nullptr) {
            return Result::Failure("not enough memory for the WebP encoder");
        }
        WebPPicture picture;
        if (WebPPictureInit(&picture) == 0) {
            return Result::Failure("the WebP encoder does not match its library");
        }
        // Makes the import keep full ARGB pixels; without it they would be converted to subsampled
        // YUV, and a lossless file would already have lost colour.
        picture.use_argb = 1;
        picture.width = m_format.width;
        picture.height = m_format.height;
        const int stride = m_format.width * 4;
        // An opaque frame's alpha says nothing: the background's clear leaves it 0.
        const int imported = m_format.transparent ? WebPPictureImportRGBA(&picture, rgba, stride)
                                                  : WebPPictureImportRGBX(&picture, rgba, stride);
        // m_added is this frame's index, so its start is computed from zero rather than summed up.
        // A failed import skips the encoder and leaves `added` at 0, so both failures take the
        // same way out.
        const int added =
            imported != 0 &&
            WebPAnimEncoderAdd(m_encoder, &picture,
                               FrameStartMs(m_added, m_format.frames, m_format.seconds), &m_config);
        // Freed before the result is looked at, so that the failing path releases the pixels too.
        WebPPictureFree(&picture);
        if (added == 0) {
            return Failed();
        }
        ++m_added;
        return Result();
    }

    Result Finish() override {
        if (m_encoder == nullptr) {
            return Result::Failure("not enough memory for the WebP encoder");
        }
        // The last frame lasts until the turn's end.
        if (WebPAnimEncoderAdd(m_encoder, nullptr,
                               FrameStartMs(m_format.frames, m_format.frames, m_format.seconds),
                               nullptr) == 0) {
            return Failed();
        }
        WebPData data;
        WebPDataInit(&data);
        if (WebPAnimEncoderAssemble(m_encoder, &data) == 0) {
            return Failed();
        }
        // The view points into `data`, so the write has to come before WebPDataClear, which then
        // runs whether or not the write succeeded.
        const Result written = kelo::platform::WriteWholeFile(
            m_path, std::string_view(reinterpret_cast<const char*>(data.bytes), data.size));
        WebPDataClear(&data);
        return written;
    }

private:
    // Needs a live encoder, which its callers have checked. An absent or empty reason leaves the
    // bare message, without a colon.
    Result Failed() const {
        const char* why = WebPAnimEncoderGetError(m_encoder);
        return Result::Failure(std::string("the WebP encoder failed") +
                               (why != nullptr && *why != '\0' ? std::string(": ") + why : ""));
    }

    std::string m_path;
    TurntableFormat m_format;
    WebPConfig m_config{};
    WebPAnimEncoder* m_encoder = nullptr;
    // Counts accepted frames only, and so is also the index of the next one.
    int m_added = 0;
};

class PngSequenceWriter : public TurntableWriter {
public:
    PngSequenceWriter(const std::string& pattern, const TurntableFormat& format)
        : m_sequence(pattern), m_format(format) {}

    // Reads nothing but m_format, which stays as constructed, so threads can share one writer
    // here.
    std::vector<uint8_t> EncodeAlone(const uint8_t* rgba) const override {
        return EncodePng(rgba, m_format.width, m_format.height,
                         m_format.transparent ? PngAlpha::Keep : PngAlpha::Opaque);
    }

    Result Add(const uint8_t* /*rgba*/, const std::vector<uint8_t>& png) override {
        // Empty bytes stand for a failed encoding, and one missing frame gives up the whole
        // sequence.
        if (png.empty()) {
            m_sequence.Abandon();
            return Result::Failure("not enough memory to encode the picture");
        }
        return m_sequence.WriteFrame(
            std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }

    Result Finish() override {
        // The count is tested first, so a sequence that is short of frames is abandoned without
        // being finished.
        if (m_sequence.FramesWritten() != m_format.frames || !m_sequence.Finish()) {
            m_sequence.Abandon();
            return Result::Failure("the frames were not all written");
        }
        return Result();
    }

private:
    kelo::platform::OutputSequence m_sequence;
    TurntableFormat m_format;
};

}  // namespace

int FrameStartMs(int index, int frames, double seconds) {
    // Three frames over one second start at 0, 333 and 667, and index 3 gives the end, 1000. The
    // product is a double from the left on, so nothing is cut off before the rounding. `frames`
    // must not be 0.
    return static_cast<int>(std::lround(seconds * 1000.0 * index / frames));
}

std::unique_ptr<TurntableWriter> MakeWebpWriter(const std::string& path,
                                                const TurntableFormat& format) {
    return std::make_unique<WebpWriter>(path, format);
}

std::unique_ptr<TurntableWriter> MakePngSequenceWriter(const std::string& pattern,
                                                       const TurntableFormat& format) {
    return std::make_unique<PngSequenceWriter>(pattern, format);
}
