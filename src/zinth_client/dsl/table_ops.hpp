// The table builder: one table under construction with every node it reads from, built into
// a node list in which repeated nodes are removed and source-column nodes that deliver the
// same column are merged.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zinth_client/node.hpp"

namespace zinth_client::dsl {

class TableBuilder {
  public:
    // No nodes, an empty table, and a branch id generated from "default_uninit_table".
    TableBuilder();
    TableBuilder(std::vector<Node> nodes, Table table, BranchId branch_id)
        : nodes(std::move(nodes)), table(std::move(table)), branch_id(std::move(branch_id)) {}

    // Appends one WithColumns operation computing `name`.
    TableBuilder with_column(std::string name, Expression expression) &&;
    TableBuilder into_table_builder() && { return std::move(*this); }

    // Appends one WithColumns operation with every (name, expression) pair.
    TableBuilder& with_columns_in_place(std::vector<std::pair<std::string, Expression>> columns);
    // Appends one Select operation with every (expression, name) pair, name first.
    TableBuilder& select_as_in_place(std::vector<std::pair<Expression, std::string>> columns);
    // Appends one Select of every current output column but `column`.
    TableBuilder& drop_in_place(const ColumnName& column);
    // Appends one Select of every current output column not named in `columns`.
    TableBuilder& drop_many_in_place(const std::vector<std::string>& columns);

    // The nodes, then the table node named by the branch id; see deduplicate_source_nodes.
    std::vector<Node> build() &&;

    std::vector<Node> nodes;
    Table table;
    BranchId branch_id;
};

// Keeps the first node of each name, merges source-column nodes that deliver the same column
// of the same data view into the first of them, and re-points column references to it.
std::vector<Node> deduplicate_source_nodes(std::vector<Node> nodes);

// The table node of a table standing under `branch_id`.
Node table_node(const BranchId& branch_id, Table table);

}  // namespace zinth_client::dsl
