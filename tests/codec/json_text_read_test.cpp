// Reading JSON text into declared values: every row's text is read or refused as it expects,
// and a value read writes back to a text that reads to the same value. Schemas with reading
// rules of their own keep them wherever they are nested.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec.hpp"

namespace {

// Every kind of field presence, and both fields of one kind.
struct Every {
    std::string id;
    std::optional<std::string> note;
    // A signed 32-bit field: the rows take 2147483647 and refuse 2147483648, and a null reads as
    // well as a number.
    std::optional<int32_t> tag;
    // May be left out, as in {"id":"a"}, but a null is refused, unlike for the optional fields
    // beside it. 255 is the largest value taken; 256 is refused.
    uint8_t level = 7;
    // The one field here that forgives a wrong type: "x", -1 and [1,{}] still let the record read,
    // where the same mismatch in note or level refuses it.
    std::optional<uint64_t> size;
    // A null reads for this field, but a list is refused, even an empty one, and so is a map
    // holding a value that is not text.
    std::map<std::string, std::string> labels;
    std::vector<int64_t> items;
};

// Read from a map only; a null reads as a record with no field given.
struct Strict {
    bool on = false;
    double ratio = 0.5;
};

// Declared ahead because the two types refer to each other: Nested names Figure inside its Box,
// and Figure's variant needs Nested to be complete.
struct Figure;
namespace figure {
struct Dot {};
struct Sized {
    uint32_t size = 0;
};
struct Span {
    int32_t from = 0;
    int32_t to = 0;
};
struct Label {
    std::string text;
    bool bold = false;
};
struct Nested {
    // Held through a Box because a Figure stored by value inside one of its own alternatives would
    // have no finite size.
    codec::Box<Figure> inner;
};
}  // namespace figure

struct Figure {
    // A default-constructed Figure holds a Dot, since a variant starts out as its first
    // alternative; reordering the list changes that.
    std::variant<figure::Dot, figure::Sized, figure::Span, figure::Label, figure::Nested> value;
};

enum class Colour { Red, Green, Blue };

// Schemas with reading rules of their own, wherever they are nested: A record with a rule (an even
// count), an enumeration that refuses a variant, a variant read from a bare number, a field read by
// a rule, and a unit enumeration that also takes lower case.
struct Even {
    uint32_t count = 0;
};
// The payload variant that Picky accepts, so its rows can show the refusal touching Dot alone.
struct Wrap {
    int32_t value = 0;
};
// Shares figure::Dot, and so that type's schema, with Figure. The refusal therefore has to live in
// Schema<Picky>; placed on Dot it would change how Figure reads too.
struct Picky {
    std::variant<figure::Dot, Wrap> value;
};
struct Bare {
    uint32_t size = 0;
};
// With a single alternative, each successful read goes through Bare's payload reader.
struct ShapeOf {
    std::variant<Bare> value;
};
struct Shouted {
    std::string name;
};
enum class Level { Low, High };

}  // namespace

