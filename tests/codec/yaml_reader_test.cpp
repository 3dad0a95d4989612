#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "codec/yaml.hpp"

namespace codec {

// A compact text of a tree that shows every kind: null, true, u:1, i:-1, f:1.5, "text",
// p"plain text" (untyped plain scalars), [a,b], {key:value}.
std::string describe_tree(ValueRef v) {
    std::string out;
    switch (v.kind()) {
        case Kind::Deep:
            return "deep";
        case Kind::OutOfRange:
            return "out of range";
        case Kind::JsonText:
            return "json " + std::string(v.as_text());
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return v.as_bool() ? "true" : "false";
        case Kind::Unsigned:
            return "u:" + std::to_string(v.as_unsigned());
        case Kind::Signed:
            return "i:" + std::to_string(v.as_signed());
        case Kind::Float:
            if (std::isnan(v.as_float())) return "f:nan";
            if (std::isinf(v.as_float())) return v.as_float() < 0 ? "f:-inf" : "f:inf";
            out = "f:";
            append_float(out, v.as_float());
            return out;
        case Kind::Text:
            if (v.plain()) out = "p";
            append_quoted(out, v.as_text());
            return out;
        case Kind::List: {
            out = "[";
            for (ValueRef item : v.items()) {
                if (out.size() > 1) out += ",";
                out += describe_tree(item);
            }
            return out + "]";
        }
        case Kind::Map: {
            out = "{";
            for (auto entry : v.entries()) {
                if (out.size() > 1) out += ",";
                out += entry.name();
                out += ":";
                out += describe_tree(entry.value);
            }
            return out + "}";
        }
    }
    return out;
}

namespace {

std::string read_described(const std::string& text, Scalars scalars = Scalars::Typed) {
    Document doc;
    TextError error;
    YamlOptions options;
    options.scalars = scalars;
    if (!read_yaml(text, doc, error, options)) return "error: " + error.describe();
    return describe_tree(doc.root());
}

TextError read_error(const std::string& text, YamlOptions options = {}) {
    std::vector<Document> docs;
    TextError error;
    EXPECT_FALSE(read_yaml_stream(text, docs, error, options)) << text;
    return error;
}

// A scalar on one line without escapes is taken from the source as it stands; anything else
// (line breaks of every kind, escapes, doubled quotes) is folded and unescaped.
TEST(YamlReader, ScalarTextsAreTheirSourceOrTheirFoldedForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"v: plain words here\n", "\"plain words here\""},
        {"v: plain\n  continued\n", "\"plain continued\""},
        {"v: ab\r cd\n", "\"ab cd\""},
        {"v: ab\r\n cd\r\n", "\"ab cd\""},
        {"v: 'it''s'\n", "\"it's\""},
        {"v: 'one\n  two'\n", "\"one two\""},
        {"v: 'back\\slash'\n", "\"back\\\\slash\""},
        {"v: \"tab\\there\"\n", "\"tab\\there\""},
        {"v: \"q\\\"uote\"\n", "\"q\\\"uote\""},
        {"v: \"single 'inside'\"\n", "\"single 'inside'\""},
        {"v: \"x\r y\"\n", "\"x y\""},
    };
    for (const auto& [text, tree] : cases) {
        EXPECT_EQ(read_described(text), std::string("{v:") + tree + "}") << text;
    }
}

// Block scalars of every style and chomping, with indentation kept, tabs and CRLF line
// breaks, are their folded form; an empty one before a repeated key (whose text libfyaml
// garbles) is read as empty, and the repeat refused.
TEST(YamlReader, BlockScalarsAreTheirFoldedFormAndMisreadOnesAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"v: |\n  one\n  two\n", "\"one\\ntwo\\n\""},
        {"v: |-\n  one\n\n  two\n\n", "\"one\\n\\ntwo\""},
        {"v: |+\n  one\n\n", "\"one\\n\\n\""},
        {"v: >\n  one\n  two\n\n  three\n", "\"one two\\nthree\\n\""},
        {"v: >-\n  one\n    more\n  two\n", "\"one\\n  more\\ntwo\""},
        {"v: |2\n    indented\n  back\n", "\"  indented\\nback\\n\""},
        {"v: |\r\n  a\tb\r\n  c\r\n", "\"a\\tb\\nc\\n\""},
        {"v: |\n  \xc3\xa9t\xc3\xa9\n", "\"\xc3\xa9t\xc3\xa9\\n\""},
        {"v: |-\n", "\"\""},
    };
    for (const auto& [text, tree] : cases) {
        EXPECT_EQ(read_described(text), std::string("{v:") + tree + "}") << text;
    }
    EXPECT_EQ(read_error("a:\n  d: |-\n  d: |-\n    some words here\n    more words\n  t: x\n")
                  .describe(),
              "duplicate entry with key \"d\" at line 3 column 3");
    EXPECT_EQ(read_described("a:\n  d: |-\n  e: 1\n  t: x\n"), "{a:{d:\"\",e:u:1,t:\"x\"}}");
    EXPECT_EQ(read_described("a:\n  d: |-\n\n     x\n  t: y\n"), "{a:{d:\"\\nx\",t:\"y\"}}");
    EXPECT_EQ(read_described("d: |-\ne: >\n  x\n"), "{d:\"\",e:\"x\\n\"}");
    EXPECT_EQ(read_described("- d: |\n    x\n  e: |2\n     y\n"), "[{d:\"x\\n\",e:\" y\\n\"}]");
}

struct TypingCase {
    const char* scalar;  // written after "v: "
    const char* typed;
    const char* untyped;
};

