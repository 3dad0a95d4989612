/*
 * Tests to_yaml, the writer that turns a codec document tree into YAML text, by comparing its
 * output with exact strings and by reading the text back with read_yaml. The trees are made with
 * TreeBuilder: begin, key, value and end calls in order, then finish(), which hands over the
 * Document whose root is written. The tests with fixed cases pin down the style chosen for texts,
 * floats, keys and nested containers. The last one feeds pseudo-random trees from TreeGenerator
 * through writer and reader and requires an equal tree at the end, so it depends on read_yaml and
 * equal as much as on the writer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/yaml.hpp"

namespace codec {

// Declared by hand, outside the unnamed namespace, so that it links to the definition in the other
// test file. The two signatures have to be kept in step.
std::string describe_tree(ValueRef v);  // yaml_reader_test.cpp

namespace {

// Wraps the text in a map with the single key "v", so expected strings begin with "v: " and a
// block text is indented by two spaces below its key.
std::string yaml_of_text(std::string_view text, YamlWriterOptions options = {}) {
    TreeBuilder b;
    b.begin_map(1);
    b.key("v");
    b.text(text);
    b.end_map();
    Document doc = b.finish();
    return to_yaml(doc.root(), options);
}

// Writes the number as the root value, without a key, so the result is just the number and a line
// break.
std::string yaml_of_float(double value) {
    TreeBuilder b;
    b.floating(value);
    Document doc = b.finish();
    return to_yaml(doc.root());
}

// Reads the text back (typed) and compares it with the tree it was written from.
::testing::AssertionResult reads_back(ValueRef original, const std::string& yaml) {
    Document back;
    TextError error;
    // Unreadable text and a different tree are reported as separate failures. Both messages end
    // with the YAML itself, since the trees may be random and appear nowhere in the source.
    if (!read_yaml(yaml, back, error)) {
        return ::testing::AssertionFailure() << "does not read back: " << error.describe() << "\n"
                                             << yaml;
    }
    // The random trees can hold NaN, so this check relies on equal treating NaN as equal to NaN,
    // unlike the == operator on doubles.
    if (!equal(original, back.root())) {
        return ::testing::AssertionFailure() << "reads back as " << describe_tree(back.root())
                                             << "\nnot " << describe_tree(original) << "\n"
                                             << yaml;
    }
    return ::testing::AssertionSuccess();
}

TEST(YamlWriter, WritesBlockStyleWithKeysInOrder) {
    TreeBuilder b;
    b.begin_map(6);
    b.key("kind");
    b.text("Tenant");
    b.key("name");
    // A text made of digits has to come out in quotes, or it would read back as a number.
    b.text("123");
    b.key("items");
    b.begin_list(3);
    b.begin_map(2);
    b.key("a");
    b.unsigned_integer(1);
    b.key("b");
    b.begin_list(0);
    b.end_list();
    b.end_map();
    // A list directly inside a list begins on its parent's line: in "- - -2" the first two dashes
    // are list markers and the third is the minus sign.
    b.begin_list(2);
    b.signed_integer(-2);
    b.null();
    b.end_list();
    b.boolean(true);
    b.end_list();
    b.key("nested");
    b.begin_map(1);
    b.key("deeper");
    b.begin_map(1);
    b.key("x");
    // The fraction is kept, as 10.0 and not 10, so that the value stays a float when read back.
    b.floating(10.0);
    b.end_map();
    b.end_map();
    b.key("empty");
    b.begin_map(0);
    b.end_map();
    b.key("z");
    b.text("last");
    b.end_map();
    Document doc = b.finish();
    EXPECT_EQ(to_yaml(doc.root()),
              "kind: Tenant\n"
              "name: '123'\n"
              "items:\n"
              "  - a: 1\n"
              "    b: []\n"
              "  - - -2\n"
              "    - null\n"
              "  - true\n"
              "nested:\n"
              "  deeper:\n"
              "    x: 10.0\n"
              "empty: {}\n"
              "z: last\n");
}

TEST(YamlWriter, WritesRootScalarsAndEmptyContainers) {
    // One builder makes all four documents, so the test also relies on finish() leaving it ready
    // for a new tree.
    TreeBuilder b;
    b.begin_list(0);
    b.end_list();
    Document empty_list = b.finish();
    EXPECT_EQ(to_yaml(empty_list.root()), "[]\n");
    b.begin_map(0);
    b.end_map();
    Document empty_map = b.finish();
    EXPECT_EQ(to_yaml(empty_map.root()), "{}\n");
    b.text("true");
    Document text = b.finish();
    EXPECT_EQ(to_yaml(text.root()), "'true'\n");
    b.null();
    Document null_value = b.finish();
    EXPECT_EQ(to_yaml(null_value.root()), "null\n");
}

TEST(YamlWriter, QuotesTextsThatWouldReadBackAsSomethingElse) {
    // Each pair is a text and what must follow "v: ". Texts that are unambiguous stay plain, even
    // with a colon or hash inside, as in a:b. Those that could be taken for another type or for
    // syntax get single quotes, and a text that needs quoting but holds a single quote gets double
    // quotes. Control and bidirectional characters force double quotes with escapes. The row that
    // stays unescaped holds U+200D, U+202F and U+2065, which lie right beside the escaped ranges
    // and catch a bound that is off by one. An invalid byte is replaced by U+FFFD, so that text
    // does not survive unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"two words", "two words"},
        {"a:b", "a:b"},
        {"a#b", "a#b"},
        {"日本語", "日本語"},
        {"", "''"},
        {"true", "'true'"},
        {"False", "'False'"},
        {"Null", "'Null'"},
        {"NULL", "'NULL'"},
        {"nUll", "'nUll'"},
        {"~", "'~'"},
        {"yes", "'yes'"},
        {"off", "'off'"},
        {"123", "'123'"},
        {"-1", "'-1'"},
        {"1.5", "'1.5'"},
        {"1e3", "'1e3'"},
        {"0x1F", "'0x1F'"},
        {"0o7", "'0o7'"},
        {".inf", "'.inf'"},
        {"-.Inf", "'-.Inf'"},
        {".nan", "'.nan'"},
        {" a", "' a'"},
        {"a ", "'a '"},
        {"- x", "'- x'"},
        {"-x", "'-x'"},
        {"#", "'#'"},
        {"a: b", "'a: b'"},
        {"a #b", "'a #b'"},
        {"key:", "'key:'"},
        {"[x]", "'[x]'"},
        {"{x}", "'{x}'"},
        {"*ref", "'*ref'"},
        {"&anchor", "'&anchor'"},
        {"!tag", "'!tag'"},
        {"|", "'|'"},
        {">", "'>'"},
        {"%x", "'%x'"},
        {"@x", "'@x'"},
        {"`x", "'`x'"},
        {"'", "\"'\""},
        {"'-'':0]7", "\"'-'':0]7\""},
        {"it's", "it's"},
        {"\"q\"", "'\"q\"'"},
        {"...", "'...'"},
        {"<<", "'<<'"},
        {"tab\there", "\"tab\\there\""},
        {"bell\x07", "\"bell\\a\""},
        {"nul\x01", "\"nul\\x01\""},
        {"del\x7f", "\"del\\x7F\""},
        {"line\xe2\x80\xa8sep", "\"line\\Lsep\""},
        // The bidirectional formatting characters, escaped so that what is shown is what is held.
        {"invoice\xe2\x80\xaegpj.exe", "\"invoice\\u202Egpj.exe\""},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\"\\u202A\\u202B\\u202C\\u202D\""},
        {"\xe2\x81\xa6x\xe2\x81\xa7y\xe2\x81\xa8z\xe2\x81\xa9",
         "\"\\u2066x\\u2067y\\u2068z\\u2069\""},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\"\\u200E\\u200F\\u061C\""},
        {"two\nlines \xe2\x80\xae", "\"two\\nlines \\u202E\""},
        {"\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5"},
        {"cr\r\nlf", "\"cr\\r\\nlf\""},
        {"not utf-8 \xff", "\"not utf-8 \\uFFFD\""},
    };
    for (const auto& [text, written] : cases) {
        EXPECT_EQ(yaml_of_text(text), std::string("v: ") + written + "\n") << text;
    }
}

TEST(YamlWriter, WritesMultiLineTextAsLiteralBlocksAndLongTextFolded) {
    // The sign after the bar records the line breaks at the end: "|-" for none, "|" for one, "|+"
    // for more. When the first line starts with spaces, the indentation must be given as a number:
    // "  lead" is written below "|2-" with four spaces, two of indentation and two of content. A
    // space before a line break, or a control character, rules out the block and gives a
    // double-quoted text.
    const std::pair<const char*, const char*> cases[] = {
        {"a\nb", "v: |-\n  a\n  b\n"},
        {"a\nb\n", "v: |\n  a\n  b\n"},
        {"a\n\nb\n\n", "v: |+\n  a\n\n  b\n\n"},
        {"  lead\nx", "v: |2-\n    lead\n  x\n"},
        {"\nafter", "v: |-\n\n  after\n"},
        {"x \ny", "v: \"x \\ny\"\n"},
        {"bad\x01\nline", "v: \"bad\\x01\\nline\"\n"},
    };
    for (const auto& [text, written] : cases) EXPECT_EQ(yaml_of_text(text), written) << text;

    // Twenty times "word " plus "end" makes 103 characters. The text goes under a ">-" header but
    // its body is still one unbroken line.
    std::string long_text;
    for (int i = 0; i < 20; ++i) long_text += "word ";
    long_text += "end";
    EXPECT_EQ(yaml_of_text(long_text), "v: >-\n  " + long_text + "\n");
    // Eighty characters without a space stay plain on the line of the key.
    EXPECT_EQ(yaml_of_text(std::string(80, 'x')), "v: " + std::string(80, 'x') + "\n");
}

TEST(YamlWriter, WithoutFoldingLongTextStaysOnOneLine) {
    const YamlWriterOptions one_line{.fold_long_text = false};
    std::string words;
    for (int i = 0; i < 20; ++i) words += "word ";
    words += "end";
    // A single run of more than 1500 characters without a space, beside the text of many words, so
    // both kinds of long text are covered.
    const std::string token = "eyJhbGciOiJSUzI1NiJ9." + std::string(1500, 'A') + ".sig";
    for (const std::string& text : {words, token}) {
        std::string written = yaml_of_text(text, one_line);
        EXPECT_EQ(written, "v: " + text + "\n");
        Document back;
        TextError error;
        // The assertion ends the test on a failed read, so the lookup below never runs on a
        // document that was not filled.
        ASSERT_TRUE(read_yaml(written, back, error)) << error.message;
        EXPECT_EQ(back.root().find("v").as_text(), text);
    }
    // Only long plain text is affected: line breaks still need a literal block.
    EXPECT_EQ(yaml_of_text("a\nb", one_line), "v: |-\n  a\n  b\n");
}

TEST(YamlWriter, WritesFloatsSoTheyReadBackAsFloats) {
    // A number needs a fraction or an exponent to be read as a float: 10.0 keeps its ".0", while
    // 1e21 needs none. Negative zero keeps its sign.
    const std::pair<double, const char*> cases[] = {
        {10.0, "10.0\n"},
        {0.1, "0.1\n"},
        {-2.5, "-2.5\n"},
        {0.0, "0.0\n"},
        {-0.0, "-0.0\n"},
        {1e21, "1e21\n"},
        {1e-7, "1e-7\n"},
        {1.5e300, "1.5e300\n"},
        {std::numeric_limits<double>::infinity(), ".inf\n"},
        {-std::numeric_limits<double>::infinity(), "-.inf\n"},
        {std::numeric_limits<double>::quiet_NaN(), ".nan\n"},
    };
    for (const auto& [value, written] : cases) {
        EXPECT_EQ(yaml_of_float(value), written) << value;
        Document back;
        TextError error;
        ASSERT_TRUE(read_yaml(written, back, error));
        // Only the kind is compared, which also works for NaN, as that is not equal to itself. The
        // text read is the expected string, not the writer's output, but the check above requires
        // the two to match.
        EXPECT_EQ(back.root().kind(), Kind::Float) << written;
    }
}

TEST(YamlWriter, WritesKeysThatNeedItQuotedAndLongKeysExplicitly) {
    TreeBuilder b;
    b.begin_map(4);
    b.key("true");
    b.unsigned_integer(1);
    // A line break in a key is escaped inside double quotes; the literal block used for such a
    // text as a value is not used here.
    b.key("a\nb");
    b.unsigned_integer(2);
    b.key("");
    b.unsigned_integer(3);
    // YAML limits a key written in the short "key: value" form to 1024 characters, so this one
    // needs the explicit form that starts with "? ".
    b.key(std::string(1200, 'k'));
    b.begin_map(1);
    b.key("x");
    b.unsigned_integer(4);
    b.end_map();
    b.end_map();
    Document doc = b.finish();
    std::string yaml = to_yaml(doc.root());
    // The first three entries take 10, 10 and 6 characters with their line breaks, and "? kkk"
    // takes 5, which gives 31. Changing a key or value above means counting again.
    EXPECT_EQ(yaml.substr(0, 31), "'true': 1\n\"a\\nb\": 2\n'': 3\n? kkk");
    EXPECT_TRUE(reads_back(doc.root(), yaml));
}

// Random trees with tricky texts, keys and numbers: whatever is written reads back equal.
class TreeGenerator {
  public:
    // The same seed gives the same trees with a given standard library. How
    // uniform_int_distribution maps the engine's output is left to the implementation, so tree
    // numbers may not match between platforms.
    explicit TreeGenerator(uint32_t seed) : rng_(seed) {}

    Document tree() {
        TreeBuilder b;
        value(b, 0);
        return b.finish();
    }

  private:
    // Returns an index from 0 to n - 1. n must be at least 1, because 0 - 1 would wrap round to
    // the largest size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    std::string text() {
        // Entries must be valid UTF-8: an invalid byte is written as U+FFFD and the tree would no
        // longer read back equal. Where a hex escape is followed by a letter that is also a hex
        // digit, the literal has to be split, as before the "b" below, or the letter would become
        // part of the escape.
        static const char* const TRICKY[] = {"true",
                                             "True",
                                             "FALSE",
                                             "123",
                                             "-7",
                                             "",
                                             " a",
                                             "a ",
                                             "- x",
                                             "#",
                                             "a: b",
                                             "null",
                                             "~",
                                             "0x1F",
                                             "0o17",
                                             ".inf",
                                             "-.inf",
                                             ".NaN",
                                             "1e3",
                                             "1.",
                                             ".5",
                                             "yes",
                                             "No",
                                             "<<",
                                             "---",
                                             "...",
                                             "a\nb",
                                             "a\n",
                                             "\n",
                                             "\n\n",
                                             " lead\nx",
                                             "x \ny",
                                             "tab\tx",
                                             "\t",
                                             "é",
                                             "日本",
                                             "😀",
                                             "\x01",
                                             "ctl\x1f",
                                             "del\x7f",
                                             "\xc2\x85",
                                             "\xe2\x80\xa8",
                                             "\xef\xbb\xbf",
                                             "'",
                                             "\"",
                                             "\\",
                                             "a'b\"c",
                                             "@x",
                                             "%",
                                             "!x",
                                             "&a",
                                             "*a",
                                             "|",
                                             ">",
                                             "[]",
                                             "{}",
                                             "a,b",
                                             "? x",
                                             ": x",
                                             "k:",
                                             "a #c",
                                             "a# c",
                                             "0",
                                             "-0",
                                             "+1",
                                             "1_0",
                                             "12:30",
                                             "2024-01-01",
                                             "=",
                                             "a\r\nb",
                                             "a\rb",
                                             "  ",
                                             " ",
                                             "x\n  y",
                                             "x\n\ty",
                                             "\n lead",
                                             "end\n\n\n",
                                             "\xe2\x80\xae",
                                             "a\xe2\x81\xa6"
                                             "b\xe2\x81\xa9",
                                             "\xd8\x9c\xe2\x80\x8f",
                                             "x\n\xe2\x80\xaey",
                                             "\xe2\x80\xa9"};
        // The four sources are equally likely: a listed edge case, random punctuation, a run of
        // words, or a simple key-like text.
        switch (pick(4)) {
            case 0:
                return TRICKY[pick(std::size(TRICKY))];
            case 1: {
                std::string s;
                // Gives 0 to 11 characters, so the empty text can come from here too.
                size_t n = pick(12);
                static const char ALPHABET[] = " abc:#-\n\t'\"\\.0123456789e{}[],&*!|>%@`?~";
                // The size of the array includes its terminating zero, which the - 1 keeps out of
                // the draw.
                for (size_t i = 0; i < n; ++i) s.push_back(ALPHABET[pick(sizeof ALPHABET - 1)]);
                return s;
            }
            case 2: {
                std::string s;
                // One to 30 words, so from 4 to 149 characters, which covers both short plain
                // texts and ones long enough to be folded.
                size_t words = 1 + pick(30);
                for (size_t i = 0; i < words; ++i) s += i ? " word" : "word";
                return s;
            }
            default:
                return "k" + std::to_string(pick(1000));
        }
    }

    void scalar(TreeBuilder& b) {
        // Includes the smallest and largest positive finite doubles, both zeros, and whole numbers
        // that must not turn into integers.
        static const double FLOATS[] = {0.0,
                                        -0.0,
                                        1e21,
                                        1e-7,
                                        10.0,
                                        0.1,
                                        -2.5,
                                        1e16,
                                        123456.789,
                                        5e-324,
                                        1.7976931348623157e308,
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
        // Numbers 5 and 6 both fall to the default, so text is twice as likely as any other kind
        // of scalar.
        switch (pick(7)) {
            case 0:
                b.null();
                break;
            case 1:
                b.boolean(pick(2) == 1);
                break;
            case 2: {
                // The last two values do not fit in int64_t; 1 << 63 is the first that does not.
                static const uint64_t U[] = {0, 1, 42, std::numeric_limits<uint64_t>::max(),
                                             uint64_t{1} << 63};
                b.unsigned_integer(U[pick(std::size(U))]);
                break;
            }
            case 3: {
                // Only negative numbers, down to the smallest int64_t. Zero and positive ones come
                // from the unsigned case.
                static const int64_t I[] = {-1, -42, std::numeric_limits<int64_t>::min()};
                b.signed_integer(I[pick(std::size(I))]);
                break;
            }
            case 4:
                b.floating(FLOATS[pick(std::size(FLOATS))]);
                break;
            default:
                b.text(text());
                break;
        }
    }

    void value(TreeBuilder& b, int depth) {
        // From depth 5 on the choice is fixed to a scalar, which ends the recursion: at most five
        // containers are nested. Above that, half the values are scalars, a quarter lists and a
        // quarter maps.
        size_t choice = depth >= 5 ? 0 : pick(4);
        if (choice <= 1) return scalar(b);
        // Zero to 4 entries, so empty lists and maps, which are written as [] and {}, turn up as
        // well.
        size_t n = pick(5);
        if (choice == 2) {
            b.begin_list(n);
            for (size_t i = 0; i < n; ++i) value(b, depth + 1);
            b.end_list();
            return;
        }
        // n is announced before the keys are drawn. A repeated key is skipped below, so the map
        // may end up with fewer entries than this count.
        b.begin_map(n);
        std::vector<std::string> keys;
        for (size_t i = 0; i < n; ++i) {
            std::string k = text();
            // Keeps the keys of one map distinct. The check comes before b.key, so a skipped key
            // leaves neither a key without a value nor a stray value.
            if (std::find(keys.begin(), keys.end(), k) != keys.end()) continue;
            keys.push_back(k);
            b.key(k);
            value(b, depth + 1);
        }
        b.end_map();
    }

    // Shared by all the draws and advanced by each, so adding or removing a pick, or changing a
    // range or table size, can alter the trees that follow.
    std::mt19937 rng_;
};

TEST(YamlWriter, WhateverItWritesReadsBackEqual) {
    // The fixed seed makes a failure repeatable: tree i is reached by calling tree() i + 1 times,
    // because the generator carries its state from one tree to the next.
    TreeGenerator generator(20261216);
    for (int i = 0; i < 3000; ++i) {
        Document doc = generator.tree();
        // Stops at the first tree that fails, whose number and YAML text are in the message.
        ASSERT_TRUE(reads_back(doc.root(), to_yaml(doc.root()))) << "tree " << i;
    }
}

}  // namespace
}  // namespace codec
