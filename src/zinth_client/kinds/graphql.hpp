// The GraphQL array-parameter node kind: one column of another data view, given by the name
// and value of a GraphQL array parameter.
#pragma once

#include <optional>
#include <string>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/kinds/source_column.hpp"
#include "zinth_client/names.hpp"

namespace zinth_client {

struct GraphQlArrayParam {
    std::string param_name;
    std::string value;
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
struct codec::Declaration<zinth_client::GraphQlArrayParam>
    : codec::Record<zinth_client::GraphQlArrayParam, "GraphQlArrayParam",
                    codec::F<"param_name", &zinth_client::GraphQlArrayParam::param_name>,
                    codec::F<"value", &zinth_client::GraphQlArrayParam::value>,
                    codec::F<"data_view_name", &zinth_client::GraphQlArrayParam::data_view_name>,
                    codec::F<"data_type", &zinth_client::GraphQlArrayParam::data_type>,
                    codec::F<"column_name", &zinth_client::GraphQlArrayParam::column_name>> {};
template <>
struct codec::Schema<zinth_client::GraphQlArrayParam>
    : codec::Compiled<zinth_client::GraphQlArrayParam> {};

// Compiled once, in graphql.cpp.
extern template struct codec::Compiled<zinth_client::GraphQlArrayParam>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::GraphQlArrayParam>;
