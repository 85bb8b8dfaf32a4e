#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace kelo::platform {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
// Symbolic links followed before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;
// The part of the target's name kept in the temporary file's, which adds a dot and seven
// characters: within any file system's name limit.
constexpr size_t kTempNameKeeps = 200;

// A frame of a sequence, as a signal handler undoes it: its file removed, or the file it
// replaced put back from `backup`. Made by the owner before the frame lands, published
// whole, and freed only once no handler can see it.
struct LandedFrame {
    char path[PATH_MAX] = {};
    char backup[PATH_MAX] = {};
    LandedFrame* next = nullptr;
};

}  // namespace

// What a signal handler may need of an output under way: the temporary file (empty when
// none) and, for a sequence, the frames landed so far, the latest first.
struct PendingOutput {
    char temp[PATH_MAX] = {};
    std::atomic<bool> hasTemp{false};
    std::atomic<LandedFrame*> landed{nullptr};
    // Set by a handler that removed what this output had made.
    std::atomic<bool> cut{false};
};

namespace {

// The outputs under way in the process. Fixed, so that a handler only reads; an output
// that finds no free slot is written all the same, only unguarded against signals.
constexpr size_t kSlots = 64;
std::atomic<PendingOutput*> g_slots[kSlots];
std::atomic<int> g_inHandler{0};

// The signals that end a process which a user or a session stops; each handler removes
// the outputs under way, then does what was there before.
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction g_previous[NSIG];

void UndoFrame(const LandedFrame& frame) noexcept {
    if (frame.backup[0] != '\0') {
        rename(frame.backup, frame.path);
    } else {
        unlink(frame.path);
    }
}

void RemoveOne(PendingOutput& p) noexcept {
    if (p.hasTemp.load(std::memory_order_acquire)) {
        unlink(p.temp);
    }
    for (LandedFrame* f = p.landed.load(std::memory_order_acquire); f != nullptr; f = f->next) {
        UndoFrame(*f);
    }
    p.cut.store(true, std::memory_order_release);
}

extern "C" void OnStopWhileWriting(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    g_inHandler.fetch_add(1);
    RemoveUnfinishedOutputs();
    const struct sigaction& before = g_previous[signal];
    g_inHandler.fetch_sub(1);
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
               before.sa_handler != nullptr) {
        before.sa_handler(signal);
    } else {
        // The signal stays blocked until this handler returns, and then ends the process as
        // it would have without the handler.
        sigaction(signal, &before, nullptr);
        raise(signal);
    }
    errno = savedErrno;
}

void InstallHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kStopSignals) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
                // Ignored (nohup): the process does not stop for it.
                continue;
            }
            g_previous[signal] = current;
            struct sigaction mine {};
            mine.sa_sigaction = OnStopWhileWriting;
            mine.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&mine.sa_mask);
            sigaction(signal, &mine, nullptr);
        }
        // Past a file-size limit a write fails with EFBIG, which is said and cleaned up, rather
        // than the process being ended by the signal.
        struct sigaction size {};
        if (sigaction(SIGXFSZ, nullptr, &size) == 0 && size.sa_handler == SIG_DFL) {
            signal(SIGXFSZ, SIG_IGN);
        }
    });
}

// Holds the stop signals off this thread while it lives.
class StopsHeldOff {
public:
    StopsHeldOff() {
        sigset_t stops;
        sigemptyset(&stops);
        for (const int signal : kStopSignals) {
            sigaddset(&stops, signal);
        }
        pthread_sigmask(SIG_BLOCK, &stops, &m_before);
    }
    ~StopsHeldOff() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    StopsHeldOff(const StopsHeldOff&) = delete;
    StopsHeldOff& operator=(const StopsHeldOff&) = delete;

private:
    sigset_t m_before;
};

void Register(PendingOutput* p) {
    InstallHandlers();
    for (std::atomic<PendingOutput*>& slot : g_slots) {
        PendingOutput* empty = nullptr;
        if (slot.compare_exchange_strong(empty, p)) {
            return;
        }
    }
}

// A handler that began before this call is done with what it saw. One in another thread
// ends the process, unless the handler it passes on to returns.
void WaitForHandlers() {
    while (g_inHandler.load() != 0) {
        sched_yield();
    }
}

// Once this returns no handler can be looking at `p`.
void Unregister(PendingOutput* p) {
    for (std::atomic<PendingOutput*>& slot : g_slots) {
        PendingOutput* mine = p;
        if (slot.compare_exchange_strong(mine, nullptr)) {
            break;
        }
    }
    WaitForHandlers();
}

bool CopyInto(char (&to)[PATH_MAX], const std::string& from) {
    if (from.size() >= sizeof to) {
        return false;
    }
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `path` with every symbolic link in its last part followed; empty (and errno) for a loop.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return path;
        }
        const std::string to(target, static_cast<size_t>(n));
        path = to[0] == '/' ? to : DirectoryOf(path) + "/" + to;
    }
    errno = ELOOP;
    return {};
}

