/*
 * Checks how data view definitions and the records inside them are read from JSON and YAML and
 * written again. One large definition is compared with stored golden files in three written forms,
 * and is then copied and changed to show that copies share nothing. The other tests are tables of
 * an input and its expected text, which is either the compact JSON of the value or the error
 * message. JSON and YAML have separate tables because they differ in which keys they allow and in
 * how some errors are worded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "node_test_support.hpp"
#include "zinth_client/data_view.hpp"
#include "zinth_client/node.hpp"

namespace {

using codec::Path;
using zinth_client::DataViewDefinition;
using zinth_test::data_file;
using zinth_test::json;
using zinth_test::message_on;
using zinth_test::read_on;

// The definition holding every builtin node kind, as indented JSON.
const std::string ALL_KINDS = "data_view_all_kinds.json";

TEST(DataViewGolden, EveryFormWritesTheGoldenTextAndReadsBack) {
    std::string indented = data_file(ALL_KINDS);
    auto definition = read_on<DataViewDefinition>(Path::JsonText, indented);
    // Everything below dereferences the definition, so a failed read has to end the test here.
    ASSERT_TRUE(definition) << definition.error();

    // The JSON writer ends without a newline while the stored file has one, so it is added for the
    // comparison. The YAML text below is compared as it is, because its writer supplies the last
    // newline.
    EXPECT_EQ(codec::write_json_pretty(*definition) + "\n", indented);
    std::string compact = json(*definition);
    EXPECT_EQ(compact + "\n", data_file("data_view_all_kinds.compact.json"));
    std::string yaml = codec::write_yaml(*definition);
    EXPECT_EQ(yaml, data_file("data_view_all_kinds.yaml"));

    // The compact form is the indented one without its layout.
    codec::Document tree;
    codec::TextError error;
    ASSERT_TRUE(codec::read_json(indented, tree, error));
    // This tree is written without passing through DataViewDefinition. Equal text therefore shows
    // that reading into the typed records neither drops, adds nor reorders a field of this
    // document.
    EXPECT_EQ(compact, codec::to_json(tree.root()));

    // Both forms are read back and reduced to compact JSON, so the YAML text has to carry the same
    // value as the JSON text.
    for (auto [path, text] :
         {std::pair{Path::JsonText, compact}, std::pair{Path::YamlTyped, yaml}}) {
        auto back = read_on<DataViewDefinition>(path, text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(json(*back), compact);
    }
}

TEST(DataViewGolden, CopiesAreDeep) {
    auto definition = read_on<DataViewDefinition>(Path::JsonText, data_file(ALL_KINDS));
    ASSERT_TRUE(definition);
    DataViewDefinition copy = *definition;
    // Rewrites the node references it visits to the name "moved", which gives the copy a change
    // deep inside its nodes.
    zinth_client::NodeRefSwapper swapper(zinth_client::NodeName("moved"));
    for (auto& node : copy.local_nodes) zinth_client::visit_refs_mut(node, swapper);
    // Guards the next check: if the swapper had changed nothing, an untouched original would prove
    // nothing about the copy.
    EXPECT_NE(json(copy), json(*definition));
    // The original is compared with the file again and not with an earlier copy, so storage shared
    // between the two values would be noticed.
    EXPECT_EQ(codec::write_json_pretty(*definition) + "\n", data_file(ALL_KINDS));
}

// Four of the five fields a definition cannot do without; the fifth, params, is left out so that
// its absence can be tested. The same text serves for inputs and expected outputs, because the
// fields are written in this order.
const std::string REQUIRED =
    R"("source_type":"PythonSqlConnector","source_name":"s","request":"r","view_name":"v")";

// Completes the required fields with an empty params list. The added text must be empty or begin
// with a comma, as it is placed directly before the closing brace.
std::string with_required(const std::string& more) {
    return "{" + REQUIRED + R"(,"params":[])" + more + "}";
}

TEST(DataViewRead, DefinitionCases) {
    // Absent optional fields are written with their defaults, and unknown keys are dropped.
    // Joinables come out sorted by byte value, so "B" precedes "a", while connector_config keeps
    // the order of the input. A repeated key inside a map takes the later value, but a repeated
    // field of the record is an error even if the first was null. An array may stop after its five
    // required elements; with four it is refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {with_required(""),
         "{" + REQUIRED +
             R"(,"params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],"connector_config":null})"},
        {with_required(R"(,"connector_config":null)"),
         "{" + REQUIRED +
             R"(,"params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],"connector_config":null})"},
        {with_required(R"(,"connector_config":{"z":1,"a":2},"extra":{"x":[1]})"),
         "{" + REQUIRED +
             R"(,"params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],"connector_config":{"z":1,"a":2}})"},
        // A repeated key keeps its first place and takes its last value, at every depth.
        {with_required(
             R"(,"connector_config":{"z":1,"a":2,"z":[3],"b":{"k":1,"j":0,"k":{"k":4,"k":5}}})"),
         "{" + REQUIRED +
             R"(,"params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],"connector_config":{"z":[3],"a":2,"b":{"k":{"k":5},"j":0}}})"},
        {with_required(
             R"(,"joinables":{"b":{"join_mode":"Left","join_tuples":[]},"B":{"join_mode":"Left","join_tuples":[]},"a":{"join_mode":"Left","join_tuples":[]}})"),
         "{" + REQUIRED +
             R"(,"params":[],"joinables":{"B":{"join_mode":"Left","join_tuples":[]},"a":{"join_mode":"Left","join_tuples":[]},"b":{"join_mode":"Left","join_tuples":[]}},"param_dependencies":{},"local_nodes":[],"connector_config":null})"},
        {with_required(
             R"(,"joinables":{"a":{"join_mode":"Left","join_tuples":[]},"a":{"join_mode":"Full","join_tuples":[]}})"),
         "{" + REQUIRED +
             R"(,"params":[],"joinables":{"a":{"join_mode":"Full","join_tuples":[]}},"param_dependencies":{},"local_nodes":[],"connector_config":null})"},
        {R"({"source_type":{"PythonSqlConnector":null},"source_name":"","request":"r","view_name":"","params":[]})",
         R"({"source_type":"PythonSqlConnector","source_name":"","request":"r","view_name":"","params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],"connector_config":null})"},
        {R"(["PythonSqlConnector","s","r","v",[]])",
         "{" + REQUIRED +
             R"(,"params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],"connector_config":null})"},
        {R"(["PythonSqlConnector","s","r","v"])",
         "invalid length 4, expected struct DataViewDefinition with 9 elements"},
        {"{" + REQUIRED + "}", "missing field `params`"},
        {R"({"source_type":"PythonSqlConnector","source_name":"s","view_name":"v"})",
         "missing field `request`"},
        {R"({"params":[]})", "missing field `source_type`"},
        {with_required(R"(,"connector_config":null,"connector_config":1)"),
         "duplicate field `connector_config`"},
        {with_required(R"(,"joinables":null)"), "invalid type: null, expected a map"},
        {with_required(R"(,"local_nodes":null)"), "invalid type: null, expected a sequence"},
        {R"({"source_type":"pythonSqlConnector"})",
         "unknown variant `pythonSqlConnector`, expected `PythonSqlConnector`"},
        {"5", "invalid type: integer `5`, expected struct DataViewDefinition"},
        {with_required(R"(,"local_nodes":[{"name":"a","spec":{"type":"Fork"}}])"),
         "Error deserializing Fork: missing field `value_nodes`"},
    };
    for (const auto& [input, expected] : cases) {
        auto definition = read_on<DataViewDefinition>(Path::JsonText, input);
        // Success and failure are reduced to one string, so an input that is wrongly accepted
        // shows up as JSON where a message was expected.
        EXPECT_EQ(definition ? json(*definition) : definition.error(), expected) << input;
    }
}

TEST(DataViewRead, ManifestTextFieldsRefuseUnquotedNumbers) {
    // In YAML an unquoted 2024 is an integer, and a text field does not turn it into a string.
    std::string yaml =
        "source_type: PythonSqlConnector\nsource_name: s\nrequest: 2024\nview_name: v\nparams: "
        "[]\n";
    EXPECT_EQ(message_on<DataViewDefinition>(Path::YamlTyped, yaml),
              "invalid type: integer `2024`, expected a string");
    std::string quoted =
        "source_type: PythonSqlConnector\nsource_name: s\nrequest: '2024'\nview_name: v\nparams: "
        "[]\n";
    // With quotes the same digits are a string. message_on gives "ok" when the reading succeeds.
    EXPECT_EQ(message_on<DataViewDefinition>(Path::YamlTyped, quoted), "ok");
}

// A manifest's definition (a buffered YAML document): keys have a type, so an unquoted
// number, boolean or null key is no name.
TEST(DataViewRead, ManifestCases) {
    using zinth_client::JoinConfiguration;
    using zinth_client::ParamDependency;
    using zinth_client::ParamSpec;
    // The one message for a parameter that fits none of its forms. The reason inside, such as a
    // numeric key, does not appear in it.
    const std::string untagged = "data did not match any variant of untagged enum ParamSpec";
    // Ends with a newline so that a case can append further top level lines to a valid definition.
    const std::string definition =
        "source_type: PythonSqlConnector\nsource_name: s\nrequest: r\nview_name: v\n"
        "params: []\n";
    // The fields after params as they are written when the input leaves them out.
    const std::string empty_rest =
        R"("joinables":{},"param_dependencies":{},"local_nodes":[],"connector_config":null})";
    // A variant without data accepts an empty map or null as its content, but not an empty list.
    // Whole number keys select the fields of a record by position, so 0 to 4 supply the five
    // required ones. Inside connector_config keys must be strings at each depth: '1' in quotes is
    // a name, while a plain 1 is refused even under other maps and lists.
    const std::vector<std::pair<std::string, std::string>> definitions = {
        {"source_type: {PythonSqlConnector: {}}\nsource_name: s\nrequest: r\nview_name: v\n"
         "params: []\n",
         "{" + REQUIRED + R"(,"params":[],)" + empty_rest},
        {"source_type: {PythonSqlConnector: ~}\nsource_name: s\nrequest: r\nview_name: v\n"
         "params: []\n",
         "{" + REQUIRED + R"(,"params":[],)" + empty_rest},
        {"source_type: {PythonSqlConnector: []}\nsource_name: s\nrequest: r\nview_name: v\n"
         "params: []\n",
         "invalid type: sequence, expected unit"},
        {"{0: PythonSqlConnector, 1: s, 2: r, 3: v, 4: []}",
         "{" + REQUIRED + R"(,"params":[],)" + empty_rest},
        {"[PythonSqlConnector, s, r, v, [], {}, {}, [], null, extra]",
         "invalid length 10, expected 9 elements in sequence"},
        {definition + "connector_config: {a: {'1': x, b: [1, {'true': 2}]}}\n",
         "{" + REQUIRED +
             R"(,"params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],"connector_config":{"a":{"1":"x","b":[1,{"true":2}]}}})"},
        {definition + "connector_config: {a: {1: x}}\n",
         "invalid type: integer `1`, expected a string"},
        {definition + "connector_config: [{true: x}]\n",
         "invalid type: boolean `true`, expected a string"},
        {definition + "connector_config: {null: x}\n", "invalid type: null, expected a string"},
        {definition + "connector_config: {~: x}\n", "invalid type: null, expected a string"},
        {definition + "connector_config: {1.5: x}\n",
         "invalid type: floating point `1.5`, expected a string"},
        {definition + "joinables: {1: {join_mode: Left, join_tuples: []}}\n",
         "invalid type: integer `1`, expected a string"},
        {definition + "param_dependencies: {true: []}\n",
         "invalid type: boolean `true`, expected a string"},
        {definition + "local_nodes: [{name: a, spec: {type: Fork, value_nodes: [a], 7: x}}]\n",
         "invalid type: integer `7`, expected a string"},
    };
    for (const auto& [input, expected] : definitions) {
        auto read = read_on<DataViewDefinition>(Path::YamlTyped, input);
        EXPECT_EQ(read ? json(*read) : read.error(), expected) << input;
    }

    // A whole number key also selects a variant by position: 3 is Cross and 6 is Anti, the last of
    // seven, so 7 is out of range, while '3' in quotes is looked up as a name. For fields, an
    // index past the end is skipped like an unknown name, but negative, fractional, boolean, null,
    // list and map keys are refused. Under a skipped field such as "other" the keys are not
    // checked, so {[a]: {b: c}} passes.
    const std::vector<std::pair<std::string, std::string>> joins = {
        {"{join_mode: {3: null}, join_tuples: []}", R"({"join_mode":"Cross","join_tuples":[]})"},
        {"{join_mode: {6: {}}, join_tuples: []}", R"({"join_mode":"Anti","join_tuples":[]})"},
        {"{join_mode: {7: null}, join_tuples: []}",
         "invalid value: integer `7`, expected variant index 0 <= i < 7"},
        {"{join_mode: {'3': null}, join_tuples: []}",
         "unknown variant `3`, expected one of `Left`, `Right`, `Inner`, `Cross`, `Full`, "
         "`Semi`, `Anti`"},
        {"{0: Inner, 1: [{0: a, 1: x}, [b, y]]}",
         R"({"join_mode":"Inner","join_tuples":[{"own_node_name":"a","other_node_name":"x"},{"own_node_name":"b","other_node_name":"y"}]})"},
        {"{join_mode: Left, join_tuples: [], 2: ignored}",
         R"({"join_mode":"Left","join_tuples":[]})"},
        {"{join_mode: Left, join_tuples: [], true: x}",
         "invalid type: boolean `true`, expected field identifier"},
        {"{join_mode: Left, join_tuples: [], ~: x}",
         "invalid type: null, expected field identifier"},
        {"{join_mode: Left, join_tuples: [], -1: x}",
         "invalid type: integer `-1`, expected field identifier"},
        {"{join_mode: Left, join_tuples: [], 0.5: x}",
         "invalid type: floating point `0.5`, expected field identifier"},
        {"{join_mode: Left, join_tuples: [], [a]: x}",
         "invalid type: sequence, expected field identifier"},
        {"{join_mode: Left, ? {a: b} : x, join_tuples: []}",
         "invalid type: map, expected field identifier"},
        {"{join_mode: Left, join_tuples: [{own_node_name: a, [b]: c, other_node_name: x}]}",
         "invalid type: sequence, expected field identifier"},
        {"{join_mode: Left, join_tuples: [], other: {[a]: {b: c}}}",
         R"({"join_mode":"Left","join_tuples":[]})"},
        {"{1: []}", "missing field `join_mode`"},
        {"[Left, [[a, x, z]]]", "invalid length 3, expected 2 elements in sequence"},
        {"[Left, [], extra]", "invalid length 3, expected 2 elements in sequence"},
    };
    for (const auto& [input, expected] : joins) {
        auto join = read_on<JoinConfiguration>(Path::YamlTyped, input);
        EXPECT_EQ(join ? json(*join) : join.error(), expected) << input;
    }

    // A default may hold nested values as long as its keys are strings. A bad key at some depth
    // makes the whole parameter fail with the general message, unlike connector_config, which
    // names the key. Position keys work here too: 0 is the name and 1 is optional.
    const std::vector<std::pair<std::string, std::string>> params = {
        {"{name: p, default: {a: [1, {'2': x}]}}",
         R"({"name":"p","optional":false,"default":{"a":[1,{"2":"x"}]}})"},
        {"{name: p, default: {1: x}}", untagged},
        {"{name: p, default: [{true: x}]}", untagged},
        {"{name: p, default: {~: x}}", untagged},
        {"{0: p, 1: true}", R"({"name":"p","optional":true})"},
    };
    for (const auto& [input, expected] : params) {
        auto param = read_on<ParamSpec>(Path::YamlTyped, input);
        EXPECT_EQ(param ? json(*param) : param.error(), expected) << input;
    }
    // Surplus elements are counted before the error is given: five were supplied for a record of
    // four fields.
    EXPECT_EQ(message_on<ParamDependency>(Path::YamlTyped, "[p, n, true, false, extra]"),
              "invalid length 5, expected 4 elements in sequence");
}

TEST(DataViewRead, ParamCases) {
    using zinth_client::ParamSpec;
    const std::string untagged = "data did not match any variant of untagged enum ParamSpec";
    // A bare string stays a bare string when written, while the object and array forms both come
    // out as an object. A null default or description counts as absent and is left out, but null
    // is refused for optional, which needs a boolean. Repeating a field fails even when its first
    // value was null.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("p")", R"("p")"},
        {R"({"name":"p"})", R"({"name":"p","optional":false})"},
        {R"(["p"])", R"({"name":"p","optional":false})"},
        {R"(["p",true,3,"d"])", R"({"name":"p","optional":true,"default":3,"description":"d"})"},
        {R"({"name":"p","default":null,"description":null,"x":{"bad":[]}})",
         R"({"name":"p","optional":false})"},
        {R"({"name":"p","optional":null})", untagged},
        {R"({"optional":true})", untagged},
        {R"({"name":"p","name":"q"})", untagged},
        {R"({"name":"p","default":null,"default":1})", untagged},
        {"[]", untagged},
        {R"(["p",true,null,null,1])", untagged},
        {"5", untagged},
        {"true", untagged},
        {"null", untagged},
    };
    // Refusals share one message here, so the input printed after a mismatch is what identifies
    // the case.
    for (const auto& [input, expected] : cases) {
        auto param = read_on<ParamSpec>(Path::JsonText, input);
        EXPECT_EQ(param ? json(*param) : param.error(), expected) << input;
    }
}

TEST(DataViewRead, DependencyAndJoinCases) {
    using zinth_client::JoinConfiguration;
    using zinth_client::ParamDependency;
    // The two flags default to false and may be left out of an object or off the end of an array,
    // but an explicit null is not taken as a default. When several fields are absent, the first in
    // declaration order is named, so {} reports `param_name`.
    const std::vector<std::pair<std::string, std::string>> dependencies = {
        {R"({"param_name":"p","node_name":"n"})",
         R"({"param_name":"p","node_name":"n","keep_null":false,"allow_empty":false})"},
        {R"(["p","n"])",
         R"({"param_name":"p","node_name":"n","keep_null":false,"allow_empty":false})"},
        {R"(["p"])", "invalid length 1, expected struct ParamDependency with 4 elements"},
        {"[]", "invalid length 0, expected struct ParamDependency with 4 elements"},
        {R"({"param_name":"p"})", "missing field `node_name`"},
        {"{}", "missing field `param_name`"},
        {R"({"param_name":"p","node_name":"n","keep_null":null})",
         "invalid type: null, expected a boolean"},
        {R"({"param_name":"p","param_name":"q"})", "duplicate field `param_name`"},
        {"5", "invalid type: integer `5`, expected struct ParamDependency"},
    };
    for (const auto& [input, expected] : dependencies) {
        auto dependency = read_on<ParamDependency>(Path::JsonText, input);
        EXPECT_EQ(dependency ? json(*dependency) : dependency.error(), expected) << input;
    }
    // Tuples may be arrays or objects in the same list, with their keys in either order; they are
    // written as objects with the own name first. Their order and duplicates are kept, so
    // ["a","x"] appears twice in the result. Errors from inside a tuple are passed on without
    // mention of the position in the list.
    const std::vector<std::pair<std::string, std::string>> joins = {
        {R"({"join_mode":"Semi","join_tuples":[]})", R"({"join_mode":"Semi","join_tuples":[]})"},
        {R"(["Anti",[["a","x"],{"other_node_name":"y","own_node_name":"b","z":1},["a","x"]]])",
         R"({"join_mode":"Anti","join_tuples":[{"own_node_name":"a","other_node_name":"x"},{"own_node_name":"b","other_node_name":"y"},{"own_node_name":"a","other_node_name":"x"}]})"},
        {R"({"join_mode":"Left"})", "missing field `join_tuples`"},
        {"{}", "missing field `join_mode`"},
        {R"({"join_mode":"Left","join_tuples":null})", "invalid type: null, expected a sequence"},
        {R"(["Left"])", "invalid length 1, expected struct JoinConfiguration with 2 elements"},
        {R"({"join_mode":"Left","join_tuples":[{"own_node_name":"a"}]})",
         "missing field `other_node_name`"},
        {R"({"join_mode":"Left","join_tuples":[{"own_node_name":5,"other_node_name":"b"}]})",
         "invalid type: integer `5`, expected a string"},
        {R"({"join_mode":"Left","join_tuples":[5]})",
         "invalid type: integer `5`, expected struct JoinTuple"},
        {"null", "invalid type: null, expected struct JoinConfiguration"},
    };
    for (const auto& [input, expected] : joins) {
        auto join = read_on<JoinConfiguration>(Path::JsonText, input);
        // The successful value is written in its full form, so these comparisons cover the writer
        // as well as the reader.
        EXPECT_EQ(join ? json(*join) : join.error(), expected) << input;
    }
}

}  // namespace
