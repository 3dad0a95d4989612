// What the table builder asks of the node kinds that deliver one column of another data view.
#pragma once

#include <concepts>
#include <string>

#include "zinth_client/names.hpp"

namespace zinth_client {

// The column named like the node `node` (same text).
inline ColumnName column_of(const NodeName& node) {
    return ColumnName(std::string(node.text()));
}

template <class T>
concept SourceColumnNodeSpec = requires(T& spec, const T& cspec, const NodeName& node) {
    { cspec.delivered_column(node) } -> std::same_as<ColumnName>;
    { cspec.data_view_name } -> std::convertible_to<DataViewName>;
    spec.set_column_name(ColumnName());
};

}  // namespace zinth_client
