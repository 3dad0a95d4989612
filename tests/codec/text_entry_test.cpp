// Reading declared records straight from JSON and YAML text, on each reading path.
#include <gtest/gtest.h>

#include "codec/codec.hpp"

namespace {

// Target record for the tests below. The type of `port` sets the "expected u32" in messages, so a
// negative number is refused. `secure` is optional: a text without it still reads, while leaving
// out `host` or `port` is an error.
struct Server {
    std::string host;
    uint32_t port = 0;
    std::optional<bool> secure;
};

}  // namespace

// The specialization must stand in a namespace that encloses `codec::Schema`, so the unnamed
// namespace is closed before it and reopened after. The order of the fields here matters too: a
// record written as an array gives its elements by position, as in `["a",1,null]` for host, port
// and secure.
template <>
struct codec::Schema<Server>
    : codec::Record<Server, "Server", codec::F<"host", &Server::host>,
                    codec::F<"port", &Server::port>, codec::F<"secure", &Server::secure>> {};

namespace {

TEST(JsonText, ReadsARecordAndAppendsPositionsToMessages) {
    auto ok = codec::read_json_text<Server>(R"({"host":"a","port":80})");
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    EXPECT_EQ(ok->host, "a");
    EXPECT_EQ(ok->port, 80u);
    EXPECT_FALSE(ok->secure.has_value());

    // Columns count from 1 and point at the token that fails. In the first case the second
    // `"host"` opens at column 13, after `{"host":"a",`. A missing field has no token of its own,
    // so it is reported where the record starts. The array case stops at its fourth element, one
    // more than the record has fields.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"host":"a","host":"b","port":1})", "duplicate field `host` at line 1 column 13"},
        {"{\"host\":\"a\",\n\"port\":-1}",
         "invalid value: integer `-1`, expected u32 at line 2 column 8"},
        {R"({"host":"a"})", "missing field `port` at line 1 column 1"},
        {R"(["a",1,null,4])", "trailing characters at line 1 column 13"},
        {R"({"host":"a",})", "trailing comma at line 1 column 13"},
    };
    for (const auto& c : cases) {
        auto r = codec::read_json_text<Server>(c.text);
        // A failed ASSERT leaves the whole test, so later cases do not run; the streamed text
        // tells which case it was.
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().message, c.message) << c.text;
    }
}

// The array is valid JSON, so the tree is built in full and the record then sees its length of 4
// against three fields. Read straight from text, the same input ends in "trailing characters"
// instead. Tree errors carry no position.
TEST(TreePath, OverLongPositionalFormIsAnInvalidLength) {
    codec::Document doc;
    codec::TextError error;
    ASSERT_TRUE(codec::read_json(R"(["a",1,null,4])", doc, error));
    auto r = codec::read<Server>(doc.root());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "invalid length 4, expected fewer elements in array");
}

TEST(TreePath, RepeatedKeyKeepsTheLastValueWithoutPositions) {
    codec::Document doc;
    codec::TextError error;
    // The first `host` is an integer, which a string field refuses. The read succeeds only because
    // the lookup takes the last value and the 5 is never converted.
    ASSERT_TRUE(codec::read_json(R"({"host":5,"port":1,"host":"b"})", doc, error));
    auto r = codec::read<Server>(doc.root());
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->host, "b");

    // The same 5 without a later `host` to replace it is refused, which shows that the success
    // above came from the repeated key and not from a lenient conversion.
    ASSERT_TRUE(codec::read_json(R"({"host":5,"port":1})", doc, error));
    auto bad = codec::read<Server>(doc.root());
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "invalid type: integer `5`, expected a string");
}

// Typed reading has made `123` an integer before the string field asks for it, so it fails.
// Untyped reading lets the field decide, and the same characters become the text "123".
TEST(YamlText, TypedReadingTypesScalarsFirstAndUntypedByTheRecord) {
    const char* text = "host: 123\nport: 8080\n";
    auto typed = codec::read_yaml_text<Server>(text, codec::Path::YamlTyped);
    ASSERT_FALSE(typed.has_value());
    EXPECT_EQ(typed.error().message,
              "invalid type: integer `123`, expected a string at line 1 column 7");
    // The excerpt is the source line, then a caret indented by the column less one: six spaces for
    // column 7.
    EXPECT_EQ(typed.error().excerpt, "host: 123\n      ^");

    auto untyped = codec::read_yaml_text<Server>(text, codec::Path::YamlUntyped);
    ASSERT_TRUE(untyped.has_value()) << untyped.error().message;
    EXPECT_EQ(untyped->host, "123");
    EXPECT_EQ(untyped->port, 8080u);

    // `yes` is named as a string in the message, not as a boolean.
    auto wrong = codec::read_yaml_text<Server>("host: a\nport: yes\n", codec::Path::YamlUntyped);
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message,
              "invalid type: string \"yes\", expected u32 at line 2 column 7");
}

