// Reading JSON text straight into declared values must agree with reading it through the value
// tree: for every text the direct read gives nothing or exactly the value the tree path reads,
// and nothing wherever the tree path fails. The common forms must really be read directly.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec.hpp"
#include "codec/json_paths.hpp"

namespace {

// Every kind of field presence, and both fields of one kind.
struct Every {
    // Required: a record without it, with a null for it, or with the key given twice is refused.
    std::string id;
    std::optional<std::string> note;
    // Skip governs how the field is treated when absent, not which values pass: 2147483648, one
    // past int32_t, fails the whole record, where the lenient size below would read as absent.
    std::optional<int32_t> tag;
    // May be left out of the text, but a null is not the same as leaving it out and is refused, as
    // is 256, one past uint8_t.
    uint8_t level = 7;
    std::optional<uint64_t> size;
    // Not optional in C++, yet a null is accepted for it and for items. A key repeated inside this
    // map is also accepted, unlike a repeated field of the record itself.
    std::map<std::string, std::string> labels;
    std::vector<int64_t> items;
};

// Read from a map only; a null reads as a record with no field given.
struct Strict {
    // Both fields of this record may be absent, so "{}" is a full reading.
    bool on = false;
    double ratio = 0.5;
};

// Declared ahead because Nested names Figure before Figure can be complete: Figure's variant needs
// all its alternatives defined first.
struct Figure;
namespace figure {
struct Dot {};
struct Sized {
    uint32_t size = 0;
};
// Written as a list of two, so the order that the schema names the members in decides which number
// is which: [1,2] gives from 1 and to 2.
struct Span {
    int32_t from = 0;
    int32_t to = 0;
};
struct Label {
    std::string text;
    bool bold = false;
};
// The box breaks the cycle: Figure holds Nested by value, so a Figure held directly here would
// have no finite size.
struct Nested {
    codec::Box<Figure> inner;
};
}  // namespace figure

struct Figure {
    std::variant<figure::Dot, figure::Sized, figure::Span, figure::Label, figure::Nested> value;
};

// Schema<Colour> lists the names as strings in this same order; a new enumerator needs its name
// there too, at the matching place.
enum class Colour { Red, Green, Blue };

// Schemas with reading rules of their own: the direct read must leave each to the tree path,
// wherever it is nested. A record with a rule (an even count), an enumeration that refuses a
// variant, a variant read from a bare number, a field read by a rule, and a unit enumeration
// that also takes lower case.
struct Even {
    // The type admits odd values; only the read in Schema<Even> refuses them.
    uint32_t count = 0;
};
struct Wrap {
    int32_t value = 0;
};
// Shares figure::Dot, and so its schema, with Figure. A refusal of Dot for this enumeration alone
// therefore has to sit in Schema<Picky> and not in the variant's own schema.
struct Picky {
    std::variant<figure::Dot, Wrap> value;
};
struct Bare {
    uint32_t size = 0;
};
struct ShapeOf {
    std::variant<Bare> value;
};
struct Shouted {
    std::string name;
};
enum class Level { Low, High };

}  // namespace