std::string RandomSuffix() {
    static std::atomic<unsigned> counter{0};
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = (static_cast<uint64_t>(getpid()) << 32) ^ counter.fetch_add(1) ^
               static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&bits));
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    for (int k = 0; k < 6; ++k) {
        s += kLetters[bits % 62];
        bits /= 62;
    }
    return s;
}

}  // namespace

void RemoveUnfinishedOutputs() noexcept {
    for (std::atomic<PendingOutput*>& slot : g_slots) {
        if (PendingOutput* p = slot.load(std::memory_order_acquire)) {
            RemoveOne(*p);
        }
    }
}

OutputFile::~OutputFile() {
    Abandon();
}

Result OutputFile::Fail(const char* what, int error) {
    m_failed = true;
    return Result::Failure(what != nullptr ? what : std::strerror(error));
}

Result OutputFile::Open(const std::string& target) {
    Abandon();
    m_failed = false;
    m_written = 0;
    m_destination = FollowLinks(target);
    if (m_destination.empty()) {
        return Result::Failure(std::strerror(errno));
    }
    struct stat old {};
    const bool replaces = stat(m_destination.c_str(), &old) == 0;
    if (replaces && S_ISDIR(old.st_mode)) {
        return Result::Failure(std::strerror(EISDIR));
    }
    // A file its owner made read-only is not replaced behind their back, though its
    // directory would allow the rename.
    if (replaces && faccessat(AT_FDCWD, m_destination.c_str(), W_OK, AT_EACCESS) != 0) {
        return Result::Failure(std::strerror(errno));
    }
    const std::string base =
        DirectoryOf(m_destination) + "/." + NameOf(m_destination).substr(0, kTempNameKeeps) + ".";
    // A stop between the temporary file's making and its registration would leave it behind.
    const StopsHeldOff heldOff;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = base + RandomSuffix();
        // 0666 less the umask for a new file; the replaced file's own mode otherwise.
        m_fd =
            open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
        if (m_fd < 0 && errno != EEXIST) {
            return Result::Failure(std::strerror(errno));
        }
    }
    if (m_fd < 0) {
        return Result::Failure(std::strerror(EEXIST));
    }
    m_pending = new PendingOutput;
    if (CopyInto(m_pending->temp, m_temp)) {
        m_pending->hasTemp.store(true, std::memory_order_release);
    }
    Register(m_pending);
    if (replaces) {
        struct stat mine {};
        if (fstat(m_fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
            // Only a privileged writer can keep another owner; the group is kept where the
            // writer belongs to it.
            if (fchown(m_fd, old.st_uid, old.st_gid) != 0) {
                const int ignored = fchown(m_fd, static_cast<uid_t>(-1), old.st_gid);
                (void)ignored;
            }
        }
        if (fchmod(m_fd, old.st_mode & 07777) != 0) {
            const int error = errno;
            Abandon();
            return Result::Failure(std::strerror(error));
        }
    }
    m_buffer.reserve(kBufferBytes);
    return {};
}

Result OutputFile::Flush() {
    size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(n == 0 ? "the file system took no more bytes" : nullptr, errno);
        }
        done += static_cast<size_t>(n);
        m_written += static_cast<uint64_t>(n);
    }
    m_buffer.clear();
    return {};
}

Result OutputFile::Write(const void* bytes, size_t size) {
    if (m_fd < 0 || m_failed) {
        return Result::Failure(m_failed ? "an earlier write failed" : "the output is not open");
    }
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const size_t take = std::min(size, kBufferBytes - m_buffer.size());
        m_buffer.insert(m_buffer.end(), from, from + take);
        from += take;
        size -= take;
        if (m_buffer.size() == kBufferBytes) {
            if (Result flushed = Flush(); !flushed) {
                return flushed;
            }
        }
    }
    return {};
}

Result OutputFile::Commit() {
    return Land(nullptr);
}

