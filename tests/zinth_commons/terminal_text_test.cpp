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
        // the line and paragraph separators break lines as a line feed does
        {"fake\xe2\x80\xa8line", "fake\\u{2028}line"},
        {"\xe2\x80\xa9para", "\\u{2029}para"},
        {"\xe2\x80\xa7\xe2\x80\xaf", "\xe2\x80\xa7\xe2\x80\xaf"},  // U+2027, U+202F
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
}

TEST(Printable, EscapesTheBidirectionalFormattingCharacters) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    const Case cases[] = {
        {"\xd8\x9c", "\\u{61c}"},  // Arabic letter mark
        {"a\xe2\x80\x8e"
         "b\xe2\x80\x8f",
         "a\\u{200e}b\\u{200f}"},  // LRM, RLM
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\\u{202a}\\u{202b}\\u{202c}\\u{202d}"},
        {"invoice\xe2\x80\xaegpj.exe", "invoice\\u{202e}gpj.exe"},  // right-to-left override
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
        // neighbours stay: zero-width joiner, U+202F, U+2065, U+206A, Arabic letters
        {"\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"\xd8\x9b\xd8\x9d\xd8\xa7", "\xd8\x9b\xd8\x9d\xd8\xa7"},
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

TEST(Shortened, KeepsShortTextsAndCutsLongOnesWithAMark) {
    struct Case {
        std::string text;
        size_t limit;
        std::string shown;
    };
    const std::string euro = "\xe2\x82\xac";  // three bytes
    const Case cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd\u2026 (1 bytes cut)"},
        {std::string(1000, 'x'), 10, std::string(10, 'x') + "\u2026 (990 bytes cut)"},
        // The limit falls inside the euro sign: the cut goes before it.
        {"ab" + euro + "cd", 3, "ab\u2026 (5 bytes cut)"},
        {"ab" + euro + "cd", 4, "ab\u2026 (5 bytes cut)"},
        {"ab" + euro + "cd", 5, "ab" + euro + "\u2026 (2 bytes cut)"},
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 7, "\xf0\x9f\x98\x80\u2026 (4 bytes cut)"},
        // Bytes that are not UTF-8 are cut where the limit says: no sequence to keep whole.
        {"\x80\x80\x80\x80\x80\x80", 5, "\x80\x80\u2026 (4 bytes cut)"},
        {"\xff\xff\xff", 2, "\xff\xff\u2026 (1 bytes cut)"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortened(c.text, c.limit), c.shown) << c.text;
}

TEST(Shortened, TheDefaultLimitKeepsAReadableLength) {
    const std::string long_text(90000, 'L');
    const std::string shown = shortened(long_text);
    EXPECT_EQ(shown, std::string(QUOTED_TEXT_LIMIT, 'L') + "\u2026 (" +
                         std::to_string(90000 - QUOTED_TEXT_LIMIT) + " bytes cut)");
    EXPECT_EQ(shortened(std::string(QUOTED_TEXT_LIMIT, 'L')), std::string(QUOTED_TEXT_LIMIT, 'L'));
}

}  // namespace
}  // namespace zinth_commons
