#pragma once
// A directory that takes only a few bytes more, for tests of what a program does when a write
// fails part-way: a small tmpfs of its own (a mount in a private mount namespace, made where
// the test may), or else a file-size limit on the process.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

enum class SpaceLimit {
    // A tmpfs of the given size: writes past it fail with ENOSPC.
    FullFileSystem,
    // RLIMIT_FSIZE: no file grows past the given size (EFBIG).
    FileSizeLimit,
};

[[nodiscard]] const char* SpaceLimitName(SpaceLimit limit);

struct LimitedRun {
    // Why the limit could not be set up here (the test is to be skipped); empty when it ran.
    std::string skipped;
    // What the body found wrong; empty when nothing.
    std::string failures;
};

// Runs `body` in a child process, inside a fresh directory limited to `bytes` by `limit`; the
// body returns what it found wrong (empty: nothing) and is run nowhere else, so it checks
// everything there. The directory and what is in it are gone afterwards.
LimitedRun RunWithLimitedSpace(
    SpaceLimit limit, size_t bytes,
    const std::function<std::string(const std::filesystem::path&)>& body);
