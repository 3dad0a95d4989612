// Builders of tables: the first table from source columns, and forks whose branches are
// united again.
#pragma once

#include <utility>
#include <vector>

#include "zinth_client/dsl/gen_rand_id.hpp"
#include "zinth_client/dsl/table_ops.hpp"

namespace zinth_client::dsl {

// A column selected under `target`, read from `read_column` of the table itself.
struct ColMapping {
    ColumnName target;
    ColumnName read_column;
};

// Turns source columns into the first table.
class Builder {
  public:
    Builder() = default;

    // Reads each reference and selects its column under its own name.
    Builder with_source_columns(std::vector<ValueNodeRef> refs) &&;
    // Each source node is emitted with the table, which reads the given column of it.
    Builder with_source_node(ValueNodeRef ref, Node node) &&;
    // A column computed by a rule set: the table gets a derived node, named by gen_rand_id
    // from the column name and "_", and reads the column from it.
    Builder with_derived_column(ColumnName column, DerivedNode node) &&;

    TableBuilder to_table() &&;

    std::vector<ValueNodeRef> source_columns;
    std::vector<std::pair<ValueNodeRef, Node>> source_nodes;
    std::vector<std::pair<ColumnName, DerivedNode>> derived_columns;
    std::vector<ColMapping> col_mappings;
};

class ForkBranchBuilder;

// Splits a table into branches that each read all its output columns through a fork node.
class ForkBuilder {
  public:
    // A fork named by gen_rand_id("fork_") over the parent's current output columns.
    explicit ForkBuilder(TableBuilder parent);
    // The same under a name chosen by the caller.
    ForkBuilder(TableBuilder parent, NodeName fork_name);
    // A fork put back together from its parts, the finished branches included.
    ForkBuilder(std::vector<TableBuilder> branches, TableBuilder parent, Fork fork,
                NodeName fork_name);

    ForkBranchBuilder add_branch() &&;
    // The branches united: see the algorithm in dsl.cpp.
    TableBuilder union_into() &&;

    std::vector<TableBuilder> branches;
    TableBuilder parent;
    Fork fork;
    NodeName fork_name;
};

class ForkBranchBuilder {
  public:
    ForkBranchBuilder(TableBuilder builder, ForkBuilder fork_builder)
        : builder(std::move(builder)), fork_builder(std::move(fork_builder)) {}

    ForkBuilder end_branch() &&;

    TableBuilder builder;
    ForkBuilder fork_builder;
};

}  // namespace zinth_client::dsl
