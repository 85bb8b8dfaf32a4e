// The settings file read and written by the program itself, and the recent directories kept
// in it: lines that cannot be read are ignored and kept, the file is never replaced by what
// could not be read, a link stays a link, and directories are kept absolute.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "app/RecentDirectories.h"
#include "app/SettingsFile.h"

using namespace kelo;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsOwn(std::string_view key) {
    return key.rfind("Directory", 0) == 0;
}

// Runs a test with its settings file in a directory of its own and a working directory it
// may change, and puts that back after.
class RecentDirectoriesTest : public testing::Test {
protected:
    void SetUp() override { m_oldHere = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(m_oldHere); }
    std::string ConfigFile() const { return m_config.File("keloviewer.conf"); }

    TempDir m_config;
    std::filesystem::path m_oldHere;
};

}  // namespace

// What a file holds, what reads as entries, and which lines cannot be read.
TEST(SettingsFile, ReadsEntriesAndFindsTheLinesItCannotRead) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<SettingsFile::Entry> entries;  // of [G]
        std::vector<size_t> unreadable;
    };
    const std::vector<Case> cases = {
        {"plain", "[G]\nA=1\nB = two words\n", {{"A", "1"}, {"B", "two words"}}, {}},
        {"empty key", "[G]\n=x\nA=1\n", {{"A", "1"}}, {2}},
        {"blank key", "[G]\n  = x\n", {}, {2}},
        {"no equals", "[G]\njust words\n", {}, {2}},
        {"comments and blanks", "; note\n# note\n\n[G]\n\nA=1\n", {{"A", "1"}}, {}},
        {"escapes and quotes",
         "[G]\nA=a\\\\b\\tc\nB=\"  lead \\\"q\\\"\"\n",
         {{"A", "a\\b\tc"}, {"B", "  lead \"q\""}},
         {}},
        {"bad escape", "[G]\nA=a\\qb\nB=\"open\n", {}, {2, 3}},
        {"CR LF ends", "[G]\r\nA=1\r\n", {{"A", "1"}}, {}},
        {"other groups",
         "A=root\n[H]\nA=h\n[G]\nA=g\n[G]\nB=again\n",
         {{"A", "g"}, {"B", "again"}},
         {}},
        {"bad group hides its entries", "[G]\nA=1\n[\x01]\nB=2\n[]\nC=3\n", {{"A", "1"}}, {3, 5}},
        {"binary",
         std::string("[G]\nA=1\n\x89PNG\r\n\x1a\n\0\0\0\rIHDR=\0\x01\n\xff\xfe=\x02\n", 33),
         {{"A", "1"}},
         {3, 4, 5, 6}},
        {"non-UTF-8 value", "[G]\nA=/d/\xe9\n", {{"A", "/d/\xe9"}}, {}},
        {"no final line end", "[G]\nA=1", {{"A", "1"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        const SettingsFile file = SettingsFile::Read(dir.Write("s.conf", c.text));
        EXPECT_EQ(file.Problem(), "");
        EXPECT_EQ(file.Entries("G"), c.entries);
        EXPECT_EQ(file.UnreadableLines(), c.unreadable);
    }
}

// The program's own entries are replaced in their place; every other line, read or not,
// comes back byte for byte.
TEST(SettingsFile, ReplacesItsOwnEntriesAndKeepsEveryOtherLine) {
    struct Case {
        const char* what;
        std::string before;
        std::vector<SettingsFile::Entry> entries;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"no file", "", {{"Directory1", "/a"}}, "[G]\nDirectory1=/a\n"},
        {"in place, garbage kept",
         "=x\n[G]\nDirectory1=/old\n\xff\x01 junk\nDirectory2=/old2\nOther=1\n",
         {{"Directory1", "/a"}, {"Directory2", "/b"}},
         "=x\n[G]\nDirectory1=/a\nDirectory2=/b\n\xff\x01 junk\nOther=1\n"},
        {"after the group's last entry",
         "[G]\nOther=1\n\n[H]\nX=2\n",
         {{"Directory1", "/a"}},
         "[G]\nOther=1\nDirectory1=/a\n\n[H]\nX=2\n"},
        {"new group at the end",
         "[H]\r\nX=2\r\n",
         {{"Directory1", "/a"}},
         "[H]\r\nX=2\r\n[G]\nDirectory1=/a\n"},
        {"emptied", "[G]\nDirectory1=/old\nOther=1\n", {}, "[G]\nOther=1\n"},
        {"escaped",
         "",
         {{"Directory1", "/a\\b\n\"c"}, {"Directory2", " /lead"}},
         "[G]\nDirectory1=/a\\\\b\\n\"c\nDirectory2=\" /lead\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        const std::string path = dir.File("s.conf");
        if (!c.before.empty()) {
            dir.Write("s.conf", c.before);
        }
        SettingsFile file = SettingsFile::Read(path);
        file.ReplaceEntries("G", IsOwn, c.entries);
        const platform::Result written = file.Write(path);
        ASSERT_TRUE(written) << written.Why();
        EXPECT_EQ(ReadAll(path), c.after);
        // What it wrote reads back as written.
        const SettingsFile again = SettingsFile::Read(path);
        std::vector<SettingsFile::Entry> own;
        for (const auto& entry : again.Entries("G")) {
            if (IsOwn(entry.first)) {
                own.push_back(entry);
            }
        }
        EXPECT_EQ(own, c.entries);
        EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path().filename(), "s.conf")
            << "a temporary file was left";
    }
}

// A file that cannot be read at all is reported and is never written over.
TEST(SettingsFile, SaysWhyAFileCannotBeReadAtAll) {
    const TempDir dir;
    std::filesystem::create_directory(dir.File("dir.conf"));
    const std::string fifo = dir.File("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.Write("big.conf", std::string(SettingsFile::kMaxFileSize + 1, 'x'));
    struct Case {
        std::string path;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {dir.File("dir.conf"), "it is a directory"},
        {fifo, "it is not a regular file"},
        {big, "it is too large to be a settings file"},
        {dir.File("missing.conf"), ""},
        {dir.File("missing/s.conf"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SettingsFile file = SettingsFile::Read(c.path);
        EXPECT_EQ(file.Problem(), c.problem);
        EXPECT_TRUE(file.Entries("G").empty());
    }
    // Writing over a directory fails and leaves it.
    const platform::Result written = SettingsFile().Write(dir.File("dir.conf"));
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.Why().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("dir.conf")));
}

// A link in the file's place is followed: the link stays, its target gets the text, with the
// target's mode kept; a link to a file not there yet makes that file.
TEST(SettingsFile, WritesThroughASymbolicLink) {
    const TempDir dir;
    std::filesystem::create_directory(dir.Path() / "real");
    const std::string target = dir.Write("real/s.conf", "[G]\nDirectory1=/old\n");
    chmod(target.c_str(), 0640);
    const std::string link = dir.File("s.conf");
    std::filesystem::create_symlink("real/s.conf", link);
    const std::string dangling = dir.File("d.conf");
    std::filesystem::create_symlink("real/new.conf", dangling);

    for (const std::string& path : {link, dangling}) {
        SCOPED_TRACE(path);
        SettingsFile file = SettingsFile::Read(path);
        file.ReplaceEntries("G", IsOwn, {{"Directory1", "/new"}});
        const platform::Result written = file.Write(path);
        ASSERT_TRUE(written) << written.Why();
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(ReadAll(path), "[G]\nDirectory1=/new\n");
    }
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("real/new.conf")));
}

