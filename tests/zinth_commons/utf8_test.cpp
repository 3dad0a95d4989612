/*
 * Checks the UTF-8 helpers: validation, lossy repair, decoding of one code point, trimming and
 * measuring a byte order mark. Validation and repair are tested against the same idea of an
 * invalid sequence, the longest prefix that could still have become a character. The functions
 * work on the bytes passed in and the tests share no state, so they can run in any order.
 */
#include "zinth_commons/utf8.hpp"

#include <gtest/gtest.h>

namespace zinth_commons::utf8 {
namespace {

TEST(Utf8, ValidTextPasses) {
    // The last two are edges of the valid range: U+10FFFF, the highest code point, and U+D7FF, the
    // last one before the surrogates.
    for (std::string_view text : {"", "plain", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                  "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf"}) {
        EXPECT_FALSE(validate(text).has_value()) << text;
    }
}

TEST(Utf8, ReportsTheMaximalInvalidSequence) {
    struct Case {
        std::string_view bytes;
        std::string message;
    };
    // "Invalid" means a wrong byte follows the sequence, "incomplete" that the input ends inside
    // it. After E0 the second byte must be at least A0, so E0 80 80 is wrong from its second byte
    // on and only one byte is reported. E2 82 x has two good bytes before the wrong one.
    const Case cases[] = {
        {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong lead
        {"\xf5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
        {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
        {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"x\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 1"},
        {"\xf0\x9f\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"ok\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"\xf0\x9f", "incomplete utf-8 byte sequence from index 0"},
        {"\xc3", "incomplete utf-8 byte sequence from index 0"},
    };
    for (const auto& c : cases) {
        auto error = validate(c.bytes);
        ASSERT_TRUE(error.has_value()) << c.message;
        EXPECT_EQ(error->message(), c.message);
    }
}

// Long ASCII runs are checked a word at a time: a bad byte at any place among them, or a
// sequence cut off at the end, is still found at its own index.
TEST(Utf8, FindsTheFirstInvalidByteAtAnyPlaceInALongText) {
    // Twenty-four positions put the bad byte at every place within three eight-byte words.
    for (size_t at = 0; at < 24; ++at) {
        std::string text(24, 'a');
        text[at] = '\xff';
        auto error = validate(text);
        ASSERT_TRUE(error.has_value()) << at;
        EXPECT_EQ(*error, (Utf8Error{at, 1})) << at;

        std::string cut = std::string(at, 'a') + "\xe2\x82\xac" + std::string(17, 'b') + "\xe2\x82";
        // The cut sequence starts after `at` letters, the three bytes of the euro sign and 17 more
        // letters: index 25 for `at` = 5. The empty length marks it as incomplete.
        EXPECT_EQ(validate(cut), (Utf8Error{at + 3 + 17, std::nullopt})) << at;
        // Without its last two bytes the text is whole again, so the error above came from them
        // alone.
        EXPECT_FALSE(validate(cut.substr(0, cut.size() - 2)).has_value()) << at;
    }
}

TEST(Utf8, ValidAndInvalidSequences) {
    EXPECT_TRUE(is_valid(""));
    EXPECT_TRUE(is_valid("東京 ok"));
    EXPECT_TRUE(is_valid("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid("\xFF"));
    EXPECT_FALSE(is_valid("\xC0\xAF"));          // overlong
    EXPECT_FALSE(is_valid("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(is_valid("\xE6\x9D"));          // truncated
    EXPECT_FALSE(is_valid("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

// One U+FFFD for each maximal prefix of a sequence, or for each byte that cannot start one.
TEST(Utf8, LossyReplacesEachMaximalInvalidPrefix) {
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string MARK = "\xEF\xBF\xBD";
    struct Case {
        std::string_view bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"j\xFFson", "j" + MARK + "son"},
        {"\xE6\x9D", MARK},  // one truncated sequence, one mark
        {"\xFF\xFE", MARK + MARK},
        {"a\xE2\x82"
         "b",
         "a" + MARK + "b"},
        {"\xE0\x80\x80", MARK + MARK + MARK},  // overlong: no prefix of it is valid
        {"\xF0\x9F\x98x\xC3", MARK + "x" + MARK},
        {"caf\xC3\xA9\x80", "caf\xC3\xA9" + MARK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy(c.bytes), c.expected) << c.bytes;
        // Repaired text must pass validation itself, whatever the input was.
        EXPECT_TRUE(is_valid(lossy(c.bytes)));
    }
}

TEST(Utf8, DecodesOneCodePoint) {
    struct Case {
        std::string_view bytes;
        uint32_t value;
        size_t length;
    };
    // The length is the number of bytes used, not the size of the input: C3 A9 followed by "x"
    // gives U+00E9 and 2.
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9x", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    };
    for (const auto& c : cases) {
        auto decoded = decode(c.bytes);
        ASSERT_TRUE(decoded) << c.bytes;
        EXPECT_EQ(decoded->value, c.value);
        EXPECT_EQ(decoded->length, c.length);
    }
    // Empty, misplaced, cut short, surrogate or too high: the decoder returns no value and does
    // not substitute a mark.
    for (std::string_view bad : {"", "\x80", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(decode(bad)) << bad;
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string_view text, expected;
    };
    // Trimming goes by whole code points and only at the ends. The blank inside "x y" stays, and a
    // final é keeps both of its bytes when the space after it goes.
    const Case cases[] = {
        {"  tok-123\n", "tok-123"},           {"", ""}, {" \t\r\n\v\f", ""},
        {"\xC2\xA0\xE3\x80\x80x y\t", "x y"},  // U+00A0, U+3000
        {"\xE2\x80\xA8x\xE2\x80\xAF", "x"},    // U+2028, U+202F
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},    // U+200B is not white space
        {"x\xC3\xA9 ", "x\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.expected) << c.text;
}

TEST(Utf8, MeasuresALeadingByteOrderMark) {
    struct Case {
        std::string_view text;
        size_t length;
    };
    // At most one mark is counted, and only at the very start: a doubled mark still measures 3,
    // and an incomplete one measures 0.
    const Case cases[] = {
        {"\xEF\xBB\xBFkind: x", 3},
        {"\xEF\xBB\xBF", 3},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", 3},
        {"kind: x\xEF\xBB\xBF", 0},
        {"\xEF\xBB", 0},
        {"\xEF\xBBx", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(byte_order_mark_length(c.text), c.length) << c.text;
}

}  // namespace
}  // namespace zinth_commons::utf8
