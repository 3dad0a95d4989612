/*
 * Checks the helpers that suggest a name for a mistyped word and those that validate or repair
 * UTF-8. The suggestions rest on jaro(): closest() scores the word against each name and returns
 * the best one if it is similar enough, so the scores in the first test explain the tips in the
 * second.
 */
#include <gtest/gtest.h>

#include "zinthctl/cli/table.hpp"
#include "zinthctl/cli/text.hpp"

namespace zinthctl::cli {
namespace {

TEST(Jaro, KnownValues) {
    EXPECT_DOUBLE_EQ(jaro("json", "json"), 1.0);
    EXPECT_DOUBLE_EQ(jaro("", ""), 1.0);
    EXPECT_DOUBLE_EQ(jaro("abc", ""), 0.0);
    // Comparison is case-sensitive, so these share no characters at all.
    EXPECT_DOUBLE_EQ(jaro("JSON", "json"), 0.0);
    // All 3 letters of "jsn" match, in order: (3/3 + 3/4 + 1) / 3 = 0.9167.
    EXPECT_NEAR(jaro("jsn", "json"), 0.9167, 1e-4);
    EXPECT_NEAR(jaro("xml", "yaml"), 0.7222, 1e-4);
    EXPECT_NEAR(jaro("MARTHA", "MARHTA"), 0.9444, 1e-4);  // one transposition
    EXPECT_NEAR(jaro("tcsh", "zsh"), 0.7222, 1e-4);
}

// One lookup and its expected result, where an empty tip means no suggestion. The names are a
// view, so the array behind them must outlive the case.
struct TipCase {
    std::string_view word;
    std::span<const std::string_view> names;
    std::optional<std::string_view> tip;
};

TEST(Tip, OffersTheMostSimilarNameAboveTheThreshold) {
    static constexpr std::string_view SUBCOMMANDS[] = {"get-contexts", "set-context",
                                                       "delete-context", "rename-context"};
    const TipCase cases[] = {
        {"jsn", OUTPUT_FORMAT_NAMES, "json"},
        {"Json", OUTPUT_FORMAT_NAMES, "json"},
        {"js", OUTPUT_FORMAT_NAMES, "json"},
        {"JSON", OUTPUT_FORMAT_NAMES, std::nullopt},
        {"YAML", OUTPUT_FORMAT_NAMES, std::nullopt},
        {"xml", OUTPUT_FORMAT_NAMES, "yaml"},
        {"parq", RESULT_FORMAT_NAMES, "parquet"},
        {"PARQUET", RESULT_FORMAT_NAMES, std::nullopt},
        {"xml", RESULT_FORMAT_NAMES, std::nullopt},
        {"tcsh", SHELL_NAMES, "zsh"},
        {"datasources", RESOURCE_WORDS, "data-sources"},
        {"remove-context", SUBCOMMANDS, "rename-context"},
    };
    // "xml" scores 0.7222 against "yaml" and is still offered, so the threshold lies below that.
    // "Json" matches on three letters, but "JSON" on none, hence no tip.
    for (const TipCase& c : cases) {
        EXPECT_EQ(closest(c.word, c.names), c.tip) << c.word;
    }
}

TEST(Tip, FirstCandidateWinsATie) {
    static constexpr std::string_view NAMES[] = {"abcx", "abcy"};
    // Both names score 0.8333, so only their order decides.
    EXPECT_EQ(closest("abcz", NAMES), "abcx");
}

TEST(Utf8, ValidAndInvalidSequences) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("東京 ok"));
    // A four-byte sequence, the longest form UTF-8 allows.
    EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xFF"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xE6\x9D"));          // truncated
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

TEST(Utf8, LossyReplacesEachInvalidSequence) {
    EXPECT_EQ(lossy_utf8("j\xFFson"), "j\xEF\xBF\xBDson");
    EXPECT_EQ(lossy_utf8("\xE6\x9D"), "\xEF\xBF\xBD");  // one truncated sequence, one mark
    // Neither byte can begin a sequence, so each gets its own mark, unlike the cut-off pair above.
    EXPECT_EQ(lossy_utf8("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(lossy_utf8("plain"), "plain");
}

}  // namespace
}  // namespace zinthctl::cli
