// The calculation request's declaration on the codec, for the units that read or write a
// request with the codec itself (calculation.cpp, and tests that compare with its writers).
// The program reads and writes requests through the functions of calculation.hpp.
#pragma once

#include "api_types/calculation.hpp"
#include "connector_config/reading.hpp"
#include "zinth_client/node.hpp"

namespace api_types::detail {

// In a list of the fields, "params" (the third) may be missing; "output" may not.
using CalculationRecord = zinth_config::config_models::reading::RecordWithList<
    api_types::SingleCalculationRequest, "SingleCalculationRequest", 2,
    codec::F<"graph_nodes", &api_types::SingleCalculationRequest::graph_nodes>,
    codec::F<"target_node_name", &api_types::SingleCalculationRequest::target_node_name>,
    codec::Def<"params", &api_types::SingleCalculationRequest::params>,
    codec::F<"output", &api_types::SingleCalculationRequest::output>>;

}  // namespace api_types::detail

template <>
struct codec::Schema<api_types::SingleCalculationRequest> : api_types::detail::CalculationRecord {
    using Lists = api_types::detail::CalculationRecord;

    // Read from YAML with untyped scalars, the request is a mapping (a null document an
    // empty one).
    static Read<api_types::SingleCalculationRequest> read(ValueRef v, const ReadContext& ctx) {
        if (ctx.path == Path::YamlUntyped && !v.is_map()) return Lists::Base::read(v, ctx);
        return Lists::read(v, ctx);
    }
};