namespace codec {
// The order of the fields matters as well as their names, because a record can also be read from a
// list of values. In ["a",null,null,7,null,null,[]] the positions are id, note, tag, level, size,
// labels and items, so moving a field here changes what such a text means.
template <>
struct Schema<Every>
    : Record<Every, "Every", F<"id", &Every::id>, F<"note", &Every::note>, Skip<"tag", &Every::tag>,
             Def<"level", &Every::level>, Lenient<"size", &Every::size>,
             Expect<"labels", &Every::labels, Kind::Map, "a map of labels">,
             Expect<"items", &Every::items, Kind::List, "a list of items">> {};
template <>
struct Schema<Strict>
    : Record<Strict, "Strict", Def<"on", &Strict::on>, Def<"ratio", &Strict::ratio>> {
    // The rows for Strict show how it differs from Every: a bare null is accepted and the list
    // [true,0.25] is refused.
    static constexpr RecordReading reading{"a strict record", true};
};
template <>
struct Schema<figure::Dot> : UnitVariant<figure::Dot, "Dot"> {};
// The payload is the member's value itself, with no list or map around it: {"Sized":5} gives size
// 5.
template <>
struct Schema<figure::Sized> : NewtypeVariant<figure::Sized, "Sized", &figure::Sized::size> {};
// The payload is a list with one element for each member, in this order. {"Span":[1,2]} gives from
// 1 and to 2, while lists of one or three elements are refused.
template <>
struct Schema<figure::Span>
    : TupleVariant<figure::Span, "Span", &figure::Span::from, &figure::Span::to> {};
// The payload must be a map. Unlike the record Every, this variant does not take a list of field
// values, so {"Label":["x",true]} is refused.
template <>
struct Schema<figure::Label>
    : StructVariant<figure::Label, "Label", F<"text", &figure::Label::text>,
                    Def<"bold", &figure::Label::bold>> {};
template <>
struct Schema<figure::Nested> : NewtypeVariant<figure::Nested, "Nested", &figure::Nested::inner> {};
// An explicit specialisation has to be declared before the first use that would instantiate it, so
// these schemas stand ahead of the tests that read the types.
template <>
struct Schema<Figure> : Enum<Figure, "Figure"> {};
// The names are given without their enumerators, so keep this list in the same order as the
// declaration of Colour.
template <>
struct Schema<Colour> : UnitEnum<Colour, "Colour", "Red", "Green", "Blue"> {};

template <>
struct Schema<Even> : Record<Even, "Even", F<"count", &Even::count>> {
    // Hides the reader inherited from Record and adds a check after it. The count can be tested
    // only once the record has been read: {"count":2} passes, and {"count":3} leaves a remainder
    // of 1 and becomes an error.
    static Read<Even> read(ValueRef v, const ReadContext& ctx) {
        // The base must be named here; a plain call to read would find this same function and
        // recurse without end.
        auto even = Record::read(v, ctx);
        // The result is tested before it is dereferenced, so a failed base read skips the check
        // and its own error is returned below.
        if (even && even->count % 2 != 0) return std::unexpected(custom_error(v, "odd count"));
        return even;
    }
};
template <>
struct Schema<Wrap> : NewtypeVariant<Wrap, "Wrap", &Wrap::value> {};
template <>
struct Schema<Picky> : Enum<Picky, "Picky"> {
    // Refuses just the bare text form of Dot. The map form {"Dot":null} is not text, so it passes
    // on to Enum and still reads; that is why its row is marked as not round-tripping.
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, Picky& out) {
        // The kind is checked first so that as_text is asked only of a value known to be text.
        if (v.is_text() && v.as_text() == "Dot") return custom_error(v, "no Dot here");
        return Enum::read_into(v, ctx, out);
    }
    // Goes through read_into above, so the refusal holds whether a caller wants a value returned
    // or one filled in place. Calling Enum's own read here could bypass it.
    static Read<Picky> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<Picky, Schema>(v, ctx);
    }
};
template <>
struct Schema<Bare> : StructVariant<Bare, "Bare", F<"size", &Bare::size>> {
    // Lets a bare number stand for the whole struct: {"Bare":7} gives size 7. Anything that is not
    // an integer goes to the ordinary struct payload reader, so {"Bare":{"size":3}} still works
    // and {"Bare":"x"} is refused there. The name passed in is ignored in favour of a fixed one.
    static Read<Bare> read_payload(ValueRef payload, const ReadContext& ctx, std::string_view) {
        if (!payload.is_integer()) return StructVariant::read_payload(payload, ctx, "ShapeOf");
        return Bare{static_cast<uint32_t>(payload.as_unsigned())};
    }
};
template <>
struct Schema<ShapeOf> : Enum<ShapeOf, "ShapeOf"> {};

// The name, upper-cased as it is read.
struct ShoutedName : Field<"name", &Shouted::name, Presence::Required> {
    // Fills the field in two steps, the ordinary text read and then the change of case in place.
    // "abc" becomes "ABC", and reading "ABC" again changes nothing, so the value survives the
    // round trip.
    static std::optional<ReadError> read(ValueRef v, const ReadContext& ctx, Shouted& out) {
        // A failed read returns before the loop, so a value such as 5 is reported as the reading
        // error and no letters are touched.
        if (auto error = read_into(v, ctx, out.name)) return error;
        // Works on single bytes and changes ASCII letters only. The bytes of a multi-byte UTF-8
        // character lie outside the range a to z, so they stay intact.
        for (char& c : out.name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return std::nullopt;
    }
};
template <>
struct Schema<Shouted> : Record<Shouted, "Shouted", ShoutedName> {};

template <>
struct Schema<Level> : UnitEnum<Level, "Level", "Low", "High"> {
    // Tries the two lower-case spellings first and leaves the rest to UnitEnum, which keeps the
    // declared names working and supplies the error for a text such as "mid".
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
    Reads,    // a value
    Refused,  // a reading failure
};

struct Row {
    // Owns its bytes and length, so a row can carry a NUL or invalid UTF-8 through to the reader.
    std::string json;
    Expect expect;
    // Whether the value read writes back to a text its schema reads (a rule may refuse it).
    bool round_trips = true;
};

// The text with its bytes beyond printable ASCII escaped, for failure messages.
std::string shown(const std::string& text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        // Plain char may be signed. Without this cast a byte such as 0xc3 could be negative, and
        // both the range test and the index into HEX would go wrong.
        auto byte = static_cast<unsigned char>(c);
        // Accepts 0x20 to 0x7e. The upper bound is exclusive because 0x7f is a control character,
        // though still ASCII.
        if (byte >= 0x20 && byte < 0x7f) {
            out.push_back(c);
        } else {
            // The high four bits come first and the low four follow: 0xc3 splits into 12 and 3 and
            // is shown as \xc3.
            out.append("\\x").push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 15]);
        }
    }
    return out;
}

