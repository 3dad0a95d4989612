/*
 * Checks the parts of the commands that work without a server: laying out a description as text,
 * judging the answer to a delete prompt, merging parameters given as key=value, and mapping a
 * result format to a media type. Each test calls one function directly and compares its result.
 */
#include <gtest/gtest.h>

#include "api_types/calculation.hpp"
#include "zinthctl/commands/calculate.hpp"
#include "zinthctl/commands/delete.hpp"
#include "zinthctl/commands/describe.hpp"

namespace zinthctl::commands {
namespace {

// Keys are padded to 15 columns plus one space; a longer key is kept whole and still gets its
// space. The block's CRLF endings become plain newlines, and its final newline adds no blank line.
TEST(DescribeView, KeysArePaddedAndBlockLinesIndented) {
    describe::View view{
        "DataView",
        "v1",
        {{"Tenant", "t1"}, {"A key longer than 15", "x"}},
        std::pair{std::string_view("Definition"), std::string("{\r\n  \"a\": 1\n}\n")}};
    EXPECT_EQ(describe::print_describe(view),
              "DataView: v1\n"
              "  Tenant          t1\n"
              "  A key longer than 15 x\n"
              "Definition:\n"
              "  {\n"
              "    \"a\": 1\n"
              "  }\n");
}

// A newline inside a field is escaped too, so a value cannot fake a further line of output.
TEST(DescribeView, ServerTextCannotDriveTheTerminal) {
    describe::View view{"Tenant", "t\x1b[2J", {{"Display Name", "a\nb"}}, std::nullopt};
    EXPECT_EQ(describe::print_describe(view), "Tenant: t\\u{1b}[2J\n  Display Name    a\\nb\n");
}

// Trimming covers Unicode spaces, here U+00A0 and U+3000. The last refused answer is the Cyrillic
// letter that looks like y.
TEST(DeleteAnswer, OnlyOneYConfirmsWhateverWhiteSpaceSurroundsIt) {
    for (std::string_view yes : {"y", "Y", " y \n", "\ty\r\n", "\xC2\xA0y\xE3\x80\x80"}) {
        EXPECT_TRUE(delete_::confirms(yes)) << yes;
    }
    for (std::string_view no : {"", "\n", "n", "yes", "yy", "y y", "\xD1\x83"}) {
        EXPECT_FALSE(delete_::confirms(no)) << no;
    }
}

// Entries split at the first "=", so "f=a=b" gives "a=b". "1 2" is two JSON values and therefore
// stays text. The merge changes params in place, and the null under "a" is replaced.
TEST(CalculateParams, SetValuesAreJsonWhenTheyAreOneJsonValueAndTextOtherwise) {
    api_types::CalculationParams params;
    params.insert_or_assign("a", zinth_client::JsonValue());
    auto merged = calculate::merge_params(
        params, std::nullopt,
        {"a=1", "b=[1, {\"c\": null}]", "c= \"q\" ", "d=1 2", "e=", "=x", "f=a=b"});
    ASSERT_TRUE(merged);
    std::string written;
    codec::JsonWriter writer(written, false);
    codec::write(params, writer);
    EXPECT_EQ(written, R"({"":"x","a":1,"b":[1,{"c":null}],"c":"q","d":"1 2","e":"","f":"a=b"})");

    auto refused = calculate::merge_params(params, std::nullopt, {"g=1", "novalue"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "missing argument: invalid --set format: novalue (expected key=value)");
}

TEST(CalculateParams, EachResultFormatAsksForItsMediaType) {
    EXPECT_EQ(calculate::accept_of(cli::ResultFormat::Table), "text/plain");
    EXPECT_EQ(calculate::accept_of(cli::ResultFormat::Json), "application/json");
    EXPECT_EQ(calculate::accept_of(cli::ResultFormat::Csv), "text/csv");
    EXPECT_EQ(calculate::accept_of(cli::ResultFormat::Parquet), "application/parquet");
}

}  // namespace
}  // namespace zinthctl::commands
