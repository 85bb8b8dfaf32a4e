#pragma once
// The watcher tests' world: a fresh directory of real files, watchers that record what they
// report, and waits on what the worker has done.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WaitUntil.h"
#include "watch/CFileWatcher.h"

namespace watchtest {

// The watcher tests speak of the program's own types unqualified.
using namespace kelo;

// `dir` with a trailing '/', as the watcher keeps directory strings.
inline std::string WatcherDir(const TempDir& dir) {
    return dir.Path().string() + "/";
}

// Writes a temporary file beside `path` and renames it over `path`, as painters save.
inline void SaveByRename(const std::string& path, const std::string& content) {
    const std::string temp = path + ".tmp~";
    WriteFile(temp, content);
    std::filesystem::rename(temp, path);
}

// Starts `watcher` and waits until its worker has made its watches and looked at each
// directory once, so that a change made afterwards is a change it sees.
inline bool StartAndSettle(CFileWatcher& watcher) {
    const int target = watcher.Examinations() + static_cast<int>(watcher.Directories().size());
    watcher.Start();
    return WaitUntil([&] { return watcher.Examinations() >= target; });
}

// Registers `paths` in their order, then starts and settles as above.
inline bool Watch(CFileWatcher& watcher, std::initializer_list<std::string> paths) {
    for (const std::string& path : paths) {
        watcher.AddFile(path);
    }
    return StartAndSettle(watcher);
}

// A test with a fresh directory, removed after the test's watchers have gone.
class WatchFixture : public ::testing::Test {
protected:
    [[nodiscard]] std::string Dir() const { return WatcherDir(m_dir); }
    [[nodiscard]] std::string File(const std::string& name) const { return m_dir.File(name); }

    TempDir m_dir;
};

struct Report {
    int kind;
    std::string path;
    friend bool operator==(const Report&, const Report&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << (r.kind == FILE_EVENT_MODIFIED ? "modified " : "removed ") << r.path;
}

// A watcher that records its reports.
class RecordingWatcher : public CFileWatcher {
public:
    ~RecordingWatcher() override { StopAndWaitForWorkers(); }

    [[nodiscard]] std::vector<Report> Reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    bool WaitForReports(size_t n) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWaitDeadline, [&] { return m_reports.size() >= n; });
    }

protected:
    void OnFileEvent(int kind, const std::string& path) override {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(Report{kind, path});
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Report> m_reports;
};

// A gate that a worker waits at until the test opens it.
class Gate {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Holds the worker inside its report for `gatePath` until the gate opens, as a long report
// would. Unless told otherwise, destruction opens the gate first so that a failed test ends.
class GatedWatcher : public RecordingWatcher {
public:
    GatedWatcher(std::string gatePath, Gate& gate, bool openOnDestroy = true)
        : m_gatePath(std::move(gatePath)), m_gate(gate), m_openOnDestroy(openOnDestroy) {}
    ~GatedWatcher() override {
        if (m_openOnDestroy) {
            m_gate.Open();
        }
        StopAndWaitForWorkers();
    }

protected:
    void OnFileEvent(int kind, const std::string& path) override {
        RecordingWatcher::OnFileEvent(kind, path);
        if (path == m_gatePath) {
            m_gate.Pass();
        }
    }

private:
    std::string m_gatePath;
    Gate& m_gate;
    bool m_openOnDestroy;
};

inline platform::FileVersion VersionOf(const std::string& path) {
    platform::FileVersion version;
    EXPECT_TRUE(platform::ReadFileVersion(path, version)) << path;
    return version;
}

inline const CWatchedFile* Find(const std::vector<CWatchedFile>& files, const std::string& path) {
    for (const CWatchedFile& f : files) {
        if (f.m_strPath == path) {
            return &f;
        }
    }
    return nullptr;
}

// Waits until the watcher has recorded `path` with the file's stamp as it is now.
inline bool WaitUntilRecorded(const CFileWatcher& watcher, const std::string& path) {
    const platform::FileVersion now = VersionOf(path);
    return WaitUntil([&] {
        const std::vector<CWatchedFile> files = watcher.Files();
        const CWatchedFile* f = Find(files, path);
        return f != nullptr && f->m_bPresent && f->m_version == now;
    });
}

}  // namespace watchtest
