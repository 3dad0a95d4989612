// The reading messages and written forms that every declared record and enumeration gets
// from its declaration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

#include "codec/codec.hpp"
#include "codec/debug.hpp"
#include "read_support.hpp"

namespace {

// `flag` and `count` must be given in a map, while `note` may be missing because it is optional.
// The field order in the schema is also the order of the list form and of the YAML index keys.
struct Sample {
    bool flag = false;
    uint32_t count = 0;
    std::optional<std::string> note;
};

struct Single {
    int64_t value = 0;
};

// `level` is declared with Def, so a missing one keeps the member's initial value, 7.
struct WithDefault {
    std::string name;
    uint8_t level = 7;
};

// Members of a peer's answer that may hold anything: another type counts as absent.
struct Loose {
    std::string id;
    std::optional<std::string> name;
    std::optional<uint64_t> size;
};

enum class Colour { Red, Green };

namespace form {
struct Empty {};
struct Wrap {
    int32_t value = 0;
};
struct Pair {
    std::string text;
    bool flag = false;
};
struct Named {
    uint64_t size = 0;
    std::optional<double> ratio;
};
}  // namespace form

// The order of the alternatives sets the variant index that a YAML key may use: Empty 0, Wrap 1,
// Pair 2, Named 3. It is also the order in which the unknown-variant message lists the names.
struct Form {
    std::variant<form::Empty, form::Wrap, form::Pair, form::Named> value;
};

struct Numbers {
    uint8_t u8 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    double f64 = 0;
};

// Declared by the templates, but read by rules of their own (a count that must be even; a
// variant payload read from a bare number); nested anywhere, their own reads must be used.
struct Even {
    uint32_t count = 0;
};
struct Bare {
    uint32_t size = 0;
};
struct ShapeOf {
    std::variant<Bare> value;
};
// An enumeration read by a rule of its own: a bare number is a Wrap.
struct Lax {
    std::variant<form::Empty, form::Wrap> value;
};
// An enumeration with a reading rule of its own that reads in place: no Empty.
struct Picky {
    std::variant<form::Empty, form::Wrap> value;
};
struct Containers {
    std::vector<std::string> list;
    std::pair<int32_t, bool> pair;
};

}  // namespace

namespace codec {
// The schemas stand in namespace codec, outside the unnamed one, because a template may be
// specialised only in a namespace that encloses it. Each must also come before the first use that
// would instantiate it.
template <>
struct Schema<Sample> : Record<Sample, "Sample", F<"flag", &Sample::flag>,
                               F<"count", &Sample::count>, F<"note", &Sample::note>> {};
template <>
struct Schema<Single> : Record<Single, "Single", F<"value", &Single::value>> {};
template <>
struct Schema<WithDefault> : Record<WithDefault, "WithDefault", F<"name", &WithDefault::name>,
                                    Def<"level", &WithDefault::level>> {};
template <>
struct Schema<Loose> : Record<Loose, "Loose", F<"id", &Loose::id>, Lenient<"name", &Loose::name>,
                              Lenient<"size", &Loose::size>> {};
template <>
struct Schema<Colour> : UnitEnum<Colour, "Colour", "Red", "Green"> {};
template <>
struct Schema<form::Empty> : UnitVariant<form::Empty, "Empty"> {};
template <>
struct Schema<form::Wrap> : NewtypeVariant<form::Wrap, "Wrap", &form::Wrap::value> {};
template <>
struct Schema<form::Pair> : TupleVariant<form::Pair, "Pair", &form::Pair::text, &form::Pair::flag> {
};
template <>
struct Schema<form::Named> : StructVariant<form::Named, "Named", F<"size", &form::Named::size>,
                                           F<"ratio", &form::Named::ratio>> {};
// No names are listed here: they come from the schemas of the variant's alternatives, such as
// "Empty" and "Wrap" above.
template <>
struct Schema<Form> : Enum<Form, "Form"> {};
template <>
struct Schema<Numbers> : Record<Numbers, "Numbers", F<"u8", &Numbers::u8>, F<"u32", &Numbers::u32>,
                                F<"u64", &Numbers::u64>, F<"i32", &Numbers::i32>,
                                F<"i64", &Numbers::i64>, F<"f64", &Numbers::f64>> {};
template <>
struct Schema<Containers>
    : Record<Containers, "Containers", F<"list", &Containers::list>, F<"pair", &Containers::pair>> {
};
template <>
struct Schema<Even> : Record<Even, "Even", F<"count", &Even::count>> {
    // The record is read by the base first, and the parity check runs only if that worked, so a
    // missing or mistyped `count` keeps the base's message. The error is made at `v`, the whole
    // record, so its position is that of the opening brace and not of the number.
    static Read<Even> read(ValueRef v, const ReadContext& ctx) {
        auto even = Record::read(v, ctx);
        if (even && even->count % 2 != 0) return std::unexpected(custom_error(v, "odd count"));
        return even;
    }
};
template <>
struct Schema<Bare> : StructVariant<Bare, "Bare", F<"size", &Bare::size>> {
    // A number is taken as the size directly; any other payload goes to the struct variant's own
    // reading. So {"Bare":7} and {"Bare":{"size":7}} give the same value.
    static Read<Bare> read_payload(ValueRef payload, const ReadContext& ctx, std::string_view) {
        if (!payload.is_integer()) return StructVariant::read_payload(payload, ctx, "Shape");
        return Bare{static_cast<uint32_t>(payload.as_unsigned())};
    }
};
template <>
struct Schema<ShapeOf> : Enum<ShapeOf, "ShapeOf"> {};
template <>
struct Schema<Lax> : Enum<Lax, "Lax"> {
    // Only an unsigned number takes the shortcut, so 5 becomes Wrap{5}. Tags and tagged maps still
    // go through the Enum base, and so does a negative number.
    static Read<Lax> read(ValueRef v, const ReadContext& ctx) {
        if (v.kind() != Kind::Unsigned) return read_by_into<Lax, Enum>(v, ctx);
        return Lax{form::Wrap{static_cast<int32_t>(v.as_unsigned())}};
    }
};
template <>
struct Schema<Picky> : Enum<Picky, "Picky"> {
    // The refusal comes before the base read, which would accept "Empty". An empty result means
    // success, with the value left in `out`.
    static std::optional<ReadError> read_into(ValueRef v, const ReadContext& ctx, Picky& out) {
        if (v.is_text() && v.as_text() == "Empty") return custom_error(v, "no Empty here");
        return Enum::read_into(v, ctx, out);
    }
    // This passes Schema, not Enum, so the in-place read above with its refusal is the one used.
    // With Enum here, a plain read would accept "Empty" while an in-place one refused it.
    static Read<Picky> read(ValueRef v, const ReadContext& ctx, InPlaceRead = {}) {
        return read_by_into<Picky, Schema>(v, ctx);
    }
};
}  // namespace codec

