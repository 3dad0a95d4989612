#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/json_scan.hpp"

namespace codec {
namespace {

Document read_ok(std::string text, uint32_t max_depth = MAX_DEPTH) {
    Document doc;
    TextError error;
    EXPECT_TRUE(read_json(text, doc, error, max_depth)) << text << ": " << error.describe();
    return doc;
}

std::string read_error(std::string text, uint32_t max_depth = MAX_DEPTH) {
    Document doc;
    TextError error;
    if (read_json(std::move(text), doc, error, max_depth)) return "(read)";
    return error.describe();
}

// Every node in the subtree must span exactly its children and count them.
void expect_consistent(ValueRef value) {
    const Node& node = value.node();
    if (node.kind == Kind::List) {
        uint32_t nodes = 1, count = 0;
        for (ValueRef item : value.items()) {
            expect_consistent(item);
            nodes += span_of(item.node());
            ++count;
        }
        EXPECT_EQ(node.container.span, nodes);
        EXPECT_EQ(node.container.count, count);
    } else if (node.kind == Kind::Map) {
        uint32_t nodes = 1, count = 0;
        for (auto entry : value.entries()) {
            EXPECT_EQ(entry.key.kind(), Kind::Text);
            expect_consistent(entry.value);
            nodes += 1 + span_of(entry.value.node());
            ++count;
        }
        EXPECT_EQ(node.container.span, nodes);
        EXPECT_EQ(node.container.count, count);
    }
}

struct ShapeCase {
    std::string text;
    std::string compact;
};

TEST(JsonReader, ReadsValuesOfEveryShape) {
    const std::vector<ShapeCase> cases = {
        {"null", "null"},
        {" true ", "true"},
        {"\t\r\nfalse\n", "false"},
        {"0", "0"},
        {"-12", "-12"},
        {"1.5", "1.5"},
        {"\"\"", "\"\""},
        {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\""},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[ ]", "[]"},
        {"{ }", "{}"},
        {"[1, [2, [3, []]], {}]", "[1,[2,[3,[]]],{}]"},
        {"{\"b\": 1, \"a\": {\"c\": [true, null]}, \"d\": \"x\"}",
         "{\"b\":1,\"a\":{\"c\":[true,null]},\"d\":\"x\"}"},
        {"[{\"a\":[]},{\"a\":{}}]", "[{\"a\":[]},{\"a\":{}}]"},
        {"{\"\":\"\"}", "{\"\":\"\"}"},
    };
    for (const auto& c : cases) {
        Document doc = read_ok(c.text);
        EXPECT_EQ(to_json(doc.root()), c.compact) << c.text;
        expect_consistent(doc.root());
        EXPECT_EQ(span_of(doc.root().node()), doc.nodes().size()) << c.text;
    }
}

struct KindCase {
    std::string text;
    Kind kind;
};

TEST(JsonReader, GivesNumbersTheirKind) {
    const std::vector<KindCase> cases = {
        {"0", Kind::Unsigned},
        {"18446744073709551615", Kind::Unsigned},
        {"18446744073709551616", Kind::Float},
        {"99999999999999999999", Kind::Float},
        {"123456789012345678901234567890", Kind::Float},
        {"-1", Kind::Signed},
        {"-9223372036854775808", Kind::Signed},
        {"-9223372036854775809", Kind::Float},
        {"-0", Kind::Unsigned},
        {"-0.0", Kind::Float},
        {"-0e0", Kind::Float},
        {"1.0", Kind::Float},
        {"1e2", Kind::Float},
        {"1E+2", Kind::Float},
        {"-0.5e-3", Kind::Float},
        {"true", Kind::Bool},
        {"null", Kind::Null},
        {"\"1\"", Kind::Text},
        {"[]", Kind::List},
        {"{}", Kind::Map},
    };
    for (const auto& c : cases) {
        Document doc = read_ok(c.text);
        EXPECT_EQ(doc.root().kind(), c.kind) << c.text;
    }
}

TEST(JsonReader, ReadsNumbersExactly) {
    EXPECT_EQ(read_ok("18446744073709551615").root().as_unsigned(), UINT64_MAX);
    EXPECT_EQ(read_ok("9007199254740993").root().as_unsigned(), 9007199254740993ULL);
    EXPECT_EQ(read_ok("-9223372036854775808").root().as_signed(), INT64_MIN);
    EXPECT_EQ(read_ok("-42").root().as_signed(), -42);
    EXPECT_EQ(read_ok("0.1").root().as_float(), 0.1);
    EXPECT_EQ(read_ok("9007199254740993.0").root().as_float(), 9007199254740992.0);
    EXPECT_EQ(read_ok("18446744073709551616").root().as_float(), 18446744073709551616.0);
    EXPECT_EQ(read_ok("2.2250738585072014e-308").root().as_float(), 2.2250738585072014e-308);
    EXPECT_EQ(read_ok("1.7976931348623157e308").root().as_float(), 1.7976931348623157e308);
    EXPECT_EQ(read_ok("-0").root().as_unsigned(), 0u);
    double negative_zero = read_ok("-0.0").root().as_float();
    EXPECT_TRUE(negative_zero == 0.0 && std::signbit(negative_zero));
    // Below the smallest float rounds to zero, keeping the sign.
    EXPECT_EQ(read_ok("1e-400").root().as_float(), 0.0);
    EXPECT_TRUE(std::signbit(read_ok("-1e-400").root().as_float()));
}

// Decimals of up to seventeen digits with the point anywhere, both signs: each reads as the
// full conversion of its text reads it, whichever path the reader takes.
TEST(JsonReader, ReadsDecimalsAsTheFullConversionDoes) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        int count = 1 + static_cast<int>(random() % 17);
        std::string digits;
        for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + random() % 10);
        if (digits.size() > 1 && digits[0] == '0') digits[0] = '1';
        size_t point = 1 + random() % digits.size();
        std::string text = (random() % 2 ? "-" : "") + digits.substr(0, point) + "." +
                           (point == digits.size() ? "0" : digits.substr(point));
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        double read = read_ok(text).root().as_float();
        ASSERT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(expected)) << text;
    }
}

