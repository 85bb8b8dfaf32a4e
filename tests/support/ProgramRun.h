#pragma once
// A program a test runs as a user would: the real binary with its arguments as they are (no
// shell between), standard input from /dev/null, and what it writes to standard output and
// standard error kept for the test to read.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// How a run ended.
struct ProgramRun {
    int status = -1;        // the exit status; -1 when a signal ended it
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timedOut = false;  // it had not ended by the deadline, and was killed
    std::string out;
    std::string err;
};

// A resource limit for a run: `value` as its soft limit, and as its hard limit too unless
// `softOnly` (a soft CPU limit signals the program, which may say so; a hard one kills it).
struct RunLimit {
    int resource = 0;
    rlim_t value = 0;
    bool softOnly = false;
};

struct RunOptions {
    std::vector<std::string> environment;  // NAME=value, set over the test's own
    std::vector<RunLimit> limits;          // core files are never written either way
    // Long enough for a loaded machine under a sanitizer; only a hung program reaches it.
    std::chrono::milliseconds deadline{240000};
};

// A program started and not yet waited for; destroyed unwaited, it is killed and reaped.
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    [[nodiscard]] pid_t Pid() const { return m_pid; }
    // Waits for its end (killing it at the deadline) and reads what it wrote. Once only.
    ProgramRun Wait();

private:
    struct Files;
    std::unique_ptr<Files> m_files;
    std::chrono::milliseconds m_deadline;
    pid_t m_pid = -1;
};

// Runs `program` with `args` to its end.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// `line` split at its spaces: a command line written as one string whose words hold no space.
std::vector<std::string> Words(const std::string& line);
