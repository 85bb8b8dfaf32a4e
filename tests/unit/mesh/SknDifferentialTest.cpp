// The fast reader against formatted stream extraction: tricky tokens in every kind of
// field, and generated files with their separators and number forms mixed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "StreamReference.h"
#include "mesh/CMeshList.h"

using namespace kelo;

namespace {

// A small valid file as tokens: F = 2, T = 3, V = 3.
const std::vector<std::string> kBase = {
    "skin",      "mesh", "1",    "faces", "2",              // 0-4
    "0",         "1",    "2",    "2",     "1",  "0",        // 5-10 faces
    "w1",        "w2",   "w3",   "w4",    "w5", "w6", "3",  // 11-17
    "0.25",      "0.5",  "0.75", "1",     "1",  "0",        // 18-23 tu tv
    "positions", "3",                                       // 24-25
    "0",         "0",    "0",    "0",     "0",  "1",  "1", "0", "0",
    "0",         "0",    "1",    "0",     "1",  "0",  "0", "0", "1"};

// One field of kBase that a test overwrites; token is its position in that list and name serves
// only in failure messages.
struct Slot {
    const char* name;
    size_t token;
    // Leaves out the token after the slot, so that a tail the number does not take can
    // stand in for the word that follows.
    bool dropNext = false;
};

// Position values fill tokens 26 to 43, so 30 is the fifth value of the first record and 43 the
// last value of the third. TokensTheStreamTakesOnlyPartOf picks its entry by index, so an entry
// added or moved before that one changes what that test covers.
const Slot kSlots[] = {
    {"first word", 0},
    {"leading integer", 2},
    {"face count", 4},
    {"face index", 6},
    {"last face index", 10},
    {"last face index glued to a word", 10, true},
    {"texture-coordinate count", 17},
    {"tu", 18},
    {"last tv", 23},
    {"last tv glued to a word", 23, true},
    {"position count", 25},
    {"position value", 30},
    {"last position value", 43},
};

// Builds the text from kBase with one space after each token. For the last tv with dropNext and
// the token 1.5abc, the text runs 1 1.5abc 3: the number takes 1.5, abc stands in for the word
// positions, and 3 is still the position count.
std::string WithToken(const Slot& slot, const std::string& token) {
    std::string text;
    for (size_t k = 0; k < kBase.size(); ++k) {
        if (slot.dropNext && k == slot.token + 1) {
            continue;
        }
        text += k == slot.token ? token : kBase[k];
        text += ' ';
    }
    return text;
}

// Makes control and non-ASCII bytes visible in failure messages: the byte 0xff comes out as the
// four characters \xff.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
            char buf[8];
            // Without the cast a negative char would widen to ffffffff. A single byte gives four
            // characters and the closing zero, which fit the buffer.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// What one read left behind, kept apart from the list so that two reads can be compared later.
// After a refusal, faces and triangles keep their empty defaults.
struct Outcome {
    int index = -1;
    std::string why;
    int faces = 0;
    std::vector<MeshVertex> triangles;
    unsigned threads = 0;
};

// Reads into a fresh list, so an accepted text gives index 0 and a refused one gives -1. The
// expectations inside apply to each caller: whatever the text, the list and the error text must
// fit the result.
Outcome Read(const std::string& text, const SknReadOptions& options) {
    CMeshList list;
    SknReport report;
    Outcome o;
    const platform::Result read = list.ReadSknBytes(text, &report, options);
    // The new mesh's place in the list, -1 for none.
    o.index = read ? static_cast<int>(list.Count()) - 1 : -1;
    o.why = read.Why();
    o.threads = report.threadsUsed;
    // Success must leave exactly one mesh and no error text; a refusal must leave no mesh and must
    // say why.
    EXPECT_EQ(list.Count(), o.index == 0 ? 1u : 0u);
    EXPECT_EQ(o.index == -1, !o.why.empty());
    // The vertices are copied because the list is local and ends with this call.
    if (const CSkinMesh* mesh = list.First()) {
        o.faces = mesh->FaceCount();
        o.triangles.assign(mesh->Vertices(), mesh->Vertices() + mesh->VertexCount());
    }
    return o;
}

// Compares bytes because == on floats would take -0 and 0 for equal. Empty vectors are settled
// first, since their data() may be null and memcmp needs valid pointers.
bool SameBits(const std::vector<MeshVertex>& a, const std::vector<MeshVertex>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(MeshVertex)) == 0);
}

