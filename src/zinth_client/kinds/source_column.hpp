// What the table builder asks of the node kinds that deliver one column of another data view.
#pragma once

#include <concepts>
#include <optional>
#include <string>

#include "zinth_client/names.hpp"

namespace zinth_client {

// An explicit column name, else the column named like the node `node` (sharing its text).
inline ColumnName column_or_node(const std::optional<ColumnName>& column, const NodeName& node) {
    return column ? *column : ColumnName::from(node);
}

template <class T>
concept SourceColumnNodeSpec = requires(T& spec, const T& cspec, const NodeName& node) {
    { cspec.delivered_column(node) } -> std::same_as<ColumnName>;
    { cspec.data_view_name } -> std::convertible_to<DataViewName>;
    spec.set_column_name(ColumnName());
};

}  // namespace zinth_client
