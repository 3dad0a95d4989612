#include "zinth_commons/terminal_text.hpp"

#include <gtest/gtest.h>

namespace zinth_commons {
namespace {

TEST(Printable, EscapesEveryControlCharacter) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"back\\slash", "back\\slash"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string_view("nul\0end", 7), "nul\\0end"},
        {"\x1b]0;pwned\x07", "\\u{1b}]0;pwned\\u{7}"},  // window title
        {"\x1b[2J\x1b[H", "\\u{1b}[2J\\u{1b}[H"},       // clear screen
        {"\x01\x1f\x7f", "\\u{1}\\u{1f}\\u{7f}"},
        {"\xc2\x80\xc2\x9b\xc2\x9f", "\\u{80}\\u{9b}\\u{9f}"},  // C1, CSI included
        {"\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},               // just past C1: printable
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
}

TEST(Printable, EscapesBytesThatAreNotUtf8AndKeepsWhatFollows) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    const Case cases[] = {
        {"\x9b"
         "31m",
         "\\x{9b}31m"},  // a lone 8-bit CSI
        {"a\xff\xfe"
         "b",
         "a\\x{ff}\\x{fe}b"},
        {"x\xe2\x82", "x\\x{e2}\\x{82}"},  // cut short at the end
        {"\xe2\x82\n", "\\x{e2}\\x{82}\\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace zinth_commons