// One thread, and several threads with the text cut into small chunks.
const SknReadOptions kOneThread{1, 0};
const SknReadOptions kThreeThreads{3, 0};

// Both ways must accept or refuse together and agree bit for bit on what they accept;
// the threaded read must give exactly what the single-threaded one gives.
// Returns whether the file was accepted.
bool ExpectSameAsStream(const std::string& text) {
    const std::optional<ReferenceMesh> expected = StreamReadSkn(text);
    const Outcome single = Read(text, kOneThread);
    EXPECT_EQ(single.index == 0, expected.has_value())
        << "text: \"" << Printable(text) << "\" reader says: " << single.why;
    // The threaded read is held to the single-threaded one, not to the stream, because the
    // reference carries no error text to compare.
    const Outcome threaded = Read(text, kThreeThreads);
    EXPECT_EQ(threaded.index, single.index) << Printable(text);
    EXPECT_EQ(threaded.why, single.why) << Printable(text);
    EXPECT_TRUE(SameBits(threaded.triangles, single.triangles)) << Printable(text);
    // A disagreement about acceptance has been recorded by now, and the comparisons below need a
    // mesh from both sides.
    if (single.index != 0 || !expected) {
        return false;
    }
    EXPECT_EQ(single.faces, expected->faces);
    EXPECT_TRUE(SameBits(single.triangles, expected->triangles))
        << "text: \"" << Printable(text) << "\"";
    // True means only that the text was accepted; a failed comparison above is recorded by the
    // test framework and does not change the result.
    return true;
}

// Besides malformed numbers, these sit on the edges of the types. 2147483647 is the largest 32-bit
// int and the next number no longer fits. 3.4028235e38 rounds to the largest float, while
// 3.4028236e38 overflows. 1e-40 is subnormal and 1e-46 rounds to zero. 16777217 is 2^24 + 1, the
// first whole number a float cannot hold.
const char* const kTrickyTokens[] = {"0",
                                     "2",
                                     "+1",
                                     "-0",
                                     "007",
                                     "1.5",
                                     "-.5",
                                     ".5",
                                     "5.",
                                     "1.e1",
                                     "1e5",
                                     "1E-3",
                                     "1e+2",
                                     "1.5abc",
                                     "2abc",
                                     "abc",
                                     "inf",
                                     "-inf",
                                     "nan",
                                     "NAN",
                                     "infinity",
                                     "0x10",
                                     "0x1p3",
                                     "1e",
                                     "1e+",
                                     "1e-x",
                                     "5.e",
                                     "1e5e3",
                                     "1e5.5",
                                     "1.2.3",
                                     ".",
                                     "-",
                                     "+",
                                     "+-1",
                                     "--1",
                                     ".e5",
                                     "e5",
                                     "1e39",
                                     "-1e39",
                                     "3.4028235e38",
                                     "3.4028236e38",
                                     "1e-40",
                                     "1e-46",
                                     "-1e-50",
                                     "1e0000000000000000005",
                                     "0.000000000000000000000000000000000000000000000001e48",
                                     "2147483647",
                                     "2147483648",
                                     "-2147483648",
                                     "-2147483649",
                                     "99999999999999999999",
                                     "00000000000000000000001",
                                     "16777216",
                                     "16777217",
                                     "-16777217.0",
                                     "0.16777217",
                                     "1.0000001",
                                     "0.1",
                                     "0.3",
                                     "-0.000000",
                                     "0.00000000001",
                                     "9.999999999",
                                     "123456789012345678901",
                                     "1,5",
                                     "1-2",
                                     "1+2",
                                     "\xff",
                                     "\x01",
                                     "1\x80"};

}  // namespace

