/*
 * Builds a first table from collected columns, and splits a table into branches that are united
 * again. Builder gathers references, nodes and mappings until to_table turns them into one table
 * with a Select. add_branch moves the whole ForkBuilder into the branch builder, and end_branch
 * gives it back with the finished branch added, so only one branch is open at a time. union_into
 * ends the chain by joining the branches' nodes with the parent's and the fork node.
 */
#include "zinth_client/dsl/dsl.hpp"

#include <algorithm>
#include <string>

#include "zinth_client/dsl/expr.hpp"

namespace zinth_client::dsl {

namespace {

// A table's node is named by the text of its branch id, so references made through this name match
// the node that table_node creates.
NodeName node_name_of(const BranchId& id) {
    return NodeName(std::string(id.text()));
}

}  // namespace

Builder Builder::with_source_columns(std::vector<ValueNodeRef> refs) && {
    for (ValueNodeRef& ref : refs) {
        // The column name is copied twice before the next line moves the reference away.
        col_mappings.push_back(ColMapping{ref.column, ref.column});
        source_columns.push_back(std::move(ref));
    }
    return std::move(*this);
}

Builder Builder::with_source_node(ValueNodeRef ref, Node node) && {
    source_nodes.emplace_back(std::move(ref), std::move(node));
    return std::move(*this);
}

Builder Builder::with_derived_column(ColumnName column, DerivedNode node) && {
    derived_columns.emplace_back(std::move(column), std::move(node));
    return std::move(*this);
}

// Every collected column becomes a value node, but only col_mappings decides what is selected.
TableBuilder Builder::to_table() && {
    Table table;
    table.value_nodes = std::move(source_columns);
    std::vector<Node> nodes;
    for (auto& [ref, node] : source_nodes) {
        table.value_nodes.push_back(std::move(ref));
        nodes.push_back(std::move(node));
    }
    for (auto& [column, derived] : derived_columns) {
        // For column "total" the name is "total_@" and 7 random characters. The reference takes a
        // copy, because the node takes the name itself on the last line.
        NodeName name(gen_rand_id(std::string(column.text()) + "_"));
        table.value_nodes.push_back(ValueNodeRef{name, column});
        nodes.push_back(Node{std::move(name), NodeSpec{std::move(derived)}, std::nullopt});
    }
    table_op::Select select;
    for (ColMapping& mapping : col_mappings)
        select.columns.emplace_back(std::move(mapping.target),
                                    col(std::string(mapping.read_column.text())));
    table.table_operations.push_back(TableOperation{std::move(select)});
    BranchId branch_id(gen_rand_id("tbl_from_source_nodes_"));
    return TableBuilder(std::move(nodes), std::move(table), std::move(branch_id));
}

ForkBuilder::ForkBuilder(TableBuilder parent_table)
    : ForkBuilder(std::move(parent_table), NodeName(gen_rand_id("fork_"))) {}

ForkBuilder::ForkBuilder(TableBuilder parent_table, NodeName name)
    : parent(std::move(parent_table)), fork_name(std::move(name)) {
    // A snapshot: operations added to the parent later do not change the fork's columns. It reads
    // the member, since the argument has already been moved from.
    fork.value_nodes = parent.table.outputs(node_name_of(parent.branch_id));
}

ForkBuilder::ForkBuilder(std::vector<TableBuilder> finished, TableBuilder parent_table,
                         Fork fork_record, NodeName name)
    : branches(std::move(finished)),
      parent(std::move(parent_table)),
      fork(std::move(fork_record)),
      fork_name(std::move(name)) {}

ForkBranchBuilder ForkBuilder::add_branch() && {
    std::vector<ValueNodeRef> refs;
    for (const ValueNodeRef& ref : fork.value_nodes)
        refs.push_back(ValueNodeRef{fork_name, ref.column});
    TableBuilder branch = Builder().with_source_columns(std::move(refs)).to_table();
    // The index is the number of finished branches, so the first branch of fork "f" gets
    // "ftable_branch_0_", then "@" and random characters. It is read before *this is moved below.
    std::string prefix =
        std::string(fork_name.text()) + "table_branch_" + std::to_string(branches.size()) + "_";
    branch.branch_id = BranchId(gen_rand_id(prefix));
    return ForkBranchBuilder(std::move(branch), std::move(*this));
}

ForkBuilder ForkBranchBuilder::end_branch() && {
    fork_builder.branches.push_back(std::move(builder));
    return std::move(fork_builder);
}

namespace {

// Two or more branches: each branch's nodes and table node, then a union of the branch
// tables, read by a new table.
TableBuilder unite(std::vector<TableBuilder> branches) {
    std::vector<Node> nodes;
    Union united;
    std::vector<ValueNodeRef> outputs;
    for (TableBuilder& branch : branches) {
        NodeName name = node_name_of(branch.branch_id);
        united.inputs.push_back(name);
        for (Node& node : branch.nodes) nodes.push_back(std::move(node));
        // The outputs must be taken before the table is moved into its node below.
        for (ValueNodeRef& ref : branch.table.outputs(name)) {
            if (std::find(outputs.begin(), outputs.end(), ref) == outputs.end())
                outputs.push_back(std::move(ref));
        }
        nodes.push_back(table_node(branch.branch_id, std::move(branch.table)));
    }
    NodeName union_name(gen_rand_id("union_"));
    nodes.push_back(Node{union_name, NodeSpec{std::move(united)}, std::nullopt});
    Table table;
    for (const ValueNodeRef& ref : outputs)
        table.value_nodes.push_back(ValueNodeRef{union_name, ref.column});
    BranchId branch_id(gen_rand_id("table_"));
    return TableBuilder(std::move(nodes), std::move(table), std::move(branch_id));
}

}  // namespace

TableBuilder ForkBuilder::union_into() && {
    // No branches gives the parent back without a fork node; one branch is used as it is; two or
    // more go through a union.
    if (branches.empty()) return std::move(parent);
    TableBuilder result =
        branches.size() == 1 ? std::move(branches.front()) : unite(std::move(branches));
    // Building the parent adds its table node, which the fork's references name.
    for (Node& node : std::move(parent).into_table_builder().build())
        result.nodes.push_back(std::move(node));
    result.nodes.push_back(Node{std::move(fork_name), NodeSpec{std::move(fork)}, std::nullopt});
    return result;
}

}  // namespace zinth_client::dsl
