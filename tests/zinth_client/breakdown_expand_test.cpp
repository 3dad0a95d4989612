// The expansion of a breakdown into builtin nodes: the level tables of both paths, the tree
// assembly, and the node lists that expand_group returns. Generated names come from a
// scripted random source, so whole node lists can be compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "breakdown_support.hpp"
#include "node_test_support.hpp"
#include "zinth_client/dsl/gen_rand_id.hpp"
#include "zinth_client/node.hpp"
#include "zinth_client/node_group_builders/breakdown/api.hpp"
#include "zinth_client/node_group_builders/breakdown/expansion.hpp"

namespace {

using namespace zinth_client;
using namespace zinth_client::node_group_builders::breakdown;
using zinth_test::breakdown;
using zinth_test::CountingSource;
using zinth_test::json;
using zinth_test::operation_names;
using zinth_test::Strings;

// The scripted source is in force for the length of this call, and a new one starts at A each
// time, so two calls with the same text give the same names. It has to be set before expand_group
// runs, because the names are drawn there.
std::vector<Node> expand(const std::string& text, const std::string& name = "sales") {
    dsl::ScopedRandomSource scripted(CountingSource{});
    return breakdown(text).expand_group(NodeName(name));
}

// std::get throws for a node of another kind, so a wrong index ends the test with an exception
// instead of reading something else. The result is a reference into the node, which must stay
// alive while it is used.
const Table& table_of(const Node& node) {
    return *std::get<codec::Box<Table>>(node.spec.value);
}

// Drops the node part of each reference but keeps order and duplicates. Two references to x give x
// twice, which the tests on repeated columns rely on.
Strings columns_of(const std::vector<ValueNodeRef>& refs) {
    Strings out;
    for (const ValueNodeRef& ref : refs) out.emplace_back(ref.column.text());
    return out;
}

// The output columns of a table node.
Strings outputs(const Node& node) {
    return columns_of(table_of(node).outputs(node.name));
}

// Copies the texts, so the list does not depend on the nodes afterwards, and keeps the order of
// the node list for comparison position by position.
Strings names(const std::vector<Node>& nodes) {
    Strings out;
    for (const Node& node : nodes) out.emplace_back(node.name.text());
    return out;
}

Strings kinds(const std::vector<Node>& nodes) {
    Strings out;
    for (const Node& node : nodes) out.emplace_back(kind_name(node.spec));
    return out;
}

// std::count returns a signed number; the cast lets it be compared with unsigned literals such as
// 1u without a sign mismatch.
size_t count_of(const Strings& values, const std::string& value) {
    return static_cast<size_t>(std::count(values.begin(), values.end(), value));
}

// The order in which the grouping path writes its level columns, after the aggregates. The
// partitioned path gives the same five in byte order, so its tests spell out a list of their own.
const Strings LEVEL_COLUMNS = {"LEVEL_VALUE", "LEVEL_NAME", "NODE_ID", "PARENT_NODE_ID",
                               "NODE_NAME"};

// Takes the first list by value, so a list the caller still needs, such as LEVEL_COLUMNS, is left
// unchanged.
Strings concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Node "sales", one attribute region of src, the sum of amount of src, no level operations.
const std::string ONE_ATTRIBUTE =
    R"({"attributes":[["src","region"]],"value_nodes":[{"Sum":["src","amount"]}],"filter":"True"})";

// The data does not run through the list from front to back. It goes from the input (10) and its
// fork (11) through the branches (4, 7) into the group-bys (3, 6), the level tables (5, 8) and the
// union (9), then through the tree table (12), its fork (13), the two join sides (0, 1) and the
// join (2) to the result (14). The indexes below are these positions.
TEST(BreakdownExpand, OneAttributeGivesItsFifteenNodesInOrder) {
    auto nodes = expand(ONE_ATTRIBUTE);
    // The random parts follow the order of the draws: A, B, C, ... in turn.
    const Strings expected_names = {
        "fork_@QRSTUVWtable_branch_0_@efghijk",
        "fork_@QRSTUVWtable_branch_1_@stuvwxy",
        "join_fork_@QRSTUVWtable_branch_0_@efghijk_fork_@QRSTUVWtable_branch_1_@stuvwxy@z012345",
        "group_by@jklmnop",
        "brk_fork_sales_@OPQRSTUtable_branch_0_@cdefghi",
        "brk_with_derived_sales_lvl0_@456789A",
        "group_by@PQRSTUV",
        "brk_fork_sales_@OPQRSTUtable_branch_1_@IJKLMNO",
        "brk_with_derived_sales_lvl1_@klmnopq",
        "union_@rstuvwx",
        "brk_input_sales_@HIJKLMN",
        "brk_fork_sales_@OPQRSTU",
        "table_@yz01234",
        "fork_@QRSTUVW",
        "sales",
    };
    // Ends the test on a mismatch, because the checks below index up to nodes[14]. A drawn part
    // has seven characters, taken in turn from A to Z, a to z and 0 to 9, then from A again: the
    // input has HIJKLMN, its fork OPQRSTU, and 456789A has wrapped around. One draw more or less
    // in the expansion shifts the names drawn after it.
    ASSERT_EQ(names(nodes), expected_names);
    EXPECT_EQ(kinds(nodes),
              (Strings{"Table", "Table", "Join", "GroupBy", "Table", "Table", "GroupBy", "Table",
                       "Table", "Union", "Table", "Fork", "Table", "Fork", "Table"}));
    for (const Node& node : nodes) EXPECT_FALSE(node.metadata) << node.name.text();

    // The input table reads the source columns and selects each under its own name.
    const Node& input = nodes[10];
    // In this JSON a reference whose node and column texts are equal is written as one text. So
    // region in the Select is the table's own column, while the pair of src and region points at
    // another node.
    EXPECT_EQ(json(input.spec),
              R"({"type":"Table","value_nodes":[["src","region"],["src","amount"]],)"
              R"("table_operations":[{"Select":[["region",{"Value":{"Node":"region"}}],)"
              R"(["amount",{"Value":{"Node":"amount"}}]]}]})");
    EXPECT_EQ(json(nodes[11].spec),
              R"({"type":"Fork","value_nodes":[["brk_input_sales_@HIJKLMN","region"],)"
              R"(["brk_input_sales_@HIJKLMN","amount"]]})");

    // Level 0: a group-by without attributes over branch 0; level 1 groups by region.
    EXPECT_EQ(json(nodes[3].spec),
              R"({"type":"GroupBy","attributes":[],"value_nodes":[{"Sum":)"
              R"(["brk_fork_sales_@OPQRSTUtable_branch_0_@cdefghi","amount"]}],"filter":"True"})");
    // src is gone from the references: attribute and aggregate both read the branch table that
    // stands between the fork and this group-by.
    EXPECT_EQ(
        json(nodes[6].spec),
        R"({"type":"GroupBy","attributes":[["brk_fork_sales_@OPQRSTUtable_branch_1_@IJKLMNO",)"
        R"("region"]],"value_nodes":[{"Sum":["brk_fork_sales_@OPQRSTUtable_branch_1_@IJKLMNO",)"
        R"("amount"]}],"filter":"True"})");
    // Both branch tables pass on the full set of forked columns, even branch 0, whose group-by
    // reads amount alone.
    for (size_t branch : {4u, 7u}) EXPECT_EQ(outputs(nodes[branch]), (Strings{"region", "amount"}));
    const Strings level_outputs = concat({"amount"}, LEVEL_COLUMNS);
    // Level 0 has no attribute to read, while level 1 reads region for its sort and its names. The
    // closing Select drops region again, so both inputs of the union have the same columns.
    EXPECT_EQ(columns_of(table_of(nodes[5]).value_nodes), Strings{"amount"});
    EXPECT_EQ(operation_names(table_of(nodes[5])), (Strings{"WithColumns", "Select"}));
    EXPECT_EQ(outputs(nodes[5]), level_outputs);
    EXPECT_EQ(columns_of(table_of(nodes[8]).value_nodes), (Strings{"region", "amount"}));
    EXPECT_EQ(operation_names(table_of(nodes[8])), (Strings{"Sort", "WithColumns", "Select"}));
    // This sort matters later: the row number in the tree table has no order_by of its own, so the
    // order of siblings comes from the order of the rows.
    EXPECT_EQ(
        json(table_of(nodes[8]).table_operations[0]),
        R"({"Sort":[{"by":{"Value":{"Node":"region"}},"descending":false,"nulls_last":true}]})");
    EXPECT_EQ(outputs(nodes[8]), level_outputs);
    EXPECT_EQ(json(nodes[9].spec),
              R"({"type":"Union","inputs":["brk_with_derived_sales_lvl0_@456789A",)"
              R"("brk_with_derived_sales_lvl1_@klmnopq"],"columns":null})");

    // The tree table numbers the nodes, then one pass fetches the parent's number.
    EXPECT_EQ(outputs(nodes[12]), concat(level_outputs, {"NODE_ORDER", "TMP_PARENT_@CDEFGHI"}));
    // The window is partitioned by the parent id and starts at 1, so siblings count 1, 2, 3 and
    // the count starts again under another parent. The root, alone under a null parent, gets 1.
    EXPECT_EQ(json(table_of(nodes[12]).table_operations[0]),
              R"({"WithColumns":[["NODE_ORDER",{"Over":{"input":{"RowNumber":{"offset":1}},)"
              R"("partition_by":[{"Value":{"Node":"PARENT_NODE_ID"}}],"order_by":null,)"
              R"("options":"GroupsToRows"}}]]})");
    // The left side of the join carries the full tree table. The right side is cut down to id,
    // parent id and order under names of their own, so the join puts the parent's values beside
    // the row's own.
    EXPECT_EQ(outputs(nodes[0]), outputs(nodes[12]));
    EXPECT_EQ(outputs(nodes[1]),
              (Strings{"JOINED_NODE_ID_@JKLMNOP", "JOINED_PARENT_ID_@56789AB", "NODE_ORDER_1"}));
    // A left join keeps the root, which has no parent row to match; its fetched columns are null.
    // An inner join would drop it from the result.
    EXPECT_EQ(json(nodes[2].spec),
              R"({"type":"Join","left":"fork_@QRSTUVWtable_branch_0_@efghijk",)"
              R"("right":"fork_@QRSTUVWtable_branch_1_@stuvwxy","join_mode":"Left",)"
              R"("join_on":[[{"Value":{"Node":"TMP_PARENT_@CDEFGHI"}},)"
              R"({"Value":{"Node":"JOINED_NODE_ID_@JKLMNOP"}}]],"suffix":"_right",)"
              R"("left_branch_name":null,"right_branch_name":null})");

    const Table& result = table_of(nodes[14]);
    EXPECT_EQ(columns_of(result.value_nodes),
              concat(outputs(nodes[0]),
                     {"JOINED_NODE_ID_@JKLMNOP", "JOINED_PARENT_ID_@56789AB", "NODE_ORDER_1"}));
    // The last Select removes the helpers: TMP_PARENT, both JOINED columns and NODE_ORDER_1 are
    // read above but missing from the outputs checked at the end.
    EXPECT_EQ(operation_names(result), (Strings{"WithColumns", "Select", "WithColumns", "Select"}));
    // The parent's order comes first, so the second region under the root has the path 1.2. For
    // the root NODE_ORDER_1 is null and is skipped, which leaves 1 rather than a null path.
    EXPECT_EQ(json(result.table_operations[2]),
              R"({"WithColumns":[["NODE_ORDER_PATH",{"StringConcat":{"expressions":[)"
              R"({"Value":{"Node":"NODE_ORDER_1"}},{"Value":{"Node":"NODE_ORDER"}}],)"
              R"("separator":".","ignore_nulls":true}}]]})");
    EXPECT_EQ(outputs(nodes[14]), concat(level_outputs, {"NODE_ORDER", "NODE_ORDER_PATH"}));
}

// Three levels with a sort on level 1, a filter on level 2 and a limit on level 3.
const std::string THREE_LEVELS = R"({
  "attributes": ["region", "city", "product"],
  "value_nodes": [{"Sum": "amount"}, {"Avg": "price"}],
  "filter": {"Greater": [{"Value": {"Node": "amount"}}, {"Value": {"Int": 0}}]},
  "level_operations": [
    [{"start": 1, "end": 2},
     {"Sort": [{"by": {"Value": {"Node": "amount"}}, "descending": true, "nulls_last": true}]}],
    [{"start": 2, "end": 3},
     {"Filter": {"Greater": [{"Value": {"Node": "amount"}}, {"Value": {"Int": 100}}]}}],
    [{"start": 3, "end": 4}, {"Limit": {"offset": 1, "limit": 2}}]
  ]
})";

