// What the generic writer interface is told when a record is written through it.
#include <gtest/gtest.h>

#include "builders.hpp"
#include "support.hpp"

namespace zinth_client {
namespace {

// Logs every call, one line each.
class RecordingWriter final : public codec::Writer {
  public:
    std::string log;

    void null() override { line("null"); }
    void boolean(bool v) override { line(v ? "true" : "false"); }
    // The prefixes u and i keep the two integer calls apart, so the log shows which one was used:
    // the decimals of a Round give "u 2", a row offset of 0 gives "i 0".
    void unsigned_integer(uint64_t v) override { line("u " + std::to_string(v)); }
    void signed_integer(int64_t v) override { line("i " + std::to_string(v)); }
    void floating(double v) override { line("f " + std::to_string(v)); }
    void text(std::string_view v) override { line("text " + std::string(v)); }
    void begin_list(size_t n) override { line("list " + std::to_string(n)); }
    void end_list() override { line("end list"); }
    void begin_map(size_t n) override { line("map " + std::to_string(n)); }
    void key(std::string_view k) override { line("key " + std::string(k)); }
    void end_map() override { line("end map"); }
    // The count arrives before the fields, and the expected logs show it equal to the number of
    // field calls that follow.
    void begin_record(std::string_view name, size_t fields) override {
        line("record " + std::string(name) + " " + std::to_string(fields));
    }
    void field(std::string_view name) override { line("field " + std::string(name)); }
    void end_record() override { line("end record"); }
    // Of the variant kinds this one needs a single call; the newtype, tuple and struct kinds have
    // a begin call and an end call around their content.
    void unit_variant(std::string_view e, uint32_t index, std::string_view v) override {
        line("unit " + variant(e, index, v));
    }
    void begin_newtype_variant(std::string_view e, uint32_t index, std::string_view v) override {
        line("newtype " + variant(e, index, v));
    }
    void end_newtype_variant() override { line("end newtype"); }
    void begin_tuple_variant(std::string_view e, uint32_t index, std::string_view v,
                             size_t n) override {
        line("tuple " + variant(e, index, v) + " " + std::to_string(n));
    }
    void end_tuple_variant() override { line("end tuple"); }
    void begin_struct_variant(std::string_view e, uint32_t index, std::string_view v,
                              size_t n) override {
        line("struct " + variant(e, index, v) + " " + std::to_string(n));
    }
    void end_struct_variant() override { line("end struct"); }

  private:
    void line(const std::string& text) { log += text + "\n"; }
    // The index is the variant's position in its enum counted from 0, so "AggExpression 11 Len"
    // names the twelfth variant.
    static std::string variant(std::string_view e, uint32_t index, std::string_view v) {
        return std::string(e) + " " + std::to_string(index) + " " + std::string(v);
    }
};

template <class T>
std::string calls(const T& value) {
    // The log only grows and is not cleared, so a fresh writer is used for each value.
    RecordingWriter writer;
    codec::write(value, writer);
    return writer.log;
}

TEST(GenericWriter, ExpressionCallsCarryEnumNamesIndicesAndCounts) {
    // The two-name reference reaches the writer as a list of two texts, with no record or field
    // around it. Each enum level opens a newtype of its own, so the input closes with two end
    // calls.
    Expression round{expression::Round{test::ref("t", "a"), 2, RoundMode::HalfToEven}};
    EXPECT_EQ(calls(round),
              "struct Expression 7 Round 3\n"
              "field input\n"
              "newtype Expression 6 Value\n"
              "newtype PredicateValue 7 Node\n"
              "list 2\ntext t\ntext a\nend list\n"
              "end newtype\nend newtype\n"
              "field decimals\nu 2\n"
              "field round_mode\nunit RoundMode 1 HalfToEven\n"
              "end struct\n");
    // The empty partition_by and order_by still get their field call, followed by null, so the
    // announced count of 4 holds for empty optionals too.
    Expression over{
        expression::Over{test::lit(-1), std::nullopt, std::nullopt, WindowMapping::Explode}};
    EXPECT_EQ(calls(over),
              "struct Expression 10 Over 4\n"
              "field input\nnewtype Expression 6 Value\nnewtype PredicateValue 2 Int\ni -1\n"
              "end newtype\nend newtype\n"
              "field partition_by\nnull\nfield order_by\nnull\n"
              "field options\nunit WindowMapping 1 Explode\nend struct\n");
}

TEST(GenericWriter, FunctionsConditionsAndRuleSets) {
    EXPECT_EQ(calls(AggExpression{agg::Len{}}), "unit AggExpression 11 Len\n");
    // The elements of a tuple variant follow one another without field calls, and the trailing 1
    // arrives through the unsigned call.
    EXPECT_EQ(calls(AggExpression{agg::StandardDeviation{Expression{expression::RowNumber{0}}, 1}}),
              "tuple AggExpression 9 StandardDeviation 2\n"
              "struct Expression 8 RowNumber 1\nfield offset\ni 0\nend struct\n"
              "u 1\nend tuple\n");
    EXPECT_EQ(calls(Condition{condition::True{}}), "unit Condition 10 True\n");
    // RuleSet and Rule are plain structs and so use the record calls, without enum name or index,
    // whereas the expressions within them use struct variants. The member default_ is announced as
    // default, a C++ keyword that cannot name a member. The absent priority still counts among the
    // three fields of its rule.
    EXPECT_EQ(calls(RuleSet{
                  {Rule{{condition::False{}}, Expression{expression::RowNumber{0}}, std::nullopt}},
                  Expression{expression::RowNumber{1}}}),
              "record RuleSet 2\n"
              "field rules\nlist 1\n"
              "record Rule 3\nfield condition\nunit Condition 11 False\n"
              "field on_match\nstruct Expression 8 RowNumber 1\nfield offset\ni 0\nend struct\n"
              "field priority\nnull\nend record\n"
              "end list\n"
              "field default\nstruct Expression 8 RowNumber 1\nfield offset\ni 1\nend struct\n"
              "end record\n");
    // The options form a record inside a struct variant, so their end call must come before the
    // seed field. The seed 9 is reported by itself, with no call to mark that the optional holds a
    // value.
    EXPECT_EQ(calls(MathFn{
                  math_fn::Rank{Expression{expression::RowNumber{0}}, {RankMethod::Min, true}, 9}}),
              "struct MathFn 12 Rank 3\n"
              "field input\nstruct Expression 8 RowNumber 1\nfield offset\ni 0\nend struct\n"
              "field rank_options\nrecord RankOptions 2\nfield method\nunit RankMethod 1 Min\n"
              "field descending\ntrue\nend record\n"
              "field seed\nu 9\nend struct\n");
}

}  // namespace
}  // namespace zinth_client