// Reads the row's text as the program does, and checks the outcome it expects; a value read
// must come back the same from its own compact JSON.
template <class T>
void check_row(const Row& row) {
    // Adds the row's text to each failure reported below, which is needed because the rows share
    // the same assertion lines.
    SCOPED_TRACE(shown(row.json));
    auto read = codec::read_json_text<T>(row.json);
    if (row.expect == Expect::Refused) {
        // The streamed part is evaluated only when the assertion fails, which is when a value
        // exists, so the dereference never happens on a refusal.
        EXPECT_FALSE(read) << "read: " << codec::write_json(*read);
        return;
    }
    // A fatal assertion leaves this function only, so the remaining rows of the table are still
    // checked.
    ASSERT_TRUE(read) << read.error().message;
    if (!row.round_trips) return;
    std::string written = codec::write_json(*read);
    auto again = codec::read_json_text<T>(written);
    ASSERT_TRUE(again) << written << ": " << again.error().message;
    // Compares the second writing with the first, not with the row's text, which may differ in
    // whitespace, escapes or skipped keys. It also means T needs no equality operator. What it
    // cannot show is which value was read, only that the value is stable.
    EXPECT_EQ(codec::write_json(*again), written);
}

// T cannot be deduced from the rows, so each call names the type whose reading rules are under
// test.
template <class T>
void check_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) check_row<T>(row);
}

// Texts with a NUL byte need their length spelled out.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // Drops just the terminator the compiler adds and keeps a NUL written in the literal. For
    // "1\0" the array has three elements, so the string has two bytes: the digit and the NUL.
    return std::string(text, N - 1);
}

// `n` Nested wrappers around a Dot: n maps deep.
std::string nested(size_t n) {
    // For n of 2 this builds {"Nested":{"Nested":"Dot"}}. Each wrapper opens with exactly 10
    // characters, a width the depth test relies on when it works out an error column.
    std::string out;
    for (size_t i = 0; i < n; ++i) out += R"({"Nested":)";
    out += R"("Dot")";
    out.append(n, '}');
    return out;
}

// A decimal integer text one more than `digits` (no sign).
std::string plus_one(std::string digits) {
    // Adds on the text itself, because one more than the largest 64-bit value fits no integer type
    // here. The loop turns trailing nines into zeros and stops at the digit that takes the carry:
    // "199" becomes "200".
    size_t at = digits.size();
    while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
    // No digit is left to take the carry, so the number grows by one place: "99" has become "00"
    // and gives "100".
    if (at == 0) return "1" + digits;
    // The digit here is not a nine, since the loop would have passed it, so the increment stays
    // within the digits.
    ++digits[at - 1];
    return digits;
}

// The tests build their texts from the codec's own bound, so they follow it if it changes.
constexpr uint32_t DEPTH = codec::MAX_DEPTH;