TEST(BreakdownExpand, ThreeLevelsWithOperationsGiveTheGoldenNodeList) {
    auto nodes = expand(THREE_LEVELS);
    std::string golden = zinth_test::data_file("breakdown_three_levels.json");
    // The text is compared as a whole, so a change in the order of draws, fields or nodes shows up
    // here. The golden file ends in a line break that the writer does not produce, so one is
    // added.
    EXPECT_EQ(codec::write_json_pretty(nodes) + "\n", golden);

    // The golden is a node list of the model as the engine reads it.
    auto back = zinth_test::read_on<std::vector<Node>>(codec::Path::JsonText, golden);
    // Stops on a read error, since the next check dereferences the result. That check then shows
    // that nothing is lost between writing and reading.
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(json(*back), json(nodes));
}

// On this path the input table does the work on the detail rows: it computes the columns of a
// level, applies that level's operation and goes on to the level above. A sum at level 2 is
// therefore taken over the rows that the limit at level 3 has left.
TEST(BreakdownExpand, PartitionedPathAppliesEachOperationAtItsLevelDeepestFirst) {
    auto nodes = expand(THREE_LEVELS);
    // Found by its prefix, because a drawn part follows it.
    auto input = std::find_if(nodes.begin(), nodes.end(), [](const Node& node) {
        return node.name.text().starts_with("brk_input_sales_@");
    });
    ASSERT_NE(input, nodes.end());
    const Table& detail = table_of(*input);
    // The checks below use positions in this list, counted from 0: 6 is the filter of the limit, 9
    // the filter of level 2 and 11 the sort of level 1.
    EXPECT_EQ(operation_names(detail),
              (Strings{"Select", "Filter",  // input, filter
                       "WithColumns", "WithRowNumber", "WithColumns", "WithColumns", "Filter",
                       "Select",                 // level 3, limit
                       "WithColumns", "Filter",  // level 2
                       "WithColumns", "Sort",    // level 1
                       "WithColumns"}));         // level 0
    // Each operation reads the temporaries of its own level.
    EXPECT_EQ(json(detail.table_operations[9]),
              R"({"Filter":{"Greater":[{"Value":{"Node":"LEVEL_2_amount_@OPQRSTU"}},)"
              R"({"Value":{"Int":100}}]}})");
    EXPECT_EQ(json(detail.table_operations[11]),
              R"({"Sort":[{"by":{"Value":{"Node":"LEVEL_1_amount_@OPQRSTU"}},"descending":true,)"
              R"("nulls_last":true}]})");
    // Offset 1 and limit 2 keep the ranks above 1 and below 1 + 2 + 1 = 4, that is the second and
    // third product under each city.
    EXPECT_EQ(json(detail.table_operations[6]),
              R"({"Filter":{"And":[{"Greater":[{"Value":{"Node":"BRK_LIMIT_group_rank@jklmnop"}},)"
              R"({"Value":{"Int":1}}]},{"Less":[{"Value":{"Node":"BRK_LIMIT_group_rank@jklmnop"}},)"
              R"({"Value":{"Int":4}}]}]}})");

    // Four level tables, no group-by; each keeps one row per node of its level.
    EXPECT_EQ(count_of(kinds(nodes), "GroupBy"), 0u);
    // Byte order puts capitals before small letters, so these aggregates follow the level columns,
    // while on the grouping path they come first.
    const Strings level_table = {"LEVEL_NAME",     "LEVEL_VALUE", "NODE_ID", "NODE_NAME",
                                 "PARENT_NODE_ID", "amount",      "price"};
    size_t levels = 0;
    for (const Node& node : nodes) {
        // The prefix holds the drawn id of this fork, which keeps out the branch tables of the
        // join passes, since those start with fork_@ too. Both this prefix and the helper name
        // @xyz0123 below change when the order of the draws changes.
        if (!node.name.text().starts_with("fork_@qrstuvwtable_branch_")) continue;
        const Table& level = table_of(node);
        EXPECT_EQ(operation_names(level),
                  (Strings{"Select", "Filter", "WithColumns", "Filter", "Select", "Select"}));
        // Expects the branches in the order of their levels: the first matching table filters for
        // level 0, the fourth for level 3.
        EXPECT_EQ(json(level.table_operations[1]),
                  R"({"Filter":{"Equals":[{"Value":{"Node":"LEVEL_)" + std::to_string(levels) +
                      R"(_LEVEL_VALUE_@OPQRSTU"}},{"Value":{"Int":)" + std::to_string(levels) +
                      R"(}},false]}})");
        // The Select before the last one drops the row number again.
        for (const auto& [column, expression] :
             std::get<table_op::Select>(level.table_operations[4].value).columns)
            EXPECT_NE(column.text(), "@xyz0123");
        EXPECT_EQ(outputs(node), level_table);
        ++levels;
    }
    // Without this count the loop would pass even if no name matched the prefix.
    EXPECT_EQ(levels, 4u);
    EXPECT_EQ(outputs(nodes.back()), concat(level_table, {"NODE_ORDER", "NODE_ORDER_PATH"}));
}

