// Model records written as JSON text read back to themselves: random expressions and group-by
// nodes, written compact and indented, read back to the same value; mutants of those texts are
// read or refused without harm, and what they read writes back to a text that reads the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codec/codec.hpp"
#include "codec/debug.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/kinds/group_by.hpp"

namespace {

using namespace zinth_client;

// Random expressions of every shape the model declares, a few levels deep, deterministic for a
// seed.
class Generator {
  public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    // Depth bounds the recursion: nested calls pass a smaller depth, and at 0 or below the result
    // is a leaf, which holds no further expression. Negative depths are allowed and arise from the
    // depth - 2 used below.
    Expression expression(int depth) {
        if (depth <= 0) return leaf();
        // Draws 0 to 12 have a case and 13 falls to the default, so a new case needs a larger
        // bound here to be reached.
        switch (pick(14)) {
            case 0:
                return leaf();
            case 1:
                // The draws stand in a braced list, which C++ evaluates left to right, so their
                // order is fixed. Arguments in parentheses would leave it open. The cast relies on
                // the enum having the values 0 to 3.
                return {expression::BinaryExpression{static_cast<BinaryOperator>(pick(4)),
                                                     expression(depth - 1), expression(depth - 1)}};
            case 2:
                return {expression::Null{expression(depth - 1)}};
            case 3:
                return {expression::Round{expression(depth - 1), pick(6),
                                          static_cast<RoundMode>(pick(2))}};
            case 4: {
                expression::Over over{expression(depth - 1), std::nullopt, std::nullopt,
                                      static_cast<WindowMapping>(pick(2))};
                // Both lists go down by two levels, which holds back the size of a node that may
                // carry two lists of expressions besides its input.
                if (pick(2) == 0) over.partition_by = list(depth - 2, 2);
                if (pick(2) == 0) over.order_by = std::pair{list(depth - 2, 2), sort_options()};
                return {std::move(over)};
            }
            case 5:
                // NonEmptyList needs an element, and list gives one to three here, never none.
                return {expression::Coalesce{NonEmptyList<Expression>(list(depth - 1, 3))}};
            case 6:
                return {expression::StringConcat{list(depth - 1, 3), text(), pick(2) == 0}};
            case 7:
                return {expression::MathFn{math(depth - 1)}};
            case 8:
                return {expression::AggExpression{aggregate(depth - 1)}};
            case 9: {
                std::optional<int64_t> n;
                if (pick(2) == 0) n = integer();
                return {expression::StringFn{StringFn{
                    string_fn::ReplaceN{expression(depth - 1), leaf(), leaf(), pick(2) == 0, n}}}};
            }
            case 10:
                return {expression::Condition{condition(depth - 1)}};
            case 11:
                return {expression::RuleSet{rule_set(depth - 1)}};
            case 12:
                return {expression::Sort{expression(depth - 1), sort_options()}};
            default:
                return {expression::RowNumber{integer()}};
        }
    }

    // Conditions and expressions call one another, so this method has its own stop: at depth 0 or
    // below it gives True or False, which hold no operands.
    Condition condition(int depth) {
        if (depth <= 0)
            return pick(2) == 0 ? Condition{condition::True{}} : Condition{condition::False{}};
        switch (pick(6)) {
            case 0:
                return {condition::Equals{expression(depth - 1), leaf(), pick(2) == 0}};
            case 1:
                return {condition::Contains{expression(depth - 1), text(), pick(2) == 0}};
            case 2:
                return {condition::Between{expression(depth - 1), leaf(), leaf()}};
            case 3:
                return {condition::And{{condition(depth - 1), condition(depth - 1)}}};
            case 4:
                // An Or without conditions covers the empty list, which the And above with its two
                // conditions does not.
                return {condition::Or{{}}};
            default:
                return {condition::Not{condition(depth - 1)}};
        }
    }

    GroupBy group_by(int depth) {
        GroupBy out;
        // The limit n is drawn once, in the loop's initialiser; drawing it in the condition would
        // give a new limit at each pass. This yields 0 to 2 attributes, and the next loop 0 to 3
        // value nodes, so empty lists occur.
        for (uint32_t i = 0, n = pick(3); i < n; ++i) out.attributes.push_back(reference());
        for (uint32_t i = 0, n = pick(4); i < n; ++i) {
            switch (pick(3)) {
                case 0:
                    out.value_nodes.push_back({aggregation::Sum{reference()}});
                    break;
                case 1:
                    out.value_nodes.push_back({aggregation::WeightedAvg{reference(), reference()}});
                    break;
                default:
                    out.value_nodes.push_back({aggregation::Unique{reference()}});
                    break;
            }
        }
        out.filter = condition(depth);
        return out;
    }

