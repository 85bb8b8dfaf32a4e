// Following which entries a directory holds, with real files and real inotify: entries that
// come are reported at once, entries that go only once they stayed away for the removal
// settle time, so that a save which takes its file away for a moment changes nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "WatchFixture.h"
#include "watch/CDirectoryFollower.h"

namespace kelo {
// Where the test's messages can find it for a change.
inline std::ostream& operator<<(std::ostream& out, const CDirectoryFollower::Change& c) {
    return out << (c.added ? "+" : "-") << c.name;
}
}  // namespace kelo

using namespace kelo;

namespace fs = std::filesystem;
using namespace watchtest;

namespace {

using Change = CDirectoryFollower::Change;

// Long enough that no test waits for it.
constexpr int64_t kNever = 3'600'000;
constexpr int64_t kShort = 50;

// Entries named like meshes, files and directories alike, that are there now.
bool AcceptMeshes(const std::string& directory, const std::string& name) {
    struct stat entry {};
    return name.ends_with(".skn") && lstat((directory + name).c_str(), &entry) == 0;
}

class Follower : public WatchFixture {
protected:
    // Takes changes until `n` have come; false if they do not.
    bool WaitForChanges(CDirectoryFollower& follower, size_t n) {
        return WaitUntil([&] {
            for (Change& change : follower.TakeChanges()) {
                m_changes.push_back(std::move(change));
            }
            return m_changes.size() >= n;
        });
    }
    // Makes `name` and waits for its arrival: everything done before it has been seen then,
    // since the follower sees changes in the order they are made.
    bool Barrier(CDirectoryFollower& follower, const std::string& name) {
        const size_t before = m_changes.size();
        m_dir.Write(name, "x");
        return WaitForChanges(follower, before + 1) && m_changes.back() == Change{name, true};
    }
    // Follows the test's directory with the names there now listed, and waits until the
    // follower has looked at it once.
    bool FollowNow(CDirectoryFollower& follower) {
        std::set<std::string> listed;
        for (const auto& entry : fs::directory_iterator(m_dir.Path())) {
            if (AcceptMeshes(Dir(), entry.path().filename().string())) {
                listed.insert(entry.path().filename().string());
            }
        }
        const int looks = follower.Looks();
        follower.Follow(m_dir.Path().string(), listed, AcceptMeshes);
        return WaitUntil([&] { return follower.Looks() > looks && follower.IsWatching(); });
    }

    std::vector<Change> m_changes;
};

}  // namespace

TEST_F(Follower, ReportsEntriesThatComeAtOnceAndEntriesThatGoAfterTheirSettleTime) {
    m_dir.Write("m-a-HEAD-1.skn", "x");
    CDirectoryFollower follower(kShort);
    std::atomic<int> woken{0};
    follower.SetOnChanged([&] { ++woken; });
    ASSERT_TRUE(FollowNow(follower));
    EXPECT_TRUE(follower.TakeChanges().empty());

    // What the filter does not accept never counts.
    m_dir.Write("notes.txt", "x");
    m_dir.Write("m-b-HEAD-1.skn", "x");
    ASSERT_TRUE(fs::create_directory(m_dir.Path() / "m-d-HEAD-1.skn"));
    ASSERT_TRUE(WaitForChanges(follower, 2));
    EXPECT_EQ(m_changes, (std::vector<Change>{{"m-b-HEAD-1.skn", true}, {"m-d-HEAD-1.skn", true}}));
    EXPECT_GT(woken.load(), 0);

    fs::remove(File("m-a-HEAD-1.skn"));
    fs::remove(File("notes.txt"));
    fs::rename(File("m-b-HEAD-1.skn"), File("m-c-HEAD-1.skn"));
    ASSERT_TRUE(WaitForChanges(follower, 5));
    // A rename is the old name going and the new one coming.
    std::set<std::pair<std::string, bool>> renamed;
    for (size_t i = 2; i < m_changes.size(); ++i) {
        renamed.emplace(m_changes[i].name, m_changes[i].added);
    }
    EXPECT_EQ(renamed,
              (std::set<std::pair<std::string, bool>>{
                  {"m-a-HEAD-1.skn", false}, {"m-b-HEAD-1.skn", false}, {"m-c-HEAD-1.skn", true}}));
    EXPECT_EQ(follower.SettlingRemovals(), 0);

    // Once the wake-up is taken away it is never called again.
    follower.SetOnChanged(nullptr);
    const int before = woken.load();
    ASSERT_TRUE(Barrier(follower, "m-z-HEAD-1.skn"));
    EXPECT_EQ(woken.load(), before);
}

