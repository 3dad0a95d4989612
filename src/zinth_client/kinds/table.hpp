// The table node kind: input columns and the operations that turn them into output columns.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/column_ref.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/record_members.hpp"

namespace zinth_client {

struct SortBy {
    Expression by;
    bool descending = false;
    bool nulls_last = false;
};

// A column computed by an expression, named by the column.
using NamedExpression = std::pair<ColumnName, Expression>;

namespace table_op {
struct Sort {
    std::vector<SortBy> keys;
};
struct Filter {
    // Boxed: a condition is large, and held inline it would size every table operation.
    Box<Condition> condition;
};
struct Limit {
    std::optional<int64_t> offset;
    std::optional<uint32_t> limit;
};
struct Select {
    std::vector<NamedExpression> columns;
};
struct WithColumns {
    std::vector<NamedExpression> columns;
};
struct WithRowNumber {
    ColumnName column;
    std::optional<uint32_t> start;
};
}  // namespace table_op

// Copies, moves and destruction are compiled once, in node_copies.cpp (see
// record_members.hpp).
struct TableOperation {
    using Variant = std::variant<table_op::Sort, table_op::Filter, table_op::Limit,
                                 table_op::Select, table_op::WithColumns, table_op::WithRowNumber>;
    Variant value;

    ZINTH_VARIANT_RECORD_MEMBERS(TableOperation);
};

struct Table {
    std::vector<ValueNodeRef> value_nodes;
    std::vector<TableOperation> table_operations;

    // The columns this table offers when it stands as the node `name`, in output order.
    std::vector<ValueNodeRef> outputs(const NodeName& name) const;
};

}  // namespace zinth_client

template <>
struct codec::Schema<zinth_client::SortBy>
    : codec::Record<zinth_client::SortBy, "SortBy", codec::F<"by", &zinth_client::SortBy::by>,
                    codec::F<"descending", &zinth_client::SortBy::descending>,
                    codec::F<"nulls_last", &zinth_client::SortBy::nulls_last>> {};

template <>
struct codec::Schema<zinth_client::table_op::Sort>
    : codec::NewtypeVariant<zinth_client::table_op::Sort, "Sort",
                            &zinth_client::table_op::Sort::keys> {};
template <>
struct codec::Schema<zinth_client::table_op::Filter>
    : codec::NewtypeVariant<zinth_client::table_op::Filter, "Filter",
                            &zinth_client::table_op::Filter::condition> {};
template <>
struct codec::Schema<zinth_client::table_op::Limit>
    : codec::StructVariant<zinth_client::table_op::Limit, "Limit",
                           codec::F<"offset", &zinth_client::table_op::Limit::offset>,
                           codec::F<"limit", &zinth_client::table_op::Limit::limit>> {};
template <>
struct codec::Schema<zinth_client::table_op::Select>
    : codec::NewtypeVariant<zinth_client::table_op::Select, "Select",
                            &zinth_client::table_op::Select::columns> {};
template <>
struct codec::Schema<zinth_client::table_op::WithColumns>
    : codec::NewtypeVariant<zinth_client::table_op::WithColumns, "WithColumns",
                            &zinth_client::table_op::WithColumns::columns> {};
template <>
struct codec::Schema<zinth_client::table_op::WithRowNumber>
    : codec::TupleVariant<zinth_client::table_op::WithRowNumber, "WithRowNumber",
                          &zinth_client::table_op::WithRowNumber::column,
                          &zinth_client::table_op::WithRowNumber::start> {};
template <>
struct codec::Schema<zinth_client::TableOperation>
    : codec::Enum<zinth_client::TableOperation, "TableOperation"> {};

template <>
struct codec::Declaration<zinth_client::Table>
    : codec::Record<zinth_client::Table, "Table",
                    codec::F<"value_nodes", &zinth_client::Table::value_nodes>,
                    codec::F<"table_operations", &zinth_client::Table::table_operations>> {};
template <>
struct codec::Schema<zinth_client::Table> : codec::Compiled<zinth_client::Table> {};

// Compiled once, in table.cpp.
extern template struct codec::Compiled<zinth_client::Table>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::Table>;
