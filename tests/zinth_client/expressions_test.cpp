/*
 * Pins the JSON form of expressions in both directions: what the writers give, what the readers
 * accept and the exact words of the refusals. Sample values go through a round trip, fixed strings
 * check the written form, and tables of input and expected text check the reader. In those tables
 * the expected text is either the JSON written again after reading, or the message with error: in
 * front. The last test sets reading straight from JSON text against reading through a value tree,
 * as the two treat repeated keys differently.
 */
#include <gtest/gtest.h>

#include <limits>

#include "builders.hpp"
#include "support.hpp"

namespace zinth_client {
namespace {

using test::col;
using test::list;
using test::lit;

// The fields are descending, nulls_last and maintain_order, in that order, so only descending is
// set.
constexpr SortOptions DESC{true, false, false};

// Holds at least one sample of each of the fourteen variants, with edge values among them: both
// ends of int64, the largest u32, and Over with its optional fields absent, empty and filled. A
// new variant needs a sample here to get into the round-trip test.
std::vector<Expression> every_expression() {
    return {
        {expression::StringConcat{list(col("a"), test::text("-")), ", ", true}},
        {expression::StringConcat{{}, "", false}},
        {expression::Coalesce{list(col("a"), lit(0))}},
        {expression::Coalesce{list(col("a"))}},
        {expression::Null{Expression{expression::Null{lit(1)}}}},
        {expression::BinaryExpression{BinaryOperator::Divide, col("a"), lit(2)}},
        test::fn(MathFn{math_fn::Sqrt{col("x")}}),
        test::fn(AggExpression{agg::Len{}}),
        lit(std::numeric_limits<int64_t>::min()),
        {expression::Round{col("x"), 4294967295u, RoundMode::HalfToEven}},
        {expression::RowNumber{std::numeric_limits<int64_t>::min()}},
        {expression::RowNumber{std::numeric_limits<int64_t>::max()}},
        {expression::Sort{col("x"), DESC}},
        {expression::Over{col("x"), std::nullopt, std::nullopt, WindowMapping::Explode}},
        {expression::Over{col("x"), std::vector<Expression>{},
                          std::pair{std::vector<Expression>{}, DESC}, WindowMapping::GroupsToRows}},
        {expression::Over{col("x"), list(col("p")),
                          std::pair{list(col("o"), lit(1)), SortOptions{}},
                          WindowMapping::GroupsToRows}},
        test::rules(RuleSet{{Rule{{condition::True{}}, lit(1), 5}}, lit(0)}),
        test::cond(Condition{condition::IsEmpty{col("a")}}),
        test::fn(StringFn{string_fn::Uppercase{col("s")}}),
    };
}

TEST(Expression, EveryVariantRoundTrips) {
    for (const auto& e : every_expression()) {
        // On failure the trace shows the sample's JSON, as the loop alone would not tell which one
        // failed.
        SCOPED_TRACE(codec::write_json(e));
        test::expect_round_trips(e);
    }
}

// Default-constructed values, boxed children included, are whole values: every writer writes
// them and they read back.
TEST(Expression, DefaultValuesAreWrittenAndReadBack) {
    // A default Expression holds the StringConcat alternative rather than some empty state.
    EXPECT_EQ(codec::write_json(Expression{}),
              R"({"StringConcat":{"expressions":[],"separator":"","ignore_nulls":false}})");
    // The boxed child is a full default expression too, so the payload is an object and not null,
    // which the reader would refuse.
    EXPECT_EQ(
        codec::write_json(Expression{expression::Null{}}),
        R"({"Null":{"StringConcat":{"expressions":[],"separator":"","ignore_nulls":false}}})");
    EXPECT_EQ(
        codec::write_json(Condition{}),
        R"({"Equals":[{"StringConcat":{"expressions":[],"separator":"","ignore_nulls":false}},)"
        R"({"StringConcat":{"expressions":[],"separator":"","ignore_nulls":false}},false]})");
    test::expect_round_trips(Expression{});
    test::expect_round_trips(Expression{expression::RuleSet{}});
    test::expect_round_trips(Expression{expression::StringFn{}});
    test::expect_round_trips(Condition{condition::Not{}});
}

TEST(Expression, WrittenForms) {
    // Absent optionals are written as null, not left out.
    EXPECT_EQ(
        codec::write_json(Expression{
            expression::Over{col("x"), std::nullopt, std::nullopt, WindowMapping::Explode}}),
        R"({"Over":{"input":{"Value":{"Node":"x"}},"partition_by":null,"order_by":null,"options":"Explode"}})");
    // Lists that are present but empty are written as [], distinct from null. order_by is a pair,
    // so it becomes a two-element array of the list and the options object.
    EXPECT_EQ(
        codec::write_json(Expression{expression::Over{
            col("x"), std::vector<Expression>{},
            std::pair{std::vector<Expression>{}, SortOptions{}}, WindowMapping::GroupsToRows}}),
        R"({"Over":{"input":{"Value":{"Node":"x"}},"partition_by":[],"order_by":[[],)"
        R"({"descending":false,"nulls_last":false,"maintain_order":false}],"options":"GroupsToRows"}})");
    EXPECT_EQ(codec::write_json(Expression{expression::RowNumber{-1}}),
              R"({"RowNumber":{"offset":-1}})");
    // This is 2^32 - 1, the largest value decimals can hold; going through a signed 32-bit integer
    // would turn it into -1.
    EXPECT_EQ(
        codec::write_json(
            Expression{expression::Round{col("x"), 4294967295u, RoundMode::HalfToEven}}),
        R"({"Round":{"input":{"Value":{"Node":"x"}},"decimals":4294967295,"round_mode":"HalfToEven"}})");
    EXPECT_EQ(codec::write_json(Expression{expression::StringConcat{{}, "", false}}),
              R"({"StringConcat":{"expressions":[],"separator":"","ignore_nulls":false}})");
    // The writers check nothing: an empty Coalesce is written, though it does not read back.
    EXPECT_EQ(codec::write_json(Expression{expression::Coalesce{}}), R"({"Coalesce":[]})");
    EXPECT_EQ(codec::write_json(Expression{expression::Null{Expression{expression::Null{lit(1)}}}}),
              R"({"Null":{"Null":{"Value":{"Int":1}}}})");
    EXPECT_EQ(codec::write_json_pretty(Expression{expression::RowNumber{3}}),
              "{\n  \"RowNumber\": {\n    \"offset\": 3\n  }\n}");
}

// The order and the backquotes are part of the reader's message. A variant that is added, renamed
// or moved must be changed here too, since the unknown-variant checks below build on this text.
constexpr const char* EXPRESSION_NAMES =
    "one of `StringConcat`, `Coalesce`, `Null`, `BinaryExpression`, `MathFn`, `AggExpression`, "
    "`Value`, `Round`, `RowNumber`, `Sort`, `Over`, `RuleSet`, `Condition`, `StringFn`";

TEST(Expression, ShapeRefusals) {
    const std::string unknown = std::string(", expected ") + EXPRESSION_NAMES;
    // An expression is an object with exactly one key, the variant's name. A bare string is taken
    // as a variant without payload, so a known name is refused for its kind, in words that differ
    // between Coalesce and Over, and an unknown one, wrong case included, gets the full list. Two
    // keys are refused even when each is good by itself.
    test::expect_reads<Expression>({
        {R"("Coalesce")", "error: invalid type: unit variant, expected newtype variant"},
        {R"("Over")", "error: invalid type: unit variant, expected struct variant"},
        {R"({"Coalesce":null})", "error: invalid type: null, expected a sequence"},
        {R"({"Null":null})", "error: invalid type: null, expected string or map"},
        {R"({"Sort":null})", "error: invalid type: null, expected struct variant"},
        {"{}", "error: invalid value: map, expected map with a single key"},
        {R"({"Null":{"Value":{"Int":1}},"Value":{"Int":1}})",
         "error: invalid value: map, expected map with a single key"},
        {"5", "error: invalid type: integer `5`, expected string or map"},
        {"null", "error: invalid type: null, expected string or map"},
        {"[]", "error: invalid type: sequence, expected string or map"},
        {R"("coalesce")", "error: unknown variant `coalesce`" + unknown},
        {R"({"Concat":{"expressions":[],"separator":"","ignore_nulls":false}})",
         "error: unknown variant `Concat`" + unknown},
        {R"({"StringConcat":[[],"",false]})",
         "error: invalid type: sequence, expected struct variant"},
    });
}

// A present field with a bad value is reported before a missing one: a Round with only round_mode
// Up fails on Up, not on the absent input. Missing fields are named in the order input, decimals,
// round_mode.
TEST(Expression, PayloadRefusals) {
    // The number limits are tight: 4294967296 is one above u32 and 9223372036854775808 one above
    // int64, and both are refused by value, while 2.0 is refused by type although it is whole. The
    // Sort entry shows two liberties: sort_options may be an array of its three fields, written
    // back as an object, and the unknown field x is skipped.
    test::expect_reads<Expression>({
        {R"({"Coalesce":[]})", "error: Expected vector to have at least one element"},
        {R"({"Coalesce":[{"RowNumber":{"offset":1}}]})",
         R"({"Coalesce":[{"RowNumber":{"offset":1}}]})"},
        {R"({"Coalesce":{}})", "error: invalid type: map, expected a sequence"},
        {R"({"Coalesce":[5]})", "error: invalid type: integer `5`, expected string or map"},
        {R"({"StringConcat":{"expressions":[],"separator":"","ignore_nulls":false}})",
         R"({"StringConcat":{"expressions":[],"separator":"","ignore_nulls":false}})"},
        {R"({"StringConcat":{"expressions":[],"separator":1,"ignore_nulls":false}})",
         "error: invalid type: integer `1`, expected a string"},
        {R"({"StringConcat":{"expressions":[],"separator":"","ignore_nulls":"true"}})",
         R"(error: invalid type: string "true", expected a boolean)"},
        {R"({"StringConcat":{"expressions":{},"separator":"","ignore_nulls":true}})",
         "error: invalid type: map, expected a sequence"},
        {R"({"Sort":{"input":{"RowNumber":{"offset":0}},"sort_options":[true,true,true],"x":{"bad":1}}})",
         R"({"Sort":{"input":{"RowNumber":{"offset":0}},"sort_options":{"descending":true,"nulls_last":true,"maintain_order":true}}})"},
        {R"({"Round":{}})", "error: missing field `input`"},
        {R"({"Round":{"input":{"RowNumber":{"offset":0}}}})", "error: missing field `decimals`"},
        {R"({"Round":{"input":{"RowNumber":{"offset":0}},"decimals":1}})",
         "error: missing field `round_mode`"},
        {R"({"Round":{"round_mode":"Up"}})",
         "error: unknown variant `Up`, expected `HalfAwayFromZero` or `HalfToEven`"},
        {R"({"Round":{"decimals":-1,"round_mode":"Up"}})",
         "error: invalid value: integer `-1`, expected u32"},
        {R"({"Round":{"input":{"RowNumber":{"offset":0}},"decimals":4294967296,"round_mode":"HalfToEven"}})",
         "error: invalid value: integer `4294967296`, expected u32"},
        {R"({"Round":{"decimals":2.0}})",
         "error: invalid type: floating point `2.0`, expected u32"},
        {R"({"Round":{"decimals":"2"}})", R"(error: invalid type: string "2", expected u32)"},
        {R"({"RowNumber":{"offset":9223372036854775808}})",
         "error: invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"RowNumber":{"offset":1.5}})",
         "error: invalid type: floating point `1.5`, expected i64"},
        {R"({"RowNumber":{"offset":-5}})", R"({"RowNumber":{"offset":-5}})"},
        {R"({"BinaryExpression":{"operator":"add"}})",
         "error: unknown variant `add`, expected one of `Add`, `Subtract`, `Multiply`, `Divide`"},
        {R"({"Value":"Int"})", "error: invalid type: unit variant, expected newtype variant"},
        {R"({"RuleSet":{"rules":[]}})", "error: missing field `default`"},
        {R"({"Condition":"true"})",
         "error: unknown variant `true`, expected one of `Equals`, `Less`, `LessOrEqual`, "
         "`Greater`, "
         "`GreaterOrEqual`, `Between`, `StartsWith`, `EndsWith`, `Contains`, `IsEmpty`, `True`, "
         "`False`, `And`, `Or`, `Not`"},
    });
}

TEST(Expression, OverOptionalFieldsAndOrderBy) {
    const std::string input = R"("input":{"RowNumber":{"offset":0}})";
    // The argument is put right after the input, so when it is not empty it must begin with a
    // comma.
    auto over = [&](const std::string& fields) { return R"({"Over":{)" + input + fields + "}}"; };
    const std::string none = R"("partition_by":null,"order_by":null,"options":"Explode")";
    EXPECT_EQ(test::reread<Expression>(over("")), "error: missing field `options`");
    // For partition_by and order_by, left out and given as null mean the same, and both come back
    // as explicit null; options has no such default.
    EXPECT_EQ(test::reread<Expression>(over(R"(,"options":"Explode")")), over("," + none));
    EXPECT_EQ(test::reread<Expression>(
                  over(R"(,"partition_by":null,"order_by":null,"options":"Explode")")),
              over("," + none));
    // An empty list must survive as [], or it could not be told from the absent case.
    EXPECT_EQ(test::reread<Expression>(over(R"(,"partition_by":[],"options":"Explode")")),
              over(R"(,"partition_by":[],"order_by":null,"options":"Explode")"));
    struct OrderBy {
        const char* json;
        // The bare message, without the error: prefix that reread puts in front.
        const char* error;
    };
    // The pair is read from left to right: in ["x",5] both elements are wrong and the first is
    // reported. A short array is refused with its length against the tuple size, while a third
    // element after two good ones gets a different message.
    const OrderBy cases[] = {
        {"[]", "invalid length 0, expected a tuple of size 2"},
        {"[[]]", "invalid length 1, expected a tuple of size 2"},
        {"[[],[true,true,true],5]", "invalid length 3, expected fewer elements in array"},
        {"{}", "invalid type: map, expected a tuple of size 2"},
        {R"(["x"])", R"(invalid type: string "x", expected a sequence)"},
        {R"(["x",5])", R"(invalid type: string "x", expected a sequence)"},
        {"[[],5]", "invalid type: integer `5`, expected struct SortOptions"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::error_of<Expression>(
                      over(std::string(R"(,"order_by":)") + c.json + R"(,"options":"Explode")")),
                  c.error)
            << c.json;
    }
}

TEST(Expression, NestedUnknownVariantReachesTheCallerUnchanged) {
    // Operator, left and options are valid, so the unknown variant in right is the only fault. The
    // readers around it add no path or prefix to the message.
    const std::string json =
        R"({"Over":{"input":{"BinaryExpression":{"operator":"Add","left":{"RowNumber":{"offset":1}},)"
        R"("right":{"Nope":{}}}},"options":"Explode"}})";
    EXPECT_EQ(test::error_of<Expression>(json),
              std::string("unknown variant `Nope`, expected ") + EXPRESSION_NAMES);
}

TEST(Expression, FirstFaultyEntryWins) {
    // The field input is missing from both texts, and the two bad entries only change places. The
    // one that stands first is reported, so entries are checked in the order of the input, which
    // would be lost if the keys were sorted before this check.
    EXPECT_EQ(test::error_of<Expression>(R"({"Round":{"round_mode":1,"decimals":"x"}})"),
              "invalid type: integer `1`, expected string or map");
    EXPECT_EQ(test::error_of<Expression>(R"({"Round":{"decimals":"x","round_mode":1}})"),
              R"(invalid type: string "x", expected u32)");
}

}  // namespace
}  // namespace zinth_client

namespace zinth_client {
namespace {

TEST(Expression, RepeatedFieldInJsonTextIsADuplicate) {
    // An operand expression replaces the @ before reading. The reported column counts the expanded
    // text, so an operand of another length would move the 59.
    auto value = codec::read_json_text<Expression>(test::with_operand(
        R"({"Round":{"input":@,"decimals":1,"input":@,"round_mode":"HalfToEven"}})"));
    // The test must stop here if a value came back, since the next line reads the error.
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message, "duplicate field `input` at line 1 column 59");
    // A value tree keeps the last of a repeated key, without error.
    EXPECT_EQ(test::reread<Expression>(R"({"RowNumber":{"offset":1,"offset":2}})"),
              R"({"RowNumber":{"offset":2}})");
}

}  // namespace
}  // namespace zinth_client
