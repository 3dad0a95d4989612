/*
 * Checks the table-building DSL, mostly through the JSON of what it produces: generated names, the
 * merging done by build, the operations a builder appends, forks, and a table's output columns.
 * Builders are handed on by move: a Builder becomes a TableBuilder, a ForkBuilder takes that and
 * gives out branches, and union_into returns a TableBuilder whose build gives the node list. Tests
 * that expect generated names install a scripted random source, so those names depend on the order
 * of the draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "breakdown_support.hpp"
#include "node_test_support.hpp"
#include "zinth_client/dsl/dsl.hpp"
#include "zinth_client/dsl/expr.hpp"

namespace {

using namespace zinth_client;
using namespace zinth_client::dsl;
using zinth_test::json;

using zinth_test::CountingSource;

ValueNodeRef ref(std::string node, std::string column) {
    return ValueNodeRef{NodeName(std::move(node)), ColumnName(std::move(column))};
}

// Without a column the field stays unset, and the node then delivers the column named like itself.
Node sql_node(std::string name, std::optional<std::string> column, std::string view) {
    SqlValueNode sql{"select", DataViewName(std::move(view)), DataType::Int, std::nullopt};
    if (column) sql.column_name = ColumnName(*column);
    return into_node(std::move(sql), NodeName(std::move(name)));
}

// An index is the top six bits of a draw, so it ranges from 0 to 63 while the alphabet has 62
// characters. Here 62 and 63 are thrown away, then 0, 25, 26, 51, 52 and 61 give A, Z, a, z, 0 and
// 9, and 0x03FFFFFF gives A again because its top six bits are zero.
TEST(GenRandId, DrawsTopBitsAndRejectsTheTwoIndicesBeyondTheAlphabet) {
    std::vector<uint32_t> draws = {62u << 26, 0xFFFFFFFF, 0,         25u << 26, 26u << 26,
                                   51u << 26, 52u << 26,  61u << 26, 0x03FFFFFF};
    size_t at = 0;
    ScopedRandomSource scripted([&] { return draws.at(at++); });
    EXPECT_EQ(gen_rand_id("p"), "p@AZaz09A");
    // Nine draws for seven characters: a rejected index uses up a draw too.
    EXPECT_EQ(at, draws.size());
}

TEST(GenRandId, UnscriptedNamesHaveTheirShape) {
    std::string first = gen_rand_id("fork_");
    ASSERT_EQ(first.size(), 13u);
    EXPECT_TRUE(first.starts_with("fork_@")) << first;
    EXPECT_TRUE(std::all_of(first.begin() + 6, first.end(), [](unsigned char c) {
        return std::isalnum(c) != 0;
    })) << first;
    EXPECT_EQ(gen_rand_id("").size(), 8u);
    EXPECT_NE(gen_rand_id("fork_"), first);
}

std::string names(const std::vector<Node>& nodes) {
    std::string out;
    for (const Node& node : nodes) out += std::string(node.name.text()) + " ";
    return out;
}

TEST(TableBuilderBuild, RepeatedNamesKeepTheFirstNodeAndTheTableComesLast) {
    TableBuilder builder({}, Table{}, BranchId("T"));
    builder.nodes = {sql_node("A", "x", "d"), sql_node("B", "y", "d"), sql_node("A", "z", "e")};
    // Duplicates go by name alone: the second A reads another column of another view and is still
    // dropped.
    auto nodes = std::move(builder).build();
    EXPECT_EQ(names(nodes), "A B T ");
    EXPECT_EQ(
        json(nodes[0].spec),
        R"({"type":"SqlValueNode","sql_projection":"select","data_view_name":"d","data_type":"Int","column_name":"x"})");
    EXPECT_FALSE(nodes[2].metadata);

    // A node that already bears the table's name wins over the table, which comes last and is left
    // out.
    TableBuilder named_like_table({sql_node("T", "x", "d")}, Table{}, BranchId("T"));
    auto kept = std::move(named_like_table).build();
    EXPECT_EQ(names(kept), "T ");
    EXPECT_EQ(zinth_client::kind_name(kept[0].spec), "SqlValueNode");
}

TEST(TableBuilderBuild, SourceNodesOfOneColumnMergeIntoTheFirstAndReferencesFollow) {
    Table table;
    table.value_nodes = {ref("S2", "c"), ref("S3", "c"), ref("H", "c"), ref("other", "c")};
    // Nodes group by data view and delivered column. S1 and S2 both give c of d; H gives c too,
    // but from e, so it stays.
    std::vector<Node> nodes = {
        sql_node("S1", "c", "d"), sql_node("S2", "c", "d"), sql_node("S3", std::nullopt, "d"),
        into_node(HttpValueNode{{}, DataViewName("e"), DataType::Int, ColumnName("c")},
                  NodeName("H"))};
    // S3 delivers the column named like itself, so it joins no group.
    nodes[2].name = NodeName("c");
    // The table's reference has to follow the rename, or it would still name S3, which no node
    // bears any more.
    table.value_nodes[1] = ref("c", "c");
    nodes.push_back(
        Node{NodeName("U"), NodeSpec{Union{{NodeName("S2")}, std::nullopt}}, std::nullopt});
    nodes.push_back(Node{NodeName("F"), NodeSpec{Fork{{ref("S2", "c")}}}, std::nullopt});
    TableBuilder builder(std::move(nodes), std::move(table), BranchId("T"));
    auto built = std::move(builder).build();
    // S1, S2 and c (delivering column c of d) merge into S1; H reads another data view.
    EXPECT_EQ(names(built), "S1 H U F T ");
    // The Fork holds pairs of node and column, and its S2 becomes S1; the Union's plain input name
    // stays S2.
    EXPECT_EQ(json(built[2].spec), R"({"type":"Union","inputs":["S2"],"columns":null})");
    EXPECT_EQ(json(built[3].spec), R"({"type":"Fork","value_nodes":[["S1","c"]]})");
    // The first two references both end at S1 and are not collapsed into one. No node in the list
    // is named other, so that reference passes unchanged.
    EXPECT_EQ(
        json(built[4].spec),
        R"({"type":"Table","value_nodes":[["S1","c"],["S1","c"],["H","c"],["other","c"]],"table_operations":[]})");
}

TEST(TableBuilderBuild, ImplicitColumnNamesMergeAcrossKinds) {
    Node graphql =
        into_node(GraphQlArrayParam{"p", "v", DataViewName("d"), DataType::Int, ColumnName("x")},
                  NodeName("G"));
    // The SQL node has no column name and delivers x by its own name, so it shares column x of
    // view d with G. G is merged into it although it is of another kind.
    TableBuilder builder({sql_node("x", std::nullopt, "d"), std::move(graphql)},
                         Table{{ref("G", "x")}, {}}, BranchId("T"));
    auto built = std::move(builder).build();
    EXPECT_EQ(names(built), "x T ");
    // A reference whose node and column names are equal is written as one string.
    EXPECT_EQ(json(built[1].spec), R"({"type":"Table","value_nodes":["x"],"table_operations":[]})");
}

TEST(TableBuilderOps, DropSelectsTheRemainingOutputColumnsByName) {
    TableBuilder builder({}, Table{{ref("a", "x"), ref("b", "y")}, {}}, BranchId("T"));
    // A drop is stored as a Select of the columns that remain. One with nothing to remove still
    // appends its Select, so the three drop calls here give three operations that each keep y.
    builder.drop_in_place(ColumnName("x")).drop_in_place(ColumnName("missing"));
    builder.drop_many_in_place({});
    std::string ops = json(builder.table.table_operations);
    EXPECT_EQ(
        ops,
        R"([{"Select":[["y",{"Value":{"Node":"y"}}]]},{"Select":[["y",{"Value":{"Node":"y"}}]]},{"Select":[["y",{"Value":{"Node":"y"}}]]}])");
    TableBuilder empty({}, Table{}, BranchId("E"));
    empty.drop_many_in_place({"x"});
    EXPECT_EQ(json(empty.table.table_operations), R"([{"Select":[]}])");
}

TEST(TableBuilderOps, EachCallAppendsOneOperation) {
    TableBuilder builder({}, Table{}, BranchId("T"));
    builder = std::move(builder).with_column("a", col("x")).with_column("b", col("y"));
    builder.with_columns_in_place({{"c", col("x")}, {"d", col("x")}, {"e", col("x")}});
    // The pair is expression first, name second, the reverse of with_columns_in_place.
    builder.select_as_in_place({{col("x"), "f"}});
    ASSERT_EQ(builder.table.table_operations.size(), 4u);
    EXPECT_EQ(
        json(builder.table.table_operations[2]),
        R"({"WithColumns":[["c",{"Value":{"Node":"x"}}],["d",{"Value":{"Node":"x"}}],["e",{"Value":{"Node":"x"}}]]})");
    EXPECT_EQ(json(builder.table.table_operations[3]),
              R"({"Select":[["f",{"Value":{"Node":"x"}}]]})");
    TableBuilder same = std::move(builder).into_table_builder();
    EXPECT_EQ(same.branch_id.text(), "T");
    EXPECT_EQ(same.table.table_operations.size(), 4u);
}

TEST(Builders, DefaultTableBuilderAndEmptyBuilderDrawTheirNames) {
    // The source yields the letters in sequence, seven to a name, so the first name ends in
    // ABCDEFG and the next goes on at H.
    ScopedRandomSource scripted(CountingSource{});
    TableBuilder fresh;
    EXPECT_EQ(fresh.branch_id.text(), "default_uninit_table@ABCDEFG");
    TableBuilder table = Builder().to_table();
    EXPECT_EQ(table.branch_id.text(), "tbl_from_source_nodes_@HIJKLMN");
    EXPECT_TRUE(table.nodes.empty());
    EXPECT_EQ(json(table.table), R"({"value_nodes":[],"table_operations":[{"Select":[]}]})");
}

TEST(Builders, ForkWithoutBranchesIsTheParentAndWithOneBranchHasNoUnion) {
    ScopedRandomSource scripted(CountingSource{});
    TableBuilder parent({}, Table{{ref("n", "a")}, {}}, BranchId("P"));
    TableBuilder same = ForkBuilder(std::move(parent)).union_into();
    EXPECT_EQ(same.branch_id.text(), "P");

    TableBuilder parent2({}, Table{{ref("n", "a")}, {}}, BranchId("P"));
    ForkBuilder fork(std::move(parent2));
    // The first half of the test has used up A to G, so this fork's name starts at H; after Z the
    // letters go on with a.
    TableBuilder one = std::move(fork).add_branch().end_branch().union_into();
    // Draws: fork_@HIJKLMN, then the discarded table id, then the branch id.
    EXPECT_EQ(one.branch_id.text(), "fork_@HIJKLMNtable_branch_0_@VWXYZab");
    EXPECT_EQ(names(one.nodes), "P fork_@HIJKLMN ");
}

DerivedNode derived(std::string depends_on, std::string read) {
    DerivedNode node;
    node.rule_set.default_ = col(std::move(read));
    node.depend_on = {NodeName(std::move(depends_on))};
    return node;
}

// Derived columns follow the source nodes, each a derived node named from its column; the
// Select lists only the column mappings.
TEST(Builders, DerivedColumnsBecomeNodesThatTheTableReads) {
    ScopedRandomSource scripted(CountingSource{});
    TableBuilder table =
        Builder()
            .with_source_columns({ref("orders", "amount")})
            .with_source_node(ref("s1", "price"), sql_node("s1", "price", "prices"))
            .with_derived_column(ColumnName("total"), derived("s1", "price"))
            .with_derived_column(ColumnName("share"), derived("orders", "amount"))
            .to_table();
    // Draws: the two derived nodes' names in column order, then the branch id.
    EXPECT_EQ(names(table.nodes), "s1 total_@ABCDEFG share_@HIJKLMN ");
    EXPECT_EQ(table.branch_id.text(), "tbl_from_source_nodes_@OPQRSTU");
    EXPECT_EQ(
        json(table.nodes[1].spec),
        R"({"type":"DerivedNode","rule_set":{"rules":[],"default":{"Value":{"Node":"price"}}},"depend_on":["s1"],"column_name":null})");
    EXPECT_FALSE(table.nodes[1].metadata);
    EXPECT_EQ(kind_name(table.nodes[2].spec), "DerivedNode");
    EXPECT_FALSE(table.nodes[2].metadata);
    // Value nodes come in the order source columns, source nodes, derived columns. Of the four
    // here only amount, a source column, is in the Select.
    EXPECT_EQ(
        json(table.table),
        R"({"value_nodes":[["orders","amount"],["s1","price"],["total_@ABCDEFG","total"],["share_@HIJKLMN","share"]],"table_operations":[{"Select":[["amount",{"Value":{"Node":"amount"}}]]}]})");
}

// A table from source columns (two SQL nodes of one column among them), forked into two
// branches, one adding a column, united and built.
TEST(Builders, ComposedTableWithForkAndUnionGivesTheGoldenNodeList) {
    // The golden list contains generated names, so a stable match needs the counting source, and a
    // change in the number or order of draws changes those names.
    ScopedRandomSource scripted(CountingSource{});
    Builder source =
        Builder().with_source_columns({ref("orders", "amount"), ref("orders", "region")});
    source = std::move(source)
                 .with_source_node(ref("s1", "price"), sql_node("s1", "price", "prices"))
                 .with_source_node(ref("s2", "price"), sql_node("s2", "price", "prices"));
    TableBuilder first = std::move(source).to_table();
    ForkBuilder fork(std::move(first));
    // add_branch consumes the fork and end_branch gives it back, so fork may be used again only
    // after the assignment below.
    ForkBranchBuilder left = std::move(fork).add_branch();
    left.builder = std::move(left.builder).with_column("doubled", col("amount"));
    fork = std::move(left).end_branch();
    TableBuilder joined = std::move(fork).add_branch().end_branch().union_into();
    std::vector<Node> nodes = std::move(joined).build();
    EXPECT_EQ(codec::write_json_pretty(nodes) + "\n", zinth_test::data_file("dsl_fork_union.json"));
}

TEST(Outputs, FollowTheOperationsInOrder) {
    NodeName t("T");
    Table table{{ref("a", "x"), ref("b", "x"), ref("c", "y")}, {}};
    // Outputs bear the name passed in, not that of their source node, and x from a and from b
    // counts once.
    EXPECT_EQ(json(table.outputs(t)), R"([["T","x"],["T","y"]])");
    Table yx{{ref("a", "y"), ref("a", "x")}, {}};
    Table with_columns = yx;
    // The column y exists already: it leaves its place and is added at the end, which turns y, x
    // into x, y.
    with_columns.table_operations.push_back({table_op::WithColumns{{{ColumnName("y"), col("e")}}}});
    EXPECT_EQ(json(with_columns.outputs(t)), R"([["T","x"],["T","y"]])");
    Table row_number = yx;
    // A row number column is appended even when its name is taken, so x shows twice.
    row_number.table_operations.push_back({table_op::WithRowNumber{ColumnName("x"), std::nullopt}});
    EXPECT_EQ(json(row_number.outputs(t)), R"([["T","y"],["T","x"],["T","x"]])");
    Table select = yx;
    select.table_operations.push_back({table_op::Select{}});
    EXPECT_EQ(json(select.outputs(t)), "[]");
    Table sorted = yx;
    sorted.table_operations.push_back({table_op::Sort{}});
    sorted.table_operations.push_back({table_op::Limit{}});
    EXPECT_EQ(json(sorted.outputs(t)), R"([["T","y"],["T","x"]])");
}

}  // namespace

namespace {

TEST(ExpressionShorthands, BuildTheirExpressions) {
    using zinth_client::dsl::col;
    EXPECT_EQ(json(col("")), R"({"Value":{"Node":""}})");
    EXPECT_EQ(json(col("amount")), R"({"Value":{"Node":"amount"}})");
    // The first expression is a separate argument, so the resulting list has at least one element,
    // as the reader of Coalesce demands.
    EXPECT_EQ(json(coalesce(col("a"), {})), R"({"Coalesce":[{"Value":{"Node":"a"}}]})");
    EXPECT_EQ(json(concat_expressions_with_sep({}, ":", true)),
              R"({"StringConcat":{"expressions":[],"separator":":","ignore_nulls":true}})");
    EXPECT_EQ(
        json(concat_with_sep(col("a"), "-", false, {col("b")})),
        R"({"StringConcat":{"expressions":[{"Value":{"Node":"a"}},{"Value":{"Node":"b"}}],"separator":"-","ignore_nulls":false}})");
    EXPECT_EQ(
        json(over_with_options(col("a"), std::nullopt, std::nullopt)),
        R"({"Over":{"input":{"Value":{"Node":"a"}},"partition_by":null,"order_by":null,"options":"GroupsToRows"}})");
}

}  // namespace
