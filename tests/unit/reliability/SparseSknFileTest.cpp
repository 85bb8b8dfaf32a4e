// A 1 GB file that is almost all hole, behind a header with a huge count: the reader must
// refuse it without allocating for the count or walking the whole file. Each read runs in
// a child process so that its peak resident memory can be measured on its own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "TempDir.h"
#include "mesh/CMeshList.h"

using namespace kelo;

namespace {

constexpr off_t kFileBytes = off_t{1} << 30;
// Far below what any of the counts below would need, far above a small process.
constexpr long kMaxGrowthKb = 64 * 1024;

struct ChildRead {
    int exitCode = -1;
    std::string reason;
    long peakKb = 0;
};

ChildRead ReadInChild(const std::string& path) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        CMeshList list;
        const platform::Result read = list.ReadSkn(path);
        const std::string& reason = read.Why();
        ssize_t written = write(pipeFds[1], reason.data(), reason.size());
        _exit(!read && written == static_cast<ssize_t>(reason.size()) ? 0 : 1);
    }
    close(pipeFds[1]);
    ChildRead result;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        result.reason.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.peakKb = usage.ru_maxrss;
    return result;
}

}  // namespace

TEST(SparseSknFile, HugeCountsFailWithSmallMemory) {
    struct Row {
        const char* what;
        const char* header;
        const char* reason;
    };
    const Row rows[] = {
        {"a face count larger than the file", "kelo head 1 faces 2000000000 ",
         "the face count 2000000000 is more than the rest of the file can hold"},
        {"a face count the file could hold", "kelo head 1 faces 150000000 ",
         "the face records (record 0) does not read as an integer: \"????"},
        {"a vertex count the file could hold", "kelo head 1 faces 0 u v w x y z 250000000 ",
         "the texture-coordinate records (record 0) does not read as a number"},
        {"a position count the file could hold",
         "kelo head 1 faces 0 u v w x y z 0 positions 80000000 ",
         "the position records (record 0) does not read as a number"},
    };
    const TempDir dir;
    const std::string path = (dir.Path() / "huge.skn").string();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string header = row.header;
        ASSERT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
        ASSERT_EQ(ftruncate(fd, kFileBytes), 0);
        close(fd);

        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const ChildRead child = ReadInChild(path);
        EXPECT_EQ(child.exitCode, 0) << "the read did not give -1";
        EXPECT_NE(child.reason.find(row.reason), std::string::npos) << child.reason;
        EXPECT_LT(child.peakKb, self.ru_maxrss + kMaxGrowthKb) << child.reason;
    }
}