// What both paths share, for breakdowns of 0, 1 and 3 attributes.
TEST(BreakdownExpand, TreeAssemblyRunsOnePassPerLevelBelowTheRootAndLeavesNoTemporary) {
    // passes is the number of joins expected. It follows the attributes, one for each level below
    // the root, but is 1 even without attributes, where there is no such level.
    struct Case {
        std::string attributes;
        size_t passes;
    };
    const std::vector<Case> cases = {{"[]", 1}, {R"(["a"])", 1}, {R"(["a","b","c"])", 3}};
    // A limit without offset and limit appends no operation, yet the list of level operations is
    // no longer empty, and that selects the partitioned path. So the same tree assembly is checked
    // over both kinds of level tables.
    const std::vector<std::pair<std::string, Strings>> paths = {
        {"[]", concat({"s", "w"}, LEVEL_COLUMNS)},
        {R"([[null,{"Limit":{}}]])",
         {"LEVEL_NAME", "LEVEL_VALUE", "NODE_ID", "NODE_NAME", "PARENT_NODE_ID", "s", "w"}},
    };
    for (const auto& c : cases) {
        for (const auto& [operations, level_columns] : paths) {
            // The weight q is in neither list of expected columns: a weighted aggregate is named
            // after its value column, here w.
            std::string text =
                R"({"attributes":)" + c.attributes +
                R"(,"value_nodes":[{"Sum":"s"},{"WeightedSum":{"value":"w","weight":"q"}}],)"
                R"("filter":"True","level_operations":)" +
                operations + "}";
            SCOPED_TRACE(text);
            auto nodes = expand(text, "tree");
            Strings node_kinds = kinds(nodes);
            EXPECT_EQ(count_of(node_kinds, "Join"), c.passes);
            // passes + 1 counts the root as well, so three attributes give four levels. Without
            // attributes passes is still 1, and the sum would give 2 for the single root level.
            size_t levels = c.attributes == "[]" ? 1 : c.passes + 1;
            EXPECT_EQ(count_of(node_kinds, "GroupBy"), operations == "[]" ? levels : 0u);
            // A union needs at least two level tables, so the root alone has none.
            EXPECT_EQ(count_of(node_kinds, "Union"), levels > 1 ? 1u : 0u);

            ASSERT_EQ(nodes.back().name.text(), "tree");
            EXPECT_EQ(outputs(nodes.back()),
                      concat(level_columns, {"NODE_ORDER", "NODE_ORDER_PATH"}));

            // The path joins the order of every pass, the farthest ancestor first.
            Strings path_parts;
            // Counts down to 1 and stops at 0, so the unsigned index does not wrap. Three passes
            // give NODE_ORDER_3, NODE_ORDER_2, NODE_ORDER_1 and then the node's own NODE_ORDER.
            for (size_t i = c.passes; i >= 1; --i)
                path_parts.push_back("NODE_ORDER_" + std::to_string(i));
            path_parts.push_back("NODE_ORDER");
            const Table& result = table_of(nodes.back());
            // The path is written just before the closing Select, so it is the second operation
            // from the end. Both at and std::get throw if the list is too short or the operation
            // is of another kind.
            const auto& with_path = std::get<table_op::WithColumns>(
                result.table_operations.at(result.table_operations.size() - 2).value);
            ASSERT_EQ(with_path.columns.size(), 1u);
            EXPECT_EQ(with_path.columns[0].first.text(), "NODE_ORDER_PATH");
            const auto& concat_expr =
                std::get<expression::StringConcat>(with_path.columns[0].second.value);
            Strings read;
            for (const Expression& part : concat_expr.expressions) {
                // Unwraps layer by layer: the expression must be a value, the value must be a node
                // reference, and of that reference the column is taken.
                const auto& ref =
                    std::get<literal::Node>(std::get<expression::Value>(part.value).value.value)
                        .value;
                read.emplace_back(ref.column.text());
            }
            EXPECT_EQ(read, path_parts);
            EXPECT_EQ(concat_expr.separator, ".");
            // Nodes near the root have fewer ancestors than there are passes. With three passes a
            // level 1 node has nulls for NODE_ORDER_2 and NODE_ORDER_3, and skipping them gives a
            // path such as 1.2.
            EXPECT_TRUE(concat_expr.ignore_nulls);

            // Every node under its own name.
            Strings all = names(nodes);
            // A set drops repeated names, so equal sizes mean that no name occurs twice.
            EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
        }
    }
}