namespace codec {
// The field order matters as well as the names: the record can also be read from a list of values,
// one per field in this order, as in ["a",null,null,7,null,null,[]], where 7 falls on level. A
// list of just ["a"] is refused.
template <>
struct Schema<Every>
    : Record<Every, "Every", F<"id", &Every::id>, F<"note", &Every::note>, Skip<"tag", &Every::tag>,
             Def<"level", &Every::level>, Lenient<"size", &Every::size>,
             Expect<"labels", &Every::labels, Kind::Map, "a map of labels">,
             Expect<"items", &Every::items, Kind::List, "a list of items">> {};
// The specialisations here must come before the first use that would instantiate them, so they
// stand ahead of the tests and, for variants, ahead of the enumeration that holds them.
template <>
struct Schema<Strict>
    : Record<Strict, "Strict", Def<"on", &Strict::on>, Def<"ratio", &Strict::ratio>> {
    // This is what the schema adds to its field list, and the two records differ in their tests
    // accordingly: [true,0.25] is refused here, while Every has a list form that reads.
    static constexpr RecordReading reading{"a strict record", true};
};
// The payload can be nothing but null: "Dot" and {"Dot":null} both read, while {"Dot":{}},
// {"Dot":[]} and {"Dot":1} are refused.
template <>
struct Schema<figure::Dot> : UnitVariant<figure::Dot, "Dot"> {};
// The member is the payload itself with no wrapping, so {"Sized":5} reads and a bare "Sized" fails
// for want of a payload.
template <>
struct Schema<figure::Sized> : NewtypeVariant<figure::Sized, "Sized", &figure::Sized::size> {};
// The payload is a list of exactly two; one or three elements are refused, and so is a map with
// the keys from and to.
template <>
struct Schema<figure::Span>
    : TupleVariant<figure::Span, "Span", &figure::Span::from, &figure::Span::to> {};
// The payload is a map only, with unknown keys skipped; the list form ["x",true] that a plain
// record might take is refused here.
template <>
struct Schema<figure::Label>
    : StructVariant<figure::Label, "Label", F<"text", &figure::Label::text>,
                    Def<"bold", &figure::Label::bold>> {};
// The payload is a whole Figure again, so each level of nesting adds exactly one map to the text.
// The depth test counts on that.
template <>
struct Schema<figure::Nested> : NewtypeVariant<figure::Nested, "Nested", &figure::Nested::inner> {};
// Names no variants: they come from the alternatives of the std::variant member, each with its own
// schema above.
template <>
struct Schema<Figure> : Enum<Figure, "Figure"> {};
template <>
struct Schema<Colour> : UnitEnum<Colour, "Colour", "Red", "Green", "Blue"> {};

template <>
struct Schema<Even> : Record<Even, "Even", F<"count", &Even::count>> {
    static Read<Even> read(ValueRef v, const ReadContext& ctx) {
        // Record is the base class seen from inside this specialisation, so this calls the
        // inherited read that the function hides. The rule then works on a finished value.
        auto even = Record::read(v, ctx);
        // The test of even comes first because a failed read has no value to look into; such a
        // failure is returned with its own error. A count of 3 leaves a remainder of 1 and is
        // refused, while 0 and 2 pass.
        if (even && even->count % 2 != 0) return std::unexpected(custom_error(v, "odd count"));
        return even;
    }
};
template <>
struct Schema<Wrap> : NewtypeVariant<Wrap, "Wrap", &Wrap::value> {};
template <>
struct Schema<Picky> : Enum<Picky, "Picky"> {
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, Picky& out) {
        // Refuses only the bare text form. {"Dot":null} is a map, so it goes on to the inherited
        // reader and is accepted. The kind is tested before the text is taken from the value.
        if (v.is_text() && v.as_text() == "Dot") return custom_error(v, "no Dot here");
        return Enum::read_into(v, ctx, out);
    }
    static Read<Picky> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        // Hands this schema to the helper that reads by way of read_into, so that the refusal is
        // written once and holds for a whole value as well as for one read in place.
        return read_by_into<Picky, Schema>(v, ctx);
    }
};
template <>
struct Schema<Bare> : StructVariant<Bare, "Bare", F<"size", &Bare::size>> {
    // Gives the variant a second payload form. For {"Bare":7} the payload is an integer and
    // becomes size 7 at once; for {"Bare":{"size":3}} it is not, and the inherited reader takes
    // the map. A text such as "x" also goes there and is refused.
    static Read<Bare> read_payload(ValueRef payload, const ReadContext& ctx, std::string_view) {
        if (!payload.is_integer()) return StructVariant::read_payload(payload, ctx, "ShapeOf");
        return Bare{static_cast<uint32_t>(payload.as_unsigned())};
    }
};
template <>
struct Schema<ShapeOf> : Enum<ShapeOf, "ShapeOf"> {};

// The name, upper-cased as it is read.
struct ShoutedName : Field<"name", &Shouted::name, Presence::Required> {
    // Puts the rule on one field and not on the record, so a direct read that looked only for a
    // read on the record's schema would miss it and give "abc" where the tree path gives "ABC".
    static std::optional<ReadError> read(ValueRef v, const ReadContext& ctx, Shouted& out) {
        // Returns before the letters are touched, so a failed read reports its own error.
        if (auto error = read_into(v, ctx, out.name)) return error;
        // Changes ASCII letters only: for 'b' the offset from 'a' is 1, which gives 'B'. The bytes
        // of a multi-byte UTF-8 character lie outside 'a' to 'z' and stay as they are.
        for (char& c : out.name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // An empty result means success here; a value in it is the error.
        return std::nullopt;
    }
};
// Takes ShoutedName where the other records take F, Def and the like, which is how the field's own
// read comes into play.
template <>
struct Schema<Shouted> : Record<Shouted, "Shouted", ShoutedName> {};

template <>
struct Schema<Level> : UnitEnum<Level, "Level", "Low", "High"> {
    // Adds two exact spellings in front of the inherited reader, which still handles "High" and
    // refuses "mid". Both arms test for text before they compare it.
    static Read<Level> read(ValueRef v, const ReadContext& ctx) {
        if (v.is_text() && v.as_text() == "low") return Level::Low;
        if (v.is_text() && v.as_text() == "high") return Level::High;
        return UnitEnum::read(v, ctx);
    }
};
}  // namespace codec

namespace {

// What a row's text must give.
enum class Expect {
    Direct,    // the tree path reads it, and so does the direct read
    Either,    // the tree path reads it; the direct read may leave it to the tree path
    TreeOnly,  // the tree path reads it; the direct read must leave it (a rule of the schema's)
    Invalid,   // the tree path refuses it
};

// One text and what it must give. The type being read is not part of the row; it is the template
// argument of check_rows, so the same text may stand in several tables with different outcomes.
struct Row {
    std::string json;
    // This is the enumeration above, not the codec::Expect used in the schemas; the two do not
    // meet because the tests qualify every codec name.
    Expect expect;
};

// The text with its bytes beyond printable ASCII escaped, for failure messages.
std::string shown(const std::string& text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        // Plain char may be signed, and a negative value would break both the range test and the
        // index into HEX. As an unsigned byte, 0xc3 gives the digits at 12 and 3, so it is shown
        // as \xc3.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out.push_back(c);
        } else {
            out.append("\\x").push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 15]);
        }
    }
    return out;
}

using test::read_by_tree;
using test::read_direct;

