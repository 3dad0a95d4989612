// The union node kind: brings the outputs of several nodes together.
#pragma once

#include <optional>
#include <vector>

#include "codec/box.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/names.hpp"

namespace zinth_client {

struct Union {
    std::vector<NodeName> inputs;
    std::optional<std::vector<ColumnName>> columns;
};

}  // namespace zinth_client

template <>
struct codec::Declaration<zinth_client::Union>
    : codec::Record<zinth_client::Union, "Union", codec::F<"inputs", &zinth_client::Union::inputs>,
                    codec::F<"columns", &zinth_client::Union::columns>> {};
template <>
struct codec::Schema<zinth_client::Union> : codec::Compiled<zinth_client::Union> {};

// Compiled once, in union.cpp.
extern template struct codec::Compiled<zinth_client::Union>;
// Its box (held by NodeSpec) is copied and destroyed once, in node_copies.cpp.
extern template class codec::Box<zinth_client::Union>;
