#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/FileType.h"

namespace kelo::platform {

namespace {
// The most a regular file that cannot be mapped is read into memory.
constexpr size_t kMaxCopiedBytes = size_t{512} << 20;

// A mapped file that another program truncates while it is read would fault (SIGBUS) on the
// pages past its new end. The handler below puts a page of zeros there instead, so the
// reader sees NUL bytes, refuses the file and the program goes on.
//
// The live mappings are kept in slots the handler reads without a lock. A slot is won first
// (its begin goes from 0 to kFilling) and only then described, so a mapping never writes a
// slot another one holds; the handler passes over a slot being filled, and reads a slot's
// begin again after its end so that a pair torn by a release and a new claim is not used.
// Slots come in blocks that are chained on when all are taken and never freed, so any
// number of mappings is guarded.
constexpr uintptr_t kFilling = 1;
constexpr int kSlotsPerBlock = 64;
struct MappingSlot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
};
struct SlotBlock {
    MappingSlot slots[kSlotsPerBlock];
    std::atomic<SlotBlock*> next{nullptr};
};
SlotBlock g_mappings;
uintptr_t g_pageSize = 4096;
struct sigaction g_previousBusAction {};
std::once_flag g_busHandlerOnce;

bool IsOurs(uintptr_t address) {
    for (const SlotBlock* block = &g_mappings; block != nullptr;
         block = block->next.load(std::memory_order_acquire)) {
        for (const MappingSlot& slot : block->slots) {
            const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            if (begin == 0 || begin == kFilling || address < begin) {
                continue;
            }
            const uintptr_t end = slot.end.load(std::memory_order_acquire);
            if (address < end && slot.begin.load(std::memory_order_acquire) == begin) {
                return true;
            }
        }
    }
    return false;
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (IsOurs(address)) {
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

void ProtectMapping(const char* data, size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    for (SlotBlock* block = &g_mappings;;) {
        for (MappingSlot& slot : block->slots) {
            uintptr_t expected = 0;
            if (slot.begin.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
                slot.end.store(begin + size, std::memory_order_release);
                slot.begin.store(begin, std::memory_order_release);
                return;
            }
        }
        SlotBlock* next = block->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            auto fresh = std::make_unique<SlotBlock>();
            if (block->next.compare_exchange_strong(next, fresh.get(), std::memory_order_acq_rel)) {
                next = fresh.release();
            }
        }
        block = next;
    }
}

void UnprotectMapping(const char* data) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    for (SlotBlock* block = &g_mappings; block != nullptr;
         block = block->next.load(std::memory_order_acquire)) {
        for (MappingSlot& slot : block->slots) {
            uintptr_t expected = begin;
            if (slot.begin.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
                return;
            }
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

Result MappedFile::Open(const std::string& path) {
    Release();
    // Not blocking: opening a FIFO for reading would wait for a writer, and a terminal could
    // become the program's. Only a regular file is read, and its reads never block anyway.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A socket cannot be opened at all; say what it is rather than how the open failed.
        std::string reason = NotRegularFileReason(path);
        return Result::Failure(reason.empty() ? "cannot open the file" : std::move(reason));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return Result::Failure("cannot open the file");
    }
    // Checked on the descriptor, so what is read is what was checked, whatever the path
    // names by now.
    if (std::string reason = NotRegularFileReason(static_cast<unsigned>(st.st_mode));
        !reason.empty()) {
        close(fd);
        return Result::Failure(std::move(reason));
    }
    m_path = path;
    m_version = FileVersionOf(st);
    if (st.st_size == 0) {
        close(fd);
        m_open = true;
        return {};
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
        return {};
    }
    // A file system that cannot map its files: read the bytes instead.
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0 || m_copy.size() + static_cast<size_t>(n) > kMaxCopiedBytes) {
            close(fd);
            Release();
            return Result::Failure(n < 0 ? "cannot read the file" : "file too large");
        }
        m_copy.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    m_data = m_copy.data();
    m_size = m_copy.size();
    m_open = true;
    return {};
}

bool MappedFile::Unchanged() const {
    if (!m_mapped) {
        return true;
    }
    FileVersion now;
    return ReadFileVersion(m_path, now) && now == m_version;
}

}  // namespace kelo::platform