// Two values read alike: the same compact JSON, and for floats the same bits (the writer
// need not tell -0 from 0).
template <class T>
bool same_value(const T& a, const T& b) {
    // Comparing doubles with == would call -0 and 0 equal, hence the bytes. This applies only when
    // T itself is double; a double inside a record or a container is compared through its JSON.
    if constexpr (std::is_same_v<T, double>) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    } else {
        return codec::write_json(a) == codec::write_json(b);
    }
}

// Checks that the direct read gives nothing or the tree path's value, with and without a pool
// and an arena; that the reading the program uses gives the tree path's value or fails with
// it; and what the row expects.
template <class T>
void check_row(const Row& row) {
    // Tags every failure below with the text, since the rows share one line of code and would
    // otherwise not be told apart.
    SCOPED_TRACE(shown(row.json));
    std::optional<T> tree = read_by_tree<T>(row.json);
    std::optional<T> direct = read_direct<T>(row.json);
    // The context names only the path and leaves the rest at its defaults, which makes this the
    // read without a pool or an arena.
    std::optional<T> bare = codec::read_json_direct<T>(row.json, {codec::Path::JsonText});
    if (direct) {
        // An ASSERT, because the next check looks into tree and must not run when it is empty. It
        // leaves only this function, so check_rows goes on with the next row.
        ASSERT_TRUE(tree) << "read directly but refused by the tree path: "
                          << codec::write_json(*direct);
        EXPECT_TRUE(same_value(*direct, *tree))
            << "direct " << codec::write_json(*direct) << ", tree " << codec::write_json(*tree);
    }
    // Demands the same decision, not just the same value: the pool and the arena must not change
    // which texts are read directly. It also ensures that direct holds a value wherever bare does
    // below.
    ASSERT_EQ(bare.has_value(), direct.has_value());
    if (bare) {
        EXPECT_TRUE(same_value(*bare, *direct));
    }
    // The entry point that callers use. Whatever the direct read leaves must still come out as the
    // tree path has it, so this is held to tree and not to direct.
    auto text_read = codec::read_json_text<T>(row.json);
    ASSERT_EQ(text_read.has_value(), tree.has_value());
    if (tree) {
        EXPECT_TRUE(same_value(*text_read, *tree));
    }
    // The agreement of the two paths is settled by now, so the row only adds which of them had to
    // succeed.
    switch (row.expect) {
        case Expect::Direct:
            EXPECT_TRUE(tree) << "the tree path refuses it";
            EXPECT_TRUE(direct) << "left to the tree path";
            break;
        // Says nothing about direct: if it did give a value, that value has already been compared
        // with the tree's.
        case Expect::Either:
            EXPECT_TRUE(tree) << "the tree path refuses it";
            break;
        // Both checks are needed. Without the first, a text that nothing reads would pass as
        // rightly left alone.
        case Expect::TreeOnly:
            EXPECT_TRUE(tree) << "the tree path refuses it";
            EXPECT_FALSE(direct) << "read directly past the schema's own rule";
            break;
        case Expect::Invalid:
            // Looking at tree alone is enough, since a direct value without a tree value has
            // already failed above. The message may look into tree because it is built only when
            // the check fails, and then tree holds a value.
            EXPECT_FALSE(tree) << "the tree path reads it: " << codec::write_json(*tree);
            break;
    }
}

template <class T>
void check_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) check_row<T>(row);
}

// Texts with a NUL byte need their length spelled out.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the NUL that ends the literal, so one is taken off. bytes("1\0") has N = 3 and
    // gives two bytes, the digit and the NUL in the text; building the string from the pointer
    // alone would stop after the digit.
    return std::string(text, N - 1);
}

// `n` Nested wrappers around a Dot: n maps deep.
std::string nested(size_t n) {
    // nested(2) is {"Nested":{"Nested":"Dot"}}, and nested(0) is just "Dot", which opens no map.
    std::string out;
    for (size_t i = 0; i < n; ++i) out += R"({"Nested":)";
    out += R"("Dot")";
    out.append(n, '}');
    return out;
}

// A decimal integer text one more than `digits` (no sign).
std::string plus_one(std::string digits) {
    // Works on the digits because the results may exceed every integer type, as with the largest
    // uint64_t. Trailing nines turn to zeros from the right: "199" becomes "100" with the index
    // left at 1, and the digit before it then goes up to give "200".
    size_t at = digits.size();
    while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
    // Every digit was a nine and is now a zero, so the number grows by a place: "999" gives
    // "1000". Without this the line below would index before the start.
    if (at == 0) return "1" + digits;
    ++digits[at - 1];
    return digits;
}

// Taken from the codec so that the rows at the bound move with it.
constexpr uint32_t DEPTH = codec::MAX_DEPTH;

