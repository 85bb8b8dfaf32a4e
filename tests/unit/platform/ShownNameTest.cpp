// File names as they are shown: one line of valid UTF-8 whatever bytes the name holds.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/ShownName.h"

using kelo::platform::ShownName;

TEST(ShownName, EscapesWhatActsAndReplacesWhatIsNotUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.bmp", "plain.bmp"},
        {"caf\xC3\xA9.bmp", "caf\xC3\xA9.bmp"},                    // valid two-byte sequence
        {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},                  // valid four-byte sequence
        {"a\x80z", "a\xEF\xBF\xBDz"},                              // stray continuation byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short at the end
        // A second line forged after a newline, a terminal's escape sequence, the rest.
        {"m\nkelotool sheet: all good", "m\\nkelotool sheet: all good"},
        {"\x1b[2J\x1b]0;title\x07.skn", "\\x1b[2J\\x1b]0;title\\x07.skn"},
        {"a\rb\tc\x7f", "a\\rb\\tc\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\xC2\x9B"
         "31m",
         "\\u009b31m"},  // the C1 form of ESC [
        {"\xE2\x80\xAE"
         "gpj.skn",
         "\\u202egpj.skn"},  // turns the rest of the line around
        {"a\xE2\x80\xA8"
         "b",
         "a\\u2028b"},  // a line separator
        {"back\\slash", "back\\slash"},
        {"", ""},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(ShownName(bytes), shown) << bytes;
    }
}
