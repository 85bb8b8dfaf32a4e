/*
 * Writes sphere meshes as text and runs programs as child processes, judged by exit status. Each
 * launch goes through one posix_spawn call that returns without waiting, so whoever takes the pid
 * must reap the child. One path waits for its own pid; the other keeps a bounded number of
 * children running and reaps whichever ends first.
 */
#include "KelotoolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

extern char** environ;

void WriteSphereSkn(const std::filesystem::path& path, int rings, int segments) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    // The last column repeats the first one's positions, because its texture coordinate is 1 where
    // the first has 0. With 2 rings and 4 segments: 5 columns, 15 vertices, 16 faces.
    const int columns = segments + 1;
    const int vertices = (rings + 1) * columns;
    std::fprintf(out, "bench sphere\n1\nfaces %d\n", 2 * rings * segments);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const int a = r * columns + s;
            std::fprintf(out, "%d %d %d\n%d %d %d\n", a, a + columns, a + 1, a + 1, a + columns,
                         a + columns + 1);
        }
    }
    std::fprintf(out, "texture coordinates follow, one per vertex\n%d\n", vertices);
    for (int r = 0; r <= rings; ++r) {
        for (int s = 0; s <= segments; ++s) {
            std::fprintf(out, "%.6f %.6f\n", s / double(segments), r / double(rings));
        }
    }
    std::fprintf(out, "positions %d\n", vertices);
    for (int r = 0; r <= rings; ++r) {
        const double theta = M_PI * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2 * M_PI * s / segments;
            const double x = std::sin(theta) * std::cos(phi);
            const double y = std::sin(theta) * std::sin(phi);
            const double z = std::cos(theta);
            // On a unit sphere the normal equals the position, so the same three numbers serve
            // twice.
            std::fprintf(out, "%.6f %.6f %.6f %.6f %.6f %.6f\n", x, y, z, x, y, z);
        }
    }
    std::fclose(out);
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args) {
    // argv takes writable char pointers, hence the copies; the program name goes in before any
    // pointer is taken, since an insert can move the strings.
    std::vector<std::string> copies = args;
    copies.insert(copies.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

pid_t StartKelotool(const std::vector<std::string>& args) {
    return StartProgram(KELOTOOL, args);
}

int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunKelotool(const std::vector<std::string>& args) {
    const pid_t pid = StartKelotool(args);
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return ExitStatus(status);
}

bool RunKelotoolAtOnce(const std::vector<std::vector<std::string>>& runs, unsigned atOnce) {
    bool ok = true;
    unsigned running = 0;
    for (size_t next = 0; next < runs.size() || running > 0;) {
        // Free slots are filled before blocking. A failed start takes no slot and does not stop
        // later runs.
        if (next < runs.size() && running < atOnce) {
            if (StartKelotool(runs[next++]) < 0) {
                ok = false;
            } else {
                ++running;
            }
            continue;
        }
        int status = 0;
        // With atOnce 0 nothing is started, so wait finds no child and the result is false.
        if (wait(&status) < 0) {
            return false;
        }
        --running;
        ok = ok && ExitStatus(status) == 0;
    }
    return ok;
}
