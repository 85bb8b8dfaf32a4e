// SKN files as users and other programs leave them: cut short, mangled, binary, with
// other line ends. Each is read from a real file; a bad one gives -1 with a reason that
// names what is wrong, and never touches the meshes already held.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "SpecialFiles.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "mesh/CMeshList.h"
#include "platform/Trace.h"

using namespace kelo;

namespace {

// Feeds the SKN reader damaged, odd and unreadable input and checks the result, the reason and the
// list it read into. A token table describes one good mesh file; Join cuts that file after a given
// token or changes its line ends, and With swaps one token. The text goes to a temporary file,
// which ExpectRefused reads into a list already holding the good mesh. The table's field names are
// also looked for in the reasons, so the table and the reader's messages must change together.
struct Token {
    const char* text;
    const char* field;
    // For a record, the count that says how many follow.
    const char* count = nullptr;
};

// A good two-face file, token by token, with the field each token belongs to.
const std::vector<Token> kTokens = {
    {"kelo", "first word"},
    {"head", "second word"},
    {"1", "leading integer"},
    {"faces", "word before the face count"},
    {"2", "face count"},
    {"0", "face records (record 0)", "face count"},
    {"1", "face records (record 0)", "face count"},
    {"2", "face records (record 0)", "face count"},
    {"2", "face records (record 1)", "face count"},
    {"1", "face records (record 1)", "face count"},
    {"0", "face records (record 1)", "face count"},
    {"u", "words after the face records"},
    {"v", "words after the face records"},
    {"w", "words after the face records"},
    {"x", "words after the face records"},
    {"y", "words after the face records"},
    {"z", "words after the face records"},
    {"3", "texture-coordinate count"},
    {"0", "texture-coordinate records (record 0)", "texture-coordinate count"},
    {"0", "texture-coordinate records (record 0)", "texture-coordinate count"},
    {"1", "texture-coordinate records (record 1)", "texture-coordinate count"},
    {"0", "texture-coordinate records (record 1)", "texture-coordinate count"},
    {"0.5", "texture-coordinate records (record 2)", "texture-coordinate count"},
    {"1", "texture-coordinate records (record 2)", "texture-coordinate count"},
    {"positions", "word before the position count"},
    {"3", "position count"},
    {"-1", "position records (record 0)", "position count"},
    {"-1", "position records (record 0)", "position count"},
    {"0", "position records (record 0)", "position count"},
    {"0", "position records (record 0)", "position count"},
    {"0", "position records (record 0)", "position count"},
    {"1", "position records (record 0)", "position count"},
    {"1", "position records (record 1)", "position count"},
    {"-1", "position records (record 1)", "position count"},
    {"0", "position records (record 1)", "position count"},
    {"0", "position records (record 1)", "position count"},
    {"0", "position records (record 1)", "position count"},
    {"1", "position records (record 1)", "position count"},
    {"0", "position records (record 2)", "position count"},
    {"1.5e0", "position records (record 2)", "position count"},
    {"0", "position records (record 2)", "position count"},
    {"0", "position records (record 2)", "position count"},
    {"0", "position records (record 2)", "position count"},
    {"1", "position records (record 2)", "position count"},
};

// The first `count` tokens, one line per field.
std::string Join(size_t count, const char* lineEnd = "\n") {
    std::string text;
    for (size_t k = 0; k < count; ++k) {
        if (k > 0) {
            // Neighbours are compared by field text, which includes the record number, so the face
            // indices come out as "0 1 2" and "2 1 0" on two lines.
            text += std::strcmp(kTokens[k].field, kTokens[k - 1].field) == 0 ? " " : lineEnd;
        }
        text += kTokens[k].text;
    }
    // The line end is added even for no tokens, so Join(0) is a lone line end and not an empty
    // file.
    return text + lineEnd;
}

// Built at program start from kTokens, which must stay defined above it: such objects in one file
// are initialized in the order of their definitions.
const std::string kGood = Join(kTokens.size());

// kGood with the token at `index` replaced.
std::string With(size_t index, const std::string& replacement) {
    std::string text;
    for (size_t k = 0; k < kTokens.size(); ++k) {
        // A std::string replacement can carry a NUL byte, which the table's C strings cannot.
        text += (k == index ? replacement : std::string(kTokens[k].text)) + " ";
    }
    return text;
}

// Positions in kTokens, counted from 0; a token added or removed there moves them. kFirstIndex + 4
// is token 9, the second index of face 1, as a face has three, and kFirstPosition + 7 is token 33,
// the second number of position record 1, as a record has six.
constexpr size_t kFaceCount = 4;
constexpr size_t kFirstIndex = 5;
constexpr size_t kTexCount = 17;
constexpr size_t kFirstTexCoord = 18;
constexpr size_t kPositionCount = 25;
constexpr size_t kFirstPosition = 26;

// A file that cannot be opened gives an empty string and no error. The bitmap row would then fail
// on its reason, since an empty file is refused in other words.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads `path` into a list that already holds a good mesh; the list must be as it was.
// `reason` (or, when given, `otherReason`) must be part of the reason reported.
void ExpectRefused(const std::string& path, const std::string& reason,
                   const std::string& otherReason = "") {
    CMeshList list;
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's loop
    // goes on.
    ASSERT_TRUE(list.ReadSknBytes(kGood));
    // The address is kept to show afterwards that the same mesh object is still first, which the
    // count alone would not prove.
    const CSkinMesh* held = list.First();
    const platform::Result read = list.ReadSkn(path);
    EXPECT_FALSE(read);
    EXPECT_NE(read.Why(), "");
    const auto says = [&](const std::string& r) { return read.Why().find(r) != std::string::npos; };
    // An empty string is found in any text. So an empty otherReason must be left out here, while
    // an empty reason accepts whatever the reader says, as long as it says something.
    EXPECT_TRUE(says(reason) || (!otherReason.empty() && says(otherReason))) << read.Why();
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.First(), held);
}

}  // namespace

