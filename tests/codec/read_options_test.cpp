// The reader's options for hand-edited files that hold secrets: messages that name only the
// kind of a wrong value, keys that must be text, a record's own wording and null rule, and
// fields of one expected kind. Off by default, where the messages stay as they were.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/codec.hpp"

namespace {

// Declared without options.
struct Plain {
    std::string id;
};

struct Inner {
    std::string name;
    std::optional<std::string> note;
};

struct Outer {
    std::optional<std::string> title;
    std::map<std::string, Inner> items;
    std::optional<std::vector<std::string>> tags;
    std::optional<Inner> inner;
};

// A record that a null does not stand for.
struct Strict {
    std::string id;
};

}  // namespace

namespace codec {
template <>
struct Schema<Plain> : Record<Plain, "Plain", F<"id", &Plain::id>> {};
template <>
struct Schema<Inner> : Record<Inner, "Inner", F<"name", &Inner::name>, F<"note", &Inner::note>> {
    static constexpr RecordReading reading{"a map of inner settings", true};
};
template <>
struct Schema<Outer> : Record<Outer, "Outer", F<"title", &Outer::title>,
                              Expect<"items", &Outer::items, Kind::Map, "a map of items">,
                              Expect<"tags", &Outer::tags, Kind::List, "a sequence of strings">,
                              F<"inner", &Outer::inner>> {
    static constexpr RecordReading reading{"a map with `items`", true};
};
template <>
struct Schema<Strict> : Record<Strict, "Strict", F<"id", &Strict::id>> {
    static constexpr RecordReading reading{"a map of strict settings"};
};
}  // namespace codec

