/*
 * Gives a test a scratch directory of its own: the constructor creates it, File and Write resolve
 * names against its path, and the destructor reopens directories before deleting the tree.
 */
#include "TempDir.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// remove_all cannot list a directory the owner may not read or enter, so give every
// directory below `dir` its owner's rights back first.
void RestoreOwnerRights(const fs::path& dir) {
    std::error_code ignored;
    // Must come before the listing below; add keeps the mode bits already set.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored)) {
        // is_directory follows links, so without the symlink test a link could lead the walk to
        // directories outside the tree.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            RestoreOwnerRights(entry.path());
        }
    }
}

}  // namespace

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kelo-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    RestoreOwnerRights(m_path);
    fs::remove_all(m_path, ignored);
}

std::string TempDir::File(const std::string& name) const {
    // An absolute name would replace m_path rather than extend it.
    return (m_path / name).string();
}

std::string TempDir::Write(const std::string& name, std::string_view bytes) const {
    const std::string path = File(name);
    WriteFile(path, bytes);
    return path;
}
