// A watched file whose read permission is taken away can no longer be loaded: the watcher
// reports it as removed, once, exactly as a deleted file. The superuser reads files whatever
// their mode, so under root the check runs in a child process that has given root up.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "TempDir.h"
#include "WaitUntil.h"
#include "platform/MessageBox.h"
#include "watch/CSceneFileWatcher.h"

using namespace kelo;

namespace {

constexpr uid_t kNobody = 65534;

// What went wrong in the child, by its exit status.
const char* const kOutcomes[] = {
    "",
    "could not give up root",
    "the file was not readable to begin with",
    "the watcher never looked at the directory",
    "no box for the unreadable file",
    "the box does not name the file as removed",
    "the removal was reported again",
};

int WatchWhileTheFileBecomesUnreadable(const std::string& dir, const std::string& path) {
    // A second file keeps the directory watched after the first one's removal.
    const std::string other = dir + "/cFACE.BMP";
    WriteFile(other, "BM");
    if (geteuid() == 0 &&
        (chown(dir.c_str(), kNobody, kNobody) != 0 || chown(path.c_str(), kNobody, kNobody) != 0 ||
         chown(other.c_str(), kNobody, kNobody) != 0 || setgid(kNobody) != 0 ||
         setuid(kNobody) != 0)) {
        return 1;
    }
    if (access(path.c_str(), R_OK) != 0) {
        return 2;
    }
    platform::MessageBoxCapture boxes;
    CSceneFileWatcher watcher;
    // The removal becomes a box naming the file, as the viewer asks for one.
    watcher.SetOnRemoved([](const std::string& removed) {
        platform::ShowMessageBox(removed, "removed", platform::MB_OK, true);
    });
    watcher.AddFile(path);
    watcher.AddFile(other);
    watcher.Start();
    if (!WaitUntil([&] { return watcher.Examinations() >= 1; })) {
        return 3;
    }
    chmod(path.c_str(), 0);
    if (!boxes.WaitForCount(1, kWaitDeadlineMs)) {
        return 4;
    }
    if (boxes.Boxes()[0].text != path) {
        return 5;
    }
    // Another change in the directory: it is looked at again, the removal not reported again.
    const int seen = watcher.Examinations();
    WriteFile(other, "BM2");
    if (!WaitUntil([&] { return watcher.Examinations() > seen; }) || boxes.Count() != 1) {
        return 6;
    }
    return 0;
}

}  // namespace

TEST(UnreadableFile, IsReportedAsRemovedOnce) {
    const TempDir dir;
    const std::string path = dir.Write("Cskin.bmp", "BM");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        _exit(WatchWhileTheFileBecomesUnreadable(dir.Path().string(), path));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int outcome = WEXITSTATUS(status);
    ASSERT_LT(outcome, static_cast<int>(std::size(kOutcomes)));
    EXPECT_EQ(outcome, 0) << kOutcomes[outcome];
}