  private:
    // Gives 0 to n - 1, so n must not be 0. Each call uses up one number of the engine, so adding
    // or moving a draw changes what is generated after it.
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

    // Returns 1 to most elements: with most = 3, pick gives 0 to 2 and n becomes 1 to 3.
    std::vector<Expression> list(int depth, uint32_t most) {
        std::vector<Expression> out;
        for (uint32_t i = 0, n = 1 + pick(most); i < n; ++i) out.push_back(expression(depth));
        return out;
    }

    // Integers at and near the bounds of 64 bits, and small ones.
    int64_t integer() {
        static constexpr int64_t EDGES[] = {std::numeric_limits<int64_t>::min(),
                                            std::numeric_limits<int64_t>::max(), -1, 0};
        // One draw in four, on average, takes an edge; the others lie between -100000 and 99999.
        if (pick(4) == 0) return EDGES[pick(4)];
        return static_cast<int64_t>(pick(200000)) - 100000;
    }

    double decimal() {
        static constexpr double EDGES[] = {-0.0,
                                           0.1,
                                           1e300,
                                           -2.5e-300,
                                           1.5e-10,
                                           12345.0,
                                           1e16,
                                           0.30000000000000004,
                                           2.2250738585072014e-308};
        // The bound 9 is the number of edges and has to follow the array's length. The division by
        // 64 below is exact in binary, so those values, from -15625 to 15624.984375, have a finite
        // decimal form.
        if (pick(3) == 0) return EDGES[pick(9)];
        return (static_cast<double>(pick(2000000)) - 1000000) / 64.0;
    }

    // Texts with escapes, characters beyond ASCII and lengths around the sixteen-byte scans.
    std::string text() {
        // Characters beyond ASCII are spelled as UTF-8 bytes. The texts become std::string from a
        // char pointer, so a zero byte would cut one short, and none contains one.
        static const char* const TEXTS[] = {"",
                                            ", ",
                                            "net \"sales\"",
                                            "back\\slash/and\ttab",
                                            "line\nbreak\r\x01\x1f",
                                            "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                            "sixteen bytes...",
                                            "seventeen bytes..",
                                            "a longer text of more than thirty-two bytes \x7f"};
        return TEXTS[pick(9)];
    }

    ValueNodeRef reference() {
        static const char* const COLUMNS[] = {"amount", "region", "order_id", "r\xc3\xa9gion",
                                              "with \"quote\""};
        if (pick(2) == 0) return ValueNodeRef(COLUMNS[pick(5)]);
        return ValueNodeRef(NodeName("orders"), ColumnName(COLUMNS[pick(5)]));
    }

    SortOptions sort_options() { return {pick(2) == 0, pick(2) == 0, pick(2) == 0}; }

    Expression leaf() {
        switch (pick(6)) {
            case 0:
                return {expression::Value{{literal::Int{integer()}}}};
            case 1:
                return {expression::Value{{literal::Dec{decimal()}}}};
            case 2:
                return {expression::Value{{literal::String{text()}}}};
            case 3:
                return {expression::Value{{literal::Null{static_cast<DataType>(pick(6))}}}};
            case 4:
                return {expression::Value{{literal::Bool{pick(2) == 0}}}};
            default:
                return {expression::Value{{literal::Node{reference()}}}};
        }
    }

    MathFn math(int depth) {
        switch (pick(3)) {
            case 0:
                return {math_fn::Log{expression(depth), decimal()}};
            case 1:
                // The seed, when present, is one of the three largest uint64_t values, which
                // neither int64_t nor double can hold exactly.
                return {math_fn::Rank{
                    expression(depth), RankOptions{static_cast<RankMethod>(pick(2)), pick(2) == 0},
                    pick(2) == 0 ? std::nullopt : std::optional<uint64_t>(UINT64_MAX - pick(3))}};
            default:
                return {math_fn::Sqrt{expression(depth)}};
        }
    }

