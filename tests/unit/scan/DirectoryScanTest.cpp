// The name rules and the enumeration behind the directory scan, on real directories.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SpecialFiles.h"
#include "TempDir.h"
#include "scan/DirectoryEntries.h"
#include "scan/EntryKind.h"
#include "scan/FirstSelection.h"
#include "scan/HeadEntries.h"
#include "scan/HeadEntry.h"

using namespace kelo;

using namespace kelo::scan;

namespace {

// Keeps the order of the entries, which the tests of enumeration order and of ListOrderLess depend
// on; the others wrap the result in Sorted.
std::vector<std::string> Names(const std::vector<HeadEntry>& entries) {
    std::vector<std::string> names;
    for (const HeadEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// Directory enumeration has no fixed order, so names are sorted before they are compared with a
// written list. The parameter is a copy, and std::string compares by unsigned bytes: "Ca.bmp"
// comes before "cb.BMP" because C is 0x43 and c is 0x63.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

struct NameCase {
    const char* name;
    EntryKind kind;
};

TEST(ClassifyEntryName, FollowsTheHeadNamingRules) {
    // The texture rows fit one rule: a first letter C or c, and an ending bmp or BMP but no mixed
    // case. The mesh rows fit another: split at the dashes, the third field is exactly HEAD and
    // another dash follows it, with the ending skn or SKN. So "--HEAD-skn" passes with two empty
    // fields in front, while "m-x--HEAD-.skn" fails because its third field is empty, and
    // "m-x-HEAD.skn" because its third field is "HEAD.skn".
    const NameCase cases[] = {
        {"Cface.bmp", EntryKind::HeadTexture},
        {"cFACE.BMP", EntryKind::HeadTexture},
        {"Cface.Bmp", EntryKind::Ignored},
        {"face.bmp", EntryKind::Ignored},
        {"Bface.bmp", EntryKind::Ignored},
        {"Cbmp", EntryKind::HeadTexture},  // no dot is needed
        {"C", EntryKind::Ignored},
        {"", EntryKind::Ignored},
        {"m-x-HEAD-01.skn", EntryKind::HeadMesh},
        {"m-x-HEAD-.SKN", EntryKind::HeadMesh},
        {"m-x-HEAD.skn", EntryKind::Ignored},
        {"m-x-head-01.skn", EntryKind::Ignored},
        {"x-HEAD-y-z.skn", EntryKind::Ignored},
        {"m-x-HEAD-01.Skn", EntryKind::Ignored},
        {"m-x-HEAD-01.bmp", EntryKind::Ignored},  // a bitmap is never a mesh
        {"C-x-HEAD-01.bmp", EntryKind::HeadTexture},
        {"--HEAD-skn", EntryKind::HeadMesh},
        {"m--HEAD--.skn", EntryKind::HeadMesh},
        {"m-x--HEAD-.skn", EntryKind::Ignored},
        {".", EntryKind::Ignored},
        {"..", EntryKind::Ignored},
    };
    for (const NameCase& c : cases) {
        // The quotes in the message keep the empty name visible when its row fails.
        EXPECT_EQ(ClassifyEntryName(c.name), c.kind) << '"' << c.name << '"';
    }
}

// The slash is added only where the text does not already end in one, which also keeps the root
// from becoming "//". A relative name stays relative.
TEST(DirectoryWithSeparator, AddsOneSlashAndNeverTwo) {
    EXPECT_EQ(DirectoryWithSeparator("/home/k/skins"), "/home/k/skins/");
    EXPECT_EQ(DirectoryWithSeparator("/"), "/");
    EXPECT_EQ(DirectoryWithSeparator("/home/k/skins/"), "/home/k/skins/");
    EXPECT_EQ(DirectoryWithSeparator("samples"), "samples/");
}

TEST(CollectHeadEntries, ListsOnlyWhatTheRulesMatch) {
    // The textures and meshes of a row must be written in byte order, since only the names found
    // are sorted before the comparison.
    struct DirCase {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> directories;
        std::vector<std::string> textures;
        std::vector<std::string> meshes;
    };
    const DirCase cases[] = {
        {"one matching file", {"m-a-HEAD-1.skn"}, {}, {}, {"m-a-HEAD-1.skn"}},
        {"nothing matching", {"readme.txt", "face.bmp", "m-a-BODY-1.skn"}, {}, {}, {}},
        {"mixed-case extensions", {"Cx.Bmp", "m-y-HEAD-1.Skn", "Cz.bMP"}, {}, {}, {}},
        {"a subdirectory named like a texture",
         {},
         {"Cdir.bmp", "m-d-HEAD-1.skn"},
         {"Cdir.bmp"},
         {"m-d-HEAD-1.skn"}},
        {"files and directories together",
         {"Ca.bmp", "cb.BMP", "m-x-HEAD-2.SKN", "notes", "m-x-HEAD-1.skn"},
         {"sub"},
         {"Ca.bmp", "cb.BMP"},
         {"m-x-HEAD-1.skn", "m-x-HEAD-2.SKN"}},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that the entries of one row cannot turn up in the next.
        TempDir dir;
        for (const std::string& name : c.files) {
            dir.Write(name, "x");
        }
        for (const std::string& name : c.directories) {
            ASSERT_TRUE(std::filesystem::create_directory(dir.Path() / name));
        }
        const HeadEntries found = CollectHeadEntries(dir.Path());
        EXPECT_EQ(Sorted(Names(found.textures)), c.textures);
        EXPECT_EQ(Sorted(Names(found.meshes)), c.meshes);
        // The name comparisons above say nothing of the paths, so each entry's path is checked
        // here against the directory joined with its name.
        for (const auto* list : {&found.textures, &found.meshes}) {
            for (const HeadEntry& entry : *list) {
                EXPECT_EQ(entry.path, dir.File(entry.name));
            }
        }
    }
}

// FIFOs, sockets and devices, named like head files or reached through links so named, are
// left out of the lists: loading one could wait for ever. What stat cannot follow stays.
TEST(CollectHeadEntries, LeavesOutFifosSocketsAndDevices) {
    TempDir dir;
    const std::filesystem::path base = dir.Path();
    // The FIFO and the socket are objects that live to the end of the test, so both are still in
    // place when the directory is scanned.
    HeldFifo fifo(dir.File("m-a-HEAD-01.skn"));
    const BoundSocket socket(dir.File("C0socket.bmp"));
    std::filesystem::create_symlink("/dev/zero", base / "Czero.bmp");
    std::filesystem::create_symlink("/dev/null", base / "m-a-HEAD-02.skn");
    // A relative target is resolved from the link's own directory, so this one leads to the FIFO
    // above.
    std::filesystem::create_symlink("m-a-HEAD-01.skn", base / "m-a-HEAD-03.skn");
    // Here stat fails because the target does not exist; for the next link, which points to
    // itself, it fails with too many levels of links. Both names must still be listed.
    std::filesystem::create_symlink("gone.bmp", base / "Cgone.bmp");
    std::filesystem::create_symlink("Cloop.bmp", base / "Cloop.bmp");
    std::filesystem::create_directory(base / "Cfolder.bmp");
    dir.Write("m-a-HEAD-04.skn", "x");
    dir.Write("C1.bmp", "x");
    std::filesystem::create_symlink("C1.bmp", base / "C2.bmp");

    // Eleven entries exist by now. Five lead to a FIFO, a socket or a device and drop out:
    // m-a-HEAD-01, 02 and 03, C0socket and Czero. The other six are the five textures and the one
    // mesh expected below.
    const HeadEntries found = CollectHeadEntries(dir.Path());
    EXPECT_EQ(
        Sorted(Names(found.textures)),
        (std::vector<std::string>{"C1.bmp", "C2.bmp", "Cfolder.bmp", "Cgone.bmp", "Cloop.bmp"}));
    EXPECT_EQ(Sorted(Names(found.meshes)), std::vector<std::string>{"m-a-HEAD-04.skn"});
    // A plain listing still has every entry.
    EXPECT_EQ(ListDirectoryEntries(dir.Path()).size(), 11u);
}

// Following one entry must list exactly what a full enumeration lists, or the lists would
// drift from what a new scan shows.
TEST(HeadEntryKindAt, AgreesWithTheEnumerationForEveryName) {
    // The expected kinds are not written out: they are taken from CollectHeadEntries on the same
    // directory, so the test holds the two functions to each other, and the tests above pin down
    // what the enumeration itself must give.
    TempDir dir;
    for (const char* name : {"Ca.bmp", "cB.BMP", "face.bmp", "m-x-HEAD-1.skn", "m-x-BODY-1.skn",
                             "m-x-HEAD-2.Skn", "notes"}) {
        dir.Write(name, "x");
    }
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() / "Cdir.bmp"));
    // A link whose target is gone is still an entry of the directory.
    std::filesystem::create_symlink(dir.Path() / "gone", dir.Path() / "m-l-HEAD-1.skn");
    // Special files, as they are and through links, and a loop of links.
    HeldFifo fifo(dir.File("m-f-HEAD-1.skn"));
    const BoundSocket socket(dir.File("Csocket.bmp"));
    std::filesystem::create_symlink("/dev/zero", dir.Path() / "Czero.bmp");
    std::filesystem::create_symlink("m-f-HEAD-1.skn", dir.Path() / "m-f-HEAD-2.skn");
    std::filesystem::create_symlink("Cloop.bmp", dir.Path() / "Cloop.bmp");

    const HeadEntries found = CollectHeadEntries(dir.Path());
    // Gives the kind of the list that holds the name, or Ignored when neither does. This is the
    // answer HeadEntryKindAt has to match.
    const auto listedAs = [&](const std::string& name) {
        for (const auto& [list, kind] : {std::pair{&found.textures, EntryKind::HeadTexture},
                                         std::pair{&found.meshes, EntryKind::HeadMesh}}) {
            for (const HeadEntry& entry : *list) {
                if (entry.name == name) {
                    return kind;
                }
            }
        }
        return EntryKind::Ignored;
    };
    // Starts from the plain listing rather than from the two lists, so that names the rules reject
    // and the special files are asked about too.
    std::vector<std::string> names = ListDirectoryEntries(dir.Path());
    // Names that follow a rule but are not there, and ones that are no entry's name.
    for (const char* absent : {"Cmissing.bmp", "m-x-HEAD-9.skn", "", "Cdir.bmp/x.bmp", ".", ".."}) {
        // Cmissing.bmp and the dangling link m-l-HEAD-1.skn both make stat fail, yet the first
        // must be Ignored and the second a mesh. A failed stat alone therefore cannot decide
        // whether an entry is there.
        names.emplace_back(absent);
    }
    for (const std::string& name : names) {
        EXPECT_EQ(HeadEntryKindAt(dir.Path(), name), listedAs(name)) << '"' << name << '"';
        // The directory may be given with or without its final slash, and the answer must not
        // change.
        EXPECT_EQ(HeadEntryKindAt(dir.Path().string() + "/", name), listedAs(name))
            << '"' << name << "\" with a separator";
    }
    // The name follows the texture rule, but a directory that does not exist has no entries.
    EXPECT_EQ(HeadEntryKindAt(dir.File("missing"), "Ca.bmp"), EntryKind::Ignored);
}

// The texture paths go to the scene in the order met, while the lists (and so the texture
// shown first) follow the names' order.
TEST(CollectHeadEntries, KeepsEnumerationOrderWhileListsSortByName) {
    TempDir dir;
    dir.Write("Cb.bmp", "x");
    dir.Write("Ca.bmp", "x");
    // Which of the two files comes first is up to the file system, so the test compares two
    // enumerations of the unchanged directory instead of a fixed order. Both names match the
    // texture rule, so the plain listing can be compared whole.
    const std::vector<std::string> listed = ListDirectoryEntries(dir.Path());
    const HeadEntries found = CollectHeadEntries(dir.Path());
    ASSERT_EQ(found.textures.size(), 2u);
    EXPECT_EQ(Names(found.textures), listed);

    // Sorts a copy, leaving the enumeration order in the entries found.
    std::vector<HeadEntry> inList = found.textures;
    std::stable_sort(inList.begin(), inList.end(), ListOrderLess);
    EXPECT_EQ(inList.front().name, "Ca.bmp");
    EXPECT_EQ(inList.front().path, dir.File("Ca.bmp"));
}

TEST(ListOrderLess, ComparesBytesNotLetters) {
    // An order that ignored case would put ca.bmp before Cb.bmp. One that compared signed chars
    // would put the byte 0xE9, then negative, before the letter a (0x61).
    const std::vector<std::string> expected = {"Cb.bmp", "Cc.bmp", "ca.bmp", "c\xE9.bmp",
                                               "c\xFF.bmp"};
    std::vector<HeadEntry> entries;
    // Fed in reverse, so a comparison that called everything equal would leave the stable sort
    // with the wrong order and fail.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        entries.push_back({*it, "/d/" + *it});
    }
    std::stable_sort(entries.begin(), entries.end(), ListOrderLess);
    EXPECT_EQ(Names(entries), expected);
}