TEST(YamlText, UntypedReadingTakesMappingsOnlyAndNullAsEmptyMapping) {
    auto list = codec::read_yaml_text<Server>("[a, 1, null]\n", codec::Path::YamlUntyped);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().message,
              "invalid type: sequence, expected struct Server at line 1 column 1");

    auto from_list = codec::read_yaml_text<Server>("[a, 1, null]\n", codec::Path::YamlTyped);
    ASSERT_TRUE(from_list.has_value()) << from_list.error().message;

    // Null counts as a mapping with no entries, so the error is the first required field missing
    // rather than a wrong type.
    auto null = codec::read_yaml_text<Server>("~\n", codec::Path::YamlUntyped);
    ASSERT_FALSE(null.has_value());
    EXPECT_EQ(null.error().message, "missing field `host` at line 1 column 1");
}

// A number that is not finite, where a text, an integer or a boolean is expected, is named in
// the message as the debug texts name it.
TEST(YamlText, NonFiniteFloatsWhereAnotherTypeIsExpectedAreNamed) {
    // Messages use one spelling whatever the source wrote: `.nan` and `.NaN` both give `NaN`, and
    // `-.Inf` gives `-inf`. The last case reaches `secure` by position in a sequence.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"host: .nan\nport: 1\n",
         "invalid type: floating point `NaN`, expected a string at line 1 column 7"},
        {"host: a\nport: .inf\n",
         "invalid type: floating point `inf`, expected u32 at line 2 column 7"},
        {"host: a\nport: -.Inf\n",
         "invalid type: floating point `-inf`, expected u32 at line 2 column 7"},
        {"host: a\nport: 1\nsecure: .NaN\n",
         "invalid type: floating point `NaN`, expected a boolean at line 3 column 9"},
        {"[a, 1, -.inf]\n",
         "invalid type: floating point `-inf`, expected a boolean at line 1 column 8"},
    };
    for (const auto& c : cases) {
        auto typed = codec::read_yaml_text<Server>(c.text, codec::Path::YamlTyped);
        ASSERT_FALSE(typed.has_value()) << c.text;
        EXPECT_EQ(typed.error().message, c.message) << c.text;
    }
    // Untyped, a plain scalar is typed by what is expected, and named by YAML's rules when it
    // does not fit.
    auto untyped = codec::read_yaml_text<Server>("host: a\nport: .inf\n", codec::Path::YamlUntyped);
    ASSERT_FALSE(untyped.has_value());
    EXPECT_EQ(untyped.error().message,
              "invalid type: floating point `inf`, expected u32 at line 2 column 7");
    auto flag = codec::read_yaml_text<Server>("host: a\nport: 1\nsecure: -.inf\n",
                                              codec::Path::YamlUntyped);
    ASSERT_FALSE(flag.has_value());
    EXPECT_EQ(flag.error().message,
              "invalid type: floating point `-inf`, expected a boolean at line 3 column 9");
}

// A JSON number beyond a double is refused where a record reads it, with its position.
TEST(JsonText, NumbersBeyondADoubleAreRefusedAtTheirPlace) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"host\":\"a\",\n\"port\":1e400}", "number out of range at line 2 column 8"},
        {"{\"host\":\"a\",\n\"port\":-1e400}", "number out of range at line 2 column 8"},
        {"{\"host\":\n1e400,\"port\":1}", "number out of range at line 2 column 1"},
        {"{\"host\":\"a\",\"port\":1,\n\"secure\":1e400}",
         "number out of range at line 2 column 10"},
        {"[\"a\",\n1e999]", "number out of range at line 2 column 1"},
    };
    for (const auto& c : cases) {
        auto r = codec::read_json_text<Server>(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().message, c.message) << c.text;
    }
}

TEST(YamlText, TextErrorsCarryPositionAndExcerpt) {
    // No path is passed, so this runs on the default one. The repeated key is an error here,
    // placed at the second `host`, and a caret for column 1 has no indent.
    auto r = codec::read_yaml_text<Server>("host: a\nhost: b\nport: 1\n");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "duplicate entry with key \"host\" at line 2 column 1");
    EXPECT_EQ(r.error().excerpt, "host: b\n^");
}

}  // namespace
