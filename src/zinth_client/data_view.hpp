// The definition of a data view: its data source, request, parameters, joinable data views,
// parameter dependencies and local nodes.
//
// The local nodes' type is only named here: a unit that holds, passes, reads or writes a
// definition does not parse the node model behind it. The definition's copies, moves and
// destruction, and its reader and writer, are compiled in data_view.cpp; a unit that looks at
// the local nodes includes zinth_client/node.hpp.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "zinth_client/join_mode.hpp"
#include "zinth_client/json_value.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/record_defaults.hpp"
#include "zinth_client/record_members.hpp"

namespace zinth_client {

// A std::vector member may be declared over an incomplete type, but using its members needs the
// full one. That is why DataViewDefinition leaves its copies, moves and destructor to
// data_view.cpp.
struct Node;

enum class DatasourceType { PythonSqlConnector };

struct ParamDefinition {
    std::string name;
    bool optional = false;
    // The underscore avoids the C++ keyword; the schema below gives the wire name "default".
    std::optional<JsonValue> default_;
    std::optional<std::string> description;
};

// One parameter: a definition, or only its name. Written without a tag; read by shape.
struct ParamSpec {
    // A default-built value holds the first alternative, a ParamDefinition with an empty name, so
    // reordering the alternatives changes that default.
    std::variant<ParamDefinition, std::string> value;
};

// Stored in a list under a data view's name in param_dependencies, so the struct itself does not
// say which data view it belongs to.
struct ParamDependency {
    std::string param_name;
    NodeName node_name;
    bool keep_null = false;
    bool allow_empty = false;
};

struct JoinTuple {
    NodeName own_node_name;
    NodeName other_node_name;
};

struct JoinConfiguration {
    JoinMode join_mode = JoinMode::Left;
    // Each tuple pairs one of this view's node names with one of the other view's; the other view
    // is the key in joinables.
    std::vector<JoinTuple> join_tuples;
};

struct DataViewDefinition {
    DatasourceType source_type = DatasourceType::PythonSqlConnector;
    DataSourceName source_name;
    std::string request;
    DataViewName view_name;
    std::vector<ParamSpec> params;
    // Both maps are ordered by the names' bytes, compared as unsigned values.
    std::map<DataViewName, JoinConfiguration> joinables;
    std::map<DataViewName, std::vector<ParamDependency>> param_dependencies;
    // Declared over the incomplete Node: including this header is enough to hold the definition,
    // but not to touch an element.
    std::vector<Node> local_nodes;
    std::optional<JsonValue> connector_config;

    ZINTH_RECORD_MEMBERS(DataViewDefinition);
};

}  // namespace zinth_client

// A map keyed by data-view names: written in key order; read from a map whose repeated key
// keeps its later value, at its sorted place.
template <class T>
struct codec::Schema<std::map<zinth_client::DataViewName, T>> {
    using Map = std::map<zinth_client::DataViewName, T>;
    // The size is announced before the entries, so the loop must write exactly one key and one
    // value per entry. Two entries give begin_map(2), key, value, key, value, end_map.
    static void write(const Map& v, Writer& out) {
        out.begin_map(v.size());
        for (const auto& [name, item] : v) {
            out.key(name.text());
            Schema<T>::write(item, out);
        }
        out.end_map();
    }
    static void expecting(std::string& out) { out += "a map"; }
    // Stops at the first bad key or value and returns its error; the entries read so far are
    // dropped with the local map.
    static Read<Map> read(ValueRef v, const ReadContext& ctx) {
        if (!v.is_map()) return std::unexpected(invalid_type(v, "a map"));
        Map out;
        for (auto entry : v.entries()) {
            // The key is checked first, because entry.name() below is used as text to build the
            // DataViewName.
            if (auto error = detail::non_text_key(entry.key, "a string", ctx))
                return std::unexpected(std::move(*error));
            auto item = Schema<T>::read(entry.value, ctx);
            if (!item) return std::unexpected(std::move(item.error()));
            // Plain insert would keep the earlier value of a repeated key. With keys b, a, b and
            // values 1, 2, 3 the result is a=2, b=3. The overwritten value must still have been
            // readable, since each entry is read before it is stored.
            out.insert_or_assign(zinth_client::DataViewName(std::string(entry.name())),
                                 std::move(*item));
        }
        return out;
    }
    template <class M, class F>
    static void children(M& v, F&& f) {
        // Only the mapped values are handed to the visitor; the keys are not children.
        for (auto& entry : v) f(entry.second);
    }
};