TEST(YamlReader, TypesScalarsByTheCoreSchemaOrKeepsThemText) {
    const TypingCase cases[] = {
        {"", "null", "null"},
        {"~", "null", "null"},
        {"null", "null", "null"},
        {"Null", "null", "null"},
        {"NULL", "null", "null"},
        {"nUll", "\"nUll\"", "null"},
        {"''", "\"\"", "\"\""},
        {"true", "true", "p\"true\""},
        {"True", "true", "p\"True\""},
        {"FALSE", "false", "p\"FALSE\""},
        {"tRue", "\"tRue\"", "p\"tRue\""},
        {"yes", "\"yes\"", "p\"yes\""},
        {"0", "u:0", "p\"0\""},
        {"-0", "u:0", "p\"-0\""},
        {"+12", "u:12", "p\"+12\""},
        {"-12", "i:-12", "p\"-12\""},
        {"0o17", "u:15", "p\"0o17\""},
        {"0x1F", "u:31", "p\"0x1F\""},
        {"0x", "\"0x\"", "p\"0x\""},
        {"0b101", "\"0b101\"", "p\"0b101\""},
        {"1_000", "\"1_000\"", "p\"1_000\""},
        {"12:30", "\"12:30\"", "p\"12:30\""},
        {"18446744073709551615", "u:18446744073709551615", "p\"18446744073709551615\""},
        {"18446744073709551616", "f:1.8446744073709552e19", "p\"18446744073709551616\""},
        {"99999999999999999999", "f:1e20", "p\"99999999999999999999\""},
        {"+99999999999999999999", "f:1e20", "p\"+99999999999999999999\""},
        {"264843994192001385456", "f:2.648439941920014e20", "p\"264843994192001385456\""},
        {"123456789012345678901234567890", "f:1.2345678901234568e29",
         "p\"123456789012345678901234567890\""},
        {"-9223372036854775808", "i:-9223372036854775808", "p\"-9223372036854775808\""},
        {"-9223372036854775809", "f:-9.223372036854776e18", "p\"-9223372036854775809\""},
        {"0x10000000000000000", "f:1.8446744073709552e19", "p\"0x10000000000000000\""},
        {"0x36fbbd05a6a62dc344", "f:1.0142638410677448e21", "p\"0x36fbbd05a6a62dc344\""},
        {"0o124227530651564763212223", "f:7.77495557950569e20", "p\"0o124227530651564763212223\""},
        {"1.5", "f:1.5", "p\"1.5\""},
        {"-1.5e3", "f:-1500.0", "p\"-1.5e3\""},
        {"1e3", "f:1000.0", "p\"1e3\""},
        {".5", "f:0.5", "p\".5\""},
        {"5.", "f:5.0", "p\"5.\""},
        {"+1E-2", "f:0.01", "p\"+1E-2\""},
        // Beyond the range of a double in any notation: kept as the JSON reader keeps it.
        {"1e400", "out of range", "p\"1e400\""},
        {"-1e400", "out of range", "p\"-1e400\""},
        {"1.7976931348623159e308", "out of range", "p\"1.7976931348623159e308\""},
        {"1.7976931348623157e308", "f:1.7976931348623157e308", "p\"1.7976931348623157e308\""},
        {"1e-400", "f:0.0", "p\"1e-400\""},
        {"!!float 1e400", "out of range", "\"1e400\""},
        {"1e", "\"1e\"", "p\"1e\""},
        {".", "\".\"", "p\".\""},
        {".inf", "f:inf", "p\".inf\""},
        {"-.Inf", "f:-inf", "p\"-.Inf\""},
        {"+.INF", "f:inf", "p\"+.INF\""},
        {".nan", "f:nan", "p\".nan\""},
        {".NaN", "f:nan", "p\".NaN\""},
        {"-.nan", "\"-.nan\"", "p\"-.nan\""},
        {"'123'", "\"123\"", "\"123\""},
        {"\"true\"", "\"true\"", "\"true\""},
        {"|\n  x", "\"x\\n\"", "\"x\\n\""},
        {"!!str 123", "\"123\"", "\"123\""},
        {"! 123", "\"123\"", "\"123\""},
        {"!!int 12", "u:12", "\"12\""},
        {"!!float 1", "f:1.0", "\"1\""},
        {"!!bool false", "false", "\"false\""},
        {"!!null ''", "null", "null"},
        {"héllo wörld", "\"héllo wörld\"", "p\"héllo wörld\""},
    };
    for (const auto& c : cases) {
        std::string text = std::string("v: ") + c.scalar + "\n";
        EXPECT_EQ(read_described(text, Scalars::Typed), std::string("{v:") + c.typed + "}")
            << c.scalar;
        EXPECT_EQ(read_described(text, Scalars::Untyped), std::string("{v:") + c.untyped + "}")
            << c.scalar;
    }
}

// Integers too large for a double, decimal, hexadecimal or octal, are out of range too; the
// largest that still fit are floats.
TEST(YamlReader, KeepsIntegersBeyondADoubleOutOfRange) {
    const std::string nines(400, '9');
    const std::pair<std::string, std::string> cases[] = {
        {nines, "out of range"},
        {"-" + nines, "out of range"},
        {"0x1" + std::string(256, '0'), "out of range"},
        {"0xf" + std::string(255, 'f'), "out of range"},  // rounds up to 2^1024
        {"0xfffffffffffff8" + std::string(242, '0'), "f:1.7976931348623157e308"},
        {"0o1" + std::string(342, '0'), "out of range"},
        {"0o1" + std::string(341, '0'), "f:8.98846567431158e307"},
    };
    for (const auto& [scalar, typed] : cases) {
        EXPECT_EQ(read_described("v: " + scalar + "\n"), "{v:" + typed + "}") << scalar;
    }
    EXPECT_EQ(read_error("v: !!int 1e400\n").describe(),
              "invalid value for tag \"!!int\" at line 1 column 4");
}

TEST(YamlReader, KeepsKeysAsTheirText) {
    EXPECT_EQ(read_described("1: a\ntrue: b\n~: c\n\"q\": d\n0x1F: e\n"),
              "{1:\"a\",true:\"b\",~:\"c\",q:\"d\",0x1F:\"e\"}");
}

TEST(YamlReader, ResolvesPlainScalarsOnDemand) {
    EXPECT_EQ(describe_tree(resolve_plain_scalar("8080").root()), "u:8080");
    EXPECT_EQ(describe_tree(resolve_plain_scalar("-3").root()), "i:-3");
    EXPECT_EQ(describe_tree(resolve_plain_scalar("True").root()), "true");
    EXPECT_EQ(describe_tree(resolve_plain_scalar("~").root()), "null");
    EXPECT_EQ(describe_tree(resolve_plain_scalar("2.50").root()), "f:2.5");
    EXPECT_EQ(describe_tree(resolve_plain_scalar("v1.2").root()), "\"v1.2\"");
}

