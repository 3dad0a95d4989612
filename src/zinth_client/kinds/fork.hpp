// The fork node kind: the column references that the branch tables read from it.
#pragma once

#include <vector>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/column_ref.hpp"

namespace zinth_client {

struct Fork {
    std::vector<ValueNodeRef> value_nodes;
};

}  // namespace zinth_client

template <>
struct codec::Declaration<zinth_client::Fork>
    : codec::Record<zinth_client::Fork, "Fork",
                    codec::F<"value_nodes", &zinth_client::Fork::value_nodes>> {};
template <>
struct codec::Schema<zinth_client::Fork> : codec::Compiled<zinth_client::Fork> {};

// Compiled once, in fork.cpp.
extern template struct codec::Compiled<zinth_client::Fork>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::Fork>;
