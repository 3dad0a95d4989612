/*
 * Checks how a node and its metadata are read, written and copied by comparing exact JSON text and
 * exact error messages. Most tests send text through read_on, which parses it into a document and
 * then reads a typed value, and json turns the result back into text, so one string comparison
 * covers both the value and its written form. The path picks the parser as well as the rules of
 * the typed read, which is why the same YAML can pass on one path and fail on another. The tests
 * share only constant strings and depend on no order between them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "node_test_support.hpp"
#include "zinth_client/node.hpp"

namespace {

using codec::Path;
using zinth_client::Node;
using zinth_client::NodeMetadata;
using zinth_test::json;
using zinth_test::message_on;
using zinth_test::read_on;

// Also compared as written output, so its key order and lack of spaces must match the writer's
// exactly.
const std::string FORK = R"({"type":"Fork","value_nodes":[]})";
// The null fields are spelled out because the copy test expects this very text back: the writer
// emits a Join's empty options as null, while a node without metadata loses the key altogether.
const std::string JOINED =
    R"({"name":"j","spec":{"type":"Join","left":"a","right":"b","join_mode":"Left",)"
    R"("join_on":[],"suffix":null,"left_branch_name":null,"right_branch_name":null},)"
    R"("metadata":{"source":"s"}})";

// Builds the smallest node: a Fork with no value nodes and no metadata. The name is taken as
// given, so a test may pass an empty one.
Node fork_node(std::string name) {
    return Node{zinth_client::NodeName(std::move(name)), {zinth_client::Fork{}}, std::nullopt};
}

TEST(NodeWrite, MetadataIsWrittenOnlyWhenPresentAndHoldsOnlyPresentFields) {
    Node node = fork_node("a");
    EXPECT_EQ(json(node), R"({"name":"a","spec":)" + FORK + "}");
    // Metadata that is present but holds nothing still writes its key with an empty object, so it
    // stays distinct from no metadata at all.
    node.metadata = NodeMetadata{};
    EXPECT_EQ(json(node), R"({"name":"a","spec":)" + FORK + R"(,"metadata":{}})");
    node.metadata = NodeMetadata{true, "s"};
    EXPECT_EQ(json(node.metadata), R"({"exclude_from_output":true,"source":"s"})");
    // An empty string counts as present; only nullopt drops a field from the output.
    node.metadata = NodeMetadata{std::nullopt, ""};
    EXPECT_EQ(json(node.metadata), R"({"source":""})");
}

TEST(NodeWrite, EmptyNameAndEmptyListRoundTrip) {
    std::vector<Node> nodes;
    EXPECT_EQ(json(nodes), "[]");
    auto back = read_on<std::vector<Node>>(Path::JsonText, "[]");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->empty());
    // An empty name is a valid string for the reader, unlike an absent one, which gives the
    // missing field error.
    auto named = read_on<Node>(Path::JsonText, json(fork_node("")));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name.text(), "");
}

struct ReadCase {
    const char* input;
    const char* written_or_message;  // the node written back as JSON, or the read's message
};

// The JSON readers: text and bytes behave alike; a tree read differs only in repeated keys.
TEST(NodeRead, JsonTextCases) {
    const std::string spec = FORK;
    // Accepted rows come back in one form: name before spec, unknown keys gone, null metadata left
    // out and `_priv` not written. Array input is positional, in the order name, spec, metadata,
    // `_priv`, and may stop after spec. A repeated key is reported before its value is looked at,
    // so a second spec of 5 gives the duplicate error and not a type error. It also comes before
    // the check for missing fields, and a first value of null still counts as seen.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"spec":)" + spec + R"(,"name":"a"})", R"({"name":"a","spec":)" + spec + "}"},
        {R"({"name":"a","spec":)" + spec + R"(,"metadata":null})",
         R"({"name":"a","spec":)" + spec + "}"},
        {R"({"name":"a","spec":)" + spec + R"(,"comment":{"x":[1,2]}})",
         R"({"name":"a","spec":)" + spec + "}"},
        {R"({"name":"a","spec":)" + spec + R"(,"_priv":null})",
         R"({"name":"a","spec":)" + spec + "}"},
        {R"(["a",)" + spec + "]", R"({"name":"a","spec":)" + spec + "}"},
        {R"(["a",)" + spec + R"(,{"source":"s"},null])",
         R"({"name":"a","spec":)" + spec + R"(,"metadata":{"source":"s"}})"},
        {"{}", "missing field `name`"},
        {R"({"spec":)" + spec + "}", "missing field `name`"},
        {R"({"name":"a"})", "missing field `spec`"},
        {R"({"name":"a","name":"b","spec":)" + spec + "}", "duplicate field `name`"},
        {R"({"name":"a","spec":)" + spec + R"(,"spec":5})", "duplicate field `spec`"},
        {R"({"name":"a","metadata":null,"metadata":null})", "duplicate field `metadata`"},
        {R"({"name":"a","_priv":null,"_priv":null})", "duplicate field `_priv`"},
        {R"({"name":"a","spec":)" + spec + R"(,"_priv":false})",
         "invalid type: boolean `false`, expected unit"},
        {R"({"name":"a","spec":)" + spec + R"(,"_priv":1})",
         "invalid type: integer `1`, expected unit"},
        {R"({"name":"a","spec":)" + spec + R"(,"_priv":[]})",
         "invalid type: sequence, expected unit"},
        {R"({"name":5,"spec":)" + spec + "}", "invalid type: integer `5`, expected a string"},
        {R"(["a"])", "invalid length 1, expected struct Node with 4 elements"},
        {"[]", "invalid length 0, expected struct Node with 4 elements"},
        {R"(["a",)" + spec + ",null,null,null]", "trailing characters"},
        {"5", "invalid type: integer `5`, expected struct Node"},
        {"null", "invalid type: null, expected struct Node"},
    };
    for (const auto& [input, expected] : cases) {
        auto node = read_on<Node>(Path::JsonText, input);
        // Folding success and failure into one string means that a read which wrongly succeeds
        // shows its JSON in the failure output instead of stopping the loop.
        std::string got = node ? json(*node) : node.error();
        EXPECT_EQ(got, expected) << input;
    }
}

// A failing element fails the whole list, and its message passes through unchanged, with no index
// added. Null is not taken as an empty list.
TEST(NodeRead, ListOfNodes) {
    EXPECT_EQ(message_on<std::vector<Node>>(Path::JsonText, "null"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(message_on<std::vector<Node>>(Path::JsonText, "[5]"),
              "invalid type: integer `5`, expected struct Node");
    EXPECT_EQ(message_on<std::vector<Node>>(Path::JsonText, "[null]"),
              "invalid type: null, expected struct Node");
    // The first element is complete, so the missing spec can only come from the second.
    std::string two = R"([{"name":"a","spec":)" + FORK + R"(},{"name":"b"}])";
    EXPECT_EQ(message_on<std::vector<Node>>(Path::JsonText, two), "missing field `spec`");
}

TEST(NodeRead, JsonTextMessagesCarryThePosition) {
    auto text = codec::read_json_text<Node>(R"({"name":"a",
"name":"b"})");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "duplicate field `name` at line 2 column 1");
}

// YAML manifests (buffered) take positional forms and empty collections as `_priv`; a YAML
// calculation file (direct) takes mappings only, and a null element as an empty mapping.
TEST(NodeRead, YamlCases) {
    // Flow style keeps the spec on one line, so it can follow a block key or sit inside a
    // positional list without any indentation.
    const std::string spec = "{type: Fork, value_nodes: []}";
    // The expected text is "ok", a full reader message, or "text error" for input that the YAML
    // parser itself refuses.
    struct Case {
        Path path;
        std::string input;
        std::string expected;
    };
    // The typed path keeps 123 as an integer, so it is refused as a name, while the untyped path
    // lets the same scalar be read as a string. The repeated name fails in the parser, before any
    // Node is read, and so gives no duplicate field message. A lone null on the untyped path acts
    // as an empty mapping and fails at the first required field.
    const std::vector<Case> cases = {
        {Path::YamlTyped, "name: a\nspec: " + spec + "\n_priv: []\n", "ok"},
        {Path::YamlTyped, "name: a\nspec: " + spec + "\n_priv: {}\n", "ok"},
        {Path::YamlTyped, "name: a\nspec: " + spec + "\n_priv: 0\n",
         "invalid type: integer `0`, expected unit"},
        {Path::YamlTyped, "[a, " + spec + "]", "ok"},
        {Path::YamlTyped, "name: 123\nspec: " + spec + "\n",
         "invalid type: integer `123`, expected a string"},
        {Path::YamlTyped, "name: a\nname: b\n", "text error"},
        {Path::YamlUntyped, "name: a\nspec: " + spec + "\n_priv: ~\n", "ok"},
        {Path::YamlUntyped, "name: a\nspec: " + spec + "\n_priv: []\n",
         "invalid type: sequence, expected unit"},
        {Path::YamlUntyped, "[a, " + spec + "]", "invalid type: sequence, expected struct Node"},
        {Path::YamlUntyped, "name: 123\nspec: " + spec + "\n", "ok"},
        {Path::YamlUntyped, "~", "missing field `name`"},
        {Path::YamlUntyped, "name: a\nspec: " + spec + "\nmetadata: [true]\n",
         "invalid type: sequence, expected struct NodeMetadata"},
    };
    for (const auto& c : cases) {
        std::string got = message_on<Node>(c.path, c.input);
        // Only the prefix that read_on adds is compared, since the rest is the parser's own
        // wording.
        if (c.expected == "text error") {
            EXPECT_TRUE(got.starts_with("text error")) << c.input << " gave " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.input;
        }
    }
}

TEST(NodeRead, YamlNullListElementIsAnEmptyMappingOnlyWhenReadUntyped) {
    // The two messages show how far each read got: the untyped one entered the element and looked
    // for its fields, while the typed one refused the null before looking at any field.
    EXPECT_EQ(message_on<std::vector<Node>>(Path::YamlUntyped, "- ~\n"), "missing field `name`");
    EXPECT_EQ(message_on<std::vector<Node>>(Path::YamlTyped, "- ~\n"),
              "invalid type: null, expected struct Node");
}

TEST(NodeRead, WrittenNodesReadBackOnEveryPath) {
    // The name and source look like a YAML boolean and integer. Plain 123 would be refused as a
    // string on the typed path, so the YAML writer has to mark such text as strings. The false
    // flag shows that a present false is written and not treated as absent.
    Node node = fork_node("true");
    node.metadata = NodeMetadata{false, "123"};
    std::string compact = json(node);
    // JSON and YAML paths need separate loops because read_on chooses its parser from the path.
    // Both compare against the same compact JSON, so neither format may lose anything.
    for (Path path : {Path::Tree, Path::JsonText}) {
        auto back = read_on<Node>(path, compact);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(json(*back), compact);
    }
    std::string yaml = codec::write_yaml(node);
    for (Path path : {Path::YamlTyped, Path::YamlUntyped}) {
        auto back = read_on<Node>(path, yaml);
        ASSERT_TRUE(back) << back.error() << "\n" << yaml;
        EXPECT_EQ(json(*back), compact);
    }
}

// A copied node owns its kind and metadata: changing the copy leaves the original as it was.
TEST(NodeCopy, KindAndMetadataAreCopiedDeeply) {
    auto original = read_on<Node>(Path::JsonText, JOINED);
    ASSERT_TRUE(original) << original.error();
    Node copy = *original;
    EXPECT_EQ(json(copy), JOINED);
    // The pointer leads into the copy's own spec, so writing through it changes the copy in place.
    // It is null when another kind is held, hence the check before use.
    zinth_client::Join* join = zinth_client::kind_if<zinth_client::Join>(copy.spec);
    ASSERT_NE(join, nullptr);
    join->left = zinth_client::NodeName("x");
    copy.metadata->source = "t";
    EXPECT_EQ(json(*original), JOINED);
    EXPECT_NE(json(copy), JOINED);
    // Assignment over a changed node must replace both spec and metadata; the copy above covers
    // construction only.
    copy = *original;
    EXPECT_EQ(json(copy), JOINED);
}

// Every builtin kind is found through kind_if and visit_kind as the record "type" names.
TEST(NodeSpecKinds, TheHeldKindIsReachedThroughItsBox) {
    // The fields are kept without "type", which the loop adds from the first member of the pair.
    const std::vector<std::pair<std::string, std::string>> specs = {
        {"SqlValueNode", R"({"sql_projection":"p","data_view_name":"v","data_type":"Int"})"},
        {"GraphQlArrayParam",
         R"({"param_name":"p","value":"v","data_view_name":"d","data_type":"Int"})"},
        {"HttpValueNode",
         R"({"params":{},"data_view_name":"d","data_type":"Int","column_name":"c"})"},
        {"Join", R"({"left":"l","right":"r","join_mode":"Left","join_on":[]})"},
        {"Fork", R"({"value_nodes":["a"]})"},
        {"Union", R"({"inputs":["a"],"columns":null})"},
        {"Table", R"({"value_nodes":[],"table_operations":[]})"},
        {"Unpivot", R"({"retained_columns":[],"column_mappings":[]})"},
    };
    for (const auto& [kind, fields] : specs) {
        // Dropping the opening brace joins the fields to the type key: for Fork the result is
        // {"type":"Fork","value_nodes":["a"]}. Each entry needs at least one field, or the comma
        // would be left hanging.
        std::string text = R"({"type":")" + kind + R"(",)" + fields.substr(1);
        auto spec = read_on<zinth_client::NodeSpec>(Path::JsonText, text);
        ASSERT_TRUE(spec) << kind << ": " << spec.error();
        EXPECT_EQ(zinth_client::kind_name(*spec), kind);
        // The visitor gets the record itself, not its box. GenericSpec takes its own branch, which
        // keeps Schema<K>::name from being instantiated for it, and both branches return
        // std::string because the lambda must have a single return type.
        std::string visited = zinth_client::visit_kind(*spec, [](const auto& record) {
            using K = std::decay_t<decltype(record)>;
            if constexpr (std::is_same_v<K, zinth_client::GenericSpec>) {
                return std::string("generic");
            } else {
                return std::string(codec::Schema<K>::name);
            }
        });
        EXPECT_EQ(visited, kind);
        // Comparing the two conditions checks both directions: the pointer is set for Fork and
        // null for the other kinds.
        EXPECT_EQ(zinth_client::kind_if<zinth_client::Fork>(*spec) != nullptr, kind == "Fork")
            << kind;
        // The const reference makes the next lookup use kind_if on a const spec.
        const zinth_client::NodeSpec& held = *spec;
        EXPECT_EQ(zinth_client::kind_if<zinth_client::Join>(held) != nullptr, kind == "Join")
            << kind;
    }
}

TEST(NodeMetadataRead, Cases) {
    // Both fields are optional here, so an empty object and an empty array both read as empty
    // metadata, unlike a Node. Keys are case-sensitive, so "Source" is dropped as unknown.
    // Positional input is exclude_from_output, then source, and null leaves its field absent, yet
    // a null source still makes a second one a duplicate.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"source":"s","exclude_from_output":false})",
         R"({"exclude_from_output":false,"source":"s"})"},
        {R"({"exclude_from_output":null})", "{}"},
        {R"({"Source":"s"})", "{}"},
        {"[true]", R"({"exclude_from_output":true})"},
        {R"([null,"s"])", R"({"source":"s"})"},
        {"[]", "{}"},
        {R"([true,"s",1])", "trailing characters"},
        {R"({"source":null,"source":"s"})", "duplicate field `source`"},
        {R"({"exclude_from_output":true,"exclude_from_output":true})",
         "duplicate field `exclude_from_output`"},
        {R"({"exclude_from_output":"yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"source":5})", "invalid type: integer `5`, expected a string"},
        {R"("s")", "invalid type: string \"s\", expected struct NodeMetadata"},
        {"5", "invalid type: integer `5`, expected struct NodeMetadata"},
        {"true", "invalid type: boolean `true`, expected struct NodeMetadata"},
    };
    for (const auto& [input, expected] : cases) {
        auto metadata = read_on<NodeMetadata>(Path::JsonText, input);
        EXPECT_EQ(metadata ? json(*metadata) : metadata.error(), expected) << input;
    }
    // Null is "no metadata", which differs from metadata holding nothing.
    auto none = read_on<std::optional<NodeMetadata>>(Path::JsonText, "null");
    // The outer result says that the read succeeded, the inner optional that there is no metadata.
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

}  // namespace