TEST(JsonTextRead, RecordsWithEveryPresence) {
    // Undeclared keys are skipped but still parsed, so x holding 01, tru or a lone surrogate
    // refuses the whole record. Size is the exception: 1e999 is valid JSON and passes under x,
    // while under level, where a number is needed, it is refused. Repeating a declared field is
    // refused, yet repeating a key inside labels is not.
    check_rows<Every>({
        {R"({"id":"a"})", Expect::Reads},
        {R"({"id":"a","note":"n","tag":-3,"level":0,"size":9,"labels":{"k":"v"},"items":[1,-2]})",
         Expect::Reads},
        // Fields in any order, whitespace everywhere.
        {" \t\r\n{ \"items\" : [ 1 , -2 ] ,\n\"labels\" : { \"k\" : \"v\" } , \"size\" : 3 , "
         "\"level\" : 255 , \"tag\" : 2147483647 , \"note\" : null , \"id\" : \"z\" }\n ",
         Expect::Reads},
        // Unknown keys with nested values, any string as their keys.
        {R"({"x":{"y":[1,{"z":null}],"w":"\u00e9","k\u00e9":[]},"id":"a","y":[true,false,-1.5e3]})",
         Expect::Reads},
        {R"({"id":"a","x":[{"\u00e9\ud83d\ude00":{"":[[[]]]}}]})", Expect::Reads},
        // Escapes, \u and surrogate pairs in values.
        {R"({"id":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00","note":"\u0000"})",
         Expect::Reads},
        {"{\"id\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"}", Expect::Reads},
        {R"({"id":"a long value that goes past sixteen bytes \n and on past thirty-two"})",
         Expect::Reads},
        // Nulls and defaults.
        {R"({"id":"a","note":null,"tag":null,"size":null,"labels":null,"items":null})",
         Expect::Reads},
        {R"({"id":"a","size":18446744073709551615})", Expect::Reads},
        {R"({"id":"a","labels":{"k":"1","k":"2"}})", Expect::Reads},
        {R"({"id":"a","labels":{}})", Expect::Reads},
        // A lenient field of another type reads as absent; a record key with an escape.
        {R"({"id":"a","size":"x"})", Expect::Reads},
        {R"({"id":"a","size":-1})", Expect::Reads},
        {R"({"id":"a","size":[1,{}]})", Expect::Reads},
        {R"({"\u0069d":"a"})", Expect::Reads},
        {R"({"\u00e9\ud83d\ude00":{"":[[[]]]},"id":"a"})", Expect::Reads},
        {"{\"id\":\"a\",\"l\xc3\xa9vel\":1}", Expect::Reads},
        {R"({"id":"a","x":[1E-400]})", Expect::Reads},
        // The list of field values.
        {R"(["a",null,null,7,null,null,[]])", Expect::Reads},
        {R"(["a"])", Expect::Refused},
        // Missing and repeated fields.
        {"{}", Expect::Refused},
        {R"({"note":"n"})", Expect::Refused},
        {R"({"id":"a","id":"b"})", Expect::Refused},
        {R"({"id":"a","level":1,"level":1})", Expect::Refused},
        // Wrong kinds and ranges.
        {R"({"id":5})", Expect::Refused},
        {R"({"id":null})", Expect::Refused},
        {R"({"id":"a","level":256})", Expect::Refused},
        {R"({"id":"a","level":null})", Expect::Refused},
        {R"({"id":"a","tag":2147483648})", Expect::Refused},
        {R"({"id":"a","labels":[]})", Expect::Refused},
        {R"({"id":"a","labels":{"k":1}})", Expect::Refused},
        {R"({"id":"a","items":{}})", Expect::Refused},
        {R"({"id":"a","items":[1,"x"]})", Expect::Refused},
        {R"({"id":"a","note":5})", Expect::Refused},
        {"null", Expect::Refused},
        {R"("a")", Expect::Refused},
        {"7", Expect::Refused},
        // Broken text, in the record or in a value it skips.
        {R"({"id":"a",})", Expect::Refused},
        {R"({,"id":"a"})", Expect::Refused},
        {R"({"id":"a"} x)", Expect::Refused},
        {R"({"id":"a"}{})", Expect::Refused},
        {R"({"id":"a" "note":null})", Expect::Refused},
        {R"({"id" "a"})", Expect::Refused},
        {R"({id:"a"})", Expect::Refused},
        {R"({"id":"a")", Expect::Refused},
        {R"({"id":"a)", Expect::Refused},
        {"", Expect::Refused},
        {bytes("{\"id\":\"a\"}\0"), Expect::Refused},
        {bytes("{\"id\":\"a\0\"}"), Expect::Refused},
        {bytes("{\"id\":\"a\"\0}"), Expect::Refused},
        {bytes("{\"id\":\"a\",\"x\":\"\0\"}"), Expect::Refused},
        {"{\"id\":\"a\x01\"}", Expect::Refused},
        {"{\"id\":\"\xff\"}", Expect::Refused},
        {"{\"id\":\"\xc3\"}", Expect::Refused},
        {"{\"id\":\"\xc0\xaf\"}", Expect::Refused},
        {"{\"id\":\"\xed\xa0\x80\"}", Expect::Refused},
        {"{\"id\":\"\xf4\x90\x80\x80\"}", Expect::Refused},
        {"{\"i\xff\":\"a\",\"id\":\"a\"}", Expect::Refused},
        {"{\"id\":\"a\",\"x\":{\"\xff\":1}}", Expect::Refused},
        {R"({"id":"\ud800"})", Expect::Refused},
        {R"({"id":"\udc00"})", Expect::Refused},
        {R"({"id":"\ud800\u0041"})", Expect::Refused},
        {R"({"id":"\ud800x"})", Expect::Refused},
        {R"({"id":"\ud83d\ud83d"})", Expect::Refused},
        {R"({"id":"\u12"})", Expect::Refused},
        {R"({"id":"\x"})", Expect::Refused},
        {R"({"id":"a","x":"\ud800"})", Expect::Refused},
        {R"({"id":"a","level":01})", Expect::Refused},
        {R"({"id":"a","x":01})", Expect::Refused},
        {R"({"id":"a","x":1e999})", Expect::Reads},
        {R"({"id":"a","x":[{"y":-1e400}]})", Expect::Reads},
        {R"({"id":"a","level":1e999})", Expect::Refused},
        {R"({"id":"a","x":[1,]})", Expect::Refused},
        {R"({"id":"a","x":{"y":1,}})", Expect::Refused},
        {R"({"id":"a","x":tru})", Expect::Refused},
        {R"({"id":"a","x":nul})", Expect::Refused},
        {R"({"id":"a","x":-})", Expect::Refused},
        {R"({"id":"a","x":.5})", Expect::Refused},
        {R"({"id":"a","x":1.})", Expect::Refused},
        {R"({"id":"a","x":1e})", Expect::Refused},
        {R"({"id":"a","x":[}})", Expect::Refused},
        {R"({"id":"a","x":{]})", Expect::Refused},
    });
}

TEST(JsonTextRead, RecordsReadFromMapsOnly) {
    // Both fields have defaults, so {} is enough. That leaves the outer shape as the main thing
    // under test, with one wrongly typed field at the end.
    check_rows<Strict>({
        {R"({"on":true,"ratio":0.25})", Expect::Reads},
        {R"({"ratio":-0})", Expect::Reads},
        {"{}", Expect::Reads},
        {"null", Expect::Reads},
        {"[true,0.25]", Expect::Refused},
        {R"("on")", Expect::Refused},
        {R"({"on":1})", Expect::Refused},
    });
}

