// The expression language: Expression with its string, math and aggregate functions, and
// the conditions and rule sets that expressions and conditions hold in turn. The three hold
// each other, so they are declared together: nested expressions, conditions and rule sets
// held by one parent are codec::Box children, copied deeply with their parent.
//
// Every service (writers, reader, copy, debug text, column-reference walks) follows from
// the declarations at the end of this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/literals.hpp"
#include "zinth_client/non_empty_list.hpp"
#include "zinth_client/options.hpp"
#include "zinth_client/record_members.hpp"
#include "zinth_client/visit.hpp"
#include "zinth_client/walks.hpp"

namespace zinth_client {

// Box and vector members can name these types while they are still incomplete. Expression,
// Condition and RuleSet are then defined in that order, each after the types it holds by value.
struct Expression;
struct Condition;
struct RuleSet;

using codec::Box;

// Payloads shared by several variants; the tag makes each variant its own type.
template <class Tag>
struct Unary {
    // Boxed because an Expression that held a Unary that held an Expression directly would have no
    // finite size.
    Box<Expression> input;
};

namespace string_fn {
struct Zfill {
    Box<Expression> input;
    // The length is an expression too, so it can come from a column instead of being a fixed
    // number.
    Box<Expression> len;
};
using Uppercase = Unary<struct UppercaseTag>;
using Lowercase = Unary<struct LowercaseTag>;
struct ReplaceN {
    Box<Expression> input;
    Box<Expression> pattern;
    Box<Expression> value;
    bool literal = false;
    // Empty and 0 are different states: no count given, and a count of zero.
    std::optional<int64_t> n;
};
// One layout for three variants. Schema is specialised per type, so the tags let each variant have
// its own wire name although the members are the same. The tag structs are declared by the aliases
// below and are never defined.
template <class Tag>
struct Strip {
    Box<Expression> input;
    Box<Expression> chars;
};
using StripChars = Strip<struct StripCharsTag>;
using StripCharsEnd = Strip<struct StripCharsEndTag>;
using StripCharsStart = Strip<struct StripCharsStartTag>;
struct StripPrefix {
    Box<Expression> input;
    Box<Expression> prefix;
};
struct StripSuffix {
    Box<Expression> input;
    Box<Expression> suffix;
};
}  // namespace string_fn

// A new string function needs its payload added here and a Schema specialisation of its own
// further down.
struct StringFn {
    std::variant<string_fn::Zfill, string_fn::Uppercase, string_fn::Lowercase, string_fn::ReplaceN,
                 string_fn::StripChars, string_fn::StripCharsEnd, string_fn::StripCharsStart,
                 string_fn::StripPrefix, string_fn::StripSuffix>
        value;
};

namespace math_fn {
using Abs = Unary<struct AbsTag>;
using NaturalLog = Unary<struct NaturalLogTag>;
using Exp = Unary<struct ExpTag>;
struct Log {
    Box<Expression> input;
    // Zero is no usable logarithm base, so code that builds a Log has to set it.
    double base = 0;
};
struct Pow {
    Box<Expression> input;
    Box<Expression> power;
};
using Sqrt = Unary<struct SqrtTag>;
using Sin = Unary<struct SinTag>;
using Cos = Unary<struct CosTag>;
using Tan = Unary<struct TanTag>;
using ArcSin = Unary<struct ArcSinTag>;
using ArcCos = Unary<struct ArcCosTag>;
using ArcTan = Unary<struct ArcTanTag>;
struct Rank {
    Box<Expression> input;
    RankOptions rank_options;
    // Optional, so that no seed and a seed of 0 stay distinct.
    std::optional<uint64_t> seed;
};
}  // namespace math_fn

struct MathFn {
    std::variant<math_fn::Abs, math_fn::NaturalLog, math_fn::Exp, math_fn::Log, math_fn::Pow,
                 math_fn::Sqrt, math_fn::Sin, math_fn::Cos, math_fn::Tan, math_fn::ArcSin,
                 math_fn::ArcCos, math_fn::ArcTan, math_fn::Rank>
        value;
};

namespace agg {
// Shared by Min and Max. First and Last have no NaN switch and therefore use the plain Unary
// layout.
template <class Tag>
struct Extreme {
    Box<Expression> input;
    bool propagate_nans = false;
};
using Min = Extreme<struct MinTag>;
using Max = Extreme<struct MaxTag>;
using First = Unary<struct FirstTag>;
using Last = Unary<struct LastTag>;
using Sum = Unary<struct SumTag>;
using Product = Unary<struct ProductTag>;
struct Count {
    Box<Expression> input;
    // Its schema gives it no name: it is known on the wire only by its place after input.
    bool flag = false;
};
using Mean = Unary<struct MeanTag>;
using Median = Unary<struct MedianTag>;
template <class Tag>
struct Spread {
    Box<Expression> input;
    // One byte, so the range is 0 to 255. Like the flag of Count, it is identified by position.
    uint8_t ddof = 0;
};
using StandardDeviation = Spread<struct StandardDeviationTag>;
using Variance = Spread<struct VarianceTag>;
// Holds no input, so there is no column reference to find inside it.
struct Len {};
using NUnique = Unary<struct NUniqueTag>;
}  // namespace agg

struct AggExpression {
    std::variant<agg::Min, agg::Max, agg::First, agg::Last, agg::Sum, agg::Product, agg::Count,
                 agg::Mean, agg::Median, agg::StandardDeviation, agg::Variance, agg::Len,
                 agg::NUnique>
        value;
};

// The payloads of the Expression variants.
namespace expression {
struct StringConcat {
    // The vector keeps its elements on the heap, so no Box is needed although Expression is still
    // incomplete here. The type allows an empty list.
    std::vector<Expression> expressions;
    std::string separator;
    bool ignore_nulls = false;
};
struct Coalesce {
    NonEmptyList<Expression> expressions;
};
using Null = Unary<struct NullTag>;
struct BinaryExpression {
    // The underscore avoids the C++ keyword; the wire name is "operator".
    BinaryOperator operator_ = BinaryOperator::Add;
    Box<Expression> left;
    Box<Expression> right;
};
struct MathFn {
    // The qualification is needed, because inside this struct the bare name MathFn means the
    // struct itself. The function is held by value, so the size of its largest alternative counts
    // towards every Expression.
    zinth_client::MathFn function;
};
struct AggExpression {
    zinth_client::AggExpression function;
};
struct Value {
    // Carries column references as well as constants: col() in the dsl builds a Value around a
    // literal::Node. A walk for references must therefore look inside it.
    PredicateValue value;
};
struct Round {
    Box<Expression> input;
    // Unsigned, so rounding to tens or hundreds, as a negative count would ask for, cannot be
    // expressed.
    uint32_t decimals = 0;
    RoundMode round_mode = RoundMode::HalfAwayFromZero;
};
struct RowNumber {
    // Signed, so numbering can also be shifted below zero.
    int64_t offset = 0;
};
struct Sort {
    Box<Expression> input;
    SortOptions sort_options;
};
struct Over {
    Box<Expression> input;
    // Absent and present but empty are two different states.
    std::optional<std::vector<Expression>> partition_by;
    // One SortOptions goes with the whole list of keys; there is no separate setting for each key.
    std::optional<std::pair<std::vector<Expression>, SortOptions>> order_by;
    WindowMapping options = WindowMapping::GroupsToRows;
};
struct RuleSet {
    // The box is what lets this payload be defined before zinth_client::RuleSet, which itself
    // holds an Expression by value.
    Box<zinth_client::RuleSet> rule_set;
};
struct Condition {
    // Closes a loop between the types: a condition's operands are expressions, and here an
    // expression holds a condition. The box keeps the loop out of the sizes.
    Box<zinth_client::Condition> condition;
};
// Boxed for the same reason: ReplaceN is the largest payload of all.
struct StringFn {
    // A variant is at least as large as its largest alternative. Without this box every
    // Expression, even a RowNumber with its one integer, would take the room of a ReplaceN.
    Box<zinth_client::StringFn> function;
};
}  // namespace expression

// Copies, moves and destruction are compiled once, in expressions_copies.cpp (see
// record_members.hpp).
struct Expression {
    using Variant = std::variant<expression::StringConcat, expression::Coalesce, expression::Null,
                                 expression::BinaryExpression, expression::MathFn,
                                 expression::AggExpression, expression::Value, expression::Round,
                                 expression::RowNumber, expression::Sort, expression::Over,
                                 expression::RuleSet, expression::Condition, expression::StringFn>;
    // A default-built Variant holds the first alternative, a StringConcat with an empty list, so
    // the order of the alternatives has an effect.
    Variant value;