// Saves that take the file away for a moment, each finished while its removal settles: the
// entry stays, and nothing is reported for it.
TEST_F(Follower, ASaveThatTakesTheEntryAwayForAMomentKeepsIt) {
    const std::string mesh = File("m-a-HEAD-1.skn");
    m_dir.Write("m-a-HEAD-1.skn", "old");
    CDirectoryFollower follower(kNever);
    ASSERT_TRUE(FollowNow(follower));

    struct SaveCase {
        const char* what;
        // Takes the file away (or not), then puts the new content in place.
        void (*away)(const std::string&);
        void (*back)(const std::string&);
    };
    const SaveCase cases[] = {
        {"a rename onto the name",
         [](const std::string& path) { WriteFile(path + ".tmp~", "new"); },
         [](const std::string& path) { fs::rename(path + ".tmp~", path); }},
        {"delete, then create", [](const std::string& path) { fs::remove(path); },
         [](const std::string& path) { WriteFile(path, "new"); }},
        {"moved aside, then written anew",
         [](const std::string& path) { fs::rename(path, path + "~"); },
         [](const std::string& path) {
             WriteFile(path, "new");
             fs::remove(path + "~");
         }},
    };
    int barrier = 0;
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.away(mesh);
        ASSERT_TRUE(Barrier(follower, "barrier-" + std::to_string(++barrier) + ".skn"));
        const bool wentAway = !fs::exists(mesh);
        EXPECT_EQ(follower.SettlingRemovals(), wentAway ? 1 : 0);
        c.back(mesh);
        ASSERT_TRUE(Barrier(follower, "barrier-" + std::to_string(++barrier) + ".skn"));
        EXPECT_EQ(follower.SettlingRemovals(), 0);
    }
    for (const Change& change : m_changes) {
        EXPECT_TRUE(change.added && change.name.starts_with("barrier-")) << change;
    }
}

// The caller's listing is older than the watch: what came or went in between is reported.
TEST_F(Follower, ReportsWhatChangedBetweenTheCallersListingAndItsWatch) {
    m_dir.Write("m-a-HEAD-1.skn", "x");
    m_dir.Write("m-new-HEAD-1.skn", "x");
    CDirectoryFollower follower(kShort);
    follower.Follow(m_dir.Path().string(), {"m-a-HEAD-1.skn", "m-gone-HEAD-1.skn"}, AcceptMeshes);
    ASSERT_TRUE(WaitForChanges(follower, 2));
    EXPECT_EQ(m_changes,
              (std::vector<Change>{{"m-new-HEAD-1.skn", true}, {"m-gone-HEAD-1.skn", false}}));
}

// A directory that is not there yet, or is deleted and made again, is followed once it is.
TEST_F(Follower, FollowsADirectoryMadeLaterAndMadeAgain) {
    const fs::path sub = m_dir.Path() / "skins";
    CDirectoryFollower follower(kShort);
    follower.Follow(sub.string(), {}, AcceptMeshes);
    ASSERT_TRUE(WaitUntil([&] { return follower.Looks() > 0; }));
    EXPECT_FALSE(follower.IsWatching());

    ASSERT_TRUE(fs::create_directory(sub));
    WriteFile(sub / "m-a-HEAD-1.skn", "x");
    ASSERT_TRUE(WaitForChanges(follower, 1));
    EXPECT_EQ(m_changes[0], (Change{"m-a-HEAD-1.skn", true}));
    EXPECT_TRUE(follower.IsWatching());

    fs::remove_all(sub);
    ASSERT_TRUE(WaitForChanges(follower, 2));
    EXPECT_EQ(m_changes[1], (Change{"m-a-HEAD-1.skn", false}));

    ASSERT_TRUE(fs::create_directory(sub));
    WriteFile(sub / "m-b-HEAD-1.skn", "x");
    ASSERT_TRUE(WaitForChanges(follower, 3));
    EXPECT_EQ(m_changes[2], (Change{"m-b-HEAD-1.skn", true}));
}

TEST_F(Follower, FollowingAnotherDirectoryForgetsTheOneBefore) {
    TempDir other;
    CDirectoryFollower follower(kShort);
    follower.Follow(other.Path().string(), {}, AcceptMeshes);
    ASSERT_TRUE(WaitUntil([&] { return follower.Looks() >= 1 && follower.IsWatching(); }));
    other.Write("m-a-HEAD-1.skn", "x");
    ASSERT_TRUE(WaitUntil([&] { return follower.Looks() >= 2; }));
    ASSERT_TRUE(FollowNow(follower));

    // Not taken before the switch: dropped. Made after it: not this directory's.
    other.Write("m-b-HEAD-1.skn", "x");
    ASSERT_TRUE(Barrier(follower, "m-mine-HEAD-1.skn"));
    EXPECT_EQ(m_changes, (std::vector<Change>{{"m-mine-HEAD-1.skn", true}}));

    follower.StopFollowing();
    EXPECT_FALSE(follower.IsWatching());
    m_dir.Write("m-late-HEAD-1.skn", "x");
    EXPECT_TRUE(follower.TakeChanges().empty());
}
