#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "ImageFiles.h"
#include "TempDir.h"
#include "framework/TextureImage.h"
#include "platform/MappedFile.h"

using namespace kelo;

namespace {

const TestImage kImage =
    TestImage::Pattern(5, 3, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x102030, 0x000000});

struct Format {
    const char* name;
    const char* extension;
    std::function<std::vector<uint8_t>(const TestImage&)> encode;
};

const Format kFormats[] = {
    {"bmp bottom-up", ".bmp", [](const TestImage& i) { return EncodeBmp(i); }},
    {"bmp top-down", ".BMP", [](const TestImage& i) { return EncodeBmp(i, true); }},
    {"tga", ".tga", [](const TestImage& i) { return EncodeTga(i); }},
    {"tga rle", ".TgA", [](const TestImage& i) { return EncodeTga(i, true); }},
};

TEST(TextureImageTest, DecodesEveryFormatTopRowFirst) {
    for (const Format& format : kFormats) {
        Image out;
        const platform::Result decoded =
            DecodeTextureImage(format.encode(kImage), format.extension, out);
        ASSERT_TRUE(decoded) << format.name << ": " << decoded.Why();
        EXPECT_EQ(out.width, kImage.width) << format.name;
        EXPECT_EQ(out.height, kImage.height) << format.name;
        EXPECT_EQ(out.rgba, kImage.rgba) << format.name;
    }
}

// Large uncompressed images are decoded in parts, a band of rows each: the bands meet
// without a seam, in both row orders, with rows that end in padding.
TEST(TextureImageTest, ALargeImageDecodedInPartsMatchesRowForRow) {
    // 2,100,001 pixels: seven colours cycle against an odd row length, so no two rows match.
    const TestImage large = TestImage::Pattern(
        1501, 1399, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x102030, 0x000000, 0x808080});
    const struct {
        const char* name;
        const char* extension;
        std::vector<uint8_t> bytes;
    } files[] = {{"bmp bottom-up", ".bmp", EncodeBmp(large)},
                 {"bmp top-down", ".bmp", EncodeBmp(large, true)},
                 {"tga", ".tga", EncodeTga(large)}};
    for (const auto& file : files) {
        Image out;
        const platform::Result decoded = DecodeTextureImage(file.bytes, file.extension, out);
        ASSERT_TRUE(decoded) << decoded.Why();
        EXPECT_EQ(out.width, large.width) << file.name;
        EXPECT_EQ(out.height, large.height) << file.name;
        EXPECT_TRUE(out.rgba == large.rgba) << file.name;
    }
}