// The kind alone agrees with the document, and an unsigned one gives its value.
TEST(YamlReader, ResolvesThePlainKindAloneAsTheDocumentDoes) {
    for (const char* text : {"",      "~",      "null",  "nUll", "true",
                             "FALSE", "tRue",   "0",     "-0",   "+12",
                             "-12",   "0o17",   "0x1F",  "0x",   "18446744073709551616",
                             "1.5",   ".inf",   "-.nan", ".",    "name",
                             "1e400", "-1e400", "type",  "v1.2"}) {
        Document typed = resolve_plain_scalar(text);
        uint64_t number = 12345;
        EXPECT_EQ(resolve_plain_kind(text, &number), typed.root().kind()) << text;
        uint64_t expected =
            typed.root().kind() == Kind::Unsigned ? typed.root().as_unsigned() : 12345;
        EXPECT_EQ(number, expected) << text;
    }
}

TEST(YamlReader, RefusesTagsItCannotKeepAndValuesThatDoNotFitTheirTag) {
    const std::pair<const char*, const char*> cases[] = {
        {"v: !foo x\n", "unsupported tag \"!foo\" at line 1 column 4"},
        {"v: !!binary aGk=\n", "unsupported tag \"!!binary\" at line 1 column 4"},
        {"v: !<tag:x.org,2000:t> x\n",
         "unsupported tag \"!<tag:x.org,2000:t>\" at line 1 column 4"},
        {"v: !!int abc\n", "invalid value for tag \"!!int\" at line 1 column 4"},
        {"v: !!map [1]\n", "unsupported tag \"!!map\" at line 1 column 4"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(read_error(text).describe(), message) << text;
    }
}

TEST(YamlReader, GivesEveryValueItsPosition) {
    std::string text = "a: 1\nb:\n  - x\n  - {c: \"y\"}\né: z\n";
    Document doc;
    TextError error;
    ASSERT_TRUE(read_yaml(text, doc, error)) << error.describe();
    auto at = [](ValueRef v) {
        Position p = v.position();
        return std::to_string(p.line) + ":" + std::to_string(p.column);
    };
    ValueRef root = doc.root();
    EXPECT_EQ(at(root), "1:1");
    EXPECT_EQ(at(root.find("a")), "1:4");
    ValueRef list = root.find("b");
    EXPECT_EQ(at(list), "3:3");
    auto item = list.items().begin();
    EXPECT_EQ(at(*item), "3:5");
    ++item;
    EXPECT_EQ(at(*item), "4:5");
    EXPECT_EQ(at((*item).find("c")), "4:9");
    EXPECT_EQ(at(root.find("é")), "5:5");  // columns count bytes
    auto entries = root.entries().begin();
    EXPECT_EQ(at((*entries).key), "1:1");
}

// An empty scalar has no position of its own: it stands where the parser's event before it
// ended (a key, the start of a collection, or the empty scalar before it).
TEST(YamlReader, EmptyScalarsStandWhereTheValueBeforeThemEnded) {
    const std::pair<std::string, std::string> cases[] = {
        {"a:\nb: 1\n", "1:1 1:1 1:2 2:1 2:4"},
        {"- \n- \n- x\n", "1:1 1:1 1:1 3:3"},
        {"a:\n  -\n  -\nb:\n", "1:1 1:1 2:3 2:3 2:3 4:1 4:2"},
        {"a: &x\nb: *x\n", "1:1 1:1 1:2 2:1 2:4"},
        {"a: !!null\nb: !!str\n", "1:1 1:1 1:2 2:1 2:2"},
        {"? k\n? \n", "1:1 1:3 1:4 1:4 1:4"},
        {"{a: , b: }\n", "1:1 1:2 1:3 1:7 1:8"},
        {"[a, b: ]\n", "1:1 1:2 1:6 1:5 1:6"},
        {"---\n...\n", "1:4"},
        {"--- \n", "1:4"},
    };
    for (const auto& [text, expected] : cases) {
        Document doc;
        TextError error;
        ASSERT_TRUE(read_yaml(text, doc, error)) << text << ": " << error.describe();
        std::string positions;
        for (const Node& node : doc.nodes()) {
            Position p = doc.position_of(node.offset);
            if (!positions.empty()) positions += " ";
            positions += std::to_string(p.line) + ":" + std::to_string(p.column);
        }
        EXPECT_EQ(positions, expected) << text;
    }
}

TEST(YamlReader, RefusesRepeatedKeysAtTheRepeat) {
    TextError error = read_error("a: 1\nb: 2\na: 3\n");
    EXPECT_EQ(error.message, "duplicate entry with key \"a\"");
    EXPECT_EQ(error.position.line, 3u);
    EXPECT_EQ(error.position.column, 1u);
    EXPECT_EQ(error.excerpt, "a: 3\n^");

    EXPECT_EQ(read_error("x:\n  y: {k: 1, \"k\": 2}\n").describe(),
              "duplicate entry with key \"k\" at line 2 column 13");
    // Keys of the same length that differ, and the empty key (written and left out).
    EXPECT_EQ(read_described("ab: 1\nba: 2\n\"\": 3\n"), "{ab:u:1,ba:u:2,:u:3}");
    EXPECT_EQ(
        read_error("? \n: 1\nb: 2\n: 3\n").describe(),
        "duplicate entry with key \"\" at line 3 column 5");  // where the value before it ended
    EXPECT_EQ(read_error("\"\": 1\n'': 2\n").describe(),
              "duplicate entry with key \"\" at line 2 column 1");

    // Large maps find repeats through a hash set.
    std::string big;
    for (int i = 0; i < 40; ++i) big += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    EXPECT_EQ(read_described(big).substr(0, 11), "{k0:u:0,k1:");
    EXPECT_EQ(read_error(big + "k17: again\n").describe(),
              "duplicate entry with key \"k17\" at line 41 column 1");
    EXPECT_EQ(read_error(big + "k39: again\n").message, "duplicate entry with key \"k39\"");
}

// Keys alike in all but one byte are told apart wherever that byte stands, and a repeat is
// found whichever key it repeats, in small maps and in maps past sixteen keys.
TEST(YamlReader, TellsKeysApartByEveryByte) {
    const std::vector<std::string> alike = {
        "a",
        "b",
        "ab",
        "ba",
        "abc",
        "axc",
        "abd",
        "abcd",
        "abce",
        "abcde",
        "abcdef",
        "abcdxf",
        "abxde",
        "abcdefgh",
        "abcdefgx",
        "data_view_name",
        "data_view_type",
    };
    std::string map, described = "{";
    for (const std::string& key : alike) {
        map += key + ": 1\n";
        described += (described.size() > 1 ? "," : "") + key + ":u:1";
    }
    EXPECT_EQ(read_described(map), described + "}");
    for (size_t count = 1; count <= alike.size(); ++count) {
        std::string prefix;
        for (size_t k = 0; k < count; ++k) prefix += alike[k] + ": 1\n";
        for (size_t k = 0; k < count; ++k) {
            EXPECT_EQ(read_error(prefix + alike[k] + ": 2\n").describe(),
                      "duplicate entry with key \"" + alike[k] + "\" at line " +
                          std::to_string(count + 1) + " column 1");
        }
    }
}

TEST(YamlReader, MergeKeysGiveWayToTheMapsOwnKeysInEitherOrder) {
    const std::string base = "base: &b {x: 1, y: 2}\n";
    EXPECT_EQ(read_described(base + "m:\n  <<: *b\n  x: 9\n"),
              "{base:{x:u:1,y:u:2},m:{y:u:2,x:u:9}}");
    EXPECT_EQ(read_described(base + "m:\n  x: 9\n  <<: *b\n"),
              "{base:{x:u:1,y:u:2},m:{x:u:9,y:u:2}}");
    // A list of maps: an earlier map wins over a later one.
    EXPECT_EQ(read_described("a: &a {k: 1, p: 1}\nb: &b {k: 2, q: 2}\nm: {<<: [*a, *b], z: 0}\n"),
              "{a:{k:u:1,p:u:1},b:{k:u:2,q:u:2},m:{k:u:1,p:u:1,q:u:2,z:u:0}}");
    // An inline map can be merged too, and an anchor inside a merging map stays usable.
    EXPECT_EQ(read_described("m: {<<: {a: 1}, b: &x [2]}\nn: *x\n"), "{m:{a:u:1,b:[u:2]},n:[u:2]}");
    // A quoted "<<" is an ordinary key.
    EXPECT_EQ(read_described("m: {\"<<\": {a: 1}}\n"), "{m:{<<:{a:u:1}}}");
    EXPECT_EQ(read_error("a: &a 1\nm: {<<: *a}\n").describe(),
              "merge key \"<<\" needs a mapping or a list of mappings at line 2 column 9");
}

TEST(YamlReader, ExpandsAliasesAtTheirOwnPosition) {
    Document doc;
    TextError error;
    ASSERT_TRUE(read_yaml("a: &x [1, {k: v}]\nb: *x\n&key c: *key\n&n 7: *n\n", doc, error))
        << error.describe();
    EXPECT_EQ(describe_tree(doc.root()), "{a:[u:1,{k:\"v\"}],b:[u:1,{k:\"v\"}],c:\"c\",7:u:7}");
    EXPECT_EQ(doc.root().find("b").position().line, 2u);
    EXPECT_EQ(doc.root().find("b").position().column, 4u);
    EXPECT_EQ(read_error("a: *nope\n").describe(), "unknown alias \"nope\" at line 1 column 4");
    // An anchor is usable only once its value is complete.
    EXPECT_EQ(read_error("a: &x [*x]\n").message, "unknown alias \"x\"");
}

TEST(YamlReader, BoundsTheExpansionOfAliases) {
    std::string laughs = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (int i = 1; i < 10; ++i) {
        std::string prev = "*a" + std::to_string(i - 1);
        laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev;
        for (int k = 1; k < 10; ++k) laughs += ", " + prev;
        laughs += "]\n";
    }
    TextError error = read_error(laughs);
    EXPECT_EQ(error.message, "document too large: aliases expand to more than 2000000 values");
    EXPECT_EQ(error.position.line, 7u);

    YamlOptions small;
    small.max_nodes = 10;
    EXPECT_EQ(read_error("a: &a [1, 2, 3]\nb: *a\nc: *a\n", small).message,
              "document too large: aliases expand to more than 10 values");
}

TEST(YamlReader, BoundsTheNestingDepth) {
    std::string ok = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(read_described(ok).substr(0, 3), "[[[");
    std::string deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_EQ(read_error(deep).describe(), "nesting deeper than 128 levels at line 1 column 129");

    YamlOptions shallow;
    shallow.max_depth = 3;
    EXPECT_EQ(read_error("a: &a [[1]]\nb: [*a]\n", shallow).describe(),
              "nesting deeper than 3 levels at line 2 column 5");
}

std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Deep flow nesting is refused before the parser holds it all (it keeps every token of an
// unclosed flow collection), with the same error as any other too-deep input.
TEST(YamlReader, RefusesDeepNestingOfEveryShape) {
    std::string nested_maps;
    for (size_t i = 0; i < 200; ++i) nested_maps += std::string(i, ' ') + "a:\n";
    const std::pair<std::string, const char*> cases[] = {
        {std::string(200'000, '['), "line 1 column 129"},
        {std::string(200'000, '{'), "line 1 column 129"},
        {std::string(129, '[') + std::string(129, ']'), "line 1 column 129"},
        {repeat("[\n", 200), "line 129 column 1"},
        {repeat("{a: ", 200), "line 1 column 513"},
        {repeat("{\"a\":", 200), "line 1 column 641"},
        {"a: " + repeat("[ ", 200), "line 1 column 260"},
        {"- " + repeat("&x !!seq [", 200), "line 1 column 1292"},
        // Quoted closers and closers in comments do not close anything.
        {"[\"]]]]\", ']]]]', " + std::string(200, '['), "line 1 column 145"},
        {"[ # ]]]]\n" + std::string(200, '['), "line 2 column 128"},
        // Block nesting goes through the reader's own bound.
        {repeat("- ", 200) + "x\n", "line 1 column 257"},
        {nested_maps, "line 129 column 129"},
    };
    for (const auto& [text, where] : cases) {
        EXPECT_EQ(read_error(text).describe(),
                  std::string("nesting deeper than 128 levels at ") + where)
            << text.substr(0, 40);
    }
}

// Brackets that are not flow collections never count towards the bound.
TEST(YamlReader, BracketsInScalarsAndCommentsDoNotCountAsNesting) {
    const std::string run(200, '[');
    const std::string deepest = std::string(128, '[') + "\"" + run + "\"" + std::string(128, ']');
    const std::pair<std::string, std::string> cases[] = {
        {"a: \"\\\"" + run + "\"\n", "{a:\"\\\"" + run + "\"}"},
        {"a: 'it''s " + run + "'\n", "{a:\"it's " + run + "\"}"},
        {"a: |\n  " + run + "\nb: 1\n", "{a:\"" + run + "\\n\",b:u:1}"},
        {"- - >\n    " + run + "\n", "[[\"" + run + "\\n\"]]"},
        {"--- |\n" + run + "\n", "\"" + run + "\\n\""},
        {"# " + run + "\na: 1 # " + run + "\n", "{a:u:1}"},
        {"a: x" + run + "\n", "{a:\"x" + run + "\"}"},
        {"a: text\n  " + run + "\n", "{a:\"text " + run + "\"}"},
        {"[\"" + run + "\", '" + run + "', {\"k\":\"" + run + "\"}]\n",
         "[\"" + run + "\",\"" + run + "\",{k:\"" + run + "\"}]"},
        // Unclosed braces inside a plain scalar leave room for the full depth later on.
        {"note: braces\n  {{unclosed\nlist: " + std::string(127, '[') + std::string(127, ']'),
         "{note:\"braces {{unclosed\",list:" + std::string(127, '[') + std::string(127, ']') + "}"},
    };
    for (const auto& [text, described] : cases) {
        EXPECT_EQ(read_described(text), described) << text.substr(0, 40);
    }
    EXPECT_EQ(read_described(deepest).substr(0, 130), std::string(128, '[') + "\"[");
}

TEST(YamlReader, ReadsEveryDocumentOfAStream) {
    std::vector<Document> docs;
    TextError error;
    ASSERT_TRUE(read_yaml_stream("a: 1\n---\nb: [2]\n--- text\n", docs, error));
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(describe_tree(docs[0].root()), "{a:u:1}");
    EXPECT_EQ(describe_tree(docs[1].root()), "{b:[u:2]}");
    EXPECT_EQ(describe_tree(docs[2].root()), "\"text\"");
    EXPECT_EQ(docs[0].source().data(), docs[2].source().data());
    EXPECT_EQ(docs[1].root().find("b").position().line, 3u);

    for (const char* empty : {"", "# only a comment\n", "\n\n"}) {
        ASSERT_TRUE(read_yaml_stream(empty, docs, error));
        EXPECT_TRUE(docs.empty()) << empty;
    }
    ASSERT_TRUE(read_yaml_stream("---\n", docs, error));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_TRUE(docs[0].root().is_null());
}

TEST(YamlReader, ReadsAtMostOneDocumentWhenAskedForOne) {
    EXPECT_EQ(read_described(""), "null");
    EXPECT_EQ(read_described("# nothing\n"), "null");
    EXPECT_EQ(read_described("a: 1\n---\nb: 2\n"),
              "error: more than one document in the stream at line 3 column 1");
}

TEST(YamlReader, ReportsSyntaxErrorsWithPositionAndExcerptAndPrintsNothing) {
    testing::internal::CaptureStderr();
    TextError error = read_error("a: 1\nb: [1, 2\nc: 3\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(error.message.empty());
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(error.message[0]))) << error.message;
    EXPECT_GE(error.position.line, 2u);  // where the bracket is found missing
    EXPECT_FALSE(error.excerpt.empty());

    error = read_error("a:\n  - 1\n  b: 2\n");
    EXPECT_EQ(error.position.line, 3u);
    EXPECT_EQ(error.position.column, 3u);
    EXPECT_EQ(error.excerpt, "  b: 2\n  ^");

    EXPECT_EQ(read_error("? [a]\n: 1\n", {Scalars::Untyped}).describe(),
              "mapping keys must be scalars at line 1 column 3");
}

// A typed reading keeps a sequence or mapping key as an empty text flagged with its kind, its
// content skipped, for the record reader to refuse; such keys never repeat another key.
TEST(YamlReader, ATypedReadingKeepsContainerKeysAsPlaceholders) {
    std::vector<Document> docs;
    TextError error;
    ASSERT_TRUE(read_yaml_stream("? [a, {b: [c, &x d]}]\n: 1\n? {k: *x}\n: 2\n\"\": 3\nz: [4]\n",
                                 docs, error))
        << error.describe();
    ValueRef root = docs.at(0).root();
    EXPECT_EQ(describe_tree(root), "{:u:1,:u:2,:u:3,z:[u:4]}");
    std::vector<uint8_t> flags;
    std::vector<uint32_t> columns;
    for (auto entry : root.entries()) {
        flags.push_back(entry.key.node().flags);
        columns.push_back(entry.key.position().column);
    }
    EXPECT_EQ(flags, (std::vector<uint8_t>{Flag::LIST_KEY, Flag::MAP_KEY, 0, Flag::PLAIN}));
    EXPECT_EQ(columns, (std::vector<uint32_t>{3, 3, 1, 1}));

    // Repeats are still found among the other keys, in small and in large maps.
    EXPECT_EQ(read_error("\"\": 1\n? [a]\n: 2\n'': 3\n").message, "duplicate entry with key \"\"");
    std::string big = "? [a]\n: 0\n";
    for (int i = 0; i < 40; ++i) big += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    EXPECT_EQ(read_described(big + "? {b: c}\n: 1\n\"\": 2\n").substr(0, 8), "{:u:0,k0");
    EXPECT_EQ(read_error(big + "k3: again\n").message, "duplicate entry with key \"k3\"");

    // Nor do they hide or take the place of another key where mappings are merged.
    EXPECT_EQ(read_described("base: &b {? [x] : 1, \"\": 2}\nm: {<<: *b, ? {y: z} : 3}\n"),
              "{base:{:u:1,:u:2},m:{:u:1,:u:2,:u:3}}");
}

// A sequence or mapping key may stand at any position of a map, block or flow, small or past
// the point where repeats are looked up in a hash set: the map reads with its placeholder, and
// the keys after it are still checked for repeats.
TEST(YamlReader, AContainerKeyMayStandAtAnyPositionOfAMap) {
    struct Form {
        const char* name;
        std::string (*entry)(const std::string& key, int value);
        std::string (*map)(const std::string& entries);
    };
    const Form forms[] = {
        {"block",
         [](const std::string& key, int value) {
             return key + ": " + std::to_string(value) + "\n";
         },
         [](const std::string& entries) { return entries; }},
        {"flow",
         [](const std::string& key, int value) {
             return key + ": " + std::to_string(value) + ", ";
         },
         [](const std::string& entries) { return "{" + entries + "}"; }},
    };
    for (const Form& form : forms) {
        for (const char* container : {"[a]", "{b: c}"}) {
            // The explicit form, which block and flow maps both take.
            std::string key = std::string("? ") + container + (form.map("") == "" ? "\n" : "");
            for (int position = 1; position <= 40; ++position) {
                std::string entries, described = "{";
                for (int k = 1; k <= 41; ++k) {
                    std::string name = k == position ? key : "k" + std::to_string(k);
                    entries += form.entry(name, k);
                    described += (k > 1 ? "," : "") +
                                 (k == position ? std::string() : "k" + std::to_string(k)) +
                                 ":u:" + std::to_string(k);
                }
                std::string trace =
                    std::string(form.name) + " " + container + " at " + std::to_string(position);
                EXPECT_EQ(read_described(form.map(entries)), described + "}") << trace;
                int repeated = position == 1 ? 2 : 1;
                EXPECT_EQ(
                    read_error(form.map(entries + form.entry("k" + std::to_string(repeated), 0)))
                        .message,
                    "duplicate entry with key \"k" + std::to_string(repeated) + "\"")
                    << trace;
            }
        }
    }
}

// Anchors inside a sequence or mapping key, and on the key itself, serve later aliases; an
// alias inside such a key must name an anchor before it, as anywhere else.
TEST(YamlReader, KeepsTheAnchorsOfContainerKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"{[a, &b b]: 1, c: *b}", "{:u:1,c:\"b\"}"},
        {"&k [a]: 1\nc: *k\n", "{:u:1,c:[\"a\"]}"},
        {"? &m {x: &n {y: [1]}}\n: 2\nc: *m\nd: *n\n", "{:u:2,c:{x:{y:[u:1]}},d:{y:[u:1]}}"},
        {"? - - &s deep\n: 1\n? [*s]\n: 2\nc: *s\n", "{:u:1,:u:2,c:\"deep\"}"},
        {"{{&p x: [y]}: 1, *p : 2}", "{:u:1,x:u:2}"},
    };
    for (const auto& [text, tree] : cases) {
        EXPECT_EQ(read_described(text), tree) << text;
    }
    EXPECT_EQ(read_error("? [a, *nowhere]\n: 1\n").describe(),
              "unknown alias \"nowhere\" at line 1 column 7");
}

// An alias used as a key is read as the key it stands for, written out: a sequence or mapping
// as its placeholder (refused by an untyped reading), a scalar as its text, typed as a key is.
TEST(YamlReader, AnAliasKeyIsReadAsTheKeyItStandsFor) {
    struct Case {
        const char* text;
        const char* tree;
        std::vector<uint8_t> flags;  // of the root map's keys
    };
    const Case cases[] = {
        {"a: &x [1, 2]\n*x : b\n", "{a:[u:1,u:2],:\"b\"}", {Flag::PLAIN, Flag::LIST_KEY}},
        {"a: &x {k: v}\n*x : b\n", "{a:{k:\"v\"},:\"b\"}", {Flag::PLAIN, Flag::MAP_KEY}},
        {"{ &a [a, &b b]: *b, *a : [c, *b, d]}",
         "{:\"b\",:[\"c\",\"b\",\"d\"]}",
         {Flag::LIST_KEY, Flag::LIST_KEY}},
        {"? &a [x]\n: 1\n? *a\n: 2\n", "{:u:1,:u:2}", {Flag::LIST_KEY, Flag::LIST_KEY}},
        {"a: &x 0x1F\n*x : b\n", "{a:u:31,0x1F:\"b\"}", {Flag::PLAIN, Flag::PLAIN}},
        {"a: &x ~\n*x : b\n", "{a:null,~:\"b\"}", {Flag::PLAIN, Flag::PLAIN}},
        {"a: &x !!float 2\n*x : b\n", "{a:f:2.0,2:\"b\"}", {Flag::PLAIN, Flag::PLAIN}},
        {"a: &x 1e400\n*x : b\n", "{a:out of range,1e400:\"b\"}", {Flag::PLAIN, Flag::PLAIN}},
        {"a: &x \"1\"\n*x : b\n", "{a:\"1\",1:\"b\"}", {Flag::PLAIN, 0}},
    };
    for (const auto& c : cases) {
        std::vector<Document> docs;
        TextError error;
        ASSERT_TRUE(read_yaml_stream(c.text, docs, error)) << c.text << ": " << error.describe();
        ValueRef root = docs.at(0).root();
        EXPECT_EQ(describe_tree(root), c.tree) << c.text;
        std::vector<uint8_t> flags;
        for (auto entry : root.entries()) flags.push_back(entry.key.node().flags);
        EXPECT_EQ(flags, c.flags) << c.text;
    }
    // The key an alias stands for is a repeat like any other; an untyped reading takes scalar
    // keys only, through an alias as well.
    EXPECT_EQ(read_error("a: &x 1\n1: c\n*x : b\n").describe(),
              "duplicate entry with key \"1\" at line 3 column 1");
    EXPECT_EQ(read_described("a: &x 1\n*x : b\n", Scalars::Untyped), "{a:p\"1\",1:p\"b\"}");
    EXPECT_EQ(read_described("a: &x\n*x : b\n", Scalars::Untyped), "{a:null,:p\"b\"}");
    EXPECT_EQ(read_error("a: &x [1]\n*x : b\n", {Scalars::Untyped}).describe(),
              "mapping keys must be scalars at line 2 column 1");
}

// The content of a block scalar that is a map's value is measured against the map's
// indentation, wherever the key's own text starts: after an anchor, a tag or a "?".
TEST(YamlReader, MeasuresABlockScalarAgainstTheIndentationOfItsMap) {
    const std::pair<const char*, const char*> cases[] = {
        {"&a displayName: |\n  text\n", "{displayName:\"text\\n\"}"},
        {"!!str displayName: >\n  text\n", "{displayName:\"text\\n\"}"},
        {"? displayName\n: |\n  text\n", "{displayName:\"text\\n\"}"},
        {"k: '1'\n&a displayName: |-\n line one\n line two\nz: \"2\"\n",
         "{k:\"1\",displayName:\"line one\\nline two\",z:\"2\"}"},
        {"x:\n  !!str &a d: |\n   text\n  e: 'f'\n", "{x:{d:\"text\\n\",e:\"f\"}}"},
        {"- &a d: >\n   text\n", "[{d:\"text\\n\"}]"},
    };
    // Manifests and configuration files alike (no value here is a plain scalar).
    for (Scalars scalars : {Scalars::Typed, Scalars::Untyped}) {
        for (const auto& [text, tree] : cases) {
            EXPECT_EQ(read_described(text, scalars), tree) << text;
        }
    }
    // A line at the map's own indentation is its next entry, not content.
    EXPECT_EQ(read_described("x:\n  &a d: |-\n  e: 1\n"), "{x:{d:\"\",e:u:1}}");
}

// An empty block scalar followed by the next entry of its map or sequence, at the
// collection's own indentation, is the empty text (a keep-chomped one keeps the empty lines
// before that entry), in either reading, whatever the header holds after its indicators.
TEST(YamlReader, AnEmptyBlockScalarBeforeTheNextEntryIsTheEmptyText) {
    struct Form {
        std::string text;     // H for the header
        std::string typed;    // E for the empty scalar's value, K for the one of a keep-chomped
        std::string untyped;  // one after two empty lines
    };
    const Form forms[] = {
        {"x:\n  a: H\n  b: 1\n", "{x:{a:E,b:u:1}}", "{x:{a:E,b:p\"1\"}}"},
        {"x:\n  a: H\n\n  \n  b: 1\n", "{x:{a:K,b:u:1}}", "{x:{a:K,b:p\"1\"}}"},
        {"x:\n  a: H\n  b: H\n  c: !!str H\n  d: 1\n", "{x:{a:E,b:E,c:E,d:u:1}}",
         "{x:{a:E,b:E,c:E,d:p\"1\"}}"},
        {"x:\n  - H\n  - b\n", "{x:[E,\"b\"]}", "{x:[E,p\"b\"]}"},
        {"x:\n  - - H\n    - b\n", "{x:[[E,\"b\"]]}", "{x:[[E,p\"b\"]]}"},
        {"- a: H\n  b: 1\n- a: H\n  b: 2\n", "[{a:E,b:u:1},{a:E,b:u:2}]",
         "[{a:E,b:p\"1\"},{a:E,b:p\"2\"}]"},
        {"x:\n  ? H\n  : v\n", "{x:{:\"v\"}}", "{x:{:p\"v\"}}"},
        {"x:\n  a: &e H\n  b: *e\n", "{x:{a:E,b:E}}", "{x:{a:E,b:E}}"},
        {"x:\n  a: H\n  # note\n  b: 1\n", "{x:{a:E,b:u:1}}", "{x:{a:E,b:p\"1\"}}"},
    };
    // Every occurrence of `from` in `text` replaced by `to`.
    auto replaced = [](std::string text, char from, const std::string& to) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
            text.replace(at, 1, to);
        }
        return text;
    };
    for (const std::string header : {"|", ">", "|-", ">-", "|+", ">+", "|  # note", "|+\t# note"}) {
        const bool keep = header.size() > 1 && header[1] == '+';
        for (const Form& form : forms) {
            const std::string text = replaced(form.text, 'H', header);
            for (Scalars scalars : {Scalars::Typed, Scalars::Untyped}) {
                std::string tree = scalars == Scalars::Typed ? form.typed : form.untyped;
                tree = replaced(replaced(tree, 'E', "\"\""), 'K', keep ? "\"\\n\\n\"" : "\"\"");
                EXPECT_EQ(read_described(text, scalars), tree) << text;
            }
        }
    }
}

// Text at the collection's indentation after a block scalar's header is no content of it: it
// is refused where it cannot be an entry, never taken into the scalar nor dropped.
TEST(YamlReader, TextAtTheIndentationOfABlockScalarsKeyIsNoContentOfIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"x:\n  a: |\n  text here\n", "invalid value after mapping at line 3 column 3"},
        {"x:\n  a: |-\n  text here\n  more\n", "could not find expected ':' at line 3 column 3"},
        {"x:\n  a: >\n  - b\n", "did not find expected key at line 3 column 3"},
        {"x:\n  - |\n  b: 1\n", "invalid scalar at the end of block sequence at line 3 column 3"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(read_error(text).describe(), message) << text;
    }
}

// An empty block scalar that ends the text, with or without a line break after its header, is
// the empty text, in either reading.
TEST(YamlReader, AnEmptyBlockScalarMayEndTheText) {
    for (Scalars scalars : {Scalars::Typed, Scalars::Untyped}) {
        for (const char* header : {"|", "|-", "|+", ">", ">-", "|2"}) {
            for (const char* end : {"", "\n"}) {
                std::string text = std::string("server: s\ndefaultTenant: ") + header + end;
                std::string expected = scalars == Scalars::Typed
                                           ? "{server:\"s\",defaultTenant:\"\"}"
                                           : "{server:p\"s\",defaultTenant:\"\"}";
                EXPECT_EQ(read_described(text, scalars), expected) << text;
            }
        }
    }
    EXPECT_EQ(read_described("x:\n  - >\n"), "{x:[\"\"]}");
    EXPECT_EQ(read_described("a: |-\n\n"), "{a:\"\"}");
    EXPECT_EQ(read_described("a: |+\n\n"), "{a:\"\\n\"}");  // the empty line it keeps
}

TEST(YamlReader, RefusesInvalidUtf8AndControlCharacters) {
    TextError error = read_error("a: ok\nb: caf\xc3\n");
    EXPECT_EQ(error.describe(), "invalid UTF-8 at line 2 column 7");
    EXPECT_EQ(error.excerpt, "b: caf\xc3\n      ^");
    // Bytes from 0xF8 up never start a character; libfyaml loops forever on this directive.
    EXPECT_EQ(read_error("%\xfb\xa1\xa0\xa2").describe(), "invalid UTF-8 at line 1 column 2");
    EXPECT_EQ(read_error("a: \xff").describe(), "invalid UTF-8 at line 1 column 4");
    EXPECT_EQ(read_error(std::string("a: b\0c\n", 7)).describe(),
              "invalid character U+0000 at line 1 column 5");
    // libfyaml would take control characters into block scalars and garble them.
    EXPECT_EQ(read_error("lit: |-\n  a\n  \bb\n").describe(),
              "invalid character U+0008 at line 3 column 3");
    EXPECT_EQ(read_error("a: \xc2\x9b\n").describe(),
              "invalid character U+009B at line 1 column 4");
    EXPECT_EQ(read_error("a: \x7f\n").message, "invalid character U+007F");
    EXPECT_EQ(read_error("a: \"\\ud800\"\n").position.line, 1u);
}

// A bad character is found wherever it stands among tabs, line breaks, printable bytes and
// characters beyond ASCII.
TEST(YamlReader, FindsABadCharacterAtAnyOffsetOfALongText) {
    const std::string plain =
        "# notes\twith tabs\r\nkey: some value ~!@#$%^&*()_+{}|:<>?\n"
        "list:\n  - caf\xc3\xa9 \xe2\x82\xac\n  - \"quoted \\t text\"\r\n"
        "tail: the last line of the text, long enough for several blocks\n";
    const std::pair<std::string, std::string> bad[] = {
        {std::string(1, '\0'), "invalid character U+0000"},
        {"\x01", "invalid character U+0001"},
        {"\x1f", "invalid character U+001F"},
        {"\x0b", "invalid character U+000B"},
        {"\x7f", "invalid character U+007F"},
        {"\xc2\x85\xc2\x9b", "invalid character U+009B"},  // U+0085 is a line break
        {"\xef\xbf\xbe", "invalid character U+FFFE"},
        {"\xff", "invalid UTF-8"},
        {"\x80", "invalid UTF-8"},
    };
    EXPECT_TRUE(read_described(plain).starts_with("{key:")) << read_described(plain);
    for (size_t at = 0; at <= plain.size(); ++at) {
        // Only between characters: a multi-byte character cut in two is bad UTF-8 already.
        if (at < plain.size() && (static_cast<unsigned char>(plain[at]) & 0xC0) == 0x80) continue;
        std::string before = plain.substr(0, at);
        size_t line_start = before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1;
        Position expected{static_cast<uint32_t>(std::count(before.begin(), before.end(), '\n') + 1),
                          static_cast<uint32_t>(at - line_start + 1)};
        for (const auto& [bytes, message] : bad) {
            TextError error = read_error(before + bytes + plain.substr(at));
            EXPECT_EQ(error.message, message) << "at " << at;
            // U+0085 is allowed and stands first: the bad character is the one after it.
            uint32_t shift = bytes.starts_with("\xc2\x85") ? 2 : 0;
            EXPECT_EQ(error.position.line, expected.line) << "at " << at;
            EXPECT_EQ(error.position.column, expected.column + shift) << "at " << at;
        }
    }
}

// A long text whose flow openings are many but whose nesting is shallow reads as it is; one
// nested deeper than the bound is refused where it goes too deep.
TEST(YamlReader, BoundsFlowNestingInLongTexts) {
    YamlOptions shallow;
    shallow.max_depth = 4;  // the list, then three flow levels
    std::string text = repeat("- [caf\xc3\xa9, {a: [1]}]\n", 400);
    std::vector<Document> docs;
    TextError error;
    EXPECT_TRUE(read_yaml_stream(text, docs, error, shallow)) << error.describe();
    EXPECT_EQ(read_error(text + "- [[[[x]]]]\n", shallow).describe(),
              "nesting deeper than 4 levels at line 401 column 6");
}

// A tab that indents a block entry inside an explicit key leaves libfyaml's parser unable to
// clean up after itself: the text is refused with the parser's message, and nothing crashes.
TEST(YamlReader, RefusesATabIndentingABlockEntryOfAKey) {
    const struct {
        std::string text;
        std::string described;
    } cases[] = {
        {"? a: \t: ~\n", "cannot use tab for indentation of block entry at line 1 column 6"},
        {"x:\n  ? a: \t: ~\n", "cannot use tab for indentation of block entry at line 2 column 8"},
        {"? - b: \t: ~\n", "cannot use tab for indentation of block entry at line 1 column 8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_error(c.text).describe(), c.described) << c.text;
    }
}

TEST(YamlReader, KeepsTabsInTheExcerptSoTheCaretLinesUp) {
    TextError error = read_error("a: 1\nb: [x,\t*u]\n");
    EXPECT_EQ(error.describe(), "unknown alias \"u\" at line 2 column 8");
    EXPECT_EQ(error.excerpt, "b: [x,\t*u]\n      \t^");
}

}  // namespace
}  // namespace codec