// What a list shows first is what a scan selects; without a list the same entry must win,
// also among equal names, where the stable sort keeps the one met first.
TEST(FirstInListOrder, PicksWhatTheSortedListShowsFirst) {
    // In the last case two entries share the name Ca.bmp, and only the path tells them apart:
    // /one/Ca.bmp was met first and must win.
    const std::vector<std::vector<HeadEntry>> cases = {
        {},
        {{"Cb.bmp", "/d/Cb.bmp"}},
        {{"cb.bmp", "/d/cb.bmp"}, {"Cz.bmp", "/d/Cz.bmp"}, {"c\xE9.bmp", "/d/c\xE9.bmp"}},
        {{"Cb.bmp", "/one/Cb.bmp"}, {"Ca.bmp", "/one/Ca.bmp"}, {"Ca.bmp", "/two/Ca.bmp"}},
    };
    for (const std::vector<HeadEntry>& entries : cases) {
        const HeadEntry* first = FirstInListOrder(entries);
        std::vector<HeadEntry> inList = entries;
        std::stable_sort(inList.begin(), inList.end(), ListOrderLess);
        // An empty list has no front to compare with, so this case ends at the null pointer.
        if (inList.empty()) {
            EXPECT_EQ(first, nullptr);
            continue;
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->name, inList.front().name);
        EXPECT_EQ(first->path, inList.front().path);
    }
}

