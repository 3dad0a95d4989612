// The JSON reader guided by what a declared value reads: what it does not read is checked but
// not kept, generic JSON values are kept as their text, and reading the declared value gives
// what it gives from the whole tree, errors included. The values of a kept JSON text are
// written as the tree of that text is, each key of a map once.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "codec/codec.hpp"

namespace {

// A generic JSON value as a record field sees it: the text kept for it, or the tree.
struct Any {
    std::string json;  // compact JSON of the value
};

struct Inner {
    std::string name;
    std::optional<Any> extra;
};

struct Outer {
    uint32_t id = 0;
    std::vector<Inner> inners;
    std::optional<Inner> one;
    Any any;
};

}  // namespace

template <>
struct codec::Schema<Any> : codec::detail::NoChildren {
    struct Shaped {
        static constexpr const ReadShape& shape = ANY_JSON;
    };
    static void write(const Any&, Writer& out) { out.null(); }
    static void expecting(std::string& out) { out += "any valid JSON value"; }
    // As a generic value reads a tree: its first value that no reader takes fails it.
    static Read<Any> read(ValueRef v, const ReadContext&) {
        const std::vector<Node>& nodes = v.document()->nodes();
        for (uint32_t i = v.index(); i < v.index() + span_of(v.node()); ++i) {
            if (nodes[i].kind == Kind::Deep || nodes[i].kind == Kind::OutOfRange)
                return std::unexpected(
                    invalid_type(ValueRef(v.document(), i), "any valid JSON value"));
        }
        return Any{to_json(v)};
    }
};
template <>
struct codec::Schema<Inner> : codec::Record<Inner, "Inner", codec::F<"name", &Inner::name>,
                                            codec::F<"extra", &Inner::extra>> {};
template <>
struct codec::Schema<Outer>
    : codec::Record<Outer, "Outer", codec::F<"id", &Outer::id>, codec::F<"inners", &Outer::inners>,
                    codec::F<"one", &Outer::one>, codec::F<"any", &Outer::any>> {};

namespace codec {
namespace {

struct Outcome {
    bool ok;
    std::string text;  // the value's JSON or the error with its position
    size_t nodes;
};

// Reads `json` as an Outer, guided by its shape or not.
Outcome read_outer(const std::string& json, bool guided) {
    Document doc;
    TextError error;
    if (!read_json(json, doc, error, MAX_DEPTH, guided ? read_shape_of<Outer> : nullptr))
        return Outcome{false, error.describe(), 0};
    auto value = read<Outer>(doc.root(), ReadContext{Path::JsonText});
    if (!value) return Outcome{false, value.error().describe(doc), doc.nodes().size()};
    std::string text = std::to_string(value->id) + " " + value->any.json;
    for (const Inner& inner : value->inners)
        text += " " + inner.name + (inner.extra ? "=" + inner.extra->json : "");
    if (value->one) text += " one=" + value->one->name;
    return Outcome{true, text, doc.nodes().size()};
}

std::string nested(size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonReadShape, ReadsWhatTheWholeTreeReadsWithFewerNodes) {
    std::string big = "[1";
    for (int i = 0; i < 2000; ++i) big += ",1";
    big += "]";
    const std::vector<std::string> texts = {
        R"({"id":1,"inners":[],"any":null})",
        R"({"id":1,"inners":[{"name":"a","skip":[1,{"x":"y"}]}],"any":[1,"two",{"3":4}],"z":{}})",
        R"({"x":)" + big +
            R"(,"id":2,"inners":[{"name":"a","extra":{"k":[1,2]},"more":[[]]}],)"
            R"("any":{"a":{"b":[true,false,null,-0,1e300]}},"one":{"name":"o","q":[{"r":1}]}})",
        // Positional records and a list where a record is expected are read whole.
        R"({"id":3,"inners":[["a",{"e":1}]],"any":{},"one":["b",null]})",
        R"({"id":3,"inners":{"name":"a"},"any":{}})",
        // Repeated keys: a declared one is refused, an undeclared one skipped.
        R"({"id":4,"id":5,"inners":[],"any":1})",
        R"({"id":4,"skip":[],"skip":{},"inners":[],"any":{"a":1,"b":2}})",
        // What no reader takes: refused where read, skipped where not.
        R"({"id":5,"inners":[],"any":[1,1e400,)" + nested(200) + "]}",
        R"({"id":5,"inners":[],"any":[1,)" + nested(200) + ",1e400]}",
        R"({"id":5,"inners":[],"any":{"deep":)" + nested(140) + "}}",
        R"({"id":5,"inners":[{"name":"a","skip":[1e400,)" + nested(200) + "]}],\"any\":0}",
        R"({"id":5,"inners":[{"name":"a","extra":[)" + nested(130) + "]}],\"any\":0}",
        R"({"id":5,"inners":[],"any":)" + nested(126) + "}",
        R"({"id":5,"inners":[],"any":)" + nested(127) + "}",
        // Broken text inside what is skipped or kept as text fails the same way.
        R"({"id":6,"skip":[1,2,],"inners":[],"any":0})",
        R"({"id":6,"skip":{"a" 1},"inners":[],"any":0})",
        R"({"id":6,"inners":[],"any":["\x"]})",
        R"({"id":6,"inners":[],"any":["\ud800"]})",
        "{\"id\":6,\"inners\":[],\"any\":[\"\x01\"]}",
        "{\"id\":6,\"inners\":[],\"skip\":[\"\xff\"],\"any\":0}",
        R"({"id":6,"inners":[],"any":[01]})",
        R"({"id":6,"inners":[],"any":[)",
        R"({"id":6,"inners":[],"any":{"a":[}})",
    };
    for (const std::string& json : texts) {
        SCOPED_TRACE(json.substr(0, 120));
        Outcome whole = read_outer(json, false);
        Outcome guided = read_outer(json, true);
        EXPECT_EQ(guided.ok, whole.ok);
        EXPECT_EQ(guided.text, whole.text);
        EXPECT_LE(guided.nodes, whole.nodes);
    }
    // What is skipped or kept as text takes one node.
    EXPECT_LT(read_outer(texts[2], true).nodes, 40u);
    EXPECT_GT(read_outer(texts[2], false).nodes, 2000u);
}

TEST(JsonReadShape, KeepsGenericValuesAsTheirTextAndSkipsUndeclaredOnes) {
    Document doc;
    TextError error;
    const std::string json = R"({"skip": [1, "\"]"], "any" : {"a" : [1, 2]} , "id":1})";
    ASSERT_TRUE(read_json(json, doc, error, MAX_DEPTH, read_shape_of<Outer>));
    ValueRef skipped = doc.root().find("skip");
    EXPECT_EQ(skipped.kind(), Kind::Deep);
    EXPECT_EQ(skipped.position().column, 10u);
    ValueRef any = doc.root().find("any");
    EXPECT_EQ(any.kind(), Kind::JsonText);
    EXPECT_EQ(any.as_text(), R"({"a" : [1, 2]})");
    EXPECT_EQ(any.position().column, 30u);
    EXPECT_EQ(to_json(any), R"({"a":[1,2]})");
    EXPECT_EQ(doc.root().find("id").as_unsigned(), 1u);
}

