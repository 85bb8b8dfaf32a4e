#pragma once
// Benchmarks that measure the viewer run it (or a bare program) as a child process of
// themselves: this program again, with arguments that choose the child's part.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ChildResult {
    double wallMs = -1;  // from fork to the child's first line
    std::chrono::steady_clock::time_point started;  // the fork
    std::string line;    // that line; empty when the child said nothing
    double peakMb = -1;  // the child's largest resident set
};

// Starts `self` (this program's path) with `args`, and `env` ("NAME=value") added to its
// environment; waits for the first line of its standard output, then for its end.
inline ChildResult RunChild(const std::string& self, const std::vector<std::string>& args,
                            const std::vector<std::string>& env = {}) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        for (const std::string& pair : env) {
            putenv(const_cast<char*>(pair.c_str()));
        }
        std::string program = self;
        std::vector<std::string> copy = args;
        std::vector<char*> argv{program.data()};
        for (std::string& arg : copy) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    ChildResult result;
    result.started = start;
    char buffer[512];
    FILE* stream = fdopen(out[0], "r");
    if (stream != nullptr && std::fgets(buffer, sizeof buffer, stream) != nullptr) {
        result.wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        result.line = buffer;
    }
    if (stream != nullptr) {
        std::fclose(stream);
    } else {
        close(out[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
        result.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    return result;
}