TEST(JsonTextRead, EnumerationsByTheirExternalTag) {
    check_rows<Figure>({
        {R"("Dot")", Expect::Reads},
        {R"({"Dot":null})", Expect::Reads},
        {R"("D\u006ft")", Expect::Reads},
        {R"({"Sized":5})", Expect::Reads},
        {R"({"Sized":4294967295})", Expect::Reads},
        {R"({ "Span" : [ -2147483648 , 2147483647 ] })", Expect::Reads},
        {R"({"Label":{"text":"x"}})", Expect::Reads},
        {R"({"Label":{"bold":true,"other":[1,{"a":null}],"text":"\u00e9"}})", Expect::Reads},
        {R"({"Nested":{"Nested":{"Span":[1,2]}}})", Expect::Reads},
        {R"({"D\u006ft":null})", Expect::Reads},
        // Two keys, none, a payload that does not fit the variant.
        {R"({"Dot":null,"Sized":1})", Expect::Refused},
        {R"({"Sized":1,"Sized":1})", Expect::Refused},
        {"{}", Expect::Refused},
        {R"("Sized")", Expect::Refused},
        {R"({"Dot":1})", Expect::Refused},
        {R"({"Dot":{}})", Expect::Refused},
        {R"({"Dot":[]})", Expect::Refused},
        {R"({"Sized":-1})", Expect::Refused},
        {R"({"Sized":4294967296})", Expect::Refused},
        {R"({"Sized":null})", Expect::Refused},
        {R"({"Span":[1]})", Expect::Refused},
        {R"({"Span":[1,2,3]})", Expect::Refused},
        {R"({"Span":[]})", Expect::Refused},
        {R"({"Span":[1,2,]})", Expect::Refused},
        {R"({"Span":{"from":1,"to":2}})", Expect::Refused},
        {R"({"Label":["x",true]})", Expect::Refused},
        {R"({"Label":{}})", Expect::Refused},
        {R"({"Label":{"text":"a","text":"b"}})", Expect::Refused},
        {R"({"Nested":"Sized"})", Expect::Refused},
        {R"({"Nested":null})", Expect::Refused},
        // Unknown variants, wrong kinds, broken text.
        {R"("Circle")", Expect::Refused},
        {R"({"Circle":1})", Expect::Refused},
        {R"("dot")", Expect::Refused},
        {"5", Expect::Refused},
        {"null", Expect::Refused},
        {"[]", Expect::Refused},
        {R"(["Dot"])", Expect::Refused},
        {R"({"Sized":5,})", Expect::Refused},
        {R"({"Sized":5)", Expect::Refused},
        {R"("Dot" "Dot")", Expect::Refused},
    });
    // Unit enumerations follow the same two forms as payload-free variants: the bare name or a map
    // with null. An empty map as payload is not taken for null, and names are case-sensitive.
    check_rows<Colour>({
        {R"("Red")", Expect::Reads},
        {R"({"Green":null})", Expect::Reads},
        {R"( "Bl\u0075e" )", Expect::Reads},
        {R"({"R\u0065d":null})", Expect::Reads},
        {R"({"Red":1})", Expect::Refused},
        {R"({"Red":{}})", Expect::Refused},
        {R"({"Red":null,"Green":null})", Expect::Refused},
        {R"("red")", Expect::Refused},
        {"{}", Expect::Refused},
        {"0", Expect::Refused},
        {R"({"Red":null)", Expect::Refused},
    });
}

TEST(JsonTextRead, ContainersOfRecordsAndScalars) {
    check_rows<std::vector<Figure>>({
        {"[]", Expect::Reads},
        {" [ ] ", Expect::Reads},
        {R"(["Dot",{"Sized":1},{"Label":{"text":"t"}},"Dot","Dot","Dot"])", Expect::Reads},
        {"[,]", Expect::Refused},
        {R"(["Dot",])", Expect::Refused},
        {R"(["Dot")", Expect::Refused},
        {R"(["Dot" "Dot"])", Expect::Refused},
        {"[1]", Expect::Refused},
        {R"({"Dot":null})", Expect::Refused},
    });
    // The text nul guards the shortcut for null: a reader that looked only at the first letter
    // would accept it.
    check_rows<std::optional<Every>>({
        {"null", Expect::Reads},
        {R"({"id":"a"})", Expect::Reads},
        {"5", Expect::Refused},
        {"nul", Expect::Refused},
    });
    // A Box adds no meaning of its own, so null is refused here although an optional of the same
    // record takes it.
    check_rows<codec::Box<Every>>({
        {R"({"id":"a","items":[3]})", Expect::Reads},
        {"null", Expect::Refused},
    });
    check_rows<std::optional<Figure>>({
        {"null", Expect::Reads},
        {R"({"Nested":"Dot"})", Expect::Reads},
        {R"("Circle")", Expect::Refused},
    });
    // A pair is a list of exactly two elements in order. The first is held to the bounds of its
    // type, so -128 reads and -129 does not.
    check_rows<std::pair<int8_t, Colour>>({
        {R"([-128,"Red"])", Expect::Reads},
        {R"([ 127 , {"Blue":null} ])", Expect::Reads},
        {R"([-129,"Red"])", Expect::Refused},
        {"[1]", Expect::Refused},
        {R"([1,"Red",2])", Expect::Refused},
        {"[]", Expect::Refused},
        {R"(["Red",1])", Expect::Refused},
        {R"({"a":1})", Expect::Refused},
    });
    // An earlier value under a repeated key is replaced but still has to read: {"a":5,"a":"Dot"}
    // is refused because 5 is no Figure.
    check_rows<std::map<std::string, Figure>>({
        {"{}", Expect::Reads},
        {R"({"a":"Dot","b":{"Sized":2}})", Expect::Reads},
        // A repeated key keeps its last value.
        {R"({"a":"Dot","a":{"Sized":2}})", Expect::Reads},
        {R"({"\u00e9":"Dot"})", Expect::Reads},
        {"{\"\xc3\xa9\":\"Dot\"}", Expect::Reads},
        {R"({"a":"Dot","a":5})", Expect::Refused},
        {R"({"a":5,"a":"Dot"})", Expect::Refused},
        {R"({"a":"Dot",})", Expect::Refused},
        {R"([["a","Dot"]])", Expect::Refused},
        {"{\"\xff\":\"Dot\"}", Expect::Refused},
    });
    // A number too large for a double is refused here because the element is declared, unlike the
    // same number under a skipped key.
    check_rows<std::map<std::string, std::vector<double>>>({
        {R"({"x":[1,-0,0.1,1e2,-2.5E-3],"y":[]})", Expect::Reads},
        {R"({"x":[1e400]})", Expect::Refused},
    });
    check_rows<std::vector<std::optional<bool>>>({
        {"[true,null,false]", Expect::Reads},
        {"[true,nul]", Expect::Refused},
    });
}

