#include "zinth_commons/utf8.hpp"

#include <gtest/gtest.h>

namespace zinth_commons::utf8 {
namespace {

TEST(Utf8, ValidTextPasses) {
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

}  // namespace
}  // namespace zinth_commons::utf8