// Relative and unnormalised spellings become one absolute name; a ".." after a symbolic link
// keeps naming the directory it named.
TEST_F(RecentDirectoriesTest, KeepsDirectoriesAbsoluteAndNormalised) {
    const TempDir root;
    std::filesystem::create_directories(root.Path() / "d1");
    std::filesystem::create_directories(root.Path() / "deep/inner");
    std::filesystem::create_directory_symlink(root.Path() / "deep/inner", root.Path() / "link");
    std::filesystem::current_path(root.Path() / "d1");
    const std::string d1 = (root.Path() / "d1").string();
    const struct {
        const char* given;
        std::string expected;
    } cases[] = {
        {"../d1/../d1", d1}, {".", d1},
        {"./", d1},          {"", d1},
        {"..//d1///", d1},   {"../link/..", (root.Path() / "deep").string()},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecentDirectories::AbsoluteDirectory(c.given), c.expected) << c.given;
    }

    RecentDirectories recent;

    recent.SetConfigPath(ConfigFile());
    recent.Add("../d1/../d1");
    recent.Add(".");
    ASSERT_EQ(recent.List(), std::vector<std::string>{d1});
    EXPECT_EQ(ReadAll(ConfigFile()), "[RecentDirectories]\nDirectory1=" + d1 + "\n");
}

