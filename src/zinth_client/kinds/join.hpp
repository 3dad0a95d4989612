// The join node kind: joins the rows of two nodes on pairs of expressions.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/expressions.hpp"
#include "zinth_client/join_mode.hpp"
#include "zinth_client/names.hpp"

namespace zinth_client {

struct Join {
    NodeName left;
    NodeName right;
    JoinMode join_mode = JoinMode::Left;
    std::vector<std::pair<Expression, Expression>> join_on;
    std::optional<std::string> suffix;
    std::optional<NodeName> left_branch_name;
    std::optional<NodeName> right_branch_name;
};

}  // namespace zinth_client

template <>
struct codec::Declaration<zinth_client::Join>
    : codec::Record<zinth_client::Join, "Join", codec::F<"left", &zinth_client::Join::left>,
                    codec::F<"right", &zinth_client::Join::right>,
                    codec::F<"join_mode", &zinth_client::Join::join_mode>,
                    codec::F<"join_on", &zinth_client::Join::join_on>,
                    codec::F<"suffix", &zinth_client::Join::suffix>,
                    codec::F<"left_branch_name", &zinth_client::Join::left_branch_name>,
                    codec::F<"right_branch_name", &zinth_client::Join::right_branch_name>> {};
template <>
struct codec::Schema<zinth_client::Join> : codec::Compiled<zinth_client::Join> {};

// Compiled once, in join.cpp.
extern template struct codec::Compiled<zinth_client::Join>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::Join>;
