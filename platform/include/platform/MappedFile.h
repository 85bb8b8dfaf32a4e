#pragma once
// A whole file's bytes, read-only, mapped when possible. Move-only owner.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelo::platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens and maps `path`; false (and nothing held) when it cannot be opened or read.
    // An empty file opens with an empty view. Pipes are read into memory instead, up to
    // 512 MiB; devices are refused.
    bool Open(const std::string& path);
    void Release();

    [[nodiscard]] std::string_view Bytes() const { return {m_data, m_size}; }
    [[nodiscard]] bool IsOpen() const { return m_open; }

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    bool m_open = false;
    std::string m_copy;
};

}  // namespace kelo::platform
