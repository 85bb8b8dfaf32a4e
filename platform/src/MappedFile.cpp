#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>

namespace kelo::platform {

namespace {
// The most a file that cannot be mapped (a pipe) may hold.
constexpr size_t kMaxCopiedBytes = size_t{512} << 20;

// A mapped file that another program truncates while it is read would fault (SIGBUS) on the
// pages past its new end. The handler below puts a page of zeros there instead, so the
// reader sees NUL bytes, refuses the file and the program goes on. The live mappings are kept
// in slots the handler can read without a lock.
constexpr int kMappingSlots = 64;
struct MappingSlot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
};
MappingSlot g_mappings[kMappingSlots];
uintptr_t g_pageSize = 4096;
struct sigaction g_previousBusAction {};
std::once_flag g_busHandlerOnce;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (MappingSlot& slot : g_mappings) {
        const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin != 0 && address >= begin && address < slot.end.load(std::memory_order_acquire)) {
            void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
            // The system call itself, not the library's mmap: a sanitizer's stand-in for that
            // takes the new page for a write, which another thread reading the same page
            // while faulting too would be reported racing with.
            if (reinterpret_cast<void*>(syscall(SYS_mmap, page, g_pageSize, PROT_READ,
                                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)) !=
                MAP_FAILED) {
                return;
            }
        }
    }
    // Not a fault of ours: whoever handled it before does, or the default action ends the
    // process when the faulting access runs again.
    if ((g_previousBusAction.sa_flags & SA_SIGINFO) != 0 && g_previousBusAction.sa_sigaction) {
        g_previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if ((g_previousBusAction.sa_flags & SA_SIGINFO) == 0 &&
        g_previousBusAction.sa_handler != SIG_DFL && g_previousBusAction.sa_handler != SIG_IGN) {
        g_previousBusAction.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGBUS, &fallback, nullptr);
}

void InstallBusHandler() {
    std::call_once(g_busHandlerOnce, [] {
        g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

// A mapping without a free slot is read unprotected; 64 files open at once do not happen.
void ProtectMapping(const char* data, size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    for (MappingSlot& slot : g_mappings) {
        uintptr_t expected = 0;
        slot.end.store(begin + size, std::memory_order_release);
        if (slot.begin.compare_exchange_strong(expected, begin, std::memory_order_acq_rel)) {
            return;
        }
    }
}

void UnprotectMapping(const char* data) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    for (MappingSlot& slot : g_mappings) {
        uintptr_t expected = begin;
        if (slot.begin.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
            return;
        }
    }
}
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
        m_path = std::move(other.m_path);
        m_version = other.m_version;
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
        UnprotectMapping(m_data);
        munmap(const_cast<char*>(m_data), m_size);
    }
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
    m_open = false;
    m_copy.clear();
    m_copy.shrink_to_fit();
    m_path.clear();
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
            InstallBusHandler();
            ProtectMapping(static_cast<const char*>(p), static_cast<size_t>(st.st_size));
            m_data = static_cast<const char*>(p);
            m_size = static_cast<size_t>(st.st_size);
            m_mapped = true;
            m_open = true;
            m_path = path;
            m_version = FileVersionOf(st);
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

bool MappedFile::Unchanged() const {
    if (!m_mapped) {
        return true;
    }
    FileVersion now;
    return ReadFileVersion(m_path, now) && now == m_version;
}

}  // namespace kelo::platform
