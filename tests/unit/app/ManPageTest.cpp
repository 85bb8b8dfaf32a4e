// The manual page names every key that Help > Keyboard and Mouse (F1) lists.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/CommandLine.h"
#include "app/Resources.h"

using namespace kelo;

namespace {

// The tags of the page's .TP items (the line after each .TP), with the font and quoting
// markup taken out.
std::string ItemTags() {
    std::ifstream in(KELO_MAN_PAGE);
    std::string line;
    std::string tags;
    bool tagNext = false;
    while (std::getline(in, line)) {
        if (tagNext) {
            std::string plain;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 2, "\\f") == 0 && i + 2 < line.size()) {
                    i += 2;
                } else if (line.compare(i, 2, "\\-") == 0) {
                    plain += '-';
                    ++i;
                } else if (line[i] != '"') {
                    plain += line[i];
                }
            }
            if (plain.rfind(".BR ", 0) == 0 || plain.rfind(".B ", 0) == 0) {
                plain = plain.substr(plain.find(' ') + 1);
            }
            tags += plain + "\n";
        }
        tagNext = line == ".TP";
    }
    return tags;
}

}  // namespace

TEST(ManPage, HasAnItemForEveryKeyOfTheHelp) {
    const std::string tags = ItemTags();
    ASSERT_FALSE(tags.empty()) << "no items read from " << KELO_MAN_PAGE;
    for (const res::KeyHelpRow& row : res::KeyHelp()) {
        const std::string keys = row.keys;
        size_t start = 0;
        while (start <= keys.size()) {
            size_t end = keys.find(" / ", start);
            if (end == std::string::npos) {
                end = keys.size();
            }
            const std::string key = keys.substr(start, end - start);
            EXPECT_NE(tags.find(key), std::string::npos)
                << "the manual page has no item for " << key;
            start = end + 3;
        }
    }
}

// The usage line lists every option that the option lines below it explain.
TEST(ManPage, TheUsageLineListsEveryOption) {
    const std::string usage = UsageText();
    const std::string first = usage.substr(0, usage.find('\n'));
    for (const char* option : {"--dir DIR", "--continuous", "--uncapped", "PATH"}) {
        EXPECT_NE(first.find(std::string("[") + option + "]"), std::string::npos) << first;
        EXPECT_NE(usage.find(std::string("  ") + option), std::string::npos) << option;
    }
}
