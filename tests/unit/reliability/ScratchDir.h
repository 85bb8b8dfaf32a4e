#pragma once
// A fresh temporary directory for one test, removed with everything in it.

#include <filesystem>
#include <string>
#include <string_view>

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
    // Writes `bytes` to `name` in the directory and returns the file's full path.
    std::string Write(const std::string& name, std::string_view bytes) const;
    // Writes `bytes` to the file at `path`, replacing what it held.
    static void WriteTo(const std::string& path, std::string_view bytes);

private:
    std::filesystem::path m_path;
};
