#pragma once
// A whole file's bytes, read-only, mapped when possible. Move-only owner.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileVersion.h"
#include "platform/Result.h"

namespace kelo::platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens and maps `path`; a failure (and nothing held) saying why when it cannot be opened
    // or read. Only a regular file opens, never waiting on the way: a FIFO,
    // socket, device or directory is refused with a reason that says which it is. An empty
    // file opens with an empty view; a guard keeps a file cut short while mapped from
    // faulting (its lost part reads as zeros), for any number of mappings at once.
    Result Open(const std::string& path);
    void Release();

    [[nodiscard]] std::string_view Bytes() const { return {m_data, m_size}; }
    [[nodiscard]] bool IsOpen() const { return m_open; }
    // True when the path opened still names the file mapped, as it was at the open. The
    // pages are read as they are used, so a save that lands meanwhile changes what the bytes
    // say: it moves the size, time stamp or inode (one within a tick of the file system's
    // clock, a few milliseconds, is not told apart). Bytes read into memory do not change.
    [[nodiscard]] bool Unchanged() const;

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    bool m_open = false;
    std::string m_copy;
    std::string m_path;
    FileVersion m_version;
};

}  // namespace kelo::platform