// Crosses each slot with each token. The returned verdict is ignored, since a token may be fine in
// one field and wrong in another; only agreement between the readers counts.
TEST(SknDifferential, TrickyTokensInEveryField) {
    for (const Slot& slot : kSlots) {
        for (const char* token : kTrickyTokens) {
            SCOPED_TRACE(std::string(slot.name) + " <- \"" + Printable(token) + "\"");
            ExpectSameAsStream(WithToken(slot, token));
        }
    }
}

// What the stream makes of some tokens, written out, so that the reference itself is
// held to what extraction was seen to do.
TEST(SknDifferential, TokensTheStreamTakesOnlyPartOf) {
    struct Case {
        const char* token;
        bool accepted;
        float tv;  // the last tv when accepted
    };
    // In 1e5e3 the number stops before the second e and e3 becomes the next word. In 0x1p3 only
    // the 0 is taken. The token -1e-50 is used up whole, so the 3 after it serves as the word and
    // the following 0 as the position count, which is still a valid file.
    const Case cases[] = {
        {"1.5abc", true, 1.5f}, {"0x1p3", true, 0.0f}, {"1e5e3", true, 1e5f},
        {"1.2.3", true, 1.2f},  {"1,5", true, 1.0f},   {"-1e-50", true, -0.0f},
        {"+.5x", true, 0.5f},   {"inf", false, 0},     {"nan", false, 0},
        {"1e", false, 0},       {"1e+x", false, 0},    {"1e39", false, 0},
        {".", false, 0},        {"+-1", false, 0},     {"5.e", false, 0},
    };
    // This is the last tv glued to a word, where the rest of a half-read number can pass as the
    // word before the position count.
    const Slot& slot = kSlots[9];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const std::string text = WithToken(slot, c.token);
        const std::optional<ReferenceMesh> reference = StreamReadSkn(text);
        // The reference is checked against the table before the reader is checked against the
        // reference. Being fatal, this also guards the access to the reference's triangles below.
        ASSERT_EQ(reference.has_value(), c.accepted);
        ASSERT_EQ(ExpectSameAsStream(text), c.accepted);
        if (c.accepted) {
            // Vertex 2 is named by faces 0 (third) and 1 (first): triangle record 2.
            const float tv = reference->triangles[2].tv;
            // A byte comparison is needed for -1e-50, whose expected -0 would equal 0 under ==.
            EXPECT_EQ(std::memcmp(&tv, &c.tv, sizeof tv), 0) << tv;
        }
    }
}

