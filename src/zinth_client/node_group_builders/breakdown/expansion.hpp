// The expansion of a breakdown into one table per level, and the assembly of the level
// tables into one tree table with a row per node of the hierarchy.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zinth_client/dsl/dsl.hpp"
#include "zinth_client/node_group_builders/breakdown/api.hpp"

namespace zinth_client::node_group_builders::breakdown {

// One level: its finished table (last operation: a Select of the level's columns) and the
// columns of attributes 1 to k.
struct BreakdownLevelBuilder {
    dsl::TableBuilder table;
    std::vector<ColumnName> group_columns;
};

// The level tables, each a finished branch of the fork of one table, and what the tree
// assembly needs to put them together.
struct BreakdownBuilder {
    // Levels 0 to n, in order.
    std::vector<BreakdownLevelBuilder> levels;
    // The table the level tables were forked from, its outputs at the fork, and the fork's id.
    dsl::TableBuilder parent;
    std::vector<ValueNodeRef> fork_outputs;
    // The output column of every aggregation, in order, repeats kept.
    std::vector<ColumnName> aggregation_columns;
    // Columns of one literal value added at the very end of the tree table.
    std::vector<std::pair<std::string, PredicateValue>> constant_columns;
    // The name of the breakdown node, given to the final table.
    NodeName node_name;
    BranchId fork_id;

    // The tree table: the union of the level tables with "NODE_ORDER" and "NODE_ORDER_PATH",
    // named after the breakdown node.
    dsl::TableBuilder to_table_ops() &&;
};

// The level tables of `breakdown` standing under the node `node_name`: an input table that
// reads every source column, then apply_breakdown_to.
BreakdownBuilder to_breakdown_builder(const Breakdown& breakdown, const NodeName& node_name);

// One group-by per level without level operations; apply_breakdown_with_partitioning with.
BreakdownBuilder apply_breakdown_to(const Breakdown& breakdown, dsl::TableBuilder input,
                                    const NodeName& node_name);

// Every level computed on the detail rows (level columns as windows, level operations
// applied), each level table then keeping one row per node.
BreakdownBuilder apply_breakdown_with_partitioning(const Breakdown& breakdown,
                                                   dsl::TableBuilder input,
                                                   const NodeName& node_name);

// Adds "NODE_ORDER_PATH": the orders in `order_columns` from the last to the first, joined
// by ".", nulls skipped. Takes the last name off the list and returns it.
std::string add_node_order_path(dsl::TableBuilder& table, std::vector<std::string>& order_columns);

// The whole expansion: the nodes of the tree table, the last of them named `node_name`.
std::vector<Node> expand_group(const Breakdown& breakdown, const NodeName& node_name);

}  // namespace zinth_client::node_group_builders::breakdown
