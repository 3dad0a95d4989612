/*
 * Checks the JSON text, the reading errors and the debug text of the string, math and aggregate
 * function types and of the group-by aggregations. Each type has a round-trip test, which writes
 * sample values and reads them back, and a reading test, which runs a table of inputs and compares
 * either the rewritten JSON or the exact error. Function values also go through test::fn, which
 * covers their place inside an enclosing expression. Two more tests fix the compact and indented
 * debug text. Some sample arrays are read by index as well, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "builders.hpp"
#include "support.hpp"
#include "zinth_client/aggregation.hpp"

namespace zinth_client {
namespace {

using test::col;
using test::lit;

TEST(StringFn, EveryVariantRoundTrips) {
    // ReplaceN appears twice to cover n both present and absent and literal both true and false.
    // The second one must stay at index 4, because the text check after the loop picks it by
    // position.
    const StringFn fns[] = {
        {string_fn::Zfill{col("s"), lit(5)}},
        {string_fn::Uppercase{col("s")}},
        {string_fn::Lowercase{col("s")}},
        {string_fn::ReplaceN{col("s"), test::text("a"), test::text("b"), true, -1}},
        {string_fn::ReplaceN{col("s"), test::text("a"), test::text("b"), false, std::nullopt}},
        {string_fn::StripChars{col("s"), test::text(" ")}},
        {string_fn::StripCharsEnd{col("s"), test::text(" ")}},
        {string_fn::StripCharsStart{col("s"), test::text(" ")}},
        {string_fn::StripPrefix{col("s"), test::text("x")}},
        {string_fn::StripSuffix{col("s"), test::text("y")}},
    };
    for (const auto& f : fns) {
        SCOPED_TRACE(codec::write_json(f));
        test::expect_round_trips(f);
        // Wrapping adds one outer key, so Uppercase then travels as {"StringFn":{"Uppercase":...}}
        // and is read through that level too.
        test::expect_round_trips(test::fn(f));
    }
    // An empty n is written as null rather than left out, and the fields keep the order input,
    // pattern, value, literal, n. A column built from one name is written as the bare string "s",
    // not as a pair.
    EXPECT_EQ(
        codec::write_json(test::fn(fns[4])),
        R"({"StringFn":{"ReplaceN":{"input":{"Value":{"Node":"s"}},"pattern":{"Value":{"String":"a"}},)"
        R"("value":{"Value":{"String":"b"}},"literal":false,"n":null}}})");
}

TEST(StringFn, Reading) {
    const std::string unknown =
        ", expected one of `Zfill`, `Uppercase`, `Lowercase`, `ReplaceN`, `StripChars`, "
        "`StripCharsEnd`, `StripCharsStart`, `StripPrefix`, `StripSuffix`";
    // Each row pairs an input with the JSON it rewrites to or with an error; @ stands for an
    // operand on both sides. Field types are checked as fields are met, so {"literal":5} fails on
    // the 5 although input is absent too. Absent fields of ReplaceN are reported afterwards, in
    // the order input, pattern, value, literal, while an absent n comes back as null. Unknown
    // fields are skipped. An n of 9223372036854775808 is one above the i64 maximum.
    test::expect_reads<StringFn>({
        {R"("Uppercase")", "error: invalid type: unit variant, expected newtype variant"},
        {R"("StripPrefix")", "error: invalid type: unit variant, expected struct variant"},
        {R"({"Lowercase":null})", "error: invalid type: null, expected string or map"},
        {R"({"Zfill":null})", "error: invalid type: null, expected struct variant"},
        {R"({"StripSuffix":[@,@]})", "error: invalid type: sequence, expected struct variant"},
        {R"({"Zfill":{"input":@,"len":5}})",
         "error: invalid type: integer `5`, expected string or map"},
        {R"({"Zfill":{"input":@,"len":{"Value":{"Int":5}}}})",
         R"({"Zfill":{"input":@,"len":{"Value":{"Int":5}}}})"},
        {R"({"ReplaceN":{}})", "error: missing field `input`"},
        {R"({"ReplaceN":{"input":@}})", "error: missing field `pattern`"},
        {R"({"ReplaceN":{"input":@,"pattern":@}})", "error: missing field `value`"},
        {R"({"ReplaceN":{"input":@,"pattern":@,"value":@}})", "error: missing field `literal`"},
        {R"({"ReplaceN":{"input":@,"pattern":@,"value":@,"literal":true}})",
         R"({"ReplaceN":{"input":@,"pattern":@,"value":@,"literal":true,"n":null}})"},
        {R"({"ReplaceN":{"literal":5}})", "error: invalid type: integer `5`, expected a boolean"},
        {R"({"ReplaceN":{"literal":null}})", "error: invalid type: null, expected a boolean"},
        {R"({"ReplaceN":{"literal":"true"}})",
         R"(error: invalid type: string "true", expected a boolean)"},
        {R"({"ReplaceN":{"input":@,"pattern":@,"value":@,"literal":true,"n":-9223372036854775808}})",
         R"({"ReplaceN":{"input":@,"pattern":@,"value":@,"literal":true,"n":-9223372036854775808}})"},
        {R"({"ReplaceN":{"n":9223372036854775808}})",
         "error: invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"ReplaceN":{"n":2.0}})", "error: invalid type: floating point `2.0`, expected i64"},
        {R"({"ReplaceN":{"n":"2"}})", R"(error: invalid type: string "2", expected i64)"},
        {R"({"StripChars":{"input":@,"chars":@,"prefix":[1]}})",
         R"({"StripChars":{"input":@,"chars":@}})"},
        {R"({"StripPrefix":{"input":@,"chars":@}})", "error: missing field `prefix`"},
        {R"({"Zfill":{"input":@,"len":@,"n":"x"}})", R"({"Zfill":{"input":@,"len":@}})"},
        {R"("zfill")", "error: unknown variant `zfill`" + unknown},
        {R"({"Replacen":{}})", "error: unknown variant `Replacen`" + unknown},
        {R"({"0":{}})", "error: unknown variant `0`" + unknown},
        {"0", "error: invalid type: integer `0`, expected string or map"},
    });
}

TEST(MathFn, EveryVariantRoundTrips) {
    // The negative fractional base shows that the codec makes no check of the mathematical domain.
    // The second Rank seed is the largest uint64_t, which a path through a signed integer or a
    // double would not keep.
    const MathFn fns[] = {
        {math_fn::Abs{col("x")}},
        {math_fn::NaturalLog{col("x")}},
        {math_fn::Exp{col("x")}},
        {math_fn::Log{col("x"), 10.0}},
        {math_fn::Log{col("x"), -0.5}},
        {math_fn::Pow{col("x"), lit(2)}},
        {math_fn::Sqrt{col("x")}},
        {math_fn::Sin{col("x")}},
        {math_fn::Cos{col("x")}},
        {math_fn::Tan{col("x")}},
        {math_fn::ArcSin{col("x")}},
        {math_fn::ArcCos{col("x")}},
        {math_fn::ArcTan{col("x")}},
        {math_fn::Rank{col("x"), {RankMethod::Dense, true}, std::nullopt}},
        {math_fn::Rank{col("x"), {RankMethod::Random, false}, 18446744073709551615ULL}},
    };
    for (const auto& f : fns) {
        SCOPED_TRACE(codec::write_json(f));
        test::expect_round_trips(f);
        test::expect_round_trips(test::fn(f));
    }
    EXPECT_EQ(
        codec::write_json(MathFn{math_fn::Rank{col("x"), {RankMethod::Min, false}, std::nullopt}}),
        R"({"Rank":{"input":{"Value":{"Node":"x"}},"rank_options":{"method":"Min","descending":false},"seed":null}})");
    // JSON has no NaN, so it is written as null. Reading refuses null for base, as the next test
    // shows, so a NaN base cannot round trip and has no place in the array above.
    EXPECT_EQ(codec::write_json(MathFn{math_fn::Log{col("x"), std::nan("")}}),
              R"({"Log":{"input":{"Value":{"Node":"x"}},"base":null}})");
}

TEST(MathFn, Reading) {
    const std::string unknown =
        ", expected one of `Abs`, `NaturalLog`, `Exp`, `Log`, `Pow`, `Sqrt`, `Sin`, `Cos`, `Tan`, "
        "`ArcSin`, `ArcCos`, `ArcTan`, `Rank`";
    // An integer base is accepted and becomes a double, so 10 is rewritten as 10.0, but a seed of
    // 1.0 or 1e3 is refused even though it is whole. The rank_options may come as an array in
    // field order, such as ["Max",false], and are rewritten as an object, whereas the variant Log
    // itself refuses an array. A seed of -1 has the right type but lies outside u64, hence invalid
    // value.
    test::expect_reads<MathFn>({
        {R"("Sqrt")", "error: invalid type: unit variant, expected newtype variant"},
        {R"("Log")", "error: invalid type: unit variant, expected struct variant"},
        {R"({"Abs":null})", "error: invalid type: null, expected string or map"},
        {R"({"Log":{"input":@,"base":10}})", R"({"Log":{"input":@,"base":10.0}})"},
        {R"({"Log":{"input":@,"base":"10"}})", R"(error: invalid type: string "10", expected f64)"},
        {R"({"Log":{"input":@,"base":null}})", "error: invalid type: null, expected f64"},
        {R"({"Log":[@,2]})", "error: invalid type: sequence, expected struct variant"},
        {R"({"Pow":"x"})", R"(error: invalid type: string "x", expected struct variant)"},
        {R"({"Log":{}})", "error: missing field `input`"},
        {R"({"Log":{"input":@}})", "error: missing field `base`"},
        {R"({"Log":{"input":@,"base":2,"power":{"bad":[]}}})", R"({"Log":{"input":@,"base":2.0}})"},
        {R"({"Pow":{"input":@}})", "error: missing field `power`"},
        {R"({"Rank":{"input":@}})", "error: missing field `rank_options`"},
        {R"({"Rank":{"input":@,"rank_options":["Max",false]}})",
         R"({"Rank":{"input":@,"rank_options":{"method":"Max","descending":false},"seed":null}})"},
        {R"({"Rank":{"input":@,"rank_options":["Max",false],"seed":0}})",
         R"({"Rank":{"input":@,"rank_options":{"method":"Max","descending":false},"seed":0}})"},
        {R"({"Rank":{"seed":-1}})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"Rank":{"seed":1.0}})", "error: invalid type: floating point `1.0`, expected u64"},
        {R"({"Rank":{"seed":1e3}})", "error: invalid type: floating point `1000.0`, expected u64"},
        {R"({"Rank":{"seed":"1"}})", R"(error: invalid type: string "1", expected u64)"},
        {R"({"Rank":{"rank_options":{"descending":true}}})", "error: missing field `method`"},
        {R"("abs")", "error: unknown variant `abs`" + unknown},
        {R"({"Log10":@})", "error: unknown variant `Log10`" + unknown},
        {R"("ARCSIN")", "error: unknown variant `ARCSIN`" + unknown},
    });
}

TEST(AggExpression, EveryVariantRoundTrips) {
    // Four shapes are covered: Min and Max carry named fields, Count, StandardDeviation and
    // Variance carry two positional elements, Len carries nothing, and the rest carry one
    // expression. The 0 and 255 are the ends of the uint8_t range.
    const AggExpression aggs[] = {
        {agg::Min{col("x"), false}},    {agg::Max{col("x"), true}},
        {agg::First{col("x")}},         {agg::Last{col("x")}},
        {agg::Sum{col("x")}},           {agg::Product{col("x")}},
        {agg::Count{col("x"), true}},   {agg::Mean{col("x")}},
        {agg::Median{col("x")}},        {agg::StandardDeviation{col("x"), 0}},
        {agg::Variance{col("x"), 255}}, {agg::Len{}},
        {agg::NUnique{col("x")}},
    };
    for (const auto& a : aggs) {
        SCOPED_TRACE(codec::write_json(a));
        test::expect_round_trips(a);
        test::expect_round_trips(test::fn(a));
    }
    // With no payload, Len is written as a bare string instead of an object with one key.
    EXPECT_EQ(codec::write_json(AggExpression{agg::Len{}}), R"("Len")");
    EXPECT_EQ(codec::write_json(AggExpression{agg::StandardDeviation{col("x"), 0}}),
              R"({"StandardDeviation":[{"Value":{"Node":"x"}},0]})");
    EXPECT_EQ(codec::write_json(AggExpression{agg::Min{col("x"), false}}),
              R"({"Min":{"input":{"Value":{"Node":"x"}},"propagate_nans":false}})");
}

TEST(AggExpression, Reading) {
    const std::string unknown =
        ", expected one of `Min`, `Max`, `First`, `Last`, `Sum`, `Product`, `Count`, `Mean`, "
        "`Median`, `StandardDeviation`, `Variance`, `Len`, `NUnique`";
    // Len also accepts null as its payload and is rewritten to the bare string. For the positional
    // variants, [] is reported as null, [@] as length 1 and a third element as length 3. A wrong
    // element is met before a missing one, so {"Count":[5]} complains about the 5. An object
    // naming a variant needs exactly one key, so {} and an object with two keys give the same
    // error. The number 1 is not taken for a boolean, and 256 is one past the u8 range.
    test::expect_reads<AggExpression>({
        {R"("Len")", R"("Len")"},
        {R"({"Len":null})", R"("Len")"},
        {R"({"Len":1})", "error: invalid type: integer `1`, expected unit"},
        {R"({"Len":{}})", "error: invalid type: map, expected unit"},
        {R"("First")", "error: invalid type: unit variant, expected newtype variant"},
        {R"("Count")", "error: invalid type: unit variant, expected tuple variant"},
        {R"("Min")", "error: invalid type: unit variant, expected struct variant"},
        {R"({"Count":[]})",
         "error: invalid type: null, expected tuple variant AggExpression::Count"},
        {R"({"Variance":[]})",
         "error: invalid type: null, expected tuple variant AggExpression::Variance"},
        {R"({"Count":[@]})",
         "error: invalid length 1, expected tuple variant AggExpression::Count with 2 elements"},
        {R"({"StandardDeviation":[@]})",
         "error: invalid length 1, expected tuple variant AggExpression::StandardDeviation with 2 "
         "elements"},
        {R"({"Count":[@,true,1]})", "error: invalid length 3, expected fewer elements in array"},
        {R"({"Count":[5]})", "error: invalid type: integer `5`, expected string or map"},
        {R"({"Count":{"input":@}})", "error: invalid type: map, expected tuple variant"},
        {R"({"Min":[@,true]})", "error: invalid type: sequence, expected struct variant"},
        {R"({"StandardDeviation":[@,255]})", R"({"StandardDeviation":[@,255]})"},
        {R"({"Variance":[@,256]})", "error: invalid value: integer `256`, expected u8"},
        {R"({"Variance":[@,-1]})", "error: invalid value: integer `-1`, expected u8"},
        {R"({"Variance":[@,1.0]})", "error: invalid type: floating point `1.0`, expected u8"},
        {R"({"Count":[@,1]})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"Count":[@,null]})", "error: invalid type: null, expected a boolean"},
        {R"({"Count":[@,"true"]})", R"(error: invalid type: string "true", expected a boolean)"},
        {R"({"Min":{}})", "error: missing field `input`"},
        {R"({"Min":{"propagate_nans":true}})", "error: missing field `input`"},
        {R"({"Min":{"input":@}})", "error: missing field `propagate_nans`"},
        {R"({"Min":{"input":@,"propagate_nans":true,"x":[]}})",
         R"({"Min":{"input":@,"propagate_nans":true}})"},
        {R"({"Sum":@,"Mean":@})", "error: invalid value: map, expected map with a single key"},
        {"{}", "error: invalid value: map, expected map with a single key"},
        {"4", "error: invalid type: integer `4`, expected string or map"},
        {R"("nunique")", "error: unknown variant `nunique`" + unknown},
    });
}

// Builds a Sum from a single name, which the reference uses as node and as column alike; the
// indented debug text below shows both as s.
Aggregation plain(const char* column) {
    return {aggregation::Sum{ValueNodeRef(column)}};
}

TEST(Aggregation, EveryVariantRoundTrips) {
    // The two constructors lead to two JSON forms: a is written as ["n","a"] and w as the string
    // "w".
    ValueNodeRef a(NodeName("n"), ColumnName("a"));
    ValueNodeRef w("w");
    // Both reference forms take a turn as value and as weight. Indexes 3 and 6 are used below.
    const Aggregation aggs[] = {
        {aggregation::Sum{a}},
        {aggregation::Avg{w}},
        {aggregation::Median{a}},
        {aggregation::WeightedSum{a, w}},
        {aggregation::WeightedAvg{w, a}},
        {aggregation::WeightedMedian{a, a}},
        {aggregation::Unique{w}},
    };
    for (const auto& g : aggs) {
        SCOPED_TRACE(codec::write_json(g));
        test::expect_round_trips(g);
    }
    // A writer and a reader that both swapped value and weight would still round trip, so the
    // exact text is fixed as well.
    EXPECT_EQ(codec::write_json(aggs[3]), R"({"WeightedSum":{"value":["n","a"],"weight":"w"}})");
    EXPECT_EQ(codec::write_json(aggs[6]), R"({"Unique":"w"})");
    test::expect_round_trips(std::vector<Aggregation>(std::begin(aggs), std::end(aggs)));
}

TEST(Aggregation, Reading) {
    const std::string unknown =
        ", expected one of `Sum`, `Avg`, `Median`, `WeightedSum`, `WeightedAvg`, `WeightedMedian`, "
        "`Unique`";
    // A reference is either one string or an array of two strings. The other forms tried below
    // fail as a whole with this one message, so a number and an array of three names give the same
    // error.
    const char* raw = "error: data did not match any variant of untagged enum Raw";
    // A reference is checked as soon as it is met, so {"value":5} reports the bad reference and
    // not the absent weight. When both fields are absent, value is the one reported. Variant names
    // match by exact case, so sum and weightedSum are unknown.
    test::expect_reads<Aggregation>({
        {R"("Sum")", "error: invalid type: unit variant, expected newtype variant"},
        {R"("WeightedSum")", "error: invalid type: unit variant, expected struct variant"},
        {R"({"Sum":"s"})", R"({"Sum":"s"})"},
        {R"({"Sum":["n","c"]})", R"({"Sum":["n","c"]})"},
        {R"({"Sum":null})", raw},
        {R"({"Sum":1})", raw},
        {R"({"Sum":{}})", raw},
        {R"({"Sum":["a"]})", raw},
        {R"({"Sum":["a","b","c"]})", raw},
        {R"({"WeightedAvg":{}})", "error: missing field `value`"},
        {R"({"WeightedAvg":{"weight":"w"}})", "error: missing field `value`"},
        {R"({"WeightedAvg":{"value":"v"}})", "error: missing field `weight`"},
        {R"({"WeightedAvg":{"value":"v","weight":"w","other":5}})",
         R"({"WeightedAvg":{"value":"v","weight":"w"}})"},
        {R"({"WeightedAvg":{"value":5}})", raw},
        {R"({"WeightedMedian":["v","w"]})",
         "error: invalid type: sequence, expected struct variant"},
        {R"({"WeightedMedian":null})", "error: invalid type: null, expected struct variant"},
        {R"("sum")", "error: unknown variant `sum`" + unknown},
        {R"({"weightedSum":{}})", "error: unknown variant `weightedSum`" + unknown},
        {R"({"Mean":"x"})", "error: unknown variant `Mean`" + unknown},
        {"3", "error: invalid type: integer `3`, expected string or map"},
        {R"({"Sum":"a","Avg":"b"})", "error: invalid value: map, expected map with a single key"},
        {"{}", "error: invalid value: map, expected map with a single key"},
    });
    // An empty list is valid and stays empty, while an empty object is not taken for one.
    EXPECT_EQ(test::reread<std::vector<Aggregation>>("[]"), "[]");
    EXPECT_EQ(test::reread<std::vector<Aggregation>>("{}"),
              "error: invalid type: map, expected a sequence");
}

TEST(Aggregation, DebugText) {
    // The debug text spells out both names of a reference, so "v" appears as node and as column
    // although its JSON is a single string.
    Aggregation weighted{
        aggregation::WeightedAvg{ValueNodeRef("v"), ValueNodeRef(NodeName("n"), ColumnName("w"))}};
    EXPECT_EQ(codec::debug_text(weighted),
              R"(WeightedAvg { value: NodeRef(NodeName { name: "v" }, ColumnName { name: "v" }), )"
              R"(weight: NodeRef(NodeName { name: "n" }, ColumnName { name: "w" }) })");
    // Passing true selects the indented layout: four spaces a level and a comma after each nested
    // item, the last one included.
    EXPECT_EQ(codec::debug_text(plain("s"), true),
              "Sum(\n"
              "    NodeRef(\n"
              "        NodeName {\n"
              "            name: \"s\",\n"
              "        },\n"
              "        ColumnName {\n"
              "            name: \"s\",\n"
              "        },\n"
              "    ),\n"
              ")");
}

TEST(Functions, DebugText) {
    // The debug text of col("x"), spliced into the expectations below that use this column.
    const std::string x =
        R"(Value(Node(NodeRef(NodeName { name: "x" }, ColumnName { name: "x" }))))";
    // An optional that holds a value prints inside Some, here Some(-3); the empty seed further
    // down prints as None.
    EXPECT_EQ(codec::debug_text(StringFn{string_fn::ReplaceN{col("x"), lit(1), lit(2), true, -3}}),
              "ReplaceN { input: " + x +
                  ", pattern: Value(Int(1)), value: Value(Int(2)), literal: true, n: Some(-3) }");
    EXPECT_EQ(codec::debug_text(StringFn{string_fn::Uppercase{col("x")}}), "Uppercase(" + x + ")");
    EXPECT_EQ(codec::debug_text(StringFn{string_fn::StripCharsEnd{col("x"), lit(1)}}),
              "StripCharsEnd { input: " + x + ", chars: Value(Int(1)) }");
    // A large double prints in exponent form, 1e16, while 2.0 keeps its .0 and so cannot be taken
    // for an integer.
    EXPECT_EQ(codec::debug_text(MathFn{math_fn::Log{col("x"), 1e16}}),
              "Log { input: " + x + ", base: 1e16 }");
    EXPECT_EQ(codec::debug_text(MathFn{math_fn::Log{col("x"), 2.0}}),
              "Log { input: " + x + ", base: 2.0 }");
    EXPECT_EQ(codec::debug_text(
                  MathFn{math_fn::Rank{col("x"), {RankMethod::Dense, false}, std::nullopt}}),
              "Rank { input: " + x +
                  ", rank_options: RankOptions { method: Dense, descending: false }, seed: None }");
    EXPECT_EQ(codec::debug_text(MathFn{math_fn::Sqrt{col("x")}}), "Sqrt(" + x + ")");
    EXPECT_EQ(codec::debug_text(AggExpression{agg::Count{col("x"), true}}),
              "Count(" + x + ", true)");
    EXPECT_EQ(codec::debug_text(AggExpression{agg::Variance{col("x"), 1}}),
              "Variance(" + x + ", 1)");
    EXPECT_EQ(codec::debug_text(AggExpression{agg::Min{col("x"), false}}),
              "Min { input: " + x + ", propagate_nans: false }");
    // A variant without payload has nothing to break over lines, so the indented layout gives just
    // its name.
    EXPECT_EQ(codec::debug_text(AggExpression{agg::Len{}}, true), "Len");
    EXPECT_EQ(
        codec::debug_text(AggExpression{agg::Count{lit(1), false}}, true),
        "Count(\n    Value(\n        Int(\n            1,\n        ),\n    ),\n    false,\n)");
    // A record held by a field indents one level further, while the enum and the boolean inside it
    // stay on their field's line. The Some around the seed opens a level of its own.
    EXPECT_EQ(codec::debug_text(MathFn{math_fn::Rank{lit(1), {RankMethod::Max, true}, 7}}, true),
              "Rank {\n"
              "    input: Value(\n"
              "        Int(\n"
              "            1,\n"
              "        ),\n"
              "    ),\n"
              "    rank_options: RankOptions {\n"
              "        method: Max,\n"
              "        descending: true,\n"
              "    },\n"
              "    seed: Some(\n"
              "        7,\n"
              "    ),\n"
              "}");
}

}  // namespace
}  // namespace zinth_client