TEST(ScanFirstSelection, GivesTheFullPathsAScanWouldSelectFirst) {
    TempDir dir;
    // Cb.txt and m-k-BODY-0.skn would sort ahead of the winners but match no rule. HEAD-10 beats
    // HEAD-2 because the character 1 sorts before 2; the numbers are not compared as numbers.
    for (const char* name : {"cz.bmp", "Cm.bmp", "face.bmp", "m-k-HEAD-2.skn", "m-k-BODY-0.skn",
                             "m-k-HEAD-10.SKN", "Cb.txt"}) {
        dir.Write(name, "x");
    }
    FirstSelection first = ScanFirstSelection(dir.Path());
    EXPECT_EQ(first.texture, dir.File("Cm.bmp"));
    EXPECT_EQ(first.mesh, dir.File("m-k-HEAD-10.SKN"));

    // A subdirectory is listed like a file, so it can be what comes first.
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() / "CA.bmp"));
    // CA.bmp now beats Cm.bmp, as A is 0x41 and m is 0x6D. The final slash passed in must not be
    // doubled in the paths that come back.
    first = ScanFirstSelection(dir.Path().string() + "/");
    EXPECT_EQ(first.texture, dir.File("CA.bmp"));
    EXPECT_EQ(first.mesh, dir.File("m-k-HEAD-10.SKN"));

    // Collected again after the subdirectory was made, so that both ways of selecting see the same
    // entries.
    const HeadEntries found = CollectHeadEntries(dir.Path());
    const FirstSelection fromEntries = FirstSelectionOf(found);
    EXPECT_EQ(fromEntries.texture, first.texture);
    EXPECT_EQ(fromEntries.mesh, first.mesh);
}

