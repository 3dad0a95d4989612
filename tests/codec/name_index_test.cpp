// Looking up the declared names of a record or enumeration: each name finds its own index,
// anything else finds none, whether the names get a perfect hash or are searched in turn.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "codec/codec.hpp"
#include "codec/record.hpp"

namespace {

using codec::detail::NameIndex;

// Texts near each name: cut short, grown, one byte changed at any place, the wrong case, and
// the empty text.
std::vector<std::string> near_misses(std::string_view name) {
    std::vector<std::string> out{"", std::string(name) + "x", "x" + std::string(name)};
    if (!name.empty()) {
        std::string text(name);
        out.push_back(text.substr(0, text.size() - 1));
        out.push_back(text.substr(1));
        for (size_t at = 0; at < text.size(); ++at) {
            std::string changed = text;
            changed[at] = changed[at] == '#' ? '$' : '#';
            out.push_back(changed);
        }
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        out.push_back(upper);
    }
    return out;
}

template <size_t N>
void expect_lookups(const NameIndex<N>& index) {
    for (size_t i = 0; i < N; ++i) {
        EXPECT_EQ(index.find(index.names[i]), i) << index.names[i];
        for (const std::string& miss : near_misses(index.names[i])) {
            size_t found = index.find(miss);
            // A near miss may be another declared name; then it finds that one.
            if (found < N) {
                EXPECT_EQ(index.names[found], miss);
            } else {
                EXPECT_EQ(found, N) << miss;
            }
        }
    }
}

constexpr std::array<std::string_view, 14> VARIANTS = {
    "StringConcat",  "Coalesce", "Null",      "BinaryExpression", "MathFn",
    "AggExpression", "Value",    "Round",     "RowNumber",        "Sort",
    "Over",          "RuleSet",  "Condition", "StringFn"};
constexpr std::array<std::string_view, 6> SIMILAR = {"a", "b", "ab", "ba", "aa", "abc"};
constexpr std::array<std::string_view, 3> WITH_EMPTY = {"", "x", "input"};
// Alike in size and in their first and last four bytes: no hash of those parts them.
constexpr std::array<std::string_view, 3> ALIKE = {"abcd1wxyz", "abcd2wxyz", "abcd3wxyz"};
constexpr std::array<std::string_view, 0> NONE = {};
// Every size a name is compared at in one piece, in two words or through the library.
constexpr std::string_view LETTERS = "abcdefghijklmnopqrst";
constexpr std::array<std::string_view, 20> SIZES = [] {
    std::array<std::string_view, 20> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = LETTERS.substr(0, i + 1);
    return out;
}();

TEST(NameIndex, EachNameFindsItselfAndNothingElseFindsAName) {
    constexpr NameIndex<14> variants(VARIANTS);
    constexpr NameIndex<6> similar(SIMILAR);
    constexpr NameIndex<3> with_empty(WITH_EMPTY);
    constexpr NameIndex<3> alike(ALIKE);
    constexpr NameIndex<0> none(NONE);
    constexpr NameIndex<20> sizes(SIZES);
    EXPECT_NE(variants.multiplier, 0u);
    EXPECT_EQ(alike.multiplier, 0u);  // searched in turn
    expect_lookups(variants);
    expect_lookups(similar);
    expect_lookups(with_empty);
    expect_lookups(alike);
    expect_lookups(sizes);
    EXPECT_EQ(none.find("a"), 0u);
    EXPECT_EQ(none.find(""), 0u);
    // Usable at compile time too.
    static_assert(variants.find("Over") == 10);
    static_assert(alike.find("abcd2wxyz") == 1 && alike.find("abcd4wxyz") == 3);
}

// Fields whose names no hash parts still read into the right members, through a read.
struct Alike {
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
};

}  // namespace

template <>
struct codec::Schema<Alike> : codec::Record<Alike, "Alike", codec::Def<"abcd1wxyz", &Alike::first>,
                                            codec::Def<"abcd2wxyz", &Alike::second>,
                                            codec::Def<"abcd3wxyz", &Alike::third>> {};

namespace {

TEST(NameIndex, FieldsAlikeInTheirHashedBytesReadIntoTheirOwnMembers) {
    auto read = codec::read_json_text<Alike>(
        R"({"abcd3wxyz":3,"abcd4wxyz":9,"abcd1wxyz":1,"abcd2wxyz":2})");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->first, 1);
    EXPECT_EQ(read->second, 2);
    EXPECT_EQ(read->third, 3);
    auto repeated = codec::read_json_text<Alike>(R"({"abcd2wxyz":1,"abcd2wxyz":2})");
    ASSERT_FALSE(repeated.has_value());
    EXPECT_EQ(repeated.error().message, "duplicate field `abcd2wxyz` at line 1 column 16");
}

}  // namespace