    ZINTH_VARIANT_RECORD_MEMBERS(Expression);

    void visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const;
    // The same walk over non-const children, so a visitor can change references where they stand.
    void visit_value_node_refs_mut(ValueNodeRefVisitor& visitor);
};

// The payloads of the Condition variants, all positional. Their expressions are boxed, so
// that a condition stays small wherever it is held (lists, rules, filters).
namespace condition {
struct Equals {
    Box<Expression> left;
    Box<Expression> right;
    // The third position on the wire. The Compare variants have no such member, which is why
    // Equals has a struct of its own.
    bool flag = false;
};
template <class Tag>
struct Compare {
    Box<Expression> left;
    Box<Expression> right;
};
using Less = Compare<struct LessTag>;
using LessOrEqual = Compare<struct LessOrEqualTag>;
using Greater = Compare<struct GreaterTag>;
using GreaterOrEqual = Compare<struct GreaterOrEqualTag>;
// Both bounds are expressions, so whether low lies below high is known only once they are
// evaluated.
struct Between {
    Box<Expression> input;
    Box<Expression> low;
    Box<Expression> high;
};
template <class Tag>
struct TextTest {
    Box<Expression> input;
    // A plain string and not an expression: the text is fixed when the condition is built, and
    // only input can refer to columns.
    std::string text;
    bool flag = false;
};
using StartsWith = TextTest<struct StartsWithTag>;
using EndsWith = TextTest<struct EndsWithTag>;
using Contains = TextTest<struct ContainsTag>;
struct IsEmpty {
    Box<Expression> input;
};
// True and False are empty types of their own, so each is a separate alternative with its own wire
// name and a walk finds no references in them.
struct True {};
struct False {};
template <class Tag>
struct Connective {
    // Holds any number of conditions, so three joined by And need one And and no nesting. The
    // vector may be declared here although Condition is completed only further down.
    std::vector<Condition> conditions;
};
using And = Connective<struct AndTag>;
using Or = Connective<struct OrTag>;
struct Not {
    // A Condition cannot contain itself by value, so the single child is boxed.
    Box<Condition> condition;
};
}  // namespace condition

// Copies, moves and destruction are compiled once, in condition_copies.cpp.
struct Condition {
    using Variant =
        std::variant<condition::Equals, condition::Less, condition::LessOrEqual, condition::Greater,
                     condition::GreaterOrEqual, condition::Between, condition::StartsWith,
                     condition::EndsWith, condition::Contains, condition::IsEmpty, condition::True,
                     condition::False, condition::And, condition::Or, condition::Not>;
    // Two conditions of the same layout, such as Less and Greater, are told apart only by which
    // alternative is active.
    Variant value;

