// The level columns of a breakdown (node id, parent id, node name, level name, aggregates),
// the level column map, and the level operations applied to the detail rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "breakdown_support.hpp"
#include "node_test_support.hpp"
#include "zinth_client/dsl/gen_rand_id.hpp"
#include "zinth_client/node_group_builders/breakdown/level_columns.hpp"
#include "zinth_client/node_group_builders/breakdown/partitioning.hpp"

namespace {

using namespace zinth_client;
using namespace zinth_client::node_group_builders::breakdown;
using zinth_test::breakdown;
using zinth_test::CountingSource;
using zinth_test::json;
using zinth_test::operation_names;
using zinth_test::Strings;

// The two references name different nodes, so a test can tell an expression that keeps the node
// part from one that reads the column alone.
const std::vector<ValueNodeRef> REGION_CITY = {ValueNodeRef{NodeName("n1"), ColumnName("region")},
                                               ValueNodeRef{NodeName("n2"), ColumnName("city")}};

// The attributes that level k groups by. 0 gives an empty list, and k may be at most 2, the size
// of REGION_CITY. The cast is there because iterator offsets are signed.
std::vector<ValueNodeRef> first(size_t k) {
    return {REGION_CITY.begin(), REGION_CITY.begin() + static_cast<ptrdiff_t>(k)};
}

// First part of the node ids at level 0 and below it, so the ids of deeper levels begin with the
// id of the root.
const std::string ROOT = R"({"Value":{"String":"root"}})";
// A null attribute becomes the text NULL. Node ids skip nulls, so without this a null region would
// vanish from the id and its node would share the id of the root.
const std::string REGION_OR_NULL =
    R"({"Coalesce":[{"Value":{"Node":"region"}},{"Value":{"String":"NULL"}}]})";
const std::string CITY_OR_NULL =
    R"({"Coalesce":[{"Value":{"Node":"city"}},{"Value":{"String":"NULL"}}]})";

// parts is JSON already, its expressions joined by commas. The separators passed in here need no
// escaping in JSON.
std::string concat_of(const std::string& parts, const std::string& separator, bool ignore_nulls) {
    return R"({"StringConcat":{"expressions":[)" + parts + R"(],"separator":")" + separator +
           R"(","ignore_nulls":)" + (ignore_nulls ? "true" : "false") + "}}";
}

TEST(BreakdownLevelColumns, EachLevelColumnHasItsExpression) {
    struct Case {
        std::string what;
        Expression expression;
        std::string expected;
    };
    // With region EU and city Rome, node id 2 is root/EU/Rome, parent 2 is root/EU, and node id 1
    // without separator is rootEU. A level is named after its last attribute, so level 2 is city,
    // while level 0 has none and is called totals. Parent ids do not skip nulls, so the null part
    // of parent 0 leaves the root without a parent id.
    const std::vector<Case> cases = {
        {"level name 0", create_level_name(first(0), 0), R"({"Value":{"String":"totals"}})"},
        {"level name 1", create_level_name(first(1), 1), R"({"Value":{"String":"region"}})"},
        {"level name 2", create_level_name(first(2), 2), R"({"Value":{"String":"city"}})"},
        {"node id 0", create_node_id(first(0), 0, "/"), concat_of(ROOT, "/", true)},
        {"node id 2", create_node_id(first(2), 2, "/"),
         concat_of(ROOT + "," + REGION_OR_NULL + "," + CITY_OR_NULL, "/", true)},
        {"node id 1 without separator", create_node_id(first(1), 1, ""),
         concat_of(ROOT + "," + REGION_OR_NULL, "", true)},
        {"parent 0", create_parent(first(0), 0, "/"),
         concat_of(R"({"Value":{"Null":"String"}})", "/", false)},
        {"parent 1", create_parent(first(1), 1, "/"), concat_of(ROOT, "/", false)},
        {"parent 2", create_parent(first(2), 2, "/"),
         concat_of(ROOT + "," + REGION_OR_NULL, "/", false)},
        {"node name 0", create_node_name(first(0), 0), R"({"Value":{"String":"root"}})"},
        {"node name 2", create_node_name(first(2), 2),
         concat_of(CITY_OR_NULL + R"(,{"Value":{"String":""}})", "", false)},
    };
    for (const auto& c : cases) EXPECT_EQ(json(c.expression), c.expected) << c.what;
}

TEST(BreakdownLevelColumns, SeparatorDefaultsToColonAndAnEmptyOneIsKept) {
    Breakdown b = breakdown(R"({"attributes":[],"value_nodes":[],"filter":"True"})");
    EXPECT_EQ(separator_of(b), ":");
    // The default stands in for an absent separator. One that is set but empty is a choice of its
    // own and must not fall back to the colon.
    b.node_id_separator = "";
    EXPECT_EQ(separator_of(b), "");
    b.node_id_separator = " | ";
    EXPECT_EQ(separator_of(b), " | ");
}