TEST(ScanFirstSelection, IsEmptyForWhatHasNoHeadFilesOrCannotBeRead) {
    TempDir dir;
    dir.Write("readme.txt", "x");
    // Only the end of the name counts: this one has .bmp inside it but ends in txt.
    dir.Write("Cx.bmp.txt", "x");
    FirstSelection first = ScanFirstSelection(dir.Path());
    EXPECT_EQ(first.texture, "");
    EXPECT_EQ(first.mesh, "");

    dir.Write("m-a-HEAD-1.skn", "x");
    first = ScanFirstSelection(dir.Path());
    EXPECT_EQ(first.texture, "");  // a mesh alone gives no texture
    EXPECT_EQ(first.mesh, dir.File("m-a-HEAD-1.skn"));

    // A missing directory gives the same empty result as one with no head files, so a caller
    // cannot tell the two apart from the selection.
    first = ScanFirstSelection(dir.File("no-such-dir"));
    EXPECT_EQ(first.texture, "");
    EXPECT_EQ(first.mesh, "");
}

TEST(ListDirectoryEntries, GivesNothingForADirectoryItCannotRead) {
    TempDir dir;
    dir.Write("Ca.bmp", "x");
    const std::string missing = dir.File("no-such-dir");
    EXPECT_TRUE(ListDirectoryEntries(missing).empty());
    EXPECT_TRUE(ListDirectoryEntries(dir.File("Ca.bmp")).empty());
    EXPECT_TRUE(ListDirectoryEntries("").empty());
    if (geteuid() != 0) {  // root reads any directory
        // Done last, because with mode 0 the directory can no longer be listed by its owner.
        ASSERT_EQ(chmod(dir.Path().c_str(), 0), 0);
        EXPECT_TRUE(ListDirectoryEntries(dir.Path()).empty());
    }
}