// A new enumerator also needs its wire name in this list.
template <>
struct codec::Schema<zinth_client::DatasourceType>
    : codec::UnitEnum<zinth_client::DatasourceType, "DatasourceType", "PythonSqlConnector"> {};

template <>
struct codec::Schema<zinth_client::ParamDefinition>
    : zinth_client::RecordWithDefaults<
          zinth_client::ParamDefinition, "ParamDefinition",
          codec::F<"name", &zinth_client::ParamDefinition::name>,
          codec::Def<"optional", &zinth_client::ParamDefinition::optional>,
          codec::Skip<"default", &zinth_client::ParamDefinition::default_>,
          codec::Skip<"description", &zinth_client::ParamDefinition::description>> {};

template <>
struct codec::Schema<zinth_client::ParamSpec> {
    // Writes whichever alternative is held with no marker around it, so the reader has only the
    // shape to tell the two apart.
    static void write(const zinth_client::ParamSpec& v, Writer& out) {
        std::visit([&](const auto& item) { codec::write(item, out); }, v.value);
    }
    static void expecting(std::string& out) { out += "untagged enum ParamSpec"; }
    static Read<zinth_client::ParamSpec> read(ValueRef v, const ReadContext& ctx) {
        // Both shapes are offered to the ParamDefinition reader. If it fails, its own error is
        // discarded and control falls through to the general error below, which does not say which
        // field was wrong.
        if (v.is_map() || v.is_list()) {
            auto definition = codec::read<zinth_client::ParamDefinition>(v, ctx);
            if (definition) return zinth_client::ParamSpec{std::move(*definition)};
        }
        // A bare text such as "region" becomes a ParamSpec that holds just that name.
        if (v.is_text()) return zinth_client::ParamSpec{std::string(v.as_text())};
        return std::unexpected(
            custom_error(v, "data did not match any variant of untagged enum ParamSpec"));
    }
    // Hands on nothing, so a walk over a data view's parameters ends here and does not enter a
    // definition's default value.
    template <class P, class F>
    static void children(P&, F&&) {}
};

template <>
struct codec::Schema<zinth_client::ParamDependency>
    : zinth_client::RecordWithDefaults<
          zinth_client::ParamDependency, "ParamDependency",
          codec::F<"param_name", &zinth_client::ParamDependency::param_name>,
          codec::F<"node_name", &zinth_client::ParamDependency::node_name>,
          codec::Def<"keep_null", &zinth_client::ParamDependency::keep_null>,
          codec::Def<"allow_empty", &zinth_client::ParamDependency::allow_empty>> {};

template <>
struct codec::Schema<zinth_client::JoinTuple>
    : codec::Record<zinth_client::JoinTuple, "JoinTuple",
                    codec::F<"own_node_name", &zinth_client::JoinTuple::own_node_name>,
                    codec::F<"other_node_name", &zinth_client::JoinTuple::other_node_name>> {};

template <>
struct codec::Schema<zinth_client::JoinConfiguration>
    : codec::Record<zinth_client::JoinConfiguration, "JoinConfiguration",
                    codec::F<"join_mode", &zinth_client::JoinConfiguration::join_mode>,
                    codec::F<"join_tuples", &zinth_client::JoinConfiguration::join_tuples>> {};

// The field list lives in Declaration, apart from Schema, so that Schema can point at the compiled
// services instead of generating them in each unit that includes this header.
template <>
struct codec::Declaration<zinth_client::DataViewDefinition>
    : zinth_client::RecordWithDefaults<
          zinth_client::DataViewDefinition, "DataViewDefinition",
          codec::F<"source_type", &zinth_client::DataViewDefinition::source_type>,
          codec::F<"source_name", &zinth_client::DataViewDefinition::source_name>,
          codec::F<"request", &zinth_client::DataViewDefinition::request>,
          codec::F<"view_name", &zinth_client::DataViewDefinition::view_name>,
          codec::F<"params", &zinth_client::DataViewDefinition::params>,
          codec::Def<"joinables", &zinth_client::DataViewDefinition::joinables>,
          codec::Def<"param_dependencies", &zinth_client::DataViewDefinition::param_dependencies>,
          codec::Def<"local_nodes", &zinth_client::DataViewDefinition::local_nodes>,
          codec::Def<"connector_config", &zinth_client::DataViewDefinition::connector_config>> {};
template <>
struct codec::Schema<zinth_client::DataViewDefinition>
    : codec::Compiled<zinth_client::DataViewDefinition> {};

// Compiled once, in data_view.cpp.
extern template struct codec::Compiled<zinth_client::DataViewDefinition>;
