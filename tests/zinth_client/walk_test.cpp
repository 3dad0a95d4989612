/*
 * Checks how column references inside expressions, conditions and aggregations are walked, changed
 * and copied. One large expression holds references in many kinds of places, and a hand-written
 * list gives the order in which a walk must meet them. The read-only walk gathers references in a
 * DependencyCollector, the changing walk must meet the same ones in the same order, and the copy
 * test uses both to show that a changed copy leaves its original alone.
 */
#include <gtest/gtest.h>

#include "builders.hpp"
#include "support.hpp"
#include "zinth_client/aggregation.hpp"

namespace zinth_client {
namespace {

using test::list;
using test::lit;

// All references made here share the node "node", so a column name is enough to tell which one a
// walk has met.
Expression r(const char* column) {
    return test::ref("node", column);
}

// One expression holding every kind of column reference, and the columns in walk order.
Expression every_reference() {
    // Within a rule the condition comes before the result, so r1c is met before r1m, and the
    // default follows all the rules.
    RuleSet rule_set;
    rule_set.rules.push_back(Rule{{condition::Equals{r("r1c"), lit(1), true}}, r("r1m"), 1});
    // The references sit two levels down, under Not and And. True adds none, and the text "node"
    // given to Contains is a plain string that a change of node names must leave alone.
    rule_set.rules.push_back(Rule{{condition::Not{Condition{condition::And{
                                      {Condition{condition::IsEmpty{r("r2c")}},
                                       Condition{condition::Contains{r("r2t"), "node", false}},
                                       Condition{condition::True{}}}}}}},
                                  r("r2m"),
                                  std::nullopt});
    rule_set.default_ = r("def");
    // The order of this list fixes the walk order. Len, RowNumber and the text "node" add no
    // reference, and "same" appears twice to show that repeats are kept and not merged.
    return {expression::StringConcat{
        list(Expression{expression::Over{r("over_in"), list(r("part")),
                                         std::pair{list(r("ord")), SortOptions{}},
                                         WindowMapping::GroupsToRows}},
             test::rules(std::move(rule_set)), test::fn(AggExpression{agg::Count{r("cnt"), true}}),
             test::fn(AggExpression{agg::Len{}}),
             test::fn(MathFn{math_fn::Pow{r("pow_in"), r("pow_p")}}),
             test::fn(MathFn{math_fn::Rank{r("rank"), {RankMethod::Dense, true}, 3}}),
             test::fn(StringFn{string_fn::ReplaceN{r("rn_in"), r("rn_pat"), r("rn_val"), true, 2}}),
             test::fn(StringFn{string_fn::Zfill{r("z_in"), r("z_len")}}),
             Expression{expression::BinaryExpression{BinaryOperator::Add, r("same"), r("same")}},
             Expression{expression::Coalesce{list(r("co"))}}, Expression{expression::Null{r("nu")}},
             Expression{expression::Round{r("ro"), 2, RoundMode::HalfToEven}},
             Expression{expression::Sort{r("so"), SortOptions{}}},
             Expression{expression::RowNumber{1}}, test::text("node"),
             test::cond(Condition{condition::Between{r("b1"), r("b2"), r("b3")}})),
        ",", false}};
}

// Written by hand so that the check does not lean on the code it tests. A reference added to
// every_reference needs its column at the matching place here.
const std::vector<std::string> WALK_ORDER = {
    "over_in", "part",   "ord",   "r1c",  "r1m",   "r2c",    "r2t",    "r2m",  "def",
    "cnt",     "pow_in", "pow_p", "rank", "rn_in", "rn_pat", "rn_val", "z_in", "z_len",
    "same",    "same",   "co",    "nu",   "ro",    "so",     "b1",     "b2",   "b3"};

// Keeps order and repeats, so the result can be compared directly with WALK_ORDER.
std::vector<std::string> columns(const std::vector<ValueNodeRef>& refs) {
    std::vector<std::string> out;
    for (const auto& ref : refs) out.emplace_back(ref.column.text());
    return out;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not matched again. The searched text must not be empty.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

TEST(Walks, ReadOnlyWalkVisitsInDeclarationOrder) {
    const Expression e = every_reference();
    DependencyCollector collector;
    e.visit_value_node_refs(collector);
    EXPECT_EQ(columns(collector.refs), WALK_ORDER);
}

TEST(Walks, ChangingWalkVisitsTheSameOrderAndChangesInPlace) {
    Expression e = every_reference();
    // Taken before the walk, because the walk changes the expression in place.
    const std::string before = codec::debug_text(e);
    std::vector<std::string> seen;
    // The callback gets the stored reference itself, so assigning to its node changes the
    // expression. The column is left alone and still identifies the reference.
    for_each_ref_mut(e, [&](ValueNodeRef& ref) {
        seen.emplace_back(ref.column.text());
        ref.node = NodeName("moved");
    });
    EXPECT_EQ(seen, WALK_ORDER);

    // Nothing but the node parts changed.
    EXPECT_EQ(codec::debug_text(e),
              replace_all(before, R"(NodeName { name: "node" })", R"(NodeName { name: "moved" })"));

    DependencyCollector collector;
    e.visit_value_node_refs(collector);
    // The size check keeps the loop below from passing merely because nothing was collected.
    ASSERT_EQ(collector.refs.size(), WALK_ORDER.size());
    for (const auto& ref : collector.refs) EXPECT_EQ(ref.node.text(), "moved");
}

TEST(Walks, NodeRefSwapperThroughTheVisitorInterface) {
    // Two nested Nots show that the walk goes through each level down to the innermost condition.
    Condition c{
        condition::Not{Condition{condition::Not{Condition{condition::IsEmpty{r("deep")}}}}}};
    NodeRefSwapper swapper(NodeName("other"));
    c.visit_value_node_refs_mut(swapper);
    DependencyCollector collector;
    c.visit_value_node_refs(collector);
    ASSERT_EQ(collector.refs.size(), 1u);
    // Comparing the whole reference shows that the swapper replaced the node and kept the column.
    EXPECT_EQ(collector.refs[0], ValueNodeRef(NodeName("other"), ColumnName("deep")));
}

TEST(Walks, PlacesWithoutReferences) {
    // These hold literals or no operand at all. Contains still has an input, but it is the literal
    // 1 and not a column.
    for (const Expression& e : {Expression{expression::RowNumber{0}}, lit(5), test::text("a"),
                                test::fn(AggExpression{agg::Len{}}),
                                test::cond(Condition{condition::Contains{lit(1), "x", true}})}) {
        DependencyCollector collector;
        e.visit_value_node_refs(collector);
        EXPECT_TRUE(collector.refs.empty()) << codec::debug_text(e);
    }
    // An Over without partition or order has just its input to visit; the absent parts are
    // skipped.
    Expression over{expression::Over{r("in"), std::nullopt, std::nullopt, WindowMapping::Explode}};
    DependencyCollector collector;
    over.visit_value_node_refs(collector);
    EXPECT_EQ(columns(collector.refs), std::vector<std::string>{"in"});
}

TEST(Walks, AggregationsGiveValueThenWeight) {
    // The single argument of ValueNodeRef ends up as the column, which is what the comparison
    // below reads back.
    std::vector<Aggregation> aggregations = {
        {aggregation::Sum{ValueNodeRef("s")}},
        {aggregation::WeightedAvg{ValueNodeRef("v"), ValueNodeRef("w")}},
        {aggregation::Unique{ValueNodeRef("u")}},
    };
    DependencyCollector collector;
    visit_refs(aggregations, collector);
    EXPECT_EQ(columns(collector.refs), (std::vector<std::string>{"s", "v", "w", "u"}));
}

TEST(Copy, IsIndependentOfItsOriginal) {
    const Expression original = every_reference();
    Expression copy = original;
    EXPECT_EQ(codec::write_json(copy), codec::write_json(original));
    EXPECT_EQ(codec::debug_text(copy, true), codec::debug_text(original, true));

    // If the copy shared its references with the original, this swap would show up in the walk
    // over the original.
    NodeRefSwapper swapper(NodeName("elsewhere"));
    copy.visit_value_node_refs_mut(swapper);
    DependencyCollector collector;
    original.visit_value_node_refs(collector);
    for (const auto& ref : collector.refs) EXPECT_EQ(ref.node.text(), "node");

    // Names are shared between copies; everything else is new storage.
    Expression again = original;
    // Index 0 is the Over that every_reference puts first. Another kind in that place would make
    // the std::get calls below throw.
    const auto& a = std::get<expression::StringConcat>(original.value).expressions[0];
    const auto& b = std::get<expression::StringConcat>(again.value).expressions[0];
    const auto& over_a = std::get<expression::Over>(a.value);
    const auto& over_b = std::get<expression::Over>(b.value);
    EXPECT_NE(over_a.input.get(), over_b.input.get());
    const auto& ref_a =
        std::get<literal::Node>(std::get<expression::Value>(over_a.input->value).value.value);
    const auto& ref_b =
        std::get<literal::Node>(std::get<expression::Value>(over_b.input->value).value.value);
    // Equal pointers show a single stored name behind both copies. Changing a reference therefore
    // has to give it another NodeName, as the changing walk does, and not edit the shared text.
    EXPECT_EQ(ref_a.value.node.shared().get(), ref_b.value.node.shared().get());
}

}  // namespace
}  // namespace zinth_client
