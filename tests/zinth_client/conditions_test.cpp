/*
 * Checks how conditions and rule sets are written as JSON, read back and shown as debug text.
 * Sample values are built by small helpers and sent through round trips, both bare and wrapped in
 * an expression, and a few are also compared with their exact JSON. The reading tests are tables
 * that pair an input with either the JSON it is written back as or "error: " and a message. Those
 * messages are part of the tested behaviour, so a change in their wording or in the order of the
 * checks fails here.
 */
#include <gtest/gtest.h>

#include "builders.hpp"
#include "support.hpp"

namespace zinth_client {
namespace {

using test::col;
using test::lit;

// Named with a trailing underscore because "not" is an operator token in C++. The condition is
// moved into the wrapper, so calls can be nested.
Condition not_(Condition c) {
    return {condition::Not{std::move(c)}};
}

// Holds one value for each of the fifteen variants, in the order in which the unknown variant
// message lists them. The order matters: the round trip test takes element 13 and expects the Or.
std::vector<Condition> every_condition() {
    std::vector<Condition> out;
    out.push_back({condition::Equals{col("a"), lit(1), true}});
    out.push_back({condition::Less{col("a"), lit(1)}});
    out.push_back({condition::LessOrEqual{col("a"), lit(1)}});
    out.push_back({condition::Greater{col("a"), lit(1)}});
    out.push_back({condition::GreaterOrEqual{col("a"), lit(1)}});
    out.push_back({condition::Between{col("a"), lit(1), lit(2)}});
    // An empty search text is a valid operand and must survive the round trip.
    out.push_back({condition::StartsWith{col("s"), "", false}});
    out.push_back({condition::EndsWith{col("s"), "x", true}});
    out.push_back({condition::Contains{col("s"), "abc", false}});
    out.push_back({condition::IsEmpty{col("s")}});
    out.push_back({condition::True{}});
    out.push_back({condition::False{}});
    // An And without members is kept as it is and is written as an empty list.
    out.push_back({condition::And{}});
    out.push_back({condition::Or{{Condition{condition::True{}}, Condition{condition::False{}}}}});
    // Three nested levels make the codec go through Not recursively instead of handling a single
    // wrapper.
    out.push_back(not_(not_(not_({condition::IsEmpty{col("s")}}))));
    return out;
}

TEST(Condition, EveryVariantRoundTrips) {
    for (const auto& c : every_condition()) {
        // Adds the JSON of the current condition to a failure message, since the loop alone would
        // not tell which variant failed.
        SCOPED_TRACE(codec::write_json(c));
        test::expect_round_trips(c);
        // The same condition is also tried inside an expression, where it is read and written one
        // level deeper.
        test::expect_round_trips(test::cond(c));
    }
    // A variant without data is written as a bare string, and one with a single operand as an
    // object whose value is that operand.
    EXPECT_EQ(codec::write_json(not_({condition::True{}})), R"({"Not":"True"})");
    EXPECT_EQ(codec::write_json(every_condition()[13]), R"({"Or":["True","False"]})");
    // A variant with several operands is written as an array in declaration order. The column
    // reference shrinks to "s" because node and column have the same name.
    EXPECT_EQ(codec::write_json(Condition{condition::Contains{col("s"), "abc", false}}),
              R"({"Contains":[{"Value":{"Node":"s"}},"abc",false]})");
    EXPECT_EQ(codec::write_json(Condition{condition::And{}}), R"({"And":[]})");
}

TEST(Condition, Reading) {
    // The tail shared by the unknown variant messages. It lists the names with their exact case,
    // which is why `true` and `equals` are refused.
    const std::string unknown =
        ", expected one of `Equals`, `Less`, `LessOrEqual`, `Greater`, `GreaterOrEqual`, "
        "`Between`, `StartsWith`, `EndsWith`, `Contains`, `IsEmpty`, `True`, `False`, `And`, `Or`, "
        "`Not`";
    // An @ sits where an expression belongs, in inputs and expected texts alike. A variant without
    // data may be a string or an object holding null. Too few and too many operands have different
    // messages, and an empty operand list is reported as null instead of as length 0.
    test::expect_reads<Condition>({
        {R"("True")", R"("True")"},
        {R"({"True":null})", R"("True")"},
        {R"({"True":false})", "error: invalid type: boolean `false`, expected unit"},
        {R"("true")", "error: unknown variant `true`" + unknown},
        {R"({"equals":[]})", "error: unknown variant `equals`" + unknown},
        {"true", "error: invalid type: boolean `true`, expected string or map"},
        {R"({"True":null,"False":null})",
         "error: invalid value: map, expected map with a single key"},
        {R"({"And":[]})", R"({"And":[]})"},
        {R"({"And":"True"})", R"(error: invalid type: string "True", expected a sequence)"},
        {R"({"Equals":[]})", "error: invalid type: null, expected tuple variant Condition::Equals"},
        {R"({"Equals":[@,@]})",
         "error: invalid length 2, expected tuple variant Condition::Equals with 3 elements"},
        {R"({"Equals":[@,@,true,1]})", "error: invalid length 4, expected fewer elements in array"},
        {R"({"Less":[@]})",
         "error: invalid length 1, expected tuple variant Condition::Less with 2 elements"},
        {R"({"Between":[@,@]})",
         "error: invalid length 2, expected tuple variant Condition::Between with 3 elements"},
        {R"({"Contains":[@,"",null]})", "error: invalid type: null, expected a boolean"},
        {R"({"Contains":[@,5,true]})", "error: invalid type: integer `5`, expected a string"},
        {R"({"Contains":[@,"",true]})", R"({"Contains":[@,"",true]})"},
        {R"("IsEmpty")", "error: invalid type: unit variant, expected newtype variant"},
        {R"("Less")", "error: invalid type: unit variant, expected tuple variant"},
        {R"({"Less":{"a":1}})", "error: invalid type: map, expected tuple variant"},
        {R"({"Not":{"Not":"False"}})", R"({"Not":{"Not":"False"}})"},
        {R"({"Not":null})", "error: invalid type: null, expected string or map"},
        {R"({"IsEmpty":{"Bad":1}})",
         "error: unknown variant `Bad`, expected one of `StringConcat`, `Coalesce`, `Null`, "
         "`BinaryExpression`, `MathFn`, `AggExpression`, `Value`, `Round`, `RowNumber`, `Sort`, "
         "`Over`, `RuleSet`, `Condition`, `StringFn`"},
    });
}

RuleSet two_rules() {
    RuleSet set;
    // 2147483647 is the largest priority an i32 can hold, so the round trip covers the upper
    // limit.
    set.rules.push_back(Rule{{condition::True{}}, lit(1), 2147483647});
    // No priority at all is a separate state from any number and has to come back as such.
    set.rules.push_back(Rule{{condition::False{}}, lit(2), std::nullopt});
    set.default_ = lit(0);
    return set;
}

TEST(RuleSet, RoundTripsAndWrittenForm) {
    test::expect_round_trips(two_rules());
    // A set without rules is valid, since the default still supplies a value.
    test::expect_round_trips(RuleSet{{}, lit(0)});
    test::expect_round_trips(test::rules(two_rules()));
    // A missing priority is written as null instead of being left out, so the written object has
    // the same three keys for each rule.
    EXPECT_EQ(codec::write_json(RuleSet{{Rule{{condition::True{}}, lit(1), std::nullopt}}, lit(0)}),
              R"({"rules":[{"condition":"True","on_match":{"Value":{"Int":1}},"priority":null}],)"
              R"("default":{"Value":{"Int":0}}})");
}

TEST(RuleSet, Reading) {
    // A rule set may be an object or an array of its two fields in order. Values are checked as
    // they are met, so when both are bad the first in the text is reported: with "default":5 in
    // front the error is about the integer, with "rules":null in front it is about null.
    test::expect_reads<RuleSet>({
        {R"({"rules":[],"default":@})", R"({"rules":[],"default":@})"},
        {R"([[],@])", R"({"rules":[],"default":@})"},
        {"[[]]", "error: invalid length 1, expected struct RuleSet with 2 elements"},
        {"[]", "error: invalid length 0, expected struct RuleSet with 2 elements"},
        {R"([[],@,1])", "error: invalid length 3, expected fewer elements in array"},
        {"5", "error: invalid type: integer `5`, expected struct RuleSet"},
        {"{}", "error: missing field `rules`"},
        {R"({"rules":[]})", "error: missing field `default`"},
        {R"({"rules":null,"default":@})", "error: invalid type: null, expected a sequence"},
        {R"({"rules":{},"default":@})", "error: invalid type: map, expected a sequence"},
        {R"({"default":5,"rules":null})",
         "error: invalid type: integer `5`, expected string or map"},
        {R"({"rules":null,"default":5})", "error: invalid type: null, expected a sequence"},
    });
}

TEST(Rule, Reading) {
    // Priority may be left out of an object but not out of an array, which needs three elements
    // even if the last is null. Unknown keys are skipped, so "onMatch" shows up as a missing
    // `on_match`. A bad priority is reported before the absent fields, because those are looked
    // for once the object has been read.
    test::expect_reads<Rule>({
        {R"({"condition":"True","on_match":@})",
         R"({"condition":"True","on_match":@,"priority":null})"},
        {R"({"condition":"True","on_match":@,"priority":null})",
         R"({"condition":"True","on_match":@,"priority":null})"},
        {R"({"condition":"True","on_match":@,"priority":-2147483648})",
         R"({"condition":"True","on_match":@,"priority":-2147483648})"},
        {R"({"priority":2147483648})", "error: invalid value: integer `2147483648`, expected i32"},
        {R"({"priority":1.5})", "error: invalid type: floating point `1.5`, expected i32"},
        {R"({"priority":"1"})", R"(error: invalid type: string "1", expected i32)"},
        {R"(["True",@,null])", R"({"condition":"True","on_match":@,"priority":null})"},
        {R"(["True",@,3])", R"({"condition":"True","on_match":@,"priority":3})"},
        {R"(["True",@])", "error: invalid length 2, expected struct Rule with 3 elements"},
        {R"(["True",@,null,1])", "error: invalid length 4, expected fewer elements in array"},
        {R"("True")", R"(error: invalid type: string "True", expected struct Rule)"},
        {R"({"condition":"True","onMatch":@,"Priority":1})", "error: missing field `on_match`"},
        {R"({"on_match":@})", "error: missing field `condition`"},
    });
}

TEST(ConditionsAndRules, DebugText) {
    // Debug text spells out node and column separately even when they are equal, unlike JSON,
    // which shortens them to one name.
    const std::string a =
        R"(Value(Node(NodeRef(NodeName { name: "a" }, ColumnName { name: "a" }))))";
    EXPECT_EQ(codec::debug_text(Condition{condition::Equals{col("a"), lit(1), true}}),
              "Equals(" + a + ", Value(Int(1)), true)");
    // The quote inside the operand must come out escaped, or the end of the string could not be
    // told.
    EXPECT_EQ(codec::debug_text(Condition{condition::Contains{col("a"), "x\"y", false}}),
              "Contains(" + a + ", \"x\\\"y\", false)");
    EXPECT_EQ(codec::debug_text(not_({condition::And{{Condition{condition::True{}}}}})),
              "Not(And([True]))");
    // The debug text distinguishes a present priority, shown as Some(3), from an absent one.
    EXPECT_EQ(
        codec::debug_text(RuleSet{{Rule{{condition::False{}}, lit(1), 3}}, lit(0)}),
        "RuleSet { rules: [Rule { condition: False, on_match: Value(Int(1)), priority: Some(3) }], "
        "default: Value(Int(0)) }");
    // The second argument turns on the indented layout: four spaces a level, a comma after each
    // last element, and an empty list kept on one line.
    EXPECT_EQ(codec::debug_text(RuleSet{{}, lit(0)}, true),
              "RuleSet {\n    rules: [],\n    default: Value(\n        Int(\n            0,\n      "
              "  ),\n    ),\n}");
}

}  // namespace
}  // namespace zinth_client