TEST(ListDirectoryEntries, ListsTheRootWithoutADoubledSeparator) {
    // Relies on the system having a /tmp. The two dot entries are left out of a listing, which the
    // exact count of eleven in the special files test also depends on.
    const std::vector<std::string> names = ListDirectoryEntries("/");
    EXPECT_NE(std::find(names.begin(), names.end(), "tmp"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "."), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), ".."), names.end());
}

// Names that are not valid UTF-8 keep their exact bytes in the path (the text shown is
// repaired where it is shown).
TEST(CollectHeadEntries, KeepsNamesThatAreNotUtf8ByteForByte) {
    TempDir dir;
    // In UTF-8 the byte 0xE9 must be followed by continuation bytes, which t is not, and 0xFF and
    // 0xFE never occur at all.
    const std::string latin1 = "C\xE9t\xE9.bmp";
    const std::string mesh = "m-\xFF\xFE-HEAD-1.skn";
    dir.Write(latin1, "x");
    dir.Write(mesh, "x");
    const HeadEntries found = CollectHeadEntries(dir.Path());
    ASSERT_EQ(found.textures.size(), 1u);
    ASSERT_EQ(found.meshes.size(), 1u);
    EXPECT_EQ(found.textures[0].path, dir.File(latin1));
    EXPECT_EQ(found.meshes[0].path, dir.File(mesh));
    struct stat info {};
    // The path must still reach the file on disk; had a byte been replaced on the way, stat would
    // find nothing.
    EXPECT_EQ(stat(found.textures[0].path.c_str(), &info), 0);
}

}  // namespace