TEST(BreakdownExpand, BuilderHoldsOneLevelPerAttributeAndTheRootWithTheirGroupColumns) {
    // The range 9 to 9 is empty and the sort has no keys, so the second case changes no level but
    // still puts an entry into the level operations.
    for (const std::string& operations :
         {std::string("[]"), std::string(R"([[[9,9],{"Sort":[]}]])")}) {
        SCOPED_TRACE(operations);
        Breakdown b = breakdown(
            R"({"attributes":[["n","a"],["n","b"]],"value_nodes":[{"Sum":"x"},{"Median":"x"}],)"
            R"("filter":"True","node_id_separator":"","level_operations":)" +
            operations + "}");
        BreakdownBuilder builder = to_breakdown_builder(b, NodeName("t"));
        // Must hold before the loop and the checks below index levels 0 to 2.
        ASSERT_EQ(builder.levels.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            // Level k groups by the first k attributes, so the root has none and level 2 has a and
            // b.
            EXPECT_EQ(builder.levels[k].group_columns.size(), k);
            EXPECT_EQ(operation_names(builder.levels[k].table.table).back(), "Select");
        }
        EXPECT_EQ(builder.levels[2].group_columns[1].text(), "b");
        // The fork reads the source columns (and, partitioned, every level's temporaries).
        Strings forked = columns_of(builder.fork_outputs);
        EXPECT_EQ(Strings(forked.begin(), forked.begin() + 4), (Strings{"a", "b", "x", "x"}));
        // x is forked once per aggregation, which makes four source columns. On the partitioned
        // path three levels add six temporaries each, the five level columns and one for x, giving
        // 4 + 18 = 22.
        EXPECT_EQ(forked.size(), operations == "[]" ? 4u : 4u + 3 * 6);
        EXPECT_EQ(builder.aggregation_columns.size(), 2u);
        EXPECT_TRUE(builder.constant_columns.empty());
        EXPECT_EQ(builder.node_name.text(), "t");
        // A range that selects no level still takes the partitioned path.
        const Strings level_columns = operations == "[]"
                                          ? concat({"x", "x"}, LEVEL_COLUMNS)
                                          : Strings{"LEVEL_NAME", "LEVEL_VALUE",    "NODE_ID",
                                                    "NODE_NAME",  "PARENT_NODE_ID", "x"};
        // The grouping path outputs x twice, once per aggregation. On the partitioned path the
        // level columns are keyed by name, so the two aggregations end up in one x.
        dsl::TableBuilder& level1 = builder.levels[1].table;
        EXPECT_EQ(columns_of(level1.table.outputs(NodeName::from(level1.branch_id))),
                  level_columns);
        EXPECT_TRUE(
            builder.fork_id.text().starts_with(operations == "[]" ? "brk_fork_t_@" : "fork_@"));
    }
}

