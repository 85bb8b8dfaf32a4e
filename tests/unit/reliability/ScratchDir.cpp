/*
 * Creates a uniquely named directory under the system's temporary path, writes test files into it
 * on request, and deletes the whole tree on destruction.
 */
#include "ScratchDir.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelo-rel-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so the pattern must be writable.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Without owner rights, say after a chmod to 0, remove_all could not list the directory.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchDir::Write(const std::string& name, std::string_view bytes) const {
    const std::string path = (m_path / name).string();
    WriteTo(path, bytes);
    return path;
}

void ScratchDir::WriteTo(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