TEST(BreakdownLevelColumns, EveryAggregationHasItsAggregateOverTheDetailRows) {
    struct Case {
        std::string aggregation;
        std::string column;
        std::string expected;
    };
    const std::string product =
        R"({"BinaryExpression":{"operator":"Multiply","left":{"Value":{"Node":["t","v"]}},)"
        R"("right":{"Value":{"Node":["t","w"]}}}})";
    const std::string weighted = R"({"value":["t","v"],"weight":["t","w"]})";
    // A weighted aggregate is stored under its value column v, not under the weight w. Unique
    // becomes a rule: where the number of distinct values is 1 the value itself is taken,
    // otherwise the null default.
    const std::vector<Case> cases = {
        {R"({"Sum":["t","a"]})", "a", R"({"AggExpression":{"Sum":{"Value":{"Node":["t","a"]}}}})"},
        {R"({"Avg":["t","a"]})", "a", R"({"AggExpression":{"Mean":{"Value":{"Node":["t","a"]}}}})"},
        {R"({"Median":"a"})", "a", R"({"AggExpression":{"Median":{"Value":{"Node":"a"}}}})"},
        {R"({"WeightedSum":)" + weighted + "}", "v",
         R"({"AggExpression":{"Sum":)" + product + "}}"},
        {R"({"WeightedAvg":)" + weighted + "}", "v",
         R"({"AggExpression":{"Mean":)" + product + "}}"},
        {R"({"WeightedMedian":)" + weighted + "}", "v",
         R"({"AggExpression":{"Median":)" + product + "}}"},
        {R"({"Unique":["t","a"]})", "a",
         R"({"RuleSet":{"rules":[{"condition":{"Equals":[{"AggExpression":{"NUnique":)"
         R"({"Value":{"Node":["t","a"]}}}},{"Value":{"Int":1}},false]},)"
         R"("on_match":{"Value":{"Node":["t","a"]}},"priority":null}],)"
         R"("default":{"Null":{"Value":{"Node":["t","a"]}}}}})"},
    };
    for (const auto& c : cases) {
        Breakdown b = breakdown(R"({"attributes":[],"value_nodes":[)" + c.aggregation +
                                R"(],"filter":"True"})");
        LevelColumnMap map = build_column_level_expressions(b);
        // Without attributes the map has one entry, the root at 0. This check and the next one
        // keep the calls of at below from throwing.
        ASSERT_EQ(map.size(), 1u);
        ASSERT_TRUE(map.at(0).contains(c.column)) << c.aggregation;
        // Level 0 is the whole input: no window.
        EXPECT_EQ(json(map.at(0).at(c.column).second), c.expected) << c.aggregation;
    }
}

// Keeps the map's own order and does not sort, so the comparisons below check that order too.
Strings keys(const LevelColumns& level) {
    Strings out;
    for (const auto& [column, entry] : level) out.push_back(column);
    return out;
}

TEST(BreakdownLevelColumns, MapHoldsEveryLevelInByteOrderUnderSharedTemporaries) {
    // One source serves both calls in this test, so the second map goes on where the first stopped
    // drawing.
    dsl::ScopedRandomSource scripted(CountingSource{});
    Breakdown b = breakdown(R"({"attributes":[["n1","region"],["n2","city"]],)"
                            R"("value_nodes":[{"Sum":"amount"},{"Avg":"Zeta"}],"filter":"True"})");
    LevelColumnMap map = build_column_level_expressions(b);
    ASSERT_EQ(map.size(), 3u);
    for (const auto& [k, level] : map) {
        // By byte, Z comes after P and before a, so Zeta follows PARENT_NODE_ID and amount is
        // last.
        EXPECT_EQ(keys(level), (Strings{"LEVEL_NAME", "LEVEL_VALUE", "NODE_ID", "NODE_NAME",
                                        "PARENT_NODE_ID", "Zeta", "amount"}));
        // One id is drawn per map, not per column. Level number and column name keep the
        // temporaries apart, as in LEVEL_1_amount_@ABCDEFG and LEVEL_2_amount_@ABCDEFG.
        for (const auto& [column, entry] : level)
            EXPECT_EQ(entry.first, "LEVEL_" + std::to_string(k) + "_" + column + "_@ABCDEFG");
    }
    // Level 0 unwrapped; level 2 a window partitioned by both attribute references.
    EXPECT_EQ(json(map.at(0).at("LEVEL_VALUE").second), R"({"Value":{"Int":0}})");
    // At level 2 even a constant is put into a window, like the aggregates. The partition keeps
    // the full references, with n1 and n2 as their nodes.
    EXPECT_EQ(
        json(map.at(2).at("LEVEL_VALUE").second),
        R"({"Over":{"input":{"Value":{"Int":2}},"partition_by":[{"Value":{"Node":["n1","region"]}},)"
        R"({"Value":{"Node":["n2","city"]}}],"order_by":null,"options":"GroupsToRows"}})");
    // Inside the window the id reads region by its column alone, while the partition beside it
    // keeps the node part n1.
    EXPECT_EQ(json(map.at(1).at("NODE_ID").second),
              R"({"Over":{"input":)" + concat_of(ROOT + "," + REGION_OR_NULL, ":", true) +
                  R"(,"partition_by":[{"Value":{"Node":["n1","region"]}}],"order_by":null,)"
                  R"("options":"GroupsToRows"}})");

    // Another call draws another id.
    LevelColumnMap again = build_column_level_expressions(b);
    // Continues right after ABCDEFG, so one call takes exactly one draw of seven characters.
    EXPECT_EQ(again.at(1).at("NODE_ID").first, "LEVEL_1_NODE_ID_@HIJKLMN");
}

