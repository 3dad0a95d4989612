/*
 * Pins how node specs are read from JSON, the exact message of a refused read, the compact JSON
 * written back, and the references found or changed by a walk over a spec. Table cases go through
 * check() to read_back(), which turns a success or a failure into one string to compare. Direct
 * reads of a single kind use message_on, whose result is "ok" or a message without the "Error
 * deserializing" prefix that a tagged spec gets; their inputs are mostly bare arrays, so they test
 * positions and lengths instead of field names. The last tests run a collector and a swapper over
 * parsed specs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "node_test_support.hpp"
#include "zinth_client/data_view.hpp"
#include "zinth_client/node.hpp"

namespace {

using codec::Path;
using namespace zinth_client;
using zinth_test::json;
using zinth_test::message_on;
using zinth_test::read_on;

// Nothing marks a case as success or failure: a refused input must spell out the whole message in
// expected, prefix included.
struct SpecCase {
    std::string input;     // a node spec in JSON
    std::string expected;  // its compact JSON written back, or the read's message
};

// The result is dereferenced only after it tests true; otherwise the error text is returned
// unchanged. What comes back on success is the normalised form, not the input:
// {"type":"Union","inputs":["a","b"]} returns with "columns":null added.
std::string read_back(const std::string& input) {
    // Reading as NodeSpec lets the "type" key choose the kind, and that kind's name then leads the
    // error message.
    auto spec = read_on<NodeSpec>(Path::JsonText, input);
    return spec ? json(*spec) : spec.error();
}

// EXPECT lets the remaining cases run after one fails. The input is streamed because each failure
// is reported at this same line and could not be told apart without it.
void check(const std::vector<SpecCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(read_back(c.input), c.expected) << c.input;
}

TEST(KindsUnionFork, ReadAndWrite) {
    // Field names are case-sensitive: "Inputs" does not count as inputs, which is then reported
    // missing. An absent columns is written as null while an empty list stays [], so the two
    // remain distinct. Fork does not write back what it reads: its value_nodes are given as pairs
    // but written as single names, so ["","c"] becomes "c".
    check({
        {R"({"type":"Union","inputs":["a","b"]})",
         R"({"type":"Union","inputs":["a","b"],"columns":null})"},
        {R"({"type":"Union","inputs":[],"columns":[]})",
         R"({"type":"Union","inputs":[],"columns":[]})"},
        {R"({"type":"Union","inputs":["a",5]})",
         "Error deserializing Union: invalid type: integer `5`, expected a string"},
        {R"({"type":"Union","inputs":"a"})",
         "Error deserializing Union: invalid type: string \"a\", expected a sequence"},
        {R"({"type":"Union"})", "Error deserializing Union: missing field `inputs`"},
        {R"({"type":"Union","Inputs":[]})", "Error deserializing Union: missing field `inputs`"},
        {R"({"type":"Fork","value_nodes":[["n","n"],["","c"]]})",
         R"({"type":"Fork","value_nodes":["n","c"]})"},
        {R"({"type":"Fork","value_nodes":[]})", R"({"type":"Fork","value_nodes":[]})"},
        {R"({"type":"Fork"})", "Error deserializing Fork: missing field `value_nodes`"},
        {R"({"type":"Fork","value_nodes":5})",
         "Error deserializing Fork: invalid type: integer `5`, expected a sequence"},
    });
    // Fields are filled by position: ["a"] is inputs and null is columns.
    EXPECT_EQ(message_on<Union>(Path::Tree, R"([["a"],null])"), "ok");
    // A keyed spec may leave columns out, but an array must hold a place for it. The number in the
    // message is the count of elements given.
    EXPECT_EQ(message_on<Union>(Path::Tree, R"([["a"]])"),
              "invalid length 1, expected struct Union with 2 elements");
    // Too many elements is worded differently from too few: all 3 are counted, but the struct is
    // not named.
    EXPECT_EQ(message_on<Union>(Path::Tree, R"([[],null,1])"),
              "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(message_on<Union>(Path::Tree, "5"),
              "invalid type: integer `5`, expected struct Union");
    // The empty array stands for the struct's own fields, not for an empty value_nodes. With one
    // field the message says "element", in the singular.
    EXPECT_EQ(message_on<Fork>(Path::Tree, "[]"),
              "invalid length 0, expected struct Fork with 1 element");
    // The first inner list fills value_nodes and the second is surplus.
    EXPECT_EQ(message_on<Fork>(Path::Tree, "[[],[]]"),
              "invalid length 2, expected fewer elements in array");
}

TEST(KindsJoin, ReadAndWrite) {
    // A join mode may be a plain string or a map of one key holding null; both are written back as
    // the string. Mode names are case-sensitive, so "inner" is unknown. When left and join_mode
    // are both absent, left is the one reported. Each entry of join_on must be a pair: a list of
    // one fails on its length, a number on its type.
    check({
        {R"({"type":"Join","left":"l","right":"r","join_mode":"Inner","join_on":[]})",
         R"({"type":"Join","left":"l","right":"r","join_mode":"Inner","join_on":[],"suffix":null,"left_branch_name":null,"right_branch_name":null})"},
        {R"({"type":"Join","right":"r","join_on":[]})",
         "Error deserializing Join: missing field `left`"},
        {R"({"type":"Join","left":"l","right":"r","join_mode":"inner","join_on":[]})",
         "Error deserializing Join: unknown variant `inner`, expected one of `Left`, `Right`, "
         "`Inner`, `Cross`, `Full`, `Semi`, `Anti`"},
        {R"({"type":"Join","left":"l","right":"r","join_mode":{"Inner":null},"join_on":[],"suffix":"_r"})",
         R"({"type":"Join","left":"l","right":"r","join_mode":"Inner","join_on":[],"suffix":"_r","left_branch_name":null,"right_branch_name":null})"},
        {R"({"type":"Join","left":"l","right":"r","join_mode":{"Inner":1},"join_on":[]})",
         "Error deserializing Join: invalid type: integer `1`, expected unit"},
        {R"({"type":"Join","left":"l","right":"r","join_mode":5,"join_on":[]})",
         "Error deserializing Join: invalid type: integer `5`, expected string or map"},
        {R"({"type":"Join","left":"l","right":"r","join_mode":"Left","join_on":[[{"Value":{"Node":"a"}}]]})",
         "Error deserializing Join: invalid length 1, expected a tuple of size 2"},
        {R"({"type":"Join","left":"l","right":"r","join_mode":"Left","join_on":[5]})",
         "Error deserializing Join: invalid type: integer `5`, expected a tuple of size 2"},
    });
    // The four values cover left, right, join_mode and join_on. The three optional names that
    // follow still count, hence 7.
    EXPECT_EQ(message_on<Join>(Path::Tree, R"(["l","r","Left",[]])"),
              "invalid length 4, expected struct Join with 7 elements");
    // A mode read by itself needs no surrounding map or type tag.
    EXPECT_EQ(message_on<JoinMode>(Path::Tree, R"("Cross")"), "ok");
    EXPECT_EQ(json(JoinMode::Full), R"("Full")");
}

TEST(KindsTable, OperationsReadAndWrite) {
    // An operation is a map with exactly one key, and that key decides the shape of its value: a
    // list for Sort, a map for Limit, two elements for WithRowNumber. Limit accepts a negative
    // offset, but its limit must fit in a u32: 4294967296 is 2^32, one past the largest value, and
    // -1 is refused too. Its unknown key "x" is dropped. A sort entry may also be an array, so
    // [by,true,false] is written back as by, descending true and nulls_last false.
    check({
        {R"({"type":"Table","value_nodes":[],"table_operations":[]})",
         R"({"type":"Table","value_nodes":[],"table_operations":[]})"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Sort":[]},{"Limit":{}},{"Limit":{"offset":-1,"limit":10,"x":1}},{"WithRowNumber":["n",null]}]})",
         R"({"type":"Table","value_nodes":[],"table_operations":[{"Sort":[]},{"Limit":{"offset":null,"limit":null}},{"Limit":{"offset":-1,"limit":10}},{"WithRowNumber":["n",null]}]})"},
        {R"({"type":"Table","value_nodes":[],"table_operations":["Sort"]})",
         "Error deserializing Table: invalid type: unit variant, expected newtype variant"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Limit":[0,10]}]})",
         "Error deserializing Table: invalid type: sequence, expected struct variant"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Limit":{"limit":-1}}]})",
         "Error deserializing Table: invalid value: integer `-1`, expected u32"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Limit":{"limit":4294967296}}]})",
         "Error deserializing Table: invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"WithRowNumber":["n"]}]})",
         "Error deserializing Table: invalid length 1, expected tuple variant "
         "TableOperation::WithRowNumber with 2 elements"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Sort":[],"Limit":{}}]})",
         "Error deserializing Table: invalid value: map, expected map with a single key"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Pivot":[]}]})",
         "Error deserializing Table: unknown variant `Pivot`, expected one of `Sort`, `Filter`, "
         "`Limit`, `Select`, `WithColumns`, `WithRowNumber`"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Select":[5]}]})",
         "Error deserializing Table: invalid type: integer `5`, expected a tuple of size 2"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Sort":[{"by":{"Value":{"Node":"a"}},"descending":true}]}]})",
         "Error deserializing Table: missing field `nulls_last`"},
        {R"({"type":"Table","value_nodes":[],"table_operations":[{"Sort":[[{"Value":{"Node":"a"}},true,false]]}]})",
         R"({"type":"Table","value_nodes":[],"table_operations":[{"Sort":[{"by":{"Value":{"Node":"a"}},"descending":true,"nulls_last":false}]}]})"},
        {R"({"type":"Table","table_operations":[]})",
         "Error deserializing Table: missing field `value_nodes`"},
    });
    // The one inner list fills value_nodes. In array form the shortfall is reported as a length,
    // where a keyed spec would name the missing field.
    EXPECT_EQ(message_on<Table>(Path::Tree, "[[]]"),
              "invalid length 1, expected struct Table with 2 elements");
}

TEST(KindsUnpivot, ReadAndWrite) {
    // A source is a map with one key: ByName holds a string, ByDataType a map that needs both
    // data_type and potential_sources. The array form is refused inside ByDataType, though structs
    // such as ColumnMapping accept it. The four optional names are written as null when absent.
    // Two wrong values, both 5, still yield a single message.
    check({
        {R"({"type":"Unpivot","retained_columns":["a"],"column_mappings":[{"source":{"ByName":"x"},"target_column":"t"},{"source":{"ByDataType":{"data_type":"Int","potential_sources":[]}},"target_column":"u"}]})",
         R"({"type":"Unpivot","retained_columns":["a"],"column_mappings":[{"source":{"ByName":"x"},"target_column":"t"},{"source":{"ByDataType":{"data_type":"Int","potential_sources":[]}},"target_column":"u"}],"write_unpivoted_column_name":null,"write_unpivoted_column_type":null,"attribute_index_name":null,"index_name":null})"},
        {R"({"type":"Unpivot","retained_columns":[]})",
         "Error deserializing Unpivot: missing field `column_mappings`"},
        {R"({"type":"Unpivot"})", "Error deserializing Unpivot: missing field `retained_columns`"},
        {R"({"type":"Unpivot","retained_columns":5,"index_name":5,"column_mappings":[]})",
         "Error deserializing Unpivot: invalid type: integer `5`, expected a string"},
        {R"({"type":"Unpivot","retained_columns":[],"column_mappings":[{"source":"ByName","target_column":"t"}]})",
         "Error deserializing Unpivot: invalid type: unit variant, expected newtype variant"},
        {R"({"type":"Unpivot","retained_columns":[],"column_mappings":[{"source":{"byName":"x"},"target_column":"t"}]})",
         "Error deserializing Unpivot: unknown variant `byName`, expected `ByName` or "
         "`ByDataType`"},
        {R"({"type":"Unpivot","retained_columns":[],"column_mappings":[{"source":{"ByDataType":["Int",[]]},"target_column":"t"}]})",
         "Error deserializing Unpivot: invalid type: sequence, expected struct variant"},
        {R"({"type":"Unpivot","retained_columns":[],"column_mappings":[{"source":{"ByDataType":{"data_type":"Int"}},"target_column":"t"}]})",
         "Error deserializing Unpivot: missing field `potential_sources`"},
        {R"({"type":"Unpivot","retained_columns":[],"column_mappings":[{"source":{"ByName":"x","ByDataType":{}},"target_column":"t"}]})",
         "Error deserializing Unpivot: invalid value: map, expected map with a single key"},
        {R"({"type":"Unpivot","retained_columns":[],"column_mappings":[],"write_unpivoted_column_type":"Int"})",
         R"({"type":"Unpivot","retained_columns":[],"column_mappings":[],"write_unpivoted_column_name":null,"write_unpivoted_column_type":"Int","attribute_index_name":null,"index_name":null})"},
    });
    // Two lists and three nulls make five, one short: even the last optional field needs its
    // place.
    EXPECT_EQ(message_on<Unpivot>(Path::Tree, "[[],[],null,null,null]"),
              "invalid length 5, expected struct Unpivot with 6 elements");
    // The source and target_column use up the first two elements, so the 1 is surplus.
    EXPECT_EQ(message_on<ColumnMapping>(Path::Tree, R"([{"ByName":"x"},"t",1])"),
              "invalid length 3, expected fewer elements in array");
}

TEST(KindsSourceColumns, ReadAndWrite) {
    // The top-level keys of params come back sorted by byte value, capitals first: b, a, B becomes
    // B, a, b. Keys nested deeper keep their input order, so z stays before y. SqlValueNode may
    // omit column_name, but HttpValueNode requires it and refuses null as well. Unknown keys such
    // as "misspelt" are dropped without an error.
    check({
        {R"({"type":"SqlValueNode","sql_projection":"p","data_view_name":"d","data_type":"Int"})",
         R"({"type":"SqlValueNode","sql_projection":"p","data_view_name":"d","data_type":"Int","column_name":null})"},
        {R"({"type":"SqlValueNode","sql_projection":"p"})",
         "Error deserializing SqlValueNode: missing field `data_view_name`"},
        {R"({"type":"SqlValueNode","sql_projection":5})",
         "Error deserializing SqlValueNode: invalid type: integer `5`, expected a string"},
        {R"({"type":"GraphQlArrayParam","param_name":"p","data_view_name":"d","data_type":"Int"})",
         "Error deserializing GraphQlArrayParam: missing field `value`"},
        {R"({"type":"GraphQlArrayParam"})",
         "Error deserializing GraphQlArrayParam: missing field `param_name`"},
        {R"({"type":"HttpValueNode","params":{"b":1,"a":{"z":1,"y":[null]},"B":true},"data_view_name":"d","data_type":"String","column_name":"c","misspelt":1})",
         R"({"type":"HttpValueNode","params":{"B":true,"a":{"z":1,"y":[null]},"b":1},"data_view_name":"d","data_type":"String","column_name":"c"})"},
        {R"({"type":"HttpValueNode","params":{},"data_view_name":"d","data_type":"Int"})",
         "Error deserializing HttpValueNode: missing field `column_name`"},
        {R"({"type":"HttpValueNode","params":{},"data_view_name":"d","data_type":"Int","column_name":null})",
         "Error deserializing HttpValueNode: invalid type: null, expected a string"},
        {R"({"type":"HttpValueNode","params":[],"data_view_name":"d","data_type":"Int","column_name":"c"})",
         "Error deserializing HttpValueNode: invalid type: sequence, expected a map"},
    });
    // Unlike Union, this kind may leave its trailing optional field out of an array: three
    // elements suffice. The std::string on the right makes the comparison one of text, not of two
    // pointers.
    EXPECT_EQ(read_on<SqlValueNode>(Path::Tree, R"(["p","d","Int"])") ? "ok" : "failed",
              std::string("ok"));
    // Two elements are below the minimum of three, yet the message still gives the full count of
    // four fields.
    EXPECT_EQ(message_on<SqlValueNode>(Path::Tree, R"(["p","d"])"),
              "invalid length 2, expected struct SqlValueNode with 4 elements");
    EXPECT_EQ(message_on<SqlValueNode>(Path::Tree, R"(["p","d","Int",null,1])"),
              "invalid length 5, expected fewer elements in array");
    // The leniency shown for SqlValueNode does not extend here: four of five elements are refused,
    // and the next check passes only because it adds an explicit null.
    EXPECT_EQ(message_on<GraphQlArrayParam>(Path::Tree, R"(["p","v","d","Int"])"),
              "invalid length 4, expected struct GraphQlArrayParam with 5 elements");
    EXPECT_EQ(message_on<GraphQlArrayParam>(Path::Tree, R"(["p","v","d","Int",null])"), "ok");
    // The missing fourth element is column_name, which this kind requires.
    EXPECT_EQ(message_on<HttpValueNode>(Path::Tree, R"([{},"d","Int"])"),
              "invalid length 3, expected struct HttpValueNode with 4 elements");
}

TEST(KindsSourceColumns, DeliveredColumnAndIntoNode) {
    SqlValueNode sql{"p", DataViewName("d"), DataType::Int, std::nullopt};
    // With no column name set, the name of the node itself is used.
    EXPECT_EQ(sql.delivered_column(NodeName("n")).text(), "n");
    sql.set_column_name(ColumnName("c"));
    // A column name that has been set takes precedence over the node name passed in.
    EXPECT_EQ(sql.delivered_column(NodeName("n")).text(), "c");
    HttpValueNode http{{}, DataViewName("d"), DataType::Int, ColumnName("c")};
    EXPECT_EQ(http.delivered_column(NodeName("n")).text(), "c");
    // The spec is moved into the node, so http must not be relied on after this call.
    Node node = into_node(std::move(http), NodeName("n"));
    EXPECT_EQ(
        json(node),
        R"({"name":"n","spec":{"type":"HttpValueNode","params":{},"data_view_name":"d","data_type":"Int","column_name":"c"}})");
}

TEST(KindsGroupByDerived, ReadAndWrite) {
    // A wrong type is reported ahead of a missing field: column_name 5 is refused although the
    // required rule_set is absent too. A null depend_on is not taken as an empty list. GroupBy has
    // no default for filter, so even a group without a condition must say "True".
    check({
        {R"({"type":"GroupBy","attributes":[],"value_nodes":[],"filter":"True"})",
         R"({"type":"GroupBy","attributes":[],"value_nodes":[],"filter":"True"})"},
        {R"({"type":"GroupBy","attributes":[],"value_nodes":[]})",
         "Error deserializing GroupBy: missing field `filter`"},
        {R"({"type":"GroupBy"})", "Error deserializing GroupBy: missing field `attributes`"},
        {R"({"type":"GroupBy","attributes":"a","value_nodes":[],"filter":"True"})",
         "Error deserializing GroupBy: invalid type: string \"a\", expected a sequence"},
        {R"({"type":"DerivedNode","depend_on":null,"rule_set":5})",
         "Error deserializing DerivedNode: invalid type: null, expected a sequence"},
        {R"({"type":"DerivedNode","column_name":5})",
         "Error deserializing DerivedNode: invalid type: integer `5`, expected a string"},
        {R"({"type":"DerivedNode","depend_on":[]})",
         "Error deserializing DerivedNode: missing field `rule_set`"},
    });
    // The two lists fill attributes and value_nodes, leaving no element for filter.
    EXPECT_EQ(message_on<GroupBy>(Path::Tree, "[[],[]]"),
              "invalid length 2, expected struct GroupBy with 3 elements");
    EXPECT_EQ(message_on<DerivedNode>(Path::Tree, "[]"),
              "invalid length 0, expected struct DerivedNode with 3 elements");
}

}  // namespace

namespace {

// Every kind's walk visits its references in the order the table builder re-points them.
TEST(KindsWalks, CollectReferencesInDeclarationOrder) {
    auto definition = read_on<DataViewDefinition>(
        Path::JsonText, zinth_test::data_file("data_view_all_kinds.json"));
    // The definition is dereferenced below, so a failed read must end the test here, with its
    // message shown.
    ASSERT_TRUE(definition) << definition.error();
    // Each entry pairs a node's name with its references as JSON. A reference is either a single
    // name or a pair of node and column. Repeats are kept, as "amount" twice under "orders" shows.
    // Entries are matched by index, so they must follow the order of local_nodes in the data file.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"price", "[]"},
        {"tags", "[]"},
        {"rate", "[]"},
        {"tier", R"([["orders","amount"]])"},
        {"joined", R"(["customer_id",["customers","id"]])"},
        {"split", R"(["amount",["orders","region"]])"},
        {"totals", R"([["orders","region"],["orders","amount"],"price","qty"])"},
        {"all", "[]"},
        {"orders", R"([["src","amount"],"region","amount","amount"])"},
        {"long", R"(["id","q1","q2",["t","q3"]])"},
    };
    // The loop indexes both lists with the same i, so unequal sizes must stop the test before it
    // starts. A node added to the data file needs an entry above.
    ASSERT_EQ(definition->local_nodes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Node& node = definition->local_nodes[i];
        EXPECT_EQ(node.name.text(), expected[i].first);
        // Two separate collectors are used because one shared by both walks could not show whether
        // each gives the same list.
        DependencyCollector first;
        DependencyCollector second;
        visit_refs(node.spec, first);
        visit_refs(node.spec, second);
        // Comparing the JSON text makes order and repeats count, not just which references occur.
        EXPECT_EQ(json(first.refs), expected[i].second) << node.name.text();
        // A second walk over the same spec must find the same references in the same order.
        EXPECT_EQ(first.refs, second.refs);
    }
}

TEST(KindsWalks, SwapperRepointsEveryReferenceAndKeepsColumns) {
    // The attributes hold both forms of reference: a single name, and a pair whose column has the
    // same name as the node to be swapped in.
    auto spec = read_on<NodeSpec>(
        Path::JsonText,
        R"({"type":"GroupBy","attributes":["amount",["orders","tbl_1"]],"value_nodes":[],"filter":"True"})");
    ASSERT_TRUE(spec) << spec.error();
    NodeRefSwapper swapper(NodeName("tbl_1"));
    // The walk changes the spec in place, so the same object is checked afterwards.
    visit_refs_mut(*spec, swapper);
    // Both references now point at tbl_1 and keep their column. "amount" becomes the pair
    // ["tbl_1","amount"], while ["orders","tbl_1"] shrinks to "tbl_1", because a column named like
    // its node is written as the single name.
    EXPECT_EQ(
        json(*spec),
        R"({"type":"GroupBy","attributes":[["tbl_1","amount"],"tbl_1"],"value_nodes":[],"filter":"True"})");
}

}  // namespace