TEST(BadSknFile, CutShortAtAnyTokenSaysWhichFieldIsMissing) {
    const TempDir dir;
    // Join(cut) holds tokens 0 to cut - 1, so kTokens[cut] is the first one missing. A cut of 4
    // ends the text after "faces", and the reason must name the face count.
    for (size_t cut = 0; cut < kTokens.size(); ++cut) {
        SCOPED_TRACE("cut before token " + std::to_string(cut));
        const Token& missing = kTokens[cut];
        std::string countTooLarge;
        // Records cut short may be caught at their count, before any is read.
        for (const Token& t : kTokens) {
            // The count's own token supplies the number in the message: a cut at token 5 gives
            // "the face count 2 is more than the rest of the file can hold". For a token without a
            // count the text stays empty and just the early end is accepted.
            if (missing.count != nullptr && std::strcmp(t.field, missing.count) == 0) {
                countTooLarge = std::string("the ") + t.field + " " + t.text +
                                " is more than the rest of the file can hold";
            }
        }
        ExpectRefused(dir.Write("cut.skn", Join(cut)),
                      std::string("the file ends early in the ") + missing.field, countTooLarge);
    }
    // The uncut text must load, or the refusals above could come from the table itself and not
    // from the cut.
    CMeshList list;
    EXPECT_TRUE(list.ReadSkn(dir.Write("whole.skn", kGood)));
    EXPECT_EQ(list.Count(), 1u);
}

TEST(BadSknFile, MangledContentIsRefusedWithAReason) {
    const std::string samples = KELO_SAMPLES_DIR;
    struct Row {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Several values aim at a careless conversion. 4294967298 is 2^32 + 2, so kept to 32 bits it
    // would become 2, the right face count. 1e39 and -4e38 lie beyond the largest float, about
    // 3.4e38. In "3x" the 3 is taken as the count, and the x left over fails as the first
    // coordinate. NUL is not white space, so 4096 of them form the first word and the file ends in
    // the second.
    const Row rows[] = {
        {"empty", "", "ends early in the first word"},
        {"only white space", " \t\r\n\v\f \r\n\n", "ends early in the first word"},
        {"a count that does not parse", With(kFaceCount, "two"),
         "the face count does not read as an integer: \"two\""},
        {"a count with letters after it", With(kTexCount, "3x"),
         "the texture-coordinate records (record 0) does not read as a number: \"x\""},
        {"a leading integer that is a word", With(2, "one"),
         "the leading integer does not read as an integer"},
        {"a negative face count", With(kFaceCount, "-2"), "the face count is negative: -2"},
        {"a negative vertex count", With(kTexCount, "-3"),
         "the texture-coordinate count is negative: -3"},
        {"a negative position count", With(kPositionCount, "-1"),
         "the position count is negative: -1"},
        {"the largest face count", With(kFaceCount, "2147483647"),
         "the face count 2147483647 is more than the rest of the file can hold"},
        {"a vertex count past the end", With(kTexCount, "1000"),
         "the texture-coordinate count 1000 is more than the rest of the file can hold"},
        {"a count beyond 32 bits", With(kFaceCount, "4294967298"),
         "the face count does not read as an integer"},
        {"an index past the vertices", With(kFirstIndex + 4, "3"),
         "face 1 has the index 3 outside 0 to 2"},
        {"a negative index", With(kFirstIndex + 2, "-1"), "face 0 has the negative index -1"},
        {"an index beyond 32 bits", With(kFirstIndex, "99999999999"),
         "the face records (record 0) does not read as an integer"},
        {"a coordinate that overflows a float", With(kFirstTexCoord + 1, "1e39"),
         "the texture-coordinate records (record 0) does not read as a number"},
        {"a position that overflows a float", With(kFirstPosition + 7, "-4e38"),
         "the position records (record 1) does not read as a number"},
        {"a NUL byte after a number", With(kFirstIndex, std::string("0\0", 2)),
         "the face records (record 0) does not read as an integer: \"?\""},
        {"nothing but NUL bytes", std::string(4096, '\0'), "ends early in the second word"},
        {"a bitmap opened as a mesh", ReadBytes(samples + "/Cskin.bmp"), "does not read as"},
        {"a TGA opened as a mesh", ReadBytes(samples + "/skin.tga"), ""},
    };
    const TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ExpectRefused(dir.Write("bad.skn", row.bytes), row.reason);
    }
}

