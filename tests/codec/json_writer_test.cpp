/*
 * Checks how numbers, strings and whole value trees become JSON text, in a compact and an indented
 * layout. Expected strings written by hand fix the exact output, while other tests compare two
 * routes to the same text: typed record and variant calls against generic ones, and the tree
 * functions against write_value. The same event sequences are fed to different writers through the
 * Writer interface, and read_ok turns output back into a Document to show that nothing was lost.
 * Seeded random trees then repeat the round trip over shapes that nobody listed.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/json.hpp"

namespace codec {
namespace {

// Uses EXPECT rather than ASSERT because a fatal gtest assertion needs a function that returns
// void. A failed read is therefore reported, but the caller still receives the document and
// carries on. The Document comes back by value, and a caller that keeps a ValueRef into it has to
// keep the Document too.
Document read_ok(const std::string& text) {
    Document doc;
    TextError error;
    EXPECT_TRUE(read_json(text, doc, error)) << text << ": " << error.describe();
    return doc;
}

// Pairs a number with its exact expected text. The finite and the non-finite tests share it.
struct FloatCase {
    double value;
    std::string text;
};

TEST(AppendFloat, WritesShortestTextWithPointOrExponent) {
    // The rows pin both switches between notations. 9999999999999998.0 is still written out in
    // full while 1e16 takes an exponent, and 1e-5 becomes 0.00001 while 1e-6 stays 1e-6. A whole
    // number without an exponent gains ".0", so 100 gives "100.0". The row for 0.1 + 0.2 needs 17
    // digits, because "0.3" would read back as a different double.
    const std::vector<FloatCase> cases = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {2.0, "2.0"},
        {-1.5, "-1.5"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {0.25, "0.25"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e15, "1000000000000000.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {123456789012345680.0, "1.2345678901234568e17"},
        {1e20, "1e20"},
        {1e21, "1e21"},
        {-1e21, "-1e21"},
        {0.0001, "0.0001"},
        {1e-5, "0.00001"},
        {1.5e-5, "0.000015"},
        {1e-6, "1e-6"},
        {1e-7, "1e-7"},
        {2.5e-7, "2.5e-7"},
        {-1.5e-7, "-1.5e-7"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
    };
    for (const auto& c : cases) {
        // Starting from a non-empty string shows that append_float adds to the end and keeps what
        // was there.
        std::string out = "x";
        append_float(out, c.value);
        EXPECT_EQ(out, "x" + c.text) << c.text;
        // The text reads back to the same number, as a float.
        Document doc = read_ok(c.text);
        // Without the point or exponent, a text such as "2" could come back as an integer, so the
        // kind is checked before the value.
        ASSERT_EQ(doc.root().kind(), Kind::Float) << c.text;
        EXPECT_EQ(doc.root().as_float(), c.value) << c.text;
        // 0.0 == -0.0 holds in floating point, so the comparison above can't notice a lost minus
        // sign. The sign bit can.
        EXPECT_EQ(std::signbit(doc.root().as_float()), std::signbit(c.value)) << c.text;
    }
}

TEST(AppendFloat, NamesNumbersThatAreNotFinite) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    // The sign of a NaN is dropped, while that of an infinity is kept. These words belong to
    // append_float alone: JsonWriter writes null for the same values, as the NaN and infinity in
    // write_sample show.
    const std::vector<FloatCase> cases = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {INF, "inf"},
        {-INF, "-inf"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        append_float(out, c.value);
        EXPECT_EQ(out, "x" + c.text);
    }
}

// Holds the raw bytes and the complete JSON literal, with its surrounding quotes.
struct QuoteCase {
    std::string text;
    std::string quoted;
};

TEST(AppendQuoted, EscapesQuotesBackslashesAndControlCharacters) {
    const std::vector<QuoteCase> cases = {
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"0123456789\"abcdefgh\\\x01ijklmnopqrstuvw\x1f",
         "\"0123456789\\\"abcdefgh\\\\\\u0001ijklmnopqrstuvw\\u001f\""},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n",
         "\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\\n\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"/", "\"/\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"\x0b\x1b", "\"\\u000b\\u001b\""},
        {"\x7f", "\"\x7f\""},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_quoted(out, c.text);
        EXPECT_EQ(out, c.quoted);
        // The temporary Document lives until the whole comparison is done, so its root may be used
        // inside this one expression.
        EXPECT_EQ(read_ok(out).root().as_text(), c.text);
    }
}

TEST(AppendQuoted, EscapesLongTextsWhole) {
    std::string text;
    std::string expected = "\"";
    for (int i = 0; i < 10000; ++i) {
        // Quotes fall at 4094 and 8189, and \x02 at 999, 1999 and so on up to 9999. That makes 2
        // escapes of two characters and 10 of six, so the expected text has 10000 + 2 + 50
        // characters plus the two outer quotes, 10054 in all.
        char c = i % 4095 == 4094  ? '"'
                 : i % 1000 == 999 ? '\x02'
                                   : static_cast<char>('a' + i % 26);
        text.push_back(c);
        expected += c == '"' ? "\\\"" : c == '\x02' ? "\\u0002" : std::string(1, c);
    }
    expected += "\"";
    std::string out;
    append_quoted(out, text);
    EXPECT_EQ(out, expected);
}

// One document with every kind of value, built through the writer interface.
void write_sample(Writer& out) {
    // Each count passed to a begin call matches what follows: seven keys here, two flags, four
    // numbers. A key comes directly before its value, and containers close in reverse order.
    // Adding an entry means raising the count and changing the expected text of both layout tests.
    out.begin_map(7);
    out.key("null");
    out.null();
    out.key("flags");
    out.begin_list(2);
    out.boolean(true);
    out.boolean(false);
    out.end_list();
    out.key("numbers");
    out.begin_list(4);
    out.unsigned_integer(18446744073709551615ULL);
    // The literal 9223372036854775808 doesn't fit in a long long, so the smallest value is built
    // by subtracting one from -9223372036854775807.
    out.signed_integer(-9223372036854775807LL - 1);
    out.floating(2.0);
    out.floating(std::numeric_limits<double>::quiet_NaN());
    out.end_list();
    out.key("text");
    out.text("say \"hi\"\n");
    out.key("empty_map");
    out.begin_map(0);
    out.end_map();
    out.key("empty_list");
    out.begin_list(0);
    out.end_list();
    out.key("nested");
    out.begin_list(1);
    out.begin_map(1);
    out.key("inf");
    out.floating(-std::numeric_limits<double>::infinity());
    out.end_map();
    out.end_list();
    out.end_map();
}

TEST(JsonWriter, WritesCompactTextWithoutWhitespace) {
    std::string out;
    // The writer appends to a string owned by the test, which has to outlive it. The text is
    // compared as soon as the outermost value closes, with no finishing call, so it must be
    // complete by then.
    JsonWriter writer(out, false);
    write_sample(writer);
    EXPECT_EQ(out,
              "{\"null\":null,\"flags\":[true,false],"
              "\"numbers\":[18446744073709551615,-9223372036854775808,2.0,null],"
              "\"text\":\"say \\\"hi\\\"\\n\",\"empty_map\":{},\"empty_list\":[],"
              "\"nested\":[{\"inf\":null}]}");
}

TEST(JsonWriter, WritesIndentedTextTwoSpacesALevel) {
    std::string out;
    JsonWriter writer(out, true);
    write_sample(writer);
    // Indentation adds a space after each colon and a line per element, but an empty map or list
    // stays on one line as {} or [].
    EXPECT_EQ(out,
              "{\n"
              "  \"null\": null,\n"
              "  \"flags\": [\n"
              "    true,\n"
              "    false\n"
              "  ],\n"
              "  \"numbers\": [\n"
              "    18446744073709551615,\n"
              "    -9223372036854775808,\n"
              "    2.0,\n"
              "    null\n"
              "  ],\n"
              "  \"text\": \"say \\\"hi\\\"\\n\",\n"
              "  \"empty_map\": {},\n"
              "  \"empty_list\": [],\n"
              "  \"nested\": [\n"
              "    {\n"
              "      \"inf\": null\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(JsonWriter, WritesARecordOfThreeBooleansOnFiveLines) {
    std::string out;
    JsonWriter writer(out, true);
    // The record name "Flags" doesn't appear in the output: a record is written as a plain object
    // of its fields.
    writer.begin_record("Flags", 3);
    writer.field("a");
    writer.boolean(true);
    writer.field("b");
    writer.boolean(false);
    writer.field("c");
    writer.boolean(true);
    writer.end_record();
    EXPECT_EQ(out, "{\n  \"a\": true,\n  \"b\": false,\n  \"c\": true\n}");
}

TEST(JsonWriter, WritesVariantShapes) {
    std::string out;
    JsonWriter writer(out, false);
    // A unit variant is only its name as a string. The other three become an object with one
    // entry, keyed by the variant name, whose value is the payload: the bare value, an array or an
    // object. The type name "E" and the index leave no trace in the text.
    writer.begin_list(4);
    writer.unit_variant("E", 0, "Unit");
    writer.begin_newtype_variant("E", 1, "New");
    writer.unsigned_integer(1);
    writer.end_newtype_variant();
    writer.begin_tuple_variant("E", 2, "Tuple", 2);
    writer.text("a");
    writer.signed_integer(-2);
    writer.end_tuple_variant();
    writer.begin_struct_variant("E", 3, "Struct", 1);
    writer.field("x");
    writer.floating(0.5);
    writer.end_struct_variant();
    writer.end_list();
    EXPECT_EQ(out, "[\"Unit\",{\"New\":1},{\"Tuple\":[\"a\",-2]},{\"Struct\":{\"x\":0.5}}]");
}

// The text that `write` gives through a JsonWriter, and through the generic calls alone.
template <class Write>
std::pair<std::string, std::string> direct_and_generic(bool indented, Write write) {
    std::string direct, generic;
    JsonWriter direct_writer(direct, indented);
    write(direct_writer);
    JsonWriter generic_writer(generic, indented);
    ForwardingWriter generic_calls(generic_writer);
    write(generic_calls);
    return {direct, generic};
}

// Every shape, empty and nested, at the top and inside lists and records; `name` names the
// variants and fields.
void write_shapes(Writer& out, std::string_view name) {
    out.begin_record("R", 2);
    out.field(name);
    // The six elements are the unit variant, the newtype variant, the empty and the filled tuple
    // variants, the struct variant and the empty record. Nested values aren't counted here.
    out.begin_list(6);
    out.unit_variant("E", 0, name);
    out.begin_newtype_variant("E", 1, name);
    out.begin_struct_variant("E", 3, name, 0);
    out.end_struct_variant();
    out.end_newtype_variant();
    out.begin_tuple_variant("E", 2, name, 0);
    out.end_tuple_variant();
    out.begin_tuple_variant("E", 2, name, 2);
    out.begin_newtype_variant("E", 1, name);
    out.null();
    out.end_newtype_variant();
    out.signed_integer(-2);
    out.end_tuple_variant();
    out.begin_struct_variant("E", 3, name, 2);
    // Literal names go through declared_field and the caller's `name` through field, so one record
    // mixes both calls, and the separator between entries has to come out right in either order.
    out.declared_field("x");
    out.begin_record("Empty", 0);
    out.end_record();
    out.field(name);
    out.begin_struct_variant("E", 3, name, 1);
    out.declared_field("y");
    out.text(name);
    out.end_struct_variant();
    out.end_struct_variant();
    out.begin_record("Empty", 0);
    out.end_record();
    out.end_list();
    out.declared_field("z");
    out.begin_newtype_variant("E", 1, name);
    out.boolean(true);
    out.end_newtype_variant();
    out.end_record();
}

TEST(JsonWriter, WritesDeclaredShapesAsTheGenericCallsWouldInBothLayouts) {
    // The names cover a plain one, one that needs escapes, and one of 5002 bytes whose escapes
    // stand at its very end.
    const std::string long_name = std::string(5000, 'n') + "\"\n";
    for (const std::string& name : {std::string("V"), std::string("Tab\tQuote\""), long_name}) {
        for (bool indented : {false, true}) {
            auto [direct, generic] =
                direct_and_generic(indented, [&](Writer& out) { write_shapes(out, name); });
            EXPECT_EQ(direct, generic) << indented << " " << name.size();
            // Two equal strings could still both be malformed, so each is also read back and the
            // trees are compared.
            ASSERT_TRUE(equal(read_ok(direct).root(), read_ok(generic).root()));
        }
    }
}

TEST(JsonWriter, WritesVariantShapesIndented) {
    std::string out;
    JsonWriter writer(out, true);
    // The comparison with the generic calls can't notice a mistake that both routes share. This
    // hand-written text fixes what the layout really is.
    write_shapes(writer, "V");
    EXPECT_EQ(out,
              "{\n"
              "  \"V\": [\n"
              "    \"V\",\n"
              "    {\n"
              "      \"V\": {\n"
              "        \"V\": {}\n"
              "      }\n"
              "    },\n"
              "    {\n"
              "      \"V\": []\n"
              "    },\n"
              "    {\n"
              "      \"V\": [\n"
              "        {\n"
              "          \"V\": null\n"
              "        },\n"
              "        -2\n"
              "      ]\n"
              "    },\n"
              "    {\n"
              "      \"V\": {\n"
              "        \"x\": {},\n"
              "        \"V\": {\n"
              "          \"V\": {\n"
              "            \"y\": \"V\"\n"
              "          }\n"
              "        }\n"
              "      }\n"
              "    },\n"
              "    {}\n"
              "  ],\n"
              "  \"z\": {\n"
              "    \"V\": true\n"
              "  }\n"
              "}");
}

TEST(JsonWriter, WritesScalarsAtTopLevelAndSubtrees) {
    Document doc = read_ok("{\"a\": [1, {\"b\": \"x\"}], \"c\": -0.0}");
    EXPECT_EQ(to_json(doc.root()), "{\"a\":[1,{\"b\":\"x\"}],\"c\":-0.0}");
    // `a` refers into `doc`, which stays alive for the whole test. A subtree is written as if it
    // were the top level: the indentation below starts at zero although the list sits inside a
    // map.
    ValueRef a = doc.root().find("a");
    EXPECT_EQ(to_json(a), "[1,{\"b\":\"x\"}]");
    EXPECT_EQ(to_json_pretty(a), "[\n  1,\n  {\n    \"b\": \"x\"\n  }\n]");
    EXPECT_EQ(to_json_pretty(doc.root().find("c")), "-0.0");
    EXPECT_EQ(to_json_pretty(read_ok("{}").root()), "{}");
    EXPECT_EQ(to_json_pretty(read_ok("[[],{}]").root()), "[\n  [],\n  {}\n]");
}

struct DisplayCase {
    std::string text;
    std::string printed;  // as a quoted text in indented JSON
};

// Printed JSON writes the C1 controls and the bidirectional formatting characters as
// \uXXXX, as texts and as keys; the characters beside them, and every other non-ASCII
// character, are written unchanged. Each reads back to the same text.
TEST(JsonWriter, IndentedEscapesC1ControlsAndBidirectionalFormatting) {
    // Rows with neighbours mark the edges of each escaped range: U+009F is escaped and U+00A0
    // isn't, U+2066 is and U+2065 isn't. The "invoice" literal is split in two because the "f"
    // after \xae would otherwise be taken as another hex digit of that escape.
    const std::vector<DisplayCase> cases = {
        {"\xc2\x80", "\"\\u0080\""},
        {"\xc2\x85", "\"\\u0085\""},
        {"\xc2\x9b[31m", "\"\\u009b[31m\""},
        {"\xc2\x9f", "\"\\u009f\""},
        {"\xc2\xa0\xc2\x7f\xc3\x80", "\"\xc2\xa0\xc2\x7f\xc3\x80\""},
        {"\xe2\x80\x8e\xe2\x80\x8f", "\"\\u200e\\u200f\""},
        {"\xd8\x9c\xd8\x9b", "\"\\u061c\xd8\x9b\""},
        {"\xe2\x80\x8d\xe2\x80\x90", "\"\xe2\x80\x8d\xe2\x80\x90\""},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
         "\"\\u202a\\u202b\\u202c\\u202d\\u202e\""},
        {"\xe2\x80\xa9\xe2\x80\xaf", "\"\xe2\x80\xa9\xe2\x80\xaf\""},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\"\\u2066\\u2067\\u2068\\u2069\""},
        {"\xe2\x81\xa5\xe2\x81\xaa\xe2\x82\xac", "\"\xe2\x81\xa5\xe2\x81\xaa\xe2\x82\xac\""},
        {"invoice\xe2\x80\xae"
         "fdp.exe\"\n\xc2\x85tail",
         "\"invoice\\u202efdp.exe\\\"\\n\\u0085tail\""},
        {"0123456789abcdef\xe2\x81\xa6", "\"0123456789abcdef\\u2066\""},
        // A sequence cut short at the end is copied as it is.
        {"ab\xe2\x80", "\"ab\xe2\x80\""},
        {"ab\xc2", "\"ab\xc2\""},
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter writer(out, true);
        // The text is used as key and as value, so both ways of writing a string must give the
        // same escapes.
        writer.begin_map(1);
        writer.key(c.text);
        writer.text(c.text);
        writer.end_map();
        EXPECT_EQ(out, "{\n  " + c.printed + ": " + c.printed + "\n}");
        // Texts ending in byte 0xc2 or 0x80 stop before the read back. That covers the two cut
        // sequences, and also "\xc2\x80" and the row ending in \xc3\x80, whose \xc2\x7f isn't
        // valid UTF-8.
        if (c.text.ends_with('\xc2') || c.text.ends_with('\x80')) continue;
        Document doc = read_ok(out);
        ASSERT_EQ(doc.root().size(), 1u);
        for (auto entry : doc.root().entries()) {
            EXPECT_EQ(entry.name(), c.text);
            EXPECT_EQ(entry.value.as_text(), c.text);
        }
    }
}

// Compact JSON (request bodies) keeps every character from 0x20 up unchanged.
TEST(JsonWriter, CompactKeepsC1ControlsAndBidirectionalFormatting) {
    // Holds one C1 control and three bidirectional formatting characters, which the indented
    // layout would escape.
    const std::string text = "a\xc2\x85\xe2\x80\xae\xe2\x81\xa6\xe2\x80\x8e";
    std::string out;
    JsonWriter writer(out, false);
    writer.text(text);
    EXPECT_EQ(out, "\"" + text + "\"");
}

// Long texts are written in pieces: a character is escaped whole wherever a piece ends.
TEST(JsonWriter, IndentedEscapesCharactersAcrossPiecesOfLongTexts) {
    // The first element spells out the pair type because the loop can't deduce one from bare
    // braces.
    for (const auto& [character, escaped] :
         {std::pair<std::string, std::string>{"\xc2\x9b", "\\u009b"},
          {"\xe2\x80\xae", "\\u202e"}}) {
        // Eleven lengths move the character one byte at a time, so a piece that ends in this range
        // falls before, inside and after it. The closing "z" shows that copying resumes at the
        // right byte after the escape.
        for (size_t before = 4090; before <= 4100; ++before) {
            const std::string text = std::string(before, 'a') + character + "z";
            const std::string printed = "\"" + std::string(before, 'a') + escaped + "z\"";
            std::string out;
            JsonWriter writer(out, true);
            writer.begin_map(1);
            writer.key(text);
            writer.text(text);
            writer.end_map();
            EXPECT_EQ(out, "{\n  " + printed + ": " + printed + "\n}") << before;
        }
    }
}

// Deterministic random trees for round trips.
class Generator {
  public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    void value(Writer& out, int depth) {
        // Below depth 5 all eight choices are open; from there on only the six scalars are.
        // Containers therefore nest at most five deep, at depths 0 to 4, and the recursion is sure
        // to end.
        switch (pick(depth > 4 ? 6 : 8)) {
            case 0:
                out.null();
                break;
            case 1:
                out.boolean(pick(2) == 1);
                break;
            case 2:
                out.unsigned_integer(random_() >> pick(64));
                // Shifting by 0 to 63 bits spreads the values over all magnitudes, where unshifted
                // draws would nearly all be huge. A shift by 64 would be undefined.
                break;
            case 3:
                // A shift of at least one bit makes the draw fit in int64_t. Negating and then
                // subtracting one maps 0 to -1 and the largest value to the smallest int64_t
                // without overflow, so the result is always negative.
                out.signed_integer(-static_cast<int64_t>(random_() >> (1 + pick(63))) - 1);
                break;
            case 4:
                out.floating(a_float());
                break;
            case 5:
                out.text(a_text());
                break;
            case 6: {
                size_t n = pick(5);
                out.begin_list(n);
                for (size_t i = 0; i < n; ++i) value(out, depth + 1);
                out.end_list();
                break;
            }
            default: {
                size_t n = pick(5);
                out.begin_map(n);
                for (size_t i = 0; i < n; ++i) {
                    out.key(a_text());
                    value(out, depth + 1);
                }
                out.end_map();
            }
        }
    }

  private:
    // `n` must not be zero. Every choice draws from the one engine, so adding or removing a draw
    // changes the rest of the tree for that seed.
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

    double a_float() {
        switch (pick(4)) {
            case 0:
                // Eighths are exact in binary and run from 0 to 124.875. They include whole
                // numbers, which need the ".0" ending.
                return static_cast<double>(pick(1000)) / 8.0;
            case 1:
                // Dropping 11 of 64 bits leaves 53, as many as a double holds exactly. The
                // exponent then scales by 2^-100 up to 2^99.
                return std::ldexp(static_cast<double>(random_() >> 11),
                                  static_cast<int>(pick(200)) - 100);
            case 2: {
                uint64_t bits = random_();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                // NaN and infinity are replaced because JsonWriter turns them into null, which
                // would not read back as the same tree.
                return std::isfinite(d) ? d : 1.0;
            }
            default:
                // The cast to int comes before the subtraction, since an unsigned result below 30
                // would wrap around. The powers run from 10^-30 to 10^29.
                return -std::pow(10.0, static_cast<int>(pick(60)) - 30);
        }
    }

    std::string a_text() {
        // Each piece consists of whole characters, so any sequence of them is valid UTF-8. The
        // list mixes escapes of both layouts with brackets and digits that mean something only
        // outside a string.
        static const char* const PIECES[] = {"a",
                                             "key",
                                             " ",
                                             "\"",
                                             "\\",
                                             "\n",
                                             "\t",
                                             "\x01",
                                             "\x1f",
                                             "/",
                                             "\xc3\xa9",
                                             "\xe2\x82\xac",
                                             "\xf0\x9f\x98\x80",
                                             "0",
                                             "{",
                                             "]",
                                             "\xc2\x85",
                                             "\xe2\x80\xae",
                                             "\xe2\x81\xa6"};
        std::string text;
        // The length is drawn once, from 0 to 5 pieces, so empty texts occur. As keys these short
        // texts can repeat within a map, and the round trip has to keep such duplicates.
        for (uint32_t n = pick(6); n > 0; --n) text += PIECES[pick(std::size(PIECES))];
        return text;
    }

    std::mt19937_64 random_;
};

TEST(JsonWriter, TextReadsBackToTheSameTree) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        TreeBuilder builder;
        // TreeBuilder receives the same Writer events as JsonWriter would, and finish hands over
        // the tree once the root value is complete.
        Generator(seed).value(builder, 0);
        Document tree = builder.finish();
        std::string compact = to_json(tree.root());
        // The direct tree walk and the generic one write the same text.
        for (bool indented : {false, true}) {
            std::string generic;
            JsonWriter writer(generic, indented);
            write_value(tree.root(), writer);
            EXPECT_EQ(generic, indented ? to_json_pretty(tree.root()) : compact);
        }
        Document back = read_ok(compact);
        // Stops at the first seed that differs and prints its text. Writing the tree again
        // afterwards also shows that order and number formatting survive, byte for byte.
        ASSERT_TRUE(equal(tree.root(), back.root())) << compact;
        EXPECT_EQ(to_json(back.root()), compact);
        std::string pretty = to_json_pretty(tree.root());
        Document back_pretty = read_ok(pretty);
        ASSERT_TRUE(equal(tree.root(), back_pretty.root())) << pretty;
    }
}

TEST(JsonWriter, ReadTextWritesBackUnchangedWhenCompact) {
    // These texts are already in the writer's own form: no spaces, lowercase hex, exponents only
    // where the writer uses them. Both entries of the duplicate key "a" come back in order, and
    // the last two rows are the largest unsigned and the smallest signed 64-bit integers.
    const std::vector<std::string> texts = {
        "{\"a\":1,\"a\":2}",
        "[0,-1,1.5,1e21,1e-7,true,false,null,\"\\u001f\"]",
        "{\"nested\":{\"list\":[[],{},[{}]]},\"x\":\"\xe2\x82\xac\"}",
        "18446744073709551615",
        "-9223372036854775808",
    };
    for (const auto& text : texts) EXPECT_EQ(to_json(read_ok(text).root()), text);
}

}  // namespace
}  // namespace codec
