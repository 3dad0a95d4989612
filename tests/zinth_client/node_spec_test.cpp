/*
 * Tests how a node spec is read, written, copied and printed when its "type" member decides which
 * kind handles the rest. Built-in kinds such as Fork and Table work with an empty registry, while
 * other kinds are found through readers registered by name in a process-wide registry. Reading
 * goes from the type name to the kind's reader, and writing goes through a tagging writer that
 * puts "type" in front of whatever the kind writes. A fixture empties the registry around each
 * test that reads specs, so a test must register the kinds it needs before reading them. Two small
 * kinds defined here stand in for registered ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "node_test_support.hpp"
#include "zinth_client/node.hpp"

namespace {

using codec::Path;
using zinth_client::NodeSpec;
using zinth_test::json;
using zinth_test::message_on;
using zinth_test::read_on;

// A registered kind for the tests: a label and a list of column references.
struct TestGroup {
    std::string label;
    std::vector<zinth_client::ValueNodeRef> refs;
};

}  // namespace

// The order of the fields is the order they are written in. It also shows in failures: with both
// members absent, the message names `label`.
template <>
struct codec::Schema<TestGroup>
    : codec::Record<TestGroup, "TestGroup", codec::F<"label", &TestGroup::label>,
                    codec::F<"refs", &TestGroup::refs>> {};

namespace {

// Adapts a TestGroup to the interface of registered kinds. It leaves reading, writing, printing
// and visiting to the record's schema and the generic visit functions, so a field added to the
// schema needs no further change in those methods.
class TestGroupSpec final : public zinth_client::GenericNodeSpec {
  public:
    explicit TestGroupSpec(TestGroup group) : group_(std::move(group)) {}

    std::vector<zinth_client::Node> expand_group(const zinth_client::NodeName&) const override {
        return {};
    }
    void debug(codec::DebugWriter& out) const override { out.value(group_); }
    void visit_value_node_refs(zinth_client::ValueNodeRefVisitorImmutable& v) const override {
        zinth_client::visit_refs(group_, v);
    }
    void visit_value_node_refs_mut(zinth_client::ValueNodeRefVisitor& v) override {
        zinth_client::visit_refs_mut(group_, v);
    }
    // Copies the group into a new object, so changing the references of a copied spec leaves the
    // original as it was.
    std::unique_ptr<GenericNodeSpec> clone_box() const override {
        return std::make_unique<TestGroupSpec>(group_);
    }
    std::type_index type() const override { return typeid(TestGroupSpec); }
    // Writes the group's own members only; "type" is put in front by the tagging writer from
    // kind_name().
    void write_fields(codec::Writer& out) const override { codec::write(group_, out); }
    std::string_view kind_name() const override { return "TestGroup"; }

    TestGroup group_;
};

// Hands a read error on unchanged. Registered kinds report their own messages, without the "Error
// deserializing ..." prefix that built-in kinds get.
std::expected<std::unique_ptr<zinth_client::GenericNodeSpec>, codec::ReadError> read_test_group(
    codec::ValueRef object) {
    auto group = codec::read<TestGroup>(object);
    if (!group) return std::unexpected(std::move(group.error()));
    return std::make_unique<TestGroupSpec>(std::move(*group));
}

// Fails on any input, so a test can tell from the message alone that this reader was the one
// called.
std::expected<std::unique_ptr<zinth_client::GenericNodeSpec>, codec::ReadError> refuse_all(
    codec::ValueRef object) {
    return std::unexpected(codec::custom_error(object, "refused"));
}

// Every test starts from an empty registry and leaves the process's registry as it was.
class NodeSpecTest : public ::testing::Test {
  protected:
    // A new fixture object is made for each test, so this member's lifetime covers exactly one
    // test body, including any registration made in it.
    zinth_client::testing::ScopedEmptyRegistry empty_registry_;
};

// The input has "type" last, yet the kind is still found and "type" comes first in the output.
TEST_F(NodeSpecTest, TypeSelectsTheKindAndIsWrittenFirst) {
    auto spec = read_on<NodeSpec>(
        Path::JsonText, R"({"value_nodes":["amount",["orders","amount"]],"type":"Fork"})");
    ASSERT_TRUE(spec) << spec.error();
    EXPECT_EQ(zinth_client::kind_name(*spec), "Fork");
    EXPECT_EQ(json(*spec), R"({"type":"Fork","value_nodes":["amount",["orders","amount"]]})");
}

// A missing, null or numeric type and a wrongly capitalised key share one message. Kind names are
// case-sensitive too, so "fork" is looked up as an unregistered kind. The list in the message
// holds registered kinds only, hence "[]" although Fork is available.
TEST_F(NodeSpecTest, RefusalsOfTheTypeMember) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"value_nodes":[]})", R"(missing or non-string field "type")"},
        {R"({"type":null})", R"(missing or non-string field "type")"},
        {R"({"type":5})", R"(missing or non-string field "type")"},
        {R"({"Type":"Table"})", R"(missing or non-string field "type")"},
        {R"({"type":"fork"})",
         "Node type variant 'fork' has not been registered. Registered types are []"},
        {R"({"type":""})", "Node type variant '' has not been registered. Registered types are []"},
        {R"({"type":"Breakdown"})",
         "Node type variant 'Breakdown' has not been registered. Registered types are []"},
        {"5", "invalid type: integer `5`, expected a map"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(message_on<NodeSpec>(Path::JsonText, input), expected) << input;
}

// In the first row both members are wrong and value_nodes comes first in the text, but the error
// is about table_operations, which sorts earlier. The second row makes table_operations valid, and
// only then does the value_nodes error appear.
TEST_F(NodeSpecTest, BuiltinKindFailuresAreWrappedAndSeeKeysInAscendingOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"type":"Table","value_nodes":[5],"table_operations":5})",
         "Error deserializing Table: invalid type: integer `5`, expected a sequence"},
        {R"({"type":"Table","value_nodes":[5],"table_operations":[]})",
         "Error deserializing Table: data did not match any variant of untagged enum Raw"},
        {R"({"type":"Union","inputs":5,"columns":5})",
         "Error deserializing Union: invalid type: integer `5`, expected a sequence"},
        {R"({"type":"Fork"})", "Error deserializing Fork: missing field `value_nodes`"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(message_on<NodeSpec>(Path::JsonText, input), expected) << input;
}

// The repeated key is "type" itself, so the later value also decides the kind: Fork reads the
// members, not Table.
TEST_F(NodeSpecTest, RepeatedKeyKeepsTheLaterValueInJsonText) {
    auto spec =
        read_on<NodeSpec>(Path::JsonText, R"({"type":"Table","type":"Fork","value_nodes":[]})");
    ASSERT_TRUE(spec) << spec.error();
    EXPECT_EQ(json(*spec), R"({"type":"Fork","value_nodes":[]})");
}

// However the members arrive (any order, repeated keys further down, untyped YAML scalars),
// the kind reads what the in-memory JSON object of the node spec holds.
TEST_F(NodeSpecTest, KindsReadTheJsonObjectOfTheNodeSpecWhateverItsShape) {
    const std::string http =
        R"({"type":"HttpValueNode","params":{"b":1,"a":[true,null]},"data_view_name":"rates",)"
        R"("data_type":"Float","column_name":"rate"})";
    // Parameters are a sorted map.
    const std::string written =
        R"({"type":"HttpValueNode","params":{"a":[true,null],"b":1},"data_view_name":"rates",)"
        R"("data_type":"Float","column_name":"rate"})";
    struct Case {
        Path path;
        std::string input;
        std::string written;
    };
    // Each row must end in the same written text. The rows with "b" given as 0 and then 1 show
    // that the later value also wins inside nested objects, both from JSON text and from the tree.
    // The YAML rows need 1, true and null typed as such, because strings in their place would be
    // written with quotes.
    const std::vector<Case> cases = {
        {Path::JsonText, http, written},
        {Path::JsonText,
         R"({"column_name":"rate","data_type":"Float","params":{"b":1,"a":[true,null]},)"
         R"("data_view_name":"rates","type":"HttpValueNode"})",
         written},
        {Path::JsonText,
         R"({"type":"HttpValueNode","params":{"b":0,"a":[true,null],"b":1},)"
         R"("data_view_name":"rates","data_type":"Float","column_name":"rate"})",
         written},
        {Path::Tree,
         R"({"type":"HttpValueNode","params":{"b":0,"a":[true,null],"b":1},)"
         R"("data_view_name":"rates","data_type":"Float","column_name":"rate"})",
         written},
        {Path::YamlUntyped,
         "column_name: rate\ntype: HttpValueNode\nparams: {b: 1, a: [true, ~]}\n"
         "data_view_name: rates\ndata_type: Float\n",
         written},
        {Path::YamlTyped,
         "type: HttpValueNode\nparams: {b: 1, a: [true, null]}\ndata_view_name: rates\n"
         "data_type: Float\ncolumn_name: rate\n",
         written},
    };
    for (const auto& c : cases) {
        auto spec = read_on<NodeSpec>(c.path, c.input);
        ASSERT_TRUE(spec) << c.input << ": " << spec.error();
        EXPECT_EQ(json(*spec), c.written) << c.input;
    }
}

TEST_F(NodeSpecTest, JsonTextAppendsThePositionAfterTheWholeMessage) {
    // The line break inside the raw string is part of the input. On the second line the spec's
    // opening brace is at column 10, after two spaces, the quoted key and the colon, and that is
    // the position reported.
    auto node = codec::read_json_text<zinth_client::Node>(R"({"name":"a",
  "spec":{"type":"Fork"}})");
    ASSERT_FALSE(node);
    EXPECT_EQ(node.error().message,
              "Error deserializing Fork: missing field `value_nodes` at line 2 column 10");
}

TEST_F(NodeSpecTest, RegisteredKindsReadWriteAndReportTheirOwnMessages) {
    zinth_client::register_generic_node("TestGroup", read_test_group);
    std::string input = R"({"refs":["a",["n","b"]],"type":"TestGroup","label":"x"})";
    auto spec = read_on<NodeSpec>(Path::JsonText, input);
    ASSERT_TRUE(spec) << spec.error();
    // The kind reader saw "label" before "refs"; the written form keeps the kind's own order.
    EXPECT_EQ(json(*spec), R"({"type":"TestGroup","label":"x","refs":["a",["n","b"]]})");
    // Both fields are missing here and the first one in schema order is named.
    EXPECT_EQ(message_on<NodeSpec>(Path::JsonText, R"({"type":"TestGroup"})"),
              "missing field `label`");
    EXPECT_EQ(message_on<NodeSpec>(Path::JsonText, R"({"type":"Nope"})"),
              "Node type variant 'Nope' has not been registered. Registered types are [TestGroup]");

    // Printing goes through the kind's debug(), so the text shows the TestGroup record without the
    // "type" member or the wrapper class around it.
    std::string text;
    codec::DebugWriter debug(text, false);
    debug.value(std::get<zinth_client::GenericSpec>(spec->value));
    EXPECT_EQ(
        text,
        R"(TestGroup { label: "x", refs: [NodeRef(NodeName { name: "a" }, ColumnName { name: "a" }), NodeRef(NodeName { name: "n" }, ColumnName { name: "b" })] })");

    // The swapper replaces the node part and keeps the column: "a" stands for ("a", "a") and
    // becomes ["t","a"], while ["n","b"] becomes ["t","b"]. The original is written once more
    // afterwards to prove that the copy did not share its group.
    NodeSpec copy = *spec;
    zinth_client::NodeRefSwapper swapper(zinth_client::NodeName("t"));
    zinth_client::visit_refs_mut(copy, swapper);
    EXPECT_EQ(json(copy), R"({"type":"TestGroup","label":"x","refs":[["t","a"],["t","b"]]})");
    EXPECT_EQ(json(*spec), R"({"type":"TestGroup","label":"x","refs":["a",["n","b"]]})");
}

// The last registration of a name wins. This input is valid for read_test_group, so "refused" can
// only come from the second reader, and the name is still listed once.
TEST_F(NodeSpecTest, RegisteringANameAgainKeepsOneEntryWithTheLaterReader) {
    zinth_client::register_generic_node("TestGroup", read_test_group);
    zinth_client::register_generic_node("TestGroup", refuse_all);
    EXPECT_EQ(message_on<NodeSpec>(Path::JsonText, R"({"type":"TestGroup","label":"x","refs":[]})"),
              "refused");
    EXPECT_EQ(
        message_on<NodeSpec>(Path::JsonText, R"({"type":"Other"})"),
        "Node type variant 'Other' has not been registered. Registered types are [TestGroup]");
}

// TestGroup is not registered here, yet the message is about the lock: the registry has to be
// locked before a name can be looked up in it. Built-in kinds are still read while the registry is
// poisoned.
TEST_F(NodeSpecTest, PoisonedRegistryRefusesGenericKindsButNotBuiltinOnes) {
    zinth_client::testing::set_registry_poisoned(true);
    std::string generic = message_on<NodeSpec>(Path::JsonText, R"({"type":"TestGroup"})");
    std::string builtin =
        message_on<NodeSpec>(Path::JsonText, R"({"type":"Fork","value_nodes":[]})");
    // The flag is cleared before the results are checked, so both messages are collected first.
    zinth_client::testing::set_registry_poisoned(false);
    EXPECT_EQ(generic,
              "Failed to acquire read lock on generic node registry: poisoned lock: another task "
              "failed inside");
    EXPECT_EQ(builtin, "ok");
}

// An unquoted 5 counts as a number both in a list of references and as the type, so it is refused
// where a string is needed. An unquoted a is a string and is accepted.
TEST_F(NodeSpecTest, YamlSpecMembersAreTypedLikeJson) {
    // On the path that leaves plain scalars untyped, a node spec still types them by YAML's
    // rules.
    EXPECT_EQ(message_on<NodeSpec>(Path::YamlUntyped, "type: Fork\nvalue_nodes: [5]\n"),
              "Error deserializing Fork: data did not match any variant of untagged enum Raw");
    EXPECT_EQ(message_on<NodeSpec>(Path::YamlUntyped, "type: 5\n"),
              R"(missing or non-string field "type")");
    EXPECT_EQ(message_on<NodeSpec>(Path::YamlTyped, "type: Fork\nvalue_nodes: [a]\n"), "ok");
}

// Writes values of every shape through the tagging writer.
class ShapeSpec final : public zinth_client::GenericNodeSpec {
  public:
    explicit ShapeSpec(std::function<void(codec::Writer&)> write) : write_(std::move(write)) {}
    std::vector<zinth_client::Node> expand_group(const zinth_client::NodeName&) const override {
        return {};
    }
    void debug(codec::DebugWriter&) const override {}
    void visit_value_node_refs(zinth_client::ValueNodeRefVisitorImmutable&) const override {}
    void visit_value_node_refs_mut(zinth_client::ValueNodeRefVisitor&) override {}
    std::unique_ptr<GenericNodeSpec> clone_box() const override {
        // The clone gets its own copy of the callback and so writes the same output.
        return std::make_unique<ShapeSpec>(write_);
    }
    std::type_index type() const override { return typeid(ShapeSpec); }
    void write_fields(codec::Writer& out) const override { write_(out); }
    std::string_view kind_name() const override { return "Shape"; }

  private:
    std::function<void(codec::Writer&)> write_;
};

// Uses no fixture because the spec is built directly and only written, so no registry lookup by
// type name is needed.
TEST(TaggingWriter, PutsTypeFirstWhateverTheKindWrites) {
    struct Case {
        std::function<void(codec::Writer&)> write;
        std::string expected;
    };
    // Members of a record or map are merged in next to "type". A scalar or list has no member
    // names, so it goes under "value". An enum variant uses its variant name as the key, with null
    // for a variant without a payload. A bare null, or no output at all, leaves "type" alone.
    const std::vector<Case> cases = {
        {[](codec::Writer& w) {
             codec::write(TestGroup{"x", {}}, w);
         },
         R"({"type":"Shape","label":"x","refs":[]})"},
        {[](codec::Writer& w) {
             w.begin_map(1);
             w.key("k");
             // Only the outermost map is merged with "type"; this inner one must come out as an
             // ordinary nested object without a tag of its own.
             w.begin_map(1);
             w.key("inner");
             w.boolean(true);
             w.end_map();
             w.end_map();
         },
         R"({"type":"Shape","k":{"inner":true}})"},
        {[](codec::Writer& w) { w.text("v"); }, R"({"type":"Shape","value":"v"})"},
        {[](codec::Writer& w) {
             w.begin_list(2);
             w.unsigned_integer(1);
             // The nested empty list shows that only the outer value is placed under "value"; what
             // is inside passes through unchanged.
             w.begin_list(0);
             w.end_list();
             w.end_list();
         },
         R"({"type":"Shape","value":[1,[]]})"},
        {[](codec::Writer& w) {
             w.begin_newtype_variant("E", 0, "V");
             w.text("p");
             w.end_newtype_variant();
         },
         R"({"type":"Shape","V":"p"})"},
        {[](codec::Writer& w) {
             w.begin_struct_variant("E", 1, "S", 1);
             w.field("f");
             w.null();
             w.end_struct_variant();
         },
         R"({"type":"Shape","S":{"f":null}})"},
        {[](codec::Writer& w) { w.unit_variant("E", 2, "U"); }, R"({"type":"Shape","U":null})"},
        {[](codec::Writer& w) { w.null(); }, R"({"type":"Shape"})"},
        {[](codec::Writer&) {}, R"({"type":"Shape"})"},
    };
    for (const auto& c : cases) {
        // The spec takes ownership of the new ShapeSpec, which holds a copy of the case's
        // callback.
        NodeSpec spec{zinth_client::GenericSpec(std::make_unique<ShapeSpec>(c.write))};
        EXPECT_EQ(json(spec), c.expected);
    }
}

}  // namespace