// The text of what write_json_text writes, compact.
std::string written(std::string_view text) {
    std::string out;
    JsonWriter writer(out, false);
    write_json_text(text, writer);
    return out;
}

TEST(JsonReadShape, WritesAJsonTextAsItsTreeWithEachKeyOnce) {
    const std::vector<std::string> same = {
        "null",
        "true",
        "false",
        "0",
        "-0",
        "-12",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "2.5",
        "1.50",
        "1E2",
        "-1e-400",
        "1e-400",
        "0.1e1",
        "1.7976931348623157e308",
        R"("")",
        R"("plain")",
        R"("\u00e9\n\"\\\/\b\f\r\t\ud83d\ude00 é")",
        "[]",
        "{}",
        R"( [ 1 , [ ] , { } , { "a" : [ "b" , { "c" : null } ] } ] )",
        R"({"\u0061b":1,"a\"b":2,"":3})",
        nested(100),
    };
    for (const std::string& text : same) {
        SCOPED_TRACE(text);
        Document doc;
        TextError error;
        ASSERT_TRUE(read_json(text, doc, error));
        EXPECT_EQ(written(text), to_json(doc.root()));
    }
    // A repeated key: at its first place, with its last value, at every level.
    EXPECT_EQ(written(R"({"a":1,"b":2,"a":{"c":3,"c":[4]}})"), R"({"a":{"c":[4]},"b":2})");
    EXPECT_EQ(written(R"([{"\u0061":1,"a":2}])"), R"([{"a":2}])");
    // The same in a map of many keys.
    std::string many = "{";
    for (int i = 0; i < 40; ++i)
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    std::string once = written(many.substr(0, many.size() - 1) + "}");
    once.replace(once.find("\"k7\":7") + 5, 1, "\"last\"");
    EXPECT_EQ(written(many + "\"k7\":\"last\"}"), once);
}

TEST(JsonReadShape, AJsonTextEqualsTheTreeItStandsFor) {
    Document doc;
    TextError error;
    const std::string json = R"({"any":{"a":[1,2.5,"x"],"b":{},"a":[3]},"id":0})";
    ASSERT_TRUE(read_json(json, doc, error, MAX_DEPTH, read_shape_of<Outer>));
    ValueRef any = doc.root().find("any");
    ASSERT_EQ(any.kind(), Kind::JsonText);
    Document tree;
    ASSERT_TRUE(read_json(R"({"a":[3],"b":{}})", tree, error));
    EXPECT_TRUE(equal(any, tree.root()));
    EXPECT_TRUE(equal(tree.root(), any));
    Document other;
    ASSERT_TRUE(read_json(R"({"a":[1,2.5,"x"],"b":{}})", other, error));
    EXPECT_FALSE(equal(any, other.root()));
}

}  // namespace
}  // namespace codec