TEST(JsonDirect, RecordsWithEveryPresence) {
    check_rows<Every>({
        {R"({"id":"a"})", Expect::Direct},
        {R"({"id":"a","note":"n","tag":-3,"level":0,"size":9,"labels":{"k":"v"},"items":[1,-2]})",
         Expect::Direct},
        // Fields in any order, whitespace everywhere.
        {" \t\r\n{ \"items\" : [ 1 , -2 ] ,\n\"labels\" : { \"k\" : \"v\" } , \"size\" : 3 , "
         "\"level\" : 255 , \"tag\" : 2147483647 , \"note\" : null , \"id\" : \"z\" }\n ",
         Expect::Direct},
        // Unknown keys with nested values, any string as their keys.
        {R"({"x":{"y":[1,{"z":null}],"w":"\u00e9","k\u00e9":[]},"id":"a","y":[true,false,-1.5e3]})",
         Expect::Direct},
        {R"({"id":"a","x":[{"\u00e9\ud83d\ude00":{"":[[[]]]}}]})", Expect::Direct},
        // Escapes, \u and surrogate pairs in values.
        {R"({"id":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00","note":"\u0000"})",
         Expect::Direct},
        {"{\"id\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"}", Expect::Direct},
        {R"({"id":"a long value that goes past sixteen bytes \n and on past thirty-two"})",
         Expect::Direct},
        // Nulls and defaults.
        {R"({"id":"a","note":null,"tag":null,"size":null,"labels":null,"items":null})",
         Expect::Direct},
        {R"({"id":"a","size":18446744073709551615})", Expect::Direct},
        {R"({"id":"a","labels":{"k":"1","k":"2"}})", Expect::Direct},
        {R"({"id":"a","labels":{}})", Expect::Direct},
        // A lenient field of another type reads as absent; a record key with an escape. Both
        // may be left to the tree path.
        {R"({"id":"a","size":"x"})", Expect::Either},
        {R"({"id":"a","size":-1})", Expect::Either},
        {R"({"id":"a","size":[1,{}]})", Expect::Either},
        {R"({"\u0069d":"a"})", Expect::Either},
        {R"({"\u00e9\ud83d\ude00":{"":[[[]]]},"id":"a"})", Expect::Either},
        {"{\"id\":\"a\",\"l\xc3\xa9vel\":1}", Expect::Either},
        {R"({"id":"a","x":[1E-400]})", Expect::Either},
        // The list of field values.
        {R"(["a",null,null,7,null,null,[]])", Expect::Either},
        {R"(["a"])", Expect::Invalid},
        // Missing and repeated fields.
        {"{}", Expect::Invalid},
        {R"({"note":"n"})", Expect::Invalid},
        {R"({"id":"a","id":"b"})", Expect::Invalid},
        {R"({"id":"a","level":1,"level":1})", Expect::Invalid},
        // Wrong kinds and ranges.
        {R"({"id":5})", Expect::Invalid},
        {R"({"id":null})", Expect::Invalid},
        {R"({"id":"a","level":256})", Expect::Invalid},
        {R"({"id":"a","level":null})", Expect::Invalid},
        {R"({"id":"a","tag":2147483648})", Expect::Invalid},
        {R"({"id":"a","labels":[]})", Expect::Invalid},
        {R"({"id":"a","labels":{"k":1}})", Expect::Invalid},
        {R"({"id":"a","items":{}})", Expect::Invalid},
        {R"({"id":"a","items":[1,"x"]})", Expect::Invalid},
        {R"({"id":"a","note":5})", Expect::Invalid},
        {"null", Expect::Invalid},
        {R"("a")", Expect::Invalid},
        {"7", Expect::Invalid},
        // Broken text, in the record or in a value it skips.
        {R"({"id":"a",})", Expect::Invalid},
        {R"({,"id":"a"})", Expect::Invalid},
        {R"({"id":"a"} x)", Expect::Invalid},
        {R"({"id":"a"}{})", Expect::Invalid},
        {R"({"id":"a" "note":null})", Expect::Invalid},
        {R"({"id" "a"})", Expect::Invalid},
        {R"({id:"a"})", Expect::Invalid},
        {R"({"id":"a")", Expect::Invalid},
        {R"({"id":"a)", Expect::Invalid},
        {"", Expect::Invalid},
        {bytes("{\"id\":\"a\"}\0"), Expect::Invalid},
        {bytes("{\"id\":\"a\0\"}"), Expect::Invalid},
        {bytes("{\"id\":\"a\"\0}"), Expect::Invalid},
        {bytes("{\"id\":\"a\",\"x\":\"\0\"}"), Expect::Invalid},
        {"{\"id\":\"a\x01\"}", Expect::Invalid},
        {"{\"id\":\"\xff\"}", Expect::Invalid},
        {"{\"id\":\"\xc3\"}", Expect::Invalid},
        {"{\"id\":\"\xc0\xaf\"}", Expect::Invalid},
        {"{\"id\":\"\xed\xa0\x80\"}", Expect::Invalid},
        {"{\"id\":\"\xf4\x90\x80\x80\"}", Expect::Invalid},
        {"{\"i\xff\":\"a\",\"id\":\"a\"}", Expect::Invalid},
        {"{\"id\":\"a\",\"x\":{\"\xff\":1}}", Expect::Invalid},
        {R"({"id":"\ud800"})", Expect::Invalid},
        {R"({"id":"\udc00"})", Expect::Invalid},
        {R"({"id":"\ud800\u0041"})", Expect::Invalid},
        {R"({"id":"\ud800x"})", Expect::Invalid},
        {R"({"id":"\ud83d\ud83d"})", Expect::Invalid},
        {R"({"id":"\u12"})", Expect::Invalid},
        {R"({"id":"\x"})", Expect::Invalid},
        {R"({"id":"a","x":"\ud800"})", Expect::Invalid},
        {R"({"id":"a","level":01})", Expect::Invalid},
        {R"({"id":"a","x":01})", Expect::Invalid},
        {R"({"id":"a","x":1e999})", Expect::Invalid},
        {R"({"id":"a","x":[1,]})", Expect::Invalid},
        {R"({"id":"a","x":{"y":1,}})", Expect::Invalid},
        {R"({"id":"a","x":tru})", Expect::Invalid},
        {R"({"id":"a","x":nul})", Expect::Invalid},
        {R"({"id":"a","x":-})", Expect::Invalid},
        {R"({"id":"a","x":.5})", Expect::Invalid},
        {R"({"id":"a","x":1.})", Expect::Invalid},
        {R"({"id":"a","x":1e})", Expect::Invalid},
        {R"({"id":"a","x":[}})", Expect::Invalid},
        {R"({"id":"a","x":{]})", Expect::Invalid},
    });
}

