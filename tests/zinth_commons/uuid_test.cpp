/*
 * Checks parse_uuid and Uuid::to_string against each other through fixed texts. Accepted spellings
 * are parsed and written back to the one canonical form, a hand-filled array of bytes is written
 * directly, and refused texts must give an exact error message.
 */
#include "zinth_commons/uuid.hpp"

#include <gtest/gtest.h>

namespace zinth_commons {
namespace {

constexpr std::string_view CANONICAL = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, ReadsTheFourTextFormsInEitherCase) {
    for (std::string_view text :
         {"67E55044-10B1-426F-9247-BB680E5FE0C8", "67e5504410b1426f9247bb680e5fe0c8",
          "67E5504410B1426F9247BB680E5FE0C8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
          "{67E55044-10b1-426f-9247-bb680e5fe0c8}",
          "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
        // The six texts cover bare, hyphenated, braced and urn forms. Letter case is lost on the
        // way through, so each of them is written back in lower case with hyphens.
        auto uuid = parse_uuid(text);
        ASSERT_TRUE(uuid) << text << ": " << uuid.error();
        EXPECT_EQ(uuid->to_string(), CANONICAL) << text;
    }
}

TEST(Uuid, WritesEveryByteInOrder) {
    Uuid uuid;
    // Multiples of 17 give bytes with two equal hex digits: 1 becomes 11 and 15 becomes 255, or
    // ff, the largest that fits. A swapped or skipped byte therefore shows in the text.
    for (size_t i = 0; i < uuid.bytes.size(); ++i) uuid.bytes[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ(uuid.to_string(), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(Uuid{}.to_string(), "00000000-0000-0000-0000-000000000000");
}

struct Refused {
    std::string_view text;
    std::string_view message;
};

TEST(Uuid, RefusesOtherTextsSayingWhy) {
    // Length is judged first, then layout and digits. Positions count from 1 over the whole text,
    // wrapper included: the `x` in the braced case is at 37 because the brace takes position 1.
    // The `1` reported at 9 stands where the first hyphen belongs, after eight digits.
    for (const Refused& c : std::initializer_list<Refused>{
             {"", "invalid length: expected 32, 36, 38 or 45 characters, found 0"},
             {"123", "invalid length: expected 32, 36, 38 or 45 characters, found 3"},
             {"67e55044-10b1-426f-9247-bb680e5fe0c",
              "invalid length: expected 32, 36, 38 or 45 characters, found 35"},
             {"g7e5504410b1426f9247bb680e5fe0c8",
              "invalid character: expected [0-9a-fA-F], found `g` at 1"},
             {"67e55044-10b1-426f-9247-bb680e5fe0cz",
              "invalid character: expected [0-9a-fA-F], found `z` at 36"},
             {"67e5504410b1-426f-9247-bb680e5fe0c8-",
              "invalid group layout: expected `-` at 9, found `1`"},
             {"{67e55044-10b1-426f-9247-bb680e5fe0c8)",
              "invalid braces: expected the hyphenated form between `{` and `}`"},
             {"{67e55044-10b1-426f-9247-bb680e5fe0cx}",
              "invalid character: expected [0-9a-fA-F], found `x` at 37"},
             {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
              "invalid prefix: expected `urn:uuid:` before the hyphenated form"},
             {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c\n",
              "invalid character: expected [0-9a-fA-F], found `\\x0a` at 45"},
         }) {
        auto uuid = parse_uuid(c.text);
        ASSERT_FALSE(uuid) << c.text;
        EXPECT_EQ(uuid.error(), c.message) << c.text;
    }
}

}  // namespace
}  // namespace zinth_commons