TEST(BreakdownLevelColumns, LaterEntryOfOneNameWins) {
    // The sum of NODE_ID has the name of a level column, and x is aggregated twice. Aggregates are
    // entered after the level columns and in the order given, so the sum replaces the node id and
    // Median replaces the first x.
    Breakdown b = breakdown(R"({"attributes":["a"],)"
                            R"("value_nodes":[{"Sum":"NODE_ID"},{"Sum":"x"},{"Median":"x"}],)"
                            R"("filter":"True"})");
    LevelColumnMap map = build_column_level_expressions(b);
    for (uint64_t k : {0u, 1u}) {
        EXPECT_EQ(keys(map.at(k)), (Strings{"LEVEL_NAME", "LEVEL_VALUE", "NODE_ID", "NODE_NAME",
                                            "PARENT_NODE_ID", "x"}));
        // Searches for a fragment, because the expression stands bare at level 0 and inside a
        // window at level 1.
        EXPECT_NE(
            json(map.at(k).at("NODE_ID").second).find(R"({"Sum":{"Value":{"Node":"NODE_ID"}}})"),
            std::string::npos);
        EXPECT_NE(json(map.at(k).at("x").second).find(R"("Median")"), std::string::npos);
    }
}

TEST(BreakdownLevelColumns, LevelNumbersInTemporariesAreDecimal) {
    std::string attributes;
    // Writes the quoted names a0 to a9, with a comma before each name but the first.
    for (int i = 0; i < 10; ++i) attributes += (i ? ",\"a" : "\"a") + std::to_string(i) + "\"";
    LevelColumnMap map = build_column_level_expressions(
        breakdown(R"({"attributes":[)" + attributes + R"(],"value_nodes":[],"filter":"True"})"));
    // Ten attributes and the root. Level 10 is the first with two digits, and its last attribute
    // is a9 because the names count from 0.
    ASSERT_EQ(map.size(), 11u);
    EXPECT_TRUE(map.at(10).at("NODE_ID").first.starts_with("LEVEL_10_NODE_ID_@"));
    EXPECT_TRUE(json(map.at(10).at("LEVEL_NAME").second).starts_with(R"({"Over":)"));
    EXPECT_NE(json(map.at(10).at("LEVEL_NAME").second).find(R"({"String":"a9"})"),
              std::string::npos);
}

// ---- Level operations on the detail rows ----

dsl::TableBuilder partitioned(const Breakdown& b) {
    // The table starts without operations, so index 0 in the tests is the first operation that the
    // partitioning appended. The map is built from the same breakdown, and its id is drawn before
    // the names of the limit helpers.
    dsl::TableBuilder input({}, Table{{ValueNodeRef("region"), ValueNodeRef("amount")}, {}},
                            BranchId("detail"));
    return breakdown_with_partitioning(b, std::move(input), build_column_level_expressions(b));
}

// Gives two levels, 0 for the root and 1 for region. The argument is the whole JSON list, outer
// brackets included.
std::string one_attribute_with(const std::string& operations) {
    return R"({"attributes":["region"],"value_nodes":[{"Sum":"amount"}],"filter":"True",)"
           R"("level_operations":)" +
           operations + "}";
}

