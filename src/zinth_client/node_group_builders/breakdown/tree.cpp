// The tree assembly: the level tables united into one table, each node numbered among its
// siblings ("NODE_ORDER"), and the numbers of its ancestors gathered into a path
// ("NODE_ORDER_PATH") by joining the table with itself once per level of depth.
#include <algorithm>

#include "zinth_client/dsl/expr.hpp"
#include "zinth_client/dsl/gen_rand_id.hpp"
#include "zinth_client/node_group_builders/breakdown/expansion.hpp"
#include "zinth_client/node_group_builders/breakdown/level_columns.hpp"

namespace zinth_client::node_group_builders::breakdown {

namespace {

using dsl::col;

constexpr std::string_view NODE_ORDER = "NODE_ORDER";
constexpr std::string_view NODE_ORDER_PATH = "NODE_ORDER_PATH";
constexpr std::string_view RIGHT_SUFFIX = "_right";

// The temporaries shared by every pass of one assembly.
struct PassColumns {
    std::string joined_parent_id;  // "PARENT_NODE_ID" of the joined ancestor row
    std::string tmp_parent;        // id of the ancestor reached so far
    std::string joined_node_id;    // "NODE_ID" of the joined ancestor row
};

NodeName name_of(const dsl::TableBuilder& table) {
    return NodeName::from(table.branch_id);
}

std::vector<ValueNodeRef> outputs_of(const dsl::TableBuilder& table) {
    return table.table.outputs(name_of(table));
}

// Joins `left` (the current table) with `right` (the parent lookup): every row of `left`
// with the row of `right` whose node id is the row's ancestor id. Columns of `right` named
// like a column of `left` get "_right" appended.
dsl::TableBuilder join_parent(dsl::TableBuilder left, dsl::TableBuilder right,
                              const PassColumns& pass) {
    NodeName join_name(dsl::gen_rand_id("join_" + std::string(left.branch_id.text()) + "_" +
                                        std::string(right.branch_id.text())));
    std::vector<ValueNodeRef> left_outputs = outputs_of(left);
    std::vector<ValueNodeRef> right_outputs = outputs_of(right);
    auto on_left = [&](const ColumnName& column) {
        return std::any_of(left_outputs.begin(), left_outputs.end(),
                           [&](const ValueNodeRef& ref) { return ref.column == column; });
    };
    Table joined;
    for (const ValueNodeRef& ref : left_outputs)
        joined.value_nodes.push_back(ValueNodeRef{join_name, ref.column});
    for (const ValueNodeRef& ref : right_outputs) {
        ColumnName column = on_left(ref.column)
                                ? ColumnName(ref.column.into_string() + std::string(RIGHT_SUFFIX))
                                : ref.column;
        joined.value_nodes.push_back(ValueNodeRef{join_name, std::move(column)});
    }

    Join join;
    join.left = name_of(left);
    join.right = name_of(right);
    join.join_mode = JoinMode::Left;
    join.join_on.emplace_back(col(pass.tmp_parent), col(pass.joined_node_id));
    join.suffix = std::string(RIGHT_SUFFIX);

    std::vector<Node> nodes = std::move(left).build();
    for (Node& node : std::move(right).build()) nodes.push_back(std::move(node));
    nodes.push_back(Node{join_name, NodeSpec{std::move(join)}, std::nullopt});
    BranchId id(dsl::gen_rand_id(join_name.into_string() + "_table"));
    return dsl::TableBuilder(std::move(nodes), std::move(joined), std::move(id));
}

// One pass: fetches "NODE_ORDER" of the ancestor one level further up as `order_column`
// and moves the ancestor id one level up.
dsl::TableBuilder ancestor_pass(dsl::TableBuilder table, const PassColumns& pass,
                                const std::string& order_column) {
    dsl::ForkBuilder fork(std::move(table));
    fork = std::move(fork).add_branch().end_branch();
    dsl::ForkBranchBuilder lookup = std::move(fork).add_branch();
    std::vector<std::pair<Expression, std::string>> parent_columns;
    parent_columns.emplace_back(col(std::string(BRK_NODE_ID)), pass.joined_node_id);
    parent_columns.emplace_back(col(std::string(BRK_PARENT_NODE_ID)), pass.joined_parent_id);
    parent_columns.emplace_back(col(std::string(NODE_ORDER)), order_column);
    lookup.builder.select_as_in_place(std::move(parent_columns));
    fork = std::move(lookup).end_branch();

    dsl::TableBuilder left = std::move(fork.branches.at(0));
    dsl::TableBuilder right = std::move(fork.branches.at(1));
    fork.branches.clear();
    fork.branches.push_back(join_parent(std::move(left), std::move(right), pass));
    dsl::TableBuilder joined = std::move(fork).union_into();

    joined = std::move(joined).with_column(pass.tmp_parent, col(pass.joined_parent_id));
    joined.drop_many_in_place({pass.joined_node_id, pass.joined_parent_id});
    return joined;
}

}  // namespace

std::string add_node_order_path(dsl::TableBuilder& table, std::vector<std::string>& order_columns) {
    std::string last = std::move(order_columns.back());
    order_columns.pop_back();
    std::vector<Expression> earlier;
    for (auto it = order_columns.rbegin(); it != order_columns.rend(); ++it)
        earlier.push_back(col(*it));
    table = std::move(table).with_column(
        std::string(NODE_ORDER_PATH),
        dsl::concat_with_sep(col(last), ".", true, std::move(earlier)));
    return last;
}

dsl::TableBuilder BreakdownBuilder::to_table_ops() && {
    std::vector<dsl::TableBuilder> level_tables;
    for (BreakdownLevelBuilder& level : levels) level_tables.push_back(std::move(level.table));
    const size_t level_count = level_tables.size();
    dsl::ForkBuilder level_fork(std::move(level_tables), std::move(parent),
                                Fork{std::move(fork_outputs)}, NodeName::from(std::move(fork_id)));
    dsl::TableBuilder table = std::move(level_fork).union_into();

    table = std::move(table).with_column(
        std::string(NODE_ORDER),
        dsl::over_with_options(Expression{expression::RowNumber{1}},
                               std::vector{col(std::string(BRK_PARENT_NODE_ID))}, std::nullopt));
    PassColumns pass;
    pass.joined_parent_id = dsl::gen_rand_id("JOINED_PARENT_ID_");
    pass.tmp_parent = dsl::gen_rand_id("TMP_PARENT_");
    pass.joined_node_id = dsl::gen_rand_id("JOINED_NODE_ID_");
    std::vector<std::string> order_columns = {std::string(NODE_ORDER)};
    table = std::move(table).with_column(pass.tmp_parent, col(std::string(BRK_PARENT_NODE_ID)));

    // One pass per level below the root, and one even when the root stands alone.
    const size_t passes = std::max<size_t>(level_count, 2) - 1;
    for (size_t i = 1; i <= passes; ++i) {
        std::string order_column = std::string(NODE_ORDER) + "_" + std::to_string(i);
        table = ancestor_pass(std::move(table), pass, order_column);
        order_columns.push_back(std::move(order_column));
    }

    std::string last = add_node_order_path(table, order_columns);
    // Every pass's order column and the ancestor id go; "NODE_ORDER" itself stays.
    std::vector<std::string> dropped(order_columns.begin() + 1, order_columns.end());
    dropped.push_back(pass.tmp_parent);
    dropped.push_back(std::move(last));
    table.drop_many_in_place(dropped);

    for (auto& [column, literal] : constant_columns) {
        std::vector<std::pair<std::string, Expression>> constant;
        constant.emplace_back(column, Expression{expression::Value{std::move(literal)}});
        table.with_columns_in_place(std::move(constant));
    }
    table.branch_id = BranchId::from(std::move(node_name));
    return table;
}

std::vector<Node> expand_group(const Breakdown& breakdown, const NodeName& node_name) {
    return to_breakdown_builder(breakdown, node_name).to_table_ops().build();
}

}  // namespace zinth_client::node_group_builders::breakdown