// Valid meshes written with mixed separators and number forms, some then broken.
TEST(SknDifferential, GeneratedFiles) {
    // The fixed seed repeats the same draws on each run, so the file number in a failure trace
    // leads back to the same text.
    std::mt19937 random(20261218);
    // Gives 0 to n - 1. The argument n must be above zero, because the remainder by zero is
    // undefined.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const separators[] = {" ", "  ", "\t", "\n", "\r\n", "\v", "\f", " \n\t "};
    // Some forms lose digits, for example %.0f writes 2.75 as 3. That does no harm, because both
    // readers are compared on the written text and not on f. The 7 passed to pick must match the
    // number of forms.
    const auto number = [&](float f) {
        static const char* const forms[] = {"%g", "%.9g", "%e", "%+.3f", "%.0f", "%E", "%.2e"};
        char buf[64];
        std::snprintf(buf, sizeof buf, forms[pick(7)], static_cast<double>(f));
        return std::string(buf);
    };
    const auto integer = [&](int v) {
        // A negative value takes the plain form, since a prefix would turn -5 into +-5 or 00-5.
        switch (v < 0 ? 3 : pick(4)) {
            case 0:
                return "+" + std::to_string(v);
            case 1:
                return "00" + std::to_string(v);
            default:
                return std::to_string(v);
        }
    };
    int accepted = 0;
    for (int file = 0; file < 400; ++file) {
        // Vertices and positions are drawn apart from each other, 0 to 4 and 0 to 5, so files with
        // too few and too many positions both occur.
        const int vertices = pick(5);
        // With no vertices a face would have nothing to name, and pick(vertices) below would
        // divide by zero.
        const int faces = vertices == 0 ? 0 : pick(5);
        const int positions = pick(6);
        std::vector<std::string> tokens = {"w", "w", integer(pick(100) - 50), "w", integer(faces)};
        for (int k = 0; k < 3 * faces; ++k) {
            tokens.push_back(integer(pick(vertices)));
        }
        for (int w = 0; w < 6; ++w) {
            tokens.push_back("word" + std::to_string(w));
        }
        tokens.push_back(integer(vertices));
        for (int k = 0; k < 2 * vertices; ++k) {
            // The quotients stay within about 10.03 of zero and mostly have no short decimal form.
            tokens.push_back(number(static_cast<float>(pick(20001) - 10000) / 997.0f));
        }
        tokens.push_back("pos");
        tokens.push_back(integer(positions));
        for (int k = 0; k < 6 * positions; ++k) {
            // Scaling by 2^-40 to 2^39 spreads the magnitudes; the largest, 1000 * 2^39, is about
            // 5.5e14 and still fits the number buffer when written without an exponent.
            tokens.push_back(
                number(std::ldexp(static_cast<float>(pick(2001) - 1000), pick(80) - 40)));
        }
        // About one file in four gets a tricky token at a random place, which may also be one of
        // the words, where it does no harm.
        if (pick(4) == 0) {
            tokens[static_cast<size_t>(pick(static_cast<int>(tokens.size())))] =
                kTrickyTokens[pick(static_cast<int>(std::size(kTrickyTokens)))];
        }
        // About one token in a hundred is joined to the next. 3 and +5 still read as two numbers,
        // but 3 and 5 become 35 and shift all that follows.
        std::string text;
        for (const std::string& t : tokens) {
            text += t;
            // Signed numbers may follow with nothing between.
            text += pick(100) == 0 ? "" : separators[pick(8)];
        }
        // About one file in six is cut at a random length. The + 1 lets the cut fall at the very
        // end, which leaves the text whole.
        if (pick(6) == 0) {
            text.resize(static_cast<size_t>(pick(static_cast<int>(text.size()) + 1)));
        }
        SCOPED_TRACE(file);
        accepted += ExpectSameAsStream(text) ? 1 : 0;
    }
    // The generator must mostly make files both ways accept, or it shows little.
    EXPECT_GT(accepted, 100);
}

