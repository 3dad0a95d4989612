/*
 * Applies level operations to the detail rows, so that each one acts on the nodes of its level.
 * breakdown_with_partitioning walks the levels from the deepest up, adds a level's temporaries and
 * passes each selected operation to apply_operation, which expands limits through apply_limit and
 * appends other operations with their references renamed. The order carries meaning: rows removed
 * at a deeper level are gone before the aggregates of the levels above are computed.
 */
#include "zinth_client/node_group_builders/breakdown/partitioning.hpp"

#include <limits>
#include <map>

#include "zinth_client/dsl/expr.hpp"
#include "zinth_client/dsl/gen_rand_id.hpp"

namespace zinth_client::node_group_builders::breakdown {

namespace {

using dsl::col;

// Output column name to temporary column name, for one level.
using RenameMap = std::map<std::string, std::string, std::less<>>;

// A reference whose column is a level column or aggregate of the level now reads that
// level's temporary; the node part plays no part in the match.
template <class T>
void rename_columns(T& value, const RenameMap& renames) {
    // An operation on an aggregated column thus reads the level's aggregate, not the detail value.
    // References without a match keep reading the table's own columns.
    for_each_ref_mut(value, [&](ValueNodeRef& ref) {
        auto found = renames.find(ref.column.text());
        if (found != renames.end()) ref = ValueNodeRef(found->second);
    });
}

void append(dsl::TableBuilder& table, TableOperation operation) {
    table.table.table_operations.push_back(std::move(operation));
}

// off + lim + 1 in signed 64-bit arithmetic that wraps on overflow.
int64_t upper_bound(int64_t off, uint32_t lim) {
    // The sum runs left to right in unsigned 64-bit, so overflow is defined and a limit of
    // 4294967295 does not wrap to 0 when 1 is added.
    uint64_t sum = static_cast<uint64_t>(off) + lim + 1;
    return static_cast<int64_t>(sum);
}

// Keeps, under every parent node, the child nodes ranked off + 1 to off + lim by their first
// row, then drops the three helper columns again.
void apply_limit(dsl::TableBuilder& table, const table_op::Limit& limit,
                 const LevelColumns& level) {
    if (!limit.offset && !limit.limit) return;
    int64_t off = limit.offset.value_or(0);
    uint32_t lim = limit.limit.value_or(std::numeric_limits<uint32_t>::max());
    std::string row_number = dsl::gen_rand_id("BRK_LIMIT_row_number");
    std::string min_row_number = dsl::gen_rand_id("BRK_LIMIT_min_row_number");
    std::string group_rank = dsl::gen_rand_id("BRK_LIMIT_group_rank");

    // Numbers follow the row order at this point, so operations applied earlier can change which
    // children come first.
    append(table, TableOperation{table_op::WithRowNumber{ColumnName(row_number), 0}});
    Expression first_row{expression::AggExpression{
        AggExpression{agg::Min{Box<Expression>(col(row_number)), false}}}};
    // Every row of a node gets the node's smallest row number, so a node is kept or removed as a
    // whole.
    table = std::move(table).with_column(
        min_row_number,
        dsl::over_with_options(std::move(first_row),
                               std::vector{col(temporary_of(level, BRK_NODE_ID))}, std::nullopt));
    // Dense ranking counts nodes, not rows: first rows 0, 0, 2, 5 rank as 1, 1, 2, 3.
    Expression rank{expression::MathFn{
        MathFn{math_fn::Rank{Box<Expression>(col(min_row_number)),
                             RankOptions{RankMethod::Dense, false}, std::nullopt}}}};
    table = std::move(table).with_column(
        group_rank, dsl::over_with_options(
                        std::move(rank), std::vector{col(temporary_of(level, BRK_PARENT_NODE_ID))},
                        std::nullopt));
    std::vector<Condition> bounds;
    // Both bounds are strict. Offset 1 and limit 2 test for ranks above 1 and below 4, which keeps
    // the second and third child of each parent.
    bounds.push_back(Condition{condition::Greater{col(group_rank), int_literal(off)}});
    bounds.push_back(
        Condition{condition::Less{col(group_rank), int_literal(upper_bound(off, lim))}});
    append(table, TableOperation{table_op::Filter{Condition{condition::And{std::move(bounds)}}}});
    table.drop_many_in_place({row_number, min_row_number, group_rank});
}

void apply_operation(dsl::TableBuilder& table, const LevelOperation& operation,
                     const LevelColumns& level, const RenameMap& renames) {
    std::visit(
        [&](const auto& op) {
            using Op = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<Op, table_op::Limit>) {
                apply_limit(table, op, level);
            } else {
                // The breakdown is const and one operation may serve several levels, each with its
                // own temporaries, so the renaming works on a copy.
                Op copy = op;
                rename_columns(copy, renames);
                append(table, TableOperation{std::move(copy)});
            }
        },
        operation.value);
}

}  // namespace

dsl::TableBuilder breakdown_with_partitioning(const Breakdown& breakdown, dsl::TableBuilder table,
                                              const LevelColumnMap& levels) {
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        const auto& [k, level] = *it;
        std::vector<std::pair<std::string, Expression>> columns;
        RenameMap renames;
        for (const auto& [column, entry] : level) {
            columns.emplace_back(entry.first, entry.second);
            renames.emplace(column, entry.first);
        }
        // The columns must exist before the operations below, whose renamed references read them.
        table.with_columns_in_place(std::move(columns));
        for (const auto& [range, operation] : breakdown.level_operations) {
            if (selects(range, k)) apply_operation(table, operation, level, renames);
        }
    }
    return table;
}

}  // namespace zinth_client::node_group_builders::breakdown
