#pragma once
// A real directory under the system's temporary directory for one test, and file writes into it.

#include <filesystem>
#include <string>
#include <string_view>

// Writes `bytes` to `path` in place, as a program that truncates and rewrites its file does;
// throws when the file cannot be written.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A fresh, empty directory, removed with everything in it when the object goes, also where a
// test took the permissions away from something inside.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
    // The full path of `name` in the directory; nothing is made.
    [[nodiscard]] std::string File(const std::string& name) const;
    // Writes `bytes` to `name` in the directory and returns the file's full path.
    std::string Write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};