TEST(JsonReader, KeepsOffsetsAndPositionsOfValues) {
    Document doc = read_ok("{\n  \"a\": [1, \"x\"],\n  \"b\": {\"c\": null}\n}");
    ValueRef root = doc.root();
    EXPECT_EQ(root.offset(), 0u);
    auto entries = root.entries().begin();
    auto a = *entries;
    EXPECT_EQ(a.key.offset(), 4u);
    EXPECT_EQ(a.key.position().line, 2u);
    EXPECT_EQ(a.key.position().column, 3u);
    EXPECT_EQ(a.value.offset(), 9u);
    auto items = a.value.items().begin();
    EXPECT_EQ((*items).offset(), 10u);
    ++items;
    EXPECT_EQ((*items).offset(), 13u);
    EXPECT_EQ((*items).position().column, 12u);
    ++entries;
    auto b = *entries;
    EXPECT_EQ(b.name(), "b");
    ValueRef c = b.value.find("c");
    ASSERT_TRUE(c.valid());
    EXPECT_TRUE(c.is_null());
    EXPECT_EQ(c.position().line, 3u);
    EXPECT_EQ(c.position().column, 14u);
    // Positions come from a line index: the text itself is not kept with the tree.
    EXPECT_TRUE(doc.source().empty());
    EXPECT_EQ(doc.position_of(38).line, 4u);
    EXPECT_EQ(doc.position_of(38).column, 1u);
    EXPECT_FALSE(doc.position_of(40).known());
}

TEST(JsonReader, ReplacesAnEarlierDocument) {
    Document doc = read_ok("[1,2,3]");
    TextError error;
    ASSERT_TRUE(read_json("\"x\"", doc, error));
    EXPECT_EQ(doc.nodes().size(), 1u);
    EXPECT_EQ(doc.root().as_text(), "x");
}

struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(JsonReader, RefusesMalformedTextWithPosition) {
    const std::vector<ErrorCase> cases = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"   ", "EOF while parsing a value at line 1 column 4"},
        {"[", "EOF while parsing a list at line 1 column 2"},
        {"[1", "EOF while parsing a list at line 1 column 3"},
        {"[1,", "EOF while parsing a value at line 1 column 4"},
        {"{", "EOF while parsing an object at line 1 column 2"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 5"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 6"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 8"},
        {"\"abc", "EOF while parsing a string at line 1 column 5"},
        {"\"ab\\", "EOF while parsing a string at line 1 column 5"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1,\n]", "trailing comma at line 2 column 1"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{}x", "trailing characters at line 1 column 3"},
        {"nulll", "trailing characters at line 1 column 5"},
        {std::string("[1]\0", 4), "trailing characters at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1}", "expected `,` or `]` at line 1 column 3"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":1]", "expected `,` or `}` at line 1 column 7"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"x", "expected value at line 1 column 1"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{\"a\":}", "expected value at line 1 column 6"},
        {"+1", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"'a'", "expected value at line 1 column 1"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {"tru", "EOF while parsing a value at line 1 column 4"},
        {"trve", "expected value at line 1 column 1"},
        {"[nul]", "expected value at line 1 column 2"},
        {"NaN", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-01", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 2"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 3"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 3"},
        {"1e+", "EOF while parsing a value at line 1 column 4"},
        {"1ex", "invalid number at line 1 column 3"},
        {"[1.]", "invalid number at line 1 column 4"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\U0041\"", "invalid escape at line 1 column 3"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 6"},
        {"\"\\udc00\"", "invalid unicode code point at line 1 column 2"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800x\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\ud800", "EOF while parsing a string at line 1 column 8"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {std::string("\"\0\"", 3),
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {"[\n  1,\n  x]", "expected value at line 3 column 3"},
        {"{\"a\":\n}", "expected value at line 2 column 1"},
        {"\n[1,\n", "EOF while parsing a value at line 3 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(JsonReader, AcceptsValidUtf8AndDecodesEscapes) {
    const std::vector<ShapeCase> cases = {
        {"\"caf\xc3\xa9\"", "caf\xc3\xa9"},
        {"\"\xe2\x82\xac \xf0\x9f\x98\x80\"", "\xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\"\xef\xbf\xbf\xf4\x8f\xbf\xbf\"", "\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
        {"\"\\u00e9\"", "\xc3\xa9"},
        {"\"\\u0041\\u00DF\\u20ac\"", "A\xc3\x9f\xe2\x82\xac"},
        {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80"},
        {"\"\\u0000\"", std::string("\0", 1)},
        {"\"a long text that is well past one eight-byte word, with \\n in it\"",
         "a long text that is well past one eight-byte word, with \n in it"},
    };
    for (const auto& c : cases) {
        Document doc = read_ok(c.text);
        EXPECT_EQ(doc.root().as_text(), c.compact) << c.text;
    }
}

// Texts are unescaped over the text being read, right behind the read position: texts close
// together (one quote apart at the start), escapes, multi-byte characters and long runs must
// each come out whole, and none may disturb the bytes still to be read.
TEST(JsonReader, TextsWrittenOverTheSourceKeepEveryValue) {
    std::string long_text(40, 'x');
    std::string text =
        "[\"\xc3\xa9"
        "abcdefghijklmnop\",\"\\u20acq\",\"\",\"" +
        long_text + "\",{\"k\":\"v\\\"w\",\"\xf0\x9f\x98\x80\":[\"0123456789abcdefg\",7]}]";
    Document doc = read_ok(text);
    expect_consistent(doc.root());
    auto nth = [](ValueRef list, int n) {
        auto it = list.items().begin();
        while (n-- > 0) ++it;
        return *it;
    };
    std::vector<std::string> texts;
    for (ValueRef item : doc.root().items()) {
        if (item.is_text()) texts.emplace_back(item.as_text());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"\xc3\xa9"
                                               "abcdefghijklmnop",
                                               "\xe2\x82\xacq", "", long_text}));
    ValueRef map = nth(doc.root(), 4);
    EXPECT_EQ(map.find("k").as_text(), "v\"w");
    ValueRef list = map.find("\xf0\x9f\x98\x80");
    ASSERT_TRUE(list.valid());
    EXPECT_EQ(nth(list, 0).as_text(), "0123456789abcdefg");
    EXPECT_EQ(nth(list, 1).as_unsigned(), 7u);
    // Short texts one or two bytes apart.
    Document keys = read_ok("{\"a\":\"b\",\"cd\":\"ef\",\"g\":[\"h\",\"ij\"]}");
    EXPECT_EQ(keys.root().find("a").as_text(), "b");
    EXPECT_EQ(keys.root().find("cd").as_text(), "ef");
    EXPECT_EQ(nth(keys.root().find("g"), 0).as_text(), "h");
    EXPECT_EQ(nth(keys.root().find("g"), 1).as_text(), "ij");
}

// A large text of short values leaves most of its buffer unused once the texts are written
// over it; that room is given back, and every text still reads as it stood.
TEST(JsonReader, GivesBackTheRoomTheTextsLeave) {
    std::string text = "[";
    for (int i = 0; i < 20000; ++i)
        text += (i ? ",{\"k\":\"" : "{\"k\":\"") + std::to_string(i) + "\"}";
    text += "]";
    Document doc = read_ok(text);
    EXPECT_LT(doc.texts().capacity(), text.size() / 2);
    int i = 0;
    for (ValueRef item : doc.root().items()) {
        ASSERT_EQ(item.find("k").as_text(), std::to_string(i)) << i;
        ++i;
    }
    EXPECT_EQ(i, 20000);
}

// Keys that recur are kept once; every key still reads as written, whether it agrees with
// another in its first eight bytes, is spelled with an escape or is empty.
TEST(JsonReader, KeepsOneCopyOfARecurringKey) {
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
        if (i > 0) text += ",";
        text += "{\"name\":\"a" + std::to_string(i) +
                "\",\"a_long_key_1\":1,\"a_long_key_2\":2,\"a\\u0062\":3,\"\":4}";
    }
    text += "]";
    Document doc = read_ok(text);
    // The values' own texts ("a0" to "a2999") take under 14,000 bytes; the keys add
    // 30 bytes a map where each is kept.
    EXPECT_LT(doc.texts().size(), 14100u);
    const std::vector<std::string> keys = {"name", "a_long_key_1", "a_long_key_2", "ab", ""};
    int i = 0;
    for (ValueRef map : doc.root().items()) {
        std::vector<std::string> names;
        for (auto entry : map.entries()) names.emplace_back(entry.name());
        ASSERT_EQ(names, keys) << i;
        EXPECT_EQ(map.find("name").as_text(), "a" + std::to_string(i));
        EXPECT_EQ(map.find("a_long_key_2").as_unsigned(), 2u);
        EXPECT_EQ(map.find("ab").as_unsigned(), 3u);
        EXPECT_FALSE(map.has_repeated_key());
        ++i;
    }
    // Many different keys displace each other in what the reader remembers, among them keys
    // of one size that differ only after their first eight bytes.
    auto key = [](int k) { return "abcdefgh_" + std::to_string(1000 + k % 2500); };
    std::string wide = "{";
    for (int k = 0; k < 5000; ++k) wide += (k ? ",\"" : "\"") + key(k) + "\":1";
    wide += "}";
    Document many = read_ok(wide);
    EXPECT_TRUE(many.root().has_repeated_key());
    int k = 0;
    for (auto entry : many.root().entries()) {
        ASSERT_EQ(entry.name(), key(k));
        ++k;
    }
}

// Keys of every length up to past two sixteen-byte loads, plain or ending in an escape, a
// multi-byte character or a control character, read far from the text's end and right at it.
TEST(JsonReader, ReadsKeysOfEveryLengthAndEnding) {
    const std::string padding = "[\"" + std::string(40, 'p') + "\",";
    for (size_t size = 0; size <= 40; ++size) {
        std::string plain(size, 'k');
        for (size_t i = 0; i < size; ++i) plain[i] = static_cast<char>('a' + i % 26);
        const std::vector<std::pair<std::string, std::string>> keys = {
            {plain, plain},
            {plain + "\\n", plain + "\n"},
            {plain + "\xc3\xa9", plain + "\xc3\xa9"},
            {"\\u0041" + plain, "A" + plain},
        };
        for (const auto& [written, read] : keys) {
            for (const std::string& before : {padding, std::string("[")}) {
                std::string text = before + "{\"" + written + "\":1,\"x\":2}]";
                Document doc = read_ok(text);
                ValueRef map;  // the last element
                for (ValueRef item : doc.root().items()) map = item;
                ASSERT_TRUE(map.is_map()) << text;
                auto entry = *map.entries().begin();
                EXPECT_EQ(entry.name(), read) << text;
                EXPECT_EQ(entry.value.as_unsigned(), 1u) << text;
                EXPECT_EQ(map.find("x").as_unsigned(), 2u) << text;
            }
        }
        std::string bad = padding + "{\"" + plain + "\x01\":1}]";
        EXPECT_EQ(read_error(bad),
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                  "column " +
                      std::to_string(padding.size() + 3 + size))
            << size;
    }
}

TEST(JsonReader, RefusesInvalidUtf8) {
    const std::vector<ErrorCase> cases = {
        {"\"\xff\"", "invalid UTF-8 at line 1 column 2"},
        {"\"ab\x80\"", "invalid UTF-8 at line 1 column 4"},
        {"\"\xc0\x80\"", "invalid UTF-8 at line 1 column 2"},          // overlong
        {"\"\xe0\x80\x80\"", "invalid UTF-8 at line 1 column 2"},      // overlong
        {"\"\xed\xa0\x80\"", "invalid UTF-8 at line 1 column 2"},      // surrogate
        {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},  // above U+10FFFF
        {"\"\xc3\"", "invalid UTF-8 at line 1 column 2"},              // cut short
        {"\"\xe2\x82", "invalid UTF-8 at line 1 column 2"},
        {"\"0123456789abcdef\xc3(\"", "invalid UTF-8 at line 1 column 18"},
        {"{\"k\xfe\":1}", "invalid UTF-8 at line 1 column 4"},
        {"[1,\xc3\xa9]", "expected value at line 1 column 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(JsonReader, FlagsMapsThatRepeatAKey) {
    Document doc = read_ok("{\"a\":1,\"b\":{\"a\":2,\"c\":3},\"a\":4}");
    ValueRef root = doc.root();
    EXPECT_TRUE(root.has_repeated_key());
    EXPECT_EQ(root.size(), 3u);
    EXPECT_FALSE(root.find("b").has_repeated_key());
    EXPECT_EQ(root.find("a").as_unsigned(), 4u);  // the last one
    EXPECT_FALSE(doc.exact_json());
    EXPECT_TRUE(read_ok("{\"a\":{\"a\":1},\"b\":2}").exact_json());

    // A key repeated only across nested maps is no repeat.
    EXPECT_FALSE(read_ok("{\"a\":{\"a\":{\"a\":1}},\"b\":[{\"b\":1}]}").root().has_repeated_key());
    EXPECT_FALSE(read_ok("{\"ab\":1,\"a\":2,\"b\":3,\"\":4}").root().has_repeated_key());
    EXPECT_TRUE(read_ok("{\"\":1,\"\":2}").root().has_repeated_key());
    // Only the inner map that repeats is flagged.
    Document inner = read_ok("[{\"x\":1},{\"x\":1,\"x\":2}]");
    auto items = inner.root().items().begin();
    EXPECT_FALSE((*items).has_repeated_key());
    ++items;
    EXPECT_TRUE((*items).has_repeated_key());
}

std::string map_of_keys(int count, int repeat_at, bool nested_between) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        if (i) text += ",";
        int key = i == repeat_at ? 3 : i;
        text += "\"key" + std::to_string(key) + "\":";
        text += nested_between && i == count / 2 ? "{\"key3\":1,\"key9\":2}" : std::to_string(i);
    }
    return text + "}";
}

TEST(JsonReader, FlagsRepeatsInLargeMaps) {
    EXPECT_FALSE(read_ok(map_of_keys(100, -1, false)).root().has_repeated_key());
    EXPECT_FALSE(read_ok(map_of_keys(100, -1, true)).root().has_repeated_key());
    EXPECT_TRUE(read_ok(map_of_keys(100, 99, false)).root().has_repeated_key());
    EXPECT_TRUE(read_ok(map_of_keys(100, 16, true)).root().has_repeated_key());
    EXPECT_TRUE(read_ok(map_of_keys(17, 16, false)).root().has_repeated_key());
    EXPECT_TRUE(read_ok(map_of_keys(10, 9, false)).root().has_repeated_key());
    // The inner map of a large map has its own keys.
    Document doc = read_ok(map_of_keys(40, -1, true));
    EXPECT_FALSE(doc.root().find("key20").has_repeated_key());
    // Large maps side by side at one depth each check only their own keys.
    Document pair = read_ok("[" + map_of_keys(30, -1, false) + "," + map_of_keys(20, -1, false) +
                            "," + map_of_keys(25, 24, false) + "]");
    auto maps = pair.root().items().begin();
    EXPECT_FALSE((*maps).has_repeated_key());
    ++maps;
    EXPECT_FALSE((*maps).has_repeated_key());
    ++maps;
    EXPECT_TRUE((*maps).has_repeated_key());
}

std::string nested_lists(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The reader reads 127 levels of lists and maps; the first container beyond them is checked as
// JSON without recursion and kept as one Deep node, nothing of its content.
TEST(JsonReader, ContainersBeyondTheDepthBoundBecomeOneDeepNode) {
    Document at = read_ok(nested_lists(MAX_DEPTH));
    EXPECT_EQ(at.nodes().size(), MAX_DEPTH);
    for (const Node& node : at.nodes()) EXPECT_EQ(node.kind, Kind::List);
    Document beyond = read_ok(nested_lists(MAX_DEPTH + 1));
    ASSERT_EQ(beyond.nodes().size(), MAX_DEPTH + 1);
    EXPECT_EQ(beyond.nodes()[MAX_DEPTH - 1].kind, Kind::List);
    EXPECT_EQ(beyond.nodes()[MAX_DEPTH].kind, Kind::Deep);
    EXPECT_EQ(beyond.position_of(beyond.nodes()[MAX_DEPTH].offset).column, MAX_DEPTH + 1);
    Document small = read_ok("{\"a\":[{\"b\":1}],\"c\":2}", 2);
    EXPECT_EQ(small.root().find("a").kind(), Kind::List);
    EXPECT_EQ((*small.root().find("a").items().begin()).kind(), Kind::Deep);
    EXPECT_EQ(small.root().find("c").as_unsigned(), 2u);
    // Far deeper input is read without exhausting the stack, and still checked as JSON.
    Document far = read_ok(nested_lists(1000000));
    ASSERT_EQ(far.nodes().size(), MAX_DEPTH + 1);
    EXPECT_EQ(far.nodes()[MAX_DEPTH].kind, Kind::Deep);
    EXPECT_EQ(span_of(far.nodes()[MAX_DEPTH]), 1u);
    EXPECT_EQ(far.nodes()[MAX_DEPTH - 1].container.span, 2u);
    EXPECT_EQ(read_error(std::string(1000000, '[')).rfind("EOF while parsing a list", 0), 0u);
    EXPECT_EQ(read_error(std::string(1000, '[') + "1,]" + std::string(999, ']')),
              "trailing comma at line 1 column 1003");
    EXPECT_EQ(read_ok(nested_lists(100000), 200000).nodes().size(), 100000u);
    EXPECT_EQ(read_error("[[[1,2]}]", 1), "expected `,` or `]` at line 1 column 8");
    EXPECT_EQ(read_error("[{\"a\" 1}]", 1), "expected `:` at line 1 column 7");
    // Maps nested past the reader's first frames keep their own keys: only the innermost one
    // repeats a key.
    std::string maps;
    for (int i = 0; i < 300; ++i) maps += "{\"k\":1,\"m\":";
    maps += "{\"k\":1,\"k\":2}";
    for (int i = 0; i < 300; ++i) maps += "}";
    Document deep = read_ok(maps, 400);
    ValueRef map = deep.root();
    for (int i = 0; i < 300; ++i) {
        ASSERT_FALSE(map.has_repeated_key()) << i;
        map = map.find("m");
    }
    EXPECT_TRUE(map.has_repeated_key());
}

// Nothing of a container beyond the bound stays: no node of its content, none of its texts or
// keys, and what follows it reads as if it were a scalar.
TEST(JsonReader, NothingOfADeepValueIsKept) {
    std::string deep = R"([{"a":["x",1,{"key":"text"}]}])";
    Document doc = read_ok(R"({"d":)" + deep + R"(,"key":"after","n":[2]})", 2);
    ASSERT_EQ(doc.nodes().size(), 9u);
    EXPECT_EQ(doc.root().size(), 3u);
    EXPECT_EQ(doc.root().find("d").kind(), Kind::List);
    EXPECT_EQ((*doc.root().find("d").items().begin()).kind(), Kind::Deep);
    EXPECT_EQ(doc.root().find("key").as_text(), "after");
    EXPECT_EQ(doc.texts(), "dkeyaftern");
    expect_consistent(doc.root());
    // The same for lists and maps of every kind nested at once beyond the bound.
    for (const std::string& mixed : std::vector<std::string>{
             std::string(500, '[') + std::string(500, ']'), R"([{"a":[{"b":{}},[[]]]},{}])"}) {
        Document tail = read_ok("[" + mixed + ",7]", 1);
        ASSERT_EQ(tail.nodes().size(), 3u) << mixed;
        EXPECT_EQ(tail.nodes()[1].kind, Kind::Deep);
        EXPECT_EQ(tail.nodes()[2].unsigned_, 7u);
        expect_consistent(tail.root());
    }
}

// A number beyond the range of a double is no failure of the text: it is kept unconverted, and
// only a reader of it refuses it. A number too small reads as zero.
TEST(JsonReader, NumbersBeyondADoubleAreKeptUnconverted) {
    for (const std::string& text :
         std::vector<std::string>{"1e400", "-1e400", "1e309", "1" + std::string(400, '0')}) {
        Document doc = read_ok("[" + text + ",1]");
        EXPECT_EQ((*doc.root().items().begin()).kind(), Kind::OutOfRange) << text;
        EXPECT_EQ((*doc.root().items().begin()).offset(), 1u) << text;
    }
    EXPECT_EQ(read_ok("1e-400").root().as_float(), 0.0);
    EXPECT_EQ(read_error("[1e400x]"), "expected `,` or `]` at line 1 column 7");
}

}  // namespace
}  // namespace codec

namespace codec {
namespace {

// The word scan finds the first byte that ends a plain run by its place in the text, not by
// its place in a machine word, so it holds on either byte order.
TEST(JsonStringScan, FindsTheFirstSpecialByteAtEveryPlace) {
    for (char special : {'"', '\\', '\x1f', '\x80'}) {
        for (size_t at = 0; at < 8; ++at) {
            std::string word(8, 'a');
            word[at] = special;
            for (size_t later = at + 1; later < 8; ++later) word[later] = '"';
            EXPECT_EQ(detail::first_special_byte(word.data()), at) << int(special) << " at " << at;
        }
    }
    EXPECT_EQ(detail::first_special_byte("abcdefgh"), 8u);
}

// Strings whose first escape stands at every place of the word-sized tail read whole.
TEST(JsonStringScan, StringsReadWholeWhereverTheirFirstEscapeStands) {
    for (size_t length = 8; length < 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            std::string content(length, 'x');
            content.replace(at, 1, "\\n");
            Document doc;
            TextError error;
            ASSERT_TRUE(read_json("[\"" + content + "\"]", doc, error)) << error.message;
            std::string expected(length, 'x');
            expected.replace(at, 1, "\n");
            EXPECT_EQ((*doc.root().items().begin()).as_text(), expected);
        }
    }
}

}  // namespace
}  // namespace codec