namespace {

using codec::Path;
using codec::ReadContext;

// Reads `text` as the path says (a direct YAML read with untyped scalars, a buffered one
// with typed scalars, or JSON text) into T: "ok" or the message with its position.
template <class T>
std::string outcome(std::string text, ReadContext ctx, T* out = nullptr) {
    codec::Document doc;
    codec::TextError error;
    bool parsed = false;
    if (ctx.path == Path::JsonText) {
        parsed = codec::read_json(std::move(text), doc, error);
    } else {
        codec::YamlOptions options;
        options.scalars =
            ctx.path == Path::YamlUntyped ? codec::Scalars::Untyped : codec::Scalars::Typed;
        parsed = codec::read_yaml(std::move(text), doc, error, options);
    }
    if (!parsed) return "not read: " + error.describe();
    auto value = codec::read<T>(doc.root(), ctx);
    if (!value) return value.error().describe(doc);
    if (out) *out = std::move(*value);
    return "ok";
}

constexpr ReadContext DIRECT{Path::YamlUntyped};
constexpr ReadContext BUFFERED{Path::YamlTyped};
constexpr ReadContext JSON{Path::JsonText};
constexpr ReadContext DIRECT_SECRET{Path::YamlUntyped, true, true};
constexpr ReadContext BUFFERED_SECRET{Path::YamlTyped, true, true};
constexpr ReadContext JSON_SECRET{Path::JsonText, true, true};
constexpr ReadContext BUFFERED_TEXT_KEYS{Path::YamlTyped, false, true};

struct Case {
    std::string (*read)(std::string, ReadContext, void*);
    std::string text;
    ReadContext ctx;
    std::string expected;
};

template <class T>
std::string read_as(std::string text, ReadContext ctx, void*) {
    return outcome<T>(std::move(text), ctx);
}

TEST(ReadOptions, ConcealedValuesAreNamedByTheirKindAlone) {
    const Case cases[] = {
        // Off: the value is quoted as before.
        {read_as<Plain>, "s3cr3t\n", BUFFERED,
         R"(invalid type: string "s3cr3t", expected struct Plain at line 1 column 1)"},
        {read_as<Plain>, "id: 12345\n", BUFFERED,
         "invalid type: integer `12345`, expected a string at line 1 column 5"},
        {read_as<std::vector<std::string>>, "s3cr3t\n", BUFFERED,
         R"(invalid type: string "s3cr3t", expected a sequence at line 1 column 1)"},
        {read_as<std::map<std::string, Plain>>, "'s3cr3t'\n", BUFFERED,
         R"(invalid type: string "s3cr3t", expected a map at line 1 column 1)"},
        // On: the kind alone, for every reader that meets the value.
        {read_as<Plain>, "s3cr3t\n", BUFFERED_SECRET,
         "invalid type: string, expected struct Plain at line 1 column 1"},
        {read_as<Plain>, "id: 12345\n", BUFFERED_SECRET,
         "invalid type: integer, expected a string at line 1 column 5"},
        {read_as<Plain>, "id: 12345\n", DIRECT_SECRET, "ok"},
        {read_as<Plain>, R"({"id": true})", JSON_SECRET,
         "invalid type: boolean, expected a string at line 1 column 8"},
        {read_as<Plain>, R"({"id": true})", JSON,
         "invalid type: boolean `true`, expected a string at line 1 column 8"},
        {read_as<std::vector<std::string>>, "[a, {s3cr3t: 1}]\n", DIRECT_SECRET,
         "invalid type: map, expected a string at line 1 column 5"},
        {read_as<std::vector<std::string>>, "s3cr3t\n", DIRECT_SECRET,
         "invalid type: string, expected a sequence at line 1 column 1"},
        {read_as<std::map<std::string, Plain>>, "'s3cr3t'\n", DIRECT_SECRET,
         "invalid type: string, expected a map at line 1 column 1"},
        {read_as<Plain>, "id: ~\n", DIRECT_SECRET,
         "invalid type: null, expected a string at line 1 column 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text, c.ctx, nullptr), c.expected) << c.text;
}

TEST(ReadOptions, KeysMustBeText) {
    const Case cases[] = {
        // Off: a record takes a YAML index key as its field's position, a map refuses it.
        {read_as<Plain>, "0: x\n", BUFFERED, "ok"},
        {read_as<Plain>, "~: x\n", BUFFERED,
         "invalid type: null, expected field identifier at line 1 column 1"},
        {read_as<std::map<std::string, Plain>>, "1: {id: x}\n", BUFFERED,
         "invalid type: integer `1`, expected a string at line 1 column 1"},
        // On: any key that is not text is refused by name.
        {read_as<Plain>, "0: x\n", BUFFERED_TEXT_KEYS,
         "invalid type: integer `0`, expected a string key at line 1 column 1"},
        {read_as<Plain>, "id: x\n9: y\n", BUFFERED_SECRET,
         "invalid type: integer, expected a string key at line 2 column 1"},
        {read_as<Plain>, "Null: x\n", BUFFERED_SECRET,
         "invalid type: null, expected a string key at line 1 column 1"},
        {read_as<std::map<std::string, Plain>>, "1: {id: x}\n", BUFFERED_TEXT_KEYS,
         "invalid type: integer `1`, expected a string key at line 1 column 1"},
        {read_as<std::map<std::string, Plain>>, "a: {id: x}\ntrue: {id: y}\n", BUFFERED_SECRET,
         "invalid type: boolean, expected a string key at line 2 column 1"},
        // Quoted, or read with untyped scalars, the same keys are text.
        {read_as<Plain>, "'0': x\nid: y\n", BUFFERED_TEXT_KEYS, "ok"},
        {read_as<std::map<std::string, Plain>>, "1: {id: x}\n~: {id: y}\n", DIRECT_SECRET, "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text, c.ctx, nullptr), c.expected) << c.text;
}

TEST(ReadOptions, RecordsWithTheirOwnReading) {
    const Case cases[] = {
        // Their own words, whatever the path; a map is the only form, never a list.
        {read_as<Strict>, "[x]\n", BUFFERED,
         "invalid type: sequence, expected a map of strict settings at line 1 column 1"},
        {read_as<Strict>, "[\"x\"]", JSON,
         "invalid type: sequence, expected a map of strict settings at line 1 column 1"},
        {read_as<Strict>, "s3cr3t\n", DIRECT_SECRET,
         "invalid type: string, expected a map of strict settings at line 1 column 1"},
        // A null is a record with no field given only where the reading says so.
        {read_as<Strict>, "~\n", DIRECT,
         "invalid type: null, expected a map of strict settings at line 1 column 1"},
        {read_as<Outer>, "~\n", BUFFERED, "ok"},
        {read_as<Outer>, "[a]\n", DIRECT_SECRET,
         "invalid type: sequence, expected a map with `items` at line 1 column 1"},
        {read_as<Outer>, "inner: s3cr3t\n", DIRECT_SECRET,
         "invalid type: string, expected a map of inner settings at line 1 column 8"},
        {read_as<Outer>, "items:\n  a: ~\n", DIRECT_SECRET,
         "missing field `name` at line 2 column 6"},
        {read_as<Outer>, "items:\n  a: [s3cr3t]\n", DIRECT_SECRET,
         "invalid type: sequence, expected a map of inner settings at line 2 column 6"},
        // Fields of one expected kind: their own words, and a null or missing one is empty.
        {read_as<Outer>, "items: s3cr3t\n", DIRECT_SECRET,
         "invalid type: string, expected a map of items at line 1 column 8"},
        {read_as<Outer>, "items: [s3cr3t]\n", BUFFERED,
         "invalid type: sequence, expected a map of items at line 1 column 8"},
        {read_as<Outer>, "tags: s3cr3t\n", DIRECT_SECRET,
         "invalid type: string, expected a sequence of strings at line 1 column 7"},
        {read_as<Outer>, "tags: [a, [s3cr3t]]\n", DIRECT_SECRET,
         "invalid type: sequence, expected a string at line 1 column 11"},
        {read_as<Outer>, "title: t\nitems: ~\ntags: null\ninner: NULL\n", DIRECT, "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text, c.ctx, nullptr), c.expected) << c.text;
    EXPECT_EQ(codec::expecting<Inner>(), "a map of inner settings");
    EXPECT_EQ(codec::expecting<Plain>(), "struct Plain");
}

TEST(ReadOptions, NullsAndMissingFieldsReadAsEmpty) {
    Outer outer;
    ASSERT_EQ(outcome<Outer>("items: ~\ntags: ~\ninner: ~\n", DIRECT_SECRET, &outer), "ok");
    EXPECT_TRUE(outer.items.empty());
    EXPECT_EQ(outer.tags, std::nullopt);
    EXPECT_EQ(outer.inner, std::nullopt);

    ASSERT_EQ(outcome<Outer>("title: t\n", DIRECT_SECRET, &outer), "ok");
    EXPECT_EQ(outer.title, "t");
    EXPECT_TRUE(outer.items.empty());

    ASSERT_EQ(outcome<Outer>("items:\n  b: {name: x}\n  a: {name: y, note: n}\ntags: [p, q]\n",
                             DIRECT_SECRET, &outer),
              "ok");
    ASSERT_EQ(outer.items.size(), 2u);
    EXPECT_EQ(outer.items.at("a").note, "n");
    EXPECT_EQ(outer.items.at("b").name, "x");
    EXPECT_EQ(outer.tags, (std::vector<std::string>{"p", "q"}));
}

TEST(ReadOptions, RepeatedNamesKeepTheLast) {
    // An in-memory JSON tree keeps a repeated key; its last value is the one read.
    codec::Document doc;
    codec::TextError error;
    ASSERT_TRUE(codec::read_json(R"({"items":{"a":{"name":"1"},"a":{"name":"2"}},"title":"x",)"
                                 R"("title":"y"})",
                                 doc, error));
    auto read = codec::read<Outer>(doc.root(), ReadContext{Path::Tree, true, true});
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->items.at("a").name, "2");
    EXPECT_EQ(read->title, "y");
}

// The writers are the declarations' own: every field in order, null for an absent option.
TEST(ReadOptions, WritingIsUnchanged) {
    Outer outer;
    outer.items["a"] = Inner{"n", std::nullopt};
    EXPECT_EQ(codec::write_json(outer),
              R"({"title":null,"items":{"a":{"name":"n","note":null}},"tags":null,"inner":null})");
}

}  // namespace
