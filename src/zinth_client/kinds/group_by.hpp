// The group-by node kind: groups rows by columns and aggregates each group.
#pragma once

#include <vector>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/aggregation.hpp"
#include "zinth_client/column_ref.hpp"
#include "zinth_client/expressions.hpp"

namespace zinth_client {

struct GroupBy {
    std::vector<ValueNodeRef> attributes;
    std::vector<Aggregation> value_nodes;
    Condition filter;
};

}  // namespace zinth_client

template <>
struct codec::Declaration<zinth_client::GroupBy>
    : codec::Record<zinth_client::GroupBy, "GroupBy",
                    codec::F<"attributes", &zinth_client::GroupBy::attributes>,
                    codec::F<"value_nodes", &zinth_client::GroupBy::value_nodes>,
                    codec::F<"filter", &zinth_client::GroupBy::filter>> {};
template <>
struct codec::Schema<zinth_client::GroupBy> : codec::Compiled<zinth_client::GroupBy> {};

// Compiled once, in group_by.cpp.
extern template struct codec::Compiled<zinth_client::GroupBy>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::GroupBy>;