    AggExpression aggregate(int depth) {
        switch (pick(3)) {
            case 0:
                return {agg::Count{expression(depth), pick(2) == 0}};
            case 1:
                return {agg::Variance{expression(depth), static_cast<uint8_t>(pick(256))}};
            default:
                return {agg::Len{}};
        }
    }

    RuleSet rule_set(int depth) {
        RuleSet out;
        for (uint32_t i = 0, n = 1 + pick(2); i < n; ++i) {
            std::optional<int32_t> priority;
            // The cast to a signed type comes before the subtraction; on uint32_t, draws of 0 to 4
            // would wrap around. The priority lies between -5 and 4.
            if (pick(2) == 0) priority = static_cast<int32_t>(pick(10)) - 5;
            out.rules.push_back(Rule{condition(depth - 1), expression(depth - 1), priority});
        }
        out.default_ = expression(depth - 1);
        return out;
    }

    // The standard fixes the output of mt19937_64 for a given seed, so a failing value can be
    // produced again on another platform.
    std::mt19937_64 random_;
};

// The same compact JSON and the same debug text (which tells -0 from 0).
template <class T>
bool same_value(const T& a, const T& b) {
    return codec::write_json(a) == codec::write_json(b) &&
           codec::debug_text(a) == codec::debug_text(b);
}

// Reads one text; a value read writes back to a text that reads to the same value. True when
// the text was read.
template <class T>
bool check_text(const std::string& text) {
    auto read = codec::read_json_text<T>(text);
    // A refusal is an acceptable result here, since a mutant need not be JSON; the caller decides
    // whether it expected one.
    if (!read) return false;
    std::string written = codec::write_json(*read);
    auto again = codec::read_json_text<T>(written);
    // EXPECT is used because ASSERT returns without a value, which a function returning bool does
    // not allow. Execution therefore goes on after a failure, and the check below guards the use
    // of again.
    EXPECT_TRUE(again) << "its own text refused: " << written;
    if (again) {
        EXPECT_TRUE(same_value(*again, *read)) << written;
    }
    return true;
}

// Mutates texts by deleting, inserting, replacing and duplicating bytes and by splicing in
// tokens that break or bend JSON.
class Mutator {
  public:
    explicit Mutator(uint64_t seed) : random_(seed) {}

    // Makes one or two edits on a copy, so the original text stays available for the next mutant.
    std::string mutant(const std::string& text) {
        std::string out = text;
        for (uint32_t edits = 1 + pick(2); edits > 0; --edits) edit(out);
        return out;
    }

  private:
    // Besides brackets and separators, these hold numbers beyond range (1e999, and
    // 18446744073709551616, which is 2^64), a number with a leading zero, an escape for half a
    // surrogate pair, and bytes that are not complete UTF-8. The last token adds a nested extra
    // field where it lands after a member.
    static constexpr std::string_view TOKENS[] = {"{",        "}",
                                                  "[",        "]",
                                                  ",",        ":",
                                                  "\"",       "\\",
                                                  "null",     "1e999",
                                                  "-",        "\\u00e9",
                                                  "\\ud800",  "0",
                                                  "01",       "-0",
                                                  "1E-400",   "true",
                                                  " ",        "\n",
                                                  "\"x\":1,", "\xc3",
                                                  "\xff",     "\\\"",
                                                  "\t",       "[]",
                                                  "{}",       "\"\"",
                                                  "1.5",      "18446744073709551616",
                                                  "\\n",      ",\"extra\":[1,{\"a\":null}]"};

    uint32_t pick(size_t n) { return static_cast<uint32_t>(random_() % n); }

    void edit(std::string& text) {
        // The position may equal the length, so an insertion can append. The edits that need an
        // existing byte test for this and do nothing at the end.
        size_t at = text.empty() ? 0 : pick(text.size() + 1);
        switch (pick(6)) {
            case 0:
                if (at < text.size()) text.erase(at, 1 + pick(3));
                break;
            case 1:
                text.insert(at, 1, static_cast<char>(pick(256)));
                break;
            case 2:
                if (at < text.size()) text[at] = static_cast<char>(pick(256));
                break;
            case 3:
                // A span repeated: repeated keys, entries and elements.
                if (at < text.size()) {
                    // At most 40 bytes and never past the end. The position is below the length
                    // here, so the bound given to pick is at least 1.
                    size_t size = 1 + pick(std::min<size_t>(40, text.size() - at));
                    text.insert(at, text.substr(at, size));
                }
                break;
            case 4:
                text.insert(at, TOKENS[pick(std::size(TOKENS))]);
                break;
            default:
                if (at < text.size())
                    text.replace(at, 1 + pick(2), TOKENS[pick(std::size(TOKENS))]);
                break;
        }
    }