TEST(JsonDirect, RecordsReadFromMapsOnly) {
    // The -0 row shows only that the text is read directly: a Strict is compared through its JSON,
    // so the sign of the zero is pinned down by the table for double.
    check_rows<Strict>({
        {R"({"on":true,"ratio":0.25})", Expect::Direct},
        {R"({"ratio":-0})", Expect::Direct},
        {"{}", Expect::Direct},
        {"null", Expect::Either},
        {"[true,0.25]", Expect::Invalid},
        {R"("on")", Expect::Invalid},
        {R"({"on":1})", Expect::Invalid},
    });
}

TEST(JsonDirect, EnumerationsByTheirExternalTag) {
    check_rows<Figure>({
        {R"("Dot")", Expect::Direct},
        {R"({"Dot":null})", Expect::Direct},
        {R"("D\u006ft")", Expect::Direct},
        {R"({"Sized":5})", Expect::Direct},
        {R"({"Sized":4294967295})", Expect::Direct},
        {R"({ "Span" : [ -2147483648 , 2147483647 ] })", Expect::Direct},
        {R"({"Label":{"text":"x"}})", Expect::Direct},
        {R"({"Label":{"bold":true,"other":[1,{"a":null}],"text":"\u00e9"}})", Expect::Direct},
        {R"({"Nested":{"Nested":{"Span":[1,2]}}})", Expect::Direct},
        {R"({"D\u006ft":null})", Expect::Either},
        // Two keys, none, a payload that does not fit the variant.
        {R"({"Dot":null,"Sized":1})", Expect::Invalid},
        {R"({"Sized":1,"Sized":1})", Expect::Invalid},
        {"{}", Expect::Invalid},
        {R"("Sized")", Expect::Invalid},
        {R"({"Dot":1})", Expect::Invalid},
        {R"({"Dot":{}})", Expect::Invalid},
        {R"({"Dot":[]})", Expect::Invalid},
        {R"({"Sized":-1})", Expect::Invalid},
        {R"({"Sized":4294967296})", Expect::Invalid},
        {R"({"Sized":null})", Expect::Invalid},
        {R"({"Span":[1]})", Expect::Invalid},
        {R"({"Span":[1,2,3]})", Expect::Invalid},
        {R"({"Span":[]})", Expect::Invalid},
        {R"({"Span":[1,2,]})", Expect::Invalid},
        {R"({"Span":{"from":1,"to":2}})", Expect::Invalid},
        {R"({"Label":["x",true]})", Expect::Invalid},
        {R"({"Label":{}})", Expect::Invalid},
        {R"({"Label":{"text":"a","text":"b"}})", Expect::Invalid},
        {R"({"Nested":"Sized"})", Expect::Invalid},
        {R"({"Nested":null})", Expect::Invalid},
        // Unknown variants, wrong kinds, broken text.
        {R"("Circle")", Expect::Invalid},
        {R"({"Circle":1})", Expect::Invalid},
        {R"("dot")", Expect::Invalid},
        {"5", Expect::Invalid},
        {"null", Expect::Invalid},
        {"[]", Expect::Invalid},
        {R"(["Dot"])", Expect::Invalid},
        {R"({"Sized":5,})", Expect::Invalid},
        {R"({"Sized":5)", Expect::Invalid},
        {R"("Dot" "Dot")", Expect::Invalid},
    });
    // A unit enumeration has a reader of its own kind, so the tag rules are tried again here: a
    // name alone or with a null, and no other payload.
    check_rows<Colour>({
        {R"("Red")", Expect::Direct},
        {R"({"Green":null})", Expect::Direct},
        {R"( "Bl\u0075e" )", Expect::Direct},
        {R"({"R\u0065d":null})", Expect::Either},
        {R"({"Red":1})", Expect::Invalid},
        {R"({"Red":{}})", Expect::Invalid},
        {R"({"Red":null,"Green":null})", Expect::Invalid},
        {R"("red")", Expect::Invalid},
        {"{}", Expect::Invalid},
        {"0", Expect::Invalid},
        {R"({"Red":null)", Expect::Invalid},
    });
}

