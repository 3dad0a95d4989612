/*
 * Checks the name types and the node-and-column reference built from them: how they share storage,
 * compare, hash, read and write JSON, and print for debugging. A name is a plain JSON string,
 * while a reference is one string when a single name is enough and a two-element list otherwise.
 * The reference tests build their values through one helper, and no test depends on another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_set>

#include "support.hpp"
#include "zinth_client/column_ref.hpp"
#include "zinth_client/names.hpp"

namespace zinth_client {
namespace {

// Buffer addresses are compared, not just text, so a copy or a conversion to another name type
// that duplicated the string would fail here even though the names were still equal.
TEST(Names, CopiesShareOneBuffer) {
    NodeName a("orders");
    NodeName b = a;
    EXPECT_EQ(a.shared().get(), b.shared().get());
    ColumnName column = ColumnName::from(a);
    EXPECT_EQ(column.shared().get(), a.shared().get());
    EXPECT_EQ(column, ColumnName("orders"));
}

// Order is by byte value, not alphabetical: "B" is 0x42 and "a" is 0x61, so the capital comes
// first. A prefix sorts before the longer name.
TEST(Names, EqualityOrderingAndHashFollowTheBytes) {
    EXPECT_EQ(NodeName("a"), NodeName(std::string("a")));
    EXPECT_EQ(std::hash<NodeName>{}(NodeName("a")), std::hash<NodeName>{}(NodeName("a")));
    EXPECT_LT(NodeName("a"), NodeName("ab"));
    EXPECT_LT(NodeName("ab"), NodeName("b"));
    EXPECT_LT(NodeName("B"), NodeName("a"));
}

// Names such as "true", "123" and "null" must stay quoted strings, and the padding in " padded "
// must not be trimmed.
TEST(Names, WrittenAsPlainStringsAndReadBack) {
    for (const char* text :
         {"", "orders", "quote \" back \\ line\nfeed", "true", "123", "null", " padded ", "Null"}) {
        SCOPED_TRACE(text);
        NodeName name(text);
        test::expect_round_trips(name);
        auto back = test::read<NodeName>(codec::write_json(name));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text(), text);
    }
    EXPECT_EQ(codec::write_json(NodeName("a\"b")), "\"a\\\"b\"");
}

TEST(Names, OnlyStringsRead) {
    for (const char* json : {"5", "true", "null", "[]", "{}", "1.5"}) {
        SCOPED_TRACE(json);
        // The start of the message varies with the type of the input, so only the common ending is
        // matched.
        EXPECT_THAT(test::error_of<ColumnName>(json), testing::EndsWith(", expected a string"));
    }
    EXPECT_EQ(test::error_of<DataViewName>("5"), "invalid type: integer `5`, expected a string");
}

// Quotes, backslashes and control characters are escaped, and the invisible characters U+2028 and
// U+200B appear as their code points.
TEST(Names, DebugText) {
    DataViewName name("orders");
    EXPECT_EQ(codec::debug_text(name), "DataViewName { name: \"orders\" }");
    EXPECT_EQ(codec::debug_text(name, true), "DataViewName {\n    name: \"orders\",\n}");
    EXPECT_EQ(codec::debug_text(NodeName("a\"b\\c\n\t")),
              "NodeName { name: \"a\\\"b\\\\c\\n\\t\" }");
    EXPECT_EQ(codec::debug_text(NodeName("line\u2028sep\u200b")),
              "NodeName { name: \"line\\u{2028}sep\\u{200b}\" }");
}

ValueNodeRef ref(const char* node, const char* column) {
    return ValueNodeRef(NodeName(node), ColumnName(column));
}

// The short form is used when the node equals the column or is empty. An empty column does not
// shorten anything: ("orders", "") stays a pair.
TEST(ColumnRefs, WrittenForms) {
    struct Case {
        ValueNodeRef ref;
        const char* compact;
    };
    const Case cases[] = {
        {ref("amount", "amount"), R"("amount")"},
        {ref("orders", "amount"), R"(["orders","amount"])"},
        {ref("", "amount"), R"("amount")"},
        {ref("orders", ""), R"(["orders",""])"},
        {ref("", ""), R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compact);
        EXPECT_EQ(codec::write_json(c.ref), c.compact);
    }
    EXPECT_EQ(codec::write_json_pretty(ref("orders", "amount")),
              "[\n  \"orders\",\n  \"amount\"\n]");
}

TEST(ColumnRefs, ReadForms) {
    auto single = test::read<ValueNodeRef>(R"("amount")");
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, ref("amount", "amount"));
    // A lone string fills both parts, and they must share one buffer instead of holding two
    // copies.
    EXPECT_EQ(single->node.shared().get(), single->column.shared().get());

    auto pair = test::read<ValueNodeRef>(R"(["orders","amount"])");
    ASSERT_TRUE(pair);
    EXPECT_EQ(*pair, ref("orders", "amount"));

    // An empty node part is written as the column alone and so reads back as (column, column).
    auto empty_node = test::read<ValueNodeRef>(codec::write_json(ref("", "amount")));
    ASSERT_TRUE(empty_node);
    EXPECT_EQ(*empty_node, ref("amount", "amount"));

    // ("", "amount") is left out because it changes on the way back. ("", "") can stay: it is
    // written as "" and read as two equal empty parts.
    for (auto r :
         {ref("amount", "amount"), ref("orders", "amount"), ref("orders", ""), ref("", "")})
        test::expect_round_trips(r);
}

// A list must hold exactly two strings. Wrong length, wrong element type and wrong outer type all
// give one message, which does not say what was wrong.
TEST(ColumnRefs, EverythingElseIsTheUntaggedMessage) {
    for (const char* json :
         {R"(["orders","amount","x"])", R"(["orders"])", "[]", R"(["orders",5])", R"([5,"amount"])",
          "5", "null", "true", R"({"node":"orders"})", "2.5"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(test::error_of<ValueNodeRef>(json),
                  "data did not match any variant of untagged enum Raw");
    }
}

TEST(ColumnRefs, EqualityAndHashCoverBothParts) {
    // The repeated ("a", "b") collapses but the swapped ("b", "a") does not, leaving two entries.
    std::unordered_set<ValueNodeRef> set{ref("a", "b"), ref("a", "b"), ref("b", "a")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(ref("a", "b"), ref("a", "c"));
}

// The printed type name is NodeRef, not ValueNodeRef, and unlike in JSON both parts are shown even
// when they are equal.
TEST(ColumnRefs, DebugText) {
    EXPECT_EQ(codec::debug_text(ref("orders", "amount")),
              R"(NodeRef(NodeName { name: "orders" }, ColumnName { name: "amount" }))");
    EXPECT_EQ(codec::debug_text(ref("orders", "amount"), true),
              "NodeRef(\n"
              "    NodeName {\n"
              "        name: \"orders\",\n"
              "    },\n"
              "    ColumnName {\n"
              "        name: \"amount\",\n"
              "    },\n"
              ")");
    EXPECT_EQ(codec::debug_text(std::vector{ref("a", "a"), ref("b", "c")}),
              R"([NodeRef(NodeName { name: "a" }, ColumnName { name: "a" }), )"
              R"(NodeRef(NodeName { name: "b" }, ColumnName { name: "c" })])");
}

}  // namespace
}  // namespace zinth_client
