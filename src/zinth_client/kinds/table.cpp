/*
 * Works out which columns a table offers under its node name: the input columns, re-labelled with
 * that name and without duplicates, form a list that the operations then edit in turn. Their order
 * matters, since a select discards whatever came before it. The Table codec is instantiated here
 * too.
 */
#include "zinth_client/kinds/table.hpp"

#include "codec/compiled_impl.hpp"

#include <algorithm>

namespace zinth_client {

namespace {

void append_unique(std::vector<ValueNodeRef>& refs, ValueNodeRef ref) {
    if (std::find(refs.begin(), refs.end(), ref) == refs.end()) refs.push_back(std::move(ref));
}

// Holds references only, so it must not outlive the visit it is built for.
struct ApplyOperation {
    const NodeName& name;
    std::vector<ValueNodeRef>& columns;

    void operator()(const table_op::Sort&) const {}
    void operator()(const table_op::Filter&) const {}
    void operator()(const table_op::Limit&) const {}
    void operator()(const table_op::Select& op) const {
        columns.clear();
        for (const auto& [column, expr] : op.columns) columns.push_back(ValueNodeRef{name, column});
    }
    void operator()(const table_op::WithColumns& op) const {
        for (const auto& [column, expr] : op.columns) {
            // A recomputed column moves to the end: x, y with a new x becomes y, x.
            std::erase_if(columns, [&](const ValueNodeRef& ref) { return ref.column == column; });
            columns.push_back(ValueNodeRef{name, column});
        }
    }
    void operator()(const table_op::WithRowNumber& op) const {
        columns.push_back(ValueNodeRef{name, op.column});
    }
};

}  // namespace

std::vector<ValueNodeRef> Table::outputs(const NodeName& name) const {
    std::vector<ValueNodeRef> columns;
    // Inputs a.x and b.x both become name.x, kept once at the first place.
    for (const ValueNodeRef& ref : value_nodes)
        append_unique(columns, ValueNodeRef{name, ref.column});
    for (const TableOperation& op : table_operations)
        std::visit(ApplyOperation{name, columns}, op.value);
    return columns;
}

}  // namespace zinth_client

template struct codec::Compiled<zinth_client::Table>;