TEST(BreakdownExpand, GroupingPathCarriesTheFilterAndWeightedReferencesIntoEveryGroupBy) {
    // No level operations are given, so this takes the grouping path, where the filter belongs to
    // the group-bys and not to the input table.
    auto nodes = expand(
        R"({"attributes":[["geo","region"]],)"
        R"("value_nodes":[{"WeightedAvg":{"value":["f","price"],"weight":["f","qty"]}}],)"
        R"("filter":{"IsEmpty":{"Value":{"Node":["geo","city"]}}},"node_id_separator":"/"})");
    // Source columns: the attribute, value then weight, then the filter's reference.
    auto input = std::find_if(nodes.begin(), nodes.end(), [](const Node& node) {
        return node.name.text().starts_with("brk_input_sales_@");
    });
    ASSERT_NE(input, nodes.end());
    // geo.city is neither grouped nor aggregated. It has to be read here because the group-bys
    // filter on it and see just what the input and its fork pass on.
    EXPECT_EQ(json(table_of(*input).value_nodes),
              R"([["geo","region"],["f","price"],["f","qty"],["geo","city"]])");
    EXPECT_EQ(operation_names(table_of(*input)), Strings{"Select"});

    size_t group_bys = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (kind_name(nodes[i].spec) != "GroupBy") continue;
        // Relies on the order of the list, in which a group-by is directly followed by the branch
        // table it reads.
        const std::string branch(nodes[i + 1].name.text());
        const auto& group_by = *std::get<codec::Box<GroupBy>>(nodes[i].spec.value);
        // Both references of the weighted aggregate move from f to the branch. One that kept f
        // would point past the fork.
        EXPECT_EQ(json(group_by.value_nodes), R"([{"WeightedAvg":{"value":[")" + branch +
                                                  R"(","price"],"weight":[")" + branch +
                                                  R"(","qty"]}}])");
        EXPECT_EQ(json(group_by.filter),
                  R"({"IsEmpty":{"Value":{"Node":[")" + branch + R"(","city"]}}})");
        ++group_bys;
    }
    // One group-by for the root and one for region. The count also shows that the loop found
    // something to check.
    EXPECT_EQ(group_bys, 2u);
    // The weight names no column; the separator reaches the node ids.
    EXPECT_EQ(outputs(nodes.back()),
              concat(concat({"price"}, LEVEL_COLUMNS), {"NODE_ORDER", "NODE_ORDER_PATH"}));
    // ignore_nulls with true picks out the node ids: parent ids use the same separator with false,
    // and the order path uses a dot.
    EXPECT_NE(json(nodes).find(R"("separator":"/","ignore_nulls":true)"), std::string::npos);
}

