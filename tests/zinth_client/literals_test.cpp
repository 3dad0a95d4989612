/*
 * Pins the exact JSON and debug text of column data types and predicate literals, together with
 * the messages given for input they refuse. The reading tests are tables of input and outcome,
 * where the outcome is either the JSON written back from the value read or "error: " followed by
 * the message. Other tests start from values built in C++ and check their round trip, written form
 * or debug text. The tests share two lists of variant names and a small node builder, and keep no
 * state between them, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/literals.hpp"

namespace zinth_client {
namespace {

// The expected unknown-variant messages end with this text, so adding, renaming or reordering a
// data type means changing the list here too.
constexpr const char* DATA_TYPES = "`Int`, `Float`, `String`, `Bool`, `Date`, `DateTime`";
// `Dec` is listed here but not in DATA_TYPES, which is why "Dec" is refused both as a data type
// and as the payload of a Null literal.
constexpr const char* LITERALS =
    "`Null`, `Bool`, `Int`, `Dec`, `String`, `Date`, `DateTime`, `Node`";

// A data type reads from a bare string or from a one-key map with a null payload, and both are
// written back as the bare string. Names are case-sensitive, so "float" is unknown.
TEST(DataType, Reading) {
    const std::string unknown = std::string(", expected one of ") + DATA_TYPES;
    test::expect_reads<DataType>({
        {R"("Float")", R"("Float")"},
        {R"({"Float":null})", R"("Float")"},
        {R"("float")", "error: unknown variant `float`" + unknown},
        {R"("Dec")", "error: unknown variant `Dec`" + unknown},
        {"1", "error: invalid type: integer `1`, expected string or map"},
        {R"({"Float":true})", "error: invalid type: boolean `true`, expected unit"},
    });
    for (auto t : {DataType::Int, DataType::Float, DataType::String, DataType::Bool, DataType::Date,
                   DataType::DateTime})
        test::expect_round_trips(t);
}

// A literal needs a payload, so a bare known name such as "Int" is refused for its shape, while a
// bare unknown name such as "Integer" is refused for its name. A map must hold a single key: with
// both "Int" and "Dec" present, neither is picked.
TEST(PredicateValue, ShapeAndNameRefusals) {
    const std::string unknown = std::string(", expected one of ") + LITERALS;
    test::expect_reads<PredicateValue>({
        {R"("Int")", "error: invalid type: unit variant, expected newtype variant"},
        {R"("Node")", "error: invalid type: unit variant, expected newtype variant"},
        {R"({"Decimal":1})", "error: unknown variant `Decimal`" + unknown},
        {R"("Integer")", "error: unknown variant `Integer`" + unknown},
        {R"({"Int":1,"Dec":2})", "error: invalid value: map, expected map with a single key"},
        {"7", "error: invalid type: integer `7`, expected string or map"},
    });
}

// Payloads are not coerced: the string "5" is no Int, "true" is no Bool and 7 is no String. Null
// carries a data type and accepts both of its spellings. A Date given with a time and offset keeps
// the calendar date as written, so "20240305T10:00+01:00" becomes 2024-03-05. A DateTime given as
// a bare date gets midnight, while one ending in Z is refused.
TEST(PredicateValue, PayloadReading) {
    const std::string unknown_type = std::string(", expected one of ") + DATA_TYPES;
    // The Int rows sit on the i64 limits. 9223372036854775808 is one too high and is reported as
    // an integer out of range, but -9223372036854775809 is one too low and is reported as a
    // floating point number. Anything written with a fraction or exponent is refused, even 1.0.
    // Dec does take integers: 9007199254740993 is 2^53 + 1, which a double cannot hold, so it
    // comes back as 9007199254740992.0.
    test::expect_reads<PredicateValue>({
        {R"({"Null":"Date"})", R"({"Null":"Date"})"},
        {R"({"Null":{"Date":null}})", R"({"Null":"Date"})"},
        {R"({"Null":null})", "error: invalid type: null, expected string or map"},
        {R"({"Null":"Dec"})", ("error: unknown variant `Dec`" + unknown_type).c_str()},
        {R"({"Null":{"Int":1}})", "error: invalid type: integer `1`, expected unit"},
        {R"({"Null":{}})", "error: invalid value: map, expected map with a single key"},

        {R"({"Int":9223372036854775807})", R"({"Int":9223372036854775807})"},
        {R"({"Int":-0})", R"({"Int":0})"},
        {R"({"Dec":-0})", R"({"Dec":0.0})"},
        {R"({"Int":-9223372036854775808})", R"({"Int":-9223372036854775808})"},
        {R"({"Int":9223372036854775808})",
         "error: invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"Int":1.0})", "error: invalid type: floating point `1.0`, expected i64"},
        {R"({"Int":1e3})", "error: invalid type: floating point `1000.0`, expected i64"},
        {R"({"Int":-9223372036854775809})",
         "error: invalid type: floating point `-9.223372036854776e18`, expected i64"},
        {R"({"Int":"5"})", R"(error: invalid type: string "5", expected i64)"},

        {R"({"Dec":3})", R"({"Dec":3.0})"},
        {R"({"Dec":-7})", R"({"Dec":-7.0})"},
        {R"({"Dec":0.1})", R"({"Dec":0.1})"},
        {R"({"Dec":9007199254740993})", R"({"Dec":9007199254740992.0})"},
        {R"({"Dec":null})", "error: invalid type: null, expected f64"},
        {R"({"Dec":"1.5"})", R"(error: invalid type: string "1.5", expected f64)"},

        {R"({"Bool":true})", R"({"Bool":true})"},
        {R"({"Bool":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"Bool":"true"})", R"(error: invalid type: string "true", expected a boolean)"},
        {R"({"String":7})", "error: invalid type: integer `7`, expected a string"},
        {R"({"String":""})", R"({"String":""})"},

        {R"({"Date":"2024-03-05"})", R"({"Date":"2024-03-05"})"},
        {R"({"Date":"20240305T10:00+01:00"})", R"({"Date":"2024-03-05"})"},
        {R"({"Date":20240305})", "error: invalid type: integer `20240305`, expected a date string"},
        {R"({"Date":"2023-02-29"})",
         R"(error: date parsed from "2023-02-29" is not valid: parameter 'day' with value 29 is not in the required range of 1..=28)"},
        {R"({"DateTime":"2024-03-05"})", R"({"DateTime":"2024-03-05T00:00:00"})"},
        {R"({"DateTime":null})", "error: invalid type: null, expected a datetime string"},
        {R"({"DateTime":"2024-03-05T10:30Z"})",
         "error: cannot parse civil datetime from string with a Zulu offset, parse as an "
         "absolute instant and convert to a civil datetime instead"},

        {R"({"Node":"amount"})", R"({"Node":"amount"})"},
        {R"({"Node":["orders","amount"]})", R"({"Node":["orders","amount"]})"},
        {R"({"Node":["orders"]})", "error: data did not match any variant of untagged enum Raw"},
        {R"({"Node":null})", "error: data did not match any variant of untagged enum Raw"},
    });
}

// Equal arguments, as in node("amount", "amount"), give the reference that is written as a single
// string; differing ones normally give the two-element form.
PredicateValue node(const char* n, const char* c) {
    return {literal::Node{ValueNodeRef(NodeName(n), ColumnName(c))}};
}

// The values lie where text forms tend to lose something: both i64 limits, negative zero, doubles
// that need an exponent, a whole-numbered Dec that must not turn into an Int, a string that looks
// like a Bool, a leap day, a negative year and a fraction of a second.
TEST(PredicateValue, EveryVariantRoundTrips) {
    const PredicateValue values[] = {
        {literal::Null{DataType::DateTime}},
        {literal::Bool{true}},
        {literal::Int{std::numeric_limits<int64_t>::min()}},
        {literal::Int{std::numeric_limits<int64_t>::max()}},
        {literal::Dec{0.1}},
        {literal::Dec{-0.0}},
        {literal::Dec{1e21}},
        {literal::Dec{1.5e-7}},
        {literal::Dec{100.0}},
        {literal::String{""}},
        {literal::String{"tab\t\"quoted\" ünï"}},
        {literal::String{"true"}},
        {literal::Date{{2024, 2, 29}}},
        {literal::Date{{-44, 1, 2}}},
        {literal::DateTime{{{2024, 3, 5}, 7, 8, 9, 250'000'000}}},
        node("amount", "amount"),
        node("orders", "amount"),
    };
    for (const auto& v : values) {
        SCOPED_TRACE(codec::write_json(v));
        test::expect_round_trips(v);
    }
}

// A number beyond a double in a literal is refused at its own place, however deep the literal.
TEST(PredicateValue, ANumberBeyondADoubleIsRefusedAtItsPlace) {
    // The outcome must not depend on the variant: even Bool and String, which take no number at
    // all, report the range error and not a wrong type.
    for (const char* number : {"1e400", "-1e400", "1e999"}) {
        for (const char* variant : {"Int", "Dec", "Bool", "String"}) {
            const std::string literal = std::string("{\"") + variant + "\":\n  " + number + "}";
            auto value = codec::read_json_text<PredicateValue>(literal);
            ASSERT_FALSE(value) << literal;
            EXPECT_EQ(value.error().message, "number out of range at line 2 column 3") << literal;

            const std::string expression = "{\"Value\": " + literal + "}";
            auto nested = codec::read_json_text<Expression>(expression);
            ASSERT_FALSE(nested) << expression;
            EXPECT_EQ(nested.error().message, "number out of range at line 2 column 3")
                << expression;
        }
    }
}

// JSON has no spelling for NaN or the infinities, so writing succeeds with null but the result
// cannot be read back. Such a Dec therefore does not survive a round trip, and this is why
// EveryVariantRoundTrips holds finite values only.
TEST(PredicateValue, NonFiniteDecIsWrittenAsNullAndRefused) {
    for (double d : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        PredicateValue v{literal::Dec{d}};
        std::string json = codec::write_json(v);
        EXPECT_EQ(json, R"({"Dec":null})");
        EXPECT_EQ(test::error_of<PredicateValue>(json), "invalid type: null, expected f64");
    }
}

TEST(PredicateValue, WrittenForms) {
    EXPECT_EQ(codec::write_json(PredicateValue{literal::Null{DataType::Float}}),
              R"({"Null":"Float"})");
    EXPECT_EQ(codec::write_json(PredicateValue{literal::Int{-42}}), R"({"Int":-42})");
    // The ".0" is kept for a whole number, so the written payload still looks like a floating
    // point number and not an integer.
    EXPECT_EQ(codec::write_json(PredicateValue{literal::Dec{2}}), R"({"Dec":2.0})");
    // An empty node part leaves just the column name, not a pair with an empty string in it.
    EXPECT_EQ(codec::write_json(node("", "amount")), R"({"Node":"amount"})");
    EXPECT_EQ(codec::write_json_pretty(PredicateValue{literal::Bool{false}}),
              "{\n  \"Bool\": false\n}");
}

// Debug text differs from JSON: NaN and the infinities have names here, and Date and DateTime
// appear without quotes.
TEST(PredicateValue, DebugText) {
    struct DebugCase {
        PredicateValue value;
        const char* text;
    };
    // The Dec rows bracket the switch to exponent form. 1234567890123456.0 is written out in full
    // while 1e16 is not, and 0.0001 is written out while 0.00001 becomes 1e-5. The DateTime row
    // drops trailing zeros, so 250'000'000 nanoseconds show as ".25".
    const DebugCase cases[] = {
        {{literal::Null{DataType::DateTime}}, "Null(DateTime)"},
        {{literal::Bool{true}}, "Bool(true)"},
        {{literal::Int{-42}}, "Int(-42)"},
        {{literal::Dec{1.0}}, "Dec(1.0)"},
        {{literal::Dec{0.25}}, "Dec(0.25)"},
        {{literal::Dec{100.0}}, "Dec(100.0)"},
        {{literal::Dec{1e20}}, "Dec(1e20)"},
        {{literal::Dec{1e16}}, "Dec(1e16)"},
        {{literal::Dec{1234567890123456.0}}, "Dec(1234567890123456.0)"},
        {{literal::Dec{0.00001}}, "Dec(1e-5)"},
        {{literal::Dec{0.0001}}, "Dec(0.0001)"},
        {{literal::Dec{1.5e-7}}, "Dec(1.5e-7)"},
        {{literal::Dec{-0.0}}, "Dec(-0.0)"},
        {{literal::Dec{std::nan("")}}, "Dec(NaN)"},
        {{literal::Dec{-std::numeric_limits<double>::infinity()}}, "Dec(-inf)"},
        {{literal::String{"say \"hi\"\n"}}, R"(String("say \"hi\"\n"))"},
        {{literal::Date{{2024, 3, 5}}}, "Date(2024-03-05)"},
        {{literal::DateTime{{{2024, 3, 5}, 7, 8, 9, 250'000'000}}},
         "DateTime(2024-03-05T07:08:09.25)"},
        {node("orders", "amount"),
         R"(Node(NodeRef(NodeName { name: "orders" }, ColumnName { name: "amount" })))"},
    };
    for (const auto& c : cases) EXPECT_EQ(codec::debug_text(c.value), c.text);
    // With the second argument true the payload goes on its own indented line with a trailing
    // comma. A data type has no payload, so its text stays the same in both modes.
    EXPECT_EQ(codec::debug_text(PredicateValue{literal::Int{5}}, true), "Int(\n    5,\n)");
    EXPECT_EQ(codec::debug_text(DataType::Float, true), "Float");
}

}  // namespace
}  // namespace zinth_client