TEST(JsonTextRead, Scalars) {
    check_rows<bool>({
        {"true", Expect::Reads},
        {" false\n", Expect::Reads},
        {"tru", Expect::Refused},
        {"True", Expect::Refused},
        {"truex", Expect::Refused},
        {"true false", Expect::Refused},
        {R"("true")", Expect::Refused},
        {"1", Expect::Refused},
        {"null", Expect::Refused},
        {bytes("true\0"), Expect::Refused},
    });
    // Several rows put an escape after a run of plain characters; in the one starting with
    // sixteen, fifteen characters precede the backslash, making it the sixteenth byte of the
    // contents. An escaped surrogate needs its partner directly after it. A raw tab is refused, as
    // JSON wants control characters below 0x20 escaped, while a raw 0x7f is allowed.
    check_rows<std::string>({
        {R"("")", Expect::Reads},
        {R"("plain")", Expect::Reads},
        {R"("\"\\\/\b\f\n\r\t")", Expect::Reads},
        {R"("\u00e9\u00E9\uFFFF\ud83d\ude00\uDBFF\uDFFF")", Expect::Reads},
        {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\"", Expect::Reads},
        {R"("sixteen bytes..\n")", Expect::Reads},
        {R"("fifteen bytes.\u00e9 and on")", Expect::Reads},
        {R"("\ud800")", Expect::Refused},
        {R"("\udfff")", Expect::Refused},
        {R"("\ud800\ud800")", Expect::Refused},
        {R"("\ud800\n")", Expect::Refused},
        {R"("\ud800)", Expect::Refused},
        {R"("\u00)", Expect::Refused},
        {R"("\u00g0")", Expect::Refused},
        {R"("\a")", Expect::Refused},
        {R"("\)", Expect::Refused},
        {"\"tab\there\"", Expect::Refused},
        {"\"\x7f\"", Expect::Reads},
        {"\"\x80\"", Expect::Refused},
        {"\"\xe2\x82\"", Expect::Refused},
        {"\"\xf0\x9f\x98\"", Expect::Refused},
        {"\"\xf8\x88\x80\x80\x80\"", Expect::Refused},
        {bytes("\"a\0b\""), Expect::Refused},
        {bytes("\"a\"\0"), Expect::Refused},
        {bytes("\"a\" \0 "), Expect::Refused},
        {R"("a" "b")", Expect::Refused},
        {R"("unclosed)", Expect::Refused},
        {R"(")", Expect::Refused},
        {"'a'", Expect::Refused},
        {"null", Expect::Refused},
    });
}

// In range at each bound; one beyond it, fractions and exponents refused.
template <class I>
std::vector<Row> integer_rows() {
    // The narrow types are promoted to int by to_string, so uint8_t gives the text "255" and not a
    // character.
    std::string max = std::to_string(std::numeric_limits<I>::max());
    std::string min = std::to_string(std::numeric_limits<I>::min());
    // For a signed type the sign is cut off, the magnitude raised by one and the sign put back:
    // "-128" gives "128", then "129", then "-129". An unsigned minimum is 0, so the value below it
    // is simply -1.
    std::string below_min = std::is_signed_v<I> ? "-" + plus_one(min.substr(1)) : "-1";
    // The refusals of 1e2 and 1.0 concern the spelling, not the size: both values would fit even
    // int8_t. Negative zero is accepted for unsigned types too. Appending a 0 to the maximum gives
    // a number about ten times too large, such as 2550 for uint8_t.
    return {
        {max, Expect::Reads},
        {min, Expect::Reads},
        {" " + max + " ", Expect::Reads},
        {"0", Expect::Reads},
        {"-0", Expect::Reads},
        {"1", Expect::Reads},
        {plus_one(max), Expect::Refused},
        {below_min, Expect::Refused},
        {max + "0", Expect::Refused},
        {"1e2", Expect::Refused},
        {"1E2", Expect::Refused},
        {"1.0", Expect::Refused},
        {"-0.0", Expect::Refused},
        {"00", Expect::Refused},
        {"01", Expect::Refused},
        {"-01", Expect::Refused},
        {"+1", Expect::Refused},
        {"-", Expect::Refused},
        {"- 1", Expect::Refused},
        {"1x", Expect::Refused},
        {"1,", Expect::Refused},
        {"[1]", Expect::Refused},
        {R"("1")", Expect::Refused},
        {"null", Expect::Refused},
        {"18446744073709551616", Expect::Refused},
        {"-9223372036854775809", Expect::Refused},
        {"123456789012345678901234567890", Expect::Refused},
        {bytes("1\0"), Expect::Refused},
    };
}