// parts must already be JSON, with commas between its expressions. The separator goes in as it
// stands, so a caller would have to escape one that JSON cannot hold directly, such as a quote.
std::string concat_of(const std::string& parts, const std::string& separator, bool ignore_nulls) {
    return R"({"StringConcat":{"expressions":[)" + parts + R"(],"separator":")" + separator +
           R"(","ignore_nulls":)" + (ignore_nulls ? "true" : "false") + "}}";
}

// Each level table of the grouping path computes the level columns of its own level: the
// level number, the name of its last attribute, the id over its attributes, the id of the
// level above as parent and the value of its last attribute as node name.
TEST(BreakdownExpand, GroupingPathGivesEachLevelTheLevelColumnsOfThatLevel) {
    const std::string root = R"({"Value":{"String":"root"}})";
    const std::string region =
        R"({"Coalesce":[{"Value":{"Node":"region"}},{"Value":{"String":"NULL"}}]})";
    const std::string city =
        R"({"Coalesce":[{"Value":{"Node":"city"}},{"Value":{"String":"NULL"}}]})";
    struct Level {
        std::string value, name, id, parent, node_name;
    };
    // For region EU and city Rome the last row means id root/EU/Rome, parent root/EU and name
    // Rome. A parent id has the same parts and separator as the id one level up, because the tree
    // is joined on these texts. The root's parent is a lone null with nulls not ignored, so it
    // stays null and matches no node.
    const Level expected[] = {
        {R"({"Value":{"Int":0}})", R"({"Value":{"String":"totals"}})", concat_of(root, "/", true),
         concat_of(R"({"Value":{"Null":"String"}})", "/", false), root},
        {R"({"Value":{"Int":1}})", R"({"Value":{"String":"region"}})",
         concat_of(root + "," + region, "/", true), concat_of(root, "/", false),
         concat_of(region + R"(,{"Value":{"String":""}})", "", false)},
        {R"({"Value":{"Int":2}})", R"({"Value":{"String":"city"}})",
         concat_of(root + "," + region + "," + city, "/", true),
         concat_of(root + "," + region, "/", false),
         concat_of(city + R"(,{"Value":{"String":""}})", "", false)},
    };
    Breakdown b = breakdown(
        R"({"attributes":[["src","region"],["src","city"]],"value_nodes":[{"Sum":["src","amount"]}],)"
        R"("filter":"True","node_id_separator":"/"})");
    dsl::ScopedRandomSource scripted(CountingSource{});
    BreakdownBuilder builder = to_breakdown_builder(b, NodeName("sales"));
    ASSERT_EQ(builder.levels.size(), std::size(expected));
    for (size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        const Table& level = builder.levels[k].table.table;
        const Strings operations = operation_names(level);
        EXPECT_EQ(operations, k == 0 ? (Strings{"WithColumns", "Select"})
                                     : (Strings{"Sort", "WithColumns", "Select"}));
        const Level& e = expected[k];
        // The WithColumns comes right before the closing Select, so size - 2 finds it at index 0
        // for the root and at index 1 for the deeper levels.
        EXPECT_EQ(json(level.table_operations.at(operations.size() - 2)),
                  R"({"WithColumns":[["LEVEL_VALUE",)" + e.value + R"(],["LEVEL_NAME",)" + e.name +
                      R"(],["NODE_ID",)" + e.id + R"(],["PARENT_NODE_ID",)" + e.parent +
                      R"(],["NODE_NAME",)" + e.node_name + "]]}");
        EXPECT_TRUE(builder.levels[k].table.branch_id.text().starts_with(
            "brk_with_derived_sales_lvl" + std::to_string(k) + "_@"));
    }
}

