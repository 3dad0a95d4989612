/*
 * Checks base64 encoding and decoding for the standard and URL-safe alphabets. Known pairs fix the
 * exact text in both directions, a table of malformed inputs fixes the kind and offset of each
 * error, and a round trip covers longer binary data. The decoder is strict: it accepts only text
 * that the encoder could have produced for the same alphabet.
 */
#include "zinth_commons/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zinth_commons::base64 {
namespace {

// Built from the iterator range, so zero bytes are kept and do not end the string.
std::string as_string(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(Base64, EncodesTheStandardVectors) {
    // The last pair reaches both special characters: FB FF splits into the six-bit values 62, 63
    // and 60, written as +, / and 8, with one = to fill the group.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encode(bytes), text) << text;
        auto decoded = decode(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(as_string(*decoded), bytes) << text;
    }
}

TEST(Base64, UrlSafeAlphabetHasNoPadding) {
    EXPECT_EQ(encode("\xfb\xff", Alphabet::UrlSafe), "-_8");
    EXPECT_EQ(as_string(*decode("-_8", Alphabet::UrlSafe)), "\xfb\xff");
    // The URL-safe form refuses padding instead of ignoring it, and neither alphabet accepts the
    // other's special characters.
    EXPECT_FALSE(decode("-_8=", Alphabet::UrlSafe).has_value());
    EXPECT_FALSE(decode("+/8", Alphabet::UrlSafe).has_value());
    EXPECT_FALSE(decode("-_8=", Alphabet::Standard).has_value());
}

TEST(Base64, DecodingAcceptsOnlyTheCanonicalStandardForm) {
    using K = DecodeError::Kind;
    struct Case {
        std::string text;
        std::optional<DecodeError> error;
    };
    // Padding errors point to where the padding starts or should start, so "Zg" gives 2. Length
    // errors point to the start of the group with a lone character. In "Zh==" the h is 33, binary
    // 100001, whose low four bits belong to no byte and must be zero; g, 32, is the valid form. An
    // = with data after it counts as an invalid byte.
    const Case cases[] = {
        {"Zm9v", std::nullopt},
        {"Zg==", std::nullopt},
        {"Zg", DecodeError{K::InvalidPadding, 2}},  // padding missing
        {"Zm8", DecodeError{K::InvalidPadding, 3}},
        {"Zg=", DecodeError{K::InvalidPadding, 2}},    // padding short
        {"Zm8==", DecodeError{K::InvalidPadding, 3}},  // padding too long
        {"Zm9v====", DecodeError{K::InvalidPadding, 4}},
        {"====", DecodeError{K::InvalidPadding, 0}},
        {"Z===", DecodeError{K::InvalidLength, 0}},  // one data character in a group
        {"Zm9vZ", DecodeError{K::InvalidLength, 4}},
        {"Zh==", DecodeError{K::InvalidLastSymbol, 1}},  // unused low bits set
        {"Zm9=", DecodeError{K::InvalidLastSymbol, 2}},
        {"Zm 9v", DecodeError{K::InvalidByte, 2}},  // whitespace
        {"Zm9v\n", DecodeError{K::InvalidByte, 4}},
        {"Zm9!", DecodeError{K::InvalidByte, 3}},
        {"Zm-_", DecodeError{K::InvalidByte, 2}},      // URL-safe characters
        {"Zg==Zg==", DecodeError{K::InvalidByte, 2}},  // padding in the middle
        {"Z=9v", DecodeError{K::InvalidByte, 1}},
    };
    for (const auto& c : cases) {
        auto result = decode(c.text);
        // Only acceptance is checked here; the decoded bytes are compared in the vector test.
        if (!c.error) {
            EXPECT_TRUE(result.has_value()) << c.text;
        } else {
            ASSERT_FALSE(result.has_value()) << c.text;
            EXPECT_EQ(result.error(), *c.error) << c.text;
        }
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // A step of 37 leaves a remainder of 1 when divided by 3, so sizes 0, 37 and 74 end with zero,
    // one and two leftover bytes and cover each padding case.
    for (size_t size = 0; size <= all.size(); size += 37) {
        std::string bytes = all.substr(0, size);
        for (auto alphabet : {Alphabet::Standard, Alphabet::UrlSafe}) {
            auto decoded = decode(encode(bytes, alphabet), alphabet);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(as_string(*decoded), bytes);
        }
    }
}

}  // namespace
}  // namespace zinth_commons::base64
