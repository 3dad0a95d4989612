// The HTTP value node kind: one column of another data view, given by request parameters.
#pragma once

#include <map>
#include <string>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/json_value.hpp"
#include "zinth_client/names.hpp"

namespace zinth_client {

struct HttpValueNode {
    // Ordered by key bytes, compared as unsigned values.
    std::map<std::string, JsonValue> params;
    DataViewName data_view_name;
    DataType data_type = DataType::Int;
    ColumnName column_name;

    ColumnName delivered_column(const NodeName&) const { return column_name; }
    void set_column_name(ColumnName name) { column_name = std::move(name); }
};

}  // namespace zinth_client

template <>
struct codec::Declaration<zinth_client::HttpValueNode>
    : codec::Record<zinth_client::HttpValueNode, "HttpValueNode",
                    codec::F<"params", &zinth_client::HttpValueNode::params>,
                    codec::F<"data_view_name", &zinth_client::HttpValueNode::data_view_name>,
                    codec::F<"data_type", &zinth_client::HttpValueNode::data_type>,
                    codec::F<"column_name", &zinth_client::HttpValueNode::column_name>> {};
template <>
struct codec::Schema<zinth_client::HttpValueNode> : codec::Compiled<zinth_client::HttpValueNode> {};

// Compiled once, in http_value.cpp.
extern template struct codec::Compiled<zinth_client::HttpValueNode>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::HttpValueNode>;
