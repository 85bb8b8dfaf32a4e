#pragma once
// Decoding of texture files: BMP and TGA only.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kelo {

namespace platform {
class MappedFile;
}

// The largest image accepted, in either direction.
inline constexpr int MAX_TEXTURE_DIMENSION = 8192;

// Makes the bytes of a resize without setting them: a decoder writes every byte of its image,
// and zeroing the bytes first would be a large share of a plain decode's work.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Pixel bytes; resize() leaves new bytes unset, resize(n, value) sets them.
using PixelBytes = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

inline bool operator==(const PixelBytes& a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

struct Image {
    int width = 0;
    int height = 0;
    PixelBytes rgba;  // height rows of width RGBA pixels, top row first
};

// True when `name` ends in ".bmp" or ".tga", in any case.
[[nodiscard]] bool IsTextureFileName(std::string_view name);

// Decodes the bytes of a file whose name ends in `extension` (".bmp" or ".tga", any case).
// A failure, with `out` untouched, for another extension, a truncated or corrupt file, or an
// image wider or taller than MAX_TEXTURE_DIMENSION.
platform::Result DecodeTextureImage(std::span<const uint8_t> bytes, std::string_view extension,
                                    Image& out);

// Reads and decodes the file at `path`; the extension is taken from the path. A file that
// changed while it was read is refused, with "changed while it was read".
platform::Result LoadTextureImage(const std::string& path, Image& out);
// The same for a file `file` mapped already, whose name ends in `extension`: refused when the
// file changed between its mapping and the end of the decode.
platform::Result DecodeMappedTextureImage(const platform::MappedFile& file,
                                          std::string_view extension, Image& out);

}  // namespace kelo
