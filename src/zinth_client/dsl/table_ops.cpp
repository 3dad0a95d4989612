/*
 * Grows a table by appending operations and flattens it, together with the nodes it reads, into
 * one node list. The in-place methods change the builder and return it for chaining, while
 * with_column and build consume it. Dropping columns appends a Select of the outputs that remain
 * at that moment, so the order of calls matters. build adds the table's own node and passes the
 * list to deduplicate_source_nodes.
 */
#include "zinth_client/dsl/table_ops.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "zinth_client/dsl/expr.hpp"
#include "zinth_client/dsl/gen_rand_id.hpp"

namespace zinth_client::dsl {

namespace {

NodeName node_name_of(const BranchId& id) {
    return NodeName(std::string(id.text()));
}

// Selects each kept output column under its own name.
table_op::Select select_of(const std::vector<ValueNodeRef>& kept) {
    table_op::Select select;
    for (const ValueNodeRef& ref : kept)
        select.columns.emplace_back(ref.column, col(std::string(ref.column.text())));
    return select;
}

// The column a source-column node delivers and the data view it comes from.
std::optional<std::pair<std::string, std::string>> source_key(const Node& node) {
    return visit_kind(node.spec,
                      [&](const auto& kind) -> std::optional<std::pair<std::string, std::string>> {
                          // Decided at compile time, since only the kinds that meet the concept
                          // have delivered_column. Any other kind gives nullopt and is never
                          // merged.
                          if constexpr (SourceColumnNodeSpec<std::decay_t<decltype(kind)>>) {
                              return std::pair(std::string(kind.delivered_column(node.name).text()),
                                               std::string(kind.data_view_name.text()));
                          } else {
                              return std::nullopt;
                          }
                      });
}

std::vector<Node> drop_repeated_names(std::vector<Node> nodes) {
    std::set<std::string, std::less<>> seen;
    std::vector<Node> kept;
    for (Node& node : nodes) {
        // insert reports false for a name already seen, so a later node of that name is dropped
        // even if its contents differ.
        if (seen.insert(std::string(node.name.text())).second) kept.push_back(std::move(node));
    }
    return kept;
}

// Maps every source-column node after the first of its group to the first.
std::map<std::string, NodeName, std::less<>> merge_map(const std::vector<Node>& nodes) {
    std::map<std::pair<std::string, std::string>, NodeName> first_of_group;
    std::map<std::string, NodeName, std::less<>> renamed;
    for (const Node& node : nodes) {
        auto key = source_key(node);
        if (!key) continue;
        // try_emplace keeps an existing entry. If a, b and c deliver the same column of the same
        // view, a is stored and the map gets b to a and c to a. Targets are always first nodes, so
        // one lookup resolves a reference.
        auto [first, inserted] = first_of_group.try_emplace(std::move(*key), node.name);
        if (!inserted) renamed.insert_or_assign(std::string(node.name.text()), first->second);
    }
    return renamed;
}

}  // namespace

TableBuilder::TableBuilder() : branch_id(gen_rand_id("default_uninit_table")) {}

TableBuilder TableBuilder::with_column(std::string name, Expression expression) && {
    table_op::WithColumns op;
    op.columns.emplace_back(ColumnName(std::move(name)), std::move(expression));
    table.table_operations.push_back(TableOperation{std::move(op)});
    return std::move(*this);
}

TableBuilder& TableBuilder::with_columns_in_place(
    std::vector<std::pair<std::string, Expression>> columns) {
    table_op::WithColumns op;
    for (auto& [name, expression] : columns)
        op.columns.emplace_back(ColumnName(std::move(name)), std::move(expression));
    table.table_operations.push_back(TableOperation{std::move(op)});
    return *this;
}

TableBuilder& TableBuilder::select_as_in_place(
    std::vector<std::pair<Expression, std::string>> columns) {
    table_op::Select op;
    for (auto& [expression, name] : columns)
        op.columns.emplace_back(ColumnName(std::move(name)), std::move(expression));
    table.table_operations.push_back(TableOperation{std::move(op)});
    return *this;
}

TableBuilder& TableBuilder::drop_in_place(const ColumnName& column) {
    auto outputs = table.outputs(node_name_of(branch_id));
    std::erase_if(outputs, [&](const ValueNodeRef& ref) { return ref.column == column; });
    // Appended even when no output matched; the Select then just repeats the current columns.
    table.table_operations.push_back(TableOperation{select_of(outputs)});
    return *this;
}

TableBuilder& TableBuilder::drop_many_in_place(const std::vector<std::string>& columns) {
    auto outputs = table.outputs(node_name_of(branch_id));
    std::erase_if(outputs, [&](const ValueNodeRef& ref) {
        return std::find(columns.begin(), columns.end(), ref.column.text()) != columns.end();
    });
    table.table_operations.push_back(TableOperation{select_of(outputs)});
    return *this;
}

Node table_node(const BranchId& branch_id, Table table) {
    return Node{node_name_of(branch_id), NodeSpec{std::move(table)}, std::nullopt};
}

std::vector<Node> TableBuilder::build() && {
    // The table node joins the list before deduplication, so that its own references are
    // re-pointed too.
    nodes.push_back(table_node(branch_id, std::move(table)));
    return deduplicate_source_nodes(std::move(nodes));
}

std::vector<Node> deduplicate_source_nodes(std::vector<Node> nodes) {
    // Repeated names must go first. If node a stood twice in the list, merge_map would map a to a,
    // and the loop below would then skip both copies.
    std::vector<Node> unique = drop_repeated_names(std::move(nodes));
    auto renamed = merge_map(unique);
    auto repoint = [&](ValueNodeRef& ref) {
        auto found = renamed.find(ref.node.text());
        if (found != renamed.end()) ref.node = found->second;
    };
    std::vector<Node> result;
    for (Node& node : unique) {
        // A merged node is left out; references to it are changed in the nodes that stay, whether
        // they come before or after it.
        if (renamed.contains(node.name.text())) continue;
        for_each_ref_mut(node.spec, repoint);
        result.push_back(std::move(node));
    }
    return result;
}

}  // namespace zinth_client::dsl
