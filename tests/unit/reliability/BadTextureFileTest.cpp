// Texture files that are not what their names say, cut short, or declare sizes no image
// should have. Each is loaded through the texture manager from a real file: the load
// fails with a reason, and the textures already held stay as they were.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "SpecialFiles.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "framework/TextureImage.h"
#include "framework/TextureManager.h"

using namespace kelo;

namespace {

// Builds small BMP and TGA files in memory, damages them and checks that the image loader and the
// texture manager both refuse them. Put16 and Put32 write header fields into the strings that Bmp
// and Tga make; a test then patches or shortens the result and writes it to the fixture's folder.
// The loader runs first and must leave its image empty; the manager must then give the same reason
// and not hold the new name.
void Put16(std::string& b, size_t at, uint32_t v) {
    // Bytes are overwritten in place, so at + 1 must lie inside the string. 0x1234 is stored as 34
    // 12, and bits above the lowest 16 are dropped.
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void Put32(std::string& b, size_t at, uint32_t v) {
    // The low half goes first: 100000 is 0x000186A0 and is stored as A0 86 01 00, the bytes that
    // the 100000 x 100000 row puts in by hand.
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A 24-bit bottom-up bitmap of width x height grey pixels.
std::string Bmp(int32_t width, int32_t height) {
    // Bitmap rows are padded to a multiple of four bytes. Width 3 takes 9 bytes and gets (9 + 3) /
    // 4 * 4 = 12, so Bmp(3, 3) has 36 pixel bytes and 90 in all.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    const uint32_t pixels = stride * static_cast<uint32_t>(height < 0 ? -height : height);
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, 54 + pixels);
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    return b + std::string(pixels, '\x80');
}

// A TGA header of the given image type and size, followed by `data`.
std::string Tga(uint8_t type, uint16_t width, uint16_t height, uint8_t bits,
                const std::string& data) {
    // The header bytes left at zero mean no ID text and no colour map, so the data follows the 18
    // bytes directly.
    std::string b(18, '\0');
    b[2] = static_cast<char>(type);
    Put16(b, 12, width);
    Put16(b, 14, height);
    b[16] = static_cast<char>(bits);
    return b + data;
}

std::string Rgb24(size_t pixels) {
    return std::string(pixels * 3, '\x40');
}

// Each test gets its own manager and folder, so a check of the held names sees just what that test
// loaded.
class BadTextureFile : public ::testing::Test {
protected:
    TextureManager textures;
    TempDir m_dir;
};

}  // namespace

TEST_F(BadTextureFile, RefusedWithAReasonKeepingHeldTextures) {
    std::string badMagic = Bmp(2, 2);
    badMagic[1] = 'N';
    std::string png = "\x89PNG\r\n\x1a\n" + std::string(64, '\0');
    std::string minHeight = Bmp(2, 2);
    // Patched into a finished 2 x 2 file, so the header claims a height of -2147483648 while the
    // data stays small. Negating that height does not fit in 32 signed bits.
    Put32(minHeight, 22, 0x80000000u);
    std::string negativeWidth = Bmp(2, 2);
    Put32(negativeWidth, 18, static_cast<uint32_t>(-2));
    std::string colorMapType = Tga(2, 2, 2, 24, Rgb24(4));
    colorMapType[1] = 9;
    const std::string bmp = Bmp(3, 3);
    // 0x8F starts a run of 15 + 1 = 16 pixels, but the image needs 4 x 8 = 32, so the data ends
    // halfway.
    const std::string rle = Tga(10, 4, 8, 24, "\x8F\x01\x02\x03");
    struct Row {
        const char* what;
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The oversized images carry hardly any pixel data, so their expected reason shows that the
    // size is judged before the data is found short. The empty reason in the last row accepts any
    // text that is not empty.
    const Row rows[] = {
        {"an empty bitmap", "empty.bmp", "", "not a BMP file"},
        {"a bitmap with the wrong magic", "magic.bmp", badMagic, "not a BMP file"},
        {"a PNG named .bmp", "png.bmp", png, "not a BMP file"},
        {"a bitmap named .tga", "bitmap.tga", bmp, "not a TGA file"},
        {"a TGA with an unknown colour-map type", "cmap.tga", colorMapType, "not a TGA file"},
        {"bitmap pixels cut short", "cut.bmp", bmp.substr(0, bmp.size() - 1), "truncated BMP file"},
        {"bitmap cut inside the header", "header.bmp", bmp.substr(0, 30), "truncated BMP header"},
        {"TGA pixels cut short", "cut.tga", Tga(2, 2, 2, 24, Rgb24(3)), "truncated TGA file"},
        {"run-length TGA cut short", "cut-rle.tga", rle, "truncated TGA file"},
        {"TGA header cut short", "header.tga", std::string(17, '\0'), "truncated TGA header"},
        {"a bitmap of 100000 x 100000", "huge.bmp",
         Bmp(1, 1).replace(18, 8, "\xA0\x86\x01\0\xA0\x86\x01\0", 8),
         "image larger than 8192 x 8192"},
        {"a bitmap of the most negative height", "tall.bmp", minHeight,
         "image larger than 8192 x 8192"},
        {"a bitmap of width -2", "negative.bmp", negativeWidth, "BMP with a negative width"},
        {"a TGA of 65535 x 65535", "huge.tga", Tga(2, 65535, 65535, 24, Rgb24(1)),
         "image larger than 8192 x 8192"},
        {"a bitmap of 0 x 0", "zero.bmp", Bmp(0, 0), "image without pixels"},
        {"a TGA of 0 x 4", "zero.tga", Tga(2, 0, 4, 24, ""), "image without pixels"},
        {"a TGA without image data (type 0)", "type0.tga", Tga(0, 2, 2, 24, Rgb24(4)),
         "unsupported TGA image type"},
        {"a Huffman-coded TGA (type 32)", "type32.tga", Tga(32, 2, 2, 24, Rgb24(4)),
         "unsupported TGA image type"},
        {"a TGA of 7 bits a pixel", "bits7.tga", Tga(2, 2, 2, 7, Rgb24(4)), ""},
    };

    const std::string good = m_dir.Write("good.bmp", bmp);
    ASSERT_TRUE(textures.LoadTexture(good));
    const Image* held = textures.HeldTextureImage(good);
    ASSERT_NE(held, nullptr);
    // Taken before the failing loads, to reveal a change made to the pixels behind an unchanged
    // pointer.
    const PixelBytes heldPixels = held->rgba;

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = m_dir.Write(row.name, row.bytes);
        Image image;
        const platform::Result read = LoadTextureImage(path, image);
        const std::string& why = read.Why();
        EXPECT_FALSE(read);
        EXPECT_NE(why, "");
        EXPECT_NE(why.find(row.reason), std::string::npos) << why;
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.rgba.empty());

        const platform::Result loaded = textures.LoadTexture(path, 0, 0);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(loaded.Why(), why);
        EXPECT_FALSE(textures.HasTexture(path));
        EXPECT_EQ(textures.HeldTextureImage(good), held);
        EXPECT_EQ(held->rgba, heldPixels);
    }
    // No failed load may leave a name behind, even one other than the path that was asked for.
    EXPECT_EQ(textures.TextureNames(), std::vector<std::string>{good});
}

