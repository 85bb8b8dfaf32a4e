#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {

namespace {
// The most a file that cannot be mapped (a pipe) may hold.
constexpr size_t kMaxCopiedBytes = size_t{512} << 20;
}  // namespace

MappedFile::~MappedFile() {
    Release();
}

MappedFile::MappedFile(MappedFile&& other) noexcept {
    *this = std::move(other);
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Release();
        m_copy = std::move(other.m_copy);
        m_mapped = std::exchange(other.m_mapped, false);
        m_open = std::exchange(other.m_open, false);
        m_size = std::exchange(other.m_size, 0);
        m_data = m_mapped ? std::exchange(other.m_data, nullptr) : m_copy.data();
        other.m_data = nullptr;
    }
    return *this;
}

void MappedFile::Release() {
    if (m_mapped && m_data != nullptr) {
        munmap(const_cast<char*>(m_data), m_size);
    }
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
    m_open = false;
    m_copy.clear();
    m_copy.shrink_to_fit();
}

bool MappedFile::Open(const std::string& path) {
    Release();
    // Opening a FIFO for reading would wait for a writer, which may never come; without
    // one, the read below sees an empty file. Reads block again as usual.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    // A device never ends (/dev/zero) or is no file's content at all: refused outright.
    if (known && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        close(fd);
        return false;
    }
    if (known && S_ISREG(st.st_mode)) {
        if (st.st_size == 0) {
            close(fd);
            m_open = true;
            return true;
        }
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            close(fd);
            m_data = static_cast<const char*>(p);
            m_size = static_cast<size_t>(st.st_size);
            m_mapped = true;
            m_open = true;
            return true;
        }
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            close(fd);
            m_copy.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        // A pipe whose writer never stops must not fill the memory.
        if (m_copy.size() + static_cast<size_t>(n) > kMaxCopiedBytes) {
            close(fd);
            m_copy.clear();
            m_copy.shrink_to_fit();
            return false;
        }
        m_copy.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    m_data = m_copy.data();
    m_size = m_copy.size();
    m_open = true;
    return true;
}

}  // namespace platform
