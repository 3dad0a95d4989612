// The request of a single calculation: the graph nodes sent along, the node to evaluate,
// parameter values and an output name the server gives its meaning to. Keys are snake_case.
//
// The graph nodes' type is only named here, so that a unit that builds or sends a request does
// not parse the node model: the request's copies, moves and destruction are compiled in
// calculation.cpp, and its declaration on the codec is in calculation_schema.hpp.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/codec.hpp"
#include "zinth_client/json_value.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/record_members.hpp"

namespace zinth_client {
struct Node;
}

namespace api_types {

// Parameter values by name, in ascending byte order of the names; a name set again replaces
// its value. Always written, "{}" when empty. From YAML a null or empty value is the empty
// map; from JSON null is refused.
struct CalculationParams : std::map<std::string, zinth_client::JsonValue> {
    using std::map<std::string, zinth_client::JsonValue>::map;
};

struct SingleCalculationRequest {
    std::vector<zinth_client::Node> graph_nodes;
    zinth_client::NodeName target_node_name;
    CalculationParams params;
    std::optional<std::string> output;

    ZINTH_RECORD_MEMBERS(SingleCalculationRequest);
};

// Reads a calculation file's JSON text: an object of the fields, or the list of the four
// field values ("params" may be left out of a list of three). Only whitespace may follow.
std::expected<SingleCalculationRequest, codec::TextReadError> read_calculation_json(
    std::string text);

// Reads one YAML document holding a mapping of the fields; a null document is an empty
// mapping, a list is refused.
std::expected<SingleCalculationRequest, codec::TextReadError> read_calculation_yaml(
    std::string text);

// The request body: compact JSON with the four keys in declaration order. `size_hint`, the
// size of the text the request was read from, if known, sizes the buffer written into once.
// The model the request is made of holds no secret, so nothing needs to be kept out of
// error texts and no secret's writer can fail.
std::string write_calculation_json(const SingleCalculationRequest& request, size_t size_hint = 0);

}  // namespace api_types

template <>
struct codec::Schema<api_types::CalculationParams> {
    using Map = std::map<std::string, zinth_client::JsonValue>;
    static void write(const api_types::CalculationParams& v, Writer& out) {
        Schema<Map>::write(v, out);
    }
    static void expecting(std::string& out) { Schema<Map>::expecting(out); }
    static Read<api_types::CalculationParams> read(ValueRef v, const ReadContext& ctx) {
        bool yaml = ctx.path == Path::YamlUntyped || ctx.path == Path::YamlTyped;
        if (yaml && v.is_null()) return api_types::CalculationParams{};
        auto map = Schema<Map>::read(v, ctx);
        if (!map) return std::unexpected(std::move(map.error()));
        api_types::CalculationParams out;
        static_cast<Map&>(out) = std::move(*map);
        return out;
    }
    template <class M, class F>
    static void children(M& v, F&& f) {
        for (auto& entry : v) f(entry.second);
    }
};