TEST(JsonTextRead, IntegersAtEveryWidthsBounds) {
    check_rows<uint8_t>(integer_rows<uint8_t>());
    check_rows<uint16_t>(integer_rows<uint16_t>());
    check_rows<uint32_t>(integer_rows<uint32_t>());
    check_rows<uint64_t>(integer_rows<uint64_t>());
    check_rows<int8_t>(integer_rows<int8_t>());
    check_rows<int16_t>(integer_rows<int16_t>());
    check_rows<int32_t>(integer_rows<int32_t>());
    check_rows<int64_t>(integer_rows<int64_t>());
    // Written out as a literal, this bound does not depend on the helpers that build the table
    // above.
    check_rows<uint64_t>({{"18446744073709551615", Expect::Reads}});
    // The two refused numbers have magnitudes that fit an unsigned 64-bit integer, so a reader
    // that parses the digits unsigned must still check the signed range.
    check_rows<int64_t>({{"-9223372036854775808", Expect::Reads},
                         {"9223372036854775807", Expect::Reads},
                         {"9223372036854775808", Expect::Refused},
                         {"-18446744073709551615", Expect::Refused}});
}

TEST(JsonTextRead, Floats) {
    // Integers beyond 64 bits, such as 18446744073709551616, read here because a double can hold
    // them approximately. The ends of the range are pinned too: 1.7976931348623157e308 reads and
    // 1e309 does not, and 5e-324 is the smallest positive subnormal.
    check_rows<double>({
        {"0", Expect::Reads},
        {"-0", Expect::Reads},
        {"-0.0", Expect::Reads},
        {"0.1", Expect::Reads},
        {"-2.5", Expect::Reads},
        {"1e2", Expect::Reads},
        {"1E+2", Expect::Reads},
        {"1e-2", Expect::Reads},
        {"0.30000000000000004", Expect::Reads},
        {"123456789012345", Expect::Reads},
        {"1234567890.12345", Expect::Reads},
        {"1234567890.123456", Expect::Reads},
        {"18446744073709551615", Expect::Reads},
        {"18446744073709551616", Expect::Reads},
        {"-9223372036854775808", Expect::Reads},
        {"-9223372036854775809", Expect::Reads},
        {"123456789012345678901234567890", Expect::Reads},
        {"1.7976931348623157e308", Expect::Reads},
        {"2.2250738585072014e-308", Expect::Reads},
        {"1e308", Expect::Reads},
        {"0e999999", Expect::Reads},
        // Subnormal.
        {"5e-324", Expect::Reads},
        {"-1e-310", Expect::Reads},
        // Too small for a double: zero through the tree path, which may be the only reader.
        {"1E-400", Expect::Reads},
        {"-1e-400", Expect::Reads},
        {"0." + std::string(400, '0') + "1", Expect::Refused},
        // Too large.
        {"1e309", Expect::Refused},
        {"-1e999", Expect::Refused},
        {"1" + std::string(400, '0'), Expect::Refused},
        {"1.", Expect::Refused},
        {".1", Expect::Refused},
        {"1e", Expect::Refused},
        {"1e+", Expect::Refused},
        {"1.e2", Expect::Refused},
        {"0x10", Expect::Refused},
        {"NaN", Expect::Refused},
        {"Infinity", Expect::Refused},
        {"-Infinity", Expect::Refused},
        {"1.5.", Expect::Refused},
        {"01.5", Expect::Refused},
        {"null", Expect::Refused},
    });
}

// A number beyond a double is refused where a value is read from it, at its place.
TEST(JsonTextRead, NumbersBeyondADoubleFailWhereTheyAreRead) {
    for (const std::string& text : std::vector<std::string>{
             "[1,\n 1e400]", "[1,\n -1e309]", "[1,\n 1" + std::string(400, '0') + "]"}) {
        auto floats = codec::read_json_text<std::vector<double>>(text);
        // Fatal, because the next line asks for the error, which exists only if the read failed.
        ASSERT_FALSE(floats) << text;
        EXPECT_EQ(floats.error().message, "number out of range at line 2 column 2");
        // The same texts read as integers must give the same message: the number being out of
        // range is reported, not that it is no integer.
        auto integers = codec::read_json_text<std::vector<int64_t>>(text);
        ASSERT_FALSE(integers) << text;
        EXPECT_EQ(integers.error().message, "number out of range at line 2 column 2");
    }
}

