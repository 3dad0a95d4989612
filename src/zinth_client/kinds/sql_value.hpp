// The SQL value node kind: one column of another data view, given by a SQL projection.
#pragma once

#include <optional>
#include <string>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/kinds/source_column.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/record_defaults.hpp"

namespace zinth_client {

struct SqlValueNode {
    std::string sql_projection;
    DataViewName data_view_name;
    DataType data_type = DataType::Int;
    std::optional<ColumnName> column_name;

    ColumnName delivered_column(const NodeName& node) const {
        return column_or_node(column_name, node);
    }
    void set_column_name(ColumnName name) { column_name = std::move(name); }
};

}  // namespace zinth_client

template <>
struct codec::Declaration<zinth_client::SqlValueNode>
    : zinth_client::RecordWithDefaults<
          zinth_client::SqlValueNode, "SqlValueNode",
          codec::F<"sql_projection", &zinth_client::SqlValueNode::sql_projection>,
          codec::F<"data_view_name", &zinth_client::SqlValueNode::data_view_name>,
          codec::F<"data_type", &zinth_client::SqlValueNode::data_type>,
          codec::Def<"column_name", &zinth_client::SqlValueNode::column_name>> {};
template <>
struct codec::Schema<zinth_client::SqlValueNode> : codec::Compiled<zinth_client::SqlValueNode> {};

// Compiled once, in sql_value.cpp.
extern template struct codec::Compiled<zinth_client::SqlValueNode>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::SqlValueNode>;
