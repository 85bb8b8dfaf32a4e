#pragma once
// Real files in a fresh temporary directory, and waits on conditions with a deadline.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "watch/CFileWatcher.h"

namespace watchtest {

inline constexpr int kDeadlineMs = 10000;

// Polls `condition` until it holds or the deadline passes; true when it held.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kDeadlineMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelo-watch-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory with a trailing '/', as the watcher keeps directory strings.
    [[nodiscard]] std::string Dir() const { return m_path + "/"; }
    [[nodiscard]] std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Writes a temporary file beside `path` and renames it over `path`, as painters save.
inline void SaveByRename(const std::string& path, const std::string& content) {
    const std::string temp = path + ".tmp~";
    WriteFile(temp, content);
    std::filesystem::rename(temp, path);
}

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
    bool WaitForReports(size_t n, int timeoutMs = kDeadlineMs) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_reports.size() >= n; });
    }
    // Starts and waits until the worker has made its watches and looked at each directory.
    bool StartAndSettle() {
        const int before = Examinations();
        const int dirs = static_cast<int>(Directories().size());
        Start();
        return WaitUntil([&] { return Examinations() >= before + dirs; });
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

}  // namespace watchtest

namespace watchtest {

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