TEST(JsonDirect, ContainersOfRecordsAndScalars) {
    // Broken separators are tried around elements that would read well on their own, so a refusal
    // can come only from the list.
    check_rows<std::vector<Figure>>({
        {"[]", Expect::Direct},
        {" [ ] ", Expect::Direct},
        {R"(["Dot",{"Sized":1},{"Label":{"text":"t"}},"Dot","Dot","Dot"])", Expect::Direct},
        {"[,]", Expect::Invalid},
        {R"(["Dot",])", Expect::Invalid},
        {R"(["Dot")", Expect::Invalid},
        {R"(["Dot" "Dot"])", Expect::Invalid},
        {"[1]", Expect::Invalid},
        {R"({"Dot":null})", Expect::Invalid},
    });
    // Null stands for no value here, though Every by itself refuses it. Other wrong kinds do not
    // fall back to no value: 5 is still an error.
    check_rows<std::optional<Every>>({
        {"null", Expect::Direct},
        {R"({"id":"a"})", Expect::Direct},
        {"5", Expect::Invalid},
        {"nul", Expect::Invalid},
    });
    // The box leaves no trace in the text, so it takes what Every takes and, unlike the optional
    // above, refuses null.
    check_rows<codec::Box<Every>>({
        {R"({"id":"a","items":[3]})", Expect::Direct},
        {"null", Expect::Invalid},
    });
    check_rows<std::optional<Figure>>({
        {"null", Expect::Direct},
        {R"({"Nested":"Dot"})", Expect::Direct},
        {R"("Circle")", Expect::Invalid},
    });
    // A pair is a list of exactly two, with each place read by its own type: 127 and -128 fit
    // int8_t, -129 does not, and swapped elements are refused.
    check_rows<std::pair<int8_t, Colour>>({
        {R"([-128,"Red"])", Expect::Direct},
        {R"([ 127 , {"Blue":null} ])", Expect::Direct},
        {R"([-129,"Red"])", Expect::Invalid},
        {"[1]", Expect::Invalid},
        {R"([1,"Red",2])", Expect::Invalid},
        {"[]", Expect::Invalid},
        {R"(["Red",1])", Expect::Invalid},
        {R"({"a":1})", Expect::Invalid},
    });
    // A value that a later one replaces must still be valid: {"a":5,"a":"Dot"} is refused although
    // only "Dot" would be kept.
    check_rows<std::map<std::string, Figure>>({
        {"{}", Expect::Direct},
        {R"({"a":"Dot","b":{"Sized":2}})", Expect::Direct},
        // A repeated key keeps its last value.
        {R"({"a":"Dot","a":{"Sized":2}})", Expect::Direct},
        {R"({"\u00e9":"Dot"})", Expect::Either},
        {"{\"\xc3\xa9\":\"Dot\"}", Expect::Either},
        {R"({"a":"Dot","a":5})", Expect::Invalid},
        {R"({"a":5,"a":"Dot"})", Expect::Invalid},
        {R"({"a":"Dot",})", Expect::Invalid},
        {R"([["a","Dot"]])", Expect::Invalid},
        {"{\"\xff\":\"Dot\"}", Expect::Invalid},
    });
    check_rows<std::map<std::string, std::vector<double>>>({
        {R"({"x":[1,-0,0.1,1e2,-2.5E-3],"y":[]})", Expect::Direct},
        {R"({"x":[1e400]})", Expect::Invalid},
    });
    // Null is an element in its own right here and keeps its place, so [true,null,false] has three
    // elements.
    check_rows<std::vector<std::optional<bool>>>({
        {"[true,null,false]", Expect::Direct},
        {"[true,nul]", Expect::Invalid},
    });
}

TEST(JsonDirect, Scalars) {
    // The literals must match to the last letter and be followed by nothing but whitespace, which
    // is why "truex" and a trailing NUL fail.
    check_rows<bool>({
        {"true", Expect::Direct},
        {" false\n", Expect::Direct},
        {"tru", Expect::Invalid},
        {"True", Expect::Invalid},
        {"truex", Expect::Invalid},
        {"true false", Expect::Invalid},
        {R"("true")", Expect::Invalid},
        {"1", Expect::Invalid},
        {"null", Expect::Invalid},
        {bytes("true\0"), Expect::Invalid},
    });
    check_rows<std::string>({
        {R"("")", Expect::Direct},
        {R"("plain")", Expect::Direct},
        {R"("\"\\\/\b\f\n\r\t")", Expect::Direct},
        {R"("\u00e9\u00E9\uFFFF\ud83d\ude00\uDBFF\uDFFF")", Expect::Direct},
        {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\"", Expect::Direct},
        {R"("sixteen bytes..\n")", Expect::Direct},
        {R"("fifteen bytes.\u00e9 and on")", Expect::Direct},
        {R"("\ud800")", Expect::Invalid},
        {R"("\udfff")", Expect::Invalid},
        {R"("\ud800\ud800")", Expect::Invalid},
        {R"("\ud800\n")", Expect::Invalid},
        {R"("\ud800)", Expect::Invalid},
        {R"("\u00)", Expect::Invalid},
        {R"("\u00g0")", Expect::Invalid},
        {R"("\a")", Expect::Invalid},
        {R"("\)", Expect::Invalid},
        {"\"tab\there\"", Expect::Invalid},
        {"\"\x7f\"", Expect::Direct},
        {"\"\x80\"", Expect::Invalid},
        {"\"\xe2\x82\"", Expect::Invalid},
        {"\"\xf0\x9f\x98\"", Expect::Invalid},
        {"\"\xf8\x88\x80\x80\x80\"", Expect::Invalid},
        {bytes("\"a\0b\""), Expect::Invalid},
        {bytes("\"a\"\0"), Expect::Invalid},
        {bytes("\"a\" \0 "), Expect::Invalid},
        {R"("a" "b")", Expect::Invalid},
        {R"("unclosed)", Expect::Invalid},
        {R"(")", Expect::Invalid},
        {"'a'", Expect::Invalid},
        {"null", Expect::Invalid},
    });
}

