// The UV layout's line colour in the settings file: its text both ways, kept beside the recent
// directories with every other line as it was, and files of earlier versions, which keep no
// colour, read as keeping none.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "app/RecentDirectories.h"
#include "app/UvLineSetting.h"

using namespace kelo;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(UvLineSetting, ReadsSixOrEightHexDigitsAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<UvLineColour> colour;
    };
    const Case cases[] = {
        {"ff800040", UvLineColour{0xFF8000, 0x40}},
        {"FF8000C0", UvLineColour{0xFF8000, 0xC0}},
        {"00000000", UvLineColour{0x000000, 0x00}},
        {"12aB34", UvLineColour{0x12AB34, 0xFF}},
        {"", std::nullopt},
        {"ff80004", std::nullopt},
        {"ff8000400", std::nullopt},
        {"ff80 040", std::nullopt},
        {"+f800040", std::nullopt},
        {"0xff8000", std::nullopt},
        {"white", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseUvLineColour(c.text), c.colour);
    }
    for (const UvLineColour colour :
         {UvLineColour{0xFF8000, 0x40}, UvLineColour{0x0A0B0C, 0xFF}, UvLineColour{0, 0}}) {
        EXPECT_EQ(ParseUvLineColour(UvLineColourText(colour)), colour);
    }
    EXPECT_EQ(UvLineColourText({0xFF8000, 0x40}), "ff800040");
}

TEST(UvLineSetting, IsKeptBesideTheRecentDirectoriesAndEveryOtherLine) {
    const TempDir config;
    // Where the configuration folder is not made yet, as on a fresh account.
    const std::string path = config.File("fresh/keloviewer.conf");
    EXPECT_EQ(ReadUvLineColour(path), std::nullopt);
    ASSERT_TRUE(SaveUvLineColour(path, {0x00FF00, 0x80}));
    EXPECT_EQ(ReadUvLineColour(path), (UvLineColour{0x00FF00, 0x80}));

    // A file an earlier version wrote: its entries and comments stay, the colour joins them,
    // and the recent directories still read and write around it.
    const std::string earlier = config.Write(
        "keloviewer.conf", "; mine\n[RecentDirectories]\nDirectory1=/skins\n[View]\nOther=1\n");
    EXPECT_EQ(ReadUvLineColour(earlier), std::nullopt);
    ASSERT_TRUE(SaveUvLineColour(earlier, {0xFF0000, 0xC0}));
    ASSERT_TRUE(SaveUvLineColour(earlier, {0x123456, 0x20}));
    EXPECT_EQ(ReadAll(earlier),
              "; mine\n[RecentDirectories]\nDirectory1=/skins\n[View]\nOther=1\n"
              "UvLineColor=12345620\n");
    RecentDirectories recent;
    recent.SetConfigPath(earlier);
    recent.Load();
    EXPECT_EQ(recent.List(), std::vector<std::string>{"/skins"});
    recent.Add(config.Path().string());
    EXPECT_EQ(ReadUvLineColour(earlier), (UvLineColour{0x123456, 0x20}));

    // A value of another form is no colour: the program's own stays, and a save replaces it.
    const std::string odd = config.Write("odd.conf", "[View]\nUvLineColor=red\n");
    EXPECT_EQ(ReadUvLineColour(odd), std::nullopt);
    ASSERT_TRUE(SaveUvLineColour(odd, {0xFFFFFF, 0xFF}));
    EXPECT_EQ(ReadAll(odd), "[View]\nUvLineColor=ffffffff\n");
}

TEST(UvLineSetting, AFileThatCannotBeReadIsNotWrittenOver) {
    const TempDir config;
    const std::string path = config.File("keloviewer.conf");
    std::filesystem::create_directory(path);
    const platform::Result saved = SaveUvLineColour(path, {0xFFFFFF, 0x80});
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.Why(), "it is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(ReadUvLineColour(path), std::nullopt);
}
