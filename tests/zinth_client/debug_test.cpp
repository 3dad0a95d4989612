/*
 * Pins the exact text that codec::debug_text gives for expression trees, in a compact form and,
 * with true as second argument, in a pretty one. The first test puts one nested window expression
 * through both forms, so its two expected texts describe the same value. The second covers small
 * cases such as absent and empty optionals, escaped text and variants without payload. Whole
 * strings are compared, so one changed space or comma fails a test.
 */
#include <gtest/gtest.h>

#include "builders.hpp"
#include "support.hpp"

namespace zinth_client {
namespace {

using test::list;
using test::lit;

TEST(ExpressionDebug, RepresentativeExpressionInBothForms) {
    // partition_by is absent and order_by is filled, so one value shows both None and Some. The
    // order_by pair prints as a tuple with its own parentheses inside those of Some.
    Expression e{expression::Over{Expression{expression::BinaryExpression{
                                      BinaryOperator::Multiply, test::ref("t", "a"),
                                      Expression{expression::Value{{literal::Dec{0.5}}}}}},
                                  std::nullopt,
                                  std::pair{list(test::col("d")), SortOptions{true, false, false}},
                                  WindowMapping::GroupsToRows}};
    EXPECT_EQ(
        codec::debug_text(e),
        "Over { input: BinaryExpression { operator: Multiply, left: Value(Node(NodeRef(NodeName "
        "{ name: \"t\" }, ColumnName { name: \"a\" }))), right: Value(Dec(0.5)) }, "
        "partition_by: None, order_by: Some(([Value(Node(NodeRef(NodeName { name: \"d\" }, "
        "ColumnName { name: \"d\" })))], SortOptions { descending: true, nulls_last: false, "
        "maintain_order: false })), options: GroupsToRows }");
    // Each nesting level adds four spaces, and the last item in a bracket also ends in a comma,
    // which the compact form leaves out. The expected text is a raw string, so reindenting it with
    // the code around it would break the match.
    EXPECT_EQ(codec::debug_text(e, true),
              R"(Over {
    input: BinaryExpression {
        operator: Multiply,
        left: Value(
            Node(
                NodeRef(
                    NodeName {
                        name: "t",
                    },
                    ColumnName {
                        name: "a",
                    },
                ),
            ),
        ),
        right: Value(
            Dec(
                0.5,
            ),
        ),
    },
    partition_by: None,
    order_by: Some(
        (
            [
                Value(
                    Node(
                        NodeRef(
                            NodeName {
                                name: "d",
                            },
                            ColumnName {
                                name: "d",
                            },
                        ),
                    ),
                ),
            ],
            SortOptions {
                descending: true,
                nulls_last: false,
                maintain_order: false,
            },
        ),
    ),
    options: GroupsToRows,
})");
}

TEST(ExpressionDebug, EdgeCases) {
    EXPECT_EQ(
        codec::debug_text(Expression{
            expression::Over{lit(1), std::nullopt, std::nullopt, WindowMapping::Explode}}),
        "Over { input: Value(Int(1)), partition_by: None, order_by: None, options: Explode }");
    // The input holds a tab, a single quote, a double quote and a backslash. The single quote
    // comes out as it is, the other three escaped.
    EXPECT_EQ(codec::debug_text(Expression{expression::StringConcat{{}, "a\tb'\"\\", true}}),
              R"(StringConcat { expressions: [], separator: "a\tb'\"\\", ignore_nulls: true })");
    EXPECT_EQ(codec::debug_text(Expression{expression::Coalesce{list(lit(1))}}, true),
              "Coalesce(\n"
              "    [\n"
              "        Value(\n"
              "            Int(\n"
              "                1,\n"
              "            ),\n"
              "        ),\n"
              "    ],\n"
              ")");
    // An empty partition list is present, not absent: it prints as Some holding [] where nullopt
    // gives None. The empty list stays on one line even in the pretty form.
    EXPECT_EQ(codec::debug_text(Expression{expression::Over{lit(1), std::vector<Expression>{},
                                                            std::nullopt, WindowMapping::Explode}},
                                true),
              "Over {\n    input: Value(\n        Int(\n            1,\n        ),\n    ),\n"
              "    partition_by: Some(\n        [],\n    ),\n    order_by: None,\n    options: "
              "Explode,\n}");
    EXPECT_EQ(codec::debug_text(test::rules(RuleSet{{}, Expression{expression::RowNumber{-2}}})),
              "RuleSet(RuleSet { rules: [], default: RowNumber { offset: -2 } })");
    EXPECT_EQ(codec::debug_text(test::cond(Condition{condition::True{}})), "Condition(True)");
    EXPECT_EQ(
        codec::debug_text(Expression{expression::Round{lit(1), 2, RoundMode::HalfAwayFromZero}}),
        "Round { input: Value(Int(1)), decimals: 2, round_mode: HalfAwayFromZero }");
    // The outer Null is the expression, the inner one a literal that carries its data type.
    EXPECT_EQ(codec::debug_text(Expression{expression::Null{
                  Expression{expression::Value{{literal::Null{DataType::Bool}}}}}}),
              "Null(Value(Null(Bool)))");
}

}  // namespace
}  // namespace zinth_client