Result OutputFile::Land(std::string* backup) {
    if (m_fd < 0 || m_failed) {
        Abandon();
        return Result::Failure(m_failed ? "an earlier write failed" : "the output is not open");
    }
    if (backup != nullptr) {
        backup->clear();
    }
    Result result = Flush();
    if (result && fsync(m_fd) != 0) {
        result = Fail(nullptr, errno);
    }
    struct stat written {};
    if (result &&
        (fstat(m_fd, &written) != 0 || static_cast<uint64_t>(written.st_size) != m_written)) {
        result = Fail("the file does not hold what was written", 0);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0 && errno != EINTR && result) {
        result = Fail(nullptr, errno);
    }
    if (result && m_pending->cut.load()) {
        result = Result::Failure("stopped by a signal");
    }
    if (result && backup != nullptr && access(m_destination.c_str(), F_OK) == 0) {
        // Kept as a second name of the same file where the file system allows it, so that the
        // destination never goes missing; moved aside where it does not.
        *backup = m_temp + ".old";
        if (link(m_destination.c_str(), backup->c_str()) != 0 &&
            rename(m_destination.c_str(), backup->c_str()) != 0) {
            result = Fail(nullptr, errno);
            backup->clear();
        }
    }
    if (result && rename(m_temp.c_str(), m_destination.c_str()) != 0) {
        result = Fail(nullptr, errno);
        if (backup != nullptr && !backup->empty()) {
            rename(backup->c_str(), m_destination.c_str());
            backup->clear();
        }
    }
    if (!result) {
        unlink(m_temp.c_str());
    } else {
        // The new name outlives a power cut only once its directory is on disk too.
        const int dir =
            open(DirectoryOf(m_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    Unregister(m_pending);
    delete m_pending;
    m_pending = nullptr;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    return result;
}

void OutputFile::Abandon() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        unlink(m_temp.c_str());
    }
    if (m_pending != nullptr) {
        Unregister(m_pending);
        delete m_pending;
        m_pending = nullptr;
    }
    m_buffer.clear();
}

Result WriteWholeFile(const std::string& target, std::string_view bytes) {
    OutputFile file;
    Result result = file.Open(target);
    if (result) {
        result = file.Write(bytes.data(), bytes.size());
    }
    if (result) {
        result = file.Commit();
    }
    return result;
}

// ---- OutputSequence

OutputSequence::OutputSequence(std::string pattern, int first)
    : m_pattern(std::move(pattern)), m_first(first), m_pending(new PendingOutput) {
    Register(m_pending);
}

OutputSequence::~OutputSequence() {
    Abandon();
    Unregister(m_pending);
    delete m_pending;
}

std::string OutputSequence::CheckPattern(const std::string& pattern) {
    const size_t run = pattern.find('#');
    if (run == std::string::npos) {
        return "the name " + pattern + " has no run of # for the frame number";
    }
    const size_t after = pattern.find_first_not_of('#', run);
    if (after != std::string::npos && pattern.find('#', after) != std::string::npos) {
        return "the name " + pattern + " has more than one run of #";
    }
    return {};
}

std::string OutputSequence::FramePath(int index) const {
    const size_t run = m_pattern.find('#');
    if (run == std::string::npos) {
        return m_pattern + std::to_string(m_first + index);
    }
    const size_t end = std::min(m_pattern.find_first_not_of('#', run), m_pattern.size());
    std::string number = std::to_string(m_first + index);
    if (number.size() < end - run) {
        number.insert(0, end - run - number.size(), '0');
    }
    return m_pattern.substr(0, run) + number + m_pattern.substr(end);
}

Result OutputSequence::WriteFrame(std::string_view bytes) {
    if (m_failed || m_finished) {
        return Result::Failure(m_failed ? "the sequence failed already"
                                        : "the sequence is finished");
    }
    OutputFile frame;
    if (Result opened = frame.Open(FramePath(m_frames)); !opened) {
        Abandon();
        return opened;
    }
    // Published before the frame lands: a handler that comes between the two undoes
    // nothing that is not there yet.
    auto* landed = new LandedFrame;
    const bool replaces = access(frame.Destination().c_str(), F_OK) == 0;
    if (!CopyInto(landed->path, frame.Destination()) ||
        (replaces && !CopyInto(landed->backup, frame.m_temp + ".old"))) {
        delete landed;
        Abandon();
        return Result::Failure(std::strerror(ENAMETOOLONG));
    }
    landed->next = m_pending->landed.load(std::memory_order_relaxed);
    m_pending->landed.store(landed, std::memory_order_release);
    std::string backup;
    Result result = frame.Write(bytes.data(), bytes.size());
    if (result) {
        result = frame.Land(replaces ? &backup : nullptr);
    }
    if (!result) {
        // Nothing of this frame landed: it leaves the list before the rest is undone.
        m_pending->landed.store(landed->next, std::memory_order_release);
        WaitForHandlers();
        delete landed;
        Abandon();
        return result;
    }
    ++m_frames;
    return {};
}

bool OutputSequence::Finish() {
    if (m_failed) {
        return false;
    }
    LandedFrame* f = m_pending->landed.exchange(nullptr);
    WaitForHandlers();
    while (f != nullptr) {
        if (f->backup[0] != '\0') {
            unlink(f->backup);
        }
        LandedFrame* next = f->next;
        delete f;
        f = next;
    }
    m_finished = true;
    return true;
}

void OutputSequence::Abandon() {
    if (m_finished) {
        return;
    }
    m_failed = true;
    // Undone while a handler can still see it: a frame undone twice only finds its name gone.
    for (LandedFrame* f = m_pending->landed.load(); f != nullptr; f = f->next) {
        UndoFrame(*f);
    }
    LandedFrame* f = m_pending->landed.exchange(nullptr);
    WaitForHandlers();
    while (f != nullptr) {
        LandedFrame* next = f->next;
        delete f;
        f = next;
    }
    m_frames = 0;
}

}  // namespace kelo::platform
