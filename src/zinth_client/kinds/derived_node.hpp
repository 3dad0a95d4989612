// The derived node kind: values derived by a rule set.
#pragma once

#include <optional>
#include <vector>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/record_defaults.hpp"

namespace zinth_client {

struct DerivedNode {
    RuleSet rule_set;
    std::vector<NodeName> depend_on;
    std::optional<ColumnName> column_name;
};

}  // namespace zinth_client

template <>
struct codec::Declaration<zinth_client::DerivedNode>
    : zinth_client::RecordWithDefaults<
          zinth_client::DerivedNode, "DerivedNode",
          codec::F<"rule_set", &zinth_client::DerivedNode::rule_set>,
          codec::Def<"depend_on", &zinth_client::DerivedNode::depend_on>,
          codec::Def<"column_name", &zinth_client::DerivedNode::column_name>> {};
template <>
struct codec::Schema<zinth_client::DerivedNode> : codec::Compiled<zinth_client::DerivedNode> {};

// Compiled once, in derived_node.cpp.
extern template struct codec::Compiled<zinth_client::DerivedNode>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::DerivedNode>;