TEST(BreakdownLevelOperations, LimitKeepsAWindowOfChildNodesUnderEachParent) {
    struct Case {
        std::string limit;
        std::string bounds;  // the Greater and Less literals, or empty when nothing is appended
    };
    const std::string max = std::to_string(std::numeric_limits<int64_t>::max());
    // The rank must lie above offset and below offset + limit + 1. A missing offset counts as 0
    // and a missing limit as 4294967295, since 3 + 4294967295 + 1 = 4294967299. Limit 0 leaves no
    // whole number between 0 and 1. Offset -5 with limit 3 admits -4 to -2, but ranks start at 1,
    // so no node is kept.
    const std::vector<Case> cases = {
        {R"({})", ""},
        {R"({"offset":null,"limit":null})", ""},
        {R"({"offset":1,"limit":2})", "1 4"},
        {R"({"limit":0})", "0 1"},
        {R"({"offset":3})", "3 4294967299"},
        {R"({"offset":-5,"limit":3})", "-5 -1"},
        // off + lim + 1 wraps around in 64 bits.
        {R"({"offset":)" + max + R"(,"limit":10})",
         max + " " + std::to_string(std::numeric_limits<int64_t>::min() + 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        dsl::ScopedRandomSource scripted(CountingSource{});
        dsl::TableBuilder table = partitioned(
            breakdown(one_attribute_with(R"([[{"start":1,"end":2},{"Limit":)" + c.limit + "}]]")));
        const Table& t = table.table;
        // Without offset and limit the table gets just the columns of level 1 and level 0, and
        // there are no bounds to compare.
        if (c.bounds.empty()) {
            EXPECT_EQ(operation_names(t), (Strings{"WithColumns", "WithColumns"}));
            continue;
        }
        ASSERT_EQ(operation_names(t), (Strings{"WithColumns", "WithRowNumber", "WithColumns",
                                               "WithColumns", "Filter", "Select", "WithColumns"}));
        // The map's id is drawn first, then the three helper names.
        EXPECT_EQ(json(t.table_operations[1]),
                  R"({"WithRowNumber":["BRK_LIMIT_row_number@HIJKLMN",0]})");
        // Gives the rows of a node the position of the node's first row. For rows of the nodes A,
        // B, A, C, numbered 0 to 3, that is 0, 1, 0, 3.
        EXPECT_EQ(
            json(t.table_operations[2]),
            R"({"WithColumns":[["BRK_LIMIT_min_row_number@OPQRSTU",{"Over":{"input":)"
            R"({"AggExpression":{"Min":{"input":{"Value":{"Node":"BRK_LIMIT_row_number@HIJKLMN"}},)"
            R"("propagate_nans":false}}},"partition_by":[{"Value":{"Node":)"
            R"("LEVEL_1_NODE_ID_@ABCDEFG"}}],"order_by":null,"options":"GroupsToRows"}}]]})");
        // A dense rank of those positions under one parent numbers its nodes without gaps: 0, 1,
        // 0, 3 becomes 1, 2, 1, 3, and offset 1 with limit 2 keeps the rows of B and C. Nodes
        // count in the order in which they first appear, and a node keeps all its rows or none.
        EXPECT_EQ(json(t.table_operations[3]),
                  R"({"WithColumns":[["BRK_LIMIT_group_rank@VWXYZab",{"Over":{"input":{"MathFn":)"
                  R"({"Rank":{"input":{"Value":{"Node":"BRK_LIMIT_min_row_number@OPQRSTU"}},)"
                  R"("rank_options":{"method":"Dense","descending":false},"seed":null}}},)"
                  R"("partition_by":[{"Value":{"Node":"LEVEL_1_PARENT_NODE_ID_@ABCDEFG"}}],)"
                  R"("order_by":null,"options":"GroupsToRows"}}]]})");
        // bounds holds two numbers in one text; 1 4 splits at the space into low 1 and high 4.
        std::string low = c.bounds.substr(0, c.bounds.find(' '));
        std::string high = c.bounds.substr(c.bounds.find(' ') + 1);
        EXPECT_EQ(
            json(t.table_operations[4]),
            R"({"Filter":{"And":[{"Greater":[{"Value":{"Node":"BRK_LIMIT_group_rank@VWXYZab"}},)"
            R"({"Value":{"Int":)" +
                low +
                R"(}}]},{"Less":[{"Value":{"Node":)"
                R"("BRK_LIMIT_group_rank@VWXYZab"}},{"Value":{"Int":)" +
                high + "}}]}]}}");
        // The helpers go again; the level's temporaries stay.
        Strings kept;
        for (const auto& [column, expression] :
             std::get<table_op::Select>(t.table_operations[5].value).columns)
            kept.emplace_back(column.text());
        EXPECT_EQ(kept, (Strings{"region", "amount", "LEVEL_1_LEVEL_NAME_@ABCDEFG",
                                 "LEVEL_1_LEVEL_VALUE_@ABCDEFG", "LEVEL_1_NODE_ID_@ABCDEFG",
                                 "LEVEL_1_NODE_NAME_@ABCDEFG", "LEVEL_1_PARENT_NODE_ID_@ABCDEFG",
                                 "LEVEL_1_amount_@ABCDEFG"}));
    }
}

TEST(BreakdownLevelOperations, RangesChooseTheLevelsProcessedFromTheDeepestUp) {
    struct Case {
        std::string range;
        Strings operations;
    };
    // Three attributes give the levels 0 to 3. start is included and end is not: 1 to 2 means
    // level 1, 2 to 2 means no level, and an end of 99 reaches no further than the deepest level.
    // null selects all four. A level filter of True is still appended, unlike a breakdown filter
    // of True.
    const std::vector<Case> cases = {
        {"null",
         {"WithColumns", "Filter", "WithColumns", "Filter", "WithColumns", "Filter", "WithColumns",
          "Filter"}},
        {R"({"start":1,"end":2})",
         {"WithColumns", "WithColumns", "WithColumns", "Filter", "WithColumns"}},
        {R"({"start":2,"end":99})",
         {"WithColumns", "Filter", "WithColumns", "Filter", "WithColumns", "WithColumns"}},
        {R"({"start":2,"end":2})", {"WithColumns", "WithColumns", "WithColumns", "WithColumns"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        Breakdown b = breakdown(R"({"attributes":["a","b","c"],"value_nodes":[],"filter":"True",)"
                                R"("level_operations":[[)" +
                                c.range + R"(,{"Filter":"True"}]]})");
        dsl::TableBuilder table = partitioned(b);
        EXPECT_EQ(operation_names(table.table), c.operations);
        // The level columns come deepest first.
        Strings added;
        // The first eight characters, such as LEVEL_3_, show the level a column belongs to.
        // Filters add no columns and are passed over.
        for (const TableOperation& op : table.table.table_operations) {
            if (auto* with = std::get_if<table_op::WithColumns>(&op.value))
                added.emplace_back(with->columns.front().first.text().substr(0, 8));
        }
        // The expected order is the same for all four ranges, so levels without an operation get
        // their columns too.
        EXPECT_EQ(added, (Strings{"LEVEL_3_", "LEVEL_2_", "LEVEL_1_", "LEVEL_0_"}));
    }
}

TEST(BreakdownLevelOperations, ReferencesToLevelColumnsAndAggregatesReadTheLevelsTemporaries) {
    dsl::ScopedRandomSource scripted(CountingSource{});
    // The reference to NODE_ID under the node elsewhere is matched by its column alone, whatever
    // its node part. region is an attribute and neither a level column nor an aggregate, so it has
    // no temporary to be renamed to.
    Breakdown b = breakdown(one_attribute_with(
        R"([[{"start":1,"end":2},{"Sort":[)"
        R"({"by":{"Value":{"Node":"amount"}},"descending":true,"nulls_last":false},)"
        R"({"by":{"Value":{"Node":["elsewhere","NODE_ID"]}},"descending":false,"nulls_last":true},)"
        R"({"by":{"Value":{"Node":"region"}},"descending":false,"nulls_last":false}]}],)"
        R"([{"start":0,"end":1},{"Sort":[]}]])"));
    dsl::TableBuilder table = partitioned(b);
    ASSERT_EQ(operation_names(table.table),
              (Strings{"WithColumns", "Sort", "WithColumns", "Sort"}));
    // Both parts of a renamed reference are the temporary, written as one text; the
    // attribute column still reads the detail rows.
    EXPECT_EQ(json(table.table.table_operations[1]),
              R"({"Sort":[{"by":{"Value":{"Node":"LEVEL_1_amount_@ABCDEFG"}},"descending":true,)"
              R"("nulls_last":false},{"by":{"Value":{"Node":"LEVEL_1_NODE_ID_@ABCDEFG"}},)"
              R"("descending":false,"nulls_last":true},{"by":{"Value":{"Node":"region"}},)"
              R"("descending":false,"nulls_last":false}]})");
    // Index 3 belongs to level 0, which comes after level 1. A sort without keys is still appended
    // as an operation.
    EXPECT_EQ(json(table.table.table_operations[3]), R"({"Sort":[]})");
    // The breakdown itself is left as it was.
    EXPECT_NE(json(b).find(R"({"Node":["elsewhere","NODE_ID"]})"), std::string::npos);
}

}  // namespace