TEST_F(BadTextureFile, AFileMendedAfterAFailedLoadLoads) {
    // A 2 x 2 image at 24 bits needs 12 bytes and three pixels give 9. The second load would fail
    // too if the manager remembered the failure under this name.
    const std::string path = m_dir.Write("head.tga", Tga(2, 2, 2, 24, Rgb24(3)));
    EXPECT_FALSE(textures.LoadTexture(path));
    m_dir.Write("head.tga", Tga(2, 2, 2, 24, Rgb24(4)));
    EXPECT_TRUE(textures.LoadTexture(path));
    const Image* image = textures.HeldTextureImage(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    // Four pixels at four bytes each, though the file stores three bytes a pixel.
    EXPECT_EQ(image->rgba.size(), 16u);
}

// Refused at once, saying what it is: also a FIFO whose writer holds it open, which a read
// would wait on for ever.
TEST_F(BadTextureFile, SpecialFilesAreRefusedWithoutWaitingOnThem) {
    const std::filesystem::path base = m_dir.Path();
    HeldFifo fifo((base / "Cfifo.bmp").string());
    const BoundSocket socket((base / "Csocket.tga").string());
    std::filesystem::create_directory(base / "Cfolder.tga");
    std::filesystem::create_symlink("/dev/zero", base / "Czero.bmp");
    const std::pair<const char*, const char*> rows[] = {
        {"Cfifo.bmp", "a FIFO, not a regular file"},
        {"Csocket.tga", "a socket, not a regular file"},
        {"Cfolder.tga", "a directory, not a regular file"},
        {"Czero.bmp", "a character device, not a regular file"},
    };
    for (const auto& [name, reason] : rows) {
        SCOPED_TRACE(name);
        const std::string path = (base / name).string();
        // Both loads run in one task, and the test thread leaves the manager alone until get() has
        // returned, so one thread at a time uses it.
        auto loaded = std::async(std::launch::async, [&] {
            Image image;
            const platform::Result read = LoadTextureImage(path, image);
            const platform::Result held = textures.LoadTexture(path, 0, 0);
            return std::make_tuple(read.Ok(), read.Why(), held.Ok(), held.Why());
        });
        if (loaded.wait_for(kWaitDeadline) != std::future_status::ready) {
            ADD_FAILURE() << "the load waited on it";
            // Ends a load stuck on the FIFO, so that get() below can return.
            fifo.Close();
        }
        const auto [ok, why, managerOk, managerWhy] = loaded.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, reason);
        EXPECT_FALSE(managerOk);
        EXPECT_EQ(managerWhy, reason);
        EXPECT_FALSE(textures.HasTexture(path));
    }
}