    ZINTH_VARIANT_RECORD_MEMBERS(Condition);

    void visit_value_node_refs(ValueNodeRefVisitorImmutable& visitor) const;
    void visit_value_node_refs_mut(ValueNodeRefVisitor& visitor);
};

// Holds a Condition and an Expression by value, so it has to follow both definitions.
struct Rule {
    Condition condition;
    Expression on_match;
    // A missing priority is distinct from 0, and the signed type also allows negative ones.
    std::optional<int32_t> priority;
};

// The fallback is a plain member and not an optional, so a rule set has a default expression even
// when its list of rules is empty.
struct RuleSet {
    std::vector<Rule> rules;
    Expression default_;
};

}  // namespace zinth_client

// ---- Declarations: wire names, fields and shapes, in declaration order. ----

namespace codec {

// A macro ignores namespaces, so it is undefined again at the end of this file to keep it out of
// the units that include it.
#define ZC zinth_client

// String functions.
template <>
struct Schema<ZC::string_fn::Zfill>
    : StructVariant<ZC::string_fn::Zfill, "Zfill", F<"input", &ZC::string_fn::Zfill::input>,
                    F<"len", &ZC::string_fn::Zfill::len>> {};
// Written out in full, because the shorter UnarySchema is declared only further down.
template <>
struct Schema<ZC::string_fn::Uppercase>
    : NewtypeVariant<ZC::string_fn::Uppercase, "Uppercase", &ZC::string_fn::Uppercase::input> {};
template <>
struct Schema<ZC::string_fn::Lowercase>
    : NewtypeVariant<ZC::string_fn::Lowercase, "Lowercase", &ZC::string_fn::Lowercase::input> {};
// Each wire name is paired with a member pointer. Renaming a C++ member leaves the format alone,
// while changing a quoted name changes what is written and accepted.
template <>
struct Schema<ZC::string_fn::ReplaceN>
    : StructVariant<
          ZC::string_fn::ReplaceN, "ReplaceN", F<"input", &ZC::string_fn::ReplaceN::input>,
          F<"pattern", &ZC::string_fn::ReplaceN::pattern>,
          F<"value", &ZC::string_fn::ReplaceN::value>,
          F<"literal", &ZC::string_fn::ReplaceN::literal>, F<"n", &ZC::string_fn::ReplaceN::n>> {};
// Takes the tag instead of the finished type, so that the member pointers can be formed from
// Strip<Tag>. The wire name comes in as a template argument.
template <class Tag, Name N>
struct StripSchema
    : StructVariant<ZC::string_fn::Strip<Tag>, N, F<"input", &ZC::string_fn::Strip<Tag>::input>,
                    F<"chars", &ZC::string_fn::Strip<Tag>::chars>> {};
template <>
struct Schema<ZC::string_fn::StripChars> : StripSchema<ZC::string_fn::StripCharsTag, "StripChars"> {
};
// Alias, tag and wire name are matched by hand. A tag of another Strip variant would not fit the
// type, but a wrong quoted name would compile and mislabel the variant.
template <>
struct Schema<ZC::string_fn::StripCharsEnd>
    : StripSchema<ZC::string_fn::StripCharsEndTag, "StripCharsEnd"> {};
template <>
struct Schema<ZC::string_fn::StripCharsStart>
    : StripSchema<ZC::string_fn::StripCharsStartTag, "StripCharsStart"> {};
template <>
struct Schema<ZC::string_fn::StripPrefix>
    : StructVariant<ZC::string_fn::StripPrefix, "StripPrefix",
                    F<"input", &ZC::string_fn::StripPrefix::input>,
                    F<"prefix", &ZC::string_fn::StripPrefix::prefix>> {};
template <>
struct Schema<ZC::string_fn::StripSuffix>
    : StructVariant<ZC::string_fn::StripSuffix, "StripSuffix",
                    F<"input", &ZC::string_fn::StripSuffix::input>,
                    F<"suffix", &ZC::string_fn::StripSuffix::suffix>> {};
// Names no alternatives here: they come from StringFn itself, and each has its own Schema above.
template <>
struct Schema<ZC::StringFn> : Enum<ZC::StringFn, "StringFn"> {};

// Math functions.
template <class Tag, Name N>
struct UnarySchema : NewtypeVariant<ZC::Unary<Tag>, N, &ZC::Unary<Tag>::input> {};
// UnarySchema rebuilds Unary<AbsTag> from the tag, which is the same type as math_fn::Abs.
template <>
struct Schema<ZC::math_fn::Abs> : UnarySchema<ZC::math_fn::AbsTag, "Abs"> {};
template <>
struct Schema<ZC::math_fn::NaturalLog> : UnarySchema<ZC::math_fn::NaturalLogTag, "NaturalLog"> {};
template <>
struct Schema<ZC::math_fn::Exp> : UnarySchema<ZC::math_fn::ExpTag, "Exp"> {};
// Two members are told apart by field names here; the newtype form used for Abs has room for a
// single one.
template <>
struct Schema<ZC::math_fn::Log>
    : StructVariant<ZC::math_fn::Log, "Log", F<"input", &ZC::math_fn::Log::input>,
                    F<"base", &ZC::math_fn::Log::base>> {};
template <>
struct Schema<ZC::math_fn::Pow>
    : StructVariant<ZC::math_fn::Pow, "Pow", F<"input", &ZC::math_fn::Pow::input>,
                    F<"power", &ZC::math_fn::Pow::power>> {};
template <>
struct Schema<ZC::math_fn::Sqrt> : UnarySchema<ZC::math_fn::SqrtTag, "Sqrt"> {};
template <>
struct Schema<ZC::math_fn::Sin> : UnarySchema<ZC::math_fn::SinTag, "Sin"> {};
template <>
struct Schema<ZC::math_fn::Cos> : UnarySchema<ZC::math_fn::CosTag, "Cos"> {};
template <>
struct Schema<ZC::math_fn::Tan> : UnarySchema<ZC::math_fn::TanTag, "Tan"> {};
template <>
struct Schema<ZC::math_fn::ArcSin> : UnarySchema<ZC::math_fn::ArcSinTag, "ArcSin"> {};
template <>
struct Schema<ZC::math_fn::ArcCos> : UnarySchema<ZC::math_fn::ArcCosTag, "ArcCos"> {};
template <>
struct Schema<ZC::math_fn::ArcTan> : UnarySchema<ZC::math_fn::ArcTanTag, "ArcTan"> {};
template <>
struct Schema<ZC::math_fn::Rank>
    : StructVariant<ZC::math_fn::Rank, "Rank", F<"input", &ZC::math_fn::Rank::input>,
                    F<"rank_options", &ZC::math_fn::Rank::rank_options>,
                    F<"seed", &ZC::math_fn::Rank::seed>> {};
template <>
struct Schema<ZC::MathFn> : Enum<ZC::MathFn, "MathFn"> {};

// Aggregate expressions.
template <class Tag, Name N>
struct ExtremeSchema
    : StructVariant<ZC::agg::Extreme<Tag>, N, F<"input", &ZC::agg::Extreme<Tag>::input>,
                    F<"propagate_nans", &ZC::agg::Extreme<Tag>::propagate_nans>> {};
// Positional where ExtremeSchema is named: input comes first, then ddof. Changing the order of the
// pointers changes the format.
template <class Tag, Name N>
struct SpreadSchema : TupleVariant<ZC::agg::Spread<Tag>, N, &ZC::agg::Spread<Tag>::input,
                                   &ZC::agg::Spread<Tag>::ddof> {};
template <>
struct Schema<ZC::agg::Min> : ExtremeSchema<ZC::agg::MinTag, "Min"> {};
template <>
struct Schema<ZC::agg::Max> : ExtremeSchema<ZC::agg::MaxTag, "Max"> {};
template <>
struct Schema<ZC::agg::First> : UnarySchema<ZC::agg::FirstTag, "First"> {};
template <>
struct Schema<ZC::agg::Last> : UnarySchema<ZC::agg::LastTag, "Last"> {};
template <>
struct Schema<ZC::agg::Sum> : UnarySchema<ZC::agg::SumTag, "Sum"> {};
template <>
struct Schema<ZC::agg::Product> : UnarySchema<ZC::agg::ProductTag, "Product"> {};
// Uses the same positional form as SpreadSchema, with the flag in the place of ddof.
template <>
struct Schema<ZC::agg::Count>
    : TupleVariant<ZC::agg::Count, "Count", &ZC::agg::Count::input, &ZC::agg::Count::flag> {};
template <>
struct Schema<ZC::agg::Mean> : UnarySchema<ZC::agg::MeanTag, "Mean"> {};
template <>
struct Schema<ZC::agg::Median> : UnarySchema<ZC::agg::MedianTag, "Median"> {};
template <>
struct Schema<ZC::agg::StandardDeviation>
    : SpreadSchema<ZC::agg::StandardDeviationTag, "StandardDeviation"> {};
template <>
struct Schema<ZC::agg::Variance> : SpreadSchema<ZC::agg::VarianceTag, "Variance"> {};
// A unit variant has no member pointers, since its name is all there is to write.
template <>
struct Schema<ZC::agg::Len> : UnitVariant<ZC::agg::Len, "Len"> {};
template <>
struct Schema<ZC::agg::NUnique> : UnarySchema<ZC::agg::NUniqueTag, "NUnique"> {};
template <>
struct Schema<ZC::AggExpression> : Enum<ZC::AggExpression, "AggExpression"> {};

// Expressions.
template <>
struct Schema<ZC::expression::StringConcat>
    : StructVariant<ZC::expression::StringConcat, "StringConcat",
                    F<"expressions", &ZC::expression::StringConcat::expressions>,
                    F<"separator", &ZC::expression::StringConcat::separator>,
                    F<"ignore_nulls", &ZC::expression::StringConcat::ignore_nulls>> {};
// The list is the variant's whole content, so the member's name expressions plays no part on the
// wire.
template <>
struct Schema<ZC::expression::Coalesce>
    : NewtypeVariant<ZC::expression::Coalesce, "Coalesce", &ZC::expression::Coalesce::expressions> {
};
template <>
struct Schema<ZC::expression::Null> : UnarySchema<ZC::expression::NullTag, "Null"> {};
template <>
struct Schema<ZC::expression::BinaryExpression>
    : StructVariant<ZC::expression::BinaryExpression, "BinaryExpression",
                    F<"operator", &ZC::expression::BinaryExpression::operator_>,
                    F<"left", &ZC::expression::BinaryExpression::left>,
                    F<"right", &ZC::expression::BinaryExpression::right>> {};
// Functions are nested twice: an absolute value is the Expression variant MathFn, in it the MathFn
// variant Abs, and in that the input.
template <>
struct Schema<ZC::expression::MathFn>
    : NewtypeVariant<ZC::expression::MathFn, "MathFn", &ZC::expression::MathFn::function> {};
template <>
struct Schema<ZC::expression::AggExpression>
    : NewtypeVariant<ZC::expression::AggExpression, "AggExpression",
                     &ZC::expression::AggExpression::function> {};
template <>
struct Schema<ZC::expression::Value>
    : NewtypeVariant<ZC::expression::Value, "Value", &ZC::expression::Value::value> {};
template <>
struct Schema<ZC::expression::Round>
    : StructVariant<ZC::expression::Round, "Round", F<"input", &ZC::expression::Round::input>,
                    F<"decimals", &ZC::expression::Round::decimals>,
                    F<"round_mode", &ZC::expression::Round::round_mode>> {};
template <>
struct Schema<ZC::expression::RowNumber>
    : StructVariant<ZC::expression::RowNumber, "RowNumber",
                    F<"offset", &ZC::expression::RowNumber::offset>> {};
template <>
struct Schema<ZC::expression::Sort>
    : StructVariant<ZC::expression::Sort, "Sort", F<"input", &ZC::expression::Sort::input>,
                    F<"sort_options", &ZC::expression::Sort::sort_options>> {};
// The window mapping travels under the name "options", and order_by as one pair of keys and sort
// options.
template <>
struct Schema<ZC::expression::Over>
    : StructVariant<ZC::expression::Over, "Over", F<"input", &ZC::expression::Over::input>,
                    F<"partition_by", &ZC::expression::Over::partition_by>,
                    F<"order_by", &ZC::expression::Over::order_by>,
                    F<"options", &ZC::expression::Over::options>> {};
template <>
struct Schema<ZC::expression::RuleSet>
    : NewtypeVariant<ZC::expression::RuleSet, "RuleSet", &ZC::expression::RuleSet::rule_set> {};
template <>
struct Schema<ZC::expression::Condition> : NewtypeVariant<ZC::expression::Condition, "Condition",
                                                          &ZC::expression::Condition::condition> {};
template <>
struct Schema<ZC::expression::StringFn>
    : NewtypeVariant<ZC::expression::StringFn, "StringFn", &ZC::expression::StringFn::function> {};
// Holds the real list of alternatives. The compiled services and the visit_value_node_refs methods
// work from it, while other code goes through Schema below.
template <>
struct Declaration<ZC::Expression> : Enum<ZC::Expression, "Expression"> {};
// Walks see the column references inside as its children, handed on by its compiled walk.
template <>
struct Schema<ZC::Expression> : Compiled<ZC::Expression, DebugText::Yes> {
    // Replaces the children a declaration would give, which are the payload's fields. The two
    // visit methods must start from Declaration: starting from this function would lead back to
    // themselves without end.
    template <class V, class F>
    static void children(V& v, F&& f) {
        ZC::refs_as_children(v, f);
    }
};

// Conditions.
template <class Tag, Name N>
struct CompareSchema
    : TupleVariant<ZC::condition::Compare<Tag>, N, &ZC::condition::Compare<Tag>::left,
                   &ZC::condition::Compare<Tag>::right> {};
// The order is input, text, flag: a StartsWith over column x with text "ab" and flag false lists
// x, "ab", false.
template <class Tag, Name N>
struct TextTestSchema
    : TupleVariant<ZC::condition::TextTest<Tag>, N, &ZC::condition::TextTest<Tag>::input,
                   &ZC::condition::TextTest<Tag>::text, &ZC::condition::TextTest<Tag>::flag> {};
// The list of conditions is the only content, so And and Or differ on the wire just by their
// names.
template <class Tag, Name N>
struct ConnectiveSchema : NewtypeVariant<ZC::condition::Connective<Tag>, N,
                                         &ZC::condition::Connective<Tag>::conditions> {};
// Both operands have the same type, so exchanging left and right here would still compile and
// would swap them in the data.
template <>
struct Schema<ZC::condition::Equals>
    : TupleVariant<ZC::condition::Equals, "Equals", &ZC::condition::Equals::left,
                   &ZC::condition::Equals::right, &ZC::condition::Equals::flag> {};
template <>
struct Schema<ZC::condition::Less> : CompareSchema<ZC::condition::LessTag, "Less"> {};
template <>
struct Schema<ZC::condition::LessOrEqual>
    : CompareSchema<ZC::condition::LessOrEqualTag, "LessOrEqual"> {};
template <>
struct Schema<ZC::condition::Greater> : CompareSchema<ZC::condition::GreaterTag, "Greater"> {};
template <>
struct Schema<ZC::condition::GreaterOrEqual>
    : CompareSchema<ZC::condition::GreaterOrEqualTag, "GreaterOrEqual"> {};
// The order is input, low, high. All three are boxed expressions, so the compiler cannot notice a
// wrong order.
template <>
struct Schema<ZC::condition::Between>
    : TupleVariant<ZC::condition::Between, "Between", &ZC::condition::Between::input,
                   &ZC::condition::Between::low, &ZC::condition::Between::high> {};
template <>
struct Schema<ZC::condition::StartsWith>
    : TextTestSchema<ZC::condition::StartsWithTag, "StartsWith"> {};
template <>
struct Schema<ZC::condition::EndsWith> : TextTestSchema<ZC::condition::EndsWithTag, "EndsWith"> {};
template <>
struct Schema<ZC::condition::Contains> : TextTestSchema<ZC::condition::ContainsTag, "Contains"> {};
template <>
struct Schema<ZC::condition::IsEmpty>
    : NewtypeVariant<ZC::condition::IsEmpty, "IsEmpty", &ZC::condition::IsEmpty::input> {};
template <>
struct Schema<ZC::condition::True> : UnitVariant<ZC::condition::True, "True"> {};
template <>
struct Schema<ZC::condition::False> : UnitVariant<ZC::condition::False, "False"> {};
template <>
struct Schema<ZC::condition::And> : ConnectiveSchema<ZC::condition::AndTag, "And"> {};
template <>
struct Schema<ZC::condition::Or> : ConnectiveSchema<ZC::condition::OrTag, "Or"> {};
template <>
struct Schema<ZC::condition::Not>
    : NewtypeVariant<ZC::condition::Not, "Not", &ZC::condition::Not::condition> {};
// Plays the same part as the declaration of Expression: conditions.cpp takes the direct children
// from here.
template <>
struct Declaration<ZC::Condition> : Enum<ZC::Condition, "Condition"> {};
// Walks see the column references inside as its children, handed on by its compiled walk.
template <>
struct Schema<ZC::Condition> : Compiled<ZC::Condition, DebugText::Yes> {
    // A walk over a Rule thus meets the column references inside its condition as children, and
    // not the condition's own parts.
    template <class V, class F>
    static void children(V& v, F&& f) {
        ZC::refs_as_children(v, f);
    }
};

// Rules and rule sets.
template <>
struct Schema<ZC::Rule>
    : Record<ZC::Rule, "Rule", F<"condition", &ZC::Rule::condition>,
             F<"on_match", &ZC::Rule::on_match>, F<"priority", &ZC::Rule::priority>> {};
// The member is default_ because default is a C++ keyword; the wire name has no underscore.
template <>
struct Declaration<ZC::RuleSet> : Record<ZC::RuleSet, "RuleSet", F<"rules", &ZC::RuleSet::rules>,
                                         F<"default", &ZC::RuleSet::default_>> {};
// RuleSet has no visit methods of its own, so children is not replaced here as it is for
// Expression and Condition.
template <>
struct Schema<ZC::RuleSet> : Compiled<ZC::RuleSet, DebugText::Yes> {};

// Compiled once: expressions in expressions.cpp (writer) and expressions_read.cpp (reader),
// conditions and rule sets in conditions.cpp.
extern template struct Compiled<ZC::Expression, DebugText::Yes>;
// Stops each including unit from generating these services itself. The matching instantiation in
// conditions.cpp must stay, or the program will not link.
extern template struct Compiled<ZC::Condition, DebugText::Yes>;
extern template struct Compiled<ZC::RuleSet, DebugText::Yes>;

// Their boxes are copied and destroyed once, in expressions_copies.cpp and
// condition_copies.cpp.
extern template class Box<ZC::Expression>;
// A Box copies deeply, so its copy needs the complete type it holds; by this point of the header
// all of them are complete.
extern template class Box<ZC::Condition>;
extern template class Box<ZC::RuleSet>;
// StringFn is boxed only inside expression::StringFn, but its box needs the same single
// instantiation as the others.
extern template class Box<ZC::StringFn>;

#undef ZC

}  // namespace codec