// Large files go through the threaded read by default; a flaw anywhere in them must give
// the single-threaded result, error text included.
TEST(SknDifferential, LargeFilesReadTheSameOnAllCores) {
    // The faces name vertices 0 to 30000: the last record, k = 59999, starts with 29999 and 30000.
    // The product k * 7919 peaks at 475132081 and so fits an int.
    std::string clean = "big mesh 1 faces 60000\n";
    for (int k = 0; k < 60000; ++k) {
        clean += std::to_string(k / 2) + " " + std::to_string(k / 2 + 1) + " " +
                 std::to_string((k * 7919) % 30001) + "\n";
    }
    // The text before the line break is exactly the six words the format wants after the faces;
    // follow, with its comma counts as one. A word more or less would shift the vertex count.
    clean += "texture coordinates follow, one per vertex\n30001\n";
    char buf[128];
    for (int k = 0; k < 30001; ++k) {
        std::snprintf(buf, sizeof buf, "%.6f %.6f\n", k / 30001.0, (k % 97) / 96.0);
        clean += buf;
    }
    // One position fewer than there are vertices, so the large file also covers a vertex left
    // without a position.
    clean += "positions 30000\n";
    // The values mix fixed decimals with exponent forms such as 1e-30, and the first record holds
    // a -0 from the negated sine.
    for (int k = 0; k < 30000; ++k) {
        std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f %.6g %.6g %.6g\n", std::sin(k * 0.01),
                      std::cos(k * 0.01), k * 1e-5, -std::sin(k * 0.01), 1e-30 * k, 0.5);
        clean += buf;
    }
    // If the text were smaller than this limit, the default options would not share it among
    // threads and the thread check below would fail.
    ASSERT_GT(clean.size(), SknReadOptions{}.parallelFromBytes);
    const size_t tail = clean.size() - 40;
    struct Case {
        const char* name;
        std::string text;
        int index;
        bool threaded;  // whether the read can be shared among threads
    };
    // Despite its name this holds the header line, so its size is the offset of the first face
    // record, 0 1 0.
    const std::string firstFace = clean.substr(0, clean.find('\n') + 1);
    // Replacing the space after the first index gives 0+1 0, which still reads as three indices.
    // Replacing that index itself gives 99999 1 0, outside the 30001 vertices. The glued float
    // overwrites 8 bytes with 8, so the length stays the same and abc lands where a number is due.
    const Case cases[] = {
        {"clean", clean, 0, true},
        {"text after the last position", clean + "trailing ### is never read", 0, true},
        {"signs glued between numbers", std::string(clean).replace(firstFace.size() + 1, 1, "+"), 0,
         false},
        {"a float glued to letters near the end",
         clean.substr(0, tail) + " 1.5abc " + clean.substr(tail + 8), -1, false},
        {"index out of range", std::string(clean).replace(firstFace.size(), 1, "99999"), -1, false},
        {"cut short", clean.substr(0, clean.size() / 2), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome single = Read(c.text, kOneThread);
        EXPECT_EQ(single.index, c.index) << single.why;
        // The default options show that size alone brings in the threads; the second set asks for
        // 16 outright.
        for (const SknReadOptions& options : {SknReadOptions{}, SknReadOptions{16, 0}}) {
            const Outcome threaded = Read(c.text, options);
            EXPECT_EQ(threaded.index, single.index);
            EXPECT_EQ(threaded.why, single.why);
            EXPECT_TRUE(SameBits(threaded.triangles, single.triangles));
            // Only the two plain texts may report more than one thread. The others must report at
            // most one, even when 16 are asked for.
            EXPECT_EQ(threaded.threads > 1, c.threaded) << threaded.threads;
        }
    }
}

// Short decimals of every length near the 24-bit edge, and ones with halfway cases in
// their last digit, must round exactly as the stream rounds them.
TEST(SknDifferential, ShortDecimalsRoundLikeTheStream) {
    std::mt19937 random(7);
    const int vertices = 4000;
    std::string text = "w w 0 w 0 a b c d e f " + std::to_string(vertices) + "\n";
    const auto decimal = [&] {
        // Values run up to 2^26, four times the 2^24 below which a float holds each whole number,
        // so many of them need rounding.
        const uint32_t m = random() % (1u << 26);
        const int fraction = static_cast<int>(random() % 12);
        std::string digits = std::to_string(m);
        // Zeros are put in front until a digit stands before the point. With m = 42 and fraction =
        // 5, four zeros give 000042 and the point goes in at 1, making 0.00042.
        if (fraction > 0) {
            digits.insert(
                0, static_cast<size_t>(std::max(0, fraction + 1 - static_cast<int>(digits.size()))),
                '0');
            digits.insert(digits.size() - static_cast<size_t>(fraction), ".");
        }
        return (random() % 2 ? "-" : "") + digits;
    };
    for (int k = 0; k < vertices; ++k) {
        text += decimal() + " " + decimal() + "\n";
    }
    text += "p " + std::to_string(vertices) + "\n";
    // Six numbers make one position record, so the line breaks after each sixth.
    for (int k = 0; k < 6 * vertices; ++k) {
        text += decimal() + (k % 6 == 5 ? "\n" : " ");
    }
    // With no faces the triangle list is empty: read the vertices through faces instead.
    std::string faces = std::to_string(vertices) + "\n";
    // Face k names vertex k three times, which brings every vertex into the compared triangle
    // list.
    for (int k = 0; k < vertices; ++k) {
        faces += std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k) + "\n";
    }
    // The search passes over the leading integer, whose 0 is followed by w, and finds the face
    // count. Only that space and 0 are replaced, so the six words stay in place after the new
    // records.
    text.replace(text.find(" 0 a b"), 2, " " + faces);
    EXPECT_TRUE(ExpectSameAsStream(text));
}