// In range at each bound; one beyond it, fractions and exponents refused.
template <class I>
std::vector<Row> integer_rows() {
    // std::to_string takes the 8-bit types as int, so this gives "255" and not a character.
    std::string max = std::to_string(std::numeric_limits<I>::max());
    std::string min = std::to_string(std::numeric_limits<I>::min());
    // Drops the sign, adds one to the magnitude and puts the sign back: "-128" becomes "128",
    // "129" and then "-129". For an unsigned type the minimum is "0" with no sign to drop, and the
    // next value down is simply -1.
    std::string below_min = std::is_signed_v<I> ? "-" + plus_one(min.substr(1)) : "-1";
    // These rows must hold for every width. 1e2 is 100, which fits even int8_t, so it is refused
    // for its form and not its size. The two fixed 20-digit values lie one past the uint64_t
    // maximum and one below the int64_t minimum, so no width takes them.
    return {
        {max, Expect::Direct},
        {min, Expect::Direct},
        {" " + max + " ", Expect::Direct},
        {"0", Expect::Direct},
        {"-0", Expect::Direct},
        {"1", Expect::Direct},
        {plus_one(max), Expect::Invalid},
        {below_min, Expect::Invalid},
        {max + "0", Expect::Invalid},
        {"1e2", Expect::Invalid},
        {"1E2", Expect::Invalid},
        {"1.0", Expect::Invalid},
        {"-0.0", Expect::Invalid},
        {"00", Expect::Invalid},
        {"01", Expect::Invalid},
        {"-01", Expect::Invalid},
        {"+1", Expect::Invalid},
        {"-", Expect::Invalid},
        {"- 1", Expect::Invalid},
        {"1x", Expect::Invalid},
        {"1,", Expect::Invalid},
        {"[1]", Expect::Invalid},
        {R"("1")", Expect::Invalid},
        {"null", Expect::Invalid},
        {"18446744073709551616", Expect::Invalid},
        {"-9223372036854775809", Expect::Invalid},
        {"123456789012345678901234567890", Expect::Invalid},
        {bytes("1\0"), Expect::Invalid},
    };
}

TEST(JsonDirect, IntegersAtEveryWidthsBounds) {
    check_rows<uint8_t>(integer_rows<uint8_t>());
    check_rows<uint16_t>(integer_rows<uint16_t>());
    check_rows<uint32_t>(integer_rows<uint32_t>());
    check_rows<uint64_t>(integer_rows<uint64_t>());
    check_rows<int8_t>(integer_rows<int8_t>());
    check_rows<int16_t>(integer_rows<int16_t>());
    check_rows<int32_t>(integer_rows<int32_t>());
    check_rows<int64_t>(integer_rows<int64_t>());
    // Spelled out by hand, so that the widest bounds do not rest on integer_rows and plus_one
    // alone.
    check_rows<uint64_t>({{"18446744073709551615", Expect::Direct}});
    // 9223372036854775808 would fit uint64_t, and -18446744073709551615 has a magnitude that
    // would, so a reader that gathers digits unsigned must still apply the signed range.
    check_rows<int64_t>({{"-9223372036854775808", Expect::Direct},
                         {"9223372036854775807", Expect::Direct},
                         {"9223372036854775808", Expect::Invalid},
                         {"-18446744073709551615", Expect::Invalid}});
}

TEST(JsonDirect, Floats) {
    // Each value is compared bit for bit, so a last-digit rounding difference between the paths
    // fails. 1.7976931348623157e308 is the largest double and 5e-324 the smallest above zero.
    // 0e999999 is plain zero whatever its exponent. Whole numbers past 64 bits are read here,
    // though no integer type takes them.
    check_rows<double>({
        {"0", Expect::Direct},
        {"-0", Expect::Direct},
        {"-0.0", Expect::Direct},
        {"0.1", Expect::Direct},
        {"-2.5", Expect::Direct},
        {"1e2", Expect::Direct},
        {"1E+2", Expect::Direct},
        {"1e-2", Expect::Direct},
        {"0.30000000000000004", Expect::Direct},
        {"123456789012345", Expect::Direct},
        {"1234567890.12345", Expect::Direct},
        {"1234567890.123456", Expect::Direct},
        {"18446744073709551615", Expect::Direct},
        {"18446744073709551616", Expect::Direct},
        {"-9223372036854775808", Expect::Direct},
        {"-9223372036854775809", Expect::Direct},
        {"123456789012345678901234567890", Expect::Direct},
        {"1.7976931348623157e308", Expect::Direct},
        {"2.2250738585072014e-308", Expect::Direct},
        {"1e308", Expect::Direct},
        {"0e999999", Expect::Direct},
        // Subnormal.
        {"5e-324", Expect::Direct},
        {"-1e-310", Expect::Direct},
        // Too small for a double: zero through the tree path, which may be the only reader.
        {"1E-400", Expect::Either},
        {"-1e-400", Expect::Either},
        {"0." + std::string(400, '0') + "1", Expect::Invalid},
        // Too large.
        {"1e309", Expect::Invalid},
        {"-1e999", Expect::Invalid},
        {"1" + std::string(400, '0'), Expect::Invalid},
        {"1.", Expect::Invalid},
        {".1", Expect::Invalid},
        {"1e", Expect::Invalid},
        {"1e+", Expect::Invalid},
        {"1.e2", Expect::Invalid},
        {"0x10", Expect::Invalid},
        {"NaN", Expect::Invalid},
        {"Infinity", Expect::Invalid},
        {"-Infinity", Expect::Invalid},
        {"1.5.", Expect::Invalid},
        {"01.5", Expect::Invalid},
        {"null", Expect::Invalid},
    });
}

