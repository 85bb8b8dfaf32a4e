#pragma once
// What the kelotool benchmarks share: meshes written for them and kelotool run as a user
// runs it, a whole process each time.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// A sphere of `rings` x `segments` quads, two faces each, with texture coordinates.
void WriteSphereSkn(const std::filesystem::path& path, int rings, int segments);

// Runs kelotool with `args`, its standard output to /dev/null; the exit status (-1 when it
// could not be run or did not exit).
int RunKelotool(const std::vector<std::string>& args);

// Starts `program` with `args`, its standard output to /dev/null, without waiting; -1 when it
// could not be.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args);

// Starts kelotool with `args` as RunKelotool does, without waiting; -1 when it could not be.
pid_t StartKelotool(const std::vector<std::string>& args);

// Runs every command of `runs`, `atOnce` of them at a time, as `xargs -P` would; true when
// every one exited with status 0. The caller has no other child running.
bool RunKelotoolAtOnce(const std::vector<std::vector<std::string>>& runs, unsigned atOnce);