// The partitioned path filters the input table by the breakdown's filter, and adds nothing to
// it when the filter is True.
TEST(BreakdownExpand, PartitionedPathFiltersTheInputOnlyByAFilterOtherThanTrue) {
    struct Case {
        std::string filter;
        Strings operations;
    };
    // Both lists go on with the columns and sort of level 1 and then the columns of level 0; they
    // differ in the filter right after the Select.
    const Case cases[] = {
        {R"("True")", {"Select", "WithColumns", "Sort", "WithColumns"}},
        {R"({"Greater":[{"Value":{"Node":"amount"}},{"Value":{"Int":0}}]})",
         {"Select", "Filter", "WithColumns", "Sort", "WithColumns"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Breakdown b = breakdown(
            R"({"attributes":["region"],"value_nodes":[{"Sum":"amount"}],"filter":)" + c.filter +
            R"(,"level_operations":[[{"start":1,"end":2},{"Sort":[{"by":{"Value":{"Node":"amount"}},)"
            R"("descending":true,"nulls_last":true}]}]]})");
        // Needs no scripted source, since neither the operation names nor the filter hold drawn
        // text.
        BreakdownBuilder builder = to_breakdown_builder(b, NodeName("sales"));
        EXPECT_EQ(operation_names(builder.parent.table), c.operations);
        if (c.operations[1] == "Filter") {
            EXPECT_EQ(json(builder.parent.table.table_operations[1]),
                      R"({"Filter":)" + c.filter + "}");
        }
        // These two filters choose the level and one row per node. The count stays 2 when the
        // breakdown has a filter, so that filter is applied once, on the input, and not again for
        // each level.
        for (const BreakdownLevelBuilder& level : builder.levels) {
            EXPECT_EQ(count_of(operation_names(level.table.table), "Filter"), 2u);
        }
    }
}

TEST(BreakdownExpand, TwoExpansionsDrawDifferentNamesButGiveTheSameColumns) {
    // No scripted source is set here, so the two expansions draw different ids. Their results can
    // still be compared, because the last node has the name passed in and none of the helper
    // columns with a drawn part.
    Breakdown b = breakdown(ONE_ATTRIBUTE);
    auto first = b.expand_group(NodeName("sales"));
    auto second = b.expand_group(NodeName("sales"));
    EXPECT_NE(names(first), names(second));
    EXPECT_EQ(names(first).size(), names(second).size());
    EXPECT_EQ(outputs(first.back()), outputs(second.back()));
    EXPECT_EQ(first.back().name.text(), "sales");
}

TEST(BreakdownExpand, RootAloneWithoutAggregatesIsOneGroupByAndOnePass) {
    auto nodes = expand(R"({"attributes":[],"value_nodes":[],"filter":"True"})", "root_only");
    // With one level the level table itself is the tree table: no union, and the level fork
    // and its parent come before the level table.
    EXPECT_EQ(kinds(nodes), (Strings{"Table", "Table", "Join", "GroupBy", "Table", "Table", "Fork",
                                     "Table", "Fork", "Table"}));
    EXPECT_EQ(json(nodes[3].spec),
              R"({"type":"GroupBy","attributes":[],"value_nodes":[],"filter":"True"})");
    EXPECT_TRUE(nodes[5].name.text().starts_with("brk_input_root_only_@"));
    EXPECT_TRUE(nodes[6].name.text().starts_with("brk_fork_root_only_@"));
    const Node& level = nodes[7];
    EXPECT_TRUE(level.name.text().starts_with("brk_with_derived_root_only_lvl0_@"));
    // No sort at the root, only the five level columns; then the node order and the
    // ancestor id of the tree table.
    EXPECT_EQ(operation_names(table_of(level)),
              (Strings{"WithColumns", "Select", "WithColumns", "WithColumns"}));
    Strings columns = outputs(level);
    // Must hold before columns[6] is read. That last name has a drawn part, so it is checked by
    // its prefix, apart from the six fixed names.
    ASSERT_EQ(columns.size(), 7u);
    EXPECT_EQ(Strings(columns.begin(), columns.begin() + 6), concat(LEVEL_COLUMNS, {"NODE_ORDER"}));
    EXPECT_TRUE(columns[6].starts_with("TMP_PARENT_@")) << columns[6];
    EXPECT_EQ(outputs(nodes.back()), concat(LEVEL_COLUMNS, {"NODE_ORDER", "NODE_ORDER_PATH"}));
}

TEST(BreakdownExpand, ParentLookupColumnNamedLikeACurrentColumnGetsTheRightSuffix) {
    // An aggregate named like the order column that pass 1 fetches. With one pass the
    // joined table is the tree table itself.
    auto nodes =
        expand(R"({"attributes":["a"],"value_nodes":[{"Sum":"NODE_ORDER_1"}],"filter":"True"})");
    // The columns from the right side of the join come last, in the order id, parent id, order. So
    // the name clash falls on the last column, and the id is third from the end.
    Strings read = columns_of(table_of(nodes.back()).value_nodes);
    // The aggregate comes from the left side and keeps its name; the fetched order is the one that
    // gets the suffix.
    EXPECT_EQ(count_of(read, "NODE_ORDER_1"), 1u);
    EXPECT_EQ(count_of(read, "NODE_ORDER_1_right"), 1u);
    EXPECT_EQ(read.back(), "NODE_ORDER_1_right");
    EXPECT_TRUE(read[read.size() - 3].starts_with("JOINED_NODE_ID_@")) << read[read.size() - 3];
}

}  // namespace