// A file is decoded from its mapping as the decode goes, so a save that lands meanwhile must
// not give a picture of neither save: the changed file is refused and the image held before
// is kept. The change lands once the file is mapped, before its pixels are read.
TEST(TextureImageTest, AFileChangedWhileItIsReadIsRefusedAndTheImageKept) {
    const TestImage big = TestImage::Pattern(1024, 1024, {0xFF0000, 0x00FF00, 0x0000FF});
    const std::vector<uint8_t> bytes = EncodeBmp(big);
    struct Change {
        const char* what;
        std::function<void(const std::string& path, const TempDir& dir)> make;
        bool wholeAfter;  // what the next read of it finds
    };
    const Change changes[] = {
        // The pages past the new end read as zeros.
        {"cut to half", [&](const std::string& path, const TempDir&) {
             ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
         }, false},
        {"another file renamed over it", [&](const std::string& path, const TempDir& dir) {
             const std::string other =
                 dir.Write("other.bmp", std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                         bytes.size()));
             ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
         }, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        TempDir dir;
        const std::string path = dir.Write(
            "skin.bmp", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        Image out;
        const platform::Result decoded = DecodeTextureImage(EncodeBmp(kImage), ".bmp", out);
        ASSERT_TRUE(decoded) << decoded.Why();
        platform::MappedFile file;
        const platform::Result opened = file.Open(path);
        ASSERT_TRUE(static_cast<bool>(opened)) << opened.Why();
        change.make(path, dir);
        const platform::Result read = DecodeMappedTextureImage(file, ".bmp", out);
        EXPECT_FALSE(read);
        EXPECT_EQ(read.Why(), "changed while it was read");
        EXPECT_EQ(out.width, kImage.width);
        EXPECT_TRUE(out.rgba == kImage.rgba);
        // Left alone, the file is read as it is now.
        const platform::Result again = LoadTextureImage(path, out);
        EXPECT_EQ(again.Ok(), change.wholeAfter) << again.Why();
    }
}

// A 32-bit TGA keeps its alpha, and a set origin bit puts the first row at the top.
TEST(TextureImageTest, A32BitTopDownTgaKeepsItsAlpha) {
    // Two rows of two pixels, top row first: red 0x80, green 0xFF; blue 0x00, white 0x40.
    const uint8_t bgra[] = {0, 0, 255, 0x80, 0, 255, 0, 0xFF, 255, 0, 0, 0x00, 255, 255, 255, 0x40};
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    tga.insert(tga.end(), std::begin(bgra), std::end(bgra));
    Image out;
    const platform::Result decoded = DecodeTextureImage(tga, ".tga", out);
    ASSERT_TRUE(decoded) << decoded.Why();
    const std::vector<uint8_t> expected = {255, 0, 0, 0x80, 0, 255, 0, 0xFF,
                                           0, 0, 255, 0x00, 255, 255, 255, 0x40};
    EXPECT_EQ(out.rgba, expected);
}

// `tga` with a colour map of `entries` entries of `entryBits` bits put in, as some painters
// save true-colour files; nothing reads the map.
std::vector<uint8_t> WithColourMap(std::vector<uint8_t> tga, uint16_t entries, uint8_t entryBits) {
    tga[1] = 1;
    tga[3] = 0;
    tga[4] = 0;
    tga[5] = static_cast<uint8_t>(entries & 0xFF);
    tga[6] = static_cast<uint8_t>(entries >> 8);
    tga[7] = entryBits;
    std::vector<uint8_t> map(static_cast<size_t>(entries) * ((entryBits + 7) / 8));
    for (size_t i = 0; i < map.size(); ++i) {
        map[i] = static_cast<uint8_t>(0xA5 ^ i);
    }
    tga.insert(tga.begin() + 18 + tga[0], map.begin(), map.end());
    return tga;
}

// A true-colour or grey TGA, plain or run-length, with a colour map it does not use decodes
// as the same file without the map does.
TEST(TextureImageTest, AnUnusedColourMapInATgaIsSkipped) {
    // 2 x 2 grey, 8 bits, top row first, with a 3-byte image id before the pixels.
    std::vector<uint8_t> grey = {3, 0, 3, 0, 0,    0,   0,   0,   0,    0,    0,    0,   2,
                                 0, 2, 0, 8, 0x20, 'i', 'd', '!', 0x00, 0x40, 0x80, 0xFF};
    std::vector<uint8_t> rleGrey = {0, 0, 11, 0, 0, 0, 0, 0,    0,    0,
                                    0, 0, 2,  0, 2, 0, 8, 0x20, 0x83, 0x7F};
    const struct {
        const char* what;
        std::vector<uint8_t> plain;
        uint16_t entries;
        uint8_t entryBits;
    } rows[] = {
        {"type 2, 24 bits, a map of 24-bit entries", EncodeTga(kImage), 4, 24},
        {"type 10, 24 bits, a map of 32-bit entries", EncodeTga(kImage, true), 2, 32},
        {"type 2, 24 bits, a map of 15-bit entries", EncodeTga(kImage), 3, 15},
        {"type 3 with an image id", grey, 256, 24},
        {"type 11", rleGrey, 1, 16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Image expected;
        const platform::Result plain = DecodeTextureImage(row.plain, ".tga", expected);
        ASSERT_TRUE(plain) << plain.Why();
        Image out;
        const platform::Result mapped =
            DecodeTextureImage(WithColourMap(row.plain, row.entries, row.entryBits), ".tga", out);
        ASSERT_TRUE(mapped) << mapped.Why();
        EXPECT_EQ(out.width, expected.width);
        EXPECT_EQ(out.height, expected.height);
        EXPECT_EQ(out.rgba, expected.rgba);
        // The map is counted: cut into the pixels, the file is still refused.
        std::vector<uint8_t> cut = WithColourMap(row.plain, row.entries, row.entryBits);
        cut.pop_back();
        EXPECT_FALSE(DecodeTextureImage(cut, ".tga", out));
    }
}

TEST(TextureImageTest, RefusesCutOffFilesAtEveryLength) {
    // A uniform run compresses to few packets; a varied image makes many.
    for (const Format& format : kFormats) {
        const std::vector<uint8_t> whole = format.encode(kImage);
        for (size_t length = 0; length < whole.size(); ++length) {
            // Bitmap rows may end in padding that no pixel needs; the last row's padding
            // is still part of what the header promises.
            Image out;
            out.width = -1;
            const std::vector<uint8_t> cut(whole.begin(),
                                           whole.begin() + static_cast<long>(length));
            const platform::Result decoded = DecodeTextureImage(cut, format.extension, out);
            EXPECT_FALSE(decoded) << format.name << " cut to " << length << " of " << whole.size();
            EXPECT_EQ(out.width, -1);
            EXPECT_FALSE(decoded.Why().empty());
        }
    }
}

TEST(TextureImageTest, RefusesOtherFilesAndOversizeImages) {
    const std::vector<uint8_t> bmp = EncodeBmp(kImage);
    std::vector<uint8_t> wide = bmp;
    const uint32_t width = 8193;
    std::memcpy(&wide[18], &width, 4);
    std::vector<uint8_t> tall = EncodeTga(kImage);
    tall[14] = 0x01;  // height 8193 (0x2001)
    tall[15] = 0x20;
    std::vector<uint8_t> garbage(200, 0x5A);
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* extension;
    };
    const Row rows[] = {
        {"skn name", bmp, ".skn"},         {"no extension", bmp, ""},
        {"bitmap named tga", bmp, ".tga"}, {"tga named bmp", EncodeTga(kImage), ".bmp"},
        {"wider than 8192", wide, ".bmp"}, {"taller than 8192", tall, ".tga"},
        {"noise", garbage, ".bmp"},        {"empty", {}, ".tga"},
    };
    for (const Row& row : rows) {
        Image out;
        EXPECT_FALSE(DecodeTextureImage(row.bytes, row.extension, out)) << row.what;
        EXPECT_TRUE(out.rgba.empty()) << row.what;
    }
}

// A bitmap of a kind the decoder does not read says which kind it is, so that the painter
// knows what to save instead.
TEST(TextureImageTest, UnsupportedBitmapKindsAreNamedInTheReason) {
    const struct {
        uint32_t compression;
        const char* named;
    } rows[] = {{1, "RLE"}, {2, "RLE"}, {4, "JPEG"}, {5, "PNG"}, {7, "compression"}};
    for (const auto& row : rows) {
        std::vector<uint8_t> bmp = EncodeBmp(kImage);
        std::memcpy(&bmp[30], &row.compression, 4);
        Image out;
        const platform::Result decoded = DecodeTextureImage(bmp, ".bmp", out);
        const std::string& why = decoded.Why();
        EXPECT_FALSE(decoded) << row.compression;
        EXPECT_NE(why.find(row.named), std::string::npos) << why;
        EXPECT_NE(why.find("not supported"), std::string::npos) << why;
    }
}

TEST(TextureImageTest, FileNamesAndFilesOnDisk) {
    for (const char* name : {"a.bmp", "A.BMP", "dir/x.Tga", ".tga"}) {
        EXPECT_TRUE(IsTextureFileName(name)) << name;
    }
    for (const char* name : {"a.skn", "a.bmp.skn", "bmp", "a.png", ""}) {
        EXPECT_FALSE(IsTextureFileName(name)) << name;
    }
    TempDir dir;
    WriteFile(dir.File("head.TGA"), EncodeTga(kImage, true));
    Image out;
    const platform::Result read = LoadTextureImage(dir.File("head.TGA"), out);
    ASSERT_TRUE(read) << read.Why();
    EXPECT_EQ(out.rgba, kImage.rgba);
    const platform::Result missing = LoadTextureImage(dir.File("missing.bmp"), out);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.Why().empty());
}

}  // namespace