TEST(JsonTextRead, DepthAtAndBeyondTheBound) {
    // One bracket short of the bound, since the record's own map is a level too: inside it the
    // total is exactly DEPTH. The next list makes it one more.
    std::string deep_list(DEPTH - 1, '[');
    deep_list += std::string(DEPTH - 1, ']');
    std::string too_deep_list(DEPTH, '[');
    too_deep_list += std::string(DEPTH, ']');
    check_rows<Figure>({
        {nested(DEPTH), Expect::Reads},
        {nested(DEPTH + 1), Expect::Refused},
        {nested(DEPTH + 100), Expect::Refused},
    });
    // The outer list counts as a level, so one wrapper fewer fits than in the rows above.
    check_rows<std::vector<Figure>>({
        {"[" + nested(DEPTH - 1) + "]", Expect::Reads},
        {"[" + nested(DEPTH) + "]", Expect::Refused},
    });
    // Values of undeclared keys are skipped whatever their depth; declared ones count.
    std::string far_list(100000, '[');
    // Far more levels than a reader recursing once per bracket could be expected to survive on an
    // ordinary stack, so this row also tests that skipping does not depend on stack depth.
    far_list += std::string(100000, ']');
    // Both lists read because x is undeclared. The last rows show that skipping still checks the
    // syntax: one never closes its brackets, and the other balances them but has a trailing comma
    // in the innermost list.
    check_rows<Every>({
        {R"({"id":"a","x":)" + deep_list + "}", Expect::Reads},
        {R"({"id":"a","x":)" + too_deep_list + "}", Expect::Reads},
        {R"({"x":)" + far_list + R"(,"id":"a"})", Expect::Reads},
        // Unclosed, or broken deep inside: still JSON to be checked.
        {R"({"id":"a","x":)" + std::string(DEPTH * 4, '['), Expect::Refused},
        {R"({"id":"a","x":)" + std::string(DEPTH * 4, '[') + "1,]" +
             std::string(DEPTH * 4 - 1, ']') + "}",
         Expect::Refused},
    });
    // The message names the first level too deep, where it starts.
    auto refused = codec::read_json_text<Figure>(nested(DEPTH + 1));
    ASSERT_FALSE(refused);
    // DEPTH wrappers of 10 characters each precede the first one too many, and columns count from
    // 1. With a bound of 2, for example, the third wrapper would start at column 21.
    EXPECT_EQ(refused.error().message,
              "recursion limit exceeded at line 1 column " + std::to_string(DEPTH * 10 + 1));
}

TEST(JsonTextRead, SchemasWithReadersOfTheirOwnKeepTheirRules) {
    check_rows<Even>({
        {R"({"count":2})", Expect::Reads},
        {R"({"count":3})", Expect::Refused},
    });
    // The odd count sits in the second element, so the rule has to run for elements after the
    // first.
    check_rows<std::vector<Even>>({
        {R"([{"count":2},{"count":4}])", Expect::Reads},
        {R"([{"count":2},{"count":5}])", Expect::Refused},
        {"[]", Expect::Reads},
    });
    check_rows<std::map<std::string, Even>>({{R"({"a":{"count":0}})", Expect::Reads}});
    check_rows<std::optional<Even>>({{R"({"count":0})", Expect::Reads}, {"null", Expect::Reads}});
    // The false marks a value that reads but whose written text this schema refuses, so check_row
    // stops after the first read.
    check_rows<Picky>({
        {R"({"Wrap":1})", Expect::Reads},
        {R"({"Dot":null})", Expect::Reads, false},
        {R"("Dot")", Expect::Refused},
    });
    // Refusing the second element refuses the list, which shows that elements are read through
    // Picky's own rule and not by the plain Enum reader.
    check_rows<std::vector<Picky>>({
        {R"([{"Wrap":1}])", Expect::Reads},
        {R"([{"Wrap":1},"Dot"])", Expect::Refused},
    });
    check_rows<codec::Box<Picky>>({{R"({"Wrap":1})", Expect::Reads}});
    // Covers both branches of Bare's payload reader: the number taken directly, and the map and
    // the text passed on to the struct reader.
    check_rows<ShapeOf>({
        {R"({"Bare":7})", Expect::Reads},
        {R"({"Bare":{"size":3}})", Expect::Reads},
        {R"({"Bare":"x"})", Expect::Refused},
    });
    check_rows<Shouted>({
        {R"({"name":"abc"})", Expect::Reads},
        {R"({"name":5})", Expect::Refused},
    });
    // One lower-case spelling and one declared name, so both the added rule and the fallback to
    // UnitEnum are used.
    check_rows<Level>({
        {R"("low")", Expect::Reads},
        {R"("High")", Expect::Reads},
        {R"("mid")", Expect::Refused},
    });
    // Two schemas with their own readers side by side: "High" is read by the fallback and the
    // count of 2 passes the even check.
    check_rows<std::pair<Level, Even>>({{R"(["High",{"count":2}])", Expect::Reads}});
}

}  // namespace