// An entry stored as typed by an earlier version is dropped without a word; an absolute one
// that is not normalised is read normalised.
TEST_F(RecentDirectoriesTest, DropsOldRelativeEntriesQuietly) {
    const TempDir a;
    WriteFile(ConfigFile(),
              "[RecentDirectories]\nDirectory1=../d1/../d1\nDirectory2=.\nDirectory3=" +
                  a.Path().string() + "/./\nDirectory4=\n");
    RecentDirectories recent;
    recent.SetConfigPath(ConfigFile());
    recent.Load();
    EXPECT_EQ(recent.List(), std::vector<std::string>{a.Path().string()});
    EXPECT_EQ(recent.LastNotice().serial, 0u) << recent.LastNotice().text;
}

// The table of bad settings files: the program starts with what it can read, says once what
// it could not, and when it writes its own entries keeps what it could not read, word for
// word; a directory in the file's place is not written, and that is said once.
TEST_F(RecentDirectoriesTest, BadSettingsAreToldOnceAndKept) {
    const TempDir d;
    const std::string path = ConfigFile();
    const std::string entry = "Directory1=" + d.Path().string() + "\n";
    struct Case {
        const char* what;
        std::string text;  // empty: a directory in the file's place
        std::string loadNotice;
        std::string saveNotice;  // the notice after the first save, if one
        std::string kept;        // what must still be in the file after the save
    };
    const char raw[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n";
    const std::string binary(raw, sizeof raw - 1);
    const std::vector<Case> cases = {
        {"empty key", "=x\n[RecentDirectories]\n" + entry,
         "Settings " + path + ": line 1 cannot be read; it is ignored and kept", "", "=x\n"},
        {"binary garbage", binary + "[RecentDirectories]\n" + entry,
         "Settings " + path + ": lines 1, 2 and 3 cannot be read; they are ignored and kept", "",
         binary},
        {"directory in place", "",
         "Settings " + path + " cannot be read (it is a directory); settings are not saved", "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        if (c.text.empty()) {
            std::filesystem::create_directory(path);
        } else {
            WriteFile(path, c.text);
        }
        RecentDirectories recent;
        recent.SetConfigPath(ConfigFile());
        recent.Load();
        EXPECT_EQ(recent.LastNotice().text, c.loadNotice);
        const unsigned told = recent.LastNotice().serial;
        EXPECT_EQ(told, 1u);
        if (!c.text.empty()) {
            EXPECT_EQ(recent.List(), std::vector<std::string>{d.Path().string()});
        }
        const TempDir other;
        recent.Add(other.Path().string());
        recent.Add(d.Path().string());
        EXPECT_EQ(recent.LastNotice().serial, told) << "told again: " << recent.LastNotice().text;
        if (c.text.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(path));
            continue;
        }
        const std::string now = ReadAll(path);
        EXPECT_EQ(now.find(c.kept), 0u) << now;
        EXPECT_NE(now.find(entry + "Directory2=" + other.Path().string() + "\n"), std::string::npos)
            << now;
    }
    std::filesystem::remove_all(path);
}

// A directory put in the file's place while the program runs: not saved, said once.
TEST_F(RecentDirectoriesTest, ASaveThatCannotBeMadeIsToldOnce) {
    const TempDir d;
    RecentDirectories recent;
    recent.SetConfigPath(ConfigFile());
    recent.Load();
    recent.Add(d.Path().string());
    EXPECT_EQ(recent.LastNotice().serial, 0u);
    std::filesystem::remove(ConfigFile());
    std::filesystem::create_directory(ConfigFile());
    recent.Add(m_config.Path().string());
    EXPECT_EQ(recent.LastNotice().serial, 1u);
    EXPECT_EQ(recent.LastNotice().text,
              "Settings are not saved to " + ConfigFile() + " (it is a directory)");
    recent.Remove(d.Path().string());
    EXPECT_EQ(recent.LastNotice().serial, 1u);
    EXPECT_TRUE(std::filesystem::is_empty(ConfigFile()));
    std::filesystem::remove(ConfigFile());
}

// Two runs from two working directories: the first opens a directory by a relative name, the
// second, elsewhere, finds it under the name kept.
TEST_F(RecentDirectoriesTest, AnEntryNamesTheSameDirectoryFromAnotherWorkingDirectory) {
    const TempDir root;
    std::filesystem::create_directories(root.Path() / "one/d1");
    std::filesystem::create_directories(root.Path() / "two/d1");
    std::filesystem::current_path(root.Path() / "one");
    {
        RecentDirectories first;
        first.SetConfigPath(ConfigFile());
        first.Load();
        first.Add("d1");
    }
    std::filesystem::current_path(root.Path() / "two");
    RecentDirectories second;
    second.SetConfigPath(ConfigFile());
    second.Load();
    ASSERT_EQ(second.List().size(), 1u);
    EXPECT_EQ(second.List()[0], (root.Path() / "one/d1").string());
}