namespace {

TEST(RecordReading, SchemasWithTheirOwnReadAreReadByItWhereverTheyAreNested) {
    auto evens = codec::read_json_text<std::vector<Even>>(R"([{"count":2},{"count":4}])");
    ASSERT_TRUE(evens);
    EXPECT_EQ(evens->size(), 2u);
    // The first record fills columns 2 to 12 and the comma is column 13, so the failing one starts
    // at column 14. One bad element fails the whole list.
    EXPECT_EQ(
        codec::read_json_text<std::vector<Even>>(R"([{"count":2},{"count":3}])").error().message,
        "odd count at line 1 column 14");
    // The option adds no position of its own: the error still points at the record, at column 1.
    EXPECT_EQ(codec::read_json_text<std::optional<Even>>(R"({"count":1})").error().message,
              "odd count at line 1 column 1");
    using EvenPair = std::pair<Even, Even>;
    EXPECT_EQ(codec::read_json_text<EvenPair>(R"([{"count":0},{"count":5}])").error().message,
              "odd count at line 1 column 14");
    // The bare number and the map form below both pass through the payload reader of Bare, here
    // reached from the enumeration that holds it.
    auto bare = codec::read_json_text<ShapeOf>(R"({"Bare":7})");
    ASSERT_TRUE(bare) << bare.error().message;
    EXPECT_EQ(std::get<Bare>(bare->value).size, 7u);
    auto named = codec::read_json_text<ShapeOf>(R"({"Bare":{"size":3}})");
    ASSERT_TRUE(named) << named.error().message;
    EXPECT_EQ(std::get<Bare>(named->value).size, 3u);
    // An enumeration, in every holder that builds one in place.
    EXPECT_EQ(codec_test::reread<std::vector<Lax>>(R"([5,"Empty"])"), R"([{"Wrap":5},"Empty"])");
    EXPECT_EQ(codec_test::reread<codec::Box<Lax>>("6"), R"({"Wrap":6})");
    EXPECT_EQ(codec_test::reread<std::optional<Lax>>("7"), R"({"Wrap":7})");
    // The first element is good, so the refusal comes from the second. Messages from `reread`
    // carry no position, because it reads a tree and takes the bare message, unlike the
    // read_json_text calls above.
    EXPECT_EQ(codec_test::reread<std::vector<Picky>>(R"([{"Wrap":1},"Empty"])"),
              "error: no Empty here");
    EXPECT_EQ(codec_test::reread<codec::Box<Picky>>(R"("Empty")"), "error: no Empty here");
    EXPECT_EQ(codec_test::reread<std::optional<Picky>>(R"("Empty")"), "error: no Empty here");
    EXPECT_EQ(codec_test::reread<std::vector<Picky>>(R"([{"Wrap":1}])"), R"([{"Wrap":1}])");
}

// In a map a wrong type is reported before missing fields are looked for: {"note":5} lacks `flag`
// and `count`, yet the message is about the 5. In a list the elements are read in order, so
// [true,"3"] fails on the string and not on its length. An optional field may be left out of a map
// but not off a list: [true,3] is too short, though `note` is the one left out.
TEST(RecordReading, MapAndListForms) {
    codec_test::expect_reads<Sample>({
        {R"({"flag":true,"count":3,"note":"x"})", R"({"flag":true,"count":3,"note":"x"})"},
        {R"({"count":3,"flag":true})", R"({"flag":true,"count":3,"note":null})"},
        {R"({"flag":true,"count":3,"note":null,"extra":{"anything":[1]}})",
         R"({"flag":true,"count":3,"note":null})"},
        {"{}", "error: missing field `flag`"},
        {R"({"flag":true})", "error: missing field `count`"},
        {R"({"note":5})", "error: invalid type: integer `5`, expected a string"},
        {R"({"flag":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"([true,3,null])", R"({"flag":true,"count":3,"note":null})"},
        {R"([true,3])", "error: invalid length 2, expected struct Sample with 3 elements"},
        {"[]", "error: invalid length 0, expected struct Sample with 3 elements"},
        {R"([true,3,null,4])", "error: invalid length 4, expected fewer elements in array"},
        {R"([true,"3"])", R"(error: invalid type: string "3", expected u32)"},
        {"null", "error: invalid type: null, expected struct Sample"},
        {R"("x")", R"(error: invalid type: string "x", expected struct Sample)"},
        {"2.5", "error: invalid type: floating point `2.5`, expected struct Sample"},
    });
    // The message counts in words that agree with the number: "1 element" here, "3 elements" for
    // Sample.
    codec_test::expect_reads<Single>({
        {"[]", "error: invalid length 0, expected struct Single with 1 element"},
        {"[5]", R"({"value":5})"},
    });
}

// Leaving `level` out keeps 7, but a null is a value of the wrong type and fails. The length
// message counts all the declared fields, so [] is told of 2 elements although one would be
// enough.
TEST(RecordReading, DefaultFieldsMayBeLeftOffTheEndOfTheList) {
    codec_test::expect_reads<WithDefault>({
        {R"(["a"])", R"({"name":"a","level":7})"},
        {R"(["a",2])", R"({"name":"a","level":2})"},
        {R"({"name":"a"})", R"({"name":"a","level":7})"},
        {R"({"name":"a","level":null})", "error: invalid type: null, expected u8"},
        {"[]", "error: invalid length 0, expected struct WithDefault with 2 elements"},
    });
}

TEST(RecordReading, LenientFieldsOfAnotherTypeReadAsAbsent) {
    codec_test::expect_reads<Loose>({
        {R"({"id":"a","name":"n","size":3})", R"({"id":"a","name":"n","size":3})"},
        {R"({"id":"a"})", R"({"id":"a","name":null,"size":null})"},
        {R"({"id":"a","name":null,"size":null})", R"({"id":"a","name":null,"size":null})"},
        {R"({"id":"a","name":5,"size":"3"})", R"({"id":"a","name":null,"size":null})"},
        {R"({"id":"a","name":["x"],"size":-1})", R"({"id":"a","name":null,"size":null})"},
        {R"({"id":"a","name":{},"size":2.0})", R"({"id":"a","name":null,"size":null})"},
        // The strict field around them still fails the record.
        {R"({"id":5,"name":"n"})", "error: invalid type: integer `5`, expected a string"},
        {R"({"name":"n"})", "error: missing field `id`"},
        // In the list form they may be left off the end as well.
        {R"(["a"])", R"({"id":"a","name":null,"size":null})"},
        {R"(["a",1,"x"])", R"({"id":"a","name":null,"size":null})"},
    });
}

TEST(RecordReading, ARepeatedKeyOfAnInMemoryMapKeepsItsLastValue) {
    struct Case {
        std::string json;
        std::string expected;  // the record as compact JSON, or "error: <message>"
    };
    std::vector<Case> cases{
        // Only the last value is read: earlier ones of the wrong type do not matter.
        {R"({"flag":"x","count":1,"flag":false,"count":2,"flag":true})",
         R"({"flag":true,"count":2,"note":null})"},
        {R"({"note":"a","flag":true,"note":"b","count":0,"note":"c"})",
         R"({"flag":true,"count":0,"note":"c"})"},
        // A repeated key the record does not know leaves the rest alone.
        {R"({"x":1,"flag":false,"x":2,"count":3})", R"({"flag":false,"count":3,"note":null})"},
        // The last value decides, also when it is the wrong one.
        {R"({"flag":true,"count":1,"count":"2"})",
         R"(error: invalid type: string "2", expected u32)"},
    };
    // The parser keeps both copies of a repeated key in the document; Path::Tree makes the record
    // reader take the last. The context is named here because the result depends on it.
    for (const Case& c : cases) {
        codec::Document doc;
        codec::TextError text_error;
        ASSERT_TRUE(codec::read_json(c.json, doc, text_error)) << c.json;
        auto sample = codec::read<Sample>(doc.root(), codec::ReadContext{codec::Path::Tree});
        std::string got = sample ? codec::write_json(*sample) : "error: " + sample.error().message;
        EXPECT_EQ(got, c.expected) << c.json;
    }
    // From JSON text the same repeat is refused.
    EXPECT_EQ(
        codec::read_json_text<Sample>(R"({"flag":true,"count":1,"flag":false})").error().message,
        "duplicate field `flag` at line 1 column 24");
}

// A tag alone is enough for a unit variant only; the other shapes need a map with exactly one key,
// so both {} and a map of two keys fail. A struct variant takes only a map as its payload, though
// a record also takes a list. An empty list given to Pair is reported as null and names
// Form::Pair, while a list of one element gets a length message. Tags are case-sensitive, so
// "empty" is unknown.
TEST(EnumReading, EveryShape) {
    codec_test::expect_reads<Form>({
        {R"("Empty")", R"("Empty")"},
        {R"({"Empty":null})", R"("Empty")"},
        {R"({"Empty":false})", "error: invalid type: boolean `false`, expected unit"},
        {R"({"Wrap":-4})", R"({"Wrap":-4})"},
        {R"("Wrap")", "error: invalid type: unit variant, expected newtype variant"},
        {R"({"Pair":["a",true]})", R"({"Pair":["a",true]})"},
        {R"("Pair")", "error: invalid type: unit variant, expected tuple variant"},
        {R"({"Pair":"a"})", R"(error: invalid type: string "a", expected tuple variant)"},
        {R"({"Pair":[]})", "error: invalid type: null, expected tuple variant Form::Pair"},
        {R"({"Pair":["a"]})",
         "error: invalid length 1, expected tuple variant Form::Pair with 2 elements"},
        {R"({"Pair":["a",true,1]})", "error: invalid length 3, expected fewer elements in array"},
        {R"({"Pair":[1,true]})", "error: invalid type: integer `1`, expected a string"},
        {R"({"Named":{"size":1,"ratio":0.5}})", R"({"Named":{"size":1,"ratio":0.5}})"},
        {R"({"Named":{"size":1}})", R"({"Named":{"size":1,"ratio":null}})"},
        {R"({"Named":{}})", "error: missing field `size`"},
        {R"("Named")", "error: invalid type: unit variant, expected struct variant"},
        {R"({"Named":[1,0.5]})", "error: invalid type: sequence, expected struct variant"},
        {R"({"Named":null})", "error: invalid type: null, expected struct variant"},
        {"5", "error: invalid type: integer `5`, expected string or map"},
        {"[]", "error: invalid type: sequence, expected string or map"},
        {"{}", "error: invalid value: map, expected map with a single key"},
        {R"({"Empty":null,"Wrap":1})", "error: invalid value: map, expected map with a single key"},
        {R"("empty")",
         "error: unknown variant `empty`, expected one of `Empty`, `Wrap`, `Pair`, `Named`"},
    });
    // Two known names are joined by "or", where the four of Form get "one of". A unit payload has
    // to be null here: an empty map is refused, which differs from typed YAML.
    codec_test::expect_reads<Colour>({
        {R"("Blue")", "error: unknown variant `Blue`, expected `Red` or `Green`"},
        {R"({"Red":null})", R"("Red")"},
        {R"({"Red":{}})", "error: invalid type: map, expected unit"},
    });
}

// An enumeration held by a box, a list or an option is built where it lives, holding the
// alternative its tag names; each reads exactly as the enumeration alone, errors included.
TEST(EnumReading, InBoxesListsAndOptionsAsAlone) {
    // Readable and failing texts are mixed, so both outcomes are compared in each holder. A bare
    // null cannot be among them: an option reads it as none, which would not match the enumeration
    // alone.
    const char* inputs[] = {
        R"("Empty")",
        R"({"Empty":null})",
        R"({"Empty":false})",
        R"({"Wrap":-4})",
        R"({"Wrap":"x"})",
        R"("Wrap")",
        R"({"Pair":["a",true]})",
        R"({"Pair":["a"]})",
        R"({"Pair":[1,true]})",
        R"({"Named":{"size":1,"ratio":0.5}})",
        R"({"Named":{}})",
        R"({"Named":[1,0.5]})",
        "5",
        "{}",
        R"("empty")",
    };
    for (const char* input : inputs) {
        // The result of the plain read is the reference for all holders, so the loop needs no
        // expected texts. EveryShape pins most of those texts.
        const std::string alone = codec_test::reread<Form>(input);
        EXPECT_EQ(codec_test::reread<codec::Box<Form>>(input), alone) << input;
        EXPECT_EQ(codec_test::reread<std::optional<Form>>(input), alone) << input;
        const std::string listed =
            codec_test::reread<std::vector<Form>>(std::string("[") + input + "]");
        // An error passes through the list unchanged, since its message has no position and does
        // not name the holder. A value gains only the brackets around it.
        EXPECT_EQ(listed, alone.starts_with("error: ") ? alone : "[" + alone + "]") << input;
        // Every element of a longer list is built in its own place.
        const std::string both = std::string("[") + input + "," + input + "]";
        // With a failing input the first element already ends the read, so the message appears
        // once and not twice.
        EXPECT_EQ(codec_test::reread<std::vector<Form>>(both),
                  alone.starts_with("error: ") ? alone : "[" + alone + "," + alone + "]")
            << input;
    }
    // The alternatives read are the ones held, not a default left in place.
    auto read = codec_test::read<std::vector<codec::Box<Form>>>(
        R"([{"Named":{"size":3}},{"Pair":["p",true]},{"Wrap":9},"Empty"])");
    // A default Form holds Empty, index 0. Named, Pair and Wrap come first in the list because a
    // default left in place would show there; for the last element, Empty is the right answer.
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_EQ(read->size(), 4u);
    EXPECT_EQ(std::get<form::Named>((*read)[0]->value).size, 3u);
    EXPECT_EQ(std::get<form::Pair>((*read)[1]->value).text, "p");
    EXPECT_TRUE(std::get<form::Pair>((*read)[1]->value).flag);
    EXPECT_EQ(std::get<form::Wrap>((*read)[2]->value).value, 9);
    EXPECT_EQ((*read)[3]->value.index(), 0u);
}

// What a buffered YAML document reads as: the compact JSON of the value, or the message.
template <class T>
std::string read_buffered_yaml(const std::string& yaml) {
    // Text that is not YAML gives the prefix "text error: ", apart from the "error: " of a value
    // that does not fit, so a broken test input cannot pass for a refused value.
    codec::Document doc;
    codec::TextError error;
    if (!codec::read_yaml(yaml, doc, error)) return "text error: " + error.message;
    auto value = codec::read<T>(doc.root(), codec::ReadContext{codec::Path::YamlTyped});
    return value ? codec::write_json(*value) : "error: " + value.error().message;
}

struct YamlCase {
    const char* yaml;
    const char* expected;
};

// In a buffered YAML document keys have a type: an unsigned integer selects a field or a
// variant by its index, other non-text keys are refused; quoted keys are names.
TEST(TypedYamlReading, KeysByTheirType) {
    // Index 0 is `flag`, 1 is `count` and 2 is `note`. Index 7 lies past the last field and is
    // skipped like an unknown name. Quoted '0' is a name that Sample does not have, so `flag`
    // stays missing. Index 0 after `flag` is the same field again, hence the duplicate. The !!str
    // tag turns `true` into text, so that key is only unknown, while a plain or !!bool one is
    // refused.
    const YamlCase records[] = {
        {"{0: true, 1: 3}", R"({"flag":true,"count":3,"note":null})"},
        {"{2: n, 0: true, 1: 3, 7: [skipped]}", R"({"flag":true,"count":3,"note":"n"})"},
        {"{'0': true, count: 3}", "error: missing field `flag`"},
        {"{flag: true, 0: false, count: 1}", "error: duplicate field `flag`"},
        {"{flag: true, count: 3, true: x}",
         "error: invalid type: boolean `true`, expected field identifier"},
        {"{flag: true, count: 3, ~: x}", "error: invalid type: null, expected field identifier"},
        {"{flag: true, count: 3, 1.5: x}",
         "error: invalid type: floating point `1.5`, expected field identifier"},
        {"{flag: true, count: 3, -1: x}",
         "error: invalid type: integer `-1`, expected field identifier"},
        {"{flag: true, count: 3, !!bool true: x}",
         "error: invalid type: boolean `true`, expected field identifier"},
        {"{flag: true, count: 3, !!str true: x}", R"({"flag":true,"count":3,"note":null})"},
    };
    for (const auto& c : records)
        EXPECT_EQ(read_buffered_yaml<Sample>(c.yaml), c.expected) << c.yaml;

    // Indexes work at both levels: in {3: {0: 5}} the 3 selects Named and the 0 its `size`. Unlike
    // an unknown field index, one past the last variant is an error, since there is nothing to
    // build: 4 is outside 0 to 3.
    const YamlCase enums[] = {
        {"{0: null}", R"("Empty")"},
        {"{1: -4}", R"({"Wrap":-4})"},
        {"{3: {0: 5}}", R"({"Named":{"size":5,"ratio":null}})"},
        {"{4: null}", "error: invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {"{true: null}", "error: invalid type: boolean `true`, expected variant identifier"},
        {"{~: null}", "error: invalid type: null, expected variant identifier"},
        {"{'1': 5}",
         "error: unknown variant `1`, expected one of `Empty`, `Wrap`, `Pair`, `Named`"},
    };
    for (const auto& c : enums) EXPECT_EQ(read_buffered_yaml<Form>(c.yaml), c.expected) << c.yaml;
    // An index also selects a plain enumerator, in declared order: 1 is Green, and 2 is past the
    // end.
    EXPECT_EQ(read_buffered_yaml<Colour>("{1: ~}"), R"("Green")");
    EXPECT_EQ(read_buffered_yaml<Colour>("{2: ~}"),
              "error: invalid value: integer `2`, expected variant index 0 <= i < 2");
}

// Typed YAML differs from JSON in two ways here. An empty map counts as a unit payload, though an
// empty list or a filled map does not. A list that is too long is told the exact number of
// elements expected, where JSON says only "fewer elements in array".
TEST(TypedYamlReading, UnitPayloadsAndOverLongLists) {
    const YamlCase forms[] = {
        {"{Empty: {}}", R"("Empty")"},
        {"{Empty: []}", "error: invalid type: sequence, expected unit"},
        {"{Empty: {a: 1}}", "error: invalid type: map, expected unit"},
        {"{Pair: [a, true, 1]}", "error: invalid length 3, expected 2 elements in sequence"},
    };
    for (const auto& c : forms) EXPECT_EQ(read_buffered_yaml<Form>(c.yaml), c.expected) << c.yaml;
    EXPECT_EQ(read_buffered_yaml<Colour>("{Red: {}}"), R"("Red")");
    EXPECT_EQ(read_buffered_yaml<Colour>("{Red: false}"),
              "error: invalid type: boolean `false`, expected unit");
    EXPECT_EQ(read_buffered_yaml<Sample>("[true, 3, null, 4]"),
              "error: invalid length 4, expected 3 elements in sequence");
    EXPECT_EQ(read_buffered_yaml<Single>("[1, 2]"),
              "error: invalid length 2, expected 1 element in sequence");
    // The pair gets the same wording as a record, also when it is nested in a field.
    EXPECT_EQ(read_buffered_yaml<Containers>("{list: [], pair: [1, true, 3]}"),
              "error: invalid length 3, expected 2 elements in sequence");
}

TEST(FieldReading, IntegersFloatsPairsAndLists) {
    const std::string zero = R"({"u8":0,"u32":0,"u64":0,"i32":0,"i64":0,"f64":0.0})";
    // The chosen field appears twice in the text: first as 0, then with the value under test. That
    // works because codec_test::read takes the last value of a repeated key; read_json_text would
    // refuse the text as a duplicate field.
    auto with = [](const char* field, const char* value) {
        return std::string("{\"u8\":0,\"u32\":0,\"u64\":0,\"i32\":0,\"i64\":0,\"f64\":0,\"") +
               field + "\":" + value + "}";
    };
    struct FieldCase {
        const char* field;
        const char* value;
        const char* error;  // nullptr: reads
    };
    const FieldCase cases[] = {
        {"u8", "255", nullptr},
        {"u8", "256", "invalid value: integer `256`, expected u8"},
        {"u8", "-1", "invalid value: integer `-1`, expected u8"},
        {"u32", "4294967295", nullptr},
        {"u32", "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"u32", "-1", "invalid value: integer `-1`, expected u32"},
        {"u32", "2.0", "invalid type: floating point `2.0`, expected u32"},
        {"u32", "\"2\"", "invalid type: string \"2\", expected u32"},
        // Quoted texts escape what does not print by itself, and only that.
        {"u32", R"("a\u0001\u007f\u0085b")",
         R"(invalid type: string "a\u{1}\u{7f}\u{85}b", expected u32)"},
        {"u32", R"("\u200b\u2028\u2029\u00a0\ufeff")",
         R"(invalid type: string "\u{200b}\u{2028}\u{2029}\u{a0}\u{feff}", expected u32)"},
        {"u32", R"("e\u0301 \ue000 \udbc0\udc00")",
         R"(invalid type: string "e\u{301} \u{e000} \u{100000}", expected u32)"},
        {"u32", R"("caf\u00e9 \u65e5\u672c \ud83d\ude00 '")",
         "invalid type: string \"caf\u00e9 \u65e5\u672c \U0001F600 '\", expected u32"},
        {"u64", "18446744073709551615", nullptr},
        {"u64", "-5", "invalid value: integer `-5`, expected u64"},
        {"i32", "-2147483648", nullptr},
        {"i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
        {"i32", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
        {"i64", "9223372036854775808",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"i64", "1.5", "invalid type: floating point `1.5`, expected i64"},
        {"i64", "null", "invalid type: null, expected i64"},
        {"f64", "10", nullptr},
        {"f64", "-3", nullptr},
        {"f64", "null", "invalid type: null, expected f64"},
        {"f64", "true", "invalid type: boolean `true`, expected f64"},
        {"f64", "[]", "invalid type: sequence, expected f64"},
        {"f64", "{}", "invalid type: map, expected f64"},
    };
    for (const auto& c : cases) {
        std::string json = with(c.field, c.value);
        // "<read>" is what error_of returns for a good read, so a case without an error must
        // succeed and not merely give some other message.
        EXPECT_EQ(codec_test::error_of<Numbers>(json), c.error ? c.error : "<read>") << json;
    }
    // The field holds a double, so the integer 10 is written back with a decimal point.
    EXPECT_EQ(codec_test::reread<Numbers>(with("f64", "10")),
              R"({"u8":0,"u32":0,"u64":0,"i32":0,"i64":0,"f64":10.0})");
    EXPECT_EQ(codec_test::reread<Numbers>(zero), zero);

    // The elements of a pair are read before its length is checked for excess: [1,2,3] fails on
    // the 2, which is no boolean, while [1,true,3] fails on its length.
    codec_test::expect_reads<Containers>({
        {R"({"list":["a","b"],"pair":[1,true]})", R"({"list":["a","b"],"pair":[1,true]})"},
        {R"({"list":"a","pair":[1,true]})",
         R"(error: invalid type: string "a", expected a sequence)"},
        {R"({"list":["a",1],"pair":[1,true]})",
         "error: invalid type: integer `1`, expected a string"},
        {R"({"list":[],"pair":{}})", "error: invalid type: map, expected a tuple of size 2"},
        {R"({"list":[],"pair":[]})", "error: invalid length 0, expected a tuple of size 2"},
        {R"({"list":[],"pair":[1]})", "error: invalid length 1, expected a tuple of size 2"},
        {R"({"list":[],"pair":["x"]})", R"(error: invalid type: string "x", expected i32)"},
        {R"({"list":[],"pair":[1,true,3]})",
         "error: invalid length 3, expected fewer elements in array"},
        {R"({"list":[],"pair":[1,2,3]})", "error: invalid type: integer `2`, expected a boolean"},
    });
}

// JSON has no form for infinity, so the writer puts null and does not fail. The loss shows only on
// reading, where a plain double refuses null; such a value does not survive a round trip.
TEST(Writing, NonFiniteFloatsBecomeNullAndAreRefused) {
    Numbers n;
    n.f64 = std::numeric_limits<double>::infinity();
    std::string json = codec::write_json(n);
    EXPECT_EQ(json, R"({"u8":0,"u32":0,"u64":0,"i32":0,"i64":0,"f64":null})");
    EXPECT_EQ(codec_test::error_of<Numbers>(json), "invalid type: null, expected f64");
}

TEST(Writing, IndentedJsonLayout) {
    Sample s{true, 7, std::nullopt};
    EXPECT_EQ(codec::write_json_pretty(s),
              "{\n  \"flag\": true,\n  \"count\": 7,\n  \"note\": null\n}");
    // An empty list stays on one line as [], while the pair puts each element on a line of its
    // own. The braces zero the pair, hence 0 and false.
    EXPECT_EQ(codec::write_json_pretty(Containers{}),
              "{\n  \"list\": [],\n  \"pair\": [\n    0,\n    false\n  ]\n}");
}

TEST(Writing, EveryShapeWrittenAndReadBackInEveryForm) {
    // The values are ones a writer could easily spoil. The text "true" must stay text in YAML,
    // where a bare one would read as a boolean, and 18446744073709551615 is the largest 64-bit
    // unsigned number. The checks below pick shapes by position.
    const Form shapes[] = {
        {form::Empty{}},
        {form::Wrap{-7}},
        {form::Pair{"", false}},
        {form::Pair{"true", true}},
        {form::Named{18446744073709551615ULL, 1e21}},
        {form::Named{0, std::nullopt}},
    };
    EXPECT_EQ(codec::write_json(shapes[0]), R"("Empty")");
    EXPECT_EQ(codec::write_json(shapes[1]), R"({"Wrap":-7})");
    EXPECT_EQ(codec::write_json(shapes[2]), R"({"Pair":["",false]})");
    EXPECT_EQ(codec::write_json(shapes[5]), R"({"Named":{"size":0,"ratio":null}})");
    for (const auto& s : shapes) codec_test::expect_round_trips(s);
    // A note holding the word "null" must come back as text and not as an absent note, so YAML has
    // to mark it as a string. The number is the largest 32-bit unsigned one.
    codec_test::expect_round_trips(Sample{true, 4294967295u, std::string("null")});
    // The subtraction spells the smallest 32-bit integer without the literal 2147483648, which
    // does not fit an int. 0.1 has no exact binary form, so it shows that enough digits are
    // written.
    codec_test::expect_round_trips(Numbers{255, 1, 18446744073709551615ULL, -2147483647 - 1,
                                           std::numeric_limits<int64_t>::min(), 0.1});
    // The list holds an empty text, one with a space and one that looks like a number; as bare
    // YAML, "1" would read back as an integer.
    codec_test::expect_round_trips(Containers{{"", "a b", "1"}, {-1, true}});
}

// A value whose copy throws: emplacing one over a held alternative leaves the variant valueless.
struct ThrowsOnCopy {
    // Declaring a copy constructor removes the implicit default one, so it is asked for here; the
    // source object below needs it.
    ThrowsOnCopy() = default;
    ThrowsOnCopy(const ThrowsOnCopy&) { throw std::runtime_error("copy"); }
};

TEST(Visiting, AValuelessVariantThrowsAsStdVisitDoesInsteadOfCallingThroughTheTable) {
    std::variant<int, ThrowsOnCopy> held = 1;
    const ThrowsOnCopy source;
    // emplace destroys the held int before it copies the new value. When the copy throws, neither
    // alternative is left.
    EXPECT_THROW(held.emplace<ThrowsOnCopy>(source), std::runtime_error);
    ASSERT_TRUE(held.valueless_by_exception());
    int calls = 0;
    // A valueless variant reports variant_npos as its index, which lies outside any table of
    // alternatives, so the visit has to throw before looking up a call. The count shows that the
    // visitor never ran.
    EXPECT_THROW(codec::visit_held(held, [&](const auto&) { ++calls; }), std::bad_variant_access);
    EXPECT_EQ(calls, 0);
    // Assigning an int gives the variant a value again, and visiting works as usual.
    held = 2;
    // The visitor is compiled for both alternatives, and adding a ThrowsOnCopy to an int would not
    // compile; the compile-time test drops that line for it.
    codec::visit_held(held, [&](const auto& alt) {
        if constexpr (std::is_same_v<std::decay_t<decltype(alt)>, int>) calls += alt;
    });
    EXPECT_EQ(calls, 2);
}

TEST(Debug, RecordsEnumsAndContainers) {
    EXPECT_EQ(codec::debug_text(Sample{true, 3, std::nullopt}),
              "Sample { flag: true, count: 3, note: None }");
    // The second argument asks for the indented form: one item to a line, a comma after the last
    // one too, and Some opened like a container. The tab inside the text is printed as an escape.
    EXPECT_EQ(
        codec::debug_text(Sample{true, 3, std::string("a\tb")}, true),
        "Sample {\n    flag: true,\n    count: 3,\n    note: Some(\n        \"a\\tb\",\n    ),\n}");
    // A unit variant has nothing to indent, so it stays a bare word. Form itself is not printed
    // around any of its alternatives, as the next two checks show.
    EXPECT_EQ(codec::debug_text(Form{form::Empty{}}, true), "Empty");
    EXPECT_EQ(codec::debug_text(Form{form::Pair{"x", true}}), "Pair(\"x\", true)");
    EXPECT_EQ(codec::debug_text(Form{form::Named{1, 2.0}}), "Named { size: 1, ratio: Some(2.0) }");
    // A list prints in square brackets and a pair in round ones, where JSON uses square brackets
    // for both.
    EXPECT_EQ(codec::debug_text(Containers{{}, {1, false}}),
              "Containers { list: [], pair: (1, false) }");
    EXPECT_EQ(codec::debug_text(Containers{{"a"}, {1, false}}, true),
              "Containers {\n    list: [\n        \"a\",\n    ],\n    pair: (\n        1,\n        "
              "false,\n    ),\n}");
    EXPECT_EQ(codec::debug_text(Colour::Green), "Green");
}

}  // namespace
