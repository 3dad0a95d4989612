/*
 * Expands a breakdown into a fork with one branch per level. The input table gathers each
 * referenced source column, then one of two routes is taken: without level operations every branch
 * groups the input by its own attribute prefix, and with them the input is partitioned once and
 * every branch picks out its level's rows. Both routes finish in into_breakdown_builder, which
 * treats a branch's position as its level number, so branches must be added from level 0 upwards.
 * Builders are moved through each step and handed back, so a moved-from builder must be reassigned
 * before it is used again.
 */
#include "zinth_client/node_group_builders/breakdown/expansion.hpp"

#include "zinth_client/dsl/expr.hpp"
#include "zinth_client/dsl/gen_rand_id.hpp"
#include "zinth_client/node_group_builders/breakdown/level_columns.hpp"
#include "zinth_client/node_group_builders/breakdown/partitioning.hpp"

namespace zinth_client::node_group_builders::breakdown {

namespace {

using dsl::col;

// Builds the prefix handed to gen_rand_id: "group_by", node "sales" and level 2 give
// "brk_group_by_sales_lvl2_".
std::string level_prefix(std::string_view what, const NodeName& node_name, uint64_t k) {
    return "brk_" + std::string(what) + "_" + node_name.into_string() + "_lvl" + std::to_string(k) +
           "_";
}

// Attributes 1 to k.
std::vector<ValueNodeRef> first_attributes(const Breakdown& breakdown, uint64_t k) {
    // k must not exceed the number of attributes, or the end iterator runs past the vector. Level
    // 0 gives an empty list.
    return {breakdown.attributes.begin(), breakdown.attributes.begin() + static_cast<ptrdiff_t>(k)};
}

// Drops the node part of each reference and keeps order and duplicates.
std::vector<ColumnName> columns_of(const std::vector<ValueNodeRef>& refs) {
    std::vector<ColumnName> columns;
    for (const ValueNodeRef& ref : refs) columns.push_back(ref.column);
    return columns;
}

// Follows the order of value_nodes, which is also the order in which grouped_level selects the
// aggregates.
std::vector<ColumnName> aggregation_columns(const Breakdown& breakdown) {
    std::vector<ColumnName> columns;
    for (const Aggregation& aggregation : breakdown.value_nodes)
        columns.push_back(aggregation_column(aggregation));
    return columns;
}

// Recognises only the literal True. A condition that merely happens to hold for every row counts
// as a real filter.
bool is_true(const Condition& condition) {
    return std::holds_alternative<condition::True>(condition.value);
}

// The fork's parts and the finished level tables, paired with each level's group columns.
// Built whole: a default table builder would draw a name of its own.
BreakdownBuilder into_breakdown_builder(const Breakdown& breakdown, dsl::ForkBuilder fork,
                                        const NodeName& node_name) {
    std::vector<BreakdownLevelBuilder> levels;
    // The index serves as the level: with attributes region and city, branch 0 gets no group
    // columns, branch 1 gets region and branch 2 gets both. More branches than attributes plus one
    // would break the precondition of first_attributes.
    for (uint64_t k = 0; k < fork.branches.size(); ++k) {
        levels.push_back(BreakdownLevelBuilder{std::move(fork.branches[k]),
                                               columns_of(first_attributes(breakdown, k))});
    }
    return BreakdownBuilder{.levels = std::move(levels),
                            .parent = std::move(fork.parent),
                            .fork_outputs = std::move(fork.fork.value_nodes),
                            .aggregation_columns = aggregation_columns(breakdown),
                            .constant_columns = {},
                            .node_name = node_name,
                            .fork_id = BranchId::from(std::move(fork.fork_name))};
}

// The group-by of one level over the branch `branch`, with every reference re-pointed to
// the branch.
GroupBy level_group_by(const Breakdown& breakdown, const std::vector<ValueNodeRef>& attrs,
                       const NodeName& branch) {
    // Works on copies, so the breakdown keeps its original references for the next level. The
    // filter goes along into every level's group-by, which is why the grouping route does not
    // filter the input itself.
    GroupBy group_by{attrs, breakdown.value_nodes, breakdown.filter};
    NodeRefSwapper to_branch(branch);
    // Only the node changes: orders.region becomes region of the branch. Any reference left behind
    // would bypass the branch and read the original source.
    for (ValueNodeRef& attribute : group_by.attributes) attribute.node = branch;
    visit_refs_mut(group_by.value_nodes, to_branch);
    visit_refs_mut(group_by.filter, to_branch);
    return group_by;
}

// Level k by grouping: the branch grouped by attributes 1 to k, sorted by attribute k, with
// the level columns, selecting the aggregates and the level columns.
dsl::TableBuilder grouped_level(const Breakdown& breakdown, dsl::TableBuilder branch,
                                const NodeName& node_name, uint64_t k,
                                const std::string& separator) {
    std::vector<ValueNodeRef> attrs = first_attributes(breakdown, k);
    // The branch's id doubles as the name of the node the group-by reads, so the table pushed
    // below must be stored under this same id.
    NodeName branch_name = NodeName::from(branch.branch_id);
    GroupBy group_by = level_group_by(breakdown, attrs, branch_name);
    NodeName group_by_name(dsl::gen_rand_id("group_by"));

    // The branch's earlier nodes are kept, since its table may depend on them. The group-by is
    // pushed before the table it reads, so list order here is not dependency order.
    std::vector<Node> nodes = std::move(branch.nodes);
    nodes.push_back(Node{group_by_name, NodeSpec{std::move(group_by)}, std::nullopt});
    nodes.push_back(dsl::table_node(branch.branch_id, std::move(branch.table)));
    // Exposes the k attributes and then the aggregates, now read from the group-by. The attributes
    // are needed for the sort and the level columns, and are left out of the final selection.
    Table grouped;
    for (const ValueNodeRef& attribute : attrs)
        grouped.value_nodes.push_back(ValueNodeRef{group_by_name, attribute.column});
    for (const Aggregation& aggregation : breakdown.value_nodes)
        grouped.value_nodes.push_back(ValueNodeRef{group_by_name, aggregation_column(aggregation)});
    dsl::TableBuilder table(std::move(nodes), std::move(grouped),
                            BranchId(dsl::gen_rand_id("table_")));

    // Level 0 has no attributes, so attrs.back() would be undefined there. Deeper levels sort by
    // their own, innermost attribute only.
    if (k >= 1) {
        SortBy by_attribute{col(attrs.back().column.into_string()), false, true};
        table.table.table_operations.push_back(TableOperation{table_op::Sort{{by_attribute}}});
    }
    // The id is replaced before the level columns are added and again after, so the two stages
    // carry different, recognisable prefixes.
    table.branch_id = BranchId(dsl::gen_rand_id(level_prefix("group_by", node_name, k)));

    std::vector<std::pair<std::string, Expression>> level_columns;
    level_columns.emplace_back(BRK_LEVEL_VALUE, int_literal(static_cast<int64_t>(k)));
    level_columns.emplace_back(BRK_LEVEL_NAME, create_level_name(attrs, k));
    level_columns.emplace_back(BRK_NODE_ID, create_node_id(attrs, k, separator));
    level_columns.emplace_back(BRK_PARENT_NODE_ID, create_parent(attrs, k, separator));
    level_columns.emplace_back(BRK_NODE_NAME, create_node_name(attrs, k));
    table.with_columns_in_place(std::move(level_columns));
    table.branch_id = BranchId(dsl::gen_rand_id(level_prefix("with_derived", node_name, k)));

    // Gives every level the same columns whatever its depth: the aggregates, then the five level
    // columns. With two attributes and one aggregation, level 2 goes from eight columns to six.
    std::vector<std::pair<Expression, std::string>> selected;
    for (const Aggregation& aggregation : breakdown.value_nodes) {
        std::string column = aggregation_column(aggregation).into_string();
        selected.emplace_back(col(column), column);
    }
    for (std::string_view column :
         {BRK_LEVEL_VALUE, BRK_LEVEL_NAME, BRK_NODE_ID, BRK_PARENT_NODE_ID, BRK_NODE_NAME})
        selected.emplace_back(col(std::string(column)), std::string(column));
    table.select_as_in_place(std::move(selected));
    return table;
}

// Level k from the partitioned detail rows: the rows of the level, one per node, each level
// column read from its temporary.
dsl::TableBuilder partitioned_level(dsl::TableBuilder branch, const LevelColumns& level, uint64_t k,
                                    const std::string& row_number) {
    auto equals = [](Expression left, Expression right) {
        return Condition{condition::Equals{std::move(left), std::move(right), false}};
    };
    // Looks up branch.table on each call, so a filter added after with_columns_in_place lands on
    // the table the builder holds by then.
    auto filter = [&](Condition condition) {
        branch.table.table_operations.push_back(
            TableOperation{table_op::Filter{std::move(condition)}});
    };
    // Must come before the numbering, so that only rows of this level are counted.
    filter(equals(col(temporary_of(level, BRK_LEVEL_VALUE)), int_literal(static_cast<int64_t>(k))));
    std::vector<std::pair<std::string, Expression>> numbered;
    // Detail rows repeat a node once for each row beneath it, so rows are numbered within each
    // node id. A node with three rows gets 0, 1 and 2, and the filter on 0 leaves one.
    numbered.emplace_back(
        row_number,
        dsl::over_with_options(Expression{expression::RowNumber{0}},
                               std::vector{col(temporary_of(level, BRK_NODE_ID))}, std::nullopt));
    branch.with_columns_in_place(std::move(numbered));
    filter(equals(col(row_number), int_literal(0)));
    branch.drop_in_place(ColumnName(row_number));
    std::vector<std::pair<Expression, std::string>> selected;
    // Each entry maps a final column name to its temporary, so this selection performs the
    // renaming and drops whatever is not listed.
    for (const auto& [column, entry] : level) selected.emplace_back(col(entry.first), column);
    branch.select_as_in_place(std::move(selected));
    return branch;
}

}  // namespace

// Collects references from attributes, aggregations and filter, because later steps read through
// the input table only. A column used in two places is listed twice; nothing is deduplicated here.
BreakdownBuilder to_breakdown_builder(const Breakdown& breakdown, const NodeName& node_name) {
    std::vector<ValueNodeRef> sources = breakdown.attributes;
    for (const Aggregation& aggregation : breakdown.value_nodes) {
        for (ValueNodeRef& ref : aggregation_refs(aggregation)) sources.push_back(std::move(ref));
    }
    DependencyCollector filter_refs;
    breakdown.filter.visit_value_node_refs(filter_refs);
    for (ValueNodeRef& ref : filter_refs.refs) sources.push_back(std::move(ref));

    dsl::TableBuilder input = dsl::Builder().with_source_columns(std::move(sources)).to_table();
    input.branch_id = BranchId(dsl::gen_rand_id("brk_input_" + node_name.into_string() + "_"));
    return apply_breakdown_to(breakdown, std::move(input), node_name);
}

BreakdownBuilder apply_breakdown_to(const Breakdown& breakdown, dsl::TableBuilder input,
                                    const NodeName& node_name) {
    // A single level operation is enough to switch all levels to the partitioning route, even
    // those its range does not select.
    if (!breakdown.level_operations.empty())
        return apply_breakdown_with_partitioning(breakdown, std::move(input), node_name);

    const std::string separator = separator_of(breakdown);
    NodeName fork_name(dsl::gen_rand_id("brk_fork_" + node_name.into_string() + "_"));
    dsl::ForkBuilder fork(std::move(input), std::move(fork_name));
    // The bound is inclusive because of the root: two attributes give levels 0, 1 and 2, and no
    // attributes give the grand total alone.
    for (uint64_t k = 0; k <= breakdown.attributes.size(); ++k) {
        // add_branch consumes the fork and end_branch returns it, so fork is unusable until it is
        // reassigned at the end of the pass.
        dsl::ForkBranchBuilder branch = std::move(fork).add_branch();
        branch.builder =
            grouped_level(breakdown, std::move(branch.builder), node_name, k, separator);
        fork = std::move(branch).end_branch();
    }
    return into_breakdown_builder(breakdown, std::move(fork), node_name);
}

BreakdownBuilder apply_breakdown_with_partitioning(const Breakdown& breakdown,
                                                   dsl::TableBuilder input,
                                                   const NodeName& node_name) {
    // No group-by carries the filter on this route, so it is applied to the input, ahead of the
    // partitioning, and aggregates see only the rows that pass. True is skipped as it would remove
    // nothing.
    if (!is_true(breakdown.filter)) {
        input.table.table_operations.push_back(TableOperation{table_op::Filter{breakdown.filter}});
    }
    // The same map goes to the partitioning and to the branches, so both sides agree on the names
    // of the temporaries.
    LevelColumnMap levels = build_column_level_expressions(breakdown);
    dsl::TableBuilder detail = breakdown_with_partitioning(breakdown, std::move(input), levels);
    dsl::ForkBuilder fork(std::move(detail));
    const std::string row_number = dsl::gen_rand_id("");
    // Branches are added in the map's iteration order, which must run 0, 1, 2 and so on for each
    // branch to be paired with the right group columns.
    for (const auto& [k, level] : levels) {
        dsl::ForkBranchBuilder branch = std::move(fork).add_branch();
        branch.builder = partitioned_level(std::move(branch.builder), level, k, row_number);
        fork = std::move(branch).end_branch();
    }
    return into_breakdown_builder(breakdown, std::move(fork), node_name);
}

}  // namespace zinth_client::node_group_builders::breakdown
