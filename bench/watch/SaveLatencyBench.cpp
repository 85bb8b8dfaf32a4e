// Time from the end of a save to the scene watcher's changed-file event, over 300 saves, in
// place and by rename. Beside it, on the same directory and the same saves, a bare inotify
// loop that signals as soon as it reads the file's own close-after-write or move-in event:
// the least any watcher built on inotify can take. Reported as p50/p99 of both and the
// watcher's p99 against the bare loop's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Percentile.h"
#include "platform/Event.h"
#include "platform/FileVersion.h"
#include "platform/Trace.h"
#include "platform/Wait.h"
#include "watch/CSceneFileWatcher.h"

using namespace kelo;

namespace {

constexpr int kSaves = 300;
using Clock = std::chrono::steady_clock;

void Save(const std::string& path, const std::string& content, bool byRename) {
    const std::string target = byRename ? path + ".tmp~" : path;
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, content.data(), content.size()) < 0) {
        std::perror("save");
    }
    close(fd);
    if (byRename) {
        std::rename(target.c_str(), path.c_str());
    }
}

// Reads inotify events on `dir` and sets `seen` on every close-after-write or move-in of
// `name`.
class BareInotifyLoop {
public:
    BareInotifyLoop(const std::string& dir, std::string name, platform::Event& seen)
        : m_name(std::move(name)), m_seen(seen) {
        m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(m_fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        m_thread = std::thread([this] { Run(); });
    }
    ~BareInotifyLoop() {
        m_stop.Set();
        m_thread.join();
        close(m_fd);
    }
    BareInotifyLoop(const BareInotifyLoop&) = delete;
    BareInotifyLoop& operator=(const BareInotifyLoop&) = delete;

private:
    void Run() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{m_stop.Descriptor(), POLLIN, 0}, {m_fd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || (fds[0].revents & POLLIN) != 0) {
                return;
            }
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && m_name == event->name) {
                    m_seen.Set();
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::string m_name;
    platform::Event& m_seen;
    platform::Event m_stop{platform::ResetMode::Manual};
    int m_fd = -1;
    std::thread m_thread;
};

void SaveToEvent(benchmark::State& state) {
    const bool byRename = state.range(0) != 0;
    std::string pattern = (std::filesystem::temp_directory_path() / "kelo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string dir = pattern + "/";
    const std::string path = dir + "head.bmp";
    Save(path, std::string(4096, '0'), false);

    const platform::TraceCapture quiet;
    platform::Event changed(platform::ResetMode::Manual);
    platform::Event bareSeen(platform::ResetMode::Auto);
    std::vector<double> watcherUs;
    std::vector<double> bareUs;
    {
        CSceneFileWatcher watcher;
        watcher.m_hChangedEvent = &changed;
        watcher.AddFile(path);
        watcher.Start();
        while (watcher.Examinations() < 1) {
            std::this_thread::yield();
        }
        BareInotifyLoop bare(dir, "head.bmp", bareSeen);

        for (auto _ : state) {
            watcherUs.clear();
            bareUs.clear();
            for (int i = 0; i < kSaves; ++i) {
                changed.Reset();
                std::string content(4096, static_cast<char>('a' + i % 26));
                Save(path, content, byRename);
                const Clock::time_point saved = Clock::now();
                platform::FileVersion final;
                platform::ReadFileVersion(path, final);
                bool watcherDone = false;
                bool bareDone = false;
                // Both are waited for, blocking so that the waiting takes no processor time
                // from either; each time is taken when its own signal is seen. The watcher
                // counts only once it has reported the final version of the file.
                while (!watcherDone || !bareDone) {
                    const int fds[] = {bareDone ? changed.Descriptor() : bareSeen.Descriptor(),
                                       changed.Descriptor()};
                    if (platform::WaitForFirstReadable(fds, platform::kWaitInfinite) < 0) {
                        state.SkipWithError("wait failed");
                        return;
                    }
                    const Clock::time_point seen = Clock::now();
                    const double us =
                        std::chrono::duration<double, std::micro>(seen - saved).count();
                    if (!bareDone && bareSeen.TryConsume()) {
                        bareDone = true;
                        bareUs.push_back(us);
                    }
                    if (!watcherDone && changed.Wait(0)) {
                        static_cast<void>(watcher.TakeChangedFiles());
                        if (watcher.Files()[0].m_version == final) {
                            watcherDone = true;
                            watcherUs.push_back(us);
                        }
                    }
                }
            }
        }
    }
    std::filesystem::remove_all(pattern);

    const double watcherP99 = Percentile(watcherUs, 0.99);
    const double bareP99 = Percentile(bareUs, 0.99);
    state.counters["watcher_p50_us"] = Percentile(watcherUs, 0.50);
    state.counters["watcher_p99_us"] = watcherP99;
    state.counters["bare_p50_us"] = Percentile(bareUs, 0.50);
    state.counters["bare_p99_us"] = bareP99;
    state.counters["p99_ratio"] = watcherP99 / bareP99;
    // The target: the watcher's p99 within twice the bare loop's plus one millisecond.
    state.counters["p99_within_target"] = watcherP99 <= 2.0 * bareP99 + 1000.0 ? 1 : 0;
}

}  // namespace

BENCHMARK(SaveToEvent)
    ->ArgName("by_rename")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
