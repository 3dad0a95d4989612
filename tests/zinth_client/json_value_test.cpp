#include "zinth_client/json_value.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/codec.hpp"
#include "support.hpp"

namespace zinth_client {
namespace {

// What the tree builder makes of `value`: the reference for a copy made another way.
codec::Document built_copy(codec::ValueRef value) {
    codec::TreeBuilder builder;
    EXPECT_FALSE(copy_as_json(value, builder).has_value());
    return builder.finish();
}

// Node for node, byte for byte where the kind gives the bytes a meaning.
void expect_same_nodes(codec::ValueRef got, codec::ValueRef want) {
    const auto& a = got.document()->nodes();
    const auto& b = want.document()->nodes();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].flags, b[i].flags);
        EXPECT_EQ(a[i].offset, b[i].offset);
        EXPECT_EQ(std::memcmp(&a[i].unsigned_, &b[i].unsigned_, sizeof(uint64_t)), 0);
    }
    EXPECT_EQ(got.document()->texts(), want.document()->texts());
    EXPECT_EQ(got.document()->exact_json(), want.document()->exact_json());
}

// A value read from JSON text is copied as the tree builder would make it: the whole
// document, and the value under key "v" of a map that has values before and after it (so that
// the copy starts and ends inside the document and re-bases its texts).
TEST(JsonValue, CopyOfExactJsonIsWhatTheBuilderMakes) {
    const char* const VALUES[] = {
        "null",
        "true",
        "false",
        "0",
        "-0",
        "-12",
        "18446744073709551615",
        "-9223372036854775808",
        "2.5",
        "-1e300",
        R"("")",
        R"("a text longer than the sixteen bytes kept inline")",
        R"("\u00e9\n\"")",
        "[]",
        "{}",
        R"([1,-2.5,"x",null,[true,{}]])",
        R"({"currency":"EUR","at":[1,-2.5],"deep":{"a":{"b":[{"c":"d"}]}}})",
    };
    for (const char* value : VALUES) {
        SCOPED_TRACE(value);
        codec::Document whole = test::tree(value);
        ASSERT_TRUE(whole.exact_json());
        auto copy = JsonValue::from(whole.root());
        ASSERT_TRUE(copy);
        expect_same_nodes(copy->get(), built_copy(whole.root()).root());

        codec::Document inner = test::tree(std::string(R"({"before":["w",{"x":"y"}],"v":)") +
                                           value + R"(,"after":"z"})");
        codec::ValueRef v = inner.root().find("v");
        auto inner_copy = JsonValue::from(v);
        ASSERT_TRUE(inner_copy);
        expect_same_nodes(inner_copy->get(), built_copy(v).root());
        EXPECT_EQ(*inner_copy, *copy);
        EXPECT_EQ(codec::write_json(*inner_copy), codec::write_json(*copy));
    }
}

// A document that repeats a key is no exact JSON: its values are copied with each key once,
// at its first place, with its last value.
TEST(JsonValue, RepeatedKeysKeepTheirFirstPlaceAndLastValue) {
    codec::Document doc = test::tree(R"({"p":{"a":1,"b":2,"a":{"c":3}}})");
    ASSERT_FALSE(doc.exact_json());
    auto copy = JsonValue::from(doc.root().find("p"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(codec::write_json(*copy), R"({"a":{"c":3},"b":2})");
}

// A number beyond the range of a double cannot be copied, whether the JSON reader kept it,
// a typed YAML reading typed it or an untyped one left it a plain text: it is refused at its
// own position, never copied as null.
TEST(JsonValue, ANumberBeyondADoubleIsRefusedAtItsPosition) {
    const struct {
        const char* text;
        bool json;
        codec::Scalars scalars;
        uint32_t line, column;
    } cases[] = {
        {"{\"a\": 1,\n \"p\": [2, 1e400]}", true, codec::Scalars::Typed, 2, 11},
        {"a: 1\np: [2, 1e400]\n", false, codec::Scalars::Typed, 2, 8},
        {"a: 1\np: [2, 1e400]\n", false, codec::Scalars::Untyped, 2, 8},
        {"a: 1\np: [2, -1e400]\n", false, codec::Scalars::Untyped, 2, 8},
        {"a: 1\np:\n- 2\n- 1.7976931348623159e308\n", false, codec::Scalars::Typed, 4, 3},
        {"a: 1\np:\n- 2\n- 1.7976931348623159e308\n", false, codec::Scalars::Untyped, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        codec::Document doc;
        codec::TextError error;
        codec::YamlOptions options;
        options.scalars = c.scalars;
        ASSERT_TRUE(c.json ? codec::read_json(c.text, doc, error)
                           : codec::read_yaml(c.text, doc, error, options));
        auto copy = JsonValue::from(doc.root());
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error().describe(doc), "number out of range at line " +
                                                  std::to_string(c.line) + " column " +
                                                  std::to_string(c.column));
    }
    // YAML's names of the infinities and of "not a number" are floats as before.
    codec::Document named;
    codec::TextError error;
    ASSERT_TRUE(codec::read_yaml("p: [.inf, -.inf, .nan]\n", named, error));
    EXPECT_TRUE(JsonValue::from(named.root()));
}

// A list or map read from JSON text guided by the reader of a generic value is kept as its
// text: it equals, and writes in every form as, the copy of the whole tree.
TEST(JsonValue, AJsonTextReadsAsTheCopyOfItsTree) {
    const char* const VALUES[] = {
        "[]",
        "{}",
        R"([1, -2.5, "x\u00e9\n", null, [true, {}], -0, 1E2, 18446744073709551616])",
        R"({"a":1,"b":{"c":[2]},"a":{"d":"e"}})",
        R"([{"k":1,"k":2},{"k":3}])",
    };
    for (const char* value : VALUES) {
        SCOPED_TRACE(value);
        codec::Document doc;
        codec::TextError error;
        ASSERT_TRUE(
            codec::read_json(value, doc, error, codec::MAX_DEPTH, codec::read_shape_of<JsonValue>));
        ASSERT_EQ(doc.root().kind(), codec::Kind::JsonText);
        auto kept = JsonValue::from(doc.root());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->get().kind(), codec::Kind::JsonText);
        auto copy = JsonValue::from(test::tree(value).root());
        ASSERT_TRUE(copy);
        EXPECT_EQ(*kept, *copy);
        EXPECT_EQ(codec::write_json(*kept), codec::write_json(*copy));
        EXPECT_EQ(codec::write_json_pretty(*kept), codec::write_json_pretty(*copy));
        EXPECT_EQ(codec::write_yaml(*kept), codec::write_yaml(*copy));
        expect_same_nodes(built_copy(kept->get()).root(), copy->get());
    }
}

}  // namespace
}  // namespace zinth_client