TEST(BadSknFile, LineEndsAndOddWordsReadAsTheSameMesh) {
    struct Row {
        const char* what;
        std::string bytes;
    };
    std::string nulInWord = kGood;
    // The new word is four bytes long as well; its length must be given, or it would end at the
    // NUL as "he".
    nulInWord.replace(nulInWord.find("head"), 4, std::string("he\0d", 4));
    // A space is as long as "\n", so the text joined by spaces has the length of kGood. Taking one
    // byte less drops the trailing space, and the last number runs up to the end of the file.
    const Row rows[] = {
        {"CRLF line ends", Join(kTokens.size(), "\r\n")},
        {"CR line ends", Join(kTokens.size(), "\r")},
        {"no line end at all", Join(kTokens.size(), " ").substr(0, kGood.size() - 1)},
        {"a byte-order mark in the first word", "\xEF\xBB\xBF" + kGood},
        {"a NUL byte inside an ignored word", nulInWord},
        {"text after the last record", kGood + "\x01\xFF garbage 1 2 3"},
    };
    CMeshList reference;
    ASSERT_TRUE(reference.ReadSknBytes(kGood));
    const CSkinMesh& expected = *reference.First();
    const TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CMeshList list;
        const platform::Result read = list.ReadSkn(dir.Write("odd.skn", row.bytes));
        ASSERT_TRUE(read) << read.Why();
        const CSkinMesh& mesh = *list.First();
        // The counts must agree before the bytes are compared, since memcmp reads both arrays for
        // the length of the new mesh. Comparing bytes also shows a difference in the last bit of a
        // coordinate.
        ASSERT_EQ(mesh.VertexCount(), expected.VertexCount());
        EXPECT_EQ(std::memcmp(mesh.Vertices(), expected.Vertices(),
                              sizeof(MeshVertex) * static_cast<size_t>(mesh.VertexCount())),
                  0);
    }
}

TEST(BadSknFile, PathsThatCannotBeReadTraceAndFail) {
    const TempDir dir;
    const std::string unreadable = dir.Write("locked.skn", kGood);
    chmod(unreadable.c_str(), 0);
    struct Row {
        const char* what;
        std::string path;
    };
    std::vector<Row> rows = {
        {"a missing file", (dir.Path() / "missing.skn").string()},
        {"a directory", dir.Path().string()},
        {"an empty path", ""},
    };
    // The superuser reads files whatever their mode.
    if (geteuid() != 0) {
        rows.push_back({"a file without read permission", unreadable});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The capture and the list are new for each row and made before the read, so the exact
        // count of one message belongs to this path alone.
        platform::TraceCapture trace;
        CMeshList list;
        const platform::Result read = list.ReadSkn(row.path);
        EXPECT_FALSE(read);
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(trace.Count("Could not open ascii file\n"), 1);
        EXPECT_NE(read.Why(), "");
    }
}

// What is not a regular file is refused at once, saying what it is, also a FIFO whose writer
// holds it open (a read of it would wait for ever) and a device without end.
TEST(BadSknFile, WhatIsNotARegularFileIsRefusedWithoutWaitingOnIt) {
    const TempDir dir;
    HeldFifo fifo(dir.File("m-kelo-HEAD-01.skn"));
    const BoundSocket socket(dir.File("m-kelo-HEAD-02.skn"));
    // The reason expected for this link is the one for the device it leads to, the same as for
    // /dev/zero named directly.
    std::filesystem::create_symlink("/dev/zero", dir.Path() / "m-kelo-HEAD-03.skn");
    const std::pair<std::string, const char*> rows[] = {
        {fifo.Path(), "a FIFO, not a regular file"},
        {socket.Path(), "a socket, not a regular file"},
        {dir.File("m-kelo-HEAD-03.skn"), "a character device, not a regular file"},
        {"/dev/zero", "a character device, not a regular file"},
    };
    for (const auto& [path, why] : rows) {
        SCOPED_TRACE(path);
        // The read runs on its own thread so that the test can stop waiting for it. The list lives
        // inside the task, and the outcome comes back as plain values.
        auto read = std::async(std::launch::async, [&path] {
            CMeshList list;
            const platform::Result result = list.ReadSkn(path);
            return std::make_pair(result.Ok(), result.Why());
        });
        if (read.wait_for(kWaitDeadline) != std::future_status::ready) {
            ADD_FAILURE() << "the read waited on it";
            // Closing the FIFO lets a stuck read of it reach its end; otherwise read.get() below
            // would block and hang the whole run.
            fifo.Close();
        }
        const auto [ok, reason] = read.get();
        EXPECT_FALSE(ok);
        // The whole reason must match here, not just a part of it as in ExpectRefused.
        EXPECT_EQ(reason, why);
    }
}