TEST(JsonDirect, DepthAtAndBeyondTheBound) {
    // One short of the bound, because the record around it takes the first level: 1 + (DEPTH - 1)
    // is exactly DEPTH.
    std::string deep_list(DEPTH - 1, '[');
    deep_list += std::string(DEPTH - 1, ']');
    // Inside the record this reaches DEPTH + 1. It is placed both after and before id, so the
    // bound must hold whether or not the required field has been read.
    std::string too_deep_list(DEPTH, '[');
    too_deep_list += std::string(DEPTH, ']');
    // nested(n) opens n maps and the "Dot" inside opens none, so n is the depth and the first two
    // rows sit on either side of the bound.
    check_rows<Figure>({
        {nested(DEPTH), Expect::Direct},
        {nested(DEPTH + 1), Expect::Invalid},
        {nested(DEPTH + 100), Expect::Invalid},
    });
    // The outer list counts as a level too, so only DEPTH - 1 maps fit inside it.
    check_rows<std::vector<Figure>>({
        {"[" + nested(DEPTH - 1) + "]", Expect::Direct},
        {"[" + nested(DEPTH) + "]", Expect::Invalid},
    });
    // Depth counts within values the record skips as well.
    check_rows<Every>({
        {R"({"id":"a","x":)" + deep_list + "}", Expect::Direct},
        {R"({"id":"a","x":)" + too_deep_list + "}", Expect::Invalid},
        {R"({"x":)" + too_deep_list + R"(,"id":"a"})", Expect::Invalid},
        // Unclosed: the bound is met before the end of the text.
        {R"({"id":"a","x":)" + std::string(DEPTH * 4, '['), Expect::Invalid},
    });
}

TEST(JsonDirect, SchemasWithReadersOfTheirOwnAreLeftToTheTreePath) {
    // A count of 2 would come out the same by either path, but it must still be left: reading it
    // directly would mean the rule was never asked.
    check_rows<Even>({
        {R"({"count":2})", Expect::TreeOnly},
        {R"({"count":3})", Expect::Invalid},
    });
    // The empty list is read directly because no Even is met in it. The decision falls when an
    // element is reached, not on the element type alone.
    check_rows<std::vector<Even>>({
        {R"([{"count":2},{"count":4}])", Expect::TreeOnly},
        {R"([{"count":2},{"count":5}])", Expect::Invalid},
        {"[]", Expect::Direct},
    });
    check_rows<std::map<std::string, Even>>({{R"({"a":{"count":0}})", Expect::TreeOnly}});
    // Likewise, null ends the read before Even's schema matters.
    check_rows<std::optional<Even>>(
        {{R"({"count":0})", Expect::TreeOnly}, {"null", Expect::Direct}});
    // The rule concerns only a bare "Dot", yet {"Wrap":1} must be left as well: the schema's
    // reader decides for the whole enumeration.
    check_rows<Picky>({
        {R"({"Wrap":1})", Expect::TreeOnly},
        {R"({"Dot":null})", Expect::TreeOnly},
        {R"("Dot")", Expect::Invalid},
    });
    check_rows<std::vector<Picky>>({
        {R"([{"Wrap":1}])", Expect::TreeOnly},
        {R"([{"Wrap":1},"Dot"])", Expect::Invalid},
    });
    check_rows<codec::Box<Picky>>({{R"({"Wrap":1})", Expect::TreeOnly}});
    // The enumeration has no rule of its own; the reader sits on its variant. Even the ordinary
    // map payload must be left, since that reader is the one to choose between the two forms.
    check_rows<ShapeOf>({
        {R"({"Bare":7})", Expect::TreeOnly},
        {R"({"Bare":{"size":3}})", Expect::TreeOnly},
        {R"({"Bare":"x"})", Expect::Invalid},
    });
    check_rows<Shouted>({
        {R"({"name":"abc"})", Expect::TreeOnly},
        {R"({"name":5})", Expect::Invalid},
    });
    // "High" needs no help from the added spellings, but it too is left to the reader that has
    // them.
    check_rows<Level>({
        {R"("low")", Expect::TreeOnly},
        {R"("High")", Expect::TreeOnly},
        {R"("mid")", Expect::Invalid},
    });
    // Both places have rules, so the pair must be left although it has none itself.
    check_rows<std::pair<Level, Even>>({{R"(["High",{"count":2}])", Expect::TreeOnly}});
}

}  // namespace
