/*
 * Starts a program by fork and exec with its output sent to two files, and waits for it with a
 * deadline. The constructor prepares the arguments and environment before the fork, and the child
 * redirects its streams, applies the limits and executes the program. Wait reaps the child,
 * records how it ended and reads the two files back. m_pid is the state that ties this together:
 * it is positive while there is a child to reap and -1 afterwards, which tells the destructor
 * whether to kill.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "TempDir.h"

// Members are initialised in the order they are declared, so dir must stay first: both paths are
// built from it.
struct StartedProgram::Files {
    TempDir dir;
    std::string out = dir.File("stdout");
    std::string err = dir.File("stderr");
};

namespace {

// A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void Exec(const char* program, char* const* argv, char* const* envp,
                       const RunOptions& options, const char* out, const char* err) {
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(o, STDOUT_FILENO) < 0 ||
        dup2(e, STDERR_FILENO) < 0) {
        // As in a shell, 126 means the run could not be set up and 127 below that the program
        // could not be executed; a test sees either as the run's status.
        _exit(126);
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    for (const RunLimit& limit : options.limits) {
        // The current limits are read first so that a soft-only limit keeps the hard one in force.
        // A soft value above that hard limit is refused, and the child ends with 126.
        rlimit value{};
        getrlimit(limit.resource, &value);
        value.rlim_cur = limit.value;
        if (!limit.softOnly) {
            value.rlim_max = limit.value;
        }
        if (setrlimit(limit.resource, &value) != 0) {
            _exit(126);
        }
    }
    execve(program, argv, envp);
    _exit(127);
}

// The test's environment with `set` (NAME=value each) over it.
std::vector<std::string> Environment(const std::vector<std::string>& set) {
    std::vector<std::string> out;
    auto name = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string variable = *e;
        bool replaced = false;
        // Names are compared up to the equals sign: with LANG=C in set, an inherited LANG=en_US is
        // left out and LANG=C is appended after the loop.
        for (const std::string& s : set) {
            replaced = replaced || name(s) == name(variable);
        }
        if (!replaced) {
            out.push_back(variable);
        }
    }
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

}  // namespace

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const RunOptions& options)
    : m_files(std::make_unique<Files>()), m_deadline(options.deadline) {
    // These arrays are filled before the fork because allocating memory in the child could
    // deadlock if another thread held the allocator's lock. They point into program, args and
    // environment, which outlive the fork; execve does not write through the pointers, hence the
    // casts.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const std::vector<std::string> environment = Environment(options.environment);
    std::vector<char*> envp;
    for (const std::string& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (m_pid == 0) {
        // Exec does not return, so only the parent leaves this constructor.
        Exec(program.c_str(), argv.data(), envp.data(), options, m_files->out.c_str(),
             m_files->err.c_str());
    }
}

StartedProgram::~StartedProgram() {
    // After Wait this is -1, so a process number that the system may have given to another process
    // is not signalled.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

ProgramRun StartedProgram::Wait() {
    ProgramRun run;
    // A second call finds no child and returns the defaults, with status -1 and no output.
    if (m_pid <= 0) {
        return run;
    }
    // The child's end, waited for with the deadline and without polling.
    // (By its system call: this C library's header declares it without C linkage.)
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    // When no pidfd can be had, the waitpid below does the waiting, without a deadline.
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        int ready = 0;
        const auto until = std::chrono::steady_clock::now() + m_deadline;
        do {
            // Worked out anew each round, so that signals interrupting poll do not extend the
            // deadline. Once it has passed, the wait is clamped to 0, because a negative timeout
            // would make poll wait without end.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            ready = poll(&ended, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        close(pidfd);
        if (ready == 0) {
            run.timedOut = true;
            // The waitpid below still has to reap the killed program, and its signal is then
            // recorded with timedOut set.
            kill(m_pid, SIGKILL);
        }
    }
    int raw = 0;
    while (waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    if (WIFEXITED(raw)) {
        run.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        run.signal = WTERMSIG(raw);
    }
    // Read after the program has been reaped, so all that it wrote itself is there.
    run.out = Slurp(m_files->out);
    run.err = Slurp(m_files->err);
    return run;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    // The temporary lives until Wait has returned, and its destructor then finds nothing left to
    // kill.
    return StartedProgram(program, args, options).Wait();
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}