    std::mt19937_64 random_;
};

// Each value, written compact and indented, reads back to itself; each text's mutants are
// checked as check_text does.
template <class T>
void check_values(const std::vector<T>& values, uint64_t seed, int mutants) {
    // One mutator serves all values, so each mutant depends on the draws before it; changing the
    // number of values or mutants changes the later ones.
    Mutator mutator(seed);
    for (const T& value : values) {
        for (const std::string& text :
             {codec::write_json(value), codec::write_json_pretty(value)}) {
            auto read = codec::read_json_text<T>(text);
            ASSERT_TRUE(read) << text << ": " << read.error().message;
            EXPECT_TRUE(same_value(*read, value)) << text;
            // The result is dropped because a mutant may be refused; check_text itself reports a
            // mutant that is read but does not survive rewriting.
            for (int i = 0; i < mutants; ++i) check_text<T>(mutator.mutant(text));
        }
    }
}

TEST(JsonRoundTrip, RandomExpressionsAndTheirMutants) {
    Generator generator(20261217);
    std::vector<Expression> values;
    // Depth cycles through 0 to 5 until 40 values exist, so both shallow and deep trees occur. Two
    // texts a value and 400 mutants a text make 32000 mutants.
    for (int depth = 0; values.size() < 40; depth = (depth + 1) % 6)
        values.push_back(generator.expression(depth));
    check_values(values, 1, 400);
}

TEST(JsonRoundTrip, RandomGroupByNodesAndTheirMutants) {
    Generator generator(7);
    std::vector<GroupBy> values;
    // Cycles through depths 0 to 3, five values each. The depth affects only the filter, as
    // attributes and value nodes hold flat references.
    for (int depth = 0; values.size() < 20; depth = (depth + 1) % 4)
        values.push_back(generator.group_by(depth));
    check_values(values, 2, 400);
}

// Model types with reading rules of their own: non-empty lists, references of one or two
// names, optional windows.
TEST(JsonRoundTrip, TypesWithReadingRulesOfTheirOwn) {
    struct Case {
        std::string json;
        bool reads;
    };
    // A minimal expression used as filler. It is a std::string so that + can join it to the raw
    // literals.
    static const std::string ROW = R"({"RowNumber":{"offset":0}})";
    // Coalesce needs at least one element, while partition_by and the list in order_by may be
    // empty. A node is one string or exactly two strings. One Over leaves partition_by out and
    // still reads, so a missing optional is accepted just as null is, but an object in its place
    // is refused.
    const Case cases[] = {
        {R"({"Coalesce":[)" + ROW + "]}", true},
        {R"({"Coalesce":[)" + ROW + "," + ROW + "]}", true},
        {R"({"Coalesce":[]})", false},
        {R"({"Coalesce":null})", false},
        {R"({"Value":{"Node":"amount"}})", true},
        {R"({"Value":{"Node":["orders","amount"]}})", true},
        {R"({"Value":{"Node":["orders","\u00e9"]}})", true},
        {R"({"Value":{"Node":["orders"]}})", false},
        {R"({"Value":{"Node":["orders","amount","x"]}})", false},
        {R"({"Value":{"Node":["orders",1]}})", false},
        {R"({"Value":{"Node":[]}})", false},
        {R"({"Value":{"Node":{"orders":"amount"}}})", false},
        {R"({"Over":{"input":)" + ROW +
             R"(,"partition_by":null,"order_by":null,"options":"Explode"}})",
         true},
        {R"({"Over":{"input":)" + ROW +
             R"(,"partition_by":[],"order_by":[[],{"descending":true,"nulls_last":false,"maintain_order":false}],"options":"GroupsToRows"}})",
         true},
        {R"({"Over":{"input":)" + ROW + R"(,"order_by":null,"options":"Explode"}})", true},
        {R"({"Over":{"input":)" + ROW +
             R"(,"partition_by":{},"order_by":null,"options":"Explode"}})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // For accepted cases check_text also tests the rewritten text, so the table only has to
        // state whether the input reads.
        EXPECT_EQ(check_text<Expression>(c.json), c.reads);
    }
}

}  // namespace
